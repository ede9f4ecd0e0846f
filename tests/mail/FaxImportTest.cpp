/*
 * Runs the fax import against a test database and a temporary home folder, then checks the stored
 * rows, the counters and the Italian texts shown to the user. The database tests share one
 * fixture, which prepares the folder tree, the ID counters and a two-page TIFF. They write files
 * under the home folder, build a TFaxImport with accounts, marks and a progress callback, start it
 * on a file, a folder or a tree, and read Fax and Messaggi back with SQL. The expected IDs follow
 * from the counters set in SetUp, so changing those values changes the literals in the tests.
 */
#include "FaxImport.h"

#include "MySqlLayer.h"
#include "ServerFixture.h"
#include "TempHome.h"
#include "TiffFixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace orv::mail;
namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// Gives upper-case digits because the results are compared as text with what MySQL's HEX()
// returns. The loop variable is unsigned so that a byte such as 0xE8 splits into 14 and 8; a
// negative char shifted right would index before the table.
std::string hex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The tests use the same connection class as the importer through conn, and look at the outcome
// through db, so what they check is what reached the tables.
class FaxImportRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        conn = orv::test::connectClient(db);
        // The counters hold the last ID given out, so the first import draws message 101 and fax
        // 201. The folder counter starts at 10, above the four rows inserted here, so a created
        // folder cannot collide with them.
        db.exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES (1, 'Fax vecchi', 0, ' ', '9'),"
                " (2, 'Ricevuti', 0, 'I', '1'), (3, 'Uscita', 0, 'O', '2'), (4, 'lotto 1', 1, ' ', '9');"
                "UPDATE Sistema SET LastID_Cartelle = 10, LastID_PermessiCartelle = 10, LastID_Msg = 100,"
                " LastID_Fax = 200");
        tiff = orv::test::makeTiff({orv::test::normalPage(1), orv::test::finePage(2)});
    }

    // Returns the first column in query order, with SQL NULL spelled "NULL". A CONCAT over several
    // fields becomes NULL if one of them is NULL, so an unset field shows up as a plain mismatch.
    Strings rows(const std::string& sql)
    {
        Strings out;
        for (const auto& v : db.column(sql))
            out.push_back(v.value_or("NULL"));
        return out;
    }

    // Looks only at folders whose Tipo is ' '. Both no match and several matches give "nessuna",
    // so a folder created twice fails a test just as a missing one does.
    std::string childFolder(int parent, const std::string& name)
    {
        const auto ids = db.column("SELECT ID FROM Cartelle WHERE Tipo = ' ' AND IDParent = " + std::to_string(parent) +
                                   " AND Nome = '" + name + "'");
        // Dereferencing the value is valid here because exactly one row came back and it holds a
        // selected ID.
        return ids.size() == 1 ? *ids.front() : std::string("nessuna");
    }

    // Builds a list of one account with ID 7, the number that ends each expected string of the
    // marking cases. Organisation and number may be empty, to exercise the fallback between them.
    static TArAccount oneAccount(const char* organisation, const char* number)
    {
        TArAccount accounts(1);
        accounts[0].TipoAccount = 'F';
        accounts[0].ID = 7;
        accounts[0].Nome = organisation;
        accounts[0].Indirizzo = number;
        return accounts;
    }

    // Members are destroyed in reverse order of declaration, so conn goes before db. Keep conn
    // below db, or the client would outlive the database it is connected to.
    orv::test::TestDatabase db;
    orv::test::TempHome home;
    std::unique_ptr<TMySQLClient> conn;
    std::string tiff;
};

