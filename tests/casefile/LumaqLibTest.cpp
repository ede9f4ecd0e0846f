/*
 * Exercises the library that reads and writes Lumaq archives: the list of archives, display texts,
 * document rows with their files, counters, code tables, locks, the notice to Lumaq's window and
 * the writer mark. Most tests share a fixture that holds a temporary home, a fixed clock and one
 * archive in memory. A test adjusts that archive, calls install to write it and refresh the list,
 * calls the library, then rereads the tables through a fresh database. The archive list, the
 * notify hook and the lock clock belong to the process, so the fixture resets them after each
 * test.
 */
#include "LumaqLib.h"

#include "BXLib.h"
#include "BXLibFolders.h"
#include "DocLinkID.h"
#include "KTTable.h"
#include "LumaqArchive.h"
#include "ScopedClock.h"
#include "TempHome.h"
#include "XbaseKit.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <cstring>

namespace fs = std::filesystem;
using orv::test::LumaqArchive;
using orv::test::LumaqCase;
using orv::test::LumaqCode;
using orv::test::LumaqDocument;
using orv::test::lumaqId;
using orv::test::readFile;
using orv::test::TempHome;
using orv::test::writeFile;

namespace {

// The codes of the studio, reason and operator tables, from settings or a window, as their 3-place
// fields hold them; the one rule both the message filing and the document window use.
TEST(LumaqTableCode, PaddedToThreePlacesOrNothing)
{
    EXPECT_EQ(LumaqTableCode("A"), "A  ");
    EXPECT_EQ(LumaqTableCode("AB "), "AB ");
    // A code longer than the field is passed through uncut.
    EXPECT_EQ(LumaqTableCode("ABCD"), "ABCD");
    EXPECT_EQ(LumaqTableCode(""), "");
    // A code made of blanks counts as no code, so it does not become three spaces.
    EXPECT_EQ(LumaqTableCode(" \t"), "");
}

TEST(LumaqFolders, DelimiterAddedOnceAndRemovedWhole)
{
    EXPECT_EQ(LumaqWithDelimiter("\\\\srv\\doc"), "\\\\srv\\doc\\");
    // A forward slash already counts as a delimiter, so no backslash is added after it.
    EXPECT_EQ(LumaqWithDelimiter("/srv/doc/"), "/srv/doc/");
    // The whole run of trailing delimiters goes, whichever slashes it mixes; a text made only of
    // them, as below, becomes empty.
    EXPECT_EQ(LumaqWithoutDelimiter("\\\\srv\\doc\\/\\"), "\\\\srv\\doc");
    EXPECT_EQ(LumaqWithoutDelimiter("C:doc"), "C:doc");
    EXPECT_EQ(LumaqWithoutDelimiter("\\/"), "");
}

using orv::test::lumaqTestNow;
// The day of lumaqTestNow in the form the date fields store. The two must change together, because
// saved rows are compared with this text while the clock stands at that moment.
constexpr const char* testToday = "20251209";
using orv::test::lumaqArchivePath;
// A window handle as sixteen hex digits. Its low 32 bits, 0xA0B0C, are what the notify hook is
// expected to receive.
constexpr const char* windowText = "00000000000A0B0C";

// A workstation with one Lumaq archive, reached through the path map as C:\Lumaq\Studio.
class Lumaq : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeFile(home.etc() / "machine.ini", "[PathMap]\r\nC:\\Lumaq=" + lumaqRoot().string() + "\r\n");
        // P2 is a deleted row, so its text must come out empty.
        studio.cases = {{"P1", "12", "", "2024", "Rossi contro Bianchi", "001"},
                        {"P2", "7", "B", "", "Verdi", "002", true}};
        // Document 42 belongs to P1 and has a file name. Document 43 names a case that does not
        // exist and has no file name, which covers both gaps with one row.
        studio.documents = {{lumaqId(42), "\\Rossi", "a.tif", "Ricorso", "P1", "20240105"},
                            {lumaqId(43), "\\Varie", "", "Lettera", "PX", "20240106"}};
        // The last number given out, so the next new document gets 44.
        studio.counters = {{"ADCM", 43}};
        // Notices are recorded here instead of reaching a window. The hook captures this fixture,
        // so it must be removed before the fixture is destroyed.
        SetLumaqNotifyHook([this](std::uint32_t handle, unsigned message) { posted.emplace_back(handle, message); });
        SetCaseTextSource(&lumaqCaseTextSource());
    }
    // Undoes the process-wide settings. The hook refers to this object and the lock clock may
    // refer to a local of the test, so neither may stay set for the next test.
    void TearDown() override
    {
        SetCaseTextSource(nullptr);
        SetLumaqNotifyHook({});
        SetLumaqLockClock(nullptr);
        RefreshArchiviList();
    }

    [[nodiscard]] fs::path lumaqRoot() const { return home.root() / "srv" / "lumaq"; }
    // Writes the archives and a start INI listing `lines` (default: the studio), and reads the list.
    void install(const std::string& dbPaths = std::string("Studio=") + lumaqArchivePath + "\r\n")
    {
        studio.write();
        writeFile(GetUserDataFolder() / "LQStart.INI", "[DBPaths]\r\n" + dbPaths);
        // Comes last because the list is built from the files written above and then kept in
        // memory.
        RefreshArchiviList();
    }
    // The first three lists run in parallel, one entry for each valid archive. The last two run in
    // parallel for the rejected ones.
    struct Lists {
        TStringList paths, docFolders, iddbs, rejIddbs, rejReasons;
    };
    [[nodiscard]] static Lists lists()
    {
        Lists l;
        GetArchiviList(l.paths, l.docFolders, l.iddbs, l.rejIddbs, l.rejReasons);
        return l;
    }
    // One field of record `n` of DOCUMENT, read by a database of its own.
    [[nodiscard]] std::string documentField(std::int32_t n, const char* field) const
    {
        TKTDatabase db;
        TKTTable* t = KTOpen(&db, studio.table("DOCUMENT").string(), true);
        // Record numbers start at 1 and follow the order of the rows in the table, so document 42
        // is record 1 and document 43 is record 2.
        KTGo(t, n);
        return KTFieldStr(t, field);
    }
    [[nodiscard]] bool documentDeleted(std::int32_t n) const
    {
        TKTDatabase db;
        TKTTable* t = KTOpen(&db, studio.table("DOCUMENT").string(), true);
        KTGo(t, n);
        // A removed document carries two marks, the deletion flag of the row and a "*" in DCMDELE,
        // and both are required here.
        return KTDeleted(t) && KTFieldStr(t, "DCMDELE") == "*";
    }
    [[nodiscard]] std::uint32_t documentCount() const
    {
        TKTDatabase db;
        return KTRecCount(KTOpen(&db, studio.table("DOCUMENT").string(), true));
    }
    [[nodiscard]] TDCMRec load(long id)
    {
        const Lists l = lists();
        TDCMRec rec;
        AnsiString error;
        // A document that is not in the archive is no failure: the call returns true without an
        // error text and leaves DCMID empty, which is how callers tell.
        EXPECT_TRUE(LoadDCMRec("AB12CD34", lumaqId(id), error, rec, l.iddbs, l.paths));
        EXPECT_EQ(error, "");
        return rec;
    }

    // Must be declared before the archive, whose folder is computed from it during construction.
    TempHome home;
    orv::test::ScopedClock clock{lumaqTestNow};
    LumaqArchive studio{lumaqRoot() / "Studio"};
    // Handle and message of each notice, in the order they were sent.
    std::vector<std::pair<std::uint32_t, unsigned>> posted;
};

