// vCard files from anywhere: whatever the bytes (a UTF-8 mark, markers in any case, cards left open,
// no line ends at all), the file is cut into cards that each run from a BEGIN to an END marker, every
// card becomes a record with a display name, and no card is counted as failed.
#include "Msvcard.h"

#include "SharedHelpers.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const AnsiString text = ExchangeFileText(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::vector<AnsiString> cards = SplitVCards(text);
    for (const AnsiString& card : cards) {
        if (orv::str::findText(card, "BEGIN:VCARD") != 0 || orv::str::findText(card, "END:VCARD") == std::string_view::npos)
            std::abort();
    }
    std::size_t handed = 0;
    const TVCardReadResult r = ReadVCards(text, [&](const TArContattiEle& rec) {
        if (orv::chars::trim(rec.Nome).empty() && rec.Nome != "<senza nome>")
            std::abort();
        ++handed;
    });
    if (r.Cards != static_cast<int>(cards.size()) || r.Failed != 0 || handed != cards.size())
        std::abort();
    return 0;
}
