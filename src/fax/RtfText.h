#pragma once

#include <QString>

#include <string_view>

// Reading RTF for printing: the text only. Fax documents of the RTF kind are printed with the
// default font; their own formatting is not kept.
namespace orv::fax {

// Groups nested deeper than this are a damaged or hostile file.
constexpr int maxRtfGroupDepth = 128;

// The text of an RTF document: paragraphs and line breaks become '\n', tabs '\t', the hidden
// destinations (font and colour tables, pictures, fields' instructions...) are dropped and binary
// data is skipped. Raises EOrvanto("Impossibile riempire il RichEdit!") when groups nest too deep.
[[nodiscard]] QString rtfPlainText(std::string_view rtf);

// Plain Windows-1252 text with its line ends (CR LF, CR or LF) as '\n'.
[[nodiscard]] QString plainTextLines(std::string_view text);

} // namespace orv::fax
