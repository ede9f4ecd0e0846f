#include "RubricaModifiche.h"

#include "MySqlLayer.h"
#include "RubricaEditing.h"
#include "SqlLiterals.h"

#include <algorithm>
#include <span>

namespace {

AnsiString quoted(const AnsiString& text)
{
    return "\"" + text + "\"";
}

// True when a plain read finds a row. Inside a deletion it runs under the exclusive lock of the
// parent row, which every change that adds under that parent holds first (books, groups, lists and
// contacts, RubricaEditing.h): no row can come in meanwhile, and the read is the transaction's
// first plain one, so it sees every row committed before the lock. It locks no range of the index,
// which additions to other lists and groups would have to wait for.
bool anyRow(TMySQLClient* conn, const AnsiString& select)
{
    return CountRows(conn, select + " LIMIT 1") > 0;
}

// Holds the contacts of `ids` that still exist until the transaction ends, before anything that
// refers to them is touched: an addition to a list holds the contact too, and both then take their
// locks in the same order.
void lockContacts(TMySQLClient* conn, const std::vector<std::int32_t>& ids)
{
    (void)LockRowsByID(conn, "Contatti", ids, TRowLock::Exclusive);
}

// Whether the row exists, read with a lock: exclusive, deleted or changed by this transaction alone.
bool lockOne(TMySQLClient* conn, const char* table, std::int32_t id, const AnsiString& condition = {},
             TRowLock lock = TRowLock::Exclusive)
{
    return LockRowsByID(conn, table, std::span(&id, 1), lock, condition);
}

// The book of row `id` of `table` (a group, list or contact), read before the transaction opens
// (a plain read inside it would fix what the transaction sees before its locks are held); 0 when
// the row is gone.
std::int32_t bookOf(TMySQLClient* conn, const char* table, std::int32_t id)
{
    return LookupInteger(conn, AnsiString("SELECT IDRubrica FROM ") + table + " WHERE ID = " + sqlInt(id),
                         "IDRubrica");
}

// Takes, in a deletion under book `book`, the book's row (shared: deletions under one book do not
// wait on each other, a deletion of the book waits for them all) and then row `id` of `table`
// exclusively, as long as it still lies in that book. False when either is gone.
bool lockUnderBook(TMySQLClient* conn, std::int32_t book, const char* table, std::int32_t id)
{
    return book > 0 && lockOne(conn, "Rubriche", book, {}, TRowLock::Shared) &&
           lockOne(conn, table, id, "IDRubrica = " + sqlInt(book));
}

// The books of `contacts`, read as bookOf reads one.
std::vector<std::int32_t> booksOf(TMySQLClient* conn, const std::vector<std::int32_t>& contacts)
{
    std::vector<std::int32_t> books;
    forEachSqlIdList(contacts, [&](const AnsiString& in) {
        const auto res = BXMySQLQuery(conn, "SELECT DISTINCT IDRubrica FROM Contatti WHERE ID IN " + in,
                                      KeepResult::Yes);
        for (; res && !res->eof(); res->next())
            books.push_back(FieldAsInteger(res, "IDRubrica"));
    });
    return books;
}

bool anyRowIn(TMySQLClient* conn, const std::vector<std::int32_t>& ids, const char* head, const char* tail = "")
{
    bool found = false;
    forEachSqlIdList(ids, [&](const AnsiString& in) {
        if (!found)
            found = CountRows(conn, head + in + tail + " LIMIT 1") > 0;
    });
    return found;
}

} // namespace

// --- Destinations ----------------------------------------------------------------------------------

