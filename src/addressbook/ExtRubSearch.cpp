/*
 * Searches external address books and reads the rows found through one set of functions, whatever
 * the source. SQL books keep their rows in MainTab.Rows, xBase books inside their connection, and
 * books without a connection as contact pointers in Risultato. The order of calls is search,
 * ExtRubGotoRow with a 1-based row, then the accessors, which read whatever row is current.
 * ExtRubRowCells and ExtRubRecipient do the positioning themselves and so change the current row.
 * Contents held in memory must be loaded with ExtRubCaricaContenuto before they are searched.
 */
#include "ExtRubSearch.h"

#include "Accounts.h"
#include "AppMessageBox.h"
#include "ContactKinds.h"
#include "SharedHelpers.h"
#include "TextChars.h"

#include <algorithm>
#include <array>

namespace {

using orv::chars::trim;
using orv::chars::upper1252;

const char* const fuoriIntervallo = "Record fuori intervallo.";

// The field kinds searched by search kinds 1..6.
constexpr std::array<std::int32_t, 6> kindFields = {ExtRubCampo::Alias, ExtRubCampo::Indirizzo,
                                                    ExtRubCampo::Localita, ExtRubCampo::Email,
                                                    ExtRubCampo::Fax, ExtRubCampo::Cell};

// The list (0-based) that a field kind feeds; -1 for an unknown kind.
int listOfField(std::int32_t tipo)
{
    // No field kind leads to a company list (the names ending in Soc), so those stay empty for a
    // descriptor book; readContactLists is what fills them.
    switch (tipo) {
    case ExtRubCampo::Tel: return ListaExtRub::Telefoni;
    case ExtRubCampo::Email: return ListaExtRub::EMail;
    case ExtRubCampo::Fax: return ListaExtRub::Fax;
    case ExtRubCampo::Cell: return ListaExtRub::Cellulari;
    case ExtRubCampo::Indirizzo: return ListaExtRub::Via;
    case ExtRubCampo::Localita: return ListaExtRub::Localita;
    case ExtRubCampo::Nazione: return ListaExtRub::Nazione;
    case ExtRubCampo::Alias: return ListaExtRub::Alias;
    case ExtRubCampo::Titolo: return ListaExtRub::Titolo;
    default: return -1;
    }
}

// The Recapiti.Tipo code that the entries of a list carry.
std::int32_t tipoOfList(int list)
{
    // The remainder folds a company list onto its personal counterpart, which needs the company
    // lists to start at TelefoniSoc and to follow the same order. Lists without a code of their
    // own, addresses included, get Ufficio.
    switch (list % ListaExtRub::TelefoniSoc) {
    case ListaExtRub::EMail: return TipoRecapito::EMail;
    case ListaExtRub::Fax: return TipoRecapito::Fax;
    case ListaExtRub::Cellulari: return TipoRecapito::Cellulare;
    default: return TipoRecapito::Ufficio;
    }
}

AnsiString likeClause(const TExtRubEle& e, const AnsiString& field)
{
    // Column and bound value are wrapped in the same function, so the database folds the case of
    // both. With "UPPER(" and ")" the field Nome gives " (UPPER(Nome) LIKE UPPER(?))".
    return " (" + e.UpperOpen + field + e.UpperClose + " LIKE " + e.UpperOpen + "?" + e.UpperClose + ")";
}

// Where the record's key stands in a join condition: "@@<CampoIDMaster>@@" (ignoring case), taken
// with the quotes around it when it is quoted. npos when it does not occur.
struct KeyMarker {
    // For a quoted marker this is the position of the opening quote.
    std::size_t at = AnsiString::npos;
    // Counts the quotes too, so that a replacement removes them.
    std::size_t length = 0;
};
KeyMarker findKeyMarker(const TExtRubEle& e, const AnsiString& cond)
{
    // The quoted forms are tried first because the bare marker would also be found inside them,
    // and its quotes would then stay behind. With CampoIDMaster "ID", the condition T.IdC='@@ID@@'
    // gives at 6 and length 8.
    const AnsiString marker = "@@" + e.CampoIDMaster + "@@";
    for (const char* quote : {"\"", "'"}) {
        const std::size_t at = orv::str::findText(cond, quote + marker + quote);
        if (at != AnsiString::npos)
            return {at, marker.size() + 2};
    }
    return {orv::str::findText(cond, marker), marker.size()};
}

AnsiString replaceKey(const TExtRubEle& e, const AnsiString& cond, const AnsiString& by)
{
    // One occurrence is replaced, which goes with the single value that ExtRubJoinSql binds. A
    // condition without the marker comes back unchanged.
    const KeyMarker k = findKeyMarker(e, cond);
    if (k.at == AnsiString::npos)
        return cond;
    return cond.substr(0, k.at) + by + cond.substr(k.at + k.length);
}

// A join condition with the record's key written as the main table's column.
AnsiString joinedToMain(const TExtRubEle& e, const AnsiString& cond)
{
    // The quotes must go with the marker here: a column name left between single quotes would be a
    // text constant, not a column.
    return replaceKey(e, cond, ExtRubTableRef(e, e.MainTab.NomeTabella) + "." + e.CampoIDMaster);
}

// The column a result names for a select item: the part after the last dot, without the brackets
// or quotes of the name.
AnsiString resultColumn(const AnsiString& name)
{
    // The table prefix goes first, then the delimiters: c.[Nome Alias] becomes [Nome Alias] and
    // then Nome Alias.
    AnsiString column = trim(name);
    if (const std::size_t dot = column.rfind('.'); dot != AnsiString::npos)
        column.erase(0, dot + 1);
    if (column.size() >= 2 && ((column.front() == '[' && column.back() == ']') ||
                               (column.front() == '"' && column.back() == '"') ||
                               (column.front() == '`' && column.back() == '`')))
        column = column.substr(1, column.size() - 2);
    return column;
}

// A boolean as sources write it: empty, "0" and "false" (any case) are false.
bool truthOf(std::string_view value)
{
    // Anything else counts as true, for example "-1" or "T".
    const std::string_view v = orv::chars::trimBlanks(value);
    return !v.empty() && v != "0" && !orv::chars::sameTextAscii(v, "false");
}

TExtRubEle& entry(TArExtRub& books, int book)
{
    // Callers outside the unit address books by index, so a bad index ends here as EOrvanto
    // instead of reading past the list. The reference returned lasts only while the list is not
    // resized.
    if (book < 0 || static_cast<std::size_t>(book) >= books.size())
        throw EOrvanto("Rubrica esterna " + std::to_string(book) + " non presente.");
    return books[static_cast<std::size_t>(book)];
}

const TArContattiEle& currentContact(const TExtRubEle& e)
{
    // RigaCorrente is 0-based and a search sets it back to 0. After a search with hits the first
    // contact is therefore current; after one without hits this throws.
    if (e.RigaCorrente < 0 || static_cast<std::size_t>(e.RigaCorrente) >= e.Risultato.size() ||
        !e.Risultato[static_cast<std::size_t>(e.RigaCorrente)])
        throw EOrvanto(fuoriIntervallo);
    return *e.Risultato[static_cast<std::size_t>(e.RigaCorrente)];
}

ExtRubRows& mainRows(TExtRubEle& e)
{
    // Rows is null before the first search and after a failed one, so reading then raises an error
    // instead of following a null pointer.
    if (!e.MainTab.Rows)
        throw EOrvanto(fuoriIntervallo);
    return *e.MainTab.Rows;
}

void readMapping(const TExtRubField& f, ExtRubRows& rows, TExtRubRecapiti& lists)
{
    const int list = listOfField(f.Tipo);
    if (list < 0)
        return;
    const AnsiString value = trim(rows.Value(f.Alias));
    // The computed default comes from a result column named after the alias, such as Tel1Predef
    // for Tel1. It is read only when the field has a CondPredef, so the select text must supply
    // that column in this case.
    const bool predef = f.IsPredef || (!f.CondPredef.empty() && truthOf(rows.Value(f.Alias + "Predef")));
    AnsiString note;
    // The note column has no alias of its own, so its result name is derived from the field name.
    // It is not read for an empty value, which AddRecapitoUnique would drop anyway.
    if (!value.empty() && !f.NomeCampoNote.empty())
        note = trim(rows.Value(resultColumn(f.NomeCampoNote)));
    AddRecapitoUnique(lists[static_cast<std::size_t>(list)], tipoOfList(list), value, note, predef);
}

void readSqlLists(TExtRubEle& e, TExtRubRecapiti& lists)
{
    ExtRubRows& main = mainRows(e);
    for (TExtRubQuery& t : e.Tabelle) {
        // Mappings without a query of their own are columns of the main row and cost no further
        // statement.
        if (!t.HasQuery) {
            for (const TExtRubField& f : t.Campi)
                readMapping(f, main, lists);
            continue;
        }
        // A joined table is read for the row shown or used, never for the whole search.
        const AnsiString id = trim(main.Value(resultColumn(e.CampoIDMaster)));
        const TExtRubStatement st = ExtRubJoinSql(e, t, id);
        // Runs again at each read of a contact's lists and replaces the rows of the previous
        // contact, so t.Rows must not be taken as belonging to the current row before this point.
        t.Rows = e.Conn->Select(st.Sql, st.Values);
        for (int r = 1; r <= t.Rows->RecordCount(); ++r) {
            t.Rows->GotoRow(r);
            for (const TExtRubField& f : t.Campi)
                readMapping(f, *t.Rows, lists);
        }
    }
}

void readXBaseLists(TExtRubEle& e, ExtRubXBaseConn& x, TExtRubRecapiti& lists)
{
    // One pass over the mappings at the tables' current positions. With relations it is repeated
    // for each slave row, so values that did not change between rows come up again;
    // AddRecapitoUnique drops those repeats.
    auto readTables = [&] {
        for (std::size_t i = 0; i < e.Tabelle.size(); ++i) {
            const int table = static_cast<int>(i) + 1;   // 0 is the main table
            for (const TExtRubField& f : e.Tabelle[i].Campi) {
                const int list = listOfField(f.Tipo);
                if (list < 0)
                    continue;
                const AnsiString value = trim(x.FieldValue(table, f.NomeCampo));
                // Here the connection evaluates the default condition itself, while an SQL book
                // delivers its outcome as a result column.
                const bool predef = f.IsPredef || (!f.CondPredef.empty() && x.EvalCond(table, f.CondPredef));
                AnsiString note;
                if (!value.empty() && !f.NomeCampoNote.empty())
                    note = trim(x.FieldValue(table, f.NomeCampoNote));
                AddRecapitoUnique(lists[static_cast<std::size_t>(list)], tipoOfList(list), value, note, predef);
            }
        }
    };
    if (!x.HasRelations()) {
        readTables();
        return;
    }
    // The relations are synchronised before the walk, as the slave rows belong to the current main
    // record. If there are none, no pass runs and the lists stay empty.
    x.SyncRelations();
    for (x.FirstSlaveRow(); !x.SlaveEof(); x.NextSlaveRow())
        readTables();
}

void addAll(TArRecapito& list, std::int32_t tipo, const TVLArrayString& values)
{
    for (const AnsiString& v : values)
        AddRecapitoUnique(list, tipo, v, {}, false);
}

void readContactLists(const TArContattiEle& c, bool multiLine, TExtRubRecapiti& lists)
{
    using namespace ListaExtRub;
    addAll(lists[Telefoni], TipoRecapito::Ufficio, c.Telefoni);
    addAll(lists[EMail], TipoRecapito::EMail, c.EMail);
    addAll(lists[Fax], TipoRecapito::Fax, c.Fax);
    addAll(lists[Cellulari], TipoRecapito::Cellulare, c.Cellulari);
    addAll(lists[TelefoniSoc], TipoRecapito::Ufficio, c.TelefoniSoc);
    addAll(lists[EMailSoc], TipoRecapito::EMail, c.EMailSoc);
    addAll(lists[FaxSoc], TipoRecapito::Fax, c.FaxSoc);
    addAll(lists[CellulariSoc], TipoRecapito::Cellulare, c.CellulariSoc);
    // Street, postal code, town, province and country are merged into this one text, laid out
    // according to multiLine. The town and country lists stay empty, so FormatIndirizzoFromLists
    // later returns this text unchanged.
    AddRecapitoUnique(lists[Via], 0, FormatIndirizzo(c.Via, c.CAP, c.Localita, c.Provincia, c.Nazione, multiLine), {},
                      false);
    AddRecapitoUnique(lists[ViaSoc], 0,
                      FormatIndirizzo(c.ViaSoc, c.CAPSoc, c.LocalitaSoc, c.ProvinciaSoc, c.NazioneSoc, multiLine), {},
                      false);
    // Only the first alias is passed on, though a search by alias looks at all of them.
    if (!c.Alias.empty())
        AddRecapitoUnique(lists[Alias], 0, c.Alias.front(), {}, false);
    AddRecapitoUnique(lists[Titolo], 0, c.Titolo, {}, false);
}

bool anyContains(const TVLArrayString& values, const AnsiString& upper)
{
    // The needle must already be in upper case, as only the values are converted here.
    return std::any_of(values.begin(), values.end(),
                       [&](const AnsiString& v) { return upper1252(v).find(upper) != AnsiString::npos; });
}

bool matches(const TArContattiEle& c, int kind, const AnsiString& upper)
{
    // The address and town kinds fall to the default; ExtRubSearchContenuto turns them away before
    // it gets here.
    switch (kind) {
    case TipoRicerca::Nome:
        return upper1252(c.Nome).find(upper) != AnsiString::npos ||
               upper1252(c.NomeSocieta).find(upper) != AnsiString::npos;
    case TipoRicerca::Alias: return anyContains(c.Alias, upper);
    case TipoRicerca::EMail: return anyContains(c.EMail, upper) || anyContains(c.EMailSoc, upper);
    case TipoRicerca::Fax: return anyContains(c.Fax, upper) || anyContains(c.FaxSoc, upper);
    case TipoRicerca::Cellulare: return anyContains(c.Cellulari, upper) || anyContains(c.CellulariSoc, upper);
    default: return false;
    }
}

const AnsiString& first(const TArRecapito& list)
{
    // The function returns a reference, so an empty list needs a lasting empty text to refer to. A
    // non-empty result is valid only as long as the list itself.
    static const AnsiString none;
    return list.empty() ? none : list.front().Recapito;
}

} // namespace