// Only readable TIFF files named .tif or .tiff become faxes, byte for byte, in name order; empty
// ones go silently, the rest under those names are counted as not valid.
TEST_F(FaxImportRun, TakesReadableTiffFilesOnly)
{
    // Each file stands for one outcome: a, b and g are taken although their extensions differ in
    // case, and b keeps its four extra bytes. The name c.tiffx is no candidate, d is empty, e is
    // text, and f stops after six bytes of a real TIFF.
    const fs::path dir = home.root() / "fax";
    orv::test::writeFile(dir / "a.tif", tiff);
    orv::test::writeFile(dir / "b.TIFF", tiff + "coda");
    orv::test::writeFile(dir / "c.tiffx", tiff);
    orv::test::writeFile(dir / "d.tif", "");
    orv::test::writeFile(dir / "e.tif", "Questo non e' un fax.\n");
    orv::test::writeFile(dir / "f.tif", tiff.substr(0, 6));
    orv::test::writeFile(dir / "g.Tif", tiff);

    std::vector<int> seen;
    // An empty account list makes the rows carry IDAccount 0. The total passed to the callback is
    // -1 because a tree import does not announce how many files it will meet.
    TFaxImport run(conn.get(), {}, FaxImportMarks(' ', 2), [&](int index, int total) {
        seen.push_back(index);
        EXPECT_EQ(total, -1);
    });
    run.ImportFaxTree(1, dir, false);

    // The index counts candidates, not successes: a, b, d, e, f and g take 0 to 5, so empty and
    // invalid files use up a number while c.tiffx does not.
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(run.counters().Imported, 3);
    EXPECT_EQ(run.counters().Damaged, 2);
    // The last field is the comparison DTCreato = DTRxTx, which MySQL returns as 1, so both times
    // must be equal. Message and fax IDs rise together from 101 and 201, without gaps for the
    // files that were refused.
    EXPECT_EQ(rows("SELECT CONCAT(m.ID, '|', m.MsgTipo, '|', m.IDFax, '|', m.IDAccount, '|', m.JobID, '|', "
                   "m.IDFaxCover, '|', m.ReadOnly, '|', m.InElaborazione, '|', m.RecvdSent, '|', m.MsgFrom, '|', "
                   "m.MsgTo, '|', m.DTCreato = m.DTRxTx) FROM Messaggi m ORDER BY m.ID"),
              (Strings{"101|F|201|0|-1|0|S|||||1", "102|F|202|0|-1|0|S|||||1", "103|F|203|0|-1|0|S|||||1"}));
    const std::string whole = hex(tiff);
    EXPECT_EQ(rows("SELECT HEX(FaxTIFF) FROM Fax ORDER BY ID"), (Strings{whole, whole + hex("coda"), whole}));
    EXPECT_EQ(FaxImportSummaryText(run.counters(), "Archivio\\Fax vecchi", false),
              "Importati 3 fax nella cartella \"Archivio\\Fax vecchi\". (2 file non validi ignorati)");
}

// One target folder with its account data and the fields the stored message must show. The name
// becomes part of the test name, so it may hold only letters, digits and underscores.
struct MarkCase {
    const char* name;
    int folder;
    char kind;
    int choice;           // sent/received choice
    const char* organisation;
    const char* number;
    const char* expected; // ReadOnly|InElaborazione|RecvdSent|MsgFrom|MsgTo|IDAccount
};

// Inherits the database fixture so that each case starts from the same folders and counters, and
// adds only the parameter.
class FaxImportMarking : public FaxImportRun, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(FaxImportMarking, MarksTheMessageForItsFolder)
{
    const MarkCase& c = GetParam();
    const fs::path file = home.root() / "uno.tif";
    orv::test::writeFile(file, tiff);
    TFaxImport run(conn.get(), oneAccount(c.organisation, c.number), FaxImportMarks(c.kind, c.choice), {});
    run.ImportFaxFile(c.folder, file);
    EXPECT_EQ(run.counters().Imported, 1);
    // The filter on the folder also proves the message was filed in the right place, since no
    // message exists before the import.
    EXPECT_EQ(db.scalar("SELECT CONCAT(ReadOnly, '|', InElaborazione, '|', RecvdSent, '|', MsgFrom, '|', MsgTo, '|', "
                        "IDAccount) FROM Messaggi WHERE IDCartella = " + std::to_string(c.folder)),
              c.expected);
}