// ---- the archive list ------------------------------------------------------------------------------

struct ListCase {
    const char* name;
    std::function<void(LumaqArchive&)> archive;
    std::string dbPaths;          // "" writes no start INI; %ROOT% is the mounted folder
    std::vector<std::string> paths, docFolders, iddbs, rejIddbs, rejReasons;
};

class ArchiveList : public Lumaq, public ::testing::WithParamInterface<ListCase> {};

TEST_P(ArchiveList, SortsArchivesIntoValidAndRejected)
{
    const ListCase& c = GetParam();
    if (c.archive)
        c.archive(studio);
    studio.write();
    std::string ini = c.dbPaths;
    // Searches from the start after each replacement. This ends because the folder put in does not
    // contain the placeholder itself.
    for (auto at = ini.find("%ROOT%"); at != std::string::npos; at = ini.find("%ROOT%"))
        ini.replace(at, 6, lumaqRoot().string());
    if (!ini.empty())
        writeFile(GetUserDataFolder() / "LQStart.INI", ini);
    RefreshArchiviList();

    // Applied only to the lists that can hold a folder; the archive ids are compared as they
    // stand.
    auto expand = [&](std::vector<std::string> v) {
        for (auto& s : v)
            for (auto at = s.find("%ROOT%"); at != std::string::npos; at = s.find("%ROOT%"))
                s.replace(at, 6, lumaqRoot().string());
        return v;
    };
    const Lists l = lists();
    EXPECT_EQ(l.paths, expand(c.paths));
    EXPECT_EQ(l.docFolders, expand(c.docFolders));
    EXPECT_EQ(l.iddbs, c.iddbs);
    EXPECT_EQ(l.rejIddbs, c.rejIddbs);
    EXPECT_EQ(l.rejReasons, expand(c.rejReasons));
}

