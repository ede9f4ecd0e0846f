/*
 * Builds the SQL that fills the address-book tree and its contact lists. LeggiFigliNodo runs its
 * queries at once and returns child nodes, while the functions returning TContattiQuery only
 * assemble select, from, where and order parts for a caller to join and run. The parts carry their
 * own keywords and blanks, except those of an external list, which are fragments to be added to
 * another query.
 */
#include "RubricheNodi.h"

#include "MySqlLayer.h"
#include "RubricheComandi.h"

namespace {

// The ID breaks ties, so contacts with equal names come in the same order at each reading.
constexpr const char* byName = " ORDER BY CONCAT(Contatti.RagSoc, Contatti.Nome), Contatti.ID";

// Appends to `out`, so the order of the calls is the order of the nodes. The query must yield
// columns called ID and Nome; a null result adds nothing.
void addNodes(std::vector<TNodoFiglio>& out, TMySQLClient* conn, const AnsiString& sql, int tipo)
{
    const auto res = BXMySQLQuery(conn, sql, KeepResult::Yes);
    for (; res && !res->eof(); res->next())
        out.push_back({FieldAsInteger(res, "ID"), FieldAsString(res, "Nome"), tipo});
}

} // namespace

std::vector<TNodoFiglio> LeggiFigliNodo(TMySQLClient* conn, int tipo, std::int32_t id)
{
    std::vector<TNodoFiglio> out;
    if (tipo == NodoRubrica::Rubrica) {
        addNodes(out, conn, "SELECT ID, Nome FROM Gruppi WHERE IDRubrica = " + sqlInt(id) + " ORDER BY Nome",
                 NodoRubrica::Gruppo);
        addNodes(out, conn, "SELECT ID, Nome FROM ListeDistr WHERE IDRubrica = " + sqlInt(id) + " ORDER BY Nome",
                 NodoRubrica::Lista);
    } else if (tipo == NodoRubrica::Lista) {
        // ListeDistrEle holds contacts ('C') and groups ('G') alike, with IDEle pointing into
        // either table. Without the TipoEle test, contact 7 of a list would bring in group 7.
        addNodes(out, conn,
                 "SELECT Gruppi.ID, Gruppi.Nome FROM Gruppi, ListeDistrEle WHERE ListeDistrEle.IDLista = " +
                     sqlInt(id) + " AND ListeDistrEle.TipoEle = 'G' AND ListeDistrEle.IDEle = Gruppi.ID "
                                  "ORDER BY Gruppi.Nome",
                 NodoRubrica::Gruppo);
    }
    return out;
}

TContattiQuery ContattiNodoQuery(int tipo, std::int32_t bookID, std::int32_t nodeID, bool searching)
{
    TContattiQuery query;
    query.Order = byName;
    switch (tipo) {
    case NodoRubrica::Rubrica:
        query.Select = "SELECT Contatti.ID ";
        query.From = "FROM Contatti ";
        query.Where = "WHERE IDRubrica = " + sqlInt(bookID);
        // IDGruppo 0 marks a contact without a group; a search leaves the test out and so reaches
        // the grouped contacts too.
        if (!searching)
            query.Where += " AND IDGruppo = " + sqlInt(0);
        break;
    case NodoRubrica::Lista:
        query.Select = "SELECT Contatti.ID, IDLista, IDEle, TipoEle ";
        query.From = "FROM ListeDistrEle, Contatti ";
        // ID is unqualified and has to exist in Contatti alone: a column of that name in
        // ListeDistrEle would make the statement ambiguous.
        query.Where = "WHERE IDLista = " + sqlInt(nodeID) + " AND TipoEle = " + sqlLetter('C') + " AND IDEle = ID";
        break;
    case NodoRubrica::Gruppo:
        query.Select = "SELECT Contatti.ID ";
        query.From = "FROM Contatti ";
        query.Where = "WHERE IDRubrica = " + sqlInt(bookID) + " AND IDGruppo = " + sqlInt(nodeID);
        break;
    default: break;
    }
    return query;
}

TContattiQuery ContattiListaEsternaQuery(const TExtRubListaInfo& list)
{
    TContattiQuery query;
    query.Order = byName;
    // The leading comma continues a table list that the caller has already begun.
    if (!list.Tabella.empty())
        query.From = ", " + list.Tabella;
    query.Where = list.Join;
    // Join J and filter F give "J AND F", J alone gives J, F alone gives F, and neither gives an
    // empty condition.
    if (!list.Join.empty() && !list.Filtro.empty())
        query.Where += " AND " + list.Filtro;
    else if (list.Join.empty())
        query.Where = list.Filtro;
    return query;
}

TContattiQuery ContattiPerListaQuery(std::int32_t bookID)
{
    // The LEFT JOIN keeps contacts whose IDGruppo matches no group; their group name is NULL,
    // which MySQL sorts first.
    return {"SELECT Contatti.ID ", "FROM (Contatti LEFT JOIN Gruppi ON Contatti.IDGruppo = Gruppi.ID) ",
            "WHERE (Contatti.IDRubrica = " + sqlInt(bookID) + ")",
            " ORDER BY Gruppi.Nome, CONCAT(Contatti.RagSoc, Contatti.Nome), Contatti.ID"};
}

TContattiQuery SocietaRubricaQuery(std::int32_t bookID)
{
    return {"SELECT Contatti.ID ", "FROM Contatti ",
            "WHERE (Contatti.IDRubrica = " + sqlInt(bookID) + ") AND (Contatti.TipoContatto = 'X')", byName};
}

AnsiString NomeRubrica(TMySQLClient* conn, std::int32_t bookID)
{
    return LookupString(conn, "SELECT Nome FROM Rubriche WHERE ID = " + sqlInt(bookID), "Nome");
}
