#pragma once
// How the program's windows scale on screens above 96 dpi, chosen before the application object
// exists.

namespace qtview {

// Screens of a fractional scale (144 dpi is 1.5 times 96) keep whole device pixels: Qt's ratio of
// device to logical pixels is rounded to a whole number (down below .75), and the rest of the
// scale goes into the logical DPI, which turns twips into pixels and points into font sizes.
// Drawn at a fractional ratio, controls of an odd size lose their right and bottom edges.
// QT_SCALE_FACTOR_ROUNDING_POLICY, when set, still decides.
void PrepareScreenScaling();

}  // namespace qtview
