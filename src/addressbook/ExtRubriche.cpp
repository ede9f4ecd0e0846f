/*
 * Finds ".rub" files, tells marker files from descriptors, and turns each descriptor into an open
 * book with its SQL texts ready. OpenExtRubriche drives the work: it lists the files, and
 * OpenExtRub then reads, checks and connects each descriptor. ReadExtRubDescriptor must run before
 * BuildExtRubSelects, which rewrites the order texts that the reading stored. The steps share one
 * TExtRubEle, which keeps the descriptor's values, the connection and the results. Failures are
 * shown in a message box and the book is left out; CloseExtRubriche ends the life of the whole
 * list.
 */
#include "ExtRubriche.h"

#include "AppMessageBox.h"
#include "ContactSources.h"
#include "Errors.h"
#include "IniFile.h"
#include "LocalSettings.h"
#include "RubricheComandi.h"
#include "SharedHelpers.h"
#include "TextChars.h"
#include "Win1252.h"

#include <algorithm>
#include <array>
#include <map>
#include <system_error>

namespace {

namespace fs = std::filesystem;
using orv::str::containsText;

// Sections of one kind are numbered without gaps; the ceiling only stops a generated file from
// making the reading endless.
constexpr int maxSectionNumber = 10000;

struct KindSection {
    const char* name;
    std::int32_t kind;
};
// In this order: aliases are numbered over all Tel sections first, then Email and so on.
constexpr std::array<KindSection, 9> kindSections = {{
    {"Tel", ExtRubCampo::Tel},
    {"Email", ExtRubCampo::Email},
    {"Fax", ExtRubCampo::Fax},
    {"Cell", ExtRubCampo::Cell},
    {"Indirizzo", ExtRubCampo::Indirizzo},
    {"Localita", ExtRubCampo::Localita},
    {"Nazione", ExtRubCampo::Nazione},
    {"Alias", ExtRubCampo::Alias},
    {"Titolo", ExtRubCampo::Titolo},
}};

// The position gives the kind: index 0 is kind 1 and index 7 is kind 8. LoadPseudoRubrica relies
// on four names per program in the same filter order, so reordering them changes what a marker
// file loads.
constexpr std::array<const char*, 8> pseudoNames = {
    "Outlook",         "Outlook e-mail",         "Outlook fax",         "Outlook SMS",
    "Outlook Express", "Outlook Express e-mail", "Outlook Express fax", "Outlook Express SMS",
};

// A missing section or key reads as empty text, so callers cannot tell "absent" from "present but
// empty" and treat both alike.
AnsiString readKey(const IniDocument& ini, std::string_view section, std::string_view key)
{
    return ini.value(section, key).value_or(AnsiString());
}

// A non-empty text with "(" in front unless it begins with one and ")" at the end unless it ends
// with one.
AnsiString parenthesized(AnsiString text)
{
    // Empty must stay empty, not become "()", because later code takes an empty condition to mean
    // that there is none.
    if (text.empty())
        return text;
    // The two ends are completed independently: "A=B" gives "(A=B)", and "(A=B" only gains the
    // closing one.
    if (text.front() != '(')
        text.insert(text.begin(), '(');
    if (text.back() != ')')
        text.push_back(')');
    return text;
}

bool isAnyOrder(const AnsiString& order)
{
    return order == "*";
}

// The field tables made so far, found by table and join (upper case) so that a descriptor with
// thousands of field sections is read in time linear in its size. Within one table and join the
// first table in file order is taken whose order equals the section's (ignoring case) or is "*",
// or the first one when the section's order is "*".
class FieldTables {
public:
    // Keeps a reference and remembers positions in the vector, so nothing else may add or remove
    // tables while this object is in use.
    explicit FieldTables(TArExtRubQuery& tables) : m_tables(tables) {}