// For the inbox the recipient is the organisation, else the number, else "-". The outbox case
// leaves ReadOnly empty, sets InElaborazione to S and names nobody. With choice 0 in an ordinary
// folder the message counts as sent, so the organisation moves to MsgFrom: "S||S|Studio Rossi||7".
INSTANTIATE_TEST_SUITE_P(Targets, FaxImportMarking, ::testing::Values(
    MarkCase{"inbox_organisation", 2, 'I', 1, "Studio Rossi", "0612345", "S||R||Studio Rossi|7"},
    MarkCase{"inbox_number_without_organisation", 2, 'I', 1, "", "0612345", "S||R||0612345|7"},
    MarkCase{"inbox_neither", 2, 'I', 1, "", "", "S||R||-|7"},
    MarkCase{"outbox", 3, 'O', 2, "Studio Rossi", "0612345", "|S||||7"},
    MarkCase{"sent_from_the_account", 1, ' ', 0, "Studio Rossi", "0612345", "S||S|Studio Rossi||7"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FaxImportRun, SubFoldersAreFoundOrCreated)
{
    const fs::path dir = home.root() / "fax";
    orv::test::writeFile(dir / "a.tif", tiff);
    orv::test::writeFile(dir / "lotto 1" / "b.tif", tiff);
    orv::test::writeFile(dir / "lotto 2" / "interno" / "c.tiff", tiff);
    // This link points back at the folder that contains it, so following it would walk the same
    // tree again. The count of three faxes and the missing folder "giro" show that it is passed
    // over.
    fs::create_directory_symlink(dir, dir / "giro");

    TFaxImport run(conn.get(), {}, FaxImportMarks(' ', 2), {});
    run.ImportFaxTree(1, dir, true);

    EXPECT_EQ(run.counters().Imported, 3);
    EXPECT_EQ(childFolder(1, "lotto 1"), "4");   // reused
    const std::string created = childFolder(1, "lotto 2");
    // Must stop the test here: std::stoi on "nessuna" would throw in the next step.
    ASSERT_NE(created, "nessuna");
    const std::string inner = childFolder(std::stoi(created), "interno");
    EXPECT_EQ(childFolder(1, "giro"), "nessuna");
    // Message IDs follow the order of import, so this also fixes the walk: the files of a folder
    // come before its sub-folders, and those are taken in name order.
    EXPECT_EQ(rows("SELECT IDCartella FROM Messaggi ORDER BY ID"), (Strings{"1", "4", inner}));
    EXPECT_EQ(FaxImportSummaryText(run.counters(), "Fax vecchi", true),
              "Importati 3 fax nella cartella \"Fax vecchi\" e nelle sue sottocartelle.");
}

TEST_F(FaxImportRun, FailedMessageInsertLeavesNoFaxRow)
{
    const fs::path dir = home.root() / "fax";
    orv::test::writeFile(dir / "a.tif", tiff);
    orv::test::writeFile(dir / "b.tif", tiff);
    // The message ID the second file draws is taken already.
    db.exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo) VALUES (102, 1, 'P')");
    TFaxImport run(conn.get(), {}, FaxImportMarks(' ', 2), {});
    // The first file stores message 101 with fax 201. The second needs message 102, which exists,
    // so its insert fails on the duplicate key and the fax row written for it must disappear as
    // well.
    EXPECT_THROW(run.ImportFaxFolder(1, dir), EMySqlError);
    EXPECT_EQ(run.counters().Imported, 1);
    EXPECT_EQ(rows("SELECT ID FROM Fax ORDER BY ID"), (Strings{"201"}));
    EXPECT_EQ(FaxImportSummaryText(run.counters(), "Fax vecchi", false),
              "Importato 1 fax nella cartella \"Fax vecchi\".");
}

TEST_F(FaxImportRun, UnreadableFileEndsTheRun)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    const fs::path dir = home.root() / "fax";
    orv::test::writeFile(dir / "a.tif", tiff);
    orv::test::writeFile(dir / "b.tif", tiff);
    // Without read permission the content cannot be judged, so the file must end the run with an
    // exception and not be counted as damaged. The fax before it stays imported.
    fs::permissions(dir / "b.tif", fs::perms::none);
    TFaxImport run(conn.get(), {}, FaxImportMarks(' ', 2), {});
    EXPECT_THROW(run.ImportFaxFolder(1, dir), EOrvanto);
    EXPECT_EQ(run.counters().Imported, 1);
}

// A statement past the server's max_allowed_packet is refused with an error that ended the
// program: a file too large for it is named as not importable and the files after it still come.
TEST_F(FaxImportRun, FileTooLargeForTheDatabaseIsNamedAndTheRunGoesOn)
{
    // Asks the server for its limit, so the test file is always built relative to the real
    // setting.
    const std::size_t limit = std::stoul(db.scalar("SELECT @@max_allowed_packet"));
    const fs::path dir = home.root() / "fax";
    orv::test::writeFile(dir / "a.tif", tiff);
    // Still a readable fax (bytes after the pages are kept as they are), one MB past the limit.
    orv::test::writeFile(dir / "b.tif", tiff + std::string(limit + (1u << 20), 'x'));
    orv::test::writeFile(dir / "c.tif", tiff);

    TFaxImport run(conn.get(), {}, FaxImportMarks(' ', 2), {});
    run.ImportFaxTree(1, dir, false);

    EXPECT_EQ(run.counters().Imported, 2);
    EXPECT_EQ(run.counters().TooLarge, 1);
    // The fax IDs are 201 and 202 with no gap, so the refused file used no number and c.tif simply
    // takes the next one.
    EXPECT_EQ(rows("SELECT IDFax FROM Messaggi ORDER BY ID"), (Strings{"201", "202"}));
    EXPECT_EQ(rows("SELECT LENGTH(FaxTIFF) FROM Fax ORDER BY ID"),
              (Strings{std::to_string(tiff.size()), std::to_string(tiff.size())}));
    EXPECT_EQ(FaxImportSummaryText(run.counters(), "Fax vecchi", false),
              "Importati 2 fax nella cartella \"Fax vecchi\". (1 file troppo grandi per il database, non importati: \"" +
                  (dir / "b.tif").string() + "\")");
}

