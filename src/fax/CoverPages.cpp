#include "CoverPages.h"

#include "BXMemoryStream.h"
#include "FileHelpers.h"
#include "MySqlLayer.h"
#include "SharedHelpers.h"

#include <cstdint>
#include <limits>
#include <string>
#include <system_error>
#include <utility>

namespace orv::fax {

namespace {

// Tipo, four positions, name length, size, style, colour, alignment, wrap flag and value length:
// the least an element of the ".fcv" form takes, with both texts empty.
constexpr std::size_t minFcvElementBytes = 1 + 4 * 4 + 4 + 1 + 1 + 4 + 1 + 1 + 4;

// --- Writing ----------------------------------------------------------------------------------------

void putByte(TBXMemoryStream& out, char value)
{
    out.Write(std::string_view(&value, 1));
}

void putInt32(TBXMemoryStream& out, std::int32_t value)
{
    const auto v = static_cast<std::uint32_t>(value);
    const char bytes[4] = {static_cast<char>(v & 0xFFu), static_cast<char>((v >> 8) & 0xFFu),
                           static_cast<char>((v >> 16) & 0xFFu), static_cast<char>((v >> 24) & 0xFFu)};
    out.Write(std::string_view(bytes, sizeof bytes));
}

// A count or length of the file, which holds only 31 bits.
std::int32_t fcvLength(std::size_t n)
{
    if (n > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw EOrvanto("La copertina è troppo grande per essere salvata in un file.");
    return static_cast<std::int32_t>(n);
}

void putElement(TBXMemoryStream& out, const TCampoMF& e)
{
    putByte(out, e.Tipo);
    putInt32(out, e.Top);
    putInt32(out, e.Left);
    putInt32(out, e.Height);
    putInt32(out, e.Width);
    // Readers of other installations keep font names in a short string: longer ones are cut.
    const std::string_view name = std::string_view(e.Font.Name).substr(0, maxCoverFontName);
    putInt32(out, fcvLength(name.size()));
    out.Write(name);
    putByte(out, static_cast<char>(static_cast<std::uint32_t>(e.Font.Size) & 0xFFu));
    putByte(out, static_cast<char>(e.Font.Style & coverStyleMask));
    putInt32(out, static_cast<std::int32_t>(e.Color));
    putByte(out, e.Align);
    putByte(out, e.WordWrap);
    putInt32(out, fcvLength(e.Valore.size()));
    out.Write(e.Valore);
}

// --- Reading ----------------------------------------------------------------------------------------

// The ".fcv" bytes of another installation, read front to back with room checked before every
// read.
class FcvCursor {
public:
    explicit FcvCursor(std::string_view bytes) : m_bytes(bytes) {}

    [[nodiscard]] std::size_t left() const { return m_bytes.size() - m_pos; }

    std::string_view take(std::size_t n)
    {
        if (n > left())
            damaged();
        const std::string_view out = m_bytes.substr(m_pos, n);
        m_pos += n;
        return out;
    }

    char byte() { return take(1)[0]; }

    std::int32_t int32()
    {
        const std::string_view b = take(4);
        const std::uint32_t v = static_cast<std::uint32_t>(static_cast<unsigned char>(b[0])) |
                                static_cast<std::uint32_t>(static_cast<unsigned char>(b[1])) << 8 |
                                static_cast<std::uint32_t>(static_cast<unsigned char>(b[2])) << 16 |
                                static_cast<std::uint32_t>(static_cast<unsigned char>(b[3])) << 24;
        return static_cast<std::int32_t>(v);
    }

    // A count or length: never negative.
    std::size_t length()
    {
        const std::int32_t n = int32();
        if (n < 0)
            damaged();
        return static_cast<std::size_t>(n);
    }

    AnsiString text() { return AnsiString(take(length())); }

    [[noreturn]] static void damaged() { throw EOrvanto("Il file della copertina è incompleto o danneggiato."); }

private:
    std::string_view m_bytes;
    std::size_t m_pos = 0;
};

TCampoMF takeElement(FcvCursor& in)
{
    TCampoMF e;
    e.Tipo = in.byte();
    e.Top = in.int32();
    e.Left = in.int32();
    e.Height = in.int32();
    e.Width = in.int32();
    e.Font.Name = in.text();
    e.Font.Size = static_cast<unsigned char>(in.byte());
    e.Font.Style = static_cast<std::uint8_t>(static_cast<unsigned char>(in.byte()) & coverStyleMask);
    e.Color = static_cast<std::uint32_t>(in.int32());
    e.Align = in.byte();
    e.WordWrap = in.byte();
    e.Valore = in.text();
    return e;
}

TRprMetaFile readFcv(std::string_view data)
{
    FcvCursor in(data);
    const std::size_t pageCount = in.length();
    (void)in.int32();   // reserved
    (void)in.int32();   // reserved
    if (pageCount > in.left() / 4)
        FcvCursor::damaged();
    std::vector<std::size_t> counts(pageCount);
    std::uint64_t total = 0;
    for (std::size_t& n : counts) {
        n = in.length();
        total += n;
    }
    // Every element takes at least minFcvElementBytes, so a count the data cannot hold is
    // refused before anything is allocated for it.
    if (total > in.left() / minFcvElementBytes)
        FcvCursor::damaged();

    TRprMetaFile layout(pageCount);
    for (std::size_t p = 0; p < pageCount; ++p) {
        layout[p].reserve(counts[p]);
        for (std::size_t i = 0; i < counts[p]; ++i)
            layout[p].push_back(takeElement(in));
    }
    // Bytes after the last element are ignored, as the readers of other installations do.
    return layout;
}

// --- Database -----------------------------------------------------------------------------------------

TCampoMF rowElement(const TMySQLResult* res)
{
    TCampoMF e;
    e.Tipo = FieldAsChar(res, "Tipo");
    e.Top = FieldAsInteger(res, "Top");
    e.Left = FieldAsInteger(res, "Left");
    e.Height = FieldAsInteger(res, "Height");
    e.Width = FieldAsInteger(res, "Width");
    e.Font.Name = FieldAsString(res, "FontName");
    e.Font.Size = FieldAsInteger(res, "FontSize");
    e.Font.Style = static_cast<std::uint8_t>(FieldAsInteger(res, "FontStyle") & coverStyleMask);
    // Computed in 64 bits and kept modulo 2^32, so that colour bytes out of range written by
    // another program give some colour, never an overflow.
    const std::int64_t color = static_cast<std::int64_t>(FieldAsInteger(res, "RColor")) +
                               256 * static_cast<std::int64_t>(FieldAsInteger(res, "GColor")) +
                               65536 * static_cast<std::int64_t>(FieldAsInteger(res, "BColor"));
    e.Color = static_cast<std::uint32_t>(color);
    e.Align = FieldAsChar(res, "Align");
    e.WordWrap = FieldAsChar(res, "WordWrap");
    e.Valore = FieldAsBytes(res, "Valore");
    return e;
}

AnsiString badPageText(TMySQLClient* conn, int idCover, int page)
{
    const AnsiString name = LookupString(conn, "SELECT Nome FROM Covers WHERE ID = " + sqlInt(idCover), "Nome");
    const AnsiString cover = name.empty() ? "n. " + std::to_string(idCover) : "\"" + name + "\"";
    return "Impossibile caricare la copertina " + cover + ": un suo elemento indica la pagina " +
           std::to_string(page) + ", mentre le pagine di una copertina vanno da 0 a " +
           std::to_string(maxCoverPageIndex) + ".";
}

AnsiString insertStatement(const AnsiString& idCover, std::size_t page, const TCampoMF& e)
{
    return "INSERT INTO CoverDati (IDCover, IndPage, Tipo, Top, `Left`, Height, Width, FontName, FontSize, "
           "FontStyle, RColor, GColor, BColor, Align, WordWrap, Valore) VALUES(" +
           idCover + ", " + sqlInt(static_cast<std::int64_t>(page)) + ", " + sqlLetter(e.Tipo) + ", " +
           sqlInt(e.Top) + ", " + sqlInt(e.Left) + ", " + sqlInt(e.Height) + ", " + sqlInt(e.Width) + ", '" +
           EscapeSqlText(e.Font.Name) + "', " + sqlInt(e.Font.Size) + ", " +
           sqlInt(e.Font.Style & coverStyleMask) + ", " + sqlInt(e.Color & 0xFFu) + ", " +
           sqlInt((e.Color >> 8) & 0xFFu) + ", " + sqlInt((e.Color >> 16) & 0xFFu) + ", " +
           sqlLetter(e.Align) + ", " + sqlLetter(e.WordWrap) + ", '" + EscapeSqlText(e.Valore) + "')";
}

} // namespace

bool ListCovers(TMySQLClient* conn, TArCovers& Covers)
{
    TArCovers list;
    const auto res = BXMySQLQuery(conn, "SELECT ID, Nome FROM Covers ORDER BY Nome", KeepResult::Yes);
    for (; res && !res->eof(); res->next())
        list.push_back({FieldAsInteger(res, "ID"), FieldAsString(res, "Nome")});
    Covers = std::move(list);
    return true;
}

bool LoadCoverLayout(TMySQLClient* conn, int IDCover, TRprMetaFile& Layout)
{
    TRprMetaFile layout;
    // ID_AUTO keeps a page's elements in the order they were saved, which is their drawing order.
    const auto res = BXMySQLQuery(conn,
                                  "SELECT * FROM CoverDati WHERE IDCover = " + sqlInt(IDCover) +
                                      " ORDER BY IndPage, ID_AUTO",
                                  KeepResult::Yes);
    for (; res && !res->eof(); res->next()) {
        const int page = FieldAsInteger(res, "IndPage");
        // Rows written by other workstations: a wild index would create that many empty pages.
        if (page < 0 || page > maxCoverPageIndex)
            throw EOrvanto(badPageText(conn, IDCover, page));
        if (static_cast<std::size_t>(page) >= layout.size())
            layout.resize(static_cast<std::size_t>(page) + 1);
        layout[static_cast<std::size_t>(page)].push_back(rowElement(res.get()));
    }
    Layout = std::move(layout);
    return true;
}

void SaveCoverLayout(TMySQLClient* conn, int IDCover, const TRprMetaFile& Layout)
{
    const AnsiString id = sqlInt(IDCover);
    TMySQLTransaction transaction(conn);
    // The cover's own row, held until the commit, makes a second save of this cover wait here
    // instead of mixing its rows with ours; the rows' key alone cannot when the cover has none.
    BXMySQLQuery(conn, "SELECT ID FROM Covers WHERE ID = " + id + " FOR UPDATE");
    BXMySQLQuery(conn, "DELETE FROM CoverDati WHERE IDCover = " + id);
    for (std::size_t p = 0; p < Layout.size(); ++p)
        for (const TCampoMF& e : Layout[p])
            BXMySQLQuery(conn, insertStatement(id, p, e));
    transaction.Commit();
}

AnsiString CoverLayoutToBytes(const TRprMetaFile& Layout)
{
    TBXMemoryStream out;
    putInt32(out, fcvLength(Layout.size()));
    putInt32(out, 0);
    putInt32(out, 0);
    for (const TPageMF& page : Layout)
        putInt32(out, fcvLength(page.size()));
    for (const TPageMF& page : Layout)
        for (const TCampoMF& e : page)
            putElement(out, e);
    return AnsiString(out.Bytes());
}

bool CoverLayoutFromBytes(std::string_view Data, TRprMetaFile& Layout)
{
    try {
        Layout = readFcv(Data);
        return true;
    } catch (const EOrvanto&) {
        return false;
    }
}

bool SaveCoverFile(const std::filesystem::path& FileName, const TRprMetaFile& Layout)
{
    try {
        SaveStringToFile(CoverLayoutToBytes(Layout), FileName);
        return true;
    } catch (const std::exception&) {
        // The designer reports the failure itself.
        return false;
    }
}

bool LoadCoverFile(const std::filesystem::path& FileName, TRprMetaFile& Layout)
{
    try {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(FileName, error);
        if (error || size > maxCoverFileBytes)
            return false;
        return CoverLayoutFromBytes(LoadStringFromFile(FileName), Layout);
    } catch (const std::exception&) {
        return false;
    }
}

void ReadIntIfValid(int& Value, std::string_view Text)
{
    std::int64_t v = 0;
    const AnsiString text = orv::chars::trim(Text);
    if (!orv::str::toInt64(text, v))
        return;
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        return;
    Value = static_cast<int>(v);
}

} // namespace orv::fax