    // The field table that a section with these values joins, or a new one.
    TExtRubQuery& join(const AnsiString& nomeTabella, const AnsiString& condJoin, const AnsiString& order)
    {
        // The first use of a table and join pair creates an empty group, recognised below by its
        // first still being npos.
        Group& g = m_groups[{orv::chars::upper1252(nomeTabella), orv::chars::upper1252(condJoin)}];
        const bool anyOrder = isAnyOrder(order);
        const std::string key = anyOrder ? std::string() : orv::chars::upper1252(order);
        if (g.first != npos) {
            if (anyOrder)
                return m_tables[g.first];
            // Only the first table of a group can still take any order: a later one is made only
            // when no table took the section.
            if (g.firstTakesAnyOrder) {
                // The first concrete order fixes the order of a table made with "*". Sections with
                // orders "*", "A", "*", "B" give table 0 to the first three, with order "A", and a
                // new table 1 to the last.
                g.firstTakesAnyOrder = false;
                g.byOrder.emplace(key, g.first);
                m_tables[g.first].StrOrder = order;
                return m_tables[g.first];
            }
            if (const auto same = g.byOrder.find(key); same != g.byOrder.end())
                return m_tables[same->second];
        }
        // The position is stored rather than a pointer, since emplace_back may move the tables.
        // For the same reason the returned reference holds only until the next join.
        const std::size_t at = m_tables.size();
        TExtRubQuery& t = m_tables.emplace_back();
        t.NomeTabella = nomeTabella;
        t.CondJoin = condJoin;
        t.StrOrder = order;
        if (g.first == npos) {
            g.first = at;
            g.firstTakesAnyOrder = anyOrder;
        }
        // A "*" table gets no entry here; it is entered under its real order when a later section
        // supplies one.
        if (!anyOrder)
            g.byOrder.emplace(key, at);
        return t;
    }

private:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    struct Group {
        std::size_t first = npos;
        bool firstTakesAnyOrder = false;
        std::map<std::string, std::size_t> byOrder;   // the first table of each order
    };
    TArExtRubQuery& m_tables;
    std::map<std::pair<std::string, std::string>, Group> m_groups;
};

// Walks the kinds in the order of kindSections and lets FieldTables decide which table each
// section's field goes to, so fields of different kinds can share one table and one query.
void readFieldSections(const IniDocument& ini, TExtRubEle& e)
{
    // Counts over all kinds and tables, which keeps aliases unique in the book: two Tel sections
    // and one Email section give C1, C2 and C3.
    int alias = 1;
    FieldTables tables(e.Tabelle);
    for (const KindSection& k : kindSections) {
        for (int n = 1; n <= maxSectionNumber; ++n) {
            const std::string section = std::string("Campo") + k.name + std::to_string(n);
            // The first missing number ends the kind: with CampoTel1 and CampoTel3 only the first
            // is read.
            if (!ini.hasSection(section))
                break;
            TExtRubQuery& t = tables.join(readKey(ini, section, "NomeTabella"),
                                          parenthesized(readKey(ini, section, "CondJoin")),
                                          readKey(ini, section, "strOrderBy"));
            // Several sections may share this table, so for each of these three values the first
            // non-empty text wins and later ones are ignored.
            if (t.NomeTabellaMaster.empty())
                t.NomeTabellaMaster = readKey(ini, section, "NomeTabellaMaster");
            if (t.NomeTag.empty())
                t.NomeTag = readKey(ini, section, "NomeTag");
            if (t.TagJoin.empty())
                t.TagJoin = readKey(ini, section, "TagJoin");
            TExtRubField& f = t.Campi.emplace_back();
            f.NomeCampo = readKey(ini, section, "NomeCampo");
            f.CondPredef = parenthesized(readKey(ini, section, "CondPredef"));
            f.Tipo = k.kind;
            f.Alias = "C" + std::to_string(alias++);
            f.NomeCampoNote = readKey(ini, section, "NomeCampoNote");
            // Only "S", in either case and with blanks around it, sets the flag; an absent key
            // leaves it false.
            f.IsPredef = orv::chars::sameTextAscii(orv::chars::trimBlanks(readKey(ini, section, "IsPredef")), "S");
        }
    }
}

void readLists(const IniDocument& ini, TExtRubEle& e)
{
    for (int n = 1; n <= maxSectionNumber; ++n) {
        const std::string section = "ListaDistr" + std::to_string(n);
        if (!ini.hasSection(section))
            break;
        TExtRubListaDistr l;
        l.Nome = readKey(ini, section, "Nome");
        // A section without a name is passed over but does not end the numbering, so the lists
        // after it are still read.
        if (l.Nome.empty())
            continue;
        l.CondFiltro = parenthesized(readKey(ini, section, "CondFiltro"));
        l.CondJoin = parenthesized(readKey(ini, section, "CondJoin"));
        l.NomeTabella = readKey(ini, section, "NomeTabella");
        // The table is kept only when a condition joins it and it differs from the main table.
        // This compares with MainTab, which must therefore be read first.
        if (l.CondJoin.empty() || orv::chars::sameText1252(l.NomeTabella, e.MainTab.NomeTabella))
            l.NomeTabella.clear();
        e.Liste.push_back(std::move(l));
    }
}

void readRelations(const IniDocument& ini, TExtRubEle& e)
{
    for (int n = 1; n <= maxSectionNumber; ++n) {
        const std::string section = "Relazione" + std::to_string(n);
        if (!ini.hasSection(section))
            break;
        TExtRubRelazione r;
        // Skipped sections make the vector position differ from the section number, and checkXBase
        // needs the real number for its message.
        r.Numero = n;
        r.NomeTabella = readKey(ini, section, "NomeTabella");
        if (r.NomeTabella.empty())
            continue;   // the connector ignores a relation without a table
        r.TagJoin = readKey(ini, section, "TagJoin");
        // Kept as written, without the added parentheses that the joins of field tables and lists
        // get.
        r.CondJoin = readKey(ini, section, "CondJoin");
        r.TipoJoin = readKey(ini, section, "TipoJoin");
        e.Relazioni.push_back(std::move(r));
    }
}

AnsiString dquoted(const AnsiString& text)
{
    return "\"" + text + "\"";
}

// The column expression of a mapped field: a name with a table, or any name of a CSV book, stands
// as it is; other names get their table in front.
AnsiString columnExpr(const TExtRubEle& e, const AnsiString& nomeTabella, const AnsiString& nomeCampo,
                      const AnsiString& alias)
{
    // With table Clienti, field Tel and alias C1 the result is "Clienti.Tel AS C1"; a field
    // written "Altri.Tel" gives "Altri.Tel AS C1" whatever the table.
    if (nomeCampo.find('.') != AnsiString::npos || e.IsCsv)
        return nomeCampo + " AS " + alias;
    return nomeTabella + "." + nomeCampo + " AS " + alias;
}

// The columns of an ORDER BY list: directions removed, split at commas and blanks, double quotes
// grouping an item (and dropped).
std::vector<AnsiString> orderColumns(const AnsiString& orderBy)
{
    // The directions go first because the split at blanks would otherwise turn them into items:
    // "Cognome DESC, Nome" gives Cognome and Nome.
    const AnsiString text = orv::str::replaceText(orv::str::replaceText(orderBy, " DESC", ""), " ASC", "");
    std::vector<AnsiString> items;
    AnsiString item;
    bool inQuotes = false;
    // Empty pieces are dropped, so a comma followed by a blank, which flushes twice, adds no empty
    // item.
    auto flush = [&] {
        AnsiString t = orv::chars::trim(item);
        if (!t.empty())
            items.push_back(std::move(t));
        item.clear();
    };
    for (const char c : text) {
        if (c == '"') {
            inQuotes = !inQuotes;
            continue;
        }
        if (!inQuotes && (c == ',' || orv::chars::isBlank(c)))
            flush();
        else
            item.push_back(c);
    }
    // The last item has no separator after it and would be lost without this call.
    flush();
    return items;
}

// Describes the whole book to the connector: the main table is always the first entry and the
// field tables follow in the order of e.Tabelle, so entry 1 is field table 0.
ExtRubXBaseBook xbaseSpec(const TExtRubEle& e)
{
    ExtRubXBaseBook book;
    book.Folder = e.DBPath;
    auto add = [&book](const TExtRubQuery& q) {
        ExtRubXBaseTable& t = book.Tables.emplace_back();
        for (const TExtRubField& f : q.Campi)
            t.Fields.push_back(f.NomeCampo);
        t.NomeTabella = q.NomeTabella;
        t.NomeTabellaMaster = q.NomeTabellaMaster;
        t.CondJoin = q.CondJoin;
        t.NomeTag = q.NomeTag;
        t.TagJoin = q.TagJoin;
    };
    add(e.MainTab);
    for (const TExtRubQuery& q : e.Tabelle)
        add(q);
    for (const TExtRubRelazione& r : e.Relazioni)
        book.Relations.push_back({r.NomeTabella, r.TagJoin, r.TipoJoin, r.CondJoin});
    return book;
}

// The tables a CSV book's statements may name: the main table, the field tables with their
// master tables, and the lists' tables.
std::vector<AnsiString> csvTables(const TExtRubEle& e)
{
    // Names go in as the descriptor gave them, so the result can hold duplicates and also empty
    // texts, for instance for a field table without a master table.
    std::vector<AnsiString> tables{e.MainTab.NomeTabella};
    for (const TExtRubQuery& q : e.Tabelle) {
        tables.push_back(q.NomeTabella);
        tables.push_back(q.NomeTabellaMaster);
    }
    for (const TExtRubListaDistr& l : e.Liste)
        tables.push_back(l.NomeTabella);
    return tables;
}

// Connects the book of kind 0 as its descriptor says (raises the source's text).
std::unique_ptr<ExtRubDataSource> connectSql(const TExtRubEle& e)
{
    // The order of the tests is the order of precedence: a CSV book ignores strConn and Driver,
    // and strConn wins over Driver.
    if (e.IsCsv)
        return OpenCsvExtRub({e.DBPath, e.ExProps, csvTables(e)});
    if (!e.strConn.empty())
        return OpenOdbcExtRub(e.strConn);
    if (!e.Driver.empty())
        return OpenOdbcExtRub("Driver=" + e.Driver);
    // A provider string of the other system names a component that does not exist here.
    throw EOrvanto("Provider " + e.ProviderADO +
                   " non disponibile su questo sistema: indicare nel descrittore una connessione ODBC (strConn o "
                   "Driver).");
}

void showError(const AnsiString& text, QWidget* owner)
{
    AppMessageBox(text, MsgBoxFlags::Error, owner);
}

// The xBase checks that follow the connection: the ending of the first error, or empty.
AnsiString checkXBase(const TExtRubEle& e)
{
    // The first failing test decides the message: main table, then relations, then field tables. A
    // field table without CondJoin needs no TagJoin.
    if (e.MainTab.NomeTag.empty())
        return ": è necessario specificare un nome di tag per la tabella " + dquoted(e.MainTab.NomeTabella);
    for (const TExtRubRelazione& r : e.Relazioni)
        if (r.TagJoin.empty() || r.CondJoin.empty())
            return ": parametri mancanti per la relazione " + dquoted("Relazione" + std::to_string(r.Numero));
    for (const TExtRubQuery& t : e.Tabelle)
        if (!t.CondJoin.empty() && t.TagJoin.empty())
            return ": è necessario specificare un TagJoin per la tabella " + dquoted(t.NomeTabella);
    return {};
}

// Drops the results before the connection they came from. Calling it on a book that is not open
// does nothing, and the descriptor's values stay. As it is noexcept, an exception leaving Close
// would end the program.
void closeBook(TExtRubEle& e) noexcept
{
    e.MainTab.Rows.reset();
    for (TExtRubQuery& t : e.Tabelle)
        t.Rows.reset();
    if (e.Conn) {
        e.Conn->Close();
        e.Conn.reset();
    }
}

AnsiString fileNameOf(const fs::path& path)
{
    return orv::text::utf8ToWin1252(path.filename().string());
}

} // namespace

