/*
 * Checks how a message becomes a document of a case archive, from pure text rules up to real
 * writes. The first tests feed built messages and strings to the naming, dating and preference
 * functions and compare exact results. The Linking tests then set up a temporary home, an archive
 * with one document and a database, and let a scripted dialog stand in for the user. Control
 * passes from the test to the linking call, from there to the script's answer, and back; the test
 * then reads the tables, the message row and the disk afresh. The archive list and the database
 * client are shared state, so SetUp and TearDown must renew them.
 */
#include "CaseLink.h"

#include "BXLib.h"
#include "DocLinkID.h"
#include "KTTable.h"
#include "LumaqArchive.h"
#include "MessageBoxRecorder.h"
#include "MySqlLayer.h"
#include "BXLibFolders.h"
#include "ScopedClock.h"
#include "TempHome.h"
#include "TestClient.h"
#include "TestDatabase.h"
#include "XbaseKit.h"

#include <gtest/gtest.h>

#include <functional>

namespace fs = std::filesystem;
using orv::test::LumaqArchive;
using orv::test::lumaqId;
using orv::test::MessageBoxRecorder;
using orv::test::readFile;
using orv::test::TempHome;
using orv::test::writeFile;

namespace {

using orv::test::lumaqArchivePath;
using orv::test::lumaqTestNow;

// The defaults give a message marked "S", which the dialog receives as sent. The ID and the link
// fields are not set here, so a test that needs them has to fill them in after the call.
TBFSMsg message(const char* tipo, const char* subject, const char* dtCreato, const char* dtRxTx,
                const char* to = "", const char* recvdSent = "S")
{
    TBFSMsg m;
    m.MsgTipo = tipo;
    m.MsgSubject = subject;
    m.DTCreato = dtCreato;
    m.DTRxTx = dtRxTx;
    m.MsgTo = to;
    m.RecvdSent = recvdSent;
    return m;
}

// ---- the message as a document ---------------------------------------------------------------------

struct DescrCase {
    // Becomes the suffix of the test's name, so it must be unique in the table and hold just
    // letters, digits and underscores, or GoogleTest rejects the suite.
    const char* name;
    TBFSMsg msg;
    const char* recipient;
    const char* descr;
    const char* folder;
};

class Description : public ::testing::TestWithParam<DescrCase> {};

// Description and folder are checked from the same row because both hang on the same date: a row
// whose creation date is unreadable must move both to the transmission date.
TEST_P(Description, AndYearFolder)
{
    const DescrCase& c = GetParam();
    EXPECT_EQ(GetMsgDescrText(c.msg, c.recipient), c.descr);
    EXPECT_EQ(GetMsgYearFolder(c.msg), c.folder);
}

// For mail, a blank subject is replaced by a fixed text plus the day, while any other subject is
// kept with its outer blanks and punctuation. The creation date wins: created in 2025 and
// transmitted in 2026 gives folder 2025. An unreadable date, or an impossible one such as
// 31-02-2023, falls back to the transmission date. With no readable date the value is 0, which as
// a TDateTime is 30-12-1899, hence the folder 1899. Fax and SMS add number and time, and leave out
// whichever of them is lacking.
INSTANTIATE_TEST_SUITE_P(Messages, Description, ::testing::Values(
    DescrCase{"email_blank_subject", message("P", "  ", "05-03-2025 10:20:30", "06-03-2026 08:00:00"), "",
              "e-mail senza oggetto del 05-03-2025", "\\E-mail\\2025"},
    DescrCase{"email_subject_kept_as_is", message("P", " Offerta: 3/4? ", "05-03-2025 10:20:30", ""), "x",
              " Offerta: 3/4? ", "\\E-mail\\2025"},
    DescrCase{"email_bad_creation_date_takes_transmission", message("P", "", "00-00-0000 00:00:00",
              "01-02-2024 08:00:00"), "", "e-mail senza oggetto del 01-02-2024", "\\E-mail\\2024"},
    DescrCase{"email_malformed_creation_date", message("P", "", "31-02-2023 10:00:00", "01-02-2024 08:00:00"), "",
              "e-mail senza oggetto del 01-02-2024", "\\E-mail\\2024"},
    DescrCase{"email_without_any_date", message("P", "", "", ""), "", "e-mail senza oggetto", "\\E-mail\\1899"},
    DescrCase{"fax_number_and_time", message("F", "Ricorso", "01-01-2020 00:00:00", "07-04-2025 09:15:00"),
              "0612345", "Ricorso fax per 0612345 del 07-04-2025 09:15:00", "\\Fax\\2025"},
    DescrCase{"fax_blank_subject_begins_with_fax", message("F", "", "", "07-04-2025 09:15:00"), "0612345",
              "fax per 0612345 del 07-04-2025 09:15:00", "\\Fax\\2025"},
    DescrCase{"fax_without_recipient_or_date", message("F", "Ricorso", "", "bad"), "", "Ricorso fax", "\\Fax\\1899"},
    DescrCase{"sms", message("S", "Promemoria", "", "31-12-2024 23:59:59"), "3331234567",
              "Promemoria SMS per 3331234567 del 31-12-2024 23:59:59", "\\SMS\\2024"}),
    [](const auto& info) { return std::string(info.param.name); });

// The two dates are years apart on purpose: if the creation date were used for a fax or an SMS,
// the result would fall in 2020 and the comparison would fail.
TEST(MsgDate, FaxAndSmsUseTheTransmissionDate)
{
    TDateTime expected = 0;
    ASSERT_TRUE(ParseItalianDateTime("07-04-2025 09:15:00", expected));
    EXPECT_EQ(GetMsgDate(message("F", "", "01-01-2020 00:00:00", "07-04-2025 09:15:00")), expected);
    EXPECT_EQ(GetMsgDate(message("S", "", "01-01-2020 00:00:00", "07-04-2025 09:15:00")), expected);
    // When neither date can be parsed the result is 0, not an exception, so callers have to treat
    // 0 as "no date".
    EXPECT_EQ(GetMsgDate(message("P", "", "", "garbage")), 0);
}

TEST(MsgKind, DraftsAndUnknownKindsHaveNone)
{
    EXPECT_EQ(DocKindOfMsg(message("P", "", "", "")), "1");
    EXPECT_EQ(DocKindOfMsg(message("F", "", "", "")), "2");
    EXPECT_EQ(DocKindOfMsg(message("S", "", "", "")), "3");
    // The kind is compared whole and with its case: "p" and "FF" get no document kind although "P"
    // and "F" do. The empty answer is what marks a message as not linkable.
    for (const char* kind : {"B", "U", "", "p", "FF"})
        EXPECT_EQ(DocKindOfMsg(message(kind, "", "", "")), "") << kind;
}

struct NameCase {
    const char* name;
    // A std::string rather than a char pointer, so that a row can hold control characters of a
    // given length or a run of 200 letters built on the spot.
    std::string descr;
    std::string ext;
    std::string expected;
};

class FileName : public ::testing::TestWithParam<NameCase> {};

TEST_P(FileName, IsOnePlainName)
{
    const NameCase& c = GetParam();
    EXPECT_EQ(DocFileNameOf(c.descr, c.ext), c.expected);
}

// Slashes and backslashes turn into "-", a colon or question mark into "_", and each control
// character into one blank, so "\r\n" leaves two. Dots and blanks at the end are dropped, and if
// nothing remains the name is "_". The limit of 110 characters includes the extension: ".tif"
// takes 4, leaving 106 for the text. Trimming also has to follow the cut: 109 letters plus ". y"
// are cut to 110, which ends in a dot, and that dot then goes too.
INSTANTIATE_TEST_SUITE_P(Descriptions, FileName, ::testing::Values(
    NameCase{"colon_slash_question", "Offerta: 3/4?", "", "Offerta_ 3-4_"},
    NameCase{"time_of_a_fax", "Ricorso fax del 07-04-2025 09:15:00", "", "Ricorso fax del 07-04-2025 09_15_00"},
    NameCase{"climbing", "..\\..\\etc\\passwd", "", "..-..-etc-passwd"},
    NameCase{"only_dots", "...", "", "_"},
    NameCase{"dot_dot", "..", "", "_"},
    NameCase{"trailing_dots_and_blanks", "Nota. . ", "", "Nota"},
    NameCase{"control_characters", std::string("a\x01" "b\r\nc", 6), "", "a b  c"},
    NameCase{"empty", "", "", "_"},
    NameCase{"kept_extension", "Ricorso", ".tif", "Ricorso.tif"},
    NameCase{"long_cut_to_the_field", std::string(200, 'x'), "", std::string(110, 'x')},
    NameCase{"long_with_extension", std::string(200, 'x'), ".tif", std::string(106, 'x') + ".tif"},
    NameCase{"cut_before_a_dot", std::string(109, 'x') + ". y", "", std::string(109, 'x')}),
    [](const auto& info) { return std::string(info.param.name); });

// The last dot decides, after blanks at the end are ignored, so "Offerta 3.4.pdf " gives ".pdf". A
// dot in first or last position gives no extension, nor does one followed by text with a blank in
// it, as in "a.b c".
TEST(FileExtension, OfAStoredName)
{
    EXPECT_EQ(DocFileExtension("a.tif"), ".tif");
    EXPECT_EQ(DocFileExtension("Offerta 3.4.pdf "), ".pdf");
    EXPECT_EQ(DocFileExtension("senza"), "");
    EXPECT_EQ(DocFileExtension(".nascosto"), "");
    EXPECT_EQ(DocFileExtension("finisce."), "");
    EXPECT_EQ(DocFileExtension("a.b c"), "");
}

// ---- preferences ------------------------------------------------------------------------------------------

class Prefs : public ::testing::Test {
protected:
    // Worked out on each call instead of being stored: a field declared above home would be
    // computed before TempHome is constructed.
    [[nodiscard]] fs::path ini() const { return GetUserDataFolder() / "LQStart.INI"; }
    TempHome home;
};

TEST_F(Prefs, ReadPadsCodesAndTakesOnlyAnExactS)
{
    // Each value tests one reading rule. Codes are padded to three characters ("A" becomes "A  "),
    // but a blank code reads as empty and not as three blanks. A save flag is true for exactly
    // "S"; "s" and "SI" count as false. The unknown folder policy "X" selects item 0.
    writeFile(ini(), "[ParametriGenerali]\r\nLQMailDBPath=C:\\Lumaq\\Studio\r\nLQMailDBPathSave=S\r\n"
                     "LQMailStudio=A\r\nLQMailStudioSave=s\r\nLQMailMotivo=  \r\nLQMailMotivoSave=SI\r\n"
                     "LQMailOperatoreAttivo=AB\r\nLQMailOperatoreAttivoSave=S\r\nLQMailFolderIniSaveTipo=X\r\n"
                     "LQMailFolderIniSaveIn=\\Clienti\r\n");
    TLQMailPrefs p;
    ASSERT_TRUE(ReadLQMailPrefs(ini(), p));
    EXPECT_EQ(p.DBPath, "C:\\Lumaq\\Studio");
    EXPECT_TRUE(p.DBPathSave);
    EXPECT_EQ(p.Studio, "A  ");
    EXPECT_FALSE(p.StudioSave);
    EXPECT_EQ(p.Motivo, "");
    EXPECT_FALSE(p.MotivoSave);
    EXPECT_EQ(p.Operatore, "AB ");
    EXPECT_TRUE(p.OperatoreSave);
    EXPECT_EQ(LQFolderPolicyItem(p.FolderSaveTipo), 0);
    EXPECT_EQ(p.FolderIn, "\\Clienti");
}

TEST_F(Prefs, GarbageReadsAsDefaults)
{
    // The explicit length is needed because the second byte is zero: built from the bare literal,
    // the string would end after its first byte.
    writeFile(ini(), std::string("\xFF\x00[ParametriGenerali\n\x01=\x02\r\n", 22));
    TLQMailPrefs p;
    EXPECT_TRUE(ReadLQMailPrefs(ini(), p));
    EXPECT_EQ(p.DBPath, "");
    EXPECT_FALSE(p.DBPathSave);
}

// Both directions report false for a missing file, and writing must leave the disk as it was, so
// preferences can be saved only into an INI that already exists.
TEST_F(Prefs, AMissingFileIsNeverCreated)
{
    TLQMailPrefs p;
    EXPECT_FALSE(ReadLQMailPrefs(ini(), p));
    p.DBPath = "C:\\Lumaq\\Studio";
    EXPECT_FALSE(WriteLQMailPrefs(ini(), p));
    EXPECT_FALSE(fs::exists(ini()));
}

TEST_F(Prefs, WriteDeletesAsTheRulesSay)
{
    // The sections and keys that the preferences do not own must come through unchanged and in
    // place, which is why the file also holds DBPaths and ApeFinAll.
    writeFile(ini(), "[DBPaths]\r\nUno=C:\\Lumaq\\Studio\r\n[ParametriGenerali]\r\nApeFinAll=A\r\n"
                     "LQMailStudio=001\r\nLQMailStudioSave=S\r\nLQMailFolderIniSaveIn=\\Vecchia\r\n");
    TLQMailPrefs p;
    p.DBPath = " C:\\Lumaq\\Studio ";
    p.DBPathSave = true;
    p.Motivo = "RIC";
    p.FolderSaveTipo = "N";
    ASSERT_TRUE(WriteLQMailPrefs(ini(), p));
    // The path is trimmed before it is written. An empty studio removes its key and its flag,
    // whereas an empty operator stays as a key without a value. A false flag has no line at all,
    // as with the motive, and the old incoming folder disappears.
    EXPECT_EQ(readFile(ini()), "[DBPaths]\r\nUno=C:\\Lumaq\\Studio\r\n[ParametriGenerali]\r\nApeFinAll=A\r\n"
                               "LQMailDBPath=C:\\Lumaq\\Studio\r\nLQMailDBPathSave=S\r\nLQMailMotivo=RIC\r\n"
                               "LQMailOperatoreAttivo=\r\nLQMailFolderIniSaveTipo=N\r\n");

    // With policy "U" the incoming folder survives a write and a read, and the outgoing one, left
    // empty, reads back as empty.
    p.FolderSaveTipo = "U";
    p.FolderIn = "\\Clienti\\Rossi";
    ASSERT_TRUE(WriteLQMailPrefs(ini(), p));
    TLQMailPrefs back;
    ASSERT_TRUE(ReadLQMailPrefs(ini(), back));
    EXPECT_EQ(back.FolderSaveTipo, "U");
    EXPECT_EQ(back.FolderIn, "\\Clienti\\Rossi");
    EXPECT_EQ(back.FolderOut, "");
}

// ---- linking and archiving on a real archive and database ------------------------------------------------

// The dialog as a script: the button and what the user chose.
class ScriptedDialog : public IEditDocDialog {
public:
    // Records the arguments first, so a test can check what the linking code passed in, then
    // builds the answer. The script runs whatever the result is, Cancel included, so a test can
    // prove that a cancelled answer is ignored even when it is filled in.
    TEditDocResult EditDocDialog(const AnsiString& iddb, const AnsiString& idpra, const AnsiString& idlq,
                                 const AnsiString& msgDate, bool sent, QWidget*, TEditDocOutput& out) override
    {
        ++calls;
        seenIDDB = iddb;
        seenIDPra = idpra;
        seenIDLQ = idlq;
        seenDate = msgDate;
        seenSent = sent;
        // Starts from an empty answer on each call; otherwise a script that appends to the lists
        // would add to the previous call's entries when one test links twice.
        out = TEditDocOutput{};
        if (fill)
            fill(out);
        return result;
    }

