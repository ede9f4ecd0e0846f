#pragma once

#include "Errors.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

class TMySQLClient;

// Cover pages as stored: layouts of positioned elements in tenths of a millimetre, kept in the
// tables Covers and CoverDati and exchanged between installations as ".fcv" files.
namespace orv::fax {

// Font style bits of an element; any other bit is dropped wherever a layout is read or written.
inline constexpr std::uint8_t fsBold = 1;
inline constexpr std::uint8_t fsItalic = 2;
inline constexpr std::uint8_t fsUnderline = 4;
inline constexpr std::uint8_t fsStrikeOut = 8;
inline constexpr std::uint8_t coverStyleMask = fsBold | fsItalic | fsUnderline | fsStrikeOut;

// Page indexes a stored layout may use (0-based).
inline constexpr int maxCoverPageIndex = 99;
// Largest ".fcv" file read; real covers, pictures included, stay far below it.
inline constexpr std::uintmax_t maxCoverFileBytes = 256u * 1024u * 1024u;
// Longest font name the ".fcv" form keeps.
inline constexpr std::size_t maxCoverFontName = 32767;

struct TRprFont {
    AnsiString Name;
    // Points for a text; the line width in tenths of a millimetre for 'R', 'O' and 'V'.
    std::int32_t Size = 0;
    // fsBold | fsItalic | fsUnderline | fsStrikeOut.
    std::uint8_t Style = 0;

    bool operator==(const TRprFont&) const = default;
};

// One element of a page.
struct TCampoMF {
    // 'T' text, 'R' rectangle, 'O' horizontal line, 'V' vertical line, 'G' picture,
    // 'F' the sender's signature picture.
    char Tipo = ' ';
    // From the paper's top-left corner, y downwards. After lay-out Height and Width hold the
    // bottom and right coordinates instead.
    std::int32_t Top = 0;
    std::int32_t Left = 0;
    std::int32_t Height = 0;
    std::int32_t Width = 0;
    TRprFont Font;
    // 0x00BBGGRR: the text colour, or the line colour of 'R', 'O' and 'V'.
    std::uint32_t Color = 0;
    // Texts 'L', 'C', 'R'; pictures 'S' (shown stretched in the designer).
    char Align = ' ';
    // 'S': the text box grows downwards when its text needs more lines.
    char WordWrap = ' ';
    // Texts: Windows-1252 text with CR LF line breaks and "@@<NAME>@@" variables. 'G': the
    // picture's BMP bytes. 'F': empty.
    AnsiString Valore;

    bool operator==(const TCampoMF&) const = default;
};

// One page; array order is drawing order (later elements over earlier ones).
using TPageMF = std::vector<TCampoMF>;
// A whole cover.
using TRprMetaFile = std::vector<TPageMF>;

struct TArCoversEle {
    int ID = 0;
    AnsiString Nome;

    bool operator==(const TArCoversEle&) const = default;
};
using TArCovers = std::vector<TArCoversEle>;

// --- Database ---------------------------------------------------------------------------------------

// Every cover by name. Always true; database errors raise.
bool ListCovers(TMySQLClient* conn, TArCovers& Covers);

// The cover's elements, page by page in drawing order; a page index without rows is an empty
// page, a cover without rows an empty layout. True (database errors raise). A row whose page
// index lies outside 0..99 raises EOrvanto naming the cover.
bool LoadCoverLayout(TMySQLClient* conn, int IDCover, TRprMetaFile& Layout);

// Replaces the cover's stored elements with `Layout`, in one transaction: on failure the old
// layout stays, and a second save of the same cover waits for the first and then replaces it.
void SaveCoverLayout(TMySQLClient* conn, int IDCover, const TRprMetaFile& Layout);

// --- The ".fcv" form ------------------------------------------------------------------------------

// The layout in the ".fcv" form: little-endian; the page count and two reserved words 0, the
// element count of each page, then every element in order. Font sizes keep their low byte and
// font names their first 32767 bytes.
[[nodiscard]] AnsiString CoverLayoutToBytes(const TRprMetaFile& Layout);
// Reads the ".fcv" form; false (and `Layout` unchanged) for short or damaged data.
[[nodiscard]] bool CoverLayoutFromBytes(std::string_view Data, TRprMetaFile& Layout);

// The same through a file; false on any failure (missing, unreadable, damaged or over 256 MB),
// without a message.
[[nodiscard]] bool SaveCoverFile(const std::filesystem::path& FileName, const TRprMetaFile& Layout);
[[nodiscard]] bool LoadCoverFile(const std::filesystem::path& FileName, TRprMetaFile& Layout);

// --- Property dialogs ---------------------------------------------------------------------------

// `Value` becomes the trimmed `Text` read as a decimal 32-bit integer (optional sign) when it is
// one; otherwise it stays as it was.
void ReadIntIfValid(int& Value, std::string_view Text);

} // namespace orv::fax