std::vector<TDestinazione> DestinazioniSposta(const TOrigineSposta& o)
{
    std::vector<TDestinazione> out;
    auto groupsOf = [&](std::int32_t book, std::int32_t skip) {
        if (const auto it = o.Gruppi.find(book); it != o.Gruppi.end())
            for (const TDestinazione& g : it->second)
                if (g.ID != skip)
                    out.push_back({RientroGruppo + g.Caption, NodoRubrica::Gruppo, book, g.ID});
    };
    auto captionOf = [&](std::int32_t book) {
        for (const TRubricaAlbero& b : o.Rubriche)
            if (b.ID == book)
                return b.Caption;
        return AnsiString();
    };

    if (o.Kind == NodoRubrica::Lista) {
        if (const auto it = o.Liste.find(o.IDRubrica); it != o.Liste.end())
            for (const TDestinazione& l : it->second)
                if (l.ID != o.ID)
                    out.push_back({l.Caption, NodoRubrica::Lista, o.IDRubrica, l.ID});
        return out;
    }
    if (o.Kind == NodoRubrica::Gruppo && !o.GroupInList) {
        out.push_back({captionOf(o.IDRubrica), NodoRubrica::Rubrica, o.IDRubrica, o.IDRubrica});
        groupsOf(o.IDRubrica, o.ID);
    } else if (o.Kind == NodoRubrica::Rubrica) {
        if (o.Searching)
            out.push_back({captionOf(o.IDRubrica), NodoRubrica::Rubrica, o.IDRubrica, o.IDRubrica});
        groupsOf(o.IDRubrica, 0);
    } else {
        return out;
    }
    for (const TRubricaAlbero& b : o.Rubriche) {
        if (b.ID == o.IDRubrica)
            continue;
        out.push_back({b.Caption, NodoRubrica::Rubrica, b.ID, b.ID});
        groupsOf(b.ID, 0);
    }
    return out;
}

std::vector<TDestinazione> LeggiDestinazioniSposta(TMySQLClient* conn, TOrigineSposta o)
{
    auto read = [&](const char* table, std::int32_t book, int kind) {
        std::vector<TDestinazione> out;
        const auto res = BXMySQLQuery(conn,
                                      AnsiString("SELECT ID, Nome FROM ") + table + " WHERE IDRubrica = " +
                                          sqlInt(book) + " ORDER BY Nome",
                                      KeepResult::Yes);
        for (; res && !res->eof(); res->next())
            out.push_back({FieldAsString(res, "Nome"), kind, book, FieldAsInteger(res, "ID")});
        return out;
    };
    if (o.Kind == NodoRubrica::Lista) {
        o.Liste[o.IDRubrica] = read("ListeDistr", o.IDRubrica, NodoRubrica::Lista);
    } else if (o.Kind == NodoRubrica::Rubrica || (o.Kind == NodoRubrica::Gruppo && !o.GroupInList)) {
        o.Gruppi[o.IDRubrica] = read("Gruppi", o.IDRubrica, NodoRubrica::Gruppo);
        for (const TRubricaAlbero& b : o.Rubriche)
            if (!o.Gruppi.contains(b.ID))
                o.Gruppi[b.ID] = read("Gruppi", b.ID, NodoRubrica::Gruppo);
    }
    return DestinazioniSposta(o);
}

int DestinazioneDelDrop(const std::vector<TDestinazione>& dest, int kind, std::int32_t id)
{
    for (std::size_t i = 0; i < dest.size(); ++i) {
        const TDestinazione& d = dest[i];
        const bool match = kind == NodoRubrica::Rubrica ? d.IDRubrica == id : d.Kind == kind && d.ID == id;
        if (match)
            return static_cast<int>(i);
    }
    return -1;
}

// --- Drops ------------------------------------------------------------------------------------------

bool AccettaDrop(const TNodoDrop& selected, const TNodoDrop& target)
{
    const bool same = selected.Kind == target.Kind && selected.ID == target.ID;
    switch (selected.Kind) {
    case NodoRubrica::Rubrica:
    case NodoRubrica::Gruppo:
        return !same && (target.Kind == NodoRubrica::Rubrica || target.Kind == NodoRubrica::Gruppo);
    case NodoRubrica::Lista:
        return !same && target.Kind == NodoRubrica::Lista && target.IDRubrica == selected.IDRubrica;
    default: return false;
    }
}

// --- Texts -----------------------------------------------------------------------------------------

AnsiString DomandaSpostaFraRubriche()
{
    return "Spostamento contatti da rubrica a rubrica.\r\nUno o più dei contatti selezionati è presente in una o più "
           "liste di distribuzione non appartenenti alla rubrica di destinazione. Cancellare questi contatti da "
           "queste liste?";
}

