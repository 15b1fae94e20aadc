#pragma once
// How the desktop knows the running program: its application name (the class of its windows,
// which a menu entry's StartupWMClass names), its menu entry, its version and the icon every
// window carries. Applied once, after the application object exists and before any window does.

#include <QIcon>
#include <QString>
#include <QStringList>

namespace qtview {

struct ProgramIdentity {
  QString windowClass;  // "Pellow"
  QString desktopId;    // the menu entry's id, without ".desktop"
  QString version;
  QStringList iconPixmaps;  // the icon at several sizes, such as embedded resources
};

void ApplyProgramIdentity(const ProgramIdentity& identity);

// The icon of the program's windows and boxes. Each carries it as its own rather than through the
// application's icon: Qt reads every size of the application's icon once more for each window it
// makes, on top of the window's own reading.
QIcon ProgramIcon();

}  // namespace qtview
