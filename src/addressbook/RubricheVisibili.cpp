/*
 * Filters the books by user through one SQL condition, RubricheVisibiliCond, which both the list
 * and the single-book check append to their WHERE part, so the two cannot disagree. The viewer is
 * passed in, and current() takes it from the logged-on user.
 */
#include "RubricheVisibili.h"

#include "CurrentUser.h"
#include "MySqlLayer.h"

TRubricaViewer TRubricaViewer::current()
{
    return {UserIDFromText(CurrUserID), CurrUserIsAdmin};
}

AnsiString RubricheVisibiliCond(const TRubricaViewer& viewer)
{
    if (viewer.IsAdmin)
        return {};
    return " AND (EXISTS (SELECT 1 FROM PermessiRubriche WHERE PermessiRubriche.IDRubrica = Rubriche.ID AND "
           "PermessiRubriche.IDUtente = " +
           sqlInt(viewer.UserID) +
           ") OR NOT EXISTS (SELECT 1 FROM PermessiRubriche WHERE PermessiRubriche.IDRubrica = Rubriche.ID))";
}

TArRubriche LeggiRubricheVisibili(TMySQLClient* conn, const TRubricaViewer& viewer)
{
    TArRubriche books;
    // "1 = 1" gives the condition's leading AND something to follow, and leaves a valid statement
    // when it is empty for the administrator.
    const auto res = BXMySQLQuery(conn, "SELECT ID, Nome FROM Rubriche WHERE 1 = 1" + RubricheVisibiliCond(viewer) +
                                            " ORDER BY Nome, ID",
                                  KeepResult::Yes);
    for (; res && !res->eof(); res->next())
        books.push_back({FieldAsInteger(res, "ID"), FieldAsString(res, "Nome")});
    return books;
}

bool RubricaVisibile(TMySQLClient* conn, const TRubricaViewer& viewer, std::int32_t bookId)
{
    return CountRows(conn, "SELECT ID FROM Rubriche WHERE ID = " + sqlInt(bookId) + RubricheVisibiliCond(viewer)) > 0;
}