// --- Statements ----------------------------------------------------------------------------------

TExtRubStatement ExtRubSearchSql(const TExtRubEle& e, int kind, const AnsiString& text, const AnsiString& where,
                                 const AnsiString& from)
{
    TExtRubStatement st;
    AnsiString select = e.MainTab.StrSelect;
    // Clauses for mapped kinds collect in body, while the name clause or the "finds nothing"
    // clause goes into condition. At most one of the two is filled before the caller's where is
    // added.
    AnsiString body;
    AnsiString condition;
    // With "%" as strJolly the text ros is bound as %ros%.
    const AnsiString pattern = e.strJolly + text + e.strJolly;
    if (!text.empty()) {
        kind = NormalizeTipoRicerca(kind);
        if (kind == TipoRicerca::Nome) {
            condition = "(" + likeClause(e, e.MainTab.Campi.front().NomeCampo) + ")";
            st.Values.push_back(pattern);
        } else {
            // Kind 0 was handled above, so kind 4 reads element 3, Email. The index stays in range
            // only because NormalizeTipoRicerca has limited the kind to 0..6.
            const std::int32_t fieldKind = kindFields[static_cast<std::size_t>(kind - 1)];
            std::vector<AnsiString> extraTables;
            bool any = false;
            for (const TExtRubQuery& t : e.Tabelle)
                for (const TExtRubField& f : t.Campi) {
                    if (f.Tipo != fieldKind)
                        continue;
                    any = true;
                    if (!body.empty())
                        body += " OR ";
                    if (t.CondJoin.empty()) {
                        body += likeClause(e, f.NomeCampo);
                    } else {
                        const AnsiString ref = ExtRubTableRef(e, t.NomeTabella);
                        // Two mappings of the same joined table must name it only once in the FROM
                        // part; each still gets its own clause.
                        if (std::none_of(extraTables.begin(), extraTables.end(),
                                         [&](const AnsiString& n) { return orv::chars::sameText1252(n, ref); }))
                            extraTables.push_back(ref);
                        // The join condition sits inside the same brackets as its LIKE, so it
                        // restricts only its own alternative of the OR chain. The record's key is
                        // written as a column here and adds no value to bind.
                        body += "(" + joinedToMain(e, t.CondJoin) + " AND " + likeClause(e, f.NomeCampo) + ")";
                    }
                    // One value per LIKE, pushed in the order the clauses are written, keeps
                    // Values in step with the '?' marks.
                    st.Values.push_back(pattern);
                }
            // StrSelect has to end with its table list, because further tables are appended after
            // a comma.
            for (const AnsiString& table : extraTables)
                select += ", " + table;
            // A kind the book does not map must find nothing; without this clause the statement
            // would return the whole book.
            if (!any)
                condition = "(1=0)";
        }
    }

    const AnsiString& order = e.MainTab.StrOrder;
    if (!where.empty()) {
        // The test sees the joined tables added above, so a table text already present is not
        // appended twice. No separator is inserted, so from must bring its own.
        if (!from.empty() && !orv::str::containsText(select, from))
            select += from;
        // AND binds tighter than OR: without the brackets, "a OR b AND where" would apply the
        // caller's part to b alone.
        if (!body.empty())
            body = "(" + body + ") AND ";
        body += "(" + joinedToMain(e, where) + ")";
        st.Sql = select + " WHERE " + body + (condition.empty() ? AnsiString() : " AND " + condition) + order;
    } else if (!body.empty()) {
        st.Sql = select + " WHERE " + body + order;
    } else if (!condition.empty()) {
        st.Sql = select + " WHERE " + condition + order;
    } else {
        st.Sql = select + order;
    }
    return st;
}

