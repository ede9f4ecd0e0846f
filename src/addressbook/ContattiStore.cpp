/*
 * Builds and runs the statements behind the contact grids and recipient entries, and shapes the
 * rows they return into cell texts. A search comes first: CercaContatti fills the caller's list of
 * IDs in grid order, and LoadContattiPage or LoadContattoRow later turns 1-based positions in that
 * same list into cells, so the caller has to keep the list unchanged in between.
 * GetRecapitoContatto works from a contact ID instead and tries several places for an address
 * through FirstRecapito. Functions that take a book index pass the work to the external provider
 * when it is 0 or more, and give an empty result when there is no provider. Nothing is remembered
 * here from one call to the next.
 */
#include "ContattiStore.h"

#include "ContactKinds.h"
#include "ContactTexts.h"
#include "HourglassCursor.h"
#include "MySqlLayer.h"
#include "SharedHelpers.h"

#include <charconv>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace {

// Integer columns read by position: a search of a large book reads one or three per row.
std::int32_t intAt(const TMySQLResult* res, int index)
{
    // The whole value has to be a number: "42" gives 42, while an empty value, "42a" or a number
    // too large for 32 bits gives 0. Callers therefore read 0 as "no ID" or "no company".
    const std::string_view v = res->value(static_cast<unsigned>(index));
    std::int32_t out = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
    if (ec != std::errc() || end != v.data() + v.size())
        return 0;
    return out;
}

// Trims before measuring, so leading blanks don't use up the limit, and again after the cut, which
// may fall just behind a space. Running it on its own result changes nothing, which matters
// because CercaContatti bounds the text and ContattiSearchSql then does so again.
AnsiString boundedText(std::string_view text)
{
    AnsiString t = orv::chars::trim(text);
    if (t.size() > MaxTestoRicerca)
        t = orv::chars::trim(std::string_view(t).substr(0, MaxTestoRicerca));
    return t;
}

// Joins the IDs at zero-based positions from up to, but not including, to. An empty range gives an
// empty text, which is not valid inside IN (), so the caller must make sure that there is at least
// one ID.
AnsiString idList(const TVLArrayInteger& ids, std::size_t from, std::size_t to)
{
    AnsiString out;
    for (std::size_t i = from; i < to; ++i) {
        if (!out.empty())
            out += ", ";
        out += sqlInt(ids[i]);
    }
    return out;
}

// The three address cells of one column: the contact's own side and the company side.
struct Sides {
    TArRecapito own;
    TArRecapito company;
};

// Appends the text to its side unless it is already there: a list the store builds holds each text
// once.
void addUnique(Sides& sides, char side, int tipo, const AnsiString& text)
{
    // Any side other than LatoProprio counts as the company's. Only the text is compared, not the
    // kind: a number entered both as office and as home is listed once, with the kind that came
    // first. The same text may still stand once on each side.
    TArRecapito& list = side == LatoProprio ? sides.own : sides.company;
    for (const TRecapito& r : list)
        if (r.Recapito == text)
            return;
    TRecapito r;
    r.Tipo = tipo;
    r.Recapito = text;
    list.push_back(std::move(r));
}

// Collects the addresses of one contact by grid column. The order in which they are added is the
// order handed to the cell formatter, so the sorting of the statements that feed it decides what
// the user sees first.
struct RowLists {
    Sides phones, emails, faxes, mobiles;

    void writeCells(TContattoCells& cells, bool companyFirst) const
    {
        cells[ContattiCol::Telefoni] = FormatRecapitiCell(phones.own, phones.company, -1, -1, companyFirst);
        cells[ContattiCol::EMail] = FormatRecapitiCell(emails.own, emails.company, -1, -1, companyFirst);
        cells[ContattiCol::Fax] = FormatRecapitiCell(faxes.own, faxes.company, -1, -1, companyFirst);
        cells[ContattiCol::Cellulare] = FormatRecapitiCell(mobiles.own, mobiles.company, -1, -1, companyFirst);
    }
};

// "Anna" with company "Beta" becomes "Anna (Beta)"; without a company the name stays as it is,
// with no empty brackets.
AnsiString nameWithCompany(const AnsiString& name, const AnsiString& company)
{
    return company.empty() ? name : name + " (" + company + ")";
}

