#pragma once
// How the desktop knows the running program: its application name (the class of its windows,
// which a menu entry's StartupWMClass names), its menu entry, its version and the icon every
// window carries. Applied once, after the application object exists and before any window does.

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

}  // namespace qtview
