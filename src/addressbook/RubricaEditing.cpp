/*
 * Builds and runs the SQL behind the address-book dialogs, and gathers the addresses one contact
 * offers. A three-row table supplies the table name, counter and messages for a book, group or
 * list, so one routine serves all three. Inserts under a book, renames and member additions run
 * inside RepeatRefusedChange: open a transaction, lock parent rows, write, commit; a vanished row
 * throws before the write. Database contacts and external books both end up as the same picker
 * rows, which the last functions label and search.
 */
#include "RubricaEditing.h"

#include "MySqlLayer.h"
#include "SharedHelpers.h"

#include <algorithm>
#include <array>

namespace {

// The rows must stay in the order of TRigaRubrica, because RigaRubricaInfo uses the enumerator's
// value as the index. The null in the first row is never thrown as a message: InserisciRiga reads
// that field only for groups and lists.
constexpr std::array<TRigaRubricaInfo, 3> infos{{
    {"Rubriche", "LastID_Rubriche", "Rubrica eliminata da un altro utente.", nullptr, "Rubrica:"},
    {"Gruppi", "LastID_Gruppi", "Gruppo eliminato da un altro utente.", "Errore in FormEdGruppo: IDRubrica = 0",
     "Gruppo:"},
    {"ListeDistr", "LastID_Liste", "Lista di distribuzione eliminata da un altro utente.",
     "Errore in FormEdListaDistr: IDRubrica = 0", "Lista di distribuzione:"},
}};

// Looks for the CR LF pair only, so a lone CR or LF stays in the text.
AnsiString withoutLineBreaks(std::string_view text)
{
    return orv::str::replaceText(text, "\r\n", " ");
}

} // namespace

const TRigaRubricaInfo& RigaRubricaInfo(TRigaRubrica kind) noexcept
{
    return infos[static_cast<std::size_t>(kind)];
}

void BloccaRiga(TMySQLClient* conn, TRigaRubrica kind, std::int32_t id, TRowLock lock, std::int32_t bookId)
{
    const TRigaRubricaInfo& info = RigaRubricaInfo(kind);
    // Stays empty for a book or when no book is given; the row is then sought by its ID alone.
    AnsiString inBook;
    if (kind != TRigaRubrica::Rubrica && bookId > 0) {
        // The recursion is one level deep, since a book skips this branch. If the book itself is
        // gone, the user sees the book's message, not the group's or list's.
        BloccaRiga(conn, TRigaRubrica::Rubrica, bookId, TRowLock::Shared);
        inBook = "IDRubrica = " + sqlInt(bookId);
    }
    // With a book given, a row that exists under another book counts as deleted: group 7 of book 3
    // asked for with bookId 4 throws.
    if (!LockRowsByID(conn, info.Tabella, std::span(&id, 1), lock, inBook))
        throw ERigaEliminata(info.Eliminata);
}

void BloccaRighe(TMySQLClient* conn, TRigaRubrica kind, const std::vector<std::int32_t>& ids, TRowLock lock)
{
    const TRigaRubricaInfo& info = RigaRubricaInfo(kind);
    if (!LockRowsByID(conn, info.Tabella, ids, lock))
        throw ERigaEliminata(info.Eliminata);
}

void BloccaContatti(TMySQLClient* conn, const std::vector<std::int32_t>& ids, TRowLock lock)
{
    if (!LockRowsByID(conn, "Contatti", ids, lock))
        throw ERigaEliminata(ContattoEliminatoDaAltri);
}

std::optional<AnsiString> LeggiNomeRiga(TMySQLClient* conn, TRigaRubrica kind, std::int32_t id)
{
    const auto res = BXMySQLQuery(
        conn, std::string("SELECT ID, Nome FROM ") + RigaRubricaInfo(kind).Tabella + " WHERE ID = " + sqlInt(id),
        KeepResult::Yes);
    // A failed read and a missing row look the same to the caller, while a row with a blank name
    // still returns a value.
    if (!res || res->rowCount() == 0)
        return std::nullopt;
    return FieldAsString(res, "Nome");
}