TExtRubStatement ExtRubJoinSql(const TExtRubEle& e, const TExtRubQuery& t, const AnsiString& idMaster)
{
    TExtRubStatement st;
    AnsiString cond = t.CondJoin;
    // The marker is replaced together with its quotes, since a quoted '?' would be plain text and
    // not a bound mark. The value is added only when there is a mark to take it: T.IdC='@@ID@@'
    // becomes T.IdC=? with one value.
    if (findKeyMarker(e, cond).at != AnsiString::npos) {
        cond = replaceKey(e, cond, "?");
        st.Values.push_back(idMaster);
    }
    st.Sql = t.StrSelect + " WHERE " + cond + t.StrOrder;
    return st;
}

std::vector<AnsiString> ExtRubXBaseSearchFields(const TExtRubEle& e, int kind)
{
    // An empty result means that the book has no mapping of this kind. Fields are compared by name
    // alone, so the same field name in two tables is listed once.
    kind = NormalizeTipoRicerca(kind);
    if (kind == TipoRicerca::Nome)
        return {e.MainTab.Campi.front().NomeCampo};
    const std::int32_t fieldKind = kindFields[static_cast<std::size_t>(kind - 1)];
    std::vector<AnsiString> fields;
    for (const TExtRubQuery& t : e.Tabelle)
        for (const TExtRubField& f : t.Campi)
            if (f.Tipo == fieldKind &&
                std::none_of(fields.begin(), fields.end(),
                             [&](const AnsiString& n) { return orv::chars::sameText1252(n, f.NomeCampo); }))
                fields.push_back(f.NomeCampo);
    return fields;
}