// The company names of the linked company rows, one statement for a whole page.
std::unordered_map<std::int32_t, AnsiString> companyNames(TMySQLClient* conn, const std::set<std::int32_t>& ids)
{
    // An ID with no row left in the table is simply missing from the result, so callers have to
    // look names up with find and handle the miss.
    std::unordered_map<std::int32_t, AnsiString> names;
    // Without this check the statement would end in IN (), which MySQL rejects.
    if (ids.empty())
        return names;
    AnsiString list;
    for (const std::int32_t id : ids)
        list += (list.empty() ? "" : ", ") + sqlInt(id);
    const auto res = BXMySQLQuery(conn, "SELECT ID, Nome FROM Contatti WHERE ID IN (" + list + ")", KeepResult::Yes);
    for (; res && !res->eof(); res->next())
        names.emplace(FieldAsInteger(res, "ID"), FieldAsString(res, "Nome"));
    return names;
}

AnsiString companyName(TMySQLClient* conn, std::int32_t companyId)
{
    // Zero or a negative ID means that no company row is linked, so no statement is run.
    if (companyId <= 0)
        return {};
    return LookupString(conn, "SELECT ID, Nome FROM Contatti WHERE ID = " + sqlInt(companyId), "Nome");
}

} // namespace

AnsiString ContattiSearchSql(const TContattiQuery& query, std::string_view text, int kind)
{
    const AnsiString t = boundedText(text);
    // With nothing to search for, the caller's own statement runs unchanged, which lists the whole
    // selection.
    if (t.empty())
        return query.Select + query.From + query.Where + query.Order;

    // The closing bracket belongs to this piece: each condition below opens a bracket before its
    // column name and relies on the bracket here to close it. Keep the two in step when adding a
    // search kind.
    const AnsiString like = " LIKE '%" + EscapeSqlLikeText(t) + "%')";
    AnsiString select = query.Select;
    AnsiString join;
    AnsiString order = query.Order;
    AnsiString cond;
    switch (NormalizeTipoRicerca(kind)) {
    case TipoRicerca::Nome:
        // Every person linked to a company comes too: the caller keeps those whose company was found.
        select = "SELECT Contatti.ID, Contatti.IDSocieta, Contatti.Nome ";
        // For the text "beta" this gives AND ( (Contatti.Nome LIKE '%beta%') OR
        // (Contatti.NomeSocieta LIKE '%beta%') OR (Contatti.IDSocieta > 0) ). The outer brackets
        // keep the ORs from escaping the caller's own WHERE conditions.
        cond = " AND ( (Contatti.Nome" + like + " OR (Contatti.NomeSocieta" + like + " OR (Contatti.IDSocieta > 0) )";
        break;
    case TipoRicerca::Alias:
        cond = " AND (Contatti.Alias" + like;
        break;
    case TipoRicerca::Indirizzo:
        cond = " AND (Contatti.Via" + like;
        break;
    case TipoRicerca::Localita:
        // The three columns are joined into one text such as "00100-Roma(RM)", so a search can
        // match the postcode, the town or the province, or run across them, as "roma(rm" does.
        cond = " AND (CONCAT(Contatti.CAP, '-', Contatti.Localita, '(', Contatti.Provincia, ')')" + like;
        break;
    default:
        // One row per contact however many of its addresses match.
        select += ", Recapiti.Recapito ";
        // The inner join also leaves out contacts that have no address at all.
        join = "INNER JOIN Recapiti ON Contatti.ID = Recapiti.IDContatto ";
        // GROUP BY travels at the end of the condition because it must stand after WHERE and
        // before ORDER BY in the finished statement.
        cond = " AND (Recapiti.Tipo = '" + sqlInt(TipoRecapitoOfRicerca(NormalizeTipoRicerca(kind))) +
               "') AND (Recapiti.Recapito" + like + " GROUP BY Contatti.ID";
        // This continues the caller's sort list, so an address search needs a query whose Order
        // part is not empty.
        order += ", Recapiti.Predefinito";
        break;
    }
    // The parts are joined without separators. The conditions start with a blank and the join ends
    // with one, but the caller's parts must bring their own: From has to end with a blank before a
    // join, and Order has to start with one.
    return select + query.From + join + query.Where + cond + order;
}