    TEditDocResult result = TEditDocResult::Cancel;
    // May stay empty, in which case the dialog returns a default answer.
    std::function<void(TEditDocOutput&)> fill;
    int calls = 0;
    AnsiString seenIDDB, seenIDPra, seenIDLQ, seenDate;
    bool seenSent = false;
};

class Linking : public ::testing::Test {
protected:
    // The order matters. The path map comes first, because "C:\Lumaq" has to lead into the
    // temporary home, where the archive's files are really written. The tables and the INI that
    // names the archive must exist before the archive list is refreshed.
    void SetUp() override
    {
        writeFile(home.etc() / "machine.ini", "[PathMap]\r\nC:\\Lumaq=" + (home.root() / "lumaq").string() + "\r\n");
        studio.cases = {{"P1", "12", "", "2024", "Rossi contro Bianchi", "001"}};
        studio.documents = {{lumaqId(42), "\\Rossi", "Ricorso.tif", "Ricorso", "P1", "20240105"}};
        // The counter holds the last number given out, so the first new document gets 43.
        studio.counters = {{"ADCM", 42}};
        studio.write();
        writeFile(GetUserDataFolder() / "LQStart.INI", std::string("[DBPaths]\r\nStudio=") + lumaqArchivePath + "\r\n");
        RefreshArchiviList();
        SharedMySQLClientSlot() = orv::test::connectClient(db);
    }
    // The archive list and the client outlive the fixture object. They are reset here, before the
    // members are destroyed, so that the client is disconnected while its database still exists.
    void TearDown() override
    {
        DisconnectDatabase(SharedMySQLClientSlot());
        RefreshArchiviList();
    }