// A path is listed as typed apart from outer blanks, and the path map matches it in either letter
// case. An archive of the wrong version is rejected with its id, while a folder that could not be
// read is rejected with an empty id in its place, which keeps the two rejected lists the same
// length. An empty path still counts as an archive and is rejected, without stopping the entries
// after it. The garbage row gives its length, 35, because the text contains a NUL byte that would
// otherwise end it early.
INSTANTIATE_TEST_SUITE_P(StartIni, ArchiveList, ::testing::Values(
    ListCase{"no_ini", {}, "", {}, {}, {}, {}, {}},
    ListCase{"valid_through_the_map", {}, "[DBPaths]\r\nUno= C:\\lumaq\\STUDIO \r\n",
             {"C:\\lumaq\\STUDIO"}, {"C:\\lumaq\\STUDIO\\Documenti"}, {"AB12CD34"}, {}, {}},
    ListCase{"local_path", {}, "[DBPaths]\r\nUno=%ROOT%/Studio/\r\n",
             {"%ROOT%/Studio/"}, {"%ROOT%/Studio/Documenti"}, {"AB12CD34"}, {}, {}},
    ListCase{"version_23_3_1", [](LumaqArchive& a) { a.version = "23.3.1"; }, "[DBPaths]\r\nUno=C:\\Lumaq\\Studio\r\n",
             {}, {}, {}, {"AB12CD34"},
             {"C:\\Lumaq\\Studio: versione archivi \"23.3.1\" non compatibile con questa funzionalità (\"23.3.0\")"}},
    ListCase{"no_sistema", [](LumaqArchive& a) { a.omit.insert("SISTEMA"); }, "[DBPaths]\r\nUno=C:\\Lumaq\\Studio\r\n",
             {}, {}, {}, {""}, {"Cartella archivi \"C:\\Lumaq\\Studio\\Dati\\\" di Lumaq non valida."}},
    ListCase{"blank_iddb", [](LumaqArchive& a) { a.iddb = ""; }, "[DBPaths]\r\nUno=C:\\Lumaq\\Studio\r\n",
             {}, {}, {}, {""},
             {"C:\\Lumaq\\Studio: versione archivi \"\" non compatibile con questa funzionalità (\"23.3.0\")"}},
    ListCase{"empty_value", {}, "[DBPaths]\r\nUno=\r\nDue=C:\\Lumaq\\Studio\r\n",
             {"C:\\Lumaq\\Studio"}, {"C:\\Lumaq\\Studio\\Documenti"}, {"AB12CD34"}, {""},
             {"Cartella archivi \"Dati\\\" di Lumaq non valida."}},
    ListCase{"prmxpaths_moves_documents", [](LumaqArchive& a) { a.xpaths = "C:\\Lumaq\\Altrove\\"; },
             "[DBPaths]\r\nUno=C:\\Lumaq\\Studio\r\n",
             {"C:\\Lumaq\\Studio"}, {"C:\\Lumaq\\Altrove\\Documenti"}, {"AB12CD34"}, {}, {}},
    ListCase{"unmapped_drive", {}, "[DBPaths]\r\nUno=F:\\Lumaq\r\n", {}, {}, {}, {""},
             {"Cartella archivi \"F:\\Lumaq\\Dati\\\" di Lumaq non raggiungibile da questo computer: la sezione "
              "[PathMap] delle impostazioni della macchina non indica dove si trova."}},
    ListCase{"no_dbpaths_section", {}, "[Altro]\r\nUno=C:\\Lumaq\\Studio\r\n", {}, {}, {}, {}, {}},
    ListCase{"garbage_bytes", {}, std::string("\xFF\x00[DBPaths\n=\n\x01\x02==\r\n[DBPaths]\r\nx=\xE8\r\n", 35),
             {}, {}, {}, {""}, {"Cartella archivi \"\xE8\\Dati\\\" di Lumaq non valida."}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Lumaq, ADamagedArchiveIsRejectedAlone)
{
    LumaqArchive other(lumaqRoot() / "Altro", "EF56GH78");
    other.write();
    studio.write();
    // Overwrites a table that the write above produced, so it has to come after it.
    writeFile(studio.table("SISTEMA").string() + ".DBF", std::string(40, '\x03'));
    // The damaged archive is listed first, so the other one is reached only if that failure does
    // not end the reading of the list.
    writeFile(GetUserDataFolder() / "LQStart.INI", "[DBPaths]\r\nUno=C:\\Lumaq\\Studio\r\nDue=C:\\Lumaq\\Altro\r\n");
    RefreshArchiviList();
    const Lists l = lists();
    EXPECT_EQ(l.iddbs, TStringList{"EF56GH78"});
    ASSERT_EQ(l.rejReasons.size(), 1u);
    // A find from position 0 that returns 0 means that the text begins with this prefix.
    EXPECT_EQ(l.rejReasons[0].rfind("C:\\Lumaq\\Studio: ", 0), 0u) << l.rejReasons[0];
    EXPECT_NE(l.rejReasons[0].find("SISTEMA"), std::string::npos) << l.rejReasons[0];
}

TEST_F(Lumaq, StartIniFromTheMachineSettings)
{
    studio.write();
    writeFile(home.root() / "lq" / "Avvio.ini", std::string("[DBPaths]\r\nUno=") + lumaqArchivePath + "\r\n");
    // This replaces the file made in SetUp, so the path map has to be given again or the archive
    // could not be reached.
    writeFile(home.etc() / "machine.ini", "[PathMap]\r\nC:\\Lumaq=" + lumaqRoot().string() + "\r\n[Lumaq]\r\nStartIni="
                                              + (home.root() / "lq" / "Avvio.ini").string() + "\r\n");
    RefreshArchiviList();
    EXPECT_EQ(GetLQStartIni(), home.root() / "lq" / "Avvio.ini");
    EXPECT_EQ(lists().iddbs, TStringList{"AB12CD34"});
}

TEST_F(Lumaq, ListIsReadOncePerProcess)
{
    install();
    // With the start INI gone, the archive can only come from the list kept in memory. The refresh
    // below then reads again and finds nothing.
    fs::remove(GetUserDataFolder() / "LQStart.INI");
    EXPECT_EQ(lists().iddbs, TStringList{"AB12CD34"});
    RefreshArchiviList();
    EXPECT_TRUE(lists().iddbs.empty());
}

// ---- display texts -------------------------------------------------------------------------------

struct TextCase {
    const char* name;
    // A function and not a ready text, because the table is built before the fixture has written
    // the archives that the call reads.
    std::function<AnsiString()> text;
    const char* expected;
};

class DisplayText : public Lumaq, public ::testing::WithParamInterface<TextCase> {};

TEST_P(DisplayText, Reads)
{
    LumaqArchive old(lumaqRoot() / "Vecchio", "CC00DD11");
    // The version that the list rejects, so that texts can be asked for an archive that is known
    // but not usable.
    old.version = "23.3.1";
    old.write();
    install(std::string("Studio=") + lumaqArchivePath + "\r\nVecchio=C:\\Lumaq\\Vecchio\r\n");
    EXPECT_EQ(GetParam().text(), GetParam().expected);
}

// Turns the output parameter into a return value, so that a table row can hold the call as one
// expression.
AnsiString linkText(const char* iddb, const AnsiString& dcmid)
{
    AnsiString text;
    GetMsgLinkText(iddb, dcmid, text);
    return text;
}

// Case ids are compared as whole padded fields, so "P" does not match P1. Missing and deleted
// cases give an empty text, and so does a blank id. An archive on the rejected list answers with
// its reason, one on neither list with the text for an unknown id. Document 43 points to a case
// that does not exist, so its text starts at the folder. The rows that join two calls check two
// blank inputs at once.
INSTANTIATE_TEST_SUITE_P(Texts, DisplayText, ::testing::Values(
    TextCase{"case", [] { return GetPraticaText("AB12CD34", "P1"); }, "12/2024 - Rossi contro Bianchi"},
    TextCase{"case_iddb_any_case", [] { return GetPraticaText("ab12cd34", "P1"); }, "12/2024 - Rossi contro Bianchi"},
    TextCase{"case_missing", [] { return GetPraticaText("AB12CD34", "P9"); }, ""},
    TextCase{"case_deleted", [] { return GetPraticaText("AB12CD34", "P2"); }, ""},
    TextCase{"case_id_prefix_only", [] { return GetPraticaText("AB12CD34", "P"); }, ""},
    TextCase{"case_blank_ids", [] { return GetPraticaText(" ", "P1") + GetPraticaText("AB12CD34", "  "); }, ""},
    TextCase{"case_rejected_archive", [] { return GetPraticaText("CC00DD11", "P1"); },
             "C:\\Lumaq\\Vecchio: versione archivi \"23.3.1\" non compatibile con questa funzionalità (\"23.3.0\")"},
    TextCase{"case_unknown_archive", [] { return GetPraticaText("ZZ", "P1"); }, "<archivi di Lumaq con ID=ZZ non ritrovati>"},
    TextCase{"link_with_case", [] { return linkText("AB12CD34", lumaqId(42)); },
             "12/2024 - Rossi contro Bianchi - \\Rossi - Ricorso"},
    TextCase{"link_case_gone", [] { return linkText("AB12CD34", lumaqId(43)); }, "\\Varie - Lettera"},
    TextCase{"link_document_missing", [] { return linkText("AB12CD34", lumaqId(99)); },
             "<documento di Lumaq non ritrovato o pratica non più presente>"},
    TextCase{"link_blank", [] { return linkText("AB12CD34", " ") + linkText("", lumaqId(42)); },
             "<non collegata a Lumaq><non collegata a Lumaq>"},
    TextCase{"link_rejected_archive", [] { return linkText("CC00DD11", lumaqId(42)); },
             "C:\\Lumaq\\Vecchio: versione archivi \"23.3.1\" non compatibile con questa funzionalità (\"23.3.0\")"},
    TextCase{"link_unknown_archive", [] { return linkText("EF56GH78", lumaqId(42)); },
             "<archivi di Lumaq con ID=EF56GH78 non ritrovati>"},
    TextCase{"document_blank_id", [] {
                 // Starts as true so that the word put in front of the text shows up unless the
                 // call itself sets it to false.
                 bool found = true;
                 AnsiString text;
                 GetDocumentoText(lumaqArchivePath, "", found, text);
                 return AnsiString(found ? "trovato " : "") + text;
             }, "<non collegata a Lumaq>"},
    TextCase{"document_archive_missing", [] {
                 bool found = true;
                 AnsiString text;
                 GetDocumentoText("C:\\Lumaq\\Nessuno", lumaqId(42), found, text);
                 return AnsiString(found ? "trovato " : "") + text;
             }, "Cartella archivi \"C:\\Lumaq\\Nessuno\\Dati\\\" di Lumaq non valida."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Lumaq, NoStartIniLeavesEveryArchiveUnknown)
{
    // The archive exists on disk, but no start INI lists it, so neither call can find it.
    studio.write();
    RefreshArchiviList();
    EXPECT_EQ(GetPraticaText("AB12CD34", "P1"), "<archivi di Lumaq con ID=AB12CD34 non ritrovati>");
    EXPECT_EQ(linkText("AB12CD34", lumaqId(42)), "<archivi di Lumaq con ID=AB12CD34 non ritrovati>");
}

TEST_F(Lumaq, LoadDCMRecReadsTheRow)
{
    // Makes the file of document 42 exist, while document 43 has no file name and must report
    // none.
    writeFile(studio.docFolder() / "Rossi" / "a.tif", "fax");
    install();
    const TDCMRec rec = load(42);
    EXPECT_EQ(rec.IDDB, "AB12CD34");
    EXPECT_EQ(rec.DCMID, lumaqId(42));
    EXPECT_EQ(rec.DCMFOLDER, "\\Rossi");
    EXPECT_EQ(rec.DCMNOME, "a.tif");
    EXPECT_EQ(rec.DCMDESCR, "Ricorso");
    // The case id keeps the padding of its ten-place field, unlike the folder and the name, which
    // come back trimmed.
    EXPECT_EQ(rec.DCMIDPRA, "P1        ");
    EXPECT_EQ(rec.PraText, "12/2024 - Rossi contro Bianchi");
    EXPECT_EQ(rec.DCMDATACR, "20240105");
    EXPECT_TRUE(rec.FileExists);
    EXPECT_FALSE(load(43).FileExists);
    EXPECT_EQ(load(99).DCMID, "");
}

TEST_F(Lumaq, RelinkEMailDocumentNamesItAfterItsDescription)
{
    writeFile(studio.docFolder() / "Rossi" / "a.tif", "fax");
    install();
    const Lists l = lists();
    AnsiString error;
    ASSERT_TRUE(RelinkEMailDocument("AB12CD34", lumaqId(42), l.paths[0], l.paths, l.iddbs, error)) << error;
    EXPECT_EQ(error, "");
    const TDCMRec rec = load(42);
    // The document takes its description as its name, and the former extension is not carried
    // over.
    EXPECT_EQ(rec.DCMNOME, "Ricorso");
    EXPECT_EQ(rec.DCMDESCR, "Ricorso");
    EXPECT_EQ(rec.DCMIDPRA, "P1        ") << "still in its case";
    // Counted before the failing call, so that a row added by it would show.
    const std::uint32_t documents = documentCount();
    EXPECT_FALSE(RelinkEMailDocument("AB12CD34", lumaqId(99), l.paths[0], l.paths, l.iddbs, error));
    EXPECT_EQ(error, "Documento " + lumaqId(99) + " non trovato nell'archivio AB12CD34.");
    EXPECT_EQ(documentCount(), documents) << "a document that is gone is not made again";
}

// ---- link ids and counters -----------------------------------------------------------------------

TEST(LumaqLinkId, RoundTrip)
{
    const AnsiString id = JoinDocLinkID("AB12CD34", "A       42");
    // The link id is the eight characters of the archive id followed by the document number in ten
    // digits. The letter and the blanks of "A       42" are dropped here, and splitting puts them
    // back.
    EXPECT_EQ(id, "AB12CD340000000042");
    AnsiString iddb, dcmid;
    ASSERT_TRUE(SplitDocLinkID(id, iddb, dcmid));
    EXPECT_EQ(iddb, "AB12CD34");
    EXPECT_EQ(dcmid, "A       42");
    EXPECT_EQ(JoinDocLinkID(iddb, dcmid), id);
    // One digit too few and one too many, 17 and 19 characters instead of 18.
    for (const char* wrong : {"AB12CD34000000042", "AB12CD3400000000042"}) {
        EXPECT_FALSE(SplitDocLinkID(wrong, iddb, dcmid));
        // Both outputs still held the values of the good split, so this proves that a failed split
        // empties them.
        EXPECT_EQ(iddb + dcmid, "");
    }
    EXPECT_EQ(JoinDocLinkID("", "A       42"), "");
    EXPECT_EQ(JoinDocLinkID("AB12CD34", ""), "");
}

struct CounterCase {
    const char* name;
    std::vector<std::pair<std::string, long>> counters;
    const char* expected;        // "" when it raises
    // What the ADCM row must hold afterwards, also when no id could be given.
    long stored;
};

class NewId : public Lumaq, public ::testing::WithParamInterface<CounterCase> {};

TEST_P(NewId, CountsOn)
{
    const CounterCase& c = GetParam();
    studio.counters = c.counters;
    studio.write();
    TKTDatabase db;
    TKTTable* counters = KTOpen(&db, studio.table("ULTPRGS").string(), true);
    // The counter is read and raised under a lock that the caller takes and releases, so that two
    // writers cannot draw the same number.
    ASSERT_EQ(KTLock(counters), 0);
    if (*c.expected) {
        EXPECT_EQ(GetNewID(counters, "A", "DCM"), c.expected);
    } else {
        // The failure text is compared only in part, by the limit that it names.
        const std::string failure = xbtest::failureOf([&] { (void)GetNewID(counters, "A", "DCM"); });
        EXPECT_NE(failure.find("non può superare 999999999"), std::string::npos) << failure;
    }
    UnlockTable(counters);
    ASSERT_TRUE(SeekTag(counters, "ULTPRGS", "ADCM"));
    EXPECT_EQ(KTFieldInt(counters, "ID"), c.stored);
}

// The key joins the letter and the kind, so ADCA and BDCM, which differ from ADCM in one part
// each, must not be counted on. A missing row starts at 1. The number has nine places after the
// letter: 999999998 still gives A999999999, but the next call raises and leaves the stored counter
// as it was.
INSTANTIATE_TEST_SUITE_P(Counters, NewId, ::testing::Values(
    CounterCase{"empty_table", {}, "A        1", 1},
    CounterCase{"other_prefixes_only", {{"ADCA", 7}, {"BDCM", 9}}, "A        1", 1},
    CounterCase{"filled", {{"APRA", 5}, {"ADCM", 41}}, "A       42", 42},
    CounterCase{"last_possible", {{"ADCM", 999999998}}, "A999999999", 999999999},
    CounterCase{"past_nine_digits", {{"ADCM", 999999999}}, "", 999999999}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- saving documents ----------------------------------------------------------------------------

TEST_F(Lumaq, NewRowReusesADeletedOneAfterAFailedSeek)
{
    // Becomes record 3, the deleted row that the save below is expected to take over.
    studio.documents.push_back({lumaqId(40), "\\X", "x.tif", "Vecchio", "", "", true});
    install();
    TDCMRec rec;
    rec.DCMID = lumaqId(77); // not in the register: the row is new, and the seek selected the tag
    rec.DCMFOLDER = "\\Rossi";
    rec.DCMNOME = "fax1.tif";
    rec.DCMDESCR = "Fax ricevuto";
    rec.DCMIDPRA = "P1";
    rec.DCMSTUDIO = "0011";
    rec.DCMORIGINE = "E";
    AnsiString error;
    ASSERT_TRUE(SaveDCMRec(lumaqArchivePath, "2", "", rec, "P", windowText, error)) << error;
    EXPECT_EQ(error, "");
    // The id given by the caller is not kept for a new row. The counter stood at 43, so the
    // document becomes 44, and the record passed in is updated to say so.
    EXPECT_EQ(rec.DCMID, lumaqId(44));
    EXPECT_EQ(rec.DCMDATACR, testToday);
    // Still three rows, because the deleted one was reused and nothing was appended.
    EXPECT_EQ(documentCount(), 3u);
    EXPECT_FALSE(documentDeleted(3));
    EXPECT_EQ(documentField(3, "DCMID"), lumaqId(44));
    // The name fills a field of 60 places, here 8 characters and 52 blanks.
    EXPECT_EQ(documentField(3, "DCMNOME"), std::string("fax1.tif") + std::string(52, ' '));
    // The four characters given are cut to the three places of the field.
    EXPECT_EQ(documentField(3, "DCMSTUDIO"), "001");
    EXPECT_EQ(documentField(3, "DCMORIGINE"), "E");
    EXPECT_EQ(documentField(3, "DCMTIPO"), "2");
    EXPECT_EQ(documentField(3, "DCMDATAAG"), testToday);
    EXPECT_EQ(documentField(3, "DCMSTATO"), "P");
    EXPECT_EQ(documentField(3, "DCMDMS"), "D");
    EXPECT_EQ(documentField(3, "DCMPRIOR"), "0");
    TDateTime stamp = 0;
    // This field holds the raw bytes of a TDateTime and not text, so they are copied into a number
    // before comparing.
    const std::string tpost = documentField(3, "DCMTPOST");
    std::memcpy(&stamp, tpost.data(), sizeof stamp);
    EXPECT_DOUBLE_EQ(stamp, lumaqTestNow);
    // One save sends one notice, with the handle taken from the low half of the window text.
    EXPECT_EQ(posted, (std::vector<std::pair<std::uint32_t, unsigned>>{{0xA0B0Cu, 1174u}}));
    EXPECT_EQ(load(44).DCMDESCR, "Fax ricevuto");

    // With nothing deleted left and no seek, the file grows.
    TDCMRec second;
    second.DCMFOLDER = "\\Rossi";
    second.DCMNOME = "fax2.tif";
    ASSERT_TRUE(SaveDCMRec(lumaqArchivePath, "2", "", second, "P", "", error)) << error;
    EXPECT_EQ(second.DCMID, lumaqId(45));
    EXPECT_EQ(documentCount(), 4u);
    // The origin was left empty this time, so the row gets "S"; the first save kept the "E" it was
    // given.
    EXPECT_EQ(documentField(4, "DCMORIGINE"), "S");
}

TEST_F(Lumaq, RenamingAFaxMovesItsFile)
{
    writeFile(studio.docFolder() / "Rossi" / "a.tif", "pagine");
    install();
    TDCMRec rec = load(42);
    // Neither of these folders exists yet, so the save has to create them before it can move the
    // file.
    rec.DCMFOLDER = "\\Bianchi\\2024";
    rec.DCMNOME = "b.tif";
    AnsiString error;
    ASSERT_TRUE(SaveDCMRec(lumaqArchivePath, "2", "", rec, "P", "", error)) << error;
    EXPECT_FALSE(fs::exists(studio.docFolder() / "Rossi" / "a.tif"));
    EXPECT_EQ(readFile(studio.docFolder() / "Bianchi" / "2024" / "b.tif"), "pagine");
    // The id was found in the register, so the existing row is changed and none is added.
    EXPECT_EQ(documentCount(), 2u);
    EXPECT_EQ(rec.DCMID, lumaqId(42));
    EXPECT_EQ(load(42).DCMNOME, "b.tif");
    EXPECT_EQ(load(42).DCMDATACR, "20240105");
}

TEST_F(Lumaq, RenamingAnEmailLeavesItsFile)
{
    writeFile(studio.docFolder() / "Rossi" / "a.tif", "posta");
    install();
    TDCMRec rec = load(42);
    rec.DCMNOME = "b.eml";
    rec.DCMDATACR = "20250101";
    AnsiString error;
    // The type "1" makes the difference here: the row takes the new name, but the file keeps the
    // old one. With "2", as in the test above, the file moves along.
    ASSERT_TRUE(SaveDCMRec(lumaqArchivePath, "1", "", rec, "P", "", error)) << error;
    EXPECT_EQ(readFile(studio.docFolder() / "Rossi" / "a.tif"), "posta");
    EXPECT_FALSE(fs::exists(studio.docFolder() / "Rossi" / "b.eml"));
    EXPECT_EQ(load(42).DCMNOME, "b.eml");
    EXPECT_EQ(load(42).DCMDATACR, "20250101");
}

TEST_F(Lumaq, AFailedCopyKeepsTheRow)
{
    writeFile(studio.docFolder() / "Rossi" / "a.tif", "pagine");
    // A plain file stands where the folder would have to be created, which makes the copy fail.
    writeFile(studio.docFolder() / "Blocco", "un file dove andrebbe la cartella");
    install();
    TDCMRec rec = load(42);
    rec.DCMFOLDER = "\\Blocco";
    AnsiString error;
    EXPECT_FALSE(SaveDCMRec(lumaqArchivePath, "2", "", rec, "P", windowText, error));
    // Only the start of the message is compared, so whatever text follows it is not fixed by this
    // test.
    EXPECT_EQ(error.rfind("Impossibile copiare il documento \"C:\\Lumaq\\Studio\\Documenti\\Rossi\\a.tif\" in "
                          "\"C:\\Lumaq\\Studio\\Documenti\\Blocco\\a.tif\".", 0), 0u) << error;
    EXPECT_EQ(readFile(studio.docFolder() / "Rossi" / "a.tif"), "pagine");
    // The row must go on naming the place where the file still is, so a failed copy may not change
    // it.
    EXPECT_EQ(load(42).DCMFOLDER, "\\Rossi");
    EXPECT_TRUE(posted.empty());
    // The state has to be back at 0 after a failed save as well.
    EXPECT_EQ(AppendUpdateState, 0);
}

struct PathCase {
    const char* name;
    const char* folder;
    const char* nome;
};

class RefusedPath : public Lumaq, public ::testing::WithParamInterface<PathCase> {};

TEST_P(RefusedPath, TouchesNoFile)
{
    const PathCase& c = GetParam();
    writeFile(studio.docFolder() / "Rossi" / "a.tif", "pagine");
    writeFile(home.root() / "fuori" / "a.tif", "altrui");
    // The path through this link looks as if it stayed inside the document folder, yet it leads
    // outside. Checking the text of the path alone would not notice it.
    fs::create_directory_symlink(home.root() / "fuori", studio.docFolder() / "Collegamento");
    install();
    // The message repeats the folder and the name as they were given, without resolving them.
    const std::string expected = std::string("Percorso del documento non valido: C:\\Lumaq\\Studio\\Documenti") + c.folder
        + "\\" + c.nome + ".";
    // Both ways into a save are tried, since a new row and a changed row each carry a path from
    // the caller.
    for (const bool update : {false, true}) {
        SCOPED_TRACE(update ? "update" : "new");
        TDCMRec rec = update ? load(42) : TDCMRec{};
        rec.DCMFOLDER = c.folder;
        rec.DCMNOME = c.nome;
        AnsiString error;
        EXPECT_FALSE(SaveDCMRec(lumaqArchivePath, "2", "", rec, "P", windowText, error));
        EXPECT_EQ(error, expected);
    }
    EXPECT_EQ(readFile(studio.docFolder() / "Rossi" / "a.tif"), "pagine");
    EXPECT_EQ(readFile(home.root() / "fuori" / "a.tif"), "altrui");
    // Exactly one entry is left in the outside folder, the file placed there above, so nothing was
    // copied into it.
    EXPECT_EQ(std::distance(fs::directory_iterator(home.root() / "fuori"), fs::directory_iterator()), 1);
    EXPECT_EQ(documentCount(), 2u);
    EXPECT_EQ(load(42).DCMNOME, "a.tif");
    EXPECT_TRUE(posted.empty());
}

// The rows cover a folder that climbs out directly or after entering a real subfolder, a folder
// that names a drive or a share, a name that contains either slash, and a name that is only dots.
// The last one is refused because of where the link leads, although its text is harmless.
INSTANTIATE_TEST_SUITE_P(Paths, RefusedPath, ::testing::Values(
    PathCase{"climbs_out", "\\..\\..", "a.tif"},
    PathCase{"climbs_inside", "\\Rossi\\..\\..\\..\\Altro", "a.tif"},
    PathCase{"drive", "C:\\Windows", "a.tif"},
    PathCase{"share", "\\\\server\\dati", "a.tif"},
    PathCase{"slash_in_name", "\\Rossi", "sub/a.tif"},
    PathCase{"backslash_in_name", "\\Rossi", "..\\a.tif"},
    PathCase{"dot_dot_name", "\\Rossi", ".."},
    PathCase{"dot_name", "\\Rossi", "."},
    PathCase{"link_leaving_the_folder", "\\Collegamento", "a.tif"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Lumaq, AnEngineFailureReleasesLocksAndState)
{
    // A table without this field makes the save raise an exception instead of returning false, so
    // the locks and the state must be released on that way out too.
    studio.dropFields.insert("DCMPRIOR");
    install();
    TDCMRec rec;
    rec.DCMFOLDER = "\\Rossi";
    rec.DCMNOME = "c.tif";
    AnsiString error;
    const std::string failure = xbtest::failureOf([&] { (void)SaveDCMRec(lumaqArchivePath, "2", "", rec, "P", "", error); });
    EXPECT_EQ(failure, "Campo DCMPRIOR non trovato.");
    EXPECT_EQ(AppendUpdateState, 0);
    for (const char* table : {"ULTPRGS", "DOCUMENT"}) {
        // The locks are tried from another process, because a lock still held by this one would
        // refuse them there. The child reports through its exit code, 0 when it got the lock.
        xbtest::ChildProcess other([&](xbtest::ChildProcess::Channel&) {
            TKTDatabase db;
            TKTTable* t = KTOpen(&db, studio.table(table).string(), true);
            return t && KTLock(t) == 0 ? 0 : 1;
        });
        EXPECT_EQ(other.wait(), 0) << table;
    }
    // The failed save must not leave a half-filled row behind.
    EXPECT_EQ(documentCount(), 2u);
}

// ---- removing documents, dates, services ---------------------------------------------------------

TEST_F(Lumaq, DeleteDCMRecCases)
{
    writeFile(studio.docFolder() / "Rossi" / "a.tif", "pagine");
    // A row whose stored folder leads two levels above the document folder, to the place where the
    // file is written further down.
    studio.documents.push_back({lumaqId(44), "\\..\\..", "passwd", "Maligno", "", ""});
    install();
    const Lists l = lists();
    AnsiString error;

    // With a blank archive id or a blank document id there is nothing to remove. That counts as
    // success, and no notice is sent.
    EXPECT_TRUE(DeleteDCMRec("", lumaqId(42), l.paths, l.iddbs, false, windowText, error));
    EXPECT_TRUE(DeleteDCMRec("AB12CD34", " ", l.paths, l.iddbs, false, windowText, error));
    EXPECT_TRUE(posted.empty());

    EXPECT_FALSE(DeleteDCMRec("ZZ", lumaqId(42), l.paths, l.iddbs, false, windowText, error));
    EXPECT_EQ(error, "Archivi di Lumaq con ID=ZZ non ritrovati: impossibile completare l'operazione");

    // A document that is not there also counts as removed, but this time the archive was found, so
    // the window is notified. The archive id matches in either letter case.
    EXPECT_TRUE(DeleteDCMRec("ab12cd34", lumaqId(99), l.paths, l.iddbs, false, windowText, error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(posted.size(), 1u);

    EXPECT_TRUE(DeleteDCMRec("AB12CD34", lumaqId(43), l.paths, l.iddbs, false, windowText, error)); // no file name
    EXPECT_TRUE(documentDeleted(2));
    EXPECT_EQ(posted.size(), 2u);

    EXPECT_TRUE(DeleteDCMRec("AB12CD34", lumaqId(42), l.paths, l.iddbs, false, windowText, error));
    EXPECT_TRUE(documentDeleted(1));
    EXPECT_FALSE(fs::exists(studio.docFolder() / "Rossi" / "a.tif"));
    EXPECT_EQ(posted.size(), 3u);
    EXPECT_TRUE(DeleteDCMRec("AB12CD34", lumaqId(42), l.paths, l.iddbs, false, windowText, error)); // already gone
    // Removing the document a second time succeeds and sends another notice.
    EXPECT_EQ(posted.size(), 4u);

    writeFile(lumaqRoot() / "passwd", "da non toccare");
    // The path is checked before anything is changed: the file outside, the row and the number of
    // notices stay as they were.
    EXPECT_FALSE(DeleteDCMRec("AB12CD34", lumaqId(44), l.paths, l.iddbs, false, windowText, error));
    EXPECT_EQ(error, "Percorso del documento non valido: C:\\Lumaq\\Studio\\Documenti\\..\\..\\passwd.: impossibile "
                     "completare l'operazione");
    EXPECT_EQ(readFile(lumaqRoot() / "passwd"), "da non toccare");
    EXPECT_FALSE(documentDeleted(3));
    EXPECT_EQ(posted.size(), 4u);

    // A deleted row is what the next new document takes.
    TDCMRec rec;
    rec.DCMID = lumaqId(99);
    rec.DCMFOLDER = "\\Nuovi";
    rec.DCMNOME = "n.tif";
    ASSERT_TRUE(SaveDCMRec(lumaqArchivePath, "3", "", rec, "P", "", error)) << error;
    EXPECT_EQ(documentCount(), 3u);
}

TEST_F(Lumaq, SetDocDataCreazioneCases)
{
    install();
    TDCMRec rec;
    rec.DCMID = lumaqId(42);
    rec.DCMDATACR = "20251231";
    AnsiString error;
    EXPECT_TRUE(SetDocDataCreazione(lumaqArchivePath, rec, error)) << error;
    EXPECT_EQ(load(42).DCMDATACR, "20251231");
    // The date of the last update is still blank, where a full save would have filled it.
    EXPECT_EQ(documentField(1, "DCMDATAAG"), "        "); // only the date changes

    rec.DCMDATACR = "";
    // An empty date succeeds without changing anything, so the stored date is not erased.
    EXPECT_TRUE(SetDocDataCreazione(lumaqArchivePath, rec, error));
    EXPECT_EQ(load(42).DCMDATACR, "20251231");

    rec.DCMID = lumaqId(99);
    EXPECT_FALSE(SetDocDataCreazione(lumaqArchivePath, rec, error));
    EXPECT_EQ(error, "Record documento con ID=A       99 non ritrovato");
    rec.DCMID = "";
    // An empty id is treated like one that is not found and does not pick some row by chance.
    EXPECT_FALSE(SetDocDataCreazione(lumaqArchivePath, rec, error));
    EXPECT_EQ(error, "Record documento con ID= non ritrovato");
    EXPECT_TRUE(posted.empty());
}

TEST_F(Lumaq, HasPrestazioniCases)
{
    // The key of a service is "D" followed by the padded document id.
    studio.services = {"D" + lumaqId(42), "D" + lumaqId(4)};
    install();
    const Lists l = lists();
    AnsiString error;
    EXPECT_TRUE(HasPrestazioni("AB12CD34", lumaqId(42), l.paths, error, l.iddbs));
    EXPECT_FALSE(HasPrestazioni("AB12CD34", lumaqId(43), l.paths, error, l.iddbs));
    EXPECT_FALSE(HasPrestazioni("AB12CD34", lumaqId(99), l.paths, error, l.iddbs)); // no such document
    EXPECT_FALSE(HasPrestazioni("AB12CD34", "", l.paths, error, l.iddbs));
    // Having no services is an answer and not an error, so the text is still empty after the calls
    // above; only an unknown archive fills it.
    EXPECT_EQ(error, "");
    EXPECT_FALSE(HasPrestazioni("ZZ", lumaqId(42), l.paths, error, l.iddbs));
    EXPECT_EQ(error, "Archivi di Lumaq con ID=ZZ non ritrovati: impossibile completare l'operazione");
}

// ---- code tables ---------------------------------------------------------------------------------

TEST_F(Lumaq, LoadArchivioTabsReadsInDescriptionOrder)
{
    // Stored out of order and with one deleted row, so the result shows both the sorting by
    // description and the skipping.
    studio.studi = {{"002", "Zeta", ""}, {"001", "Alfa", ""}, {"003", "Medio", "", true}};
    studio.operatori = {{"RS ", "  Rossi  ", ""}};
    // Only reasons whose last value is "R" are loaded; M2 carries another one and must be left
    // out.
    studio.motivi = {{"M1", "Ricorso", "R"}, {"M2", "Atto", "X"}, {"M3", "Avviso", "R"}};
    studio.respRequired = "S";
    install();
    // The first table arrives with old entries, which the load must replace and not extend.
    TArTabLQ tables{{"STUDI", "STD", {"vecchio"}, {"vecchio"}}, {"OPERATOR", "OPR", {}, {}}, {"MOTIVAGE", "MTA", {}, {}}};
    bool resp = false;
    AnsiString error;
    ASSERT_TRUE(LoadArchivioTabs(GetDataFolder(lumaqArchivePath), resp, error, tables)) << error;
    EXPECT_TRUE(resp);
    EXPECT_EQ(tables[0].Codes, (TStringList{"001", "002"}));
    EXPECT_EQ(tables[0].Descrs, (TStringList{"Alfa", "Zeta"}));
    EXPECT_EQ(tables[1].Codes, (TStringList{"RS "}));
    EXPECT_EQ(tables[1].Descrs, (TStringList{"Rossi"}));
    // Codes keep the blanks of their three-place field, while descriptions are trimmed. M3 comes
    // first because the order follows the description.
    EXPECT_EQ(tables[2].Codes, (TStringList{"M3 ", "M1 "}));
    EXPECT_EQ(tables[2].Descrs, (TStringList{"Avviso", "Ricorso"}));
}

TEST_F(Lumaq, LoadArchivioTabsFailures)
{
    studio.omit.insert("OPERATOR");
    install();
    TArTabLQ tables{{"STUDI", "STD", {}, {}}, {"OPERATOR", "OPR", {}, {}}};
    // Starts as true to show that a failed load sets it back to false.
    bool resp = true;
    AnsiString error;
    EXPECT_FALSE(LoadArchivioTabs(GetDataFolder(lumaqArchivePath), resp, error, tables));
    EXPECT_FALSE(resp);
    EXPECT_EQ(error, "Errore di apertura del file \"C:\\Lumaq\\Studio\\Dati\\OPERATOR.DBF\".");

    EXPECT_FALSE(LoadArchivioTabs("C:\\Lumaq\\Nessuno\\Dati\\", resp, error, tables));
    EXPECT_EQ(error, "Cartella archivi \"C:\\Lumaq\\Nessuno\\Dati\\\" di Lumaq non valida.");

    studio.emlSizeWithDecimals = true;
    // The missing table has to return first, or the load would stop there again and never reach
    // the field of the wrong type.
    studio.omit.clear();
    studio.write();
    EXPECT_EQ(xbtest::failureOf([&] { (void)LoadArchivioTabs(GetDataFolder(lumaqArchivePath), resp, error, tables); }),
              "Campo PRMEMLSIZE di tipo non intero.");
}

// ---- locks ---------------------------------------------------------------------------------------

TEST_F(Lumaq, ALockHeldElsewhereRunsOutTheClock)
{
    install();
    xbtest::ChildProcess writer([&](xbtest::ChildProcess::Channel& channel) {
        TKTDatabase db;
        TKTTable* t = KTOpen(&db, studio.table("DOCUMENT").string(), true);
        if (!t || KTLock(t) != 0)
            return 1;
        // Sent only once the lock is held, so the parent cannot start its save too early.
        channel.send('L');
        (void)channel.receive(); // holds the lock until told
        KTUnlock(t);
        return 0;
    });
    ASSERT_EQ(writer.channel().receive(), 'L');
    // Stands in for the real clock, so the retries count sleeps and the test does not have to wait
    // for them.
    xbtest::FakeClock fake;
    SetLumaqLockClock(&fake);
    TDCMRec rec;
    rec.DCMFOLDER = "\\Rossi";
    rec.DCMNOME = "c.tif";
    AnsiString error;
    EXPECT_FALSE(SaveDCMRec(lumaqArchivePath, "2", "", rec, "P", windowText, error));
    EXPECT_EQ(error, "Errore durante blocco tabelle");
    // The number of waits before the save gives up. A change to the retry limit has to be matched
    // here.
    EXPECT_EQ(fake.sleeps(), 101);
    const Lists l = lists();
    EXPECT_FALSE(DeleteDCMRec("AB12CD34", lumaqId(42), l.paths, l.iddbs, false, windowText, error));
    EXPECT_EQ(error, "Errore durante blocco tabelle: impossibile completare l'operazione");
    writer.channel().send('U');
    EXPECT_EQ(writer.wait(), 0);

    // ULTPRGS was released: once the writer has gone the save goes through.
    EXPECT_TRUE(SaveDCMRec(lumaqArchivePath, "2", "", rec, "P", windowText, error)) << error;
    // The failed save used up no number: the counter still stood at 43 and this one gets 44.
    EXPECT_EQ(rec.DCMID, lumaqId(44));
}

TEST_F(Lumaq, TwoProcessesSavingAtOnceGetDistinctIds)
{
    install();
    constexpr int perProcess = 15;
    // The same work runs in both processes, so they compete for the counter and for the document
    // table.
    const auto saveMany = [&] {
        for (int i = 0; i < perProcess; ++i) {
            TDCMRec rec;
            rec.DCMFOLDER = "\\Insieme";
            rec.DCMNOME = "f" + std::to_string(i) + ".tif";
            AnsiString error;
            if (!SaveDCMRec(lumaqArchivePath, "2", "", rec, "P", "", error))
                return false;
        }
        return true;
    };
    xbtest::ChildProcess other([&](xbtest::ChildProcess::Channel& channel) {
        // Tells the parent that the child is running, so that the two loops overlap instead of
        // following each other.
        channel.send('G');
        return saveMany() ? 0 : 1;
    });
    ASSERT_EQ(other.channel().receive(), 'G');
    EXPECT_TRUE(saveMany());
    EXPECT_EQ(other.wait(), 0);

    // The 2 rows of the fixture and 15 from each process make 32.
    ASSERT_EQ(documentCount(), 2u + 2 * perProcess);
    std::set<std::string> ids;
    for (std::int32_t n = 1; n <= static_cast<std::int32_t>(documentCount()); ++n)
        ids.insert(documentField(n, "DCMID"));
    // A set drops repeated values, so equal sizes mean that no two rows share an id.
    EXPECT_EQ(ids.size(), documentCount());
    // Counting on from 43, thirty saves end at 73. Finding that row shows that no number was
    // skipped.
    EXPECT_EQ(load(43 + 2 * perProcess).DCMFOLDER, "\\Insieme");
}

// ---- Lumaq's window ------------------------------------------------------------------------------

struct HandleCase {
    const char* name;
    const char* text;
    // Without a value when the text names no window.
    std::optional<std::uint32_t> handle;
};

class WindowHandle : public ::testing::TestWithParam<HandleCase> {};

TEST_P(WindowHandle, Parses)
{
    EXPECT_EQ(LumaqWindowHandle(GetParam().text), GetParam().handle);
}

// The text must be exactly sixteen hex digits in either letter case, and only the low 32 bits are
// kept: 123456789ABCDEF0 gives 9ABCDEF0. If those bits are zero there is no handle, even when the
// high half is filled. The row with a sign has sixteen characters as well, so it is refused for
// the sign and not for its length.
INSTANTIATE_TEST_SUITE_P(Texts, WindowHandle, ::testing::Values(
    HandleCase{"low_bits", "00000000000A0B0C", 0xA0B0Cu},
    HandleCase{"upper_case_and_high_bits", "123456789ABCDEF0", 0x9ABCDEF0u},
    HandleCase{"lower_case", "00000000deadbeef", 0xDEADBEEFu},
    HandleCase{"blank", "   ", std::nullopt},
    HandleCase{"empty", "", std::nullopt},
    HandleCase{"zeros", "0000000000000000", std::nullopt},
    HandleCase{"high_bits_only", "FFFFFFFF00000000", std::nullopt},
    HandleCase{"fifteen_digits", "0000000000A0B0C", std::nullopt},
    HandleCase{"seventeen_digits", "000000000000A0B0C", std::nullopt},
    HandleCase{"not_hex", "00000000000A0B0G", std::nullopt},
    HandleCase{"sign", "-0000000000A0B0C", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LumaqWindow, NotifyPostsOnlyForAHandle)
{
    std::vector<std::pair<std::uint32_t, unsigned>> posted;
    SetLumaqNotifyHook([&](std::uint32_t h, unsigned m) { posted.emplace_back(h, m); });
    NotifyLumaqWindow("");
    NotifyLumaqWindow("0000000000000000");
    NotifyLumaqWindow("00000000000A0B0C");
    // The hook refers to the local vector, so it is removed before the test ends, which also sets
    // up the call without a hook.
    SetLumaqNotifyHook({});
    NotifyLumaqWindow("00000000000A0B0C"); // no hook: nothing, no crash
    // Of the four calls only one had both a usable handle and a hook, so exactly one notice was
    // recorded.
    EXPECT_EQ(posted, (std::vector<std::pair<std::uint32_t, unsigned>>{{0xA0B0Cu, 1174u}}));
    EXPECT_EQ(GetOutlookDocID(nullptr), "");
}

// ---- the writer mark -----------------------------------------------------------------------------

TEST_F(Lumaq, ClearWriterMarkOnlyWhenNoWriterLives)
{
    install();
    const fs::path cdx = studio.table("DOCUMENT").string() + ".CDX";
    // Reads the mark straight from the index file, past the library: '*' while a writer is marked,
    // 0 once it is cleared.
    const auto mark = [&] { return xbtest::readBytes(cdx).at(20); };
    {
        xbtest::ChildProcess writer([&](xbtest::ChildProcess::Channel& channel) {
            TKTDatabase db;
            TKTTable* t = KTOpen(&db, studio.table("DOCUMENT").string(), true);
            if (!t || KTLock(t) != 0)
                return 1;
            channel.send('L');
            if (channel.receive() == 'K')
                return 0; // ends holding the lock, as a killed writer: the mark stays
            KTUnlock(t);
            return 0;
        });
        ASSERT_EQ(writer.channel().receive(), 'L');
        TKTDatabase db;
        TKTTable* t = KTOpen(&db, studio.table("DOCUMENT").string(), true);
        // The other process is alive and holds its lock, so the mark is refused clearing and stays
        // in the file.
        EXPECT_FALSE(ClearWriterMark(t));
        EXPECT_EQ(mark(), '*');
        writer.channel().send('K');
        EXPECT_EQ(writer.wait(), 0);
    }
    // The writer has ended without unlocking. Its lock went with the process, but the mark in the
    // file did not.
    EXPECT_EQ(mark(), '*');
    TKTDatabase db;
    TKTTable* t = KTOpen(&db, studio.table("DOCUMENT").string(), true);
    // Nobody holds the lock any more, yet the leftover mark alone keeps the table from being
    // locked until it is cleared.
    EXPECT_EQ(KTLock(t), ktWriterMarked);
    EXPECT_TRUE(ClearWriterMark(t));
    EXPECT_EQ(mark(), 0);
    ASSERT_EQ(KTLock(t), 0);
    // The caller's own lock also rules out clearing, and here the call raises instead of returning
    // false. It must be made on a table that is not locked.
    EXPECT_EQ(xbtest::failureOf([&] { (void)ClearWriterMark(t); }), "Tabella o records già bloccati in ClearWriterMark.");
    KTUnlock(t);
}

} // namespace
