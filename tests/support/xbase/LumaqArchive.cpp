/*
 * Turns the rows a test has filled in into a folder of DBF tables with their CDX indexes. Each
 * table is put together in memory as fields, rows and tags, and a tag's keys are computed from the
 * rows present at that moment, so rows must go in before tags. The key functions pick values by
 * column position, so a field list, its rows and its tags have to change together. The finished
 * tables gather in one list, where extra tables displace built-in ones and omitted tables, tags
 * and fields drop out just before writing.
 */
#include "LumaqArchive.h"

#include "CdxKit.h"
#include "TextChars.h"
#include "XbaseKit.h"

#include <functional>

namespace fs = std::filesystem;
using namespace xbtest;

namespace orv::test {

namespace {

// Text that is too long loses its end, so the result has exactly `width` characters: pad("AB", 3)
// gives "AB" and one blank.
std::string pad(const std::string& s, int width)
{
    const auto w = static_cast<std::size_t>(width);
    return s.size() >= w ? s.substr(0, w) : s + std::string(w - s.size(), ' ');
}

// Fills in front but, unlike pad, returns text longer than `width` uncut. rjust("12", 4) gives two
// blanks and "12".
std::string rjust(const std::string& s, int width)
{
    const auto w = static_cast<std::size_t>(width);
    return s.size() >= w ? s : std::string(w - s.size(), ' ') + s;
}

// Value of a table's own deletion field, which is the first column and the first character of the
// keys. A blank sorts before "*", so live rows come ahead of deleted ones in the tags.
std::string flag(bool deleted)
{
    return deleted ? "*" : " ";
}

using Table = LumaqTable;

// Appends to both lists at once, so that deleted[i] keeps belonging to records[i].
void addRow(TableDef& def, std::vector<std::string> values, bool deleted)
{
    def.records.push_back(std::move(values));
    def.deleted.push_back(deleted);
}

// Builds one of the code tables, which differ only in name, column prefix and the optional type
// column. The key functions use columns 0 to 2, so the type column has to stay last.
Table codeTable(const std::string& name, const std::string& prefix, const std::vector<LumaqCode>& rows, bool withTipo)
{
    Table t{name, {}, {}};
    t.def.version = 3;
    t.def.fields = {{prefix + "DELE", 'C', 1}, {prefix + "COD", 'C', 3}, {prefix + "DES", 'C', 30}};
    if (withTipo)
        t.def.fields.push_back({prefix + "TIPO", 'C', 1});
    for (const LumaqCode& r : rows) {
        std::vector<std::string> values{flag(r.deleted), r.cod, r.des};
        if (withTipo)
            values.push_back(r.tipo);
        // The deletion state is stored twice: as the text of the first column and as the DBF
        // record's own deletion byte.
        addRow(t.def, values, r.deleted);
    }
    // Key length 31 is the flag plus the 30 places of the description. Padding matters because the
    // builder would otherwise fill a short key with zero bytes instead of blanks.
    t.addTag(prefix + "DES", prefix + "DELE+" + prefix + "DES", 31,
             [](const auto& v) { return v[0] + pad(v[2], 30); });
    t.addTag(prefix + "COD", prefix + "DELE+" + prefix + "COD", 4, [](const auto& v) { return v[0] + pad(v[1], 3); });
    return t;
}

} // namespace

void LumaqTable::addRow(std::vector<std::string> values, bool deleted)
{
    def.records.push_back(std::move(values));
    def.deleted.push_back(deleted);
}

// Takes a key from each row, deleted ones included, in row order; sorting is left to the index
// builder. Rows added afterwards get no key in this tag.
void LumaqTable::addTag(const std::string& tagName, const std::string& expression, int keyLength, const KeyOf& key)
{
    CdxTagDef t = tagDef(tagName, expression, keyLength);
    // Record numbers start at 1, so row 0 is stored as record 1.
    for (std::size_t i = 0; i < def.records.size(); ++i)
        t.keys.push_back({key(def.records[i]), static_cast<std::uint32_t>(i + 1)});
    tags.push_back(std::move(t));
}

void LumaqTable::write(const fs::path& base) const
{
    writeTable(base, def);
    // A table without tags gets no index file.
    if (!tags.empty()) {
        CdxDef index;
        index.tags = tags;
        writeCdx(base, index);
    }
}

std::string lumaqPad(const std::string& s, int width)
{
    return pad(s, width);
}

std::string lumaqRJust(const std::string& s, int width)
{
    return rjust(s, width);
}

// lumaqId(42) is "A", seven blanks and "42": ten characters, the width of the id columns.
std::string lumaqId(long n)
{
    return "A" + rjust(std::to_string(n), 9);
}

LumaqArchive::LumaqArchive(fs::path folder, std::string archiveId) : iddb(std::move(archiveId)), m_folder(std::move(folder))
{
}

// Builds all tables afresh from the public members, so a test can change them and call this again.
void LumaqArchive::write() const
{
    // The table writer opens its files without making folders, so these must exist first.
    fs::create_directories(dataFolder());
    fs::create_directories(docFolder());
    std::vector<Table> tables;

    Table sistema{"SISTEMA", {}, {}};
    sistema.def.version = 3;
    sistema.def.fields = {{"SISDELE", 'C', 1}, {"IDDB", 'C', 8}, {"LQMAILVER", 'C', 10}};
    addRow(sistema.def, {" ", iddb, version}, false);
    tables.push_back(sistema);

    Table parm{"PARMSGEN", {}, {}};
    parm.def.version = 3;
    // Only the declared decimals change with the switch; the size is written as the text the test
    // gave.
    parm.def.fields = {{"PRMDELE", 'C', 1}, {"PRMXPATHS", 'C', 120},
                       {"PRMEMLSIZE", 'N', 5, emlSizeWithDecimals ? 2 : 0}, {"PRMMSGDVST", 'C', 1},
                       {"PRMVRCNRG", 'C', 5}};
    // Without the row the table is still written, with its fields and no records.
    if (!emptyParameters)
        addRow(parm.def, {" ", xpaths, emlSize, respRequired, nrgCode}, false);
    tables.push_back(parm);

    Table pratiche{"PRATICHE", {}, {}};
    // With any other version buildTable would put the memo text straight into the ten-character
    // column.
    pratiche.def.version = 245; // PRAOGGLIB is a memo
    pratiche.def.fields = {{"PRADELE", 'C', 1},    {"PRAID", 'C', 10},     {"PRANUMA", 'C', 8},   {"PRANUMB", 'C', 4},
                           {"PRANUMY", 'C', 4},    {"PRANOME", 'C', 40},   {"PRASTUDIO", 'C', 3}, {"PRASTORICO", 'C', 1},
                           {"PRADATINI", 'D', 8},  {"PRADATFIN", 'D', 8},  {"PRANUMAST", 'C', 8}, {"PRANUMBST", 'C', 4},
                           {"PRANUMYST", 'C', 4},  {"PRAOGG", 'C', 3},     {"PRAOGGLIB", 'M', 10}, {"PRAAUTGIUD", 'C', 3},
                           {"PRAFORO", 'C', 30},   {"PRAVAL", 'N', 15, 2}, {"PRAVALII", 'C', 1},  {"PRAVALV", 'C', 1}};
    const auto date = [](const std::string& d) { return d.empty() ? std::string(8, ' ') : d; };
    // The three number parts are right-justified here because the tags below join them without
    // padding. It also makes text order follow numeric order: with leading blanks, 9 sorts before
    // 10.
    for (const LumaqCase& c : cases)
        addRow(pratiche.def,
               {flag(c.deleted), c.praid, rjust(c.numA, 8), rjust(c.numB, 4), rjust(c.numY, 4), c.nome, c.studio,
                c.storico, date(c.datIni), date(c.datFin), rjust(c.numAst, 8), rjust(c.numBst, 4), rjust(c.numYst, 4),
                c.ogg, c.oggLib, c.autGiud, c.foro, c.val, c.valII, c.valV},
               c.deleted);
    pratiche.addTag("PRAID", "PRADELE+PRAID", 11, [](const auto& v) { return v[0] + pad(v[1], 10); });
    pratiche.addTag("PRANOME", "PRADELE+UPPER(PRANOME)", 41,
                    [](const auto& v) { return v[0] + orv::chars::upperAscii(pad(v[5], 40)); });
    // 13 is the flag, 8 places of PRANUMA and 4 of PRANUMB.
    pratiche.addTag("PRANUMAB", "PRADELE+PRANUMA+PRANUMB", 13, [](const auto& v) { return v[0] + v[2] + v[3]; });
    // The year part leads, so cases group by year and then by number: 1 + 4 + 8 + 4 = 17.
    pratiche.addTag("PRANUMYAB", "PRADELE+PRANUMY+PRANUMA+PRANUMB", 17,
                    [](const auto& v) { return v[0] + v[4] + v[2] + v[3]; });
    tables.push_back(pratiche);

    tables.push_back(codeTable("OGGPRAT", "OGP", oggetti, false));
    tables.push_back(codeTable("UFFICI", "UFF", uffici, false));

    Table anagraf{"ANAGRAF", {}, {}};
    anagraf.def.version = 3;
    anagraf.def.fields = {{"ANADELE", 'C', 1}, {"ANAID", 'C', 10}, {"ANANOME", 'C', 40}};
    for (const LumaqPerson& p : persons)
        addRow(anagraf.def, {" ", p.id, p.nome}, false);
    anagraf.addTag("ANANOME", "ANADELE+UPPER(ANANOME)", 41, [](const auto& v) { return v[0] + orv::chars::upperAscii(pad(v[2], 40)); });
    tables.push_back(anagraf);

    Table anagprat{"ANAGPRAT", {}, {}};
    anagprat.def.version = 3;
    anagprat.def.fields = {{"ANPDELE", 'C', 1},    {"ANPIDANA", 'C', 10}, {"ANPIDPRA", 'C', 10},
                           {"ANPSTORICO", 'C', 1}, {"ANPFINITA", 'C', 1}};
    for (const LumaqPersonCase& l : personCases)
        addRow(anagprat.def, {" ", l.idana, l.idpra, l.storico, l.finita}, false);
    // 1 + 1 + 10 = 12. The key takes column 3 before column 1, following the expression and not
    // the column order.
    anagprat.addTag("ANPSTAN", "ANPDELE+ANPSTORICO+ANPIDANA", 12,
                    [](const auto& v) { return v[0] + v[3] + pad(v[1], 10); });
    anagprat.addTag("ANPIDANA", "ANPDELE+ANPIDANA", 11, [](const auto& v) { return v[0] + pad(v[1], 10); });
    tables.push_back(anagprat);

    Table vcrcprat{"VCRCPRAT", {}, {}};
    vcrcprat.def.version = 3;
    vcrcprat.def.fields = {{"VRPDELE", 'C', 1},    {"VRPVOCERIC", 'C', 5}, {"VRPDES", 'C', 30}, {"VRPIDPRA", 'C', 10},
                           {"VRPSTORICO", 'C', 1}, {"VRPFINITA", 'C', 1}};
    for (const LumaqRegisterEntry& e : register_)
        addRow(vcrcprat.def, {" ", e.voce, e.des, e.idpra, e.storico, e.finita}, false);
    vcrcprat.addTag("VRPSTDES", "VRPDELE+VRPSTORICO+VRPDES", 32,
                    [](const auto& v) { return v[0] + v[4] + orv::chars::upperAscii(pad(v[2], 30)); });
    tables.push_back(vcrcprat);

    tables.push_back(codeTable("STUDI", "STD", studi, false));
    tables.push_back(codeTable("OPERATOR", "OPR", operatori, false));
    tables.push_back(codeTable("MOTIVAGE", "MTA", motivi, true));

    Table document{"DOCUMENT", {}, {}};
    document.def.version = 245; // with a memo, as Lumaq's register has
    document.def.fields = {{"DCMDELE", 'C', 1},   {"DCMID", 'C', 10},    {"DCMTPOST", 'C', 8},  {"DCMSTUDIO", 'C', 3},
                           {"DCMRESP", 'C', 3},   {"DCMMOT", 'C', 3},    {"DCMDMS", 'C', 1},    {"DCMORIGINE", 'C', 1},
                           {"DCMTIPO", 'C', 1},   {"DCMDATACR", 'D', 8}, {"DCMDATAAG", 'D', 8}, {"DCMDESCR", 'C', 60},
                           {"DCMFOLDER", 'C', 60}, {"DCMNOME", 'C', 60}, {"DCMIDPRA", 'C', 10}, {"DCMSTATO", 'C', 1},
                           {"DCMPRIOR", 'C', 1},  {"DCMPARENT", 'C', 10}, {"DCMNOTE", 'M', 10}};
    // The values must line up with the 19 fields above. A deleted document gets an empty note,
    // hence no memo block.
    for (const LumaqDocument& d : documents)
        addRow(document.def,
               {flag(d.deleted), d.id, "", "", "", "", "D", "S", "2", d.datacr.empty() ? "        " : d.datacr,
                "        ", d.descr, d.folder, d.nome, d.idpra, "P", "0", "", d.deleted ? "" : "nota"},
               d.deleted);
    document.addTag("DCMID", "DCMDELE+DCMID", 11, [](const auto& v) { return v[0] + pad(v[1], 10); });
    tables.push_back(document);

    Table prestgen{"PRESTGEN", {}, {}};
    prestgen.def.version = 3;
    prestgen.def.fields = {{"PSGDELE", 'C', 1}, {"PSGIDGEN", 'C', 11}};
    for (const std::string& s : services)
        addRow(prestgen.def, {" ", s}, false);
    prestgen.addTag("PSGIDGEN", "PSGDELE+PSGIDGEN", 12, [](const auto& v) { return v[0] + pad(v[1], 11); });
    tables.push_back(prestgen);

    Table ultprgs{"ULTPRGS", {}, {}};
    ultprgs.def.version = 3;
    ultprgs.def.fields = {{"ULTDELE", 'C', 1}, {"GRUPPO", 'C', 1}, {"PREFISSO", 'C', 3}, {"ID", 'N', 9}};
    // The first character of the counter's name is the group and the rest the prefix: "ADCM"
    // becomes "A" and "DCM". The name must not be empty, as substr(1) would throw.
    for (const auto& [key, last] : counters)
        addRow(ultprgs.def, {" ", key.substr(0, 1), key.substr(1), std::to_string(last)}, false);
    ultprgs.addTag("ULTPRGS", "ULTDELE+GRUPPO+PREFISSO", 5,
                   [](const auto& v) { return v[0] + pad(v[1], 1) + pad(v[2], 3); });
    tables.push_back(ultprgs);

    // A further table of the same name replaces the built-in one.
    for (const LumaqTable& t : extraTables) {
        // Among extra tables of one name the last wins, since each removes its predecessor here.
        std::erase_if(tables, [&](const Table& built) { return built.name == t.name; });
        tables.push_back(t);
    }
    for (Table& t : tables) {
        if (omit.count(t.name))
            continue;
        // Matches by tag name alone, so a name shared by several tables disappears from each of
        // them.
        std::erase_if(t.tags, [this](const CdxTagDef& tag) { return omitTags.count(tag.name) != 0; });
        // Runs from the last field to the first, so an erasure does not shift the positions still
        // to be visited. Tag keys were computed earlier and stay as they are, even when they
        // contain the dropped field.
        for (std::size_t f = t.def.fields.size(); f-- > 0;) {
            if (!dropFields.count(t.def.fields[f].name))
                continue;
            t.def.fields.erase(t.def.fields.begin() + static_cast<std::ptrdiff_t>(f));
            // Each row must hold a value for the dropped column; the short rows that buildTable
            // accepts are not allowed here.
            for (auto& row : t.def.records)
                row.erase(row.begin() + static_cast<std::ptrdiff_t>(f));
        }
        t.write(table(t.name));
    }
}

} // namespace orv::test
