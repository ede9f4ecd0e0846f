#pragma once

// The rules of the send/receive progress and of the server's notices that need no widgets: what a
// pushed status means (busy, still working, which button it offers), the texts a row, the totals
// and the details of an unfetched e-mail show, how an end report's payload splits into its text
// and the POP3 identification, and the lines of the notification bar.

#include "DateTime.h"
#include "Errors.h"
#include "MailBodies.h"

#include <cstdint>
#include <deque>
#include <string_view>

namespace orv::mainwin {

// Sits between the text and the packed POP3 identification of a "FETCHEND" payload.
inline constexpr std::string_view EMailHeaderMarker = "@@<BX_EMAIL_HEADER>@@";

// Work of the account is running: the window is busy and "&Annulla" stops it.
[[nodiscard]] bool IsBusyStatus(std::int32_t status) noexcept;
// The account has not finished when its end is reported.
[[nodiscard]] bool IsStillWorkingStatus(std::int32_t status) noexcept;
// A send or receive is already running for the account: its work can be killed.
[[nodiscard]] bool OffersKill(std::int32_t status) noexcept;
// The server failed to fetch one message, and the identification names it.
[[nodiscard]] bool OffersDetails(std::int32_t status, const TParamsEMailHeader* header) noexcept;

// The text a row shows for a pushed status: -11 names the account, -3 and -10 say that work is
// already running; CR and LF become blanks. `address` is the account's address (empty when it is
// not known).
[[nodiscard]] AnsiString ProgressRowText(std::int32_t status, std::string_view text, std::string_view address);

// "<sent> messaggi inviati, <received> messaggi ricevuti".
[[nodiscard]] AnsiString ProgressTotalsText(std::int64_t sent, std::int64_t received);

// A "FETCHEND" payload: the trimmed text before the marker, and the identification packed after
// its 21 characters (trimmed). Without the marker the whole payload is the text and no header
// comes; a marker with nothing or no UIDL after it gives an empty header.
struct TFetchEndPayload {
    AnsiString Text;
    bool HasHeader = false;
    TParamsEMailHeader Header;
};
[[nodiscard]] TFetchEndPayload SplitFetchEnd(std::string_view payload);

// The identification sent to delete or save an unfetched e-mail: the UIDL alone when the user asked
// to identify it by UIDL only, else also the sender and subject; date and size stay empty.
[[nodiscard]] TParamsEMailHeader PopRequestHeader(const TParamsEMailHeader& header, bool uidlOnly);

// The text of the details of an unfetched e-mail.
[[nodiscard]] AnsiString RecvEMailErrorText(const TParamsEMailHeader& header);

// The line of a new message: "<time>: arrivato messaggio <kind> (instradato in <path>)", the
// time as "dd/mm/yy - hh:nn".
[[nodiscard]] AnsiString NewMessageNotice(TDateTime serverNow, char msgTipo, std::string_view folderPath);

// The lines of the notification bar, newest first, at most MaxLines.
class TNoticeLines {
public:
    static constexpr std::size_t MaxLines = 100;

    // Adds a notice: CR and LF become blanks, the line is four blanks and the text; the oldest
    // line goes when the bar is full. Returns the text as the bar's hint shows it.
    AnsiString add(std::string_view text);
    void clear() noexcept { m_lines.clear(); }
    [[nodiscard]] const std::deque<AnsiString>& lines() const noexcept { return m_lines; }

private:
    std::deque<AnsiString> m_lines;
};

} // namespace orv::mainwin
