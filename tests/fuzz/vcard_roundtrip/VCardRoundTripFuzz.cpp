// One card of any bytes read, written, read again: the written card has one BEGIN and one END line
// and only lines of the properties it writes, whatever the values held (line breaks, NULs, colons,
// semicolons, bytes outside US-ASCII), each line pure US-ASCII; and a card once written reads back into a model that a second write and read gives
// unchanged. The contact mapping both ways runs over the same model.
#include "Msvcard.h"

#include "TextChars.h"
#include "TextLines.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// The lines of a written card: BEGIN first, END last and nowhere else, every other line one of the
// properties the writer knows or a note's continuation line.
void checkWritten(const AnsiString& written)
{
    static constexpr std::string_view starts[] = {
        "VERSION:", "FN:",   "FN;",    "NICKNAME:", "NICKNAME;", "N:",    "N;",     "ADR:",  "ADR;",  "TEL:",
        "TEL;",     "EMAIL:", "EMAIL;", "ORG:",      "ORG;",      "TITLE:", "TITLE;", "ROLE:", "ROLE;", "NOTE:",
        "NOTE;",    "URL;"};
    if (!written.ends_with("\r\n"))
        std::abort();
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    for (std::string_view line; orv::text::nextLine(written, pos, line);)
        lines.push_back(line);
    if (lines.size() < 3 || lines.front() != "BEGIN:VCARD" || lines.back() != "END:VCARD")
        std::abort();
    for (const char c : written)
        if (static_cast<unsigned char>(c) >= 0x80)
            std::abort();
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        bool known = false;
        for (const std::string_view s : starts)
            known = known || lines[i].starts_with(s);
        if (!known)
            std::abort();
    }
}

AnsiString written(const TmsVCard& card)
{
    AnsiString out;
    card.WriteToStream(out);
    checkWritten(out);
    return out;
}

TmsVCard read(std::string_view text)
{
    TmsVCard card;
    card.ReadFromStream(text);
    return card;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const AnsiString first = written(read(bytes));
    const TmsVCard once = read(first);
    // Within the model's limits (a card shorter than one value may be) a written card is stable.
    if (first.size() < TmsPropertyParser::MaxPiece) {
        const TmsVCard twice = read(written(once));
        if (!(twice == once))
            std::abort();
    }

    TArContattiEle rec;
    VCardToContatto(bytes, rec);
    TArExpRecapiti recapiti;
    for (const AnsiString& phone : rec.Telefoni)
        recapiti.push_back({' ', 3, phone});
    for (const AnsiString& fax : rec.FaxSoc)
        recapiti.push_back({'X', 1, fax});
    for (const AnsiString& mail : rec.EMail)
        recapiti.push_back({' ', 5, mail});
    for (const AnsiString& web : rec.WebSoc)
        recapiti.push_back({'X', 6, web});
    const AnsiString card = ContattoToVCard(rec, recapiti);
    checkWritten(card);
    TArContattiEle back;
    VCardToContatto(card, back);
    if (orv::chars::isBlankText(back.Nome))
        std::abort();
    return 0;
}
