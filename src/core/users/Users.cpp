#include "Users.h"

#include "CurrentUser.h"
#include "MySqlLayer.h"
#include "SharedHelpers.h"

#include <string>

namespace {

struct LengthRule {
    const AnsiString* text;
    std::size_t max;
    UtenteField field;
    const char* message;
};

// Whether a user other than `id` is named `name`, letters of either case alike (trailing blanks of
// a stored name apart). With `lock` the rows read stay locked to the caller's transaction, so a
// second workstation adding the same name waits for this one's insert and then sees it.
bool nameTakenByAnother(TMySQLClient* conn, std::string_view name, int id, bool lock)
{
    const auto res = BXMySQLQuery(conn, AnsiString("SELECT ID, Nome FROM Utenti") + (lock ? " FOR UPDATE" : ""),
                                  KeepResult::Yes);
    for (; res && !res->eof(); res->next())
        if (FieldAsInteger(res, "ID") != id && orv::chars::sameText1252(orv::chars::trim(FieldAsString(res, "Nome")), name))
            return true;
    return false;
}

UtenteCheck nameRefusal(const AnsiString& name)
{
    return {UtenteField::Nome, "L'utente '" + name + "' risulta già presente."};
}

} // namespace

bool LeggiUtente(TMySQLClient* conn, int id, TUtente& out)
{
    const auto res = BXMySQLQuery(conn,
                                  "SELECT ID, Nome, Password, FirmaTesto, FirmaBitmap, IDCartellaRecvd, "
                                  "IDAccountEMailDef, Reparto, RepartoFax, RepartoTel, CannotTypeSMSNumber, "
                                  "LumaqActive FROM Utenti WHERE ID = " + sqlInt(id),
                                  KeepResult::Yes);
    if (!res || res->rowCount() != 1)
        return false;
    TUtente u;
    u.ID = FieldAsInteger(res, "ID");
    u.Nome = FieldAsString(res, "Nome");
    // The encoded password is compared byte for byte: read it untrimmed.
    u.Password = FieldAsBytes(res, "Password");
    u.FirmaTesto = FieldAsString(res, "FirmaTesto");
    u.FirmaBitmap = FieldAsBytes(res, "FirmaBitmap");
    u.IDCartellaRecvd = FieldAsInteger(res, "IDCartellaRecvd");
    u.IDAccountEMailDef = FieldAsInteger(res, "IDAccountEMailDef");
    u.Reparto = FieldAsString(res, "Reparto");
    u.RepartoFax = FieldAsString(res, "RepartoFax");
    u.RepartoTel = FieldAsString(res, "RepartoTel");
    u.CannotTypeSMSNumber = FieldAsChar(res, "CannotTypeSMSNumber") == 'S';
    u.LumaqActive = FieldAsChar(res, "LumaqActive") == 'S';
    out = std::move(u);
    return true;
}

UtenteCheck CheckUtente(TUtenteInput& input)
{
    TUtente& u = input.Dati;
    for (AnsiString* text : {&u.Nome, &u.FirmaTesto, &u.Reparto, &u.RepartoFax, &u.RepartoTel})
        *text = orv::chars::trim(*text);

    if (u.Nome.empty())
        return {UtenteField::Nome, "Il nome è un campo obbligatorio."};
    if (input.TipoCartellaRecvd == 'C') {
        AnsiString text = "Selezionare una sottocartella";
        if (!input.NodoSelezionato.empty())
            text += " di \"" + input.NodoSelezionato + "\".";
        return {UtenteField::Cartella, text};
    }
    // The login compares the password as typed, blanks included, so it is stored and confirmed
    // untrimmed.
    if (input.NuovaPassword || input.ConfermaPassword) {
        if (input.NuovaPassword.value_or(AnsiString()) != input.ConfermaPassword.value_or(AnsiString()))
            return {UtenteField::Password, "Password di conferma non corretta."};
        if (input.NuovaPassword && input.NuovaPassword->size() > orv::users::MaxPassword)
            return {UtenteField::Password, "La password non può superare i 16 caratteri."};
    }
    const LengthRule rules[] = {
        {&u.Nome, orv::users::MaxNome, UtenteField::Nome, "Il nome non può superare i 50 caratteri."},
        {&u.Reparto, orv::users::MaxReparto, UtenteField::Reparto, "Il reparto non può superare i 50 caratteri."},
        {&u.RepartoFax, orv::users::MaxRepartoFax, UtenteField::Reparto,
         "Il fax del reparto non può superare i 30 caratteri."},
        {&u.RepartoTel, orv::users::MaxRepartoTel, UtenteField::Reparto,
         "Il telefono del reparto non può superare i 30 caratteri."},
    };
    for (const LengthRule& rule : rules)
        if (rule.text->size() > rule.max)
            return {rule.field, rule.message};
    return {};
}