// --- Lists ---------------------------------------------------------------------------------------

void AddRecapitoUnique(TArRecapito& list, std::int32_t tipo, const AnsiString& value, const AnsiString& note,
                       bool predefinito)
{
    if (orv::chars::isBlankText(value))
        return;
    // The comparison is exact, so two spellings that differ in case both stay. For a value already
    // present the first type and note are kept and only the default mark can change.
    auto it = std::find_if(list.begin(), list.end(), [&](const TRecapito& r) { return r.Recapito == value; });
    if (it == list.end()) {
        list.push_back({tipo, value, note, false, false});
        // The iterator is taken again because push_back may have moved the elements.
        it = list.end() - 1;
    }
    if (predefinito) {
        // Clearing all marks first leaves a single default: if A was the default and B arrives as
        // one, only B keeps the mark.
        for (TRecapito& r : list)
            r.Predefinito = false;
        it->Predefinito = true;
    }
}

AnsiString FormatIndirizzoFromLists(const TArRecapito& street, const TArRecapito& town, const TArRecapito& country,
                                   bool multiLine)
{
    const AnsiString separator = multiLine ? "\r\n" : " - ";
    AnsiString text = first(town);
    // The town is already in text, so the street goes in front of it. Street "Rue A 1", town
    // "Lyon" and country "Francia" give "Rue A 1 - Lyon - Francia" on one line.
    if (const AnsiString& s = first(street); !s.empty())
        text = text.empty() ? s : s + separator + text;
    if (const AnsiString& c = first(country); !c.empty() && upper1252(c) != "ITALIA")
        text = text.empty() ? c : text + separator + c;
    return text;
}

