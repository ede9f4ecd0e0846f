#pragma once

// The rules of an SMS being composed: how its text splits into the parts a phone receives, how
// long the first part may be once the line's prefix is put before it, what the user is asked
// before a long or flash SMS goes, and what the send-SMS dialog reads when it opens.

#include "AnsiString.h"
#include "MessageStore.h"

#include <cstdint>
#include <optional>
#include <string_view>

class TMySQLClient;

namespace orv::fax {

// Characters of every SMS part but the first, and of the first without a prefix.
inline constexpr int SMSPartLength = 160;

struct TSMSSplit {
    int Parts = 0;        // 0 for an empty text
    int LastLength = 0;   // characters of the last part
    AnsiString Text;      // with padding: the text with the blanks that make each cut fall on a
                          // part boundary; otherwise the text as given
};

// Splits the stored (Windows-1252) text into parts: the first holds `firstPartLength` characters,
// every later one SMSPartLength. A part that would end inside a word ends after the last blank or
// control character before it instead; a word longer than a part is cut hard. With `padding`, each
// shortened part is filled up to its length with blanks put in front of its last character, so
// that the next part starts exactly where the phone cuts.
[[nodiscard]] TSMSSplit SplitSMSText(std::string_view text, int firstPartLength, bool padding);

// The length of the first part: SMSPartLength, unless the line puts a prefix before each SMS
// (`prefixSMSText` "O": the organisation; "S": organisation, a blank and the user's name; both
// trimmed and cut to 25 characters), which then leaves 155 minus the prefix. Without a line
// address (`lineGiven` false) nothing is put before the text.
[[nodiscard]] int FirstSMSPartLengthFor(std::string_view prefixSMSText, std::string_view organisation,
                                        std::string_view userName, bool lineGiven);

// The question before an SMS of several parts goes: a flash SMS is cut to its first part.
[[nodiscard]] AnsiString SMSPartsQuestion(bool flash, int firstPartLength);

// The text that goes once the user accepted the split: the padded text, a flash SMS of several
// parts cut to its first part (a flash SMS cannot be split).
[[nodiscard]] AnsiString SMSTextToSend(const TSMSSplit& padded, bool flash, int firstPartLength);

// What the send-SMS dialog reads when it opens.
struct TSMSDialogStart {
    bool CannotTypeNumber = false;        // the user picks numbers from the address books only
    int FirstPartLength = SMSPartLength;
    std::optional<TSMSDraft> Loaded;      // the message to resend, forward or edit; empty when
                                          // none was asked for or it is gone
};
// `msgID` 0 loads no message; `organisation` and `lineAddress` are the SMS line's.
[[nodiscard]] TSMSDialogStart LoadSMSDialogStart(TMySQLClient* conn, std::int32_t msgID,
                                                 const AnsiString& organisation, const AnsiString& lineAddress);

} // namespace orv::fax