    // The dialog's answer for a new link to the studio's archive.
    void chooseNewLink(TEditDocResult button = TEditDocResult::OK)
    {
        dialog.result = button;
        // The lambda runs when the dialog is called, not when it is assigned, so it sees the
        // archive list as it stands at that moment.
        dialog.fill = [](TEditDocOutput& out) {
            TStringList docFolders, rejIddbs, rejReasons;
            GetArchiviList(out.Paths, docFolders, out.IDDBs, rejIddbs, rejReasons);
            // at() throws on an empty list, so an archive that was not accepted shows up as a
            // failure here and not as an undefined read.
            out.ArchivePath = out.Paths.at(0);
            out.DocFolder = docFolders.at(0);
            out.NewRec.IDDB = out.IDDBs.at(0);
            // Folder, description and name hold the dialog's placeholder texts. The linking code
            // must replace them with values computed from the message, for example "\Fax\2025" for
            // the folder.
            out.NewRec.DCMFOLDER = lqDefaultFolderText;
            out.NewRec.DCMDESCR = "<Come da oggetto>";
            out.NewRec.DCMNOME = "<calcolato automaticamente>";
            out.NewRec.DCMIDPRA = "P1";
            out.NewRec.DCMORIGINE = "S";
        };
    }
    // Archive and case are filled even when there is no link, so a test can tell a row left alone,
    // which still has "AB12CD34", from one that was unlinked, where the column is empty.
    void insertMessage(std::int32_t id, const std::string& linkId = {})
    {
        db.exec("INSERT INTO Messaggi (ID, LumaqIDDB, LumaqIDPra, LumaqIDLQ) VALUES (" + std::to_string(id)
                + ", 'AB12CD34', 'P1', '" + linkId + "')");
    }
    // Queries the table each time, so the checks see what was stored and not the TBFSMsg that the
    // test holds.
    [[nodiscard]] std::string column(std::int32_t id, const char* name) const
    {
        return LookupString(SharedMySQLClient(),
                            std::string("SELECT ") + name + " FROM Messaggi WHERE ID = " + std::to_string(id), name);
    }
    // Opens the table anew through a local TKTDatabase, after the code under test has written to
    // it. The fixture's own document is included, so 1 means that nothing was added.
    [[nodiscard]] std::uint32_t documentCount() const
    {
        TKTDatabase kt;
        return KTRecCount(KTOpen(&kt, studio.table("DOCUMENT").string(), true));
    }
    // Record numbers start at 1: the fixture's document is record 1 and the first new one is
    // record 2.
    [[nodiscard]] std::string documentField(std::int32_t n, const char* field) const
    {
        TKTDatabase kt;
        TKTTable* t = KTOpen(&kt, studio.table("DOCUMENT").string(), true);
        KTGo(t, n);
        return KTFieldStrTrim(t, field);
    }
    // Deleting sets a mark and leaves the record in place, so its number can still be visited
    // afterwards.
    [[nodiscard]] bool documentDeleted(std::int32_t n) const
    {
        TKTDatabase kt;
        TKTTable* t = KTOpen(&kt, studio.table("DOCUMENT").string(), true);
        KTGo(t, n);
        return KTDeleted(t);
    }

