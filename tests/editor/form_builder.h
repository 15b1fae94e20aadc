/*
 * Turns short calls into FieldSpec rows and passes them to BuildEditorForm. The named helpers all
 * go through Field and differ in the kind they set and in where the label goes. Settings they have
 * no parameter for, such as showZero or displayFormat, are set by the test on the spec it gets
 * back.
 */
#pragma once
// Short ways for tests to write a field table for the editor's form builder.

#include <string>
#include <vector>

#include "editor/editor_engine.h"
#include "editor/editor_form_builder.h"

namespace editor::testing {

// Members without a parameter here keep the defaults of FieldSpec.
inline FieldSpec Field(int16_t kind, std::string caption, int16_t maxLength = 0,
                       bool sameRow = false, bool labelBeside = false) {
  FieldSpec spec;
  spec.kind = kind;
  spec.caption = std::move(caption);
  spec.maxLength = maxLength;
  spec.sameRow = sameRow;
  spec.labelBeside = labelBeside;
  return spec;
}
inline FieldSpec Check(std::string caption, int16_t maxLength = 0, bool sameRow = false) {
  return Field(KindCheck, std::move(caption), maxLength, sameRow);
}
inline FieldSpec Caption(std::string caption) { return Field(KindCaption, std::move(caption)); }
inline FieldSpec Beside(int16_t kind, std::string caption, int16_t maxLength = 0,
                        bool sameRow = false) {
  return Field(kind, std::move(caption), maxLength, sameRow, true);
}
inline FieldSpec Above(int16_t kind, std::string caption, int16_t maxLength = 0,
                       bool sameRow = false) {
  return Field(kind, std::move(caption), maxLength, sameRow, false);
}
inline FieldSpec Multi(std::string caption, int16_t lineCount) {
  FieldSpec spec = Field(KindMultiLine, std::move(caption));
  spec.lineCount = lineCount;
  return spec;
}

// Builds the form; an empty caption list gives Save and Quit.
inline void BuildForm(EditorEngine& engine, const std::vector<FieldSpec>& fields,
                      const std::vector<std::string>& actions = {}) {
  BuildEditorForm(engine, fields, actions);
}

// The nine rows of the UDP settings form.
inline std::vector<FieldSpec> SettingsFields() {
  // Tests rely on this order and these indexes: row 3 holds text box 0, row 7 text box 3 and row 8
  // check box 2. Adding or moving a row shifts the positions they expect. The three captions from
  // My IP to Port are padded to nine characters each.
  return {Check("UDP Enabled"),
          Check("UDP Server"),
          Caption(""),
          Beside(KindText, "My IP:   "),
          Beside(KindText, "Other IP:"),
          Beside(KindLong, "Port:    "),
          Caption(""),
          Beside(KindLong, "Auto Interval:"),
          Check("TX Auto Time: ")};
}

}  // namespace editor::testing