TContattiRicerca CercaContatti(TMySQLClient* conn, int bookIndex, TArExtRub* books, const TContattiQuery& query,
                               std::string_view text, int kind, int selectId, TVLArrayInteger& ids, QWidget* owner,
                               QTreeWidgetItem* node)
{
    HourglassCursor hourglass;
    const AnsiString t = boundedText(text);
    kind = NormalizeTipoRicerca(kind);
    // Emptied before the book is chosen, so IDs from an earlier database search can't be taken for
    // rows of an external book.
    ids.clear();
    TContattiRicerca out;
    if (bookIndex >= 0) {
        ExtBookProvider* provider = GetExtBookProvider();
        // A negative count from the provider is treated as no rows. SelectRow stays 1 here, since
        // selectId is only looked up among database IDs.
        out.RecordCount = provider ? std::max(0, provider->Search(books, bookIndex, query, t, kind, owner, node)) : 0;
        return out;
    }

    const auto res = BXMySQLQuery(conn, ContattiSearchSql(query, t, kind), KeepResult::Yes);
    if (res) {
        const int idCol = GetFieldIndex(res, "ID");
        ids.reserve(static_cast<std::size_t>(res->rowCount()));
        // The filter applies only with a text: an empty search runs the caller's own SELECT, and
        // all of its rows are kept.
        if (kind == TipoRicerca::Nome && !t.empty()) {
            // Keep, in order, the contacts without a company, those whose company was found and
            // those whose own name matches.
            const int companyCol = GetFieldIndex(res, "IDSocieta");
            const int nameCol = GetFieldIndex(res, "Nome");
            const AnsiString upper = orv::chars::upper1252(t);
            // Two passes are needed because a company may be sorted after its people, so whether
            // it was found is known only once the whole result has been read.
            struct Found { std::int32_t id, company; bool nameMatches; };
            std::vector<Found> rows;
            rows.reserve(static_cast<std::size_t>(res->rowCount()));
            std::unordered_set<std::int32_t> found;
            for (; !res->eof(); res->next()) {
                const std::int32_t id = intAt(res.get(), idCol);
                const auto name = orv::chars::upper1252(res->value(static_cast<unsigned>(nameCol)));
                rows.push_back({id, intAt(res.get(), companyCol), name.find(upper) != AnsiString::npos});
                found.insert(id);
            }
            // Suppose row 7 is linked to company 9 and its own name doesn't match. If 9 is among
            // the rows, 7 stays; if not, 7 came in only through the wide condition of the
            // statement and is dropped. A row whose company is 0 has matched by itself and stays.
            for (const Found& r : rows)
                if (r.company < 1 || found.count(r.company) || r.nameMatches)
                    ids.push_back(r.id);
        } else {
            for (; !res->eof(); res->next())
                ids.push_back(intAt(res.get(), idCol));
        }
    }
    out.RecordCount = static_cast<int>(ids.size());
    // Positions in the list start at 0 and grid rows at 1, so an ID found at position 4 selects
    // row 5. A negative selectId asks for no particular contact.
    if (selectId >= 0)
        if (const int at = VLIndexInt(ids, selectId); at >= 0)
            out.SelectRow = at + 1;
    return out;
}

