// Received HTML bodies: recognised, scanned for images, cleaned and repaired, never reading past the
// end of the text whatever stays unclosed.
#include "HtmlHelpers.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)IsHTMLText(text);
    (void)ExtractCharset(text);
    (void)ListHtmlImages(text, TImgDuplicates::Drop, TImgContentIDs::With);
    AnsiString html = CleanHTML(text);
    AnsiString error;
    TidyHTML("", html, error);
    (void)UnescapeHtmlUrl(text);
    (void)UnescapeHtmlUrlUtf8(text);
    return 0;
}
