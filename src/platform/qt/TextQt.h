#pragma once

#include "TextChars.h"

#include <QString>
#include <string>
#include <string_view>

// The one bridge between the core's Windows-1252 strings and Qt texts.
namespace orv::text {

[[nodiscard]] QString fromWin1252(std::string_view bytes);
// The same written into `out`, whose storage is reused when `out` holds it alone and it is large
// enough: for a text replaced over and over (a list's cells as it scrolls).
void assignFromWin1252(QString& out, std::string_view bytes);
// Characters the code page lacks become '?', as Windows' own conversion does.
[[nodiscard]] std::string toWin1252(const QString& text);
// Every character of `text` has a Windows-1252 byte, so toWin1252 loses nothing.
[[nodiscard]] bool fitsWin1252(const QString& text);
// `text` without the blanks of `kind` at either end (orv::chars' rules; no character above 0x7F is
// a blank, unlike QString::trimmed).
[[nodiscard]] QString trimBlanks(const QString& text, orv::chars::Blanks kind = orv::chars::Blanks::Controls);
// Line ends LF (and lone CR) as CR LF: the line breaks the stored texts carry, where Qt's text
// fields and pages give LF.
[[nodiscard]] QString withCrLf(const QString& text);

} // namespace orv::text
