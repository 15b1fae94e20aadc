#pragma once
// The kinds of editor fields, as stored in FieldEntry::Kind. A row may hold any other code; the
// layout then treats it like the text-box kinds and input leaves its text unchanged.

#include <cstdint>

#include "settings/flags.h"

namespace editor {

enum FieldKind : int16_t {
  KindInteger = 0,    // label and EditTB box; signed 16-bit integer
  KindLong = 1,       // label and EditTB box; signed 32-bit integer
  KindSingle = 2,     // label and EditTB box; single, shown through DisplayFormat
  KindDouble = 3,     // label and EditTB box; double, shown through DisplayFormat
  KindCheck = 4,      // EditChk check box alone, carrying its own caption
  KindText = 5,       // label and EditTB box; text as typed
  KindMultiLine = 6,  // label above a MultiTB box
  KindCaption = 7,    // label alone: a heading, or with an empty caption a blank line
};

// Flags of a row are the settings' flags: any non-zero value is set; builders store kFlagSet.
using settings::kFlagClear;
using settings::kFlagSet;

}  // namespace editor