// --- Searching -----------------------------------------------------------------------------------

int ExtRubSearchDescrittore(TArExtRub& books, int book, int kind, const AnsiString& text, const AnsiString& where,
                            const AnsiString& from, QWidget* owner)
{
    TExtRubEle& e = entry(books, book);
    // Dropped before anything can fail, so that no accessor reads rows of an earlier search.
    e.MainTab.Rows.reset();
    if (!e.Conn)
        return 0;
    try {
        if (ExtRubXBaseConn* x = e.XBase()) {
            std::vector<AnsiString> fields;
            if (!text.empty()) {
                fields = ExtRubXBaseSearchFields(e, kind);
                // A kind that the book does not map finds nothing, as in an SQL book.
                if (fields.empty())
                    return 0;
            }
            // The connection gets the text already in upper case, whereas an SQL book gets it as
            // typed and folds it in the statement.
            x->RunQuery(where, upper1252(text), fields);
            return x->RecordCount();
        }
        const TExtRubStatement st = ExtRubSearchSql(e, kind, text, where, from);
        e.MainTab.Rows = e.Conn->Select(st.Sql, st.Values);
        return e.MainTab.Rows->RecordCount();
    } catch (const EOrvanto& error) {
        e.MainTab.Rows.reset();
        AppMessageBox(ExtRubConnError(e, error.message()), MsgBoxFlags::Error, owner);
        return 0;
    }
}

