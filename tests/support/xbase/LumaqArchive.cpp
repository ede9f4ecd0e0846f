#include "LumaqArchive.h"

#include "CdxKit.h"
#include "XbaseKit.h"

#include <functional>

namespace fs = std::filesystem;
using namespace xbtest;

namespace orv::test {

namespace {

std::string pad(const std::string& s, int width)
{
    const auto w = static_cast<std::size_t>(width);
    return s.size() >= w ? s.substr(0, w) : s + std::string(w - s.size(), ' ');
}

std::string rjust(const std::string& s, int width)
{
    const auto w = static_cast<std::size_t>(width);
    return s.size() >= w ? s : std::string(w - s.size(), ' ') + s;
}

std::string flag(bool deleted)
{
    return deleted ? "*" : " ";
}

using Table = LumaqTable;

void addRow(TableDef& def, std::vector<std::string> values, bool deleted)
{
    def.records.push_back(std::move(values));
    def.deleted.push_back(deleted);
}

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
        addRow(t.def, values, r.deleted);
    }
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

void LumaqTable::addTag(const std::string& tagName, const std::string& expression, int keyLength, const KeyOf& key)
{
    CdxTagDef t = tagDef(tagName, expression, keyLength);
    for (std::size_t i = 0; i < def.records.size(); ++i)
        t.keys.push_back({key(def.records[i]), static_cast<std::uint32_t>(i + 1)});
    tags.push_back(std::move(t));
}

void LumaqTable::write(const fs::path& base) const
{
    writeTable(base, def);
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

std::string lumaqId(long n)
{
    return "A" + rjust(std::to_string(n), 9);
}

LumaqArchive::LumaqArchive(fs::path folder, std::string archiveId) : iddb(std::move(archiveId)), m_folder(std::move(folder))
{
}

void LumaqArchive::write() const
{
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
    parm.def.fields = {{"PRMDELE", 'C', 1}, {"PRMXPATHS", 'C', 120},
                       {"PRMEMLSIZE", 'N', 5, emlSizeWithDecimals ? 2 : 0}, {"PRMMSGDVST", 'C', 1}};
    addRow(parm.def, {" ", xpaths, emlSize, respRequired}, false);
    tables.push_back(parm);

    Table pratiche{"PRATICHE", {}, {}};
    pratiche.def.version = 3;
    pratiche.def.fields = {{"PRADELE", 'C', 1},  {"PRAID", 'C', 10},   {"PRANUMA", 'C', 8}, {"PRANUMB", 'C', 4},
                           {"PRANUMY", 'C', 4},  {"PRANOME", 'C', 40}, {"PRASTUDIO", 'C', 3}};
    for (const LumaqCase& c : cases)
        addRow(pratiche.def,
               {flag(c.deleted), c.praid, rjust(c.numA, 8), rjust(c.numB, 4), rjust(c.numY, 4), c.nome, c.studio},
               c.deleted);
    pratiche.addTag("PRAID", "PRADELE+PRAID", 11, [](const auto& v) { return v[0] + pad(v[1], 10); });
    tables.push_back(pratiche);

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
    for (const auto& [key, last] : counters)
        addRow(ultprgs.def, {" ", key.substr(0, 1), key.substr(1), std::to_string(last)}, false);
    ultprgs.addTag("ULTPRGS", "ULTDELE+GRUPPO+PREFISSO", 5,
                   [](const auto& v) { return v[0] + pad(v[1], 1) + pad(v[2], 3); });
    tables.push_back(ultprgs);

    for (const LumaqTable& t : extraTables)
        tables.push_back(t);
    for (Table& t : tables) {
        if (omit.count(t.name))
            continue;
        for (std::size_t f = t.def.fields.size(); f-- > 0;) {
            if (!dropFields.count(t.def.fields[f].name))
                continue;
            t.def.fields.erase(t.def.fields.begin() + static_cast<std::ptrdiff_t>(f));
            for (auto& row : t.def.records)
                row.erase(row.begin() + static_cast<std::ptrdiff_t>(f));
        }
        t.write(table(t.name));
    }
}

} // namespace orv::test
