#pragma once
// Texts crossing between the model (Windows-1252 bytes, CR LF line ends) and Qt (Unicode).

#include <QString>
#include <string>
#include <string_view>

namespace qtview {

QString ToQt(std::string_view ansi);
// Characters that Windows-1252 cannot hold become "?".
std::string ToAnsi(const QString& text);

// A label's caption as lines: CR LF, a lone CR and a lone LF each break the line.
QString LabelText(std::string_view ansi);

// A multi-line box shows every CR LF (and a lone CR) as one line break; what it reports goes back
// with CR LF line ends. Positions map between the two forms of the text.
QString MultiLineToQt(std::string_view ansi);
std::string MultiLineToAnsi(const QString& text);
int MultiLinePositionToQt(std::string_view ansi, int position);
int MultiLinePositionToAnsi(const QString& text, int position);

}  // namespace qtview
