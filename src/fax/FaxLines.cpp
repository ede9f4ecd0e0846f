/*
 * Reads the fax lines from the database and narrows them to those the current user may create
 * messages on. LeggiLineeFaxUtente loads every line, gathers one outbox record per line and hands
 * both lists to LinesWithCreateRight, which pairs them by position. Nothing is cached here, so
 * each reading call queries the database again.
 */
#include "FaxLines.h"

#include "Accounts.h"
#include "CurrentUser.h"
#include "Folders.h"
#include "MySqlLayer.h"
#include "SqlLiterals.h"

namespace orv::fax {

namespace {

TIndirizzoFaxEle lineOfRow(TMySQLClient* conn, const std::unique_ptr<TMySQLResult>& res)
{
    TIndirizzoFaxEle line;
    line.ID = FieldAsInteger(res, "ID");
    line.IDCartella = FieldAsInteger(res, "IDCartella");
    line.Organization = FieldAsString(res, "Organization");
    line.Numero = GetAccountAddress(conn, AccountKindFax, res.get(), WithFolder::No);
    // Only 'S' switches a flag on; every other character leaves it false.
    line.RapportoInvioFax = FieldAsChar(res, "RapportoInvioFax") == 'S';
    line.StampaFaxInviato = FieldAsChar(res, "StampaFaxInviato") == 'S';
    return line;
}

} // namespace

TArIndirizziFax LeggiIndirizziFax(TMySQLClient* conn)
{
    TArIndirizziFax lines;
    auto res = BXMySQLQuery(conn, "SELECT * FROM IndirizziFax ORDER BY Predefinito DESC, Organization", KeepResult::Yes);
    for (; res && !res->eof(); res->next())
        lines.push_back(lineOfRow(conn, res));
    return lines;
}

std::optional<TIndirizzoFaxEle> LeggiIndirizzoFax(TMySQLClient* conn, std::int32_t id)
{
    auto res = BXMySQLQuery(conn, "SELECT * FROM IndirizziFax WHERE ID = " + sqlInt(id), KeepResult::Yes);
    if (!res || res->rowCount() != 1)
        return std::nullopt;
    return lineOfRow(conn, res);
}

TArIndirizziFax LinesWithCreateRight(const TArIndirizziFax& lines, const std::vector<TLineOutboxRights>& outboxes)
{
    TArIndirizziFax kept;
    // The two lists are paired by index and the shorter one ends the loop, so a line with no entry
    // in `outboxes` is dropped.
    for (std::size_t i = 0; i < lines.size() && i < outboxes.size(); ++i) {
        if (!outboxes[i])
            continue;
        TArPermessiAccountEle rights;
        // The view spans exactly one char because AccountKindFax is a single character with no
        // terminator after it.
        CalcolaPermessiAccount(&*outboxes[i], std::string_view(&AccountKindFax, 1), lines[i].ID, rights);
        if (rights.Creazione)
            kept.push_back(lines[i]);
    }
    return kept;
}

TArIndirizziFax LeggiLineeFaxUtente(TMySQLClient* conn)
{
    TArIndirizziFax lines = LeggiIndirizziFax(conn);
    if (CurrUserIsAdmin || !CurrUserHasPermRows)
        return lines;
    std::vector<TLineOutboxRights> outboxes;
    outboxes.reserve(lines.size());
    for (const TIndirizzoFaxEle& line : lines) {
        const std::int32_t outbox = line.IDCartella > 0 ? FindSubFolderOfKind(conn, line.IDCartella, 'O') : -1;
        // The empty entry must still be added: skipping it would shift every later record onto the
        // wrong line.
        if (outbox <= 0) {
            outboxes.emplace_back();
            continue;
        }
        TArPermessiCartelleEle record;
        (void)LeggiPermessiCartella(conn, CurrUserID, outbox, WithDescriptions::No, record);
        outboxes.emplace_back(std::move(record));
    }
    return LinesWithCreateRight(lines, outboxes);
}

AnsiString LineCaption(const TIndirizzoFaxEle& line)
{
    return line.Organization + " - " + line.Numero;
}

} // namespace orv::fax
