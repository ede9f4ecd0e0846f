#pragma once

#include "Errors.h"

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

// A received HTML document put inside another one (a reply's or forward's quote, the original
// opened for an answer without template), read as a page reads it and written back from what was
// read: its body balanced by construction, so nothing in it can close the element that holds it;
// its style sheets limited to that element; nothing of it loaded or run.

// The bytes a quote is read and written in: the message's UTF-8, or the Windows-1252 of a message
// without charset.
enum class TQuoteBytes { Win1252, Utf8 };

// The received body written as one element that stands for its BODY, and the sheet that gives it
// its look.
struct TQuotedBody {
    // "<DIV id=... style=...>" + the body's content + "</DIV>". The id names the element only when
    // there is a sheet; the style carries the BODY's own colours and style attribute.
    AnsiString Html;
    // Every sheet the page applies (STYLE elements wherever they stand, of any type a page takes
    // as CSS, their media lists kept), each rule limited to the element above. Empty when none.
    AnsiString StyleSheet;
};

// Reads `html` (a whole document or a fragment, in `bytes`) with a conforming HTML parser and writes
// its body: STYLE elements become the sheet; LINK, SCRIPT, BASE, META, TEMPLATE and comments are left
// out; NOSCRIPT shows its content; every other element, attribute and text is written back escaped as
// the HTML serialization does. The element's id is the stem "ov-citazione-" and a number above every
// one that the document (its ids as the parser decodes them) or `otherText` (the text it goes into)
// holds, and any element of the body whose id equals it (ignoring case) loses that id. A body nested
// deeper than any page lays out, one whose reading builds far more than its size, or one that would
// not read back as written, is quoted as its text.
// A body quoted as its text keeps at most this much of it (the bytes of the text it shows, and its
// lines): a page lays out and searches such a text in the time of an answer, where it takes far
// longer for every further line. The rest is cut at a line's end and the line below closes the quote
// (HTML, the same in every charset).
inline constexpr std::size_t QuotedTextMostBytes = std::size_t{8} << 20;
inline constexpr std::size_t QuotedTextMostLines = 100'000;
inline constexpr std::string_view QuotedTextCutLine =
    "[Testo citato troncato a 100.000 righe o 8 MB: il resto del messaggio non &egrave; riportato]";
[[nodiscard]] TQuotedBody QuoteReceivedBody(std::string_view html, TQuoteBytes bytes, std::string_view otherText);

// The element around a quote that keeps everything it draws inside its own box: fixed or absolute
// boxes of the quote are placed and clipped there, and its layers stay below nothing outside it.
inline constexpr std::string_view QuoteFrameOpen = "<DIV style=\"contain: paint !important\">";
inline constexpr std::string_view QuoteFrameClose = "</DIV>";

// The document an answer without template opens: the received one with its body and sheets as
// QuoteReceivedBody writes them, inside the quote frame, below a line holding the caret marker, so
// that what the user writes there keeps the look of a new message.
[[nodiscard]] AnsiString ReceivedDocumentForAnswer(std::string_view html, TQuoteBytes bytes);

// A tag written in a text of HTML that starts or ends an element.
struct TTagPlace {
    std::size_t Offset = 0;
    std::size_t Length = 0;
    bool End = false;
    std::size_t Name = 0;   // which of the names asked for it carries
};

// The tags of `html` (in a charset that writes ASCII as ASCII) that start or end an HTML element named
// one of `names` (lower case) as a page's parser reads it, in order of place. Text that only looks
// like such a tag (in an attribute value, a comment, raw text) is not one, nor is an end tag that
// closes no element of its name. Nothing when `html` nests deeper than any page lays out or its reading builds far more than its size.
[[nodiscard]] std::optional<std::vector<TTagPlace>> ElementTagsIn(std::string_view html,
                                                                  std::initializer_list<std::string_view> names);
