#pragma once
// What the window system provides beyond its windows: text measurement in a font, the modal
// message, input and save-file boxes, the clipboard, and the screens. The headless driver and the
// Qt view each implement them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/forms/types.h"

namespace forms {

class TextMetrics {
 public:
  virtual ~TextMetrics() = default;
  // Size in twips of an ANSI text drawn in the font; a lone CR starts a new line.
  virtual Twips TextWidth(const Font& font, std::string_view text) = 0;
  virtual Twips TextHeight(const Font& font, std::string_view text) = 0;
};

// What a save-file box asks for. Paths are the file system's own bytes, not ANSI text: a file
// name may hold characters that Windows-1252 does not.
struct SaveFileRequest {
  struct FileType {
    std::string description;  // ANSI: "JSON files"
    std::string extension;    // without the dot: "json"
    bool operator==(const FileType&) const = default;
  };
  std::string title;            // ANSI
  std::string suggestedPath;    // the folder and name the box starts with
  std::vector<FileType> types;  // the first is the default; a name typed without an extension
                                // gets the extension of the type chosen
  bool operator==(const SaveFileRequest&) const = default;
};

enum class MessageButtons { Ok, YesNo };
enum class DefaultButton { First, Second };
enum class MessageResult { Ok, Yes, No };

// Modal boxes without icon. Texts are ANSI.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual MessageResult MessageBox(const std::string& text, const std::string& title,
                                   MessageButtons buttons, DefaultButton defaultButton) = 0;
  // The answer, or nothing when the operator cancelled (an empty answer is an empty text).
  virtual std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                              const std::string& defaultText) = 0;
  // The path the operator chose to save to (an existing file confirmed to be replaced), or
  // nothing when the operator cancelled. Without a box of its own a window system saves nothing.
  virtual std::optional<std::string> SaveFileName(const SaveFileRequest& request) {
    static_cast<void>(request);
    return std::nullopt;
  }
  // The existing file the operator chose to open (request's types filter the names shown), or
  // nothing when the operator cancelled.
  virtual std::optional<std::string> OpenFileName(const SaveFileRequest& request) {
    static_cast<void>(request);
    return std::nullopt;
  }
};

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Puts ANSI text on the clipboard for other programs to paste.
  virtual void SetClipboardText(const std::string& text) = 0;
};

class Control;

// Pictures of controls as the view draws them (a plot saved as an image).
class Pictures {
 public:
  virtual ~Pictures() = default;
  // The control as it shows now, drawn into the bytes of a PNG image; nothing when the view
  // cannot (no view, the control not drawn). Writing them is the caller's, through the one
  // atomic replace, so that the rule of every writer holds for pictures too.
  virtual std::optional<std::string> Png(const Control& control) = 0;
};

// A rectangle of the desktop, in twips, in the window system's coordinates.
struct ScreenArea {
  Twips left = 0;
  Twips top = 0;
  Twips width = 0;
  Twips height = 0;
  bool operator==(const ScreenArea&) const = default;
};

// The screens that exist now.
class Screens {
 public:
  virtual ~Screens() = default;
  // The part of each screen that windows may take (without panels and docks).
  virtual std::vector<ScreenArea> WorkAreas() = 0;
  // The size of one pixel across, in twips.
  virtual Twips PixelWidth() = 0;
};

}  // namespace forms
