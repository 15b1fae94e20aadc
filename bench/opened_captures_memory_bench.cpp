// Resident memory of the whole program in the real Qt view (offscreen) while capture files are
// opened and closed as File > Open does: a capture of 10,000 datagrams (or the count given) is
// opened 100 times (or the rounds given), each time its log window shown and then closed by its
// close box, the event loop run between rounds. Prints the resident set before the first open,
// after the first round and after the last, with the forms the model still holds and the files
// still open: a closed file's windows, rows and figures should not stay.
//
// Usage: opened_captures_memory_bench [datagrams] [rounds] [folder]

#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/program.h"
#include "platform/desktop/fake_desktop.h"
#include "platform/qt/qt_view.h"
#include "platform/winsock/winsock.h"
#include "session/clock.h"
#include "synthetic_capture.h"

namespace {

// The resident set of this process, in KiB (/proc/self/statm counts pages).
long ResidentKiB() {
  std::ifstream statm("/proc/self/statm");
  long size = 0;
  long resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Lets the event loop run what closing left for it (deferred deletes, posted work).
void Settle() {
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(2);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t datagrams = argc > 1 ? std::stoul(argv[1]) : 10'000;
  const int rounds = argc > 2 ? std::stoi(argv[2]) : 100;
  const std::filesystem::path folder =
      argc > 3 ? std::filesystem::path(argv[3]) : std::filesystem::temp_directory_path();
  const std::filesystem::path settings = folder / "pellow-opened-bench";
  std::filesystem::create_directories(settings);
  const std::string path = (settings / "opened.pcap").string();
  if (!bench::WriteSyntheticCapture(path, datagrams, 100).Ok()) return 1;

  qputenv("QT_QPA_PLATFORM", "offscreen");
  // The offscreen platform's remarks on every window shown would drown the figures.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  QApplication qtApplication(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  qtview::QtView view;
  winsock::Winsock sockets;
  desktop::FakeDesktop desk;
  desktop::RecordingProcessControl process;
  session::SystemClock clock;
  app::Program program(app::ApplicationServices{view.System(), sockets, desk, process, clock,
                                                text::RegionalSettings::UsEnglish(),
                                                settings.string()});
  if (!program.Start()) return 2;
  forms::Form& main = program.App().Main().Window();
  Settle();
  const long before = ResidentKiB();
  long afterFirst = 0;
  for (int round = 0; round < rounds; ++round) {
    const std::size_t open = program.OpenedCaptures().size();
    program.OpenCaptureFile(path, main);
    if (program.OpenedCaptures().size() != open + 1) return 3;
    forms::Form& window = program.OpenedCaptures().back()->LogWindow().Form();
    Settle();
    if (QWidget* shown = view.WidgetOf(window)) shown->close();  // its close box
    Settle();
    if (round == 0) afterFirst = ResidentKiB();
  }
  const long after = ResidentKiB();
  std::printf("%zu datagrams, %d rounds of open and close\n", datagrams, rounds);
  std::printf("resident before the first open  %8.1f MiB\n", static_cast<double>(before) / 1024.0);
  std::printf("resident after the first round  %8.1f MiB\n",
              static_cast<double>(afterFirst) / 1024.0);
  std::printf("resident after the last round   %8.1f MiB  (+%.1f MiB)\n",
              static_cast<double>(after) / 1024.0, static_cast<double>(after - before) / 1024.0);
  std::printf("forms the model holds %zu, files still open %zu\n", view.System().Forms().size(),
              program.OpenedCaptures().size());
  std::filesystem::remove_all(settings);
  return 0;
}
