#pragma once
// The one way to build a form on the record editor: a table of fields, top down, and the actions.
// It carries out the engine's building steps in their order (see editor/editor_engine.h), so a
// form differs from another only in what its table says.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "editor/editor_engine.h"
#include "editor/field_kind.h"

namespace editor {

// One field as its form describes it. KindCheck takes a check box that carries the caption;
// KindCaption a label alone; KindMultiLine a label above a MultiTB box; any other kind a label
// and an EditTB box.
struct FieldSpec {
  int16_t kind = KindText;
  std::string caption;
  int16_t maxLength = 0;      // 0: no limit, stretch to the right edge
  bool sameRow = false;       // the next field stands to the right (fixed widths only)
  bool labelBeside = false;   // label left of the box; otherwise above it
  int16_t lineCount = 0;      // text lines a KindMultiLine box shows
  bool showZero = false;      // a numeric zero is shown; otherwise the box is empty
  bool editable = true;       // the box takes input; otherwise it is shown disabled
  std::string displayFormat;  // number pattern for KindSingle and KindDouble
  // A caption shown at the form's foot, out of the page, so that it stays in view while the
  // page scrolls: a status line (the last such row, where several are).
  bool keptInFoot = false;
};

// The actions a form offers when it is given no captions of its own.
enum class StandardActions { kSaveQuit, kSaveQuitDelete };

// Builds the form: the fields in table order, row i being field i, each input control at tab
// position i and the buttons and scroll bar after the last one; then measures and arranges it.
// The actions are one per caption, in list order, or the standard ones for an empty list. Rows
// reused from an earlier form keep nothing that the table says otherwise.
void BuildEditorForm(EditorEngine& engine, std::span<const FieldSpec> fields,
                     const std::vector<std::string>& captions,
                     StandardActions standard = StandardActions::kSaveQuit);

}  // namespace editor