AnsiString ExtRubBookError(const TExtRubEle& e, const AnsiString& ending)
{
    return "Rubrica esterna " + dquoted(e.NomeRubrica) + ending;
}

AnsiString ExtRubConnError(const TExtRubEle& e, const AnsiString& text)
{
    return "Rubrica esterna " + dquoted(e.NomeRubrica) + ":\r\n" + text;
}

AnsiString ExtRubTableRef(const TExtRubEle& e, const AnsiString& nomeTabella)
{
    // Depends on IsCsv, so it gives the right form only after ReadExtRubDescriptor has set it. An
    // empty name stays empty, which lets callers test for "no table" afterwards.
    return e.IsCsv && !nomeTabella.empty() ? CsvTableRef(nomeTabella) : nomeTabella;
}

void ListExtRubFiles(TArExtRub& list)
{
    const fs::path folder = GetAppDataFolder();
    if (folder.empty())
        return;
    std::vector<fs::path> files;
    std::error_code ec;
    // The error_code forms keep a missing or unreadable folder from throwing: the loop ends and
    // the files found so far are still used.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        // Each entry has its own error code, so a file whose type cannot be read is skipped
        // without ending the loop.
        if (!it->is_regular_file(typeError))
            continue;
        const std::string ext = it->path().extension().string();
        if (orv::chars::sameTextAscii(ext, ".rub"))
            files.push_back(it->path());
    }
    // Directory order is unspecified, so sorting gives the books a stable order. Names differing
    // only in ASCII case are ordered by their exact spelling, which keeps the result the same on
    // every run.
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        const std::string la = orv::chars::lowerAscii(a.filename().string());
        const std::string lb = orv::chars::lowerAscii(b.filename().string());
        return la != lb ? la < lb : a.filename() < b.filename();
    });
    // Entries are appended, so an accounts entry already in the list keeps index 0.
    for (fs::path& file : files) {
        TExtRubEle& e = list.emplace_back();
        e.FileName = std::move(file);
    }
}

