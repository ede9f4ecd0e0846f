/*
 * Translates between the send-time controls of the fax dialog and the window that travels with a
 * job, and settles smaller questions on attachments, prefix and sender data. ProposedSendTime
 * fills the controls, ShowSendWindow lays an existing window over them, and BuildSendWindow turns
 * them into a window or a refusal naming the control at fault. In a kind 1 window the four values
 * are start day, start time, end day, end time; in kind 2 they are start time, end time, first
 * day, last day, so a field changes unit with the kind. No state is kept between calls; what
 * changes is the caller's controls, list or cover fields.
 */
#include "FaxSendDialogRules.h"

#include "MySqlLayer.h"
#include "SharedHelpers.h"
#include "SqlLiterals.h"
#include "TextChars.h"
#include "Users.h"

#include <tuple>

namespace orv::fax {

namespace {

constexpr std::int32_t msecsPerMinute = 60'000;
constexpr std::int32_t msecsPerDay = 86'400'000;
constexpr std::int32_t twoHours = 7'200'000;
// 31 December 9999, the last day the date pickers and the server's calendar know.
constexpr std::int32_t lastDayNumber = 3'652'059;

bool validDay(std::int32_t day)
{
    return day >= 1 && day <= lastDayNumber;
}

bool validTime(std::int32_t msecs)
{
    return msecs >= 0 && msecs < msecsPerDay;
}

// Tests ranges but not order, so a window ending before it starts can still be shown;
// StoredSendWindowValid is the check that rejects it. A third value of zero or less means there is
// no end, and the fourth is then not looked at.
bool showableWindow(const TFaxSendWindow& w)
{
    switch (w.TipoJobTTS) {
    case 1:
        return validDay(w.JobTTS1) && validTime(w.JobTTS2)
               && (w.JobTTS3 <= 0 || (validDay(w.JobTTS3) && validTime(w.JobTTS4)));
    case 2:
        return validTime(w.JobTTS1) && validTime(w.JobTTS2)
               && (w.JobTTS3 <= 0 || (validDay(w.JobTTS3) && validDay(w.JobTTS4)));
    default:
        return false;
    }
}

TSendTimeCheck refuse(const char* message, TSendTimeField field)
{
    return {false, {}, message, field};
}

} // namespace

TSendTimeCheck BuildSendWindow(const TSendTimeControls& c)
{
    TFaxSendWindow w;
    switch (c.Tipo) {
    case TSendTimeKind::Subito:
        break;
    case TSendTimeKind::Intervallo: {
        const auto start = std::tie(c.DataIni, c.OraIni);
        const auto end = std::tie(c.DataFin, c.OraFin);
        // The pairs compare by day first and by time only on equal days: day 10 at 09:00 comes
        // after day 9 at 18:00. An equal end passes and leaves the end values at 0 below.
        if (end < start)
            return refuse("Intervallo temporale non valido.", TSendTimeField::OraFin);
        w = {1, c.DataIni, c.OraIni, 0, 0};
        if (start != end) {
            w.JobTTS3 = c.DataFin;
            w.JobTTS4 = c.OraFin;
        }
        break;
    }
    case TSendTimeKind::IntervalloOre: {
        std::int32_t dalle = 0;
        std::int32_t alle = 0;
        if (!ParseTimeOfDay(c.Dalle, dalle))
            return refuse("Ora non valida.", TSendTimeField::Dalle);
        if (!ParseTimeOfDay(c.Alle, alle))
            return refuse("Ora non valida.", TSendTimeField::Alle);
        // Strict on both counts: 09:00 to 09:00 is refused, and so is 22:00 to 06:00, because the
        // hours must lie within one day.
        if (dalle >= alle)
            return refuse("Intervallo ore non valido.", TSendTimeField::Dalle);
        w = {2, dalle, alle, 0, 0};
        // With TuttiIGiorni the two range dates are neither checked nor copied, so the window
        // keeps 0 for both days, which means no date limit.
        if (c.Range == TSendTimeRange::IntervalloDate) {
            if (c.RangeFin < c.RangeIni)
                return refuse("Intervallo date non valido.", TSendTimeField::RangeFin);
            w.JobTTS3 = c.RangeIni;
            w.JobTTS4 = c.RangeFin;
        }
        break;
    }
    }
    return {true, w, {}, TSendTimeField::None};
}

TSendTimeControls ProposedSendTime(TDateTime now)
{
    const TDayAndTime at = DateTimeToDayAndTime(now);
    // Subtracting the remainder drops the seconds before the minute is added: 10:15:42 is
    // 36,942,000, cut to 36,900,000, and becomes 36,960,000, or 10:16. The final modulo keeps the
    // result a valid time of day, since 23:59 plus a minute would otherwise reach msecsPerDay.
    const std::int32_t start = (at.Time - at.Time % msecsPerMinute + msecsPerMinute) % msecsPerDay;
    TSendTimeControls c;
    c.DataIni = c.DataFin = c.RangeIni = c.RangeFin = at.Day;
    c.OraIni = c.OraFin = start;
    c.Dalle = FormatTimeOfDay(start);
    c.Alle = FormatTimeOfDay((start + twoHours) % msecsPerDay);
    return c;
}

void ShowSendWindow(const TFaxSendWindow& given, bool resentOrForwarded, TSendTimeControls& c)
{
    // Set before the first test, so that an early return leaves an immediate send with the
    // proposed dates and times still in the other controls.
    c.Tipo = TSendTimeKind::Subito;
    if (!showableWindow(given))
        return;
    // Comes before the resend test on purpose of order: the hours are kept for a resent fax, while
    // its kind stays Subito and its dates are not taken over.
    if (given.TipoJobTTS == 2) {
        c.Dalle = FormatTimeOfDay(given.JobTTS1);
        c.Alle = FormatTimeOfDay(given.JobTTS2);
    }
    if (resentOrForwarded)
        return;
    if (given.TipoJobTTS == 1) {
        c.Tipo = TSendTimeKind::Intervallo;
        c.DataIni = given.JobTTS1;
        c.OraIni = given.JobTTS2;
        // A window without an end shows its start twice. BuildSendWindow reads equal start and end
        // as no end, so showing and rebuilding such a window gives the same values.
        c.DataFin = given.JobTTS3 > 0 ? given.JobTTS3 : given.JobTTS1;
        c.OraFin = given.JobTTS3 > 0 ? given.JobTTS4 : given.JobTTS2;
        return;
    }
    c.Tipo = TSendTimeKind::IntervalloOre;
    c.Range = TSendTimeRange::TuttiIGiorni;
    if (given.JobTTS3 > 0) {
        c.Range = TSendTimeRange::IntervalloDate;
        c.RangeIni = given.JobTTS3;
        c.RangeFin = given.JobTTS4;
    }
}

// Stricter than showableWindow, since it also checks order and accepts a missing end only when
// both end values are exactly 0. An end day of 0 with a time of 5 fails on validDay. Kind 0 passes
// whatever the other four values hold.
bool StoredSendWindowValid(const TFaxSendWindow& w)
{
    switch (w.TipoJobTTS) {
    case 0:
        return true;
    case 1:
        if (!validDay(w.JobTTS1) || !validTime(w.JobTTS2))
            return false;
        if (w.JobTTS3 == 0 && w.JobTTS4 == 0)
            return true;
        // Equality is accepted here, although BuildSendWindow itself writes zeros for an end that
        // equals the start.
        return validDay(w.JobTTS3) && validTime(w.JobTTS4)
               && std::tie(w.JobTTS3, w.JobTTS4) >= std::tie(w.JobTTS1, w.JobTTS2);
    case 2:
        if (!validTime(w.JobTTS1) || !validTime(w.JobTTS2) || w.JobTTS1 >= w.JobTTS2)
            return false;
        if (w.JobTTS3 == 0 && w.JobTTS4 == 0)
            return true;
        return validDay(w.JobTTS3) && validDay(w.JobTTS4) && w.JobTTS3 <= w.JobTTS4;
    default:
        return false;
    }
}

void EndFollowsStart(TDayAndTime previousStart, TSendTimeControls& c)
{
    // `c` must already hold the new start, and `previousStart` the one before the change. If both
    // were 10:16 and the start moves to 11:00, the end moves to 11:00 too; an end of 12:00 differs
    // from the old start and stays.
    if (c.DataFin == previousStart.Day && c.OraFin == previousStart.Time) {
        c.DataFin = c.DataIni;
        c.OraFin = c.OraIni;
    }
}

std::optional<AnsiString> DeferredPrefixRefusal(bool prefixChoice, TSendTimeKind kind,
                                                const AnsiString& chosenPrefix, const AnsiString& defaultPrefix)
{
    if (!prefixChoice || kind == TSendTimeKind::Subito || chosenPrefix == defaultPrefix)
        return std::nullopt;
    // "globlale" is the text the users know; it stays as it always read.
    return AnsiString("Non si possono inviare fax posticipati se il prefisso del centralino viene modificato "
                      "rispetto al valore globlale in Strumenti Opzioni.");
}

bool AppendFaxAttachFile(TArFaxAttach& attachments, const AnsiString& path)
{
    // The list is searched before anything is added, so a duplicate leaves it unchanged.
    for (const TFaxAttach& a : attachments) {
        if (orv::chars::sameText1252(a.FileName, path))
            return false;
    }
    TFaxAttach doc;
    ClearFaxAttach(doc);
    doc.FileName = path;
    attachments.push_back(std::move(doc));
    return true;
}

void RemoveFaxAttachAt(TArFaxAttach& attachments, const std::vector<int>& selected)
{
    // Positions are marked first and removed afterwards, so each index refers to the list as it
    // was passed in. With four documents, a selection of 2, 0, 2, 9 leaves those at 1 and 3.
    std::vector<bool> gone(attachments.size(), false);
    for (const int i : selected) {
        if (i >= 0 && static_cast<std::size_t>(i) < gone.size())
            gone[static_cast<std::size_t>(i)] = true;
    }
    TArFaxAttach kept;
    for (std::size_t i = 0; i < attachments.size(); ++i) {
        if (!gone[i])
            kept.push_back(std::move(attachments[i]));
    }
    attachments = std::move(kept);
}

AnsiString RemoveFaxAttachQuestion(std::size_t selectedCount)
{
    // Every count other than 1 takes the plural, zero included.
    return AnsiString("Confermare rimozione ")
           + (selectedCount == 1 ? "dell'allegato selezionato" : "degli allegati selezionati") + "?";
}

std::vector<TSignatureUser> LeggiUtentiFirma(TMySQLClient* conn, bool isAdmin, int currentID,
                                             const AnsiString& currentName)
{
    std::vector<TSignatureUser> users;
    // This branch answers from the arguments alone and does not touch the connection.
    if (!isAdmin) {
        if (currentID > 0)
            users.push_back({currentID, currentName});
        return users;
    }
    // Only what the list shows: the encoded passwords have no business in this window.
    const auto res = BXMySQLQuery(conn, "SELECT ID, Nome FROM Utenti ORDER BY Nome", KeepResult::Yes);
    for (; res && !res->eof(); res->next())
        users.push_back({FieldAsInteger(res, "ID"), FieldAsString(res, "Nome")});
    // The search starts at 1 because an administrator already in first place needs no move.
    for (std::size_t i = 1; i < users.size(); ++i) {
        if (users[i].ID == AdministratorID) {
            std::swap(users[0], users[i]);
            break;
        }
    }
    return users;
}

bool LeggiCampiCopertina(TMySQLClient* conn, int userID, bool withSignature, TCoverParam& param)
{
    // A picture beyond what the user editor stores is no signature: it is left in the table.
    const AnsiString picture = withSignature ? "IF(LENGTH(FirmaBitmap) > " + sqlInt(static_cast<std::int64_t>(orv::users::MaxFirmaBitmap))
                                                   + ", NULL, FirmaBitmap)"
                                             : AnsiString("NULL");
    // The size test is part of the query, so an oversized picture comes back as NULL instead of
    // being transferred. Without a signature the column is a constant NULL, which keeps the
    // result's columns the same.
    const auto res = BXMySQLQuery(conn,
                                  "SELECT Reparto, RepartoFax, RepartoTel, FirmaTesto, " + picture
                                      + " AS FirmaBitmap FROM Utenti WHERE ID = " + sqlInt(userID),
                                  KeepResult::Yes);
    // Checked before the first assignment, so a failed lookup leaves the caller's fields as they
    // were.
    if (!res || res->rowCount() != 1)
        return false;
    param.Reparto = FieldAsString(res, "Reparto");
    param.RepartoFax = FieldAsString(res, "RepartoFax");
    param.RepartoTel = FieldAsString(res, "RepartoTel");
    // Without the signature, FirmaTesto and FirmaImmagine keep what the caller had in them; they
    // are not cleared.
    if (withSignature) {
        param.FirmaTesto = FieldAsString(res, "FirmaTesto");
        param.FirmaImmagine = FieldAsBytes(res, "FirmaBitmap");
    }
    return true;
}

} // namespace orv::fax