    // Declared first because studio is built from home.root(). Members are destroyed in reverse
    // order, so the home also outlives everything placed in it.
    TempHome home;
    orv::test::ScopedClock clock{lumaqTestNow};
    orv::test::TestDatabase db;
    LumaqArchive studio{home.root() / "lumaq" / "Studio"};
    ScriptedDialog dialog;
    MessageBoxRecorder boxes;
};

TEST_F(Linking, AFaxToThreeNumbersGivesThreeDocuments)
{
    insertMessage(7);
    chooseNewLink();
    TBFSMsg fax = message("F", "Ricorso: atto", "", "07-04-2025 09:15:00", "0611", "S");
    fax.ID = 7;
    AnsiString error;
    std::vector<AnsiString> links;
    // Each number in the list gets its own document, and the links come back in the same order:
    // the counter goes from 42 to 43, 44 and 45.
    ASSERT_TRUE(CollegaMsgPratica(fax, {"0611", "0622", "0633"}, "", error, links, nullptr, dialog)) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(dialog.seenDate, "20250407");
    EXPECT_TRUE(dialog.seenSent);
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0], JoinDocLinkID("AB12CD34", lumaqId(43)));
    EXPECT_EQ(links[1], JoinDocLinkID("AB12CD34", lumaqId(44)));
    EXPECT_EQ(links[2], JoinDocLinkID("AB12CD34", lumaqId(45)));
    // The message row has room for one link, so it keeps the last of the three; the caller learns
    // the others from links alone.
    EXPECT_EQ(column(7, "LumaqIDLQ"), links[2]);
    EXPECT_EQ(column(7, "LumaqIDPra"), "P1");
    ASSERT_EQ(documentCount(), 4u);
    // Record 3 belongs to the second number, 0622. The description keeps the colons, while the
    // file name made from it has underscores instead.
    EXPECT_EQ(documentField(3, "DCMDESCR"), "Ricorso: atto fax per 0622 del 07-04-2025 09:15:00");
    EXPECT_EQ(documentField(3, "DCMNOME"), "Ricorso_ atto fax per 0622 del 07-04-2025 09_15_00");
    EXPECT_EQ(documentField(4, "DCMFOLDER"), "\\Fax\\2025");
    EXPECT_EQ(documentField(4, "DCMTIPO"), "2");
    EXPECT_EQ(documentField(4, "DCMDATACR"), "20250407");
    EXPECT_EQ(documentField(4, "DCMIDPRA"), "P1");
    EXPECT_TRUE(fs::is_directory(studio.docFolder() / "Fax" / "2025"));
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(Linking, ADraftIsRefusedBeforeAnyDialog)
{
    chooseNewLink();
    for (const char* kind : {"B", "U"}) {
        AnsiString error;
        // Starts with a stale entry to show that the list is emptied even when the call is
        // refused.
        std::vector<AnsiString> links{"x"};
        EXPECT_FALSE(CollegaMsgPratica(message(kind, "", "", ""), {}, "", error, links, nullptr, dialog));
        EXPECT_EQ(error, "Tipo messaggio non valido");
        EXPECT_TRUE(links.empty());
    }
    EXPECT_EQ(dialog.calls, 0);
}