bool IsPseudoRubricaFile(TExtRubEle& entry)
{
    const AnsiString name = fileNameOf(entry.FileName);
    // Whole names are compared, so "Outlook fax.rub" at index 2 gives kind 3 and is not mistaken
    // for plain "Outlook.rub". Without a match the entry is left unchanged.
    for (std::size_t i = 0; i < pseudoNames.size(); ++i)
        if (orv::chars::sameText1252(name, AnsiString(pseudoNames[i]) + ".rub")) {
            entry.NomeRubrica = pseudoNames[i];
            entry.Tipo = static_cast<std::uint8_t>(i + 1);
            return true;
        }
    return false;
}

AnsiString PseudoRubricaName(int kind)
{
    // Clears the top bit of a byte-sized kind: 0x83 becomes 3 and gives "Outlook fax", while 0 and
    // 9 give an empty text.
    const int k = kind & 0x7F;
    return k >= 1 && k <= 8 ? AnsiString(pseudoNames[static_cast<std::size_t>(k - 1)]) : AnsiString();
}

void ReadExtRubDescriptor(const IniDocument& ini, TExtRubEle& e)
{
    // Step 1: the general parameters.
    e.Tipo = ExtRubTipo::Descrittore;
    const char* general = "ParametriGenerali";
    e.NomeRubrica = readKey(ini, general, "NomeRubrica");
    e.strConn = readKey(ini, general, "strConn");
    e.Driver = readKey(ini, general, "Driver");
    e.ProviderADO = readKey(ini, general, "ProviderADO");
    e.DBPath = readKey(ini, general, "DBPath");
    e.ExProps = readKey(ini, general, "ExProps");
    e.Username = readKey(ini, general, "Username");
    e.Password = readKey(ini, general, "Password");
    e.strJolly = readKey(ini, general, "strJolly");
    if (e.strJolly.empty())
        e.strJolly = "%";
    const AnsiString upper = readKey(ini, general, "strUpperFunc");
    // A function name UPPER gives "UPPER(" and ")". With no function both parts are empty, so they
    // can be put around a text in either case.
    e.UpperOpen = upper.empty() ? AnsiString() : upper + "(";
    e.UpperClose = upper.empty() ? AnsiString() : AnsiString(")");

    // Step 2: the main table.
    e.NoJoin = true;
    // A fresh table drops the results, texts and flags of an earlier reading. NoJoin is reset as
    // well because BuildExtRubSelects only ever clears it.
    e.MainTab = TExtRubQuery{};
    const char* name = "CampoNome";
    // The reference stays valid through this function because the main table gets no second field
    // here; main table fields from the Campo sections go to e.Tabelle.
    TExtRubField& display = e.MainTab.Campi.emplace_back();
    display.NomeCampo = readKey(ini, name, "NomeCampo");
    e.MainTab.NomeTabella = readKey(ini, name, "NomeTabella");
    e.MainTab.StrOrder = readKey(ini, name, "strOrderBy");
    e.CampoIDMaster = readKey(ini, name, "CampoIDMaster");
    // Any one of the three signs is enough. It must be settled before the default order below,
    // which depends on it.
    e.IsCsv = containsText(e.ExProps, "text;") || containsText(e.MainTab.NomeTabella, ".csv") ||
              containsText(e.MainTab.NomeTabella, "#csv");
    // Without strOrderBy the book is ordered by its display column: "Clienti.Nome" for an SQL
    // source, just "Nome" for CSV.
    if (e.MainTab.StrOrder.empty())
        e.MainTab.StrOrder = e.IsCsv ? display.NomeCampo : e.MainTab.NomeTabella + "." + display.NomeCampo;
    e.MainTab.NomeTag = readKey(ini, name, "NomeTag");

    // Step 3: field tables, lists, relations.
    e.Tabelle.clear();
    e.Liste.clear();
    e.Relazioni.clear();
    readFieldSections(ini, e);
    readLists(ini, e);
    readRelations(ini, e);
}

