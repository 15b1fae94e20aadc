/*
 * Shows a one-label form through the Qt view and hands its native window to whoever reads stdout,
 * then stays in the event loop to keep that window up.
 */
#include "model_form_child.h"

#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <cstdio>
#include <cstdlib>

#include "platform/qt/qt_platform.h"
#include "platform/qt/qt_view.h"

namespace desktop::testing {

int RunModelForm(char* program, const std::string& title) {
  alarm(120);                   // never outlives a lost parent for long
  unsetenv("QT_QPA_PLATFORM");  // started as the program is: the view picks the platform
  qtview::ChooseQtPlatform();
  int argc = 1;
  char* argv[] = {program, nullptr};
  QApplication app(argc, argv);
  qtview::QtView view;
  forms::Form& form = view.System().CreateForm("MainUI");
  form.SetCaption(title);
  form.SetClientSize(5865, 5310);
  forms::Label& label = form.AddLabel("RXlbl");
  label.Move(240, 1320, 5295, 1335);
  label.SetCaption("Ready");
  form.Show();
  if (!QTest::qWaitForWindowExposed(view.WidgetOf(form), 20000)) return 3;
  std::printf("%lu %s\n", static_cast<unsigned long>(form.NativeHandle()),
              QGuiApplication::platformName().toUtf8().constData());
  // Into a pipe stdout is fully buffered, and exec() does not return while the window is up:
  // unflushed, the line would not reach the waiting parent.
  std::fflush(stdout);
  return app.exec();
}

}  // namespace desktop::testing
