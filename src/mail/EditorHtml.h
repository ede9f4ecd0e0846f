#pragma once

#include "Errors.h"

#include <cstddef>
#include <string_view>

// The HTML text the e-mail editor opens and saves, taken apart and rewritten as plain 8-bit text in
// the charset of its message, so that the edit control and the message preparation share one set
// of routines. Received HTML is any sequence of bytes: every scan stops at the end of the text,
// whatever is left unclosed. Tag names are matched without regard to case; positions count bytes
// from 0.

// The code page of a charset name: the system's ANSI code page for a blank name, else the entry of
// the charset table (a name it does not know counts as ISO-8859-1).
[[nodiscard]] unsigned CharsetCodePage(std::string_view charset);

// The text converted from the charset's code page to UTF-8; empty stays empty.
[[nodiscard]] AnsiString CharsetToUTF8(std::string_view text, std::string_view charset);

// The charset a content-type meta tag names, in upper case: after the first
// `http-equiv="content-type"` (any case), up to the next ">", the characters after "CHARSET=" up to
// a NUL, TAB, LF, CR, blank or quote of either kind. Empty when there is none.
[[nodiscard]] AnsiString GetHTMLMetaCharset(std::string_view html);

// How HTMLToPlainText writes the lines of a block quote: as a page shows them, or as plain-text mail
// marks what it quotes, each line after "> " for every quote it stands in ("> > " two deep), an
// empty line the marks alone (">", "> >"). Past 64 quotes deep a line keeps 64 marks.
enum class TBlockQuotes { AsShown, Marked };

// The text an HTML document shows, as the edit control's inner text gives it, in the charset's code
// page: every block (DIV, list item, table row, quote...) on lines of its own, a paragraph between
// blank lines, a line break ending its line, blanks collapsed as a page lays them out, PRE as
// written, table cells separated by TAB, character references decoded; lines end in CR LF. The
// head, scripts, styles and pictures show nothing, and nothing the HTML refers to is ever loaded.
// Block quotes as `quotes` says.
[[nodiscard]] AnsiString HTMLToPlainText(std::string_view html, std::string_view charset,
                                         TBlockQuotes quotes = TBlockQuotes::AsShown);

// From `pos`, the first opening tag called `name`: "<" starts a tag name, TAB, LF, CR, blank, "/"
// or ">" ends it. A closing tag ("</name") is never an opening one. When found, `pos` is the
// character right after the name and `tagStart` its "<"; otherwise both are left as they were.
[[nodiscard]] bool FindOpenTag(std::string_view name, std::string_view text, std::size_t& pos,
                               std::size_t& tagStart);

// From `pos` (inside an element called `name`), its closing tag, counting the nested elements of
// the same name (one written "<name .../>" holds nothing and does not count). `contentEnd` is the
// closing tag's "<"; `pos` moves past it when it is written "</name>", else to its "<". Without a
// closing tag the element runs to the end of the text: false, both at the end.
[[nodiscard]] bool FindCloseTag(std::string_view name, std::string_view text, std::size_t& pos,
                                std::size_t& contentEnd);

// From `pos`, the next element called `name`: `attributes` the trimmed text between the name and
// the next ">", `content` the trimmed text up to its closing tag; an element written "<name .../>"
// and one whose tag is never closed by ">" have no content. `pos` moves past the element and
// `elementStart`, when given, is its "<". False when there is no such element (nothing changed).
[[nodiscard]] bool ExtractHTMLElement(std::string_view name, std::string_view text, AnsiString& content,
                                      AnsiString& attributes, std::size_t& pos,
                                      std::size_t* elementStart = nullptr);

// The first element called `name`: `text` keeps only what follows it. False, with `text` unchanged
// and both outputs empty, when there is none.
bool TakeHTMLElement(std::string_view name, AnsiString& text, AnsiString& attributes, AnsiString& content);

// The first element called `name` cut out of `text`: what stood before it (trimmed) joined to what
// follows it. False, with `text` unchanged and both outputs empty, when there is none.
bool CutHTMLElement(std::string_view name, AnsiString& text, AnsiString& attributes, AnsiString& content);

// The first "<" + `name` (any case) removed with the rest of its tag: `text` becomes the trimmed
// text before it and the text after the next ">"; when no ">" follows, the rest of the text goes
// too, so that repeating the call always ends. False when `name` does not occur.
bool RemoveHTMLTag(std::string_view name, AnsiString& text);

// Links shown by the editor with the scheme "bxmailto:" so that following one does not leave the
// editor: every quoted "mailto:" (double quote or apostrophe, any case) becomes "bxmailto:", and back.
[[nodiscard]] AnsiString RewriteMailtoLinks(std::string_view text);
[[nodiscard]] AnsiString RestoreMailtoLinks(std::string_view text);