TEST_F(Linking, CancelDoesNothing)
{
    insertMessage(7);
    chooseNewLink(TEditDocResult::Cancel);
    TBFSMsg mail = message("P", "Offerta", "05-03-2025 10:20:30", "", "", "R");
    mail.ID = 7;
    AnsiString error;
    std::vector<AnsiString> links;
    EXPECT_FALSE(CollegaMsgPratica(mail, {}, "", error, links, nullptr, dialog));
    // False with an empty error means that the user cancelled; a real failure also fills in the
    // text. Callers need both values to tell the two apart.
    EXPECT_EQ(error, "");
    EXPECT_FALSE(dialog.seenSent);
    // One entry for the one message, empty because it had no link before.
    EXPECT_EQ(links, std::vector<AnsiString>{""});
    EXPECT_EQ(documentCount(), 1u);
    EXPECT_EQ(column(7, "LumaqIDDB"), "AB12CD34");
}

TEST_F(Linking, RemovingASharedLinkOnlyUnlinksThisMessage)
{
    const std::string link = JoinDocLinkID("AB12CD34", lumaqId(42));
    insertMessage(7, link);
    insertMessage(8, link);
    // Yes is the answer that asks for the link to be removed; OrigRec tells which document is
    // meant.
    dialog.result = TEditDocResult::Yes;
    dialog.fill = [](TEditDocOutput& out) {
        TStringList docFolders, rejIddbs, rejReasons;
        GetArchiviList(out.Paths, docFolders, out.IDDBs, rejIddbs, rejReasons);
        out.OrigRec.IDDB = "AB12CD34";
        out.OrigRec.DCMID = lumaqId(42);
    };
    writeFile(studio.docFolder() / "Rossi" / "Ricorso.tif", "pagine");
    TBFSMsg fax = message("F", "Ricorso", "", "07-04-2025 09:15:00", "0611");
    fax.ID = 7;
    fax.LumaqIDLQ = link;
    AnsiString error;
    std::vector<AnsiString> links;
    ASSERT_TRUE(CollegaMsgPratica(fax, {}, "", error, links, nullptr, dialog)) << error;
    EXPECT_EQ(dialog.seenIDLQ, link);
    EXPECT_EQ(column(7, "LumaqIDLQ"), "");
    EXPECT_EQ(column(7, "LumaqIDDB"), "");
    EXPECT_EQ(column(8, "LumaqIDLQ"), link);
    // Message 8 still holds the link, so the document and its file have to stay.
    EXPECT_FALSE(documentDeleted(1));
    EXPECT_TRUE(fs::exists(studio.docFolder() / "Rossi" / "Ricorso.tif"));

    // The last message holding the link takes the document with it.
    fax.ID = 8;
    ASSERT_TRUE(CollegaMsgPratica(fax, {}, "", error, links, nullptr, dialog)) << error;
    EXPECT_EQ(column(8, "LumaqIDLQ"), "");
    EXPECT_TRUE(documentDeleted(1));
    EXPECT_FALSE(fs::exists(studio.docFolder() / "Rossi" / "Ricorso.tif"));
}