// Run it once per reading of the descriptor: it replaces each plain order text with a full ORDER
// BY clause, and a second run would prefix that clause again. On an error the texts may be only
// partly built.
AnsiString BuildExtRubSelects(TExtRubEle& e)
{
    // Step 8: the select lists.
    AnsiString mainList;
    // Adds up to three columns per field, in a fixed order: the value, its default condition and
    // its note. Field Tel with alias C1 can give "Clienti.Tel AS C1, (Tipo=1) AS C1Predef, Nota".
    auto addItems = [&e](AnsiString& list, const TExtRubQuery& t, const TExtRubField& f) {
        AnsiString predef;
        if (!f.CondPredef.empty())
            predef = ", " + f.CondPredef + " AS " + f.Alias + "Predef";
        if (!list.empty())
            list += ", ";
        list += columnExpr(e, t.NomeTabella, f.NomeCampo, f.Alias) + predef;
        if (!f.NomeCampoNote.empty())
            list += ", " + f.NomeCampoNote;
    };
    for (TExtRubQuery& t : e.Tabelle) {
        // A joined table gets a select of its own; a table without a join adds its columns to the
        // main select.
        if (!t.CondJoin.empty()) {
            e.NoJoin = false;
            t.HasQuery = true;
            AnsiString list;
            for (const TExtRubField& f : t.Campi)
                addItems(list, t, f);
            t.StrSelect = "SELECT " + list + " FROM " + ExtRubTableRef(e, t.NomeTabella);
            if (!t.NomeTabellaMaster.empty())
                t.StrSelect += ", " + ExtRubTableRef(e, t.NomeTabellaMaster);
            continue;
        }
        // The main select's FROM names only the main table, so columns of another table without a
        // join would have nowhere to come from.
        if (!orv::chars::sameText1252(t.NomeTabella, e.MainTab.NomeTabella))
            return ": è necessario specificare il parametro CondJoin per la tabella " + dquoted(t.NomeTabella);
        for (const TExtRubField& f : t.Campi)
            addItems(mainList, t, f);
    }

    // Step 9: the main select and the orders.
    const AnsiString mainRef = ExtRubTableRef(e, e.MainTab.NomeTabella);
    AnsiString text = columnExpr(e, mainRef, e.MainTab.Campi.front().NomeCampo, "Nome");
    if (!mainList.empty())
        text += ", " + mainList;
    text += " FROM " + mainRef;
    if (!e.CampoIDMaster.empty()) {
        // SQL databases commonly require the ORDER BY columns of a SELECT DISTINCT to be in its
        // select list, so those not yet in the text are put in front. This needs the plain order
        // text, hence its place before the ORDER BY prefix is added.
        for (const AnsiString& column : orderColumns(e.MainTab.StrOrder))
            if (!containsText(text, column))
                text = column + ", " + text;
        // The identifier is put in last and so becomes the first column. With CampoIDMaster ID and
        // order Clienti.Citta the text is " DISTINCT Clienti.ID, Clienti.Citta, Clienti.Nome AS
        // Nome FROM Clienti".
        text = " DISTINCT " + mainRef + "." + e.CampoIDMaster + ", " + text;
    }
    const AnsiString mainOrder = e.MainTab.StrOrder;
    e.MainTab.StrOrder = mainOrder.empty() ? AnsiString() : " ORDER BY " + mainOrder;
    // A table still marked "*" never met a concrete order, so its query gets no ORDER BY.
    for (TExtRubQuery& t : e.Tabelle)
        t.StrOrder = t.StrOrder.empty() || isAnyOrder(t.StrOrder) ? AnsiString() : " ORDER BY " + t.StrOrder;
    e.MainTab.StrSelect = "SELECT " + text;
    e.MainTab.HasQuery = true;

    // Step 10: joined tables need the main record's identifier.
    if (!e.NoJoin && e.CampoIDMaster.empty())
        return ": è necessario specificare il parametro CampoIDMaster per la tabella " + dquoted(e.MainTab.NomeTabella);
    return {};
}