bool ExtRubCaricaContenuto(TExtRubEle& e, TMySQLClient* conn, QWidget* owner)
{
    // Contents are read once per entry. A repeated call leaves the search result and the current
    // row as they are.
    if (e.Caricata)
        return false;
    // Risultato points into Contenuto, so it is emptied before the contents are replaced;
    // otherwise its pointers would dangle.
    e.Risultato.clear();
    e.RigaCorrente = 0;
    if (e.Tipo >= 1 && e.Tipo <= 8) {
        LoadPseudoRubrica(e.Tipo, {}, e.Contenuto, owner);
    } else if (e.Tipo == ExtRubTipo::Account) {
        e.Contenuto = TArRubrica{};
        TArAccountInterni accounts;
        LeggiAccountInterni(conn, InternalAccounts::AllButRedirected, accounts);
        for (const TAccountInternoEle& a : accounts) {
            TArContattiEle& c = e.Contenuto.Contatti.emplace_back();
            c.Nome = a.NomeMittente;
            c.EMail.push_back(a.Indirizzo);
        }
    } else {
        return false;
    }
    // Set last, so a load that ends in an exception is tried again at the next call.
    e.Caricata = true;
    return true;
}

int ExtRubSearchContenuto(TExtRubEle& e, const TExtRubNodo& nodo, int kind, const AnsiString& text, QWidget* owner)
{
    e.Risultato.clear();
    e.RigaCorrente = 0;
    const TArRubrica& book = e.Contenuto;
    // The node only decides which contact arrays are scanned; one loop below handles them all. An
    // index outside the groups or lists adds no array and so gives 0 rows.
    std::vector<const TArContatti*> arrays;
    switch (nodo.Where) {
    case TExtRubNodo::Kind::Gruppo:
        if (nodo.Index >= 0 && static_cast<std::size_t>(nodo.Index) < book.Gruppi.size())
            arrays.push_back(&book.Gruppi[static_cast<std::size_t>(nodo.Index)].Contatti);
        break;
    case TExtRubNodo::Kind::Lista:
        if (nodo.Index >= 0 && static_cast<std::size_t>(nodo.Index) < book.Liste.size())
            arrays.push_back(&book.Liste[static_cast<std::size_t>(nodo.Index)].Membri);
        break;
    case TExtRubNodo::Kind::Rubrica:
        arrays.push_back(&book.Contatti);
        // A search covers the groups too; the lists are searched only from their own nodes.
        if (!text.empty())
            for (const TArGruppiEle& g : book.Gruppi)
                arrays.push_back(&g.Contatti);
        break;
    }
    kind = NormalizeTipoRicerca(kind);
    // Without a text the kind does not matter, so browsing a node works under these two kinds as
    // well.
    if (!text.empty() && (kind == TipoRicerca::Indirizzo || kind == TipoRicerca::Localita)) {
        AppMessageBox(RicercaNonGestita, MsgBoxFlags::Error, owner);
        return 0;
    }
    const AnsiString upper = upper1252(text);
    for (const TArContatti* a : arrays)
        for (const TArContattiEle& entryEle : *a) {
            // The address of the resolved contact is stored, so ResolveContatto must return a
            // reference to lasting data and Contenuto must stay unchanged while the result is in
            // use. Repeats are not removed: a contact reached through two arrays gives two rows.
            const TArContattiEle& c = ResolveContatto(book, entryEle);
            if (text.empty() || matches(c, kind, upper))
                e.Risultato.push_back(&c);
        }
    return static_cast<int>(e.Risultato.size());
}

