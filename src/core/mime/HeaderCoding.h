#pragma once

#include "Errors.h"

#include <string>
#include <string_view>
#include <vector>

struct TIdEmailAddressItem;
class TIdEmailAddressList;

// Header words of Internet mail: encoded words ("=?charset?Q?...?=") read and written, with the
// charset conversions they need. Texts of the core are Windows-1252 (the default charset); the
// "Utf8" routines work on UTF-8 text.
namespace orv::mime {

// How the message body travels. Only these two: this system's locale is fixed (Windows-1252), so the
// ISO-2022-JP transfer of a Japanese system never arises.
enum class TTransfer { bit7, bit8 };

// The characters that may not stand unquoted in the display name of an address.
inline constexpr std::string_view AddressSpecials = "()<>@,;:\\\".[]";

// The encoded words of `value` decoded and turned into `targetCharset`; the text between words stays
// as it is, except blanks between two encoded words, which vanish. A word that cannot be read (no
// closing "?=", an encoding other than B or Q) stays as written; an unknown charset counts as
// ISO-8859-1.
[[nodiscard]] std::string InlineDecode(std::string_view value, std::string_view targetCharset);

// `value` turned from one charset into another and written as "Q" encoded words of at most about
// 32 characters each, cut only at blanks and separated by one blank.
[[nodiscard]] std::string InlineEncode(std::string_view value, std::string_view fromCharset,
                                       std::string_view toCharset);

// A received header value in the default charset (Windows-1252) / in UTF-8.
[[nodiscard]] AnsiString DecodeHeader(std::string_view value);
[[nodiscard]] std::string DecodeHeaderUtf8(std::string_view value);

// A header value of the default charset, ready to be sent in `charSet`: the words that need it
// (control or 8-bit characters, one of `specials`, or something that reads like an encoded word)
// become encoded words, runs of them together; the others stay plain. `headerEncoding` 'Q' or 'B'
// (any case) chooses the encoding, '8' sends the converted text as it is. No encoded word is longer
// than 75 characters: a longer one is closed and continued after CR LF TAB.
[[nodiscard]] std::string EncodeHeader(std::string_view value, std::string_view specials, char headerEncoding,
                                       TTransfer transferHeader, std::string_view charSet);
// A UTF-8 value as "Q" encoded words in charset "UTF-8", by the same rules.
[[nodiscard]] std::string EncodeHeaderUtf8(std::string_view value);

// How a header parameter whose value is not plain ASCII is written.
enum class TParameterForm {
    Extended,       // attribute*=charset''%XX..., cut into numbered pieces (attribute*0*=, ...) when long
    EncodedWords,   // attribute="=?charset?Q?...?=", folded inside the quotes when long: the only form
                    // that readers older than the extended one decode, which still look for "name" on
                    // a Content-Type
};

// The header parameter `attribute` with `value` (default charset) for a message written in
// `charSet`: items that each go on a line of their own after eight blanks, separated by ";", each
// line within 78 characters. Control characters go as blanks in either form, so that both forms
// name the same file. A value of printable ASCII without a double quote, a backslash or "=?" (which
// a reader would decode as an encoded word) is the one item `attribute="value"`; longer than a line,
// it goes in quoted numbered pieces (`attribute*0="..."`, ...) in the extended form and as folded
// encoded words in the other. Any other value is written in `form`, in `charSet` when that holds
// every character of it, else in UTF-8: a quote or backslash travels encoded too, so that a reader
// that cuts a quoted value at the next quote still reads the value whole.
[[nodiscard]] std::vector<std::string> EncodeHeaderParameter(std::string_view attribute, std::string_view value,
                                                            std::string_view charSet, TParameterForm form);

// "name <address>" with the name quoted, or encoded when it holds characters outside printable
// ASCII; only the address when there is no name.
[[nodiscard]] std::string EncodeAddressItem(const TIdEmailAddressItem& item, char headerEncoding,
                                            TTransfer transferHeader, std::string_view charSet);
// The items' forms joined by ", ".
[[nodiscard]] std::string EncodeAddressList(const TIdEmailAddressList& list, char headerEncoding,
                                            TTransfer transferHeader, std::string_view charSet);

} // namespace orv::mime
