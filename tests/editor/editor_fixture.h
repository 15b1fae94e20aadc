/*
 * Gives each test a fresh engine without a real window: the test builds a form, acts through the
 * driver and compares the words the engine sent back.
 */
#pragma once
// An editor engine on the headless window system, with the test form builder at hand.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/editor_engine.h"
#include "form_builder.h"
#include "platform/forms/headless_driver.h"

namespace editor::testing {

class EditorTest : public ::testing::Test {
 protected:
  void Build(const std::vector<FieldSpec>& fields, const std::vector<std::string>& actions = {}) {
    BuildForm(engine, fields, actions);
  }

  void BuildSettingsForm() { Build(SettingsFields()); }

  const FieldEntry& Row(int row) const { return engine.FieldTable()[static_cast<size_t>(row)]; }
  forms::Form& Form() const { return engine.KDZ_Edit(); }
  void ShowForm() { Form().Show(); }
  void SetInnerSize(forms::Twips width, forms::Twips height) {
    Form().SetClientSize(width, height);
  }

  // The order of these members matters: the engine takes the driver's window system and its
  // callback writes to words, so both must be built before it and outlive it.
  forms::HeadlessDriver driver;
  std::vector<std::string> words;
  EditorEngine engine{driver.System(), [this](const std::string& word) { words.push_back(word); }};
};

}  // namespace editor::testing
