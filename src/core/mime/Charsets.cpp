/*
 * Maps the charset names found in mail to Windows code pages through one constant table, and
 * converts text by way of those pages. Lookups by name go through lookup(), which returns null for
 * a name it does not find; the public functions decide what that means, mostly by falling back to
 * ISO-8859-1. The table's order matters: two entries are picked by index, and where several share
 * a code page the first one wins in DefaultCharset(). The references returned point into the
 * table, so they stay valid for the whole run.
 */
#include "Charsets.h"

#include "BXConvCP.h"
#include "TextChars.h"

namespace orv::mime {
namespace {

// One charset with its other spellings. The aliases are split at single blanks, so an alias cannot
// contain one itself.
struct Entry {
    TCharset charset;
    std::string_view aliases;   // blank-separated, upper case
};

// The first entry of a code page is the name written for it (WINDOWS-1252 for 1252).
constexpr Entry table[] = {
    {{"WINDOWS-1252", 1252}, "CP1252 X-CP1252 MS-ANSI"},
    {{"ISO-8859-1", 28591}, "ISO_8859-1 ISO_8859-1:1987 ISO8859-1 LATIN1 L1 IBM819 CP819 ISO-IR-100 CSISOLATIN1"},
    {{"ISO-8859-2", 28592}, "ISO_8859-2 ISO_8859-2:1987 ISO8859-2 LATIN2 L2 ISO-IR-101 CSISOLATIN2"},
    {{"ISO-8859-3", 28593}, "ISO_8859-3 ISO_8859-3:1988 ISO8859-3 LATIN3 L3 ISO-IR-109 CSISOLATIN3"},
    {{"ISO-8859-4", 28594}, "ISO_8859-4 ISO_8859-4:1988 ISO8859-4 LATIN4 L4 ISO-IR-110 CSISOLATIN4"},
    {{"ISO-8859-5", 28595}, "ISO_8859-5 ISO_8859-5:1988 ISO8859-5 CYRILLIC ISO-IR-144 CSISOLATINCYRILLIC"},
    {{"ISO-8859-6", 28596}, "ISO_8859-6 ISO_8859-6:1987 ISO8859-6 ARABIC ECMA-114 ISO-IR-127 CSISOLATINARABIC"},
    {{"ISO-8859-7", 28597},
     "ISO_8859-7 ISO_8859-7:1987 ISO8859-7 GREEK GREEK8 ECMA-118 ELOT_928 ISO-IR-126 CSISOLATINGREEK"},
    {{"ISO-8859-8", 28598}, "ISO_8859-8 ISO_8859-8:1988 ISO8859-8 HEBREW ISO-IR-138 CSISOLATINHEBREW"},
    {{"ISO-8859-8-I", 38598}, "ISO_8859-8-I CSISO88598I"},
    {{"ISO-8859-9", 28599}, "ISO_8859-9 ISO_8859-9:1989 ISO8859-9 LATIN5 L5 ISO-IR-148 CSISOLATIN5"},
    {{"ISO-8859-13", 28603}, "ISO_8859-13 ISO8859-13 LATIN7 L7 CSISO885913"},
    {{"ISO-8859-15", 28605}, "ISO_8859-15 ISO8859-15 LATIN-9 LATIN9 LATIN0 CSISO885915"},
    {{"WINDOWS-1250", 1250}, "CP1250 X-CP1250"},
    {{"WINDOWS-1251", 1251}, "CP1251 X-CP1251"},
    {{"WINDOWS-1253", 1253}, "CP1253 X-CP1253"},
    {{"WINDOWS-1254", 1254}, "CP1254 X-CP1254"},
    {{"WINDOWS-1255", 1255}, "CP1255 X-CP1255"},
    {{"WINDOWS-1256", 1256}, "CP1256 X-CP1256"},
    {{"WINDOWS-1257", 1257}, "CP1257 X-CP1257"},
    {{"WINDOWS-1258", 1258}, "CP1258 X-CP1258"},
    {{"WINDOWS-874", 874}, "CP874 X-CP874"},
    {{"TIS-620", 874}, "TIS620 ISO-8859-11 ISO_8859-11 ISO8859-11 CSTIS620"},
    {{"US-ASCII", 20127}, "ASCII ANSI_X3.4-1968 ANSI_X3.4-1986 ISO646-US ISO_646.IRV:1991 US IBM367 CP367 ISO-IR-6 CSASCII"},
    {{"UTF-8", 65001}, "UTF8 UNICODE-1-1-UTF-8 CSUTF8"},
    {{"UTF-7", 65000}, "UTF7 UNICODE-1-1-UTF-7 CSUNICODE11UTF7"},
    {{"KOI8-R", 20866}, "KOI8 CSKOI8R"},
    {{"KOI8-U", 21866}, "KOI8-RU CSKOI8U"},
    {{"IBM437", 437}, "CP437 437 CSPC8CODEPAGE437"},
    {{"IBM850", 850}, "CP850 850 CSPC850MULTILINGUAL"},
    {{"IBM852", 852}, "CP852 852 CSPCP852"},
    {{"IBM866", 866}, "CP866 866 CSIBM866"},
    {{"MACINTOSH", 10000}, "MAC CSMACINTOSH X-MAC-ROMAN"},
    {{"SHIFT_JIS", 932}, "SHIFT-JIS SJIS X-SJIS MS_KANJI CSSHIFTJIS WINDOWS-31J CSWINDOWS31J CP932 MS932"},
    {{"EUC-JP", 51932}, "EUCJP X-EUC-JP CSEUCPKDFMTJAPANESE EXTENDED_UNIX_CODE_PACKED_FORMAT_FOR_JAPANESE"},
    {{"ISO-2022-JP", 50220}, "CSISO2022JP"},
    {{"GB2312", 936}, "CSGB2312 EUC-CN X-EUC-CN GB_2312-80 CHINESE ISO-IR-58 CSISO58GB231280"},
    {{"GBK", 936}, "CP936 MS936 WINDOWS-936 X-GBK"},
    {{"GB18030", 54936}, "CSGB18030"},
    {{"BIG5", 950}, "BIG-5 CN-BIG5 CSBIG5 X-X-BIG5 CP950 BIG5-HKSCS"},
    {{"EUC-KR", 949}, "CSEUCKR KS_C_5601-1987 KS_C_5601-1989 KSC_5601 KSC5601 KOREAN ISO-IR-149 CP949 UHC WINDOWS-949"},
    {{"ISO-2022-KR", 50225}, "CSISO2022KR"},
};

// Tied to the second row of the table: a row inserted above it or a swap would silently change the
// fallback for unknown names.
constexpr const Entry& iso88591 = table[1];

// Compares whole aliases, never parts of them: in "LATIN1 L1" the name "l1" fails against
// "LATIN1", the seven characters up to and including the blank are cut off, and "L1" matches.
bool hasAlias(std::string_view aliases, std::string_view name)
{
    while (!aliases.empty()) {
        const std::size_t end = aliases.find(' ');
        if (orv::chars::sameTextAscii(name, aliases.substr(0, end)))
            return true;
        // The last alias has no blank after it. Without this exit npos + 1 would wrap to 0,
        // nothing would be cut off and the loop would not end.
        if (end == std::string_view::npos)
            break;
        aliases.remove_prefix(end + 1);
    }
    return false;
}

// Finds the entry for a name, or null when the name is blank or not in the table. " latin1 " is
// trimmed, matches no main name, and is then found among the aliases of ISO-8859-1.
const Entry* lookup(std::string_view name)
{
    name = orv::chars::trimBlanks(name, orv::chars::Blanks::LineBlanks);
    if (name.empty())
        return nullptr;
    // Main names are tried over the whole table before any alias, so an alias added to an earlier
    // row cannot hide the charset that bears the name.
    for (const Entry& e : table)
        if (orv::chars::sameTextAscii(name, e.charset.Name))
            return &e;
    for (const Entry& e : table)
        if (hasAlias(e.aliases, name))
            return &e;
    return nullptr;
}

} // namespace

// The result alone does not tell an unknown name from a real ISO-8859-1, since both give the same
// entry; IsKnownCharset() makes that difference.
const TCharset& FindCharset(std::string_view name)
{
    const Entry* e = lookup(name);
    return e ? e->charset : iso88591.charset;
}

bool IsKnownCharset(std::string_view name)
{
    return lookup(name) != nullptr;
}

const TCharset& DefaultCharset()
{
    // Searches by code page, not by name, so the order of rows decides: for 874 it would be
    // WINDOWS-874 and not TIS-620.
    for (const Entry& e : table)
        if (e.charset.CodePage == orv::text::AnsiCodePage)
            return e.charset;
    // Reached only when no row has the ANSI code page; the first row, WINDOWS-1252, then stands
    // in.
    return table[0].charset;
}

// Both names follow FindCharset(), so a blank one means ISO-8859-1 here and not the ANSI code page
// that CharsetCodePage() gives. From "latin1" to "utf8" the call is ConvertCP(28591, 65001, text).
std::string ConvertCharset(std::string_view text, std::string_view fromCharset, std::string_view toCharset)
{
    return orv::text::ConvertCP(FindCharset(fromCharset).CodePage, FindCharset(toCharset).CodePage, text);
}

unsigned CharsetCodePage(std::string_view name)
{
    // Blank is tested before the lookup because FindCharset() would turn it into 28591, the page
    // meant for names that are given but unknown.
    if (orv::chars::isBlankText(name))
        return orv::text::AnsiCodePage;
    return FindCharset(name).CodePage;
}

} // namespace orv::mime