AnsiString DomandaEliminaContatti(std::size_t count, const AnsiString& nome, const AnsiString& lista,
                                  bool altreListe)
{
    const AnsiString dallaLista = lista.empty() ? AnsiString() : " dalla lista " + quoted(lista);
    AnsiString note;
    if (!lista.empty())
        note = count == 1 ? "\r\n(Il contatto rimarrà comunque presente nella rubrica.)"
                          : "\r\n(I contatti selezionati rimarranno comunque presenti nella rubrica.)";
    else if (altreListe)
        note = "\r\n(Uno o più dei contatti da eliminare è presente in una o più liste di distribuzione di altre "
               "rubriche e saranno quindi rimossi anche da queste liste i riferimenti ai contatti da eliminare.)";
    if (count == 1)
        return "Confermare eliminazione del contatto " + quoted(nome) + dallaLista + "?" + note;
    return "ATTENZIONE: selezione multipla.\r\nConfermare eliminazione" + dallaLista + " dei " +
           std::to_string(count) + " contatti selezionati?" + note;
}

AnsiString DomandaEliminaRubrica(const AnsiString& nome)
{
    return "Confermare eliminazione della rubrica " + quoted(nome) + "?";
}

AnsiString DomandaEliminaLista(const AnsiString& nome)
{
    return "Confermare eliminazione della lista di distribuzione " + quoted(nome) + "?";
}

AnsiString DomandaEliminaGruppo(const AnsiString& nome)
{
    return "Confermare eliminazione del gruppo " + quoted(nome) + "?";
}

AnsiString DomandaEliminaGruppoDaLista(const AnsiString& gruppo, const AnsiString& lista)
{
    return "Confermare eliminazione del gruppo " + quoted(gruppo) + " dalla lista " + quoted(lista) +
           "?\r\n(Il gruppo rimarrà comunque presente nella rubrica.)";
}

AnsiString RifiutoEliminaRubrica(const AnsiString& nome)
{
    return "La rubrica " + quoted(nome) + " contiene degli elementi: impossibile eliminare.";
}

AnsiString RifiutoEliminaLista(const AnsiString& nome)
{
    return "La lista di distribuzione " + quoted(nome) + " contiene degli elementi: impossibile eliminare.";
}

AnsiString RifiutoEliminaGruppo(const AnsiString& nome)
{
    return "Il gruppo " + quoted(nome) + " contiene degli elementi: impossibile eliminare.";
}

// --- Moves -------------------------------------------------------------------------------------------

bool ContattiInListeDiAltreRubriche(TMySQLClient* conn, const std::vector<std::int32_t>& contacts,
                                    std::int32_t book)
{
    const AnsiString tail = " AND ListeDistrEle.IDLista = ListeDistr.ID AND ListeDistr.IDRubrica <> " + sqlInt(book);
    return anyRowIn(conn, contacts,
                    "SELECT ListeDistrEle.IDEle FROM ListeDistrEle, ListeDistr WHERE ListeDistrEle.TipoEle = 'C' "
                    "AND ListeDistrEle.IDEle IN ",
                    tail.c_str());
}

bool ContattiInListeFuoriRubrica(TMySQLClient* conn, const std::vector<std::int32_t>& contacts)
{
    return anyRowIn(conn, contacts,
                    "SELECT ListeDistrEle.IDEle FROM ListeDistrEle, ListeDistr, Contatti WHERE "
                    "ListeDistrEle.TipoEle = 'C' AND ListeDistrEle.IDEle IN ",
                    " AND ListeDistrEle.IDEle = Contatti.ID AND ListeDistrEle.IDLista = ListeDistr.ID "
                    "AND ListeDistr.IDRubrica <> Contatti.IDRubrica");
}

