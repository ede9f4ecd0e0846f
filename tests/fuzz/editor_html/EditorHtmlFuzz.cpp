// Received HTML taken apart: elements extracted and cut, a style sheet limited to an element, the
// meta charset read, its shown text written, never reading past the end of the text whatever stays
// unclosed.
#include "EditorHtml.h"
#include "SheetStaysInScope.h"
#include "StyleSheetScope.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const std::string_view name : {"div", "STYLE", "body"}) {
        std::size_t pos = 0;
        AnsiString content;
        AnsiString attributes;
        while (ExtractHTMLElement(name, text, content, attributes, pos)) {
            if (pos > text.size())
                __builtin_trap();
        }
        AnsiString cut(text);
        (void)CutHTMLElement(name, cut, attributes, content);
        if (cut.size() > text.size())
            __builtin_trap();
    }
    // Whatever the sheet (and a media list) holds, the scoped one stays in the quote, as the same
    // parser reads it again, and cannot end the STYLE element it goes into.
    const AnsiString scoped = ScopeStyleSheet(text, "q", text.substr(0, std::min<std::size_t>(text.size(), 24)));
    if (scoped.find("</") != AnsiString::npos || !SheetStaysInScope(scoped, "q")
        || !SheetStaysInScope(ScopeStyleSheet(text, "q"), "q"))
        __builtin_trap();
    (void)GetHTMLMetaCharset(text);
    (void)HTMLToPlainText(text, "");
    (void)HTMLToPlainText(text, "UTF-8");
    // Marked quotes add at most 64 marks of two characters to a line: the text stays within that
    // of the lines shown.
    const AnsiString shown = HTMLToPlainText(text, "");
    const AnsiString marked = HTMLToPlainText(text, "", TBlockQuotes::Marked);
    if (marked.size() > shown.size() + 128 * (static_cast<std::size_t>(std::count(shown.begin(), shown.end(), '\n')) + 1))
        __builtin_trap();
    (void)RestoreMailtoLinks(RewriteMailtoLinks(text));
    return 0;
}