bool OpenExtRub(int index, TArExtRub& list, QWidget* owner)
{
    if (index < 0 || static_cast<std::size_t>(index) >= list.size())
        return false;
    // A reference into the vector: the list must not grow while the book is being opened.
    TExtRubEle& e = list[static_cast<std::size_t>(index)];
    // Lets an open book be opened again: the old results and connection go before the descriptor's
    // tables are replaced.
    closeBook(e);
    try {
        ReadExtRubDescriptor(orv::ini::loadForReading(e.FileName), e);
    } catch (const EOrvanto& error) {
        // Too large, or not a regular file: the reader's message names the file.
        showError(error.message(), owner);
        return false;
    }
    // Step 4: a file without a name is no book.
    if (e.NomeRubrica.empty())
        return false;

    // Step 5: a connection needs a provider and a source when no string is given.
    if (e.strConn.empty() && e.Driver.empty()) {
        // Both parameters are tested before giving up, so a descriptor lacking both reports both
        // in one attempt.
        bool ok = true;
        if (e.ProviderADO.empty()) {
            showError(ExtRubBookError(e, ": è necessario specificare il parametro ProviderADO"), owner);
            ok = false;
        }
        if (e.DBPath.empty()) {
            showError(ExtRubBookError(e, ": è necessario specificare il parametro DBPath"), owner);
            ok = false;
        }
        if (!ok)
            return false;
    }

    // Step 6: xBase tables through the connector.
    if (e.ProviderADO == ProviderXBase) {
        // The descriptor reading set kind 0, so the kind is corrected here, and callers must read
        // Tipo only after opening.
        e.Tipo = ExtRubTipo::XBase;
        try {
            e.Conn = OpenXBaseExtRub(xbaseSpec(e));
        } catch (const EOrvanto& error) {
            showError(ExtRubConnError(e, error.message()), owner);
            return false;
        }
        // Only the main table is marked. The SQL steps are skipped for these books, so their order
        // texts stay as the descriptor wrote them.
        e.MainTab.HasQuery = true;
        if (const AnsiString ending = checkXBase(e); !ending.empty()) {
            // The connection is already open when these checks fail, so it is closed here, before
            // the message box waits for the user.
            closeBook(e);
            showError(ExtRubBookError(e, ending), owner);
            return false;
        }
        return true;
    }

    // Step 7: an SQL source.
    try {
        e.Conn = connectSql(e);
    } catch (const EOrvanto& error) {
        showError(ExtRubConnError(e, error.message()), owner);
        return false;
    }
    // Steps 8 to 10.
    if (const AnsiString ending = BuildExtRubSelects(e); !ending.empty()) {
        // A book that fails here is already connected and must not keep its connection, since its
        // entry stays in the list.
        closeBook(e);
        showError(ExtRubBookError(e, ending), owner);
        return false;
    }
    return true;
}