void SpostaContattiFraListe(TMySQLClient* conn, const std::vector<std::int32_t>& contacts, std::int32_t from,
                            std::int32_t to)
{
    RepeatRefusedChange(conn, [&] {
        TMySQLTransaction tr(conn);
        // A destination list deleted meanwhile takes no member.
        BloccaRiga(conn, TRigaRubrica::Lista, to, TRowLock::Exclusive);
        forEachSqlIdList(contacts, [&](const AnsiString& in) {
            // The members the destination holds already, locked so that none is added meanwhile.
            std::vector<std::int32_t> held;
            const auto res = BXMySQLQuery(conn,
                                          "SELECT IDEle FROM ListeDistrEle WHERE IDLista = " + sqlInt(to) +
                                              " AND TipoEle = 'C' AND IDEle IN " + in + " FOR UPDATE",
                                          KeepResult::Yes);
            for (; res && !res->eof(); res->next())
                held.push_back(FieldAsInteger(res, "IDEle"));
            std::sort(held.begin(), held.end());
            held.erase(std::unique(held.begin(), held.end()), held.end());
            if (!held.empty())
                BXMySQLQuery(conn, "DELETE FROM ListeDistrEle WHERE IDLista = " + sqlInt(from) +
                                       " AND TipoEle = 'C' AND IDEle IN " + sqlIdList(held));
            BXMySQLQuery(conn, "UPDATE ListeDistrEle SET IDLista = " + sqlInt(to) + " WHERE IDLista = " +
                                   sqlInt(from) + " AND TipoEle = 'C' AND IDEle IN " + in);
        });
        tr.Commit();
    });
}

bool SpostaContattiInRubrica(TMySQLClient* conn, const std::vector<std::int32_t>& contacts, std::int32_t book,
                             std::int32_t group, bool togliDaListe)
{
    return RepeatRefusedChange(conn, [&] {
        TMySQLTransaction tr(conn);
        // A destination deleted meanwhile takes no contact; the lock keeps it until the commit.
        if (!lockOne(conn, "Rubriche", book))
            return false;
        if (group != 0 && !lockOne(conn, "Gruppi", group, "IDRubrica = " + sqlInt(book)))
            return false;
        lockContacts(conn, contacts);
        forEachSqlIdList(contacts, [&](const AnsiString& in) {
            if (togliDaListe)
                BXMySQLQuery(conn, "DELETE FROM ListeDistrEle WHERE TipoEle = 'C' AND IDEle IN " + in +
                                       " AND IDLista IN (SELECT ID FROM ListeDistr WHERE IDRubrica <> " +
                                       sqlInt(book) + ")");
            BXMySQLQuery(conn, "UPDATE Contatti SET IDRubrica = " + sqlInt(book) + ", IDGruppo = " + sqlInt(group) +
                                   " WHERE ID IN " + in);
        });
        tr.Commit();
        return true;
    });
}

// --- Deletions ------------------------------------------------------------------------------------

void TogliContattiDaLista(TMySQLClient* conn, const std::vector<std::int32_t>& contacts, std::int32_t list)
{
    RepeatRefusedChange(conn, [&] {
        const std::int32_t book = bookOf(conn, "ListeDistr", list);
        TMySQLTransaction tr(conn);
        if (!lockUnderBook(conn, book, "ListeDistr", list))
            return;   // the list went, and its members with it
        forEachSqlIdList(contacts, [&](const AnsiString& in) {
            BXMySQLQuery(conn, "DELETE FROM ListeDistrEle WHERE IDLista = " + sqlInt(list) +
                                   " AND TipoEle = 'C' AND IDEle IN " + in);
        });
        tr.Commit();
    });
}

void EliminaContatti(TMySQLClient* conn, const std::vector<std::int32_t>& contacts)
{
    RepeatRefusedChange(conn, [&] {
        const std::vector<std::int32_t> books = booksOf(conn, contacts);
        TMySQLTransaction tr(conn);
        // Their books first, as every deletion under a book: a deletion of the book waits.
        (void)LockRowsByID(conn, "Rubriche", books, TRowLock::Shared);
        lockContacts(conn, contacts);
        forEachSqlIdList(contacts, [&](const AnsiString& in) {
            BXMySQLQuery(conn, "DELETE FROM ListeDistrEle WHERE TipoEle = 'C' AND IDEle IN " + in);
            BXMySQLQuery(conn, "DELETE FROM Recapiti WHERE IDContatto IN " + in);
            // Persons of a company that goes keep its name, as a company name typed by hand.
            BXMySQLQuery(conn, "UPDATE Contatti AS Persona, Contatti AS Societa SET Persona.NomeSocieta = "
                               "IF(TRIM(Persona.NomeSocieta) = '', Societa.Nome, Persona.NomeSocieta), "
                               "Persona.IDSocieta = 0 WHERE Persona.IDSocieta = Societa.ID AND Societa.ID IN " +
                                   in);
            BXMySQLQuery(conn, "DELETE FROM Contatti WHERE ID IN " + in);
        });
        tr.Commit();
    });
}