TUtenteSalvato SalvaUtente(TMySQLClient* conn, orv::users::TEditMode mode, const TUtenteInput& input)
{
    const TUtente& u = input.Dati;
    const AnsiString columns = "Nome = " + sqlText(u.Nome) + ", FirmaTesto = " + sqlText(u.FirmaTesto) +
                               ", FirmaBitmap = " + sqlText(u.FirmaBitmap) +
                               ", IDCartellaRecvd = " + sqlInt(u.IDCartellaRecvd) +
                               ", IDAccountEMailDef = " + sqlInt(u.IDAccountEMailDef) +
                               ", Reparto = " + sqlText(u.Reparto) + ", RepartoFax = " + sqlText(u.RepartoFax) +
                               ", RepartoTel = " + sqlText(u.RepartoTel) +
                               ", CannotTypeSMSNumber = " + sqlFlag(u.CannotTypeSMSNumber) +
                               ", LumaqActive = " + sqlFlag(u.LumaqActive);
    const std::optional<AnsiString> encoded =
        input.NuovaPassword ? std::optional<AnsiString>(EncodeUserPassword(*input.NuovaPassword)) : std::nullopt;

    const bool edit = mode == orv::users::TEditMode::Edit;
    // A name already taken is told before a counter ID is drawn for nothing; it is asked again
    // under lock below, where another workstation's user of the same name may have come meanwhile.
    if (nameTakenByAnother(conn, u.Nome, edit ? u.ID : -1, false))
        return {0, nameRefusal(u.Nome)};
    const int id = edit ? u.ID : NextCounter(conn, "LastID_Utenti");
    return RepeatRefusedChange(conn, [&]() -> TUtenteSalvato {
        TMySQLTransaction transaction(conn);
        if (nameTakenByAnother(conn, u.Nome, id, true))
            return {0, nameRefusal(u.Nome)};
        if (edit) {
            // Without a new password the stored one is not written at all, so it stays as it was.
            AnsiString sql = "UPDATE Utenti SET " + columns;
            if (encoded)
                sql += ", Password = " + sqlText(*encoded);
            BXMySQLQuery(conn, sql + " WHERE ID = " + sqlInt(u.ID));
        } else {
            BXMySQLQuery(conn, "INSERT INTO Utenti SET ID = " + sqlInt(id) + ", Password = " +
                                   sqlText(encoded.value_or(AnsiString())) + ", " + columns);
        }
        transaction.Commit();
        return {id, {}};
    });
}

void EliminaUtente(TMySQLClient* conn, int id)
{
    if (id == AdministratorID)
        throw EOrvanto("Impossibile eliminare l'utente Amministratore.");
    const AnsiString user = sqlInt(id);
    // All or nothing: a user left with some folder rows but not others would see the wrong
    // folders, and one left with none would see them all.
    TMySQLTransaction transaction(conn);
    BXMySQLQuery(conn, "DELETE FROM EMailSentAddresses WHERE IDUtente = " + user);
    orv::users::DeleteFolderRights(conn, id);
    BXMySQLQuery(conn, "DELETE FROM PermessiRubriche WHERE IDUtente = " + user);
    BXMySQLQuery(conn, "DELETE FROM Utenti WHERE ID = " + user);
    transaction.Commit();
}

namespace orv::users {

void DeleteFolderRights(TMySQLClient* conn, int id)
{
    const AnsiString user = sqlInt(id);
    BXMySQLQuery(conn, "DELETE FROM PermessiAccount WHERE IDPermessiCartelle IN"
                       " (SELECT ID FROM PermessiCartelle WHERE IDUtente = " + user + ")");
    BXMySQLQuery(conn, "DELETE FROM PermessiCartelle WHERE IDUtente = " + user);
}

} // namespace orv::users

bool UtenteSenzaPermessiCartelle(TMySQLClient* conn, int id)
{
    return CountRows(conn, "SELECT ID FROM PermessiCartelle WHERE IDUtente = " + sqlInt(id) + " LIMIT 1") == 0;
}

bool ReadLumaqActive(TMySQLClient* conn)
{
    std::int64_t id = 0;
    if (!orv::str::toInt64(CurrUserID, id))
        return false;
    return orv::chars::upper1252(LookupString(conn, "SELECT LumaqActive FROM Utenti WHERE ID = " + sqlInt(id),
                                              "LumaqActive")) == "S";
}