std::vector<TContattoCells> LoadContattiPage(TMySQLClient* conn, const TVLArrayInteger& ids, int first, int last)
{
    std::vector<TContattoCells> page;
    // This also covers an empty list, since last is then larger than its size, and it guarantees
    // that the IN list below holds at least one ID.
    if (first < 1 || last < first || static_cast<std::size_t>(last) > ids.size())
        return page;
    // Rows 11 to 20 become positions 10 up to, but not including, 20.
    const auto from = static_cast<std::size_t>(first - 1);
    const auto to = static_cast<std::size_t>(last);

    // The left joins keep contacts without a group or without addresses. Sorting by contact ID
    // first brings all rows of a contact together, which the reading loop relies on; the remaining
    // sort keys set the order of the addresses within a cell.
    const auto res = BXMySQLQuery(
        conn,
        "SELECT * FROM (Contatti LEFT JOIN Gruppi ON Contatti.IDGruppo = Gruppi.ID)  LEFT JOIN Recapiti ON "
        "Contatti.ID = Recapiti.IDContatto WHERE Contatti.ID IN (" +
            idList(ids, from, to) + ") ORDER BY Contatti.ID, Recapiti.Tipo, Recapiti.Predefinito, Recapiti.ID_AUTO",
        KeepResult::Yes);

    struct Contact {
        TContattoCells cells;
        std::int32_t company = 0;
        AnsiString companyText;
        bool companyFirst = false;
        RowLists lists;
    };
    // Keyed by ID because the statement returns contacts in ID order, not in grid order; the last
    // loop puts them back in the order of the list.
    std::map<std::int32_t, Contact> contacts;
    std::set<std::int32_t> companies;
    if (res && !res->eof()) {
        const int idCol = GetFieldIndex(res, "Contatti.ID");
        const int tipoCol = GetFieldIndex(res, "Recapiti.Tipo");
        const int sideCol = GetFieldIndex(res, "Recapiti.TipoContatto");
        const int textCol = GetFieldIndex(res, "Recapiti.Recapito");
        Contact* current = nullptr;
        std::int32_t currentId = 0;
        for (; !res->eof(); res->next()) {
            const std::int32_t id = intAt(res.get(), idCol);
            // The join repeats the contact's columns for each of its addresses, so they are read
            // only on its first row. The test for a null pointer makes the first row count as new
            // even if its ID is 0.
            if (!current || id != currentId) {
                currentId = id;
                current = &contacts[id];
                TContattoCells& c = current->cells;
                c[ContattiCol::Gruppo] = FieldAsString(res, "Gruppi.Nome");
                c[ContattiCol::Nome] = FieldAsString(res, "Contatti.Nome");
                c[ContattiCol::Indirizzo] = GetContattoIndirizzo(res.get(), false);
                c[ContattiCol::Alias] = FieldAsString(res, "Contatti.Alias");
                current->company = FieldAsInteger(res, "Contatti.IDSocieta");
                current->companyText = FieldAsString(res, "Contatti.NomeSocieta");
                current->companyFirst = FieldAsChar(res, "Contatti.UsaEmailDitta") == 'S';
                if (current->company > 0)
                    companies.insert(current->company);
            }
            // A null kind comes from the left join and means that the contact has no address. Its
            // entry is already made, so it still appears on the page, with empty address cells.
            if (res->isNull(static_cast<unsigned>(tipoCol)))
                continue;
            const std::int32_t tipo = intAt(res.get(), tipoCol);
            const std::string_view sideValue = res->value(static_cast<unsigned>(sideCol));
            // An empty value counts as blank and so as the contact's own side; any other character
            // means the company side.
            const char side = !sideValue.empty() && sideValue.front() != ' ' ? LatoSocieta : LatoProprio;
            const AnsiString text = orv::chars::trim(res->value(static_cast<unsigned>(textCol)));
            RowLists& l = current->lists;
            switch (tipo) {
            case TipoRecapito::Fax: addUnique(l.faxes, side, tipo, text); break;
            case TipoRecapito::Cellulare: addUnique(l.mobiles, side, tipo, text); break;
            case TipoRecapito::EMail: addUnique(l.emails, side, tipo, text); break;
            case TipoRecapito::Ufficio:
            case TipoRecapito::Abitazione:
            case TipoRecapito::CercaPersone: addUnique(l.phones, side, tipo, text); break;
            default: break;   // web sites and unknown kinds are not shown
            }
        }
    }

    // Runs after the loop, when the linked companies of the whole page are known, so that a page
    // costs one extra statement and not one per contact.
    const auto names = companyNames(conn, companies);
    page.reserve(to - from);
    for (std::size_t i = from; i < to; ++i) {
        const auto it = contacts.find(ids[i]);
        if (it == contacts.end()) {
            page.push_back(TContattoCells::deleted());
            continue;
        }
        Contact& c = it->second;
        AnsiString company = c.companyText;
        // A linked company takes precedence over the name written in the contact's row. If the
        // linked row is gone, the written name is not used either and the contact is shown without
        // a company.
        if (c.company > 0) {
            const auto n = names.find(c.company);
            company = n == names.end() ? AnsiString() : n->second;
        }
        c.cells[ContattiCol::Nome] = nameWithCompany(c.cells[ContattiCol::Nome], company);
        c.lists.writeCells(c.cells, c.companyFirst);
        page.push_back(c.cells);
    }
    return page;
}

