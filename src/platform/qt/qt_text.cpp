#include "platform/qt/qt_text.h"

#include <QList>

#include "platform/text/ansi.h"

namespace qtview {

QString ToQt(std::string_view ansi) {
  QString out;
  out.reserve(static_cast<qsizetype>(ansi.size()));
  for (char c : ansi)
    out.append(QChar(static_cast<char16_t>(text::AnsiToUnicode(static_cast<unsigned char>(c)))));
  return out;
}

std::string ToAnsi(const QString& text) {
  std::string out;
  out.reserve(static_cast<size_t>(text.size()));
  for (char32_t ch : text.toUcs4()) {
    const auto byte = text::UnicodeToAnsi(ch);
    out.push_back(byte ? static_cast<char>(*byte) : '?');
  }
  return out;
}

namespace {

// Walks the text, calling `unit(qtChar, ansiLength)` once per character that Qt shows, where a
// CR LF pair or a lone CR is one line break of two or one bytes.
template <class F>
void ForEachShown(std::string_view ansi, F&& unit) {
  for (size_t i = 0; i < ansi.size(); ++i) {
    if (ansi[i] == '\r') {
      const bool pair = i + 1 < ansi.size() && ansi[i + 1] == '\n';
      unit(QChar(u'\n'), pair ? 2 : 1);
      if (pair) ++i;
    } else {
      unit(QChar(static_cast<char16_t>(text::AnsiToUnicode(static_cast<unsigned char>(ansi[i])))),
           1);
    }
  }
}

}  // namespace

QString LabelText(std::string_view ansi) {
  QString out;
  ForEachShown(ansi, [&](QChar c, int) { out.append(c); });
  return out;
}

QString MultiLineToQt(std::string_view ansi) { return LabelText(ansi); }

std::string MultiLineToAnsi(const QString& text) {
  std::string out;
  for (char32_t ch : text.toUcs4()) {
    if (ch == U'\n' || ch == QChar::ParagraphSeparator || ch == QChar::LineSeparator) {
      out += "\r\n";
      continue;
    }
    const auto byte = text::UnicodeToAnsi(ch);
    out.push_back(byte ? static_cast<char>(*byte) : '?');
  }
  return out;
}

int MultiLinePositionToQt(std::string_view ansi, int position) {
  int bytes = 0;
  int shown = 0;
  ForEachShown(ansi, [&](QChar, int length) {
    if (bytes + length > position) return;
    bytes += length;
    ++shown;
  });
  return shown;
}

int MultiLinePositionToAnsi(const QString& text, int position) {
  int bytes = 0;
  for (int i = 0; i < position && i < text.size(); ++i) {
    const QChar c = text[i];
    // A character beyond the Basic Multilingual Plane takes two Qt units and becomes one "?".
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
    bytes += (c == u'\n' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator) ? 2 : 1;
  }
  return bytes;
}

}  // namespace qtview