std::int32_t InserisciRiga(TMySQLClient* conn, TRigaRubrica kind, std::int32_t bookId, const AnsiString& nome)
{
    const TRigaRubricaInfo& info = RigaRubricaInfo(kind);
    // Checked before the counter is touched, so a refused call uses up no ID.
    if (kind != TRigaRubrica::Rubrica && bookId < 1)
        throw EOrvanto(info.SenzaRubrica);
    // Drawn outside the repeated block, so every retry inserts under the same ID that is returned
    // at the end.
    const std::int32_t id = NextCounter(conn, info.Counter);
    // A book has no parent row to hold, so a single INSERT does without the transaction.
    if (kind == TRigaRubrica::Rubrica) {
        BXMySQLQuery(conn, "INSERT INTO Rubriche (ID, Nome) VALUES (" + sqlInt(id) + ", " + sqlText(nome) + ")");
        return id;
    }
    RepeatRefusedChange(conn, [&] {
        TMySQLTransaction transaction(conn);
        // Keeps the book from being deleted between this check and the INSERT, which could
        // otherwise leave a group or list under no book.
        BloccaRiga(conn, TRigaRubrica::Rubrica, bookId, TRowLock::Shared);
        BXMySQLQuery(conn, std::string("INSERT INTO ") + info.Tabella + " (ID, IDRubrica, Nome) VALUES (" +
                               sqlInt(id) + ", " + sqlInt(bookId) + ", " + sqlText(nome) + ")");
        transaction.Commit();
    });
    return id;
}

void RinominaRiga(TMySQLClient* conn, TRigaRubrica kind, std::int32_t id, const AnsiString& nome)
{
    RepeatRefusedChange(conn, [&] {
        TMySQLTransaction transaction(conn);
        // An UPDATE that matches no row is not an error in SQL, so without this lock renaming a
        // deleted row would pass unnoticed.
        BloccaRiga(conn, kind, id, TRowLock::Exclusive);
        BXMySQLQuery(conn, std::string("UPDATE ") + RigaRubricaInfo(kind).Tabella + " SET Nome = " + sqlText(nome) +
                               " WHERE ID = " + sqlInt(id));
        transaction.Commit();
    });
}

void AddElementiToLista(TMySQLClient* conn, std::int32_t listId, char tipoEle, const std::vector<std::int32_t>& ids)
{
    if (listId < 1)
        throw EOrvanto(IDListaNonValido);
    RepeatRefusedChange(conn, [&] {
        TMySQLTransaction transaction(conn);
        // Groups come before lists and contacts after them, as in every editing routine. The list
        // exclusively: a deletion of it waits for this addition and then finds the members, or
        // went first and the list is found gone here.
        if (tipoEle == EleGruppo)
            BloccaRighe(conn, TRigaRubrica::Gruppo, ids, TRowLock::Shared);
        BloccaRiga(conn, TRigaRubrica::Lista, listId, TRowLock::Exclusive);
        // Every code other than EleGruppo is checked against the contacts table.
        if (tipoEle != EleGruppo)
            BloccaContatti(conn, ids, TRowLock::Shared);
        // One statement per ID lets each see the rows inserted before it: for ids 5, 5 the second
        // finds the first and adds nothing. The exclusive lock on the list keeps another
        // workstation from adding the same member between test and insert.
        for (const std::int32_t id : ids)
            BXMySQLQuery(conn, "INSERT INTO ListeDistrEle (IDLista, TipoEle, IDEle) SELECT " + sqlInt(listId) + ", " +
                                   sqlLetter(tipoEle) + ", " + sqlInt(id) +
                                   " FROM DUAL WHERE NOT EXISTS (SELECT IDEle FROM ListeDistrEle WHERE IDLista = " +
                                   sqlInt(listId) + " AND TipoEle = " + sqlLetter(tipoEle) + " AND IDEle = " +
                                   sqlInt(id) + ")");
        transaction.Commit();
    });
}

TArRubriche LeggiGruppiRubrica(TMySQLClient* conn, std::int32_t bookId)
{
    TArRubriche out;
    const auto res = BXMySQLQuery(conn, "SELECT ID, Nome FROM Gruppi WHERE IDRubrica = " + sqlInt(bookId) +
                                            " ORDER BY Nome", KeepResult::Yes);
    for (; res && !res->eof(); res->next())
        out.push_back({FieldAsInteger(res, "ID"), FieldAsString(res, "Nome")});
    return out;
}