TContattoCells LoadContattoRow(TMySQLClient* conn, int bookIndex, TArExtRub* books, int row,
                               const TVLArrayInteger& ids)
{
    if (bookIndex >= 0) {
        ExtBookProvider* provider = GetExtBookProvider();
        return provider ? provider->Row(books, bookIndex, row) : TContattoCells{};
    }
    // Checked only for the database: an external book has no IDs in the list, and its provider
    // receives the row number as it came.
    if (row < 1 || static_cast<std::size_t>(row) > ids.size())
        return {};
    const std::int32_t id = ids[static_cast<std::size_t>(row - 1)];
    const auto res = BXMySQLQuery(conn,
                                  "SELECT * FROM Contatti LEFT JOIN Gruppi ON Contatti.IDGruppo = Gruppi.ID WHERE "
                                  "Contatti.ID = " + sqlInt(id),
                                  KeepResult::Yes);
    TContattoCells cells;
    bool companyFirst = false;
    if (!res || res->rowCount() != 1) {
        cells[ContattiCol::Nome] = ContattoEliminato;
        cells.Deleted = true;
    } else {
        cells[ContattiCol::Gruppo] = FieldAsString(res, "Gruppi.Nome");
        const std::int32_t company = FieldAsInteger(res, "Contatti.IDSocieta");
        // The name comes from the linked company's row when there is one, otherwise from the text
        // in the contact's own row.
        const AnsiString companyText = company > 0 ? companyName(conn, company) : FieldAsString(res, "NomeSocieta");
        cells[ContattiCol::Nome] = nameWithCompany(FieldAsString(res, "Contatti.Nome"), companyText);
        cells[ContattiCol::Indirizzo] = GetContattoIndirizzo(res.get(), false);
        cells[ContattiCol::Alias] = FieldAsString(res, "Contatti.Alias");
        companyFirst = FieldAsChar(res, "Contatti.UsaEmailDitta") == 'S';
    }

    // Written as for a page, except that the phone cell takes every phone-like kind, faxes and
    // mobiles included.
    RowLists lists;
    // Sorted by the same keys as the page statement, so a row drawn alone lists its addresses in
    // the same order as on a page.
    const auto rec = BXMySQLQuery(conn,
                                  "SELECT TipoContatto, Tipo, Recapito FROM Recapiti WHERE IDContatto = " + sqlInt(id) +
                                      " AND Tipo >= 0 AND Tipo <= 5 ORDER BY Tipo, Predefinito, ID_AUTO",
                                  KeepResult::Yes);
    for (; rec && !rec->eof(); rec->next()) {
        const char side = FieldAsChar(rec, "TipoContatto") == ' ' ? LatoProprio : LatoSocieta;
        const int tipo = FieldAsInteger(rec, "Tipo");
        const AnsiString text = FieldAsString(rec, "Recapito");
        if (tipo == TipoRecapito::EMail) {
            addUnique(lists.emails, side, tipo, text);
            continue;
        }
        // A fax number is added here and again to the fax list below, so it shows in both cells.
        // E-mail addresses have already left the loop body and never reach the phone cell.
        addUnique(lists.phones, side, tipo, text);
        if (tipo == TipoRecapito::Fax)
            addUnique(lists.faxes, side, tipo, text);
        else if (tipo == TipoRecapito::Cellulare)
            addUnique(lists.mobiles, side, tipo, text);
    }
    lists.writeCells(cells, companyFirst);
    return cells;
}