bool RubricaVuota(TMySQLClient* conn, std::int32_t book)
{
    const AnsiString id = sqlInt(book);
    return !anyRow(conn, "SELECT ID FROM Gruppi WHERE IDRubrica = " + id) &&
           !anyRow(conn, "SELECT ID FROM ListeDistr WHERE IDRubrica = " + id) &&
           !anyRow(conn, "SELECT ID FROM Contatti WHERE IDRubrica = " + id);
}

bool ListaVuota(TMySQLClient* conn, std::int32_t list)
{
    return !anyRow(conn, "SELECT IDLista FROM ListeDistrEle WHERE IDLista = " + sqlInt(list));
}

bool GruppoVuoto(TMySQLClient* conn, std::int32_t group)
{
    return !anyRow(conn, "SELECT ID FROM Contatti WHERE IDGruppo = " + sqlInt(group));
}

bool EliminaRubrica(TMySQLClient* conn, std::int32_t book)
{
    return RepeatRefusedChange(conn, [&] {
        TMySQLTransaction tr(conn);
        // The row first and exclusively: every change under the book holds it (shared) first, so
        // the book is empty when the reads below find nothing.
        if (!lockOne(conn, "Rubriche", book))
            return true;
        if (!RubricaVuota(conn, book))
            return false;
        BXMySQLQuery(conn, "DELETE FROM PermessiRubriche WHERE IDRubrica = " + sqlInt(book));
        BXMySQLQuery(conn, "DELETE FROM Rubriche WHERE ID = " + sqlInt(book));
        tr.Commit();
        return true;
    });
}

namespace {

// Deletes list or group `id` of `table`, with `statements`, when `empty` finds nothing under it;
// false when something is. The book, then the row: an addition under the row holds it first and
// then finds it gone, or went first and what it added refuses the deletion.
bool deleteWhenEmpty(TMySQLClient* conn, const char* table, std::int32_t id,
                     bool (*empty)(TMySQLClient*, std::int32_t), const std::vector<AnsiString>& statements)
{
    return RepeatRefusedChange(conn, [&] {
        const std::int32_t book = bookOf(conn, table, id);
        TMySQLTransaction tr(conn);
        if (!lockUnderBook(conn, book, table, id))
            return true;
        if (!empty(conn, id))
            return false;
        for (const AnsiString& sql : statements)
            BXMySQLQuery(conn, sql);
        tr.Commit();
        return true;
    });
}

} // namespace

bool EliminaLista(TMySQLClient* conn, std::int32_t list)
{
    // An empty list leaves no member to delete.
    return deleteWhenEmpty(conn, "ListeDistr", list, ListaVuota,
                           {"DELETE FROM ListeDistr WHERE ID = " + sqlInt(list)});
}

bool EliminaGruppo(TMySQLClient* conn, std::int32_t group)
{
    return deleteWhenEmpty(conn, "Gruppi", group, GruppoVuoto,
                           {"DELETE FROM ListeDistrEle WHERE TipoEle = 'G' AND IDEle = " + sqlInt(group),
                            "DELETE FROM Gruppi WHERE ID = " + sqlInt(group)});
}

void TogliGruppoDaLista(TMySQLClient* conn, std::int32_t group, std::int32_t list)
{
    RepeatRefusedChange(conn, [&] {
        const std::int32_t book = bookOf(conn, "ListeDistr", list);
        TMySQLTransaction tr(conn);
        if (!lockUnderBook(conn, book, "ListeDistr", list))
            return;   // the list went, and its members with it
        BXMySQLQuery(conn, "DELETE FROM ListeDistrEle WHERE IDLista = " + sqlInt(list) +
                               " AND TipoEle = 'G' AND IDEle = " + sqlInt(group));
        tr.Commit();
    });
}
