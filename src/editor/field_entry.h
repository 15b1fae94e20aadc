#pragma once
// One row of the editor's field table: what a builder says about a field, and where the layout
// put it. Lengths and places are twips; tops are page coordinates, before scrolling.

#include <cstdint>
#include <string>

namespace editor {

struct FieldEntry {
  // Set by the builder.
  int16_t ControlIndex = 0;   // element of EditTB, MultiTB or EditChk, by Kind; unused by captions
  int16_t LabelIndex = 0;     // element of EditLBL; every kind but KindCheck has one
  std::string DisplayFormat;  // number pattern for KindSingle and KindDouble; empty: plain form
  int16_t MaxLength = 0;      // most characters; 0: no limit, stretch to the right edge
  int16_t LineCount = 0;      // text lines a KindMultiLine box shows
  int16_t SameRow = 0;        // flag: the next field stands to the right (fixed widths only)
  int16_t LabelBeside = 0;    // flag: label left of the box; clear: above it
  int16_t ShowZero = 0;       // flag: a numeric zero is shown; clear: an empty box
  int16_t Kind = 0;           // a FieldKind code
  int16_t Editable = 0;       // flag: the box takes input; clear: shown disabled

  // Computed by MeasureFields.
  int16_t BoxWidth = 0;  // 0: stretch to the right edge
  int16_t BoxHeight = 0;
  int16_t LabelWidth = 0;
  int16_t FieldWidth = 0;
  int16_t LabelTop = 0;
  int16_t LabelLeft = 0;
  int16_t BoxLeft = 0;
  int16_t BoxTop = 0;

  bool operator==(const FieldEntry&) const = default;
};

}  // namespace editor
