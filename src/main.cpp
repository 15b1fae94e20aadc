// The program: the Qt view of the forms model, the platform's services, and the application
// that runs on them. Start-up happens in the main window's load event; the process ends through
// the main window.

#include <QApplication>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "app/clock.h"
#include "app/program.h"
#include "platform/desktop/system_desktop.h"
#include "platform/qt/qt_platform.h"
#include "platform/qt/qt_view.h"
#include "platform/text/regional.h"
#include "platform/winsock/winsock.h"

namespace {

// The folder of the program file, wherever it was started from.
std::string ProgramFolder() {
  std::error_code error;
  const std::filesystem::path file = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::filesystem::current_path(error).string();
  return file.parent_path().string();
}

}  // namespace

int main(int argc, char** argv) {
  qtview::ChooseQtPlatform();
  QApplication qtApplication(argc, argv);
  // The process ends only through the main window's shutdown.
  QApplication::setQuitOnLastWindowClosed(false);

  qtview::QtView view;
  winsock::Winsock sockets;
  const auto desk = desktop::OpenSystemDesktop();
  const auto process = desktop::SystemProcessControl();
  app::SystemClock clock;
  app::Program program(app::ApplicationServices{view.System(), sockets, *desk, *process, clock,
                                                text::RegionalSettings::FromUserLocale(),
                                                ProgramFolder()});
  if (!program.Start()) return 0;
  return QApplication::exec();
}