// --- Rows ----------------------------------------------------------------------------------------

void ExtRubGotoRow(TArExtRub& books, int book, int row)
{
    TExtRubEle& e = entry(books, book);
    // xBase is tested before Conn because such a book has a connection too but leaves MainTab.Rows
    // null; the other order would end in the error of mainRows.
    if (ExtRubXBaseConn* x = e.XBase()) {
        x->GotoRecord(row);
        return;
    }
    if (e.Conn) {
        mainRows(e).GotoRow(row);
        return;
    }
    if (row < 1 || static_cast<std::size_t>(row) > e.Risultato.size())
        throw EOrvanto(fuoriIntervallo);
    // Row 1 for the caller is element 0 of Risultato.
    e.RigaCorrente = row - 1;
}

AnsiString ExtRubIDMaster(TArExtRub& books, int book)
{
    TExtRubEle& e = entry(books, book);
    // Contacts held in memory have no key, and a descriptor may name none; both give an empty
    // text, not an error.
    if (!e.Conn || e.CampoIDMaster.empty())
        return {};
    if (ExtRubXBaseConn* x = e.XBase())
        return trim(x->FieldValue(0, e.CampoIDMaster));
    return trim(mainRows(e).Value(resultColumn(e.CampoIDMaster)));
}

AnsiString ExtRubNome(TArExtRub& books, int book)
{
    TExtRubEle& e = entry(books, book);
    if (ExtRubXBaseConn* x = e.XBase())
        return trim(x->FieldValue(0, e.MainTab.Campi.front().NomeCampo));
    // The select text must deliver the display name under the column name Nome.
    if (e.Conn)
        return trim(mainRows(e).Value("Nome"));
    return currentContact(e).Nome;
}

bool ExtRubUsaEmailDitta(TArExtRub& books, int book)
{
    TExtRubEle& e = entry(books, book);
    // Conn is tested first because a descriptor book has no current contact to ask, and
    // currentContact would throw. Such a book therefore never puts the company first.
    return !e.Conn && currentContact(e).UsaEmailDitta;
}

AnsiString ExtRubGroupName(TArExtRub& books, int book)
{
    TExtRubEle& e = entry(books, book);
    return e.Conn ? AnsiString() : currentContact(e).NomeGruppo;
}

AnsiString ExtRubNomeSocieta(TArExtRub& books, int book)
{
    TExtRubEle& e = entry(books, book);
    return e.Conn ? AnsiString() : trim(currentContact(e).NomeSocieta);
}

TExtRubRecapiti ReadExtRubRecapiti(TArExtRub& books, int book, bool multiLine)
{
    TExtRubEle& e = entry(books, book);
    TExtRubRecapiti lists{};
    if (!e.Conn) {
        readContactLists(currentContact(e), multiLine, lists);
        return lists;
    }
    if (ExtRubXBaseConn* x = e.XBase())
        readXBaseLists(e, *x, lists);
    else
        readSqlLists(e, lists);
    // The default of each list comes first.
    for (TArRecapito& list : lists) {
        const auto it = std::find_if(list.begin(), list.end(), [](const TRecapito& r) { return r.Predefinito; });
        // A swap, not a rotation: with C as the default, A, B, C becomes C, B, A. Code that takes
        // only the first entry thereby gets the default.
        if (it != list.end() && it != list.begin())
            std::iter_swap(list.begin(), it);
    }
    return lists;
}

