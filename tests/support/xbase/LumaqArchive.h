#pragma once

// Test kit: a Lumaq archive folder built on the DBF and CDX kits, with the tables the archive
// routines read and write (Dati/SISTEMA, PARMSGEN, PRATICHE, STUDI, OPERATOR, MOTIVAGE, DOCUMENT,
// PRESTGEN, ULTPRGS) and their index tags, each beginning with the table's deletion-flag field as
// Lumaq's tags do. A test fills in the rows it needs and calls write().

#include "CdxKit.h"
#include "XbaseKit.h"

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace orv::test {

// The archive folder as the case-file tests' settings name it, and the moment they take as now
// (9 December 2025, noon, as a TDateTime).
inline constexpr const char* lumaqArchivePath = "C:\\Lumaq\\Studio";
inline constexpr double lumaqTestNow = 46000.5;

struct LumaqCase {
    std::string praid;
    std::string numA, numB, numY;
    std::string nome;
    std::string studio;
    bool deleted = false;
    // Read by the case search.
    std::string storico = " ";         // PRASTORICO: "S" historicized
    std::string datIni{}, datFin{};    // "yyyymmdd", empty: no date
    std::string numAst{}, numBst{}, numYst{};
    std::string ogg{}, oggLib{};       // PRAOGG, PRAOGGLIB (memo)
    std::string autGiud{}, foro{};     // PRAAUTGIUD, PRAFORO
    std::string val = "0";             // PRAVAL N(15,2)
    std::string valII = " ", valV = "E";
};

// A person, its links to cases and the court-register entries of cases.
struct LumaqPerson {
    std::string id, nome;
};
struct LumaqPersonCase {
    std::string idana, idpra;
    std::string storico = " ", finita = " ";
};
struct LumaqRegisterEntry {
    std::string voce, des, idpra;
    std::string storico = " ", finita = " ";
};

struct LumaqCode {
    std::string cod;
    std::string des;
    std::string tipo;          // MOTIVAGE only
    bool deleted = false;
};

struct LumaqDocument {
    std::string id;            // "A" + 9 places, as the archive stores it (lumaqId)
    std::string folder;
    std::string nome;
    std::string descr;
    std::string idpra;
    std::string datacr;
    bool deleted = false;
};

// A further table of an archive (persons, addresses, ...): its fields and rows, and its tags, whose
// keys are made from each row by the function given to addTag.
struct LumaqTable {
    std::string name;
    xbtest::TableDef def;
    std::vector<xbtest::CdxTagDef> tags;

    using KeyOf = std::function<std::string(const std::vector<std::string>&)>;
    void addRow(std::vector<std::string> values, bool deleted = false);
    // Call after the rows are in.
    void addTag(const std::string& tagName, const std::string& expression, int keyLength, const KeyOf& key);
    void write(const std::filesystem::path& base) const;
};

// `s` cut or filled with blanks behind / in front to `width`.
[[nodiscard]] std::string lumaqPad(const std::string& s, int width);
[[nodiscard]] std::string lumaqRJust(const std::string& s, int width);

// "A" followed by `n` right-justified in 9 places.
[[nodiscard]] std::string lumaqId(long n);

class LumaqArchive {
public:
    explicit LumaqArchive(std::filesystem::path folder, std::string archiveId = "AB12CD34");

    [[nodiscard]] const std::filesystem::path& folder() const { return m_folder; }
    [[nodiscard]] std::filesystem::path dataFolder() const { return m_folder / "Dati"; }
    [[nodiscard]] std::filesystem::path docFolder() const { return m_folder / "Documenti"; }
    // <data folder>/<TABLE>, the base name the kits write.
    [[nodiscard]] std::filesystem::path table(const std::string& name) const { return dataFolder() / name; }

    // (Re)writes every table that is not in `omit`.
    void write() const;

    std::string iddb;
    std::string version = "23.3.0";
    std::string xpaths;                        // PRMXPATHS
    std::string emlSize = "10";                // PRMEMLSIZE
    bool emlSizeWithDecimals = false;          // PRMEMLSIZE as N(5,2): not an integer field
    std::string respRequired = "N";            // PRMMSGDVST
    std::vector<LumaqCase> cases;
    std::vector<LumaqCode> studi, operatori, motivi;
    std::vector<LumaqCode> oggetti, uffici;        // OGGPRAT, UFFICI
    std::vector<LumaqPerson> persons;              // ANAGRAF
    std::vector<LumaqPersonCase> personCases;      // ANAGPRAT
    std::vector<LumaqRegisterEntry> register_;     // VCRCPRAT
    std::string nrgCode = "NRG";                   // PRMVRCNRG
    bool emptyParameters = false;                  // PARMSGEN without its record
    std::set<std::string> omitTags;                // tags left out of every index
    std::vector<LumaqDocument> documents;
    std::vector<std::string> services;         // PSGIDGEN of live PRESTGEN rows
    std::vector<std::pair<std::string, long>> counters;   // "A" + "DCM" -> last id
    std::set<std::string> omit;                // tables not written
    std::set<std::string> dropFields;          // fields left out of every table
    std::vector<LumaqTable> extraTables;       // replace built-in tables of the same name; subject to omit

private:
    std::filesystem::path m_folder;
};

} // namespace orv::test
