#pragma once

#include "Errors.h"

#include <span>
#include <string_view>
#include <vector>

// HTML of e-mail bodies: recognising it, cleaning it for display and editing, and finding the images
// it shows. Texts are 8-bit, in the charset of the message they belong to. Received HTML is any
// sequence of bytes: every scan here stops at the end of the text, whatever is left unclosed.

// One image reference of an HTML text.
struct TArImgEle {
    AnsiString ImgSrc;          // the reference as written
    AnsiString ImgPrefix;       // what stands right before it: the opening quote, the blanks before
                                // an unquoted value, or "=" when nothing
    AnsiString ImgContentID;    // "<random>@<file name>" when asked for, else empty
    AnsiString ImgContentType;  // "image/<extension>;", "image/image;" for none or ".tmp"
};
using TArImg = std::vector<TArImgEle>;

// The trimmed text starts with "<" and holds "<HTML", "</HTML", "<BODY", "</BODY" or
// "<!DOCTYPE HTML" (any case).
[[nodiscard]] bool IsHTMLText(std::string_view text);

// The charset named after "CHARSET=" (any case): in quotes up to the next quote of either kind,
// else up to the first blank or quote; empty when fewer than two characters follow "CHARSET=".
[[nodiscard]] AnsiString ExtractCharset(std::string_view text);

// The images of an HTML text in order: IMG SRC, BACKGROUND of BODY, TABLE, TR and TD, SRC of
// INPUT TYPE=IMAGE. Remote ("http:", "https:", "ftp:") and parent-relative ("../") references and
// values without their terminator are left out. With `noDuplicates` a reference with the same
// prefix is listed once; with `withContentIDs` each gets a new Content-ID (random numbers from
// orv::mime::MimeRandom).
enum class TImgDuplicates { Keep, Drop };
enum class TImgContentIDs { Without, With };
[[nodiscard]] TArImg ListHtmlImages(std::string_view html, TImgDuplicates duplicates, TImgContentIDs contentIDs);

// HTML made safe and local for the viewer and the editor: script blocks removed ("<script" with no
// "</script>" loses only its opening tag), "mhtml:mid:" and a leading "file://" dropped from image
// references, the Office VML namespace declarations and behaviour removed.
[[nodiscard]] AnsiString CleanHTML(std::string_view html);

// Repairs HTML with HTML Tidy (force-output, drop-proprietary-attributes, Windows-1252 in and out so
// that the bytes of the text are kept) when `charSet` is empty, US-ASCII, ISO-8859-1, WINDOWS-1252
// or a name the charset table does not know; other charsets leave the text unchanged. A failure
// leaves `html` unchanged. `errorText` is always emptied: the library is part of the program, so
// there is never a missing library to report.
// The library is given only a text whose tags, counted in one pass before, stay within what it
// repairs in time: elements nested at most 500 deep, at most 256 attributes on one tag and the
// squares of each tag's count within 4 per byte (a million at least), FONT elements left open and
// opened again by the library at every later tag within one per 16 bytes (131,072 at least), and
// 32 MB in all. False, with `html` unchanged, for a text past them; true otherwise.
bool TidyHTML(std::string_view charSet, AnsiString& html, AnsiString& errorText);

// Text made safe to stand in HTML, as element content or as a quoted attribute value: "&", "<", ">"
// and '"' written as "&amp;", "&lt;", "&gt;" and "&quot;". Any bytes, any charset: nothing else is
// touched, so the text keeps its charset.
[[nodiscard]] AnsiString EscapeHtmlText(std::string_view text);

// HTML entities and URL escapes of a local file reference decoded, each replacement over the whole
// text in turn, ignoring case: "&nbsp;", "&#34;", "&#39;"; "%20".."%2F" then "%3A".."%40" (digits
// stay encoded, and "%2540" ends as "@"); "&lt;", "&gt;"; "%5B".."%60", "%7B".."%7E"; "%7F" as "¦";
// the letters ò ù à ì è é from "%F2" .. "%E9" and from their UTF-8 forms "%C3%B2" .. "%C3%A9".
// The result is Windows-1252. Never fails.
[[nodiscard]] AnsiString UnescapeHtmlUrl(std::string_view text);
// The same decoding with the characters it produces written in UTF-8, for text that is UTF-8.
[[nodiscard]] std::string UnescapeHtmlUrlUtf8(std::string_view text);

// A named character reference of HTML: the markup characters, the Latin-1 letters and signs, and
// the typographic marks of the Windows code page, the names mail writers use.
struct THtmlNamedReference {
    std::u16string_view Name;
    char16_t Value;
};
[[nodiscard]] std::span<const THtmlNamedReference> HtmlNamedReferences() noexcept;
