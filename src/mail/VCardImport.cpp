/*
 * Looks up contact, book and group names with read-only queries and turns them into the Italian
 * texts shown while a card is imported.
 */
#include "VCardImport.h"

#include "MySqlLayer.h"
#include "SqlLiterals.h"

namespace orv::mail {

namespace {

AnsiString lookupName(TMySQLClient* conn, const AnsiString& sql)
{
    const auto res = BXMySQLQuery(conn, sql, KeepResult::Yes);
    // No matching row yields an empty name, so the label still appears, with nothing between its
    // quotes.
    return res->eof() ? AnsiString() : FieldAsString(res.get(), "Nome");
}

} // namespace

std::optional<AnsiString> BookOfContactNamed(TMySQLClient* conn, const AnsiString& name)
{
    // Only the first row is used when several contacts share the name.
    const auto res = BXMySQLQuery(conn, "SELECT ID, IDRubrica FROM Contatti WHERE Nome = " + sqlText(name), KeepResult::Yes);
    if (res->eof())
        return std::nullopt;
    const auto book = BXMySQLQuery(conn, "SELECT ID, Nome FROM Rubriche WHERE ID = " +
                                             sqlInt(FieldAsInteger(res.get(), "IDRubrica")),
                                 KeepResult::Yes);
    if (book->eof())
        return std::nullopt;
    return FieldAsString(book.get(), "Nome");
}

AnsiString NewContactParentLabel(TMySQLClient* conn, std::int32_t bookId, std::int32_t groupId)
{
    // With bookId 3 and groupId 7, only group 7 is looked up and the book is ignored.
    if (groupId == 0)
        return "Contatto della rubrica \"" + lookupName(conn, "SELECT ID, Nome FROM Rubriche WHERE ID = " + sqlInt(bookId)) + "\"";
    return "Contatto del gruppo \"" + lookupName(conn, "SELECT ID, Nome FROM Gruppi WHERE ID = " + sqlInt(groupId)) + "\"";
}

// Any answer but yes also ends the import of the remaining cards.
AnsiString DuplicateCardQuestion(const AnsiString& name, const AnsiString& book)
{
    return "Contatto di nome \"" + name + "\" già presente nella rubrica \"" + book + "\".\r\nProseguire comunque?";
}

} // namespace orv::mail
