#include "platform/qt/program_identity.h"

#include <QApplication>
#include <QIcon>

#include "platform/qt/file_icon_engine.h"

namespace qtview {

namespace {

QIcon& Icon() {
  static QIcon icon;
  return icon;
}

}  // namespace

void ApplyProgramIdentity(const ProgramIdentity& identity) {
  // The window class is read from the application name when the first window is made; the name
  // of the program file, which would be used otherwise, changes with every renamed copy.
  QCoreApplication::setApplicationName(identity.windowClass);
  QCoreApplication::setApplicationVersion(identity.version);
  QGuiApplication::setDesktopFileName(identity.desktopId);
  // Read as each window is made rather than held decoded (see file_icon_engine.h).
  Icon() = QIcon(new FileIconEngine(identity.iconPixmaps));
}

QIcon ProgramIcon() { return Icon(); }

}  // namespace qtview
