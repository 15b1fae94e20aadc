/*
 * Turns a model colour into a Qt colour: RGB values are taken as they are, system colours are
 * looked up in the application's palette at each call.
 */
#include "platform/qt/palette_colors.h"

#include <QApplication>
#include <QPalette>

namespace qtview {

QColor ToQColor(const forms::Color& color) {
  if (color.systemIndex < 0) return QColor(color.red, color.green, color.blue);
  const QPalette palette = QApplication::palette();
  switch (color.systemIndex) {
    case forms::kSystemColorWindow:
      return palette.color(QPalette::Base);
    case forms::kSystemColorWindowText:
      return palette.color(QPalette::Text);
    case forms::kSystemColorMenu:
    case forms::kSystemColorButtonFace:
    // An index not listed above gets the window background too.
    default:
      return palette.color(QPalette::Window);
  }
}

}  // namespace qtview
