/*
 * Runs the SQL statements on the SaldoriaFornitori table and checks the input of the delivery-note
 * / invoice dialog. The two reads ask for no rights, while the three writes call RequireAdmin
 * before they send a statement. Values enter the SQL through sqlText and sqlInt. The dialog check
 * uses no database and stops at the first missing field.
 */
#include "Fornitori.h"

#include "LocalSettings.h"
#include "MySqlLayer.h"
#include "OptionsRules.h"
#include "SharedHelpers.h"

int LeggiFornitori(TMySQLClient* conn, TArFornitori& list, std::int32_t IDToFind)
{
    list.clear();
    int position = 0;
    const auto res = BXMySQLQuery(conn, "SELECT ID, Nome FROM SaldoriaFornitori ORDER BY Nome", KeepResult::Yes);
    for (; res && !res->eof(); res->next()) {
        TArFornitoriEle e;
        e.ID = FieldAsInteger(res, "ID");
        e.Nome = FieldAsString(res, "Nome");
        list.push_back(std::move(e));
        // The size is taken after the push_back, so a match on the third row gives 3, and the test
        // for 0 keeps the first match.
        if (position == 0 && list.back().ID == IDToFind)
            position = static_cast<int>(list.size());
    }
    return position;
}

namespace orv::fornitori {

std::optional<AnsiString> LeggiNome(TMySQLClient* conn, std::int32_t id)
{
    const auto res =
        BXMySQLQuery(conn, "SELECT Nome FROM SaldoriaFornitori WHERE ID = " + sqlInt(id), KeepResult::Yes);
    if (!res || res->rowCount() == 0)
        return std::nullopt;
    return FieldAsString(res, "Nome");
}

std::int32_t Inserisci(TMySQLClient* conn, const AnsiString& nome)
{
    orv::options::RequireAdmin();
    BXMySQLQuery(conn, "INSERT INTO SaldoriaFornitori (Nome) VALUES (" + sqlText(nome) + ")");
    // MySQL keeps this value per connection, so it must be read before another insert runs on
    // conn.
    return LookupInteger(conn, "SELECT LAST_INSERT_ID() AS ID", "ID");
}

void Aggiorna(TMySQLClient* conn, std::int32_t id, const AnsiString& nome)
{
    orv::options::RequireAdmin();
    BXMySQLQuery(conn, "UPDATE SaldoriaFornitori SET Nome = " + sqlText(nome) + " WHERE ID = " + sqlInt(id));
}

void Elimina(TMySQLClient* conn, std::int32_t id)
{
    orv::options::RequireAdmin();
    BXMySQLQuery(conn, "DELETE FROM SaldoriaFornitori WHERE ID = " + sqlInt(id));
}

bool InvoiceAllowed()
{
    return LocalIniFile().ReadString(TLocalIniFile::SectionParametri, "SaldoriaFattura", "") == "S";
}

TDDTCheck CheckDDTInput(const TDDTInput& input)
{
    if (!input.FornitoreChosen)
        return {TDDTField::Fornitore, "Il fornitore è un campo obbligatorio."};
    // An invoice needs its own number only: NumSpunta and NumDDT are not looked at here. A number
    // of blanks alone counts as missing, because it is trimmed first.
    if (input.Fattura) {
        if (orv::chars::trim(input.NumFattura).empty())
            return {TDDTField::NumFattura, "Fattura n. è un campo obbligatorio."};
        return {};
    }
    if (orv::chars::trim(input.NumSpunta).empty())
        return {TDDTField::NumSpunta, "Spunta n. è un campo obbligatorio."};
    if (orv::chars::trim(input.NumDDT).empty())
        return {TDDTField::NumDDT, "ddt n. è un campo obbligatorio."};
    return {};
}

} // namespace orv::fornitori
