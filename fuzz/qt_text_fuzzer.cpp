// Any bytes through the view's text crossings: as Windows-1252 text they go to Qt and back
// unchanged, and a multi-line box's text comes back with CR LF line ends; as UTF-8 typed into a
// box, every caret position maps to where the text before it ends in what the box reports, and
// back to the same place in the box that then shows that text.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/qt/qt_text.h"

namespace {

using fuzz::Check;

// CR LF, a lone CR and a lone LF each as CR LF.
std::string WithCrLf(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      out += "\r\n";
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  const QString shown = qtview::ToQt(bytes);
  Check(shown.size() == static_cast<qsizetype>(size), "one Qt character per byte");
  Check(qtview::ToAnsi(shown) == bytes, "Windows-1252 survives the trip to Qt and back");
  Check(qtview::MultiLineToAnsi(qtview::MultiLineToQt(bytes)) == WithCrLf(bytes),
        "a box gives its text back with CR LF line ends");
  Check(!qtview::LabelText(bytes).contains(QChar(u'\r')), "a label shows no CR");

  const QString typed = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(size));
  const std::string reported = qtview::MultiLineToAnsi(typed);
  for (int position = 0; position <= typed.size(); ++position) {
    // Inside a surrogate pair is no caret position.
    if (position > 0 && position < typed.size() && typed[position].isLowSurrogate()) continue;
    const std::string before = qtview::MultiLineToAnsi(typed.left(position));
    const int ansi = qtview::MultiLinePositionToAnsi(typed, position);
    Check(ansi == static_cast<int>(before.size()),
          "a caret position in the box is where the text before it ends in the reported text");
    Check(qtview::MultiLinePositionToQt(reported, ansi) == qtview::MultiLineToQt(before).size(),
          "a position in the reported text is the same caret position in the box that shows it");
  }
  return 0;
}