TEST_F(Linking, SavingALinkedFaxKeepsItsFile)
{
    const std::string link = JoinDocLinkID("AB12CD34", lumaqId(42));
    insertMessage(7, link);
    writeFile(studio.docFolder() / "Rossi" / "Ricorso.tif", "pagine");
    dialog.result = TEditDocResult::OK;
    dialog.fill = [](TEditDocOutput& out) {
        TStringList docFolders, rejIddbs, rejReasons;
        GetArchiviList(out.Paths, docFolders, out.IDDBs, rejIddbs, rejReasons);
        out.ArchivePath = out.Paths.at(0);
        out.DocFolder = docFolders.at(0);
        AnsiString error;
        // A failed ASSERT inside a lambda leaves just the lambda. The test would go on with a
        // half-filled answer, and the checks further down would fail as well.
        ASSERT_TRUE(LoadDCMRec("AB12CD34", lumaqId(42), error, out.OrigRec, out.IDDBs, out.Paths));
        out.NewRec = out.OrigRec;
        out.NewRec.DCMNOME = "Ricorso";   // the dialog shows the name without extension
        out.NewRec.DCMMOT = "RIC";
    };
    TBFSMsg fax = message("F", "Ricorso", "", "07-04-2025 09:15:00", "0611");
    fax.ID = 7;
    fax.LumaqIDLQ = link;
    AnsiString error;
    std::vector<AnsiString> links;
    ASSERT_TRUE(CollegaMsgPratica(fax, {}, "", error, links, nullptr, dialog)) << error;
    // OK on a message that is already linked edits its document: same link, no new record. The
    // extension ".tif" is put back on the name, so the name matches the file and the file stays
    // where it is.
    EXPECT_EQ(links, std::vector<AnsiString>{link});
    EXPECT_EQ(documentCount(), 1u);
    EXPECT_EQ(documentField(1, "DCMNOME"), "Ricorso.tif");
    EXPECT_EQ(documentField(1, "DCMMOT"), "RIC");
    EXPECT_EQ(readFile(studio.docFolder() / "Rossi" / "Ricorso.tif"), "pagine");
    EXPECT_EQ(column(7, "LumaqIDLQ"), link);
}

