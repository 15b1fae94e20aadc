#include "platform/qt/program_identity.h"

#include <QApplication>
#include <QIcon>

namespace qtview {

void ApplyProgramIdentity(const ProgramIdentity& identity) {
  // The window class is read from the application name when the first window is made; the name
  // of the program file, which would be used otherwise, changes with every renamed copy.
  QCoreApplication::setApplicationName(identity.windowClass);
  QCoreApplication::setApplicationVersion(identity.version);
  QGuiApplication::setDesktopFileName(identity.desktopId);
  QIcon icon;
  for (const QString& pixmap : identity.iconPixmaps) icon.addFile(pixmap);
  QApplication::setWindowIcon(icon);
}

}  // namespace qtview
