/*
 * Turns the status codes and payloads of a send or receive into button choices and display text. A
 * status is tested by small predicates, which the row text reuses, so the wording and the kill
 * offer follow the same codes. An end report is split into text and identification, and from the
 * latter come the details text and the reduced header for a delete or save request. Only the
 * notice lines keep state.
 */
#include "FetchSendProgress.h"

#include "ItalianDates.h"
#include "SharedHelpers.h"

#include <algorithm>

namespace orv::mainwin {

namespace {

AnsiString blankLineBreaks(std::string_view text)
{
    AnsiString out(text);
    std::replace_if(out.begin(), out.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return out;
}

AnsiString quoted(std::string_view text)
{
    return "\"" + AnsiString(text) + "\"";
}

} // namespace

bool IsBusyStatus(std::int32_t status) noexcept
{
    return status == -1 || status == -2;
}

bool IsStillWorkingStatus(std::int32_t status) noexcept
{
    // The busy codes -1 and -2 are among these, but -3 and -10, which offer the kill, are not.
    switch (status) {
    case -12: case -11: case -8: case -6: case -4: case -2: case -1:
        return true;
    default:
        return false;
    }
}

bool OffersKill(std::int32_t status) noexcept
{
    return status == -3 || status == -10;
}

bool OffersDetails(std::int32_t status, const TParamsEMailHeader* header) noexcept
{
    return status == -8 && header && !header->UIDL.empty();
}

AnsiString ProgressRowText(std::int32_t status, std::string_view text, std::string_view address)
{
    AnsiString out(text);
    // Status -11 adds the address to the server's text, while the kill codes put their own
    // sentence first and the text last. An empty text also picks the lower-case "già" wording.
    if (status == -11) {
        out += " per " + quoted(address);
    } else if (OffersKill(status)) {
        out = text.empty() ? "Invio o ricezione già in esecuzione" : "Invio o ricezione GIA' in esecuzione";
        out += " per " + quoted(address) + " " + AnsiString(text);
    }
    return blankLineBreaks(out);
}

AnsiString ProgressTotalsText(std::int64_t sent, std::int64_t received)
{
    return std::to_string(sent) + " messaggi inviati, " + std::to_string(received) + " messaggi ricevuti";
}

TFetchEndPayload SplitFetchEnd(std::string_view payload)
{
    TFetchEndPayload out;
    // The first marker splits the payload: "Fine @@<BX_EMAIL_HEADER>@@" gives Text "Fine" and
    // HasHeader true with nothing to unpack. HasHeader therefore proves the marker, not a UIDL,
    // which is why OffersDetails tests the UIDL itself.
    const std::size_t at = payload.find(EMailHeaderMarker);
    if (at == std::string_view::npos) {
        out.Text = orv::chars::trim(payload);
        return out;
    }
    out.Text = orv::chars::trim(payload.substr(0, at));
    out.HasHeader = true;
    ParamsEMailHeaderFromText(orv::chars::trim(payload.substr(at + EMailHeaderMarker.size())), out.Header);
    return out;
}

TParamsEMailHeader PopRequestHeader(const TParamsEMailHeader& header, bool uidlOnly)
{
    TParamsEMailHeader out;
    out.UIDL = header.UIDL;
    if (!uidlOnly) {
        out.FROM = header.FROM;
        out.SUBJECT = header.SUBJECT;
    }
    return out;
}

AnsiString RecvEMailErrorText(const TParamsEMailHeader& header)
{
    AnsiString out = "UIDL: " + header.UIDL + "\r\nData: " + header.DATE + "\r\nDa: " + header.FROM +
                     "\r\nOggetto: " + header.SUBJECT + "\r\nDimensione: " + header.SIZE;
    // A size that is not a positive number still gets " bytes" but no readable size in brackets;
    // an empty one gets neither.
    if (!header.SIZE.empty()) {
        out += " bytes";
        std::int64_t size = 0;
        if (orv::str::toInt64(header.SIZE, size) && size > 0)
            out += " (" + FormatByteSize(size) + ")";
    }
    return out;
}

AnsiString NewMessageNotice(TDateTime serverNow, char msgTipo, std::string_view folderPath)
{
    const char* kind = msgTipo == 'F' ? "fax" : msgTipo == 'S' ? "SMS" : "e-mail";
    return orv::itdate::FormatDateTime("dd/mm/yy - hh:nn", serverNow) + ": arrivato messaggio " + kind +
           " (instradato in " + AnsiString(folderPath) + ")";
}

AnsiString TNoticeLines::add(std::string_view text)
{
    AnsiString hint = blankLineBreaks(text);
    // Dropping the oldest line before adding keeps the limit: 100 lines become 99, then 100 again.
    // The returned hint lacks the four blanks of the stored line.
    if (m_lines.size() >= MaxLines)
        m_lines.pop_back();
    m_lines.push_front("    " + hint);
    return hint;
}

} // namespace orv::mainwin