void LoadPseudoRubrica(int kind, const AnsiString& wabFile, TArRubrica& book, QWidget* owner)
{
    if (kind < 1 || kind > 8)
        return;
    // Kinds 1 to 4 and 5 to 8 repeat the same four filters: kind 7 loads the second program's book
    // and then uses (7 - 1) % 4 = 2, the fax filter.
    if (kind <= 4)
        LoadOutlook(book, owner);
    else
        LoadWAB(wabFile, book, owner);
    // Filters 0 all, 1 e-mail, 2 fax, 3 mobile, in the order of the kinds of each program.
    (void)PrepareRubrica((kind - 1) % 4, book);
}

TArExtRub* OpenExtRubriche(std::vector<TExtRubInfo>& usable, QWidget* owner, bool conAccount)
{
    usable.clear();
    // The unique_ptr frees the list if an exception leaves this function; ownership passes to the
    // caller only at the release.
    auto list = std::make_unique<TArExtRub>();
    if (conAccount) {
        TExtRubEle& accounts = list->emplace_back();
        accounts.NomeRubrica = NomeRubricaAccount;
        accounts.Tipo = ExtRubTipo::Account;
    }
    ListExtRubFiles(*list);
    // Null means there were no entries at all. When entries exist but none opens, the list is
    // still returned, with usable empty, and must still be closed.
    if (list->empty())
        return nullptr;
    for (std::size_t i = 0; i < list->size(); ++i) {
        TExtRubEle& e = (*list)[i];
        // This is the position in the list, not in usable. Failed books keep their entry, so of
        // three files whose second fails, usable holds indexes 0 and 2.
        const int index = static_cast<int>(i);
        // The accounts entry has no file and is recognised first. The accounts and marker-file
        // books are only registered here: nothing is connected and no contacts are read.
        const bool ownBook = e.Tipo == ExtRubTipo::Account || IsPseudoRubricaFile(e);
        if (!ownBook && !OpenExtRub(index, *list, owner))
            continue;
        TExtRubInfo info;
        info.Index = index;
        info.Nome = e.NomeRubrica;
        info.File = fileNameOf(e.FileName);
        // Copied after OpenExtRub, which may have changed the kind to XBase.
        info.Tipo = e.Tipo;
        info.HasConnection = e.Conn != nullptr;
        // Table names are given in the form SQL statements use, so a CSV book's names are already
        // bracketed; an empty one stays empty.
        for (const TExtRubListaDistr& l : e.Liste)
            info.Liste.push_back({l.Nome, ExtRubTableRef(e, l.NomeTabella), l.CondJoin, l.CondFiltro});
        usable.push_back(std::move(info));
    }
    return list.release();
}

// Takes ownership of the pointer returned by OpenExtRubriche and accepts null. Neither the list
// nor references to its books may be used afterwards.
void CloseExtRubriche(TArExtRub* list) noexcept
{
    if (!list)
        return;
    for (TExtRubEle& e : *list)
        closeBook(e);
    delete list;
}