TEST_F(Linking, AnEngineErrorGivesFalseAndItsText)
{
    // SetUp has already written the tables, so they must be written again for the dropped field to
    // take effect.
    studio.dropFields.insert("DCMPRIOR");
    studio.write();
    insertMessage(7);
    chooseNewLink();
    TBFSMsg mail = message("P", "Offerta", "05-03-2025 10:20:30", "");
    mail.ID = 7;
    AnsiString error;
    std::vector<AnsiString> links;
    EXPECT_FALSE(CollegaMsgPratica(mail, {}, "", error, links, nullptr, dialog));
    // The engine's own text reaches the caller unchanged, and the message row gets no link to a
    // document that could not be stored.
    EXPECT_EQ(error, "Campo DCMPRIOR non trovato.");
    EXPECT_EQ(column(7, "LumaqIDLQ"), "");
}

TEST_F(Linking, ARememberedFolderClimbingOutIsRefused)
{
    insertMessage(7);
    chooseNewLink();
    // A copy taken before fill is replaced. Calling dialog.fill from inside the new lambda would
    // make it call itself without end.
    const auto choose = dialog.fill;
    dialog.fill = [&](TEditDocOutput& out) {
        choose(out);
        // Two steps up from C:\Lumaq\Studio\Documenti would end in C:\Lumaq\fuori, outside the
        // archive. The call has to fail before a record or a link is written.
        out.NewRec.DCMFOLDER = "\\..\\..\\fuori";
    };
    TBFSMsg mail = message("P", "Offerta", "05-03-2025 10:20:30", "");
    mail.ID = 7;
    AnsiString error;
    std::vector<AnsiString> links;
    EXPECT_FALSE(CollegaMsgPratica(mail, {}, "", error, links, nullptr, dialog));
    // rfind with position 0 tests for a prefix, since the rest of the text varies with the path.
    EXPECT_EQ(error.rfind("Percorso del documento non valido: ", 0), 0u) << error;
    EXPECT_EQ(documentCount(), 1u);
    EXPECT_EQ(column(7, "LumaqIDLQ"), "");
}

TEST_F(Linking, ArchiviaCreatesTheYearFolderUnderTheMovedDocumentsFolder)
{
    // Moves the documents away from the archive's own folder. The tables must be rewritten and the
    // list refreshed, in that order, before GetArchiviList returns the new place.
    studio.xpaths = "C:\\Lumaq\\Altrove\\";
    studio.write();
    fs::create_directories(home.root() / "lumaq" / "Altrove");
    RefreshArchiviList();
    TStringList paths, docFolders, iddbs, rejIddbs, rejReasons;
    GetArchiviList(paths, docFolders, iddbs, rejIddbs, rejReasons);
    ASSERT_EQ(docFolders, TStringList{"C:\\Lumaq\\Altrove\\Documenti"});
    insertMessage(7);
    TBFSMsg sms = message("S", "Promemoria", "", "31-12-2024 23:59:59", "333");
    sms.ID = 7;
    sms.LumaqIDDB = "AB12CD34";
    sms.LumaqIDPra = "P1";
    AnsiString error;
    // Archive path and document folder are separate arguments: the record goes into the first,
    // while the year folder is made under the second. No dialog takes part, so the case comes from
    // the message and the studio code from the last argument.
    ASSERT_TRUE(ArchiviaMsgInPratica(sms, lumaqArchivePath, docFolders[0], error, "", "001")) << error;
    EXPECT_TRUE(fs::is_directory(home.root() / "lumaq" / "Altrove" / "Documenti" / "SMS" / "2024"));
    EXPECT_FALSE(fs::exists(studio.docFolder() / "SMS"));
    EXPECT_EQ(documentField(2, "DCMFOLDER"), "\\SMS\\2024");
    EXPECT_EQ(documentField(2, "DCMSTUDIO"), "001");
    EXPECT_EQ(documentField(2, "DCMORIGINE"), "S");
    EXPECT_EQ(documentField(2, "DCMDESCR"), "Promemoria SMS per 333 del 31-12-2024 23:59:59");
    EXPECT_EQ(column(7, "LumaqIDLQ"), JoinDocLinkID("AB12CD34", lumaqId(43)));
    EXPECT_EQ(column(7, "LumaqIDPra"), "P1");
}

