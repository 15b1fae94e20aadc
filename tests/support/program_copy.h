#pragma once
// One run of the whole program in a given folder, so that a second run in the same folder finds
// what the first wrote; and the place and size of a form, to compare between runs.

#include <string>

#include "app/program.h"
#include "support/app_copy.h"

namespace testing_support {

struct ProgramRun : CopyServices {
  explicit ProgramRun(const std::string& folder) : program(In(folder)) {}

  app::Program program;

  forms::Form& Main() { return program.App().Main().Window(); }
  forms::Form& Editor() { return program.Editor().KDZ_Edit(); }
  forms::Form& Picker() { return program.SetPicker().KDZ_Pick(); }
};

struct Geometry {
  forms::Twips left, top, width, height;
  bool operator==(const Geometry&) const = default;
};
inline Geometry Of(const forms::Form& form) {
  return {form.Left(), form.Top(), form.Width(), form.Height()};
}

}  // namespace testing_support
