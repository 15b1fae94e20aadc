#pragma once
// Plain values shared by every part of the forms model. Lengths are twips (1/1440 inch), held as
// single-precision numbers as the window system reports them; texts are ANSI (Windows-1252).

#include <cstdint>
#include <string>

namespace forms {

using Twips = float;

struct Color {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  // A system colour index (4 is the colour of menus) instead of an RGB value, or -1.
  int systemIndex = -1;

  static constexpr Color Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return {r, g, b, -1};
  }
  static constexpr Color System(int index) { return {0, 0, 0, index}; }
  bool operator==(const Color&) const = default;
};

inline constexpr int kSystemColorMenu = 4;
inline constexpr int kSystemColorWindow = 5;
inline constexpr int kSystemColorWindowText = 8;
inline constexpr int kSystemColorButtonFace = 15;

struct Font {
  std::string name = "Terminal";
  float pointSize = 9;
  bool bold = false;
  int charset = 255;  // OEM
  bool operator==(const Font&) const = default;
};

enum class Alignment { Left, Right, Center };
enum class CheckValue { Unchecked = 0, Checked = 1, Greyed = 2 };
enum class WindowState { Normal, Minimized, Maximized };

enum class ControlKind { Label, TextBox, CheckBox, CommandButton, ScrollBar, ListBox, Table, Plot };

// What changed, for the view to update just that.
enum class Property {
  Caption,  // form caption, label, check box and button captions
  Text,     // text box text
  Geometry,
  Visible,
  Enabled,
  Font,
  ForeColor,
  BackColor,
  Transparent,
  Alignment,
  Value,      // check box value, scroll bar value
  Selection,  // text box selection
  MaxLength,
  Range,      // scroll bar min, max, small and large step
  Items,      // list box and table rows (added, removed, retexted, cleared)
  ListIndex,  // list box selection; a table's current row and selection
  TabIndex,
  WindowState,
  PlotData,        // a plot's series or axes
  AccessibleName,  // what assistive technology announces for the control
  LabelledBy,      // which control's caption names a box for assistive technology
  TopRow,          // a table's first row shown
  Columns,         // a table's column titles and widths
  Locked,          // a text box that shows its text but takes no edits
  Scrolling,       // a form's content minimum or foot band
};

}  // namespace forms
