#include "EMailSentAddresses.h"

#include "AppMessageBox.h"
#include "CurrentUser.h"
#include "EmailAddress.h"
#include "MySqlLayer.h"
#include "Permissions.h"
#include "SharedHelpers.h"

#include <map>

namespace {

// As wide as EMailSentAddresses.Indirizzo.
constexpr std::size_t maxStored = 255;

bool plausibleAddress(std::string_view address)
{
    if (address.find('@') == std::string_view::npos)
        return false;
    for (const char c : address)
        if (static_cast<unsigned char>(c) <= 0x20 || c == '<' || c == '>' || c == ',' || c == '"')
            return false;
    return true;
}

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

void rebuild(TMySQLClient* conn, const AnsiString& userId, const AnsiString& dateCond, const TRebuildProgress& progress);

} // namespace

AnsiString SentAddressText(const TIdEmailAddressItem& item)
{
    const AnsiString address = orv::chars::trim(item.Address);
    if (!plausibleAddress(address))
        return {};
    const AnsiString name = orv::chars::trim(item.Name);
    const AnsiString text =
        orv::chars::trim(FormatNameAddress(name, address, TNameQuoting::WhenNeeded));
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
    AnsiString dateCond;
    if (year > 0) {
        TDateTime from = 0;
        if (!orv::dt::TryEncodeDate(year, 1, 1, from)) {
            AppMessageBox("Anno non valido: " + std::to_string(year) +
                              ". Gli indirizzi e-mail utilizzati non sono stati ricostruiti.",
                          MsgBoxFlags::Error, owner);
            return false;
        }
        dateCond = "AND (Messaggi.DTRxTx >= '" + FormatSqlDate(from) + "') ";
    }
    const AnsiString userId = sqlInt(UserIDFromText(CurrUserID));
    try {
        rebuild(conn, userId, dateCond, progress);
    } catch (const EOrvanto& e) {
        throw EOrvanto("Impossibile ricostruire gli indirizzi e-mail utilizzati dall'utente \"" + CurrUserName +
                       "\": gli indirizzi precedenti sono stati mantenuti.\n" + e.what());
    }
    return true;
}

namespace {

void rebuild(TMySQLClient* conn, const AnsiString& userId, const AnsiString& dateCond, const TRebuildProgress& progress)
{
    TMySQLTransaction transaction(conn);
    BXMySQLQuery(conn, "DELETE FROM EMailSentAddresses WHERE IDUtente = " + userId);
    const auto res = BXMySQLQuery(
        conn,
        "SELECT Messaggi.ID, Messaggi.IDCartella, Messaggi.IDAccount, Messaggi.MsgTo, Messaggi.MsgCc, "
        "Messaggi.MsgBCc FROM Cartelle INNER JOIN Messaggi ON Cartelle.ID = Messaggi.IDCartella WHERE "
        "(Messaggi.MsgTipo = 'P') AND (Messaggi.RecvdSent = 'S') AND (Cartelle.Tipo <> 'T') " +
            dateCond + "ORDER BY Messaggi.DTRxTx, Messaggi.ID",
        KeepResult::Yes);
    const std::size_t count = res ? static_cast<std::size_t>(res->rowCount()) : 0;
    std::map<std::int32_t, TArPermessiCartelleEle> folderRights;
    for (std::size_t n = 1; res && !res->eof(); res->next(), ++n) {
        if (progress)
            progress(progressText(n, count));
        if (CurrUserHasPermRows) {
            const std::int32_t folder = FieldAsInteger(res, "IDCartella");
            auto it = folderRights.find(folder);
            if (it == folderRights.end()) {
                TArPermessiCartelleEle record;
                (void)LeggiPermessiCartella(conn, CurrUserID, folder, WithDescriptions::No, record);
                it = folderRights.emplace(folder, std::move(record)).first;
            }
            TArPermessiAccountEle rights;
            CalcolaPermessiAccount(&it->second, "P", FieldAsInteger(res, "IDAccount"), rights);
            if (!rights.Lettura)
                continue;
        }
        for (const char* column : {"MsgTo", "MsgCc", "MsgBCc"})
            addAddresses(conn, userId, FieldAsString(res, column));
    }
    transaction.Commit();
}

} // namespace
