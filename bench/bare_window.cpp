// The floor of the program's start-up and memory: a bare Qt 6 Widgets window titled "Bare",
// holding what any window of text holds (a menu bar and one line of text, so that the fonts are
// loaded as they are for the program's own window) and nothing else, shown as soon as the
// application object exists. floors_bench.py starts it beside the program and compares their
// resident memory and time to the first shown window.

#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Bare"));
  auto* layout = new QVBoxLayout(&window);
  auto* menus = new QMenuBar;
  menus->addMenu(QStringLiteral("&File"));
  layout->setMenuBar(menus);
  layout->addWidget(new QLabel(QStringLiteral("Ready")));
  window.resize(320, 200);
  window.show();
  return QApplication::exec();
}
