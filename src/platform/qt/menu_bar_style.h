#pragma once
// Menu bars that grow with the screen's logical DPI as the rest of a window does.

class QMenuBar;

namespace qtview {

// Gives the bar a style whose room around each entry's caption grows with the logical DPI above
// 96 as the caption's font does. Styles add that room in fixed pixels (Fusion 8 by 5), so at
// 144 dpi a bar would otherwise be shorter than one and a half times its height at 96 dpi, and
// every window with a menu bar out of proportion. A bar that has the style keeps it.
void ScaleMenuBarWithScreen(QMenuBar& bar);

}  // namespace qtview