// A prepared folder (an unpacked archive) must not make the importing user store a file of theirs
// from elsewhere: links are followed only to files inside the chosen folder, and what is not taken
// is named.
TEST_F(FaxImportRun, LinksLeadingOutOfTheChosenFolderAreSkippedAndNamed)
{
    // The boundary is the folder the user chose, not the directory a link sits in: lotto/su.tif
    // climbs out of lotto but still ends inside fax, so it is taken. Absolute and relative links
    // into privato are both refused.
    const fs::path dir = home.root() / "fax";
    orv::test::writeFile(home.root() / "privato" / "mio.tif", tiff);
    orv::test::writeFile(dir / "a.tif", tiff);
    orv::test::writeFile(dir / "lotto" / "b.tif", tiff + "b");
    fs::create_symlink(home.root() / "privato" / "mio.tif", dir / "fuori.tif");
    fs::create_symlink("../privato/mio.tif", dir / "relativo.tif");
    fs::create_symlink("lotto/b.tif", dir / "dentro.tif");
    fs::create_symlink("../a.tif", dir / "lotto" / "su.tif");
    fs::create_symlink("../../privato/mio.tif", dir / "lotto" / "via.tif");
    // Opening a FIFO for reading waits until a writer appears, so the importer has to recognise it
    // before opening it. Its .tif name makes it a candidate.
    ASSERT_EQ(::mkfifo((dir / "tubo.tif").c_str(), 0600), 0);

    TFaxImport run(conn.get(), {}, FaxImportMarks(' ', 2), {});
    run.ImportFaxTree(1, dir, true);

    // a.tif, dentro.tif (lotto/b.tif), then lotto/b.tif and lotto/su.tif (a.tif).
    EXPECT_EQ(run.counters().Imported, 4);
    const std::string a = hex(tiff);
    const std::string b = hex(tiff + "b");
    // Links store the content of their target, so the two distinct files appear twice each. The
    // extra "b" at the end of one makes the order visible: a.tif, dentro.tif, lotto/b.tif,
    // lotto/su.tif.
    EXPECT_EQ(rows("SELECT HEX(FaxTIFF) FROM Fax ORDER BY ID"), (Strings{a, b, b, a}));
    EXPECT_EQ(run.counters().Skipped, 4);
    // The names keep the order of the walk, with the three entries of the chosen folder before the
    // one in lotto, and each is given with its full path.
    EXPECT_EQ(FaxImportSummaryText(run.counters(), "Fax vecchi", true),
              "Importati 4 fax nella cartella \"Fax vecchi\" e nelle sue sottocartelle. (4 file fuori dalla cartella "
              "scelta o non regolari ignorati: \"" + (dir / "fuori.tif").string() + "\", \"" +
                  (dir / "relativo.tif").string() + "\", \"" + (dir / "tubo.tif").string() + "\", \"" +
                  (dir / "lotto" / "via.tif").string() + "\")");
}

// Needs neither database nor files, because the text is built from its arguments alone. The
// warning after the line break appears only when sub-folders are included, and repeats the source
// path.
TEST(FaxImportTexts, ConfirmationNamesTheSubFolders)
{
    EXPECT_EQ(FaxImportConfirmText("/home/anna/fax", "Fax vecchi", true),
              "Confermare importazione fax da \"/home/anna/fax\" nella cartella \"Fax vecchi\"?\r\n(ATTENZIONE: "
              "saranno ricostruite anche le eventuali sottocartelle di \"/home/anna/fax\" con tutti i messaggi in "
              "esse inclusi)");
    EXPECT_EQ(FaxImportConfirmText("/tmp/a.tif", "Ricevuti", false),
              "Confermare importazione fax da \"/tmp/a.tif\" nella cartella \"Ricevuti\"?");
}

} // namespace
