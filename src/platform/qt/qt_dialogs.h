#pragma once
// The model's modal message and input boxes as Qt dialogs: no icon, plain text, the default
// button the caller names, each over the window its owner names; and its save-file box as Qt's
// file dialog (the desktop's own where the platform offers one).

#include <functional>
#include <optional>
#include <string>

#include "platform/forms/services.h"

class QWidget;

namespace qtview {

class QtDialogs : public forms::Dialogs {
 public:
  // `modal` is told true while a box is open and false after it closed; `owner` gives the window
  // a box opens over (null: none, the box is centred on the screen).
  QtDialogs(std::function<void(bool)> modal, std::function<QWidget*()> owner)
      : modal_(std::move(modal)), owner_(std::move(owner)) {}

  forms::MessageResult MessageBox(const std::string& text, const std::string& title,
                                  forms::MessageButtons buttons,
                                  forms::DefaultButton defaultButton) override;
  std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                      const std::string& defaultText) override;
  std::optional<std::string> SaveFileName(const forms::SaveFileRequest& request) override;
  std::optional<std::string> OpenFileName(const forms::SaveFileRequest& request) override;

 private:
  std::function<void(bool)> modal_;
  std::function<QWidget*()> owner_;
};

}  // namespace qtview