TSceltaRecapito LeggiRecapitiContatto(TMySQLClient* conn, std::int32_t contactId, int kind, char tipoContatto,
                                      const AnsiString& societa)
{
    TSceltaRecapito out;
    bool companyRows = false;
    const auto res = BXMySQLQuery(conn,
                                  "SELECT TipoContatto, Recapito, Predefinito, Note FROM Recapiti WHERE IDContatto = " +
                                      sqlInt(contactId) + " AND Tipo = " + sqlInt(kind) +
                                      " ORDER BY Tipo, Predefinito, ID_AUTO",
                                  KeepResult::Yes);
    for (; res && !res->eof(); res->next()) {
        TRecapitoScelta row;
        const bool company = FieldAsChar(res, "TipoContatto") == LatoSocieta;
        companyRows = companyRows || company;
        row.Appartenenza = company ? societa : AnsiString(AppartenenzaPersonale);
        row.Recapito = FieldAsString(res, "Recapito");
        row.Note = withoutLineBreaks(FieldAsString(res, "Note"));
        // Both flags come from one code, so at most one is set; any code besides '1' and '2'
        // leaves both false.
        const char code = FieldAsChar(res, "Predefinito");
        row.Predefinito = code == '1';
        row.Automatico = code == '2';
        out.Righe.push_back(std::move(row));
    }
    // Decided after the loop, since a company row may come last.
    out.Appartenenza = tipoContatto != LatoSocieta && companyRows;
    return out;
}

TSceltaRecapito LeggiRecapitiEsterni(ExtBookProvider& provider, TArExtRub* books, int book, int row, int kind)
{
    // Must come first: the calls that read the addresses and the company name receive no row
    // number and depend on this position.
    provider.ExtRubGotoRow(books, book, row);
    const TExtRubRecapiti lists = provider.ReadExtRubRecapiti(books, book, false);
    int own = ListaExtRub::EMail;
    int company = ListaExtRub::EMailSoc;
    switch (kind) {
    case TipoRecapito::Fax: own = ListaExtRub::Fax; company = ListaExtRub::FaxSoc; break;
    case TipoRecapito::Cellulare: own = ListaExtRub::Cellulari; company = ListaExtRub::CellulariSoc; break;
    case -2: own = ListaExtRub::Telefoni; company = ListaExtRub::TelefoniSoc; break;
    default: break;
    }
    TSceltaRecapito out;
    // The first entry is marked per list, so two rows can be defaults: with two personal entries
    // and one company entry, rows 0 and 2 are.
    const auto add = [&out](const TArRecapito& list, const AnsiString& owner) {
        for (std::size_t i = 0; i < list.size(); ++i)
            out.Righe.push_back({owner, list[i].Recapito, withoutLineBreaks(list[i].Note), i == 0, false});
    };
    add(lists[static_cast<std::size_t>(own)], AppartenenzaPersonale);
    const TArRecapito& companyList = lists[static_cast<std::size_t>(company)];
    // The company's name is asked for only when it has rows to label.
    if (!companyList.empty()) {
        out.Appartenenza = true;
        add(companyList, provider.ExtRubNomeSocieta(books, book));
    }
    return out;
}

const char* RecapitoSceltaCaption(int kind) noexcept
{
    switch (kind) {
    case TipoRecapito::Fax: return "Scegli numero fax del contatto";
    case TipoRecapito::Cellulare: return "Scegli numero cell. del contatto";
    default: return "";
    }
}

const char* RecapitoSceltaHeader(int kind) noexcept
{
    switch (kind) {
    case TipoRecapito::Fax: return "Fax";
    case TipoRecapito::Cellulare: return "Cellulare";
    default: return "E-mail";
    }
}

AnsiString PredefinitoCell(const TRecapitoScelta& row)
{
    // The default wins should both flags be set.
    if (row.Predefinito)
        return "      Sì";
    return row.Automatico ? "Automatico" : "";
}

AnsiString NotaPerNome(std::string_view note)
{
    // Cut first, trimmed after: a long note that starts with four blanks shows at most 26
    // characters.
    return orv::chars::trim(note.substr(0, 30));
}

int RigaDelRecapito(const TSceltaRecapito& scelta, std::string_view address)
{
    // Without this, an empty address would match a row whose own address is empty.
    if (address.empty())
        return -1;
    // The first match wins, so an address listed as both personal and company in an external book
    // selects the personal row.
    for (std::size_t i = 0; i < scelta.Righe.size(); ++i)
        if (orv::chars::sameText1252(scelta.Righe[i].Recapito, address))
            return static_cast<int>(i);
    return -1;
}