TContattoCells ExtRubRowCells(TArExtRub& books, int book, int row)
{
    // Looked up outside the try because the handler needs the entry to build its message; a bad
    // index is therefore reported without the connection text.
    TExtRubEle& e = entry(books, book);
    AnsiString group, name, company;
    bool companyFirst = false;
    TExtRubRecapiti lists;
    try {
        // Must come before the accessors, which would otherwise fill the cells from the row that
        // was current before.
        ExtRubGotoRow(books, book, row);
        group = ExtRubGroupName(books, book);
        name = ExtRubNome(books, book);
        company = ExtRubNomeSocieta(books, book);
        lists = ReadExtRubRecapiti(books, book, false);
        companyFirst = ExtRubUsaEmailDitta(books, book);
    } catch (const EOrvanto& error) {
        throw EOrvanto(ExtRubConnError(e, error.message()));
    }
    using namespace ListaExtRub;
    TContattoCells cells;
    cells[ContattiCol::Gruppo] = group;
    cells[ContattiCol::Nome] = company.empty() ? name : name + " (" + company + ")";
    cells[ContattiCol::Indirizzo] = FormatIndirizzoFromLists(lists[Via], lists[Localita], lists[Nazione], false);
    cells[ContattiCol::Alias] = first(lists[Alias]);
    cells[ContattiCol::Telefoni] = FormatRecapitiCell(lists[Telefoni], lists[TelefoniSoc], -1, -1, companyFirst);
    cells[ContattiCol::EMail] = FormatRecapitiCell(lists[EMail], lists[EMailSoc], -1, -1, companyFirst);
    cells[ContattiCol::Fax] = FormatRecapitiCell(lists[Fax], lists[FaxSoc], -1, -1, companyFirst);
    cells[ContattiCol::Cellulare] = FormatRecapitiCell(lists[Cellulari], lists[CellulariSoc], -1, -1, companyFirst);
    return cells;
}

TRecapitoContatto ExtRubRecipient(TArExtRub& books, int book, int row, int kind)
{
    using namespace ListaExtRub;
    ExtRubGotoRow(books, book, row);
    const bool companyFirst = ExtRubUsaEmailDitta(books, book);
    const TExtRubRecapiti lists = ReadExtRubRecapiti(books, book, true);
    // E-mail is the starting choice, so a kind not listed in the switch delivers to it.
    int own = EMail;
    int company = EMailSoc;
    switch (kind) {
    case -2: own = Telefoni; company = TelefoniSoc; break;
    case TipoRecapito::Fax: own = Fax; company = FaxSoc; break;
    case TipoRecapito::Cellulare: own = Cellulari; company = CellulariSoc; break;
    default: break;
    }
    const TArRecapito& ownList = lists[static_cast<std::size_t>(own)];
    const TArRecapito& companyList = lists[static_cast<std::size_t>(company)];
    TRecapitoContatto out;
    // The flag decides whose name and postal address are used. The other side's list is only a
    // fallback for Primo, so a company without a fax number can get the contact's own number and
    // still keep the company name.
    if (companyFirst) {
        out.Primo = first(companyList);
        out.Nominativo = ExtRubNomeSocieta(books, book);
        out.Indirizzo = FormatIndirizzoFromLists(lists[ViaSoc], lists[LocalitaSoc], lists[NazioneSoc], true);
        out.NomeContatto = ExtRubNome(books, book);
        if (out.Primo.empty())
            out.Primo = first(ownList);
    } else {
        out.Primo = first(ownList);
        out.Nominativo = ExtRubNome(books, book);
        out.Indirizzo = FormatIndirizzoFromLists(lists[Via], lists[Localita], lists[Nazione], true);
        if (out.Primo.empty())
            out.Primo = first(companyList);
    }
    // The title takes a line of its own above the name, and is left out when there is no name to
    // follow it.
    if (!out.Nominativo.empty() && !lists[Titolo].empty())
        out.Nominativo = lists[Titolo].front().Recapito + "\r\n" + out.Nominativo;
    // Holds just the chosen entry, not the rest of the list, and is filled even when both lists
    // were empty.
    out.Tutti.push_back(out.Primo);
    return out;
}
