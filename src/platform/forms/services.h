#pragma once
// What the window system provides beyond its windows: text measurement in a font and the modal
// message and input boxes. The headless driver and the Qt view each implement both.

#include <optional>
#include <string>
#include <string_view>

#include "platform/forms/types.h"

namespace forms {

class TextMetrics {
 public:
  virtual ~TextMetrics() = default;
  // Size in twips of an ANSI text drawn in the font; a lone CR starts a new line.
  virtual Twips TextWidth(const Font& font, std::string_view text) = 0;
  virtual Twips TextHeight(const Font& font, std::string_view text) = 0;
};

enum class MessageButtons { Ok, YesNo };
enum class DefaultButton { First, Second };
enum class MessageResult { Ok, Yes, No };

// What the save-file box asks: a title, the name it suggests (with or without a folder) and the
// kind of file, which the box filters by and adds to a name typed without it ("json": "*.json").
struct SaveFileRequest {
  std::string title;
  std::string suggestedName;
  std::string typeName;   // "JSON files"
  std::string extension;  // "json", without the dot
  bool operator==(const SaveFileRequest&) const = default;
};

// Modal boxes without icon. Texts are ANSI.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual MessageResult MessageBox(const std::string& text, const std::string& title,
                                   MessageButtons buttons, DefaultButton defaultButton) = 0;
  // The answer, or nothing when the operator cancelled (an empty answer is an empty text).
  virtual std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                              const std::string& defaultText) = 0;
  // The path the operator chose to save to, in the file system's own bytes (not ANSI: it goes to
  // the file system as it is), or nothing when they cancelled. The box has asked already whether
  // an existing file may be replaced.
  virtual std::optional<std::string> SaveFileName(const SaveFileRequest& request) = 0;
};

// The clipboard the operator pastes from. Texts are ANSI, lines broken by CR LF.
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual void SetClipboardText(const std::string& text) = 0;
  virtual std::string ClipboardText() = 0;
};

}  // namespace forms