TEST_F(Linking, ArchiviaDropsAVanishedCase)
{
    insertMessage(7);
    TBFSMsg mail = message("P", "", "05-03-2025 10:20:30", "");
    mail.ID = 7;
    mail.LumaqIDDB = "AB12CD34";
    // The fixture has just the case P1, so P9 cannot be found. Archiving still succeeds, but the
    // case is left empty in both the document and the message row, while the archive ID is kept.
    mail.LumaqIDPra = "P9";
    AnsiString error;
    ASSERT_TRUE(ArchiviaMsgInPratica(mail, lumaqArchivePath, "C:\\Lumaq\\Studio\\Documenti", error, "", "")) << error;
    EXPECT_EQ(documentField(2, "DCMIDPRA"), "");
    EXPECT_EQ(documentField(2, "DCMNOME"), "e-mail senza oggetto del 05-03-2025");
    EXPECT_EQ(column(7, "LumaqIDPra"), "");
    EXPECT_EQ(column(7, "LumaqIDDB"), "AB12CD34");
}

TEST_F(Linking, ArchiviaReportsAFolderThatCannotBeMade)
{
    // A plain file with the folder's name makes it impossible to create the directory, whatever
    // rights the test runs with.
    writeFile(studio.docFolder() / "E-mail", "un file dove andrebbe la cartella");
    TBFSMsg mail = message("P", "Offerta", "05-03-2025 10:20:30", "");
    mail.LumaqIDDB = "AB12CD34";
    AnsiString error;
    EXPECT_FALSE(ArchiviaMsgInPratica(mail, lumaqArchivePath, "C:\\Lumaq\\Studio\\Documenti", error, "", ""));
    EXPECT_EQ(error, "Cartella \"C:\\Lumaq\\Studio\\Documenti\\E-mail\\2025\" non esistente: impossibile "
                     "completare l'operazione");
    // The failure is told twice: a message box says that the folder could not be made, and the
    // returned error says that the operation was given up. No record has been added by then.
    EXPECT_EQ(boxes.lastText(), "Impossibile creare la cartella \"C:\\Lumaq\\Studio\\Documenti\\E-mail\\2025\"");
    EXPECT_EQ(documentCount(), 1u);
}

TEST_F(Linking, AggiornaDataNeedsAWholeLinkId)
{
    TBFSMsg fax = message("F", "", "", "07-04-2025 09:15:00");
    const AnsiString link = JoinDocLinkID("AB12CD34", lumaqId(42));
    // Cut to its first 17 characters, the link no longer holds a whole document ID and must be
    // refused, not looked up in part.
    fax.LumaqIDLQ = link.substr(0, 17);
    AnsiString error;
    EXPECT_FALSE(AggiornaDataDocPratica(fax, lumaqArchivePath, error));
    EXPECT_EQ(error, "IDLQ non presente o non valido");
    fax.LumaqIDLQ = link;
    ASSERT_TRUE(AggiornaDataDocPratica(fax, lumaqArchivePath, error)) << error;
    EXPECT_EQ(documentField(1, "DCMDATACR"), "20250407");
}

TEST_F(Linking, LinkValuesReachSqlEscaped)
{
    insertMessage(7);
    // The quotes and the final backslash must come back as plain text. Unescaped, that backslash
    // would swallow the closing quote of the value in MySQL. Reading the row back also shows that
    // it still exists.
    SetMsgLumaqIDs(7, "O'Brien\\", "P1'; DELETE FROM Messaggi; --", "x");
    EXPECT_EQ(column(7, "LumaqIDDB"), "O'Brien\\");
    EXPECT_EQ(column(7, "LumaqIDPra"), "P1'; DELETE FROM Messaggi; --");
}

// A fax renamed onto another document's file leaves both files as they were.
TEST_F(Linking, RenamingAFaxNeverOverwritesAnotherFile)
{
    writeFile(studio.docFolder() / "Rossi" / "Ricorso.tif", "pagine");
    writeFile(studio.docFolder() / "Rossi" / "Altro.tif", "altro documento");
    TStringList paths, docFolders, iddbs, rejIddbs, rejReasons;
    GetArchiviList(paths, docFolders, iddbs, rejIddbs, rejReasons);
    TDCMRec rec;
    AnsiString error;
    ASSERT_TRUE(LoadDCMRec("AB12CD34", lumaqId(42), error, rec, iddbs, paths));
    // Altro.tif is a file that already exists in the same folder, so the save has to fail before
    // either file is touched.
    rec.DCMNOME = "Altro.tif";
    EXPECT_FALSE(SaveDCMRec(lumaqArchivePath, "2", "", rec, "P", "", error));
    EXPECT_NE(error.find("Esiste già un file con questo nome."), std::string::npos) << error;
    EXPECT_EQ(readFile(studio.docFolder() / "Rossi" / "Ricorso.tif"), "pagine");
    EXPECT_EQ(readFile(studio.docFolder() / "Rossi" / "Altro.tif"), "altro documento");
    // The record keeps its old name as well, so it still points to the file that was not moved.
    EXPECT_EQ(documentField(1, "DCMNOME"), "Ricorso.tif");
    // No temporary file is left behind.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(studio.docFolder() / "Rossi"))
        ++entries;
    // Just the two files written above; a third entry would be a leftover of the attempted rename.
    EXPECT_EQ(entries, 2);
}

} // namespace
