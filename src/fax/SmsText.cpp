#include "SmsText.h"

#include "CurrentUser.h"
#include "SistemaOptions.h"
#include "TextChars.h"

#include <algorithm>

using orv::chars::trim;

namespace orv::fax {

namespace {
// Room the line's prefix takes from the first part at most, and what the first part keeps besides.
constexpr std::size_t maxPrefixLength = 25;
constexpr int firstPartWithPrefix = 155;

bool isWordChar(char c) noexcept
{
    return static_cast<unsigned char>(c) > 32;
}
} // namespace

TSMSSplit SplitSMSText(std::string_view text, int firstPartLength, bool padding)
{
    TSMSSplit split;
    split.Text.assign(text);
    if (text.empty())
        return split;
    // A part of no room at all would never advance; a first part always holds something.
    std::size_t limit = static_cast<std::size_t>(std::max(firstPartLength, 1));
    const std::string& t = split.Text;
    std::size_t pos = 0;
    split.Parts = 1;
    while (t.size() - pos > limit) {
        std::size_t length = limit;
        if (isWordChar(t[pos + limit])) {
            while (length > 0 && isWordChar(t[pos + length - 1]))
                --length;
            if (length == 0)
                length = limit;
        }
        if (padding && length < limit) {
            split.Text.insert(pos + length - 1, limit - length, ' ');
            length = limit;
        }
        pos += length;
        ++split.Parts;
        limit = SMSPartLength;
    }
    split.LastLength = static_cast<int>(t.size() - pos);
    return split;
}

int FirstSMSPartLengthFor(std::string_view prefixSMSText, std::string_view organisation, std::string_view userName,
                          bool lineGiven)
{
    const std::string letter = trim(prefixSMSText);
    if (letter.empty() || !lineGiven)
        return SMSPartLength;
    std::string prefix;
    if (letter == "S")
        prefix = trim(std::string(organisation) + " " + std::string(userName));
    else if (letter == "O")
        prefix = trim(organisation);
    else
        return SMSPartLength;
    return firstPartWithPrefix - static_cast<int>(std::min(prefix.size(), maxPrefixLength));
}

AnsiString SMSPartsQuestion(bool flash, int firstPartLength)
{
    if (flash)
        return "ATTENZIONE: un messaggio di tipo \"flash\" non può essere diviso in più messaggi e sarà quindi "
               "troncato ai primi " + std::to_string(firstPartLength) + " caratteri. Proseguire comunque?";
    return "ATTENZIONE: data la lunghezza del testo del messaggio questo sarà suddiviso in più SMS. Proseguire "
           "comunque?";
}

AnsiString SMSTextToSend(const TSMSSplit& padded, bool flash, int firstPartLength)
{
    if (flash && padded.Parts > 1)
        return padded.Text.substr(0, static_cast<std::size_t>(std::max(firstPartLength, 0)));
    return padded.Text;
}

TSMSDialogStart LoadSMSDialogStart(TMySQLClient* conn, std::int32_t msgID, const AnsiString& organisation,
                                   const AnsiString& lineAddress)
{
    TSMSDialogStart start;
    if (msgID > 0)
        start.Loaded = FindSMSDraft(conn, msgID);
    start.CannotTypeNumber = CurrUserCannotTypeSMSNumber(conn);
    start.FirstPartLength =
        FirstSMSPartLengthFor(LeggiPrefixSMSText(conn), organisation, CurrUserName, !lineAddress.empty());
    return start;
}

} // namespace orv::fax
