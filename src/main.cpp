// The program: the Qt view of the forms model, the platform's services, and the application
// that runs on them. Start-up happens in the main window's load event; the process ends through
// the main window.

#include <malloc.h>

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <string>

#include "app/command_line.h"
#include "app/program.h"
#include "build_info.h"
#include "platform/desktop/system_desktop.h"
#include "platform/qt/program_identity.h"
#include "platform/qt/qt_platform.h"
#include "platform/qt/qt_view.h"
#include "platform/qt/screen_scaling.h"
#include "platform/text/regional.h"
#include "platform/winsock/winsock.h"
#include "session/app_paths.h"
#include "session/clock.h"

namespace {

qtview::ProgramIdentity Identity() {
  qtview::ProgramIdentity identity{
      build_info::kWindowClass, build_info::kDesktopId, build_info::kVersion, {}};
  for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
    identity.iconPixmaps << QStringLiteral(":/icons/pellow/%1.png").arg(size);
  }
  return identity;
}

}  // namespace

int main(int argc, char** argv) {
  switch (app::ReadCommandLine(argc, argv)) {
    case app::CommandLineRequest::PrintVersion:
      std::fputs(app::VersionText().c_str(), stdout);
      return 0;
    case app::CommandLineRequest::PrintHelp:
      std::fputs(app::HelpText().c_str(), stdout);
      return 0;
    case app::CommandLineRequest::Run:
      break;
  }
  // Qt would abort with a page of its own; the operator gets one line instead.
  if (qtview::ChooseQtPlatform() == qtview::QtPlatformChoice::NoXDisplay) {
    std::fprintf(stderr, "%s\n", qtview::NoXDisplayText("pellow").c_str());
    return 1;
  }
  qtview::PrepareScreenScaling();
  QApplication qtApplication(argc, argv);
  qtview::ApplyProgramIdentity(Identity());
  // The process ends only through the main window's shutdown.
  QApplication::setQuitOnLastWindowClosed(false);

  qtview::QtView view;
  winsock::Winsock sockets;
  // Over Qt's own connection to the display: one connection fewer to set up and keep.
  const auto desk = desktop::OpenSystemDesktop(qtview::QtX11Display());
  const auto process = desktop::SystemProcessControl();
  session::SystemClock clock;
  const session::SettingsFolder settings = session::ChooseSettingsFolder(
      session::SettingsSearch::FromProcess(session::ProgramFileFolder()));
  app::Program program(app::ApplicationServices{view.System(), sockets, *desk, *process, clock,
                                                text::RegionalSettings::FromUserLocale(),
                                                settings.folder});
  if (!program.Start()) return 0;
  // What start-up made and let go again (the first window's decoded icons, the measures of its
  // layout) goes back to the system once that window is up, instead of staying in the heap.
  QTimer::singleShot(0, [] { malloc_trim(0); });
  return QApplication::exec();
}
