#pragma once

// Address books written straight into a test database (books, groups, contacts, delivery
// addresses, book rights), independently of the code under test.

#include "TestDatabase.h"

#include <string>

namespace orv::test {

// A text as an SQL literal for the fixtures' own statements.
inline std::string bookLiteral(const std::string& text)
{
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'' || c == '\\')
            out += c;
        out += c;
    }
    return out + "'";
}

struct ContactRow {
    int id = 0;
    int book = 1;
    int group = 0;
    char kind = ' ';             // ' ' person, 'X' company
    std::string nome{};          // display name
    std::string ragSoc{};        // surname or company name (the grid's order)
    int societa = 0;             // IDSocieta
    std::string nomeSocieta{};
    bool usaEmailDitta = false;
    std::string alias{};
    std::string via{}, cap{}, localita{}, provincia{}, nazione{};
};

inline void addBook(TestDatabase& db, int id, const std::string& name)
{
    db.exec("INSERT INTO Rubriche (ID, Nome) VALUES (" + std::to_string(id) + ", " + bookLiteral(name) + ")");
}

inline void addBookRight(TestDatabase& db, int book, int user)
{
    db.exec("INSERT INTO PermessiRubriche (IDUtente, IDRubrica) VALUES (" + std::to_string(user) + ", " +
            std::to_string(book) + ")");
}

inline void addGroup(TestDatabase& db, int id, int book, const std::string& name)
{
    db.exec("INSERT INTO Gruppi (ID, IDRubrica, Nome) VALUES (" + std::to_string(id) + ", " + std::to_string(book) +
            ", " + bookLiteral(name) + ")");
}

inline void addContact(TestDatabase& db, const ContactRow& c)
{
    db.exec("INSERT INTO Contatti (ID, IDRubrica, IDGruppo, TipoContatto, Nome, RagSoc, IDSocieta, NomeSocieta, "
            "UsaEmailDitta, Alias, Via, CAP, Localita, Provincia, Nazione) VALUES (" +
            std::to_string(c.id) + ", " + std::to_string(c.book) + ", " + std::to_string(c.group) + ", " +
            bookLiteral(std::string(1, c.kind)) + ", " + bookLiteral(c.nome) + ", " +
            bookLiteral(c.ragSoc.empty() ? c.nome : c.ragSoc) + ", " + std::to_string(c.societa) + ", " +
            bookLiteral(c.nomeSocieta) + ", " + (c.usaEmailDitta ? "'S'" : "' '") + ", " + bookLiteral(c.alias) +
            ", " + bookLiteral(c.via) + ", " + bookLiteral(c.cap) + ", " + bookLiteral(c.localita) + ", " +
            bookLiteral(c.provincia) + ", " + bookLiteral(c.nazione) + ")");
}

// Tipo: 0 office, 1 fax, 2 mobile, 3 home, 4 pager, 5 e-mail, 6 web; side ' ' own, 'X' company;
// predefinito '1' default, '2' automatic, '3' neither.
inline void addRecapito(TestDatabase& db, int contact, char side, int tipo, const std::string& text,
                        char predefinito = '3')
{
    db.exec("INSERT INTO Recapiti (IDContatto, TipoContatto, Tipo, Recapito, Predefinito) VALUES (" +
            std::to_string(contact) + ", " + bookLiteral(std::string(1, side)) + ", " + std::to_string(tipo) + ", " +
            bookLiteral(text) + ", " + bookLiteral(std::string(1, predefinito)) + ")");
}

// The members of distribution list `list` as "C12,G3" (kind letter and ID, in that order).
inline std::string listMembers(TestDatabase& db, int list)
{
    return db.scalar("SELECT IFNULL(GROUP_CONCAT(CONCAT(TipoEle, IDEle) ORDER BY TipoEle, IDEle), '') "
                     "FROM ListeDistrEle WHERE IDLista = " + std::to_string(list));
}

} // namespace orv::test
