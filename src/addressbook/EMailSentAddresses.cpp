/*
 * Keeps, per user, the list of addresses that user has written to. Both public entry points end in
 * the same insertion step, which parses an address list, turns each item into its stored text and
 * inserts it only if the user has no such row yet. Sending adds to the list and swallows errors,
 * while the rebuild deletes the user's rows and refills them from sent mail inside a transaction,
 * reporting errors to its caller.
 */
#include "EMailSentAddresses.h"

#include "AppMessageBox.h"
#include "CurrentUser.h"
#include "EmailAddress.h"
#include "MessageRow.h"
#include "MySqlLayer.h"
#include "Permissions.h"
#include "SharedHelpers.h"

#include <map>
#include <optional>
#include <vector>

namespace {

// As wide as EMailSentAddresses.Indirizzo.
constexpr std::size_t maxStored = 255;

bool plausibleAddress(std::string_view address)
{
    if (address.find('@') == std::string_view::npos)
        return false;
    // The cast matters where char is signed: byte 0xE8 would compare as -24 and be rejected as a
    // control character, instead of as 232.
    for (const char c : address)
        if (static_cast<unsigned char>(c) <= 0x20 || c == '<' || c == '>' || c == ',' || c == '"')
            return false;
    return true;
}

// Checks for the row before each insert on the same connection, so an address repeated within one
// list, or in both To and Cc, finds the row just added and is skipped.
void addAddresses(TMySQLClient* conn, const AnsiString& userId, std::string_view addressList)
{
    if (orv::chars::trim(addressList).empty())
        return;
    TIdEmailAddressList list;
    list.SetEMailAddresses(addressList);
    for (const TIdEmailAddressItem& item : list) {
        const AnsiString text = SentAddressText(item);
        if (text.empty())
            continue;
        const AnsiString where = " WHERE IDUtente = " + userId + " AND Indirizzo = '" + EscapeSqlText(text) + "'";
        if (CountRows(conn, "SELECT IDUtente FROM EMailSentAddresses" + where) > 0)
            continue;
        BXMySQLQuery(conn, "INSERT INTO EMailSentAddresses (IDUtente, Indirizzo) VALUES(" + userId + ", '" +
                               EscapeSqlText(text) + "')");
    }
}

AnsiString progressText(std::size_t n, std::size_t count)
{
    return "elaborazione messaggio " + std::to_string(n) + " di " + std::to_string(count) + " per l'utente \"" +
           CurrUserName + "\" in corso...";
}

void rebuild(TMySQLClient* conn, const AnsiString& userId, std::optional<TDateTime> since,
             const TRebuildProgress& progress);

} // namespace

AnsiString SentAddressText(const TIdEmailAddressItem& item)
{
    const AnsiString address = orv::chars::trim(item.Address);
    if (!plausibleAddress(address))
        return {};
    const AnsiString name = orv::chars::trim(item.Name);
    const AnsiString text =
        orv::chars::trim(FormatNameAddress(name, address, TNameQuoting::WhenNeeded));
    // The limit applies to the whole text, name and quotes included: 255 bytes are kept, 256 give
    // an empty result, which addAddresses skips. Cutting the text instead would damage the address
    // at its end.
    return text.size() > maxStored ? AnsiString() : text;
}

void AddEMailSentAddresses(TMySQLClient* conn, std::string_view addressList) noexcept
{
    // Remembering is a convenience: no failure of it may disturb the sending that called it.
    try {
        addAddresses(conn, sqlInt(UserIDFromText(CurrUserID)), addressList);
    } catch (const std::exception&) {
    }
}

bool RebuildEMailSentAddresses(TMySQLClient* conn, int year, const TRebuildProgress& progress, QWidget* owner)
{
    // The year is checked before anything is deleted: a bad one must not cost the user his rows.
    std::optional<TDateTime> since;
    // Zero or a negative year leaves `since` empty, which selects sent mail of any date.
    if (year > 0) {
        TDateTime from = 0;
        if (!orv::dt::TryEncodeDate(year, 1, 1, from)) {
            AppMessageBox("Anno non valido: " + std::to_string(year) +
                              ". Gli indirizzi e-mail utilizzati non sono stati ricostruiti.",
                          MsgBoxFlags::Error, owner);
            return false;
        }
        since = from;
    }
    const AnsiString userId = sqlInt(UserIDFromText(CurrUserID));
    try {
        rebuild(conn, userId, since, progress);
    } catch (const EOrvanto& e) {
        // By now rebuild has been left without reaching Commit, and the statement that the old
        // addresses were kept depends on that.
        throw EOrvanto("Impossibile ricostruire gli indirizzi e-mail utilizzati dall'utente \"" + CurrUserName +
                       "\": gli indirizzi precedenti sono stati mantenuti.\n" + ShownErrorText(e));
    }
    return true;
}

namespace {

void rebuild(TMySQLClient* conn, const AnsiString& userId, std::optional<TDateTime> since,
             const TRebuildProgress& progress)
{
    TMySQLTransaction transaction(conn);
    BXMySQLQuery(conn, "DELETE FROM EMailSentAddresses WHERE IDUtente = " + userId);
    const std::vector<orv::store::TSentMailRecipients> rows = orv::store::readSentMailRecipients(conn, since);
    const std::size_t count = rows.size();
    // Caches rights by folder, so many messages in one folder cost a single lookup.
    std::map<std::int32_t, TArPermessiCartelleEle> folderRights;
    std::size_t n = 0;
    for (const orv::store::TSentMailRecipients& row : rows) {
        // Counted before the rights check, so skipped messages advance the progress too and the
        // last text reads, say, 10 of 10.
        ++n;
        if (progress)
            progress(progressText(n, count));
        if (CurrUserHasPermRows) {
            auto it = folderRights.find(row.IDCartella);
            if (it == folderRights.end()) {
                TArPermessiCartelleEle record;
                (void)LeggiPermessiCartella(conn, CurrUserID, row.IDCartella, WithDescriptions::No, record);
                it = folderRights.emplace(row.IDCartella, std::move(record)).first;
            }
            TArPermessiAccountEle rights;
            CalcolaPermessiAccount(&it->second, "P", row.IDAccount, rights);
            if (!rights.Lettura)
                continue;
        }
        // The list holds pointers because an initializer list of strings would copy all three
        // texts for every message.
        for (const AnsiString* list : {&row.MsgTo, &row.MsgCc, &row.MsgBCc})
            addAddresses(conn, userId, *list);
    }
    // Must stay after the loop: an exception from a query or from `progress` then leaves before
    // the deletion becomes permanent.
    transaction.Commit();
}

} // namespace