AnsiString FirstRecapito(TMySQLClient* conn, std::int32_t contact, char side, int kind, bool automatic,
                         TVLArrayString& all)
{
    all.clear();
    const auto res = BXMySQLQuery(conn,
                                  "SELECT Recapito FROM Recapiti WHERE IDContatto = " + sqlInt(contact) +
                                      " AND TipoContatto = " + sqlLetter(side) + " AND Tipo = " + sqlInt(kind) +
                                      (automatic ? " AND Predefinito <= '2'" : " AND Predefinito = '1'") +
                                      " ORDER BY Predefinito, ID_AUTO",
                                  KeepResult::Yes);
    // The sort on Predefinito puts '1' ahead of '2', so the first text is a default one whenever
    // the contact has one on this side.
    for (; res && !res->eof(); res->next())
        all.push_back(FieldAsString(res, "Recapito"));
    if (all.empty()) {
        // Gives callers at least one entry to read even when nothing was found.
        all.emplace_back();
        return {};
    }
    return all.front();
}

TRecapitoContatto GetRecapitoContatto(TMySQLClient* conn, int bookIndex, TArExtRub* books, std::int32_t contact,
                                      bool companyFirst, int kind, bool automatic)
{
    // The provider gets neither companyFirst nor automatic, so these two have an effect only for
    // the database.
    if (bookIndex >= 0) {
        ExtBookProvider* provider = GetExtBookProvider();
        return provider ? provider->Recipient(books, bookIndex, contact, kind) : TRecapitoContatto{};
    }

    TRecapitoContatto out;
    const char firstSide = companyFirst ? LatoSocieta : LatoProprio;
    // Each call of FirstRecapito empties and refills Tutti, so the list always belongs to the last
    // place tried. With companyFirst and a linked company the places are the company side of the
    // contact, the own side of the company row, then the own side of the contact. Without
    // companyFirst they are the contact's own side, then its company side.
    out.Primo = FirstRecapito(conn, contact, firstSide, kind, automatic, out.Tutti);
    const AnsiString ownRow = "SELECT * FROM Contatti WHERE ID = " + sqlInt(contact);
    if (companyFirst) {
        const std::int32_t company =
            LookupInteger(conn, "SELECT ID, IDSocieta FROM Contatti WHERE ID = " + sqlInt(contact), "IDSocieta");
        if (company <= 0) {
            // The company is only written in the person's row.
            const auto res = BXMySQLQuery(conn, ownRow, KeepResult::Yes);
            const AnsiString name = FieldAsString(res, "NomeSocieta");
            const AnsiString prefix = FieldAsString(res, "PrefissoSoc");
            // The prefix gets a line of its own above the name, but only when both are present; a
            // prefix without a name is left out.
            out.Nominativo = !name.empty() && !prefix.empty() ? prefix + "\r\n" + name : name;
            out.Indirizzo = FormatIndirizzo(FieldAsString(res, "ViaSoc"), FieldAsString(res, "CAPSoc"),
                                            FieldAsString(res, "LocalitaSoc"), FieldAsString(res, "ProvinciaSoc"),
                                            FieldAsString(res, "NazioneSoc"), true);
            out.NomeContatto = FieldAsString(res, "Nome");
        } else {
            // In the company's own row its addresses stand on the own side, hence LatoProprio
            // although the company is wanted.
            if (out.Primo.empty())
                out.Primo = FirstRecapito(conn, company, LatoProprio, kind, automatic, out.Tutti);
            const auto res = BXMySQLQuery(conn, "SELECT * FROM Contatti WHERE ID = " + sqlInt(company), KeepResult::Yes);
            // The name block and postal address come from the company's row, while NomeContatto
            // below still names the person.
            out.Nominativo = GetContattoNome(res.get());
            out.Indirizzo = GetContattoIndirizzo(res.get(), true);
            out.NomeContatto =
                LookupString(conn, "SELECT ID, Nome FROM Contatti WHERE ID = " + sqlInt(contact), "Nome");
        }
    } else {
        const auto res = BXMySQLQuery(conn, ownRow, KeepResult::Yes);
        out.Nominativo = GetContattoNome(res.get());
        out.Indirizzo = GetContattoIndirizzo(res.get(), true);
    }
    // Last resort, the side not tried first. If this finds nothing either, Primo is empty and
    // Tutti holds one empty text.
    if (out.Primo.empty())
        out.Primo = FirstRecapito(conn, contact, companyFirst ? LatoProprio : LatoSocieta, kind, automatic, out.Tutti);
    return out;
}
