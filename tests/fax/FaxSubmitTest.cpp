#include "CaseName.h"
#include "FaxSubmit.h"

#include "AppInfo.h"
#include "AppServices.h"
#include "ICaseFileLink.h"
#include "CoverPages.h"
#include "CoverVars.h"
#include "CurrentUser.h"
#include "FakePrintQueues.h"
#include "FaxRows.h"
#include "FileHelpers.h"
#include "MessageBoxRecorder.h"
#include "MissingTool.h"
#include "OfficePrint.h"
#include "PdfTools.h"
#include "ServerConnection.h"
#include "ServerFixture.h"
#include "SharedHelpers.h"
#include "TempHome.h"
#include "Terminals.h"
#include "TiffFixtures.h"

#include "CoverFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>

using namespace orv::fax;
using orv::sim::SimRequest;
using orv::sim::SimScript;
using Kind = orv::sim::SimAnswer::Kind;
namespace fs = std::filesystem;

namespace {

using orv::test::caseName;

// The 88 bytes of a request as the stand-in received it.
std::array<char, 88> recordBytes(const SimRequest& r)
{
    std::array<char, 88> bytes{};
    // Byte 0 is the length and the name starts at byte 1, so at most 15 characters fit before the
    // first parameter at byte 16. FAXJOB_NEW fills bytes 1 to 10 and leaves 11 to 15 at the zeros
    // the array started with.
    std::copy_n(r.command.data(), std::min<std::size_t>(r.command.size(), 15), bytes.data() + 1);
    bytes[0] = static_cast<char>(r.command.size());
    // Parameter n sits at 12 + 4n: parameter 1 at byte 16, parameter 17 at byte 80, ending where
    // the payload size begins at 84. Parameters 16 and 17 cover bytes 76 to 83, where a fax
    // carries the terminal code.
    for (int n = 1; n <= 17; ++n)
        orv::srv::writeInt32(bytes.data() + 12 + 4 * n, r.param(n));
    orv::srv::writeInt32(bytes.data() + 84, static_cast<std::int32_t>(r.payload.size()));
    return bytes;
}

// The text stays untouched when none is given, so Ok, Silence and Drop need just a kind, while
// Error brings the words a test later expects in the error list.
SimScript answer(Kind kind, const char* text = nullptr)
{
    SimScript s;
    s.answer.kind = kind;
    if (text)
        s.answer.text = AnsiString(text);
    return s;
}

// The case-file link as a test scripts it: the link ids it gives, or its failure.
class CaseLinkDouble : public orv::services::ICaseFileLink {
public:
    // Records its arguments, then hands over failure and links as they stand at that moment, so a
    // test sets both before it submits. The result follows from failure alone: an empty text means
    // success, even when links is empty.
    bool CollegaMsgPratica(TBFSMsg& msg, const std::vector<AnsiString>& destinations, const AnsiString& parentHwnd,
                           AnsiString& errorText, std::vector<AnsiString>& linkIDs, QWidget*) override
    {
        ++calls;
        seenKind = msg.MsgTipo;
        seenSubject = msg.MsgSubject;
        seenCase = msg.LumaqIDDB + "/" + msg.LumaqIDPra;
        seenDestinations = destinations;
        seenParent = parentHwnd;
        errorText = failure;
        linkIDs = links;
        return failure.empty();
    }
    // The remaining overrides record nothing and leave their output arguments as they came, so a
    // call to one of them does not show up in calls.
    bool ArchiviaMsgInPratica(const TBFSMsg&, const AnsiString&, const AnsiString&, AnsiString&, const AnsiString&,
                              const AnsiString&) override { return false; }
    bool AggiornaDataDocPratica(const TBFSMsg&, const AnsiString&, AnsiString&) override { return false; }
    void GetArchiviList(std::vector<AnsiString>&, std::vector<AnsiString>&, std::vector<AnsiString>&,
                        std::vector<AnsiString>&, std::vector<AnsiString>&) override {}
    bool LoadArchivioTabs(const AnsiString&, bool&, AnsiString&, std::vector<orv::services::TCaseCodeTable>&) override
    {
        return false;
    }
    bool DeleteDCMRec(const AnsiString&, const AnsiString&, const std::vector<AnsiString>&,
                      const std::vector<AnsiString>&, const AnsiString&, AnsiString&) override { return false; }
    AnsiString GetMsgLinkText(const AnsiString&, const AnsiString&) override { return {}; }
    bool SplitDocLinkID(const AnsiString&, AnsiString&, AnsiString&) override { return false; }

    // One id per destination, matched by position; an empty entry leaves that destination without
    // a link.
    std::vector<AnsiString> links;
    AnsiString failure;
    int calls = 0;
    AnsiString seenKind, seenSubject, seenCase, seenParent;
    std::vector<AnsiString> seenDestinations;
};

// The persistent connection to the stand-in, a database with a fax line (3), SMS lines and the
// stored documents of a fax: the main document (Fax row 40) and a cover to reuse (row 50).
class Submission : public ServerFixture, public IServerPushHandler {
protected:
    // Folder 11 owns the outbox 14 and folder 20 has none. The SMS accounts are spread so that
    // each outcome has its own: 5 is complete, 6 has no folder, 7 has a folder without an outbox,
    // 8 lacks an organization, and 9 lacks both organization and number.
    void SetUp() override
    {
        // The shared slot is filled first because the fax rows below are inserted through
        // SharedMySQLClient().
        SharedMySQLClientSlot() = orv::test::connectClient(db);
        db.exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo) VALUES (11, 'Rossi', 0, 'C'), "
                "(14, 'Posta in uscita', 11, 'O'), (20, 'Bianchi', 0, 'C')");
        db.exec("INSERT INTO IndirizziFax (ID, IDCartella, Organization, Fax) VALUES (3, 11, 'Studio Rossi', '0612345')");
        db.exec("INSERT INTO IndirizziSMS (ID, IDCartella, Organization, SMS) VALUES "
                "(5, 11, 'Cellulare Rossi', '3331234567'), (6, 0, 'Senza cartella', '3330000000'), "
                "(7, 20, 'Senza posta in uscita', '3331111111'), (8, 11, '', '3470000000'), (9, 11, '', '')");
        // New ids follow these counters, so the first fax row a test creates is 101 and the first
        // message is 201. The ids expected further down rest on this.
        db.exec("UPDATE Sistema SET LastID_Fax = 100, LastID_Msg = 200");
        orv::test::insertFaxRow(SharedMySQLClient(), 40, orv::test::makeTiff({orv::test::normalPage(1)}));
        orv::test::insertFaxRow(SharedMySQLClient(), 50, orv::test::makeTiff({orv::test::normalPage(2)}));
        // The main document names stored row 40 by id and gets no file name, so a plain submission
        // has nothing to store.
        main.IDFax = 40;
        main.Kind = 1;
        main.NumPages = 1;
        savedTerminal = TerminalCode;
        savedUser = CurrUserID;
        TerminalCode.clear();
        connection.setPushHandler(this);
        ASSERT_TRUE(connectPersistent(connection, sim));
    }
    // Puts the process-wide values back so that no test passes its state to the next: a
    // FatalErrorShown left set would cut later waits short. The database client goes last, after
    // the server connection.
    void TearDown() override
    {
        SrvDisconnectMain(connection);
        FatalErrorShown = false;
        TerminalCode = savedTerminal;
        CurrUserID = savedUser;
        CoverParam = {};
        ExtraPages = 0;
        DisconnectDatabase(SharedMySQLClientSlot());
    }
    void HandleServerPush(const TSrvMessage& message) override
    {
        // Calling an empty std::function throws, so a push that arrives in a test without a
        // handler of its own is dropped here.
        if (onPush)
            onPush(message);
    }

    // The first two fields are number and label. The second entry has a number alone, so a
    // three-destination run also covers the case without a label.
    static TArFaxDest threeDests()
    {
        return {{"0611", "Rossi", "Rossi srl", "Mario"}, {"0622", "", "", ""}, {"0633", "Verdi", "", ""}};
    }
    bool submit(const TArFaxDest& dests, std::int32_t coverReuse = 0, std::int32_t cover = 0,
                const TCaseLinkArgs& link = {}, const AnsiString& prefix = "", bool report = false, bool print = false,
                const TFaxSendWindow& window = {})
    {
        return InviaFaxFileToServer(connection, 3, main, attachments, coverReuse, prefix, dests, cover, report, print,
                                    window, link, nullptr, errors, nullptr);
    }
    std::vector<SimRequest> jobs() { return sim.requests("FAXJOB_NEW"); }
    std::int64_t faxRows() { return CountRows(SharedMySQLClient(), "SELECT ID FROM Fax"); }

    orv::test::TempHome home;
    orv::test::MessageBoxRecorder boxes;
    TSrvConnection connection;
    std::function<void(const TSrvMessage&)> onPush;
    TFaxAttach main;
    TArFaxAttach attachments;
    std::vector<AnsiString> errors;
    AnsiString savedTerminal;
    AnsiString savedUser;
};

// --- The FAXJOB_NEW record ----------------------------------------------------------------------------

struct JobCase {
    const char* name;
    int destinations;                 // of threeDests, in order
    bool print = false;
    bool report = false;
    std::int32_t coverReuse = 0;      // the stored cover row 50, or none
    bool coverOnly = false;           // no main document
    const char* prefix = "";
    int attachments = 0;
    TFaxSendWindow window = {};
    const char* terminalSetting = nullptr;  // [Terminal] Code of a temporary machine.ini; null: none
    // Expected values of parameter 8, one per destination. The list must be as long as
    // destinations, since at() throws when it is too short.
    std::vector<std::int32_t> printRequests = {};
};
class JobRecords : public Submission, public ::testing::WithParamInterface<JobCase> {};

TEST_P(JobRecords, CarryTheFaxByteForByte)
{
    const JobCase& c = GetParam();
    // The settings file must exist before readTerminalCode runs, and TerminalCode must be set
    // before the submission that puts it into the record. The test does not create the second
    // path, and a case without a setting expects an empty code.
    if (c.terminalSetting)
        orv::test::writeFile(home.etc() / "machine.ini", std::string("[Terminal]\r\nCode=") + c.terminalSetting + "\r\n");
    TerminalCode = orv::terminals::readTerminalCode(home.root() / "no-machine-id");
    if (c.coverOnly)
        ClearFaxAttach(main);
    // Attachments that already have an id need no stored row here: ids 60 to 62 go through
    // although the fixture inserts just rows 40 and 50.
    for (int i = 0; i < c.attachments; ++i) {
        TFaxAttach a;
        a.IDFax = 60 + i;
        a.FileName = "/home/ufficio/allegato" + std::to_string(i) + ".pdf";
        a.NumPages = 2;
        attachments.push_back(a);
    }
    TArFaxDest dests = threeDests();
    dests.resize(static_cast<std::size_t>(c.destinations));

    ASSERT_TRUE(submit(dests, c.coverReuse, 0, {}, c.prefix, c.report, c.print, c.window));
    EXPECT_TRUE(errors.empty());
    // Counts the main document and two pages per attachment: three attachments give 1 + 2 * 3 = 7.
    // Covers are left out, so a cover sent alone gives 0.
    EXPECT_EQ(ExtraPages, (c.coverOnly ? 0 : 1) + 2 * c.attachments);
    const auto sent = jobs();
    // Stops the test on a mismatch, because the loop below uses the same index for requests and
    // destinations.
    ASSERT_EQ(sent.size(), dests.size());
    const AnsiString prefix = orv::chars::trim(c.prefix);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        const SimRequest& r = sent[i];
        EXPECT_EQ(r.param(1), c.coverOnly ? 0 : 40);
        EXPECT_EQ(r.param(2), c.coverReuse);
        EXPECT_EQ(r.param(3), 0);
        EXPECT_EQ(r.param(4), 0);
        EXPECT_EQ(r.param(5), 3);
        // The length is taken after trimming, so " 0 " counts as 1. The payload joins prefix and
        // number without a separator, and this length tells where the number begins.
        EXPECT_EQ(r.param(6), static_cast<std::int32_t>(prefix.size()));
        EXPECT_EQ(r.param(7), c.report ? 1 : 0);
        EXPECT_EQ(r.param(8), c.printRequests.at(i));
        // Length of the attachment part of the payload at 272 bytes a block, so three attachments
        // give 816.
        EXPECT_EQ(r.param(9), 272 * c.attachments);
        EXPECT_EQ(r.param(10), c.window.TipoJobTTS);
        EXPECT_EQ(r.param(11), c.window.JobTTS1);
        EXPECT_EQ(r.param(12), c.window.JobTTS2);
        EXPECT_EQ(r.param(13), c.window.JobTTS3);
        EXPECT_EQ(r.param(14), c.window.JobTTS4);
        EXPECT_EQ(r.param(15), 0);
        const auto bytes = recordBytes(r);
        const std::string code(c.terminalSetting ? c.terminalSetting : "");
        // The code is padded with zeros to eight bytes. A case may not use a longer one, or 8 -
        // code.size() would wrap around to a huge unsigned count.
        EXPECT_EQ(std::string(bytes.data() + 76, 8), code + std::string(8 - code.size(), '\0'));

        const TArFaxDestEle& d = dests[i];
        const AnsiString number = prefix + d.Number;
        // #13#10 travels as six literal characters, not as a line break: label Rossi with prefix 0
        // and number 0611 gives Rossi#13#1000611. Without a label the number stands alone.
        const AnsiString destText = d.Label.empty() ? number : d.Label + "#13#10" + number;
        EXPECT_EQ(r.payload, destText + FaxAttachToText(attachments));
    }
}

// With print on, three destinations give 3, 2, 2 when there is a cover and 1, 0, 0 when there is
// none. The cover_alone case shows that a reused cover is enough to send: parameter 1 goes out as
// 0 and parameter 2 as 50.
INSTANTIATE_TEST_SUITE_P(Faxes, JobRecords, ::testing::Values(
    JobCase{.name = "one_destination_printed", .destinations = 1, .print = true, .printRequests = {1}},
    JobCase{.name = "three_with_cover_rows", .destinations = 3, .print = true, .coverReuse = 50,
            .printRequests = {3, 2, 2}},
    JobCase{.name = "three_without_cover", .destinations = 3, .print = true, .printRequests = {1, 0, 0}},
    JobCase{.name = "print_off", .destinations = 3, .coverReuse = 50, .printRequests = {0, 0, 0}},
    JobCase{.name = "report_wanted", .destinations = 1, .report = true, .printRequests = {0}},
    JobCase{.name = "prefix_trimmed_and_counted", .destinations = 2, .prefix = " 0 ", .printRequests = {0, 0}},
    JobCase{.name = "attachment_blocks", .destinations = 2, .attachments = 3, .printRequests = {0, 0}},
    JobCase{.name = "send_window", .destinations = 1, .window = {2, 8 * 3600000, 18 * 3600000, 739000, 739010},
            .printRequests = {0}},
    JobCase{.name = "terminal_code_from_machine_settings", .destinations = 2, .terminalSetting = "AB12CD34",
            .printRequests = {0, 0}},
    JobCase{.name = "cover_alone", .destinations = 2, .coverReuse = 50, .coverOnly = true, .printRequests = {0, 0}}),
    caseName);

// The value is made of 1 for the first destination and 2 for a cover when there are several
// destinations. Index 0 of 2 with a cover gives 1 + 2 = 3 and index 1 gives 2. A single
// destination gives 1 even with a cover, and with the flag off the result is 0.
TEST(FaxPrintRequest, FollowsFlagCountIndexAndCover)
{
    EXPECT_EQ(FaxPrintRequest(false, 1, 0, true), 0);
    EXPECT_EQ(FaxPrintRequest(true, 1, 0, true), 1);
    EXPECT_EQ(FaxPrintRequest(true, 2, 0, true), 3);
    EXPECT_EQ(FaxPrintRequest(true, 2, 0, false), 1);
    EXPECT_EQ(FaxPrintRequest(true, 2, 1, true), 2);
    EXPECT_EQ(FaxPrintRequest(true, 2, 1, false), 0);
}

struct LinkCase { const char* name; const char* idDB; const char* idPra; const char* link; const char* expected; };
class CaseLinks : public ::testing::TestWithParam<LinkCase> {};

TEST_P(CaseLinks, AreXPaddedPieces)
{
    EXPECT_EQ(FaxCaseLink(GetParam().idDB, GetParam().idPra, GetParam().link), GetParam().expected);
}

// The pieces are padded on the left with X to 8, 10 and 18 characters, 36 in all, so DB01 becomes
// XXXXDB01. A blank inside a piece turns into X as well: A B gives XXXXXAXB. A piece over its
// width is kept whole and makes the result longer, nine characters giving 37. An empty link id
// gives an empty text whatever the other two pieces hold.
INSTANTIATE_TEST_SUITE_P(Links, CaseLinks, ::testing::Values(
    LinkCase{"padded", "DB01", "123", "LQ1", "XXXXDB01XXXXXXX123XXXXXXXXXXXXXXXLQ1"},
    LinkCase{"exact", "ABCDEFGH", "0123456789", "0123456789ABCDEFGH", "ABCDEFGH01234567890123456789ABCDEFGH"},
    LinkCase{"inner_blank", "A B", "1", "X", "XXXXXAXBXXXXXXXXX1XXXXXXXXXXXXXXXXXX"},
    LinkCase{"longer_stays_whole", "ABCDEFGHI", "1", "L", "ABCDEFGHIXXXXXXXXX1XXXXXXXXXXXXXXXXXL"},
    LinkCase{"no_link", "DB01", "123", "", ""}),
    caseName);

// --- Destinations, answers and failures ------------------------------------------------------------

TEST_F(Submission, SecondOfThreeRefusedOthersSent)
{
    // A refusal is still an answer, so the loop goes on to the third destination. The result is
    // false although two faxes were accepted, and the one error entry names the number refused.
    sim.scriptOnce("FAXJOB_NEW", answer(Kind::Ok));
    sim.scriptOnce("FAXJOB_NEW", answer(Kind::Error, "Numero occupato"));
    sim.scriptOnce("FAXJOB_NEW", answer(Kind::Ok));
    EXPECT_FALSE(submit(threeDests()));
    EXPECT_EQ(jobs().size(), 3u);
    EXPECT_EQ(errors, (std::vector<AnsiString>{"Fax per 0622:\r\nNumero occupato"}));
}

TEST_F(Submission, SilenceRaisesItsTimeOutAndADropTheLostConnection)
{
    {
        // The short wait is confined to this block, so the dropped connection below is met with
        // the longer waits.
        orv::srv::Timeouts shortWait = patientWaits();
        shortWait.answer = 300;
        const orv::srv::ScopedTimeouts wait(shortWait);
        sim.scriptOnce("FAXJOB_NEW", answer(Kind::Silence));
        expectRaises([&] { (void)submit(threeDests()); },
                     "Errore di timeout: il server non risponde in InviaFaxFileToServer().");
    }
    // Silence ends the whole submission, unlike a refusal: one request of three went out. The
    // exception must also release the guard, or the next submission would be turned away.
    EXPECT_EQ(jobs().size(), 1u);
    EXPECT_FALSE(TSendingGuard::busy(TSendKind::Fax));
    sim.scriptOnce("FAXJOB_NEW", answer(Kind::Drop));
    expectRaises([&] { (void)submit(threeDests()); }, "Connessione con il server interrotta.");
    // The count rises by one, from 1 to 2: the drop hits the first destination and the other two
    // are not tried.
    EXPECT_EQ(jobs().size(), 2u);
}

TEST_F(Submission, FatalErrorEndsTheWaitWithoutAnEntry)
{
    sim.scriptOnce("FAXJOB_NEW", answer(Kind::Silence));
    FatalErrorShown = true;
    EXPECT_FALSE(submit(threeDests()));
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(orv::test::waitUntil([&] { return !jobs().empty(); }));
    EXPECT_EQ(jobs().size(), 1u);
}

// Covers both ways of having nothing to send: no destinations, then destinations without a
// document or a cover. Each returns false without a message box.
TEST_F(Submission, NothingToSendSendsNothing)
{
    EXPECT_FALSE(submit({}));
    ClearFaxAttach(main);
    EXPECT_FALSE(submit(threeDests()));
    EXPECT_TRUE(jobs().empty());
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(Submission, DocumentThatCannotBeStoredStopsBeforeSending)
{
    ClearFaxAttach(main);
    // With the id cleared, the submission has to store the file before it can send. The test never
    // creates foto.png, and the complaint is about its type.
    main.FileName = (home.root() / "foto.png").string();
    EXPECT_FALSE(submit(threeDests()));
    EXPECT_TRUE(jobs().empty());
    EXPECT_EQ(boxes.lastText(), "InviaFaxFileToServer: errore in creazione fax: ElaboraFaxAttach: tipo di attach non "
                                "valido (" + main.FileName + ")");
}

TEST_F(Submission, DocumentFileIsStoredOnceForEveryDestination)
{
    ClearFaxAttach(main);
    main.FileName = (home.root() / "pagine.tif").string();
    SaveStringToFile(orv::test::makeTiff({orv::test::normalPage(1), orv::test::normalPage(2)}), main.FileName);
    ASSERT_TRUE(submit(threeDests()));
    // The id of the new row, 100 + 1, is written back into main and shared by the three requests.
    // Fax therefore grows by one row, from two to three, and not by one per destination.
    ASSERT_EQ(main.IDFax, 101);
    for (const SimRequest& r : jobs())
        EXPECT_EQ(r.param(1), 101);
    EXPECT_EQ(ExtraPages, 2);
    EXPECT_EQ(faxRows(), 3);
}

TEST_F(Submission, ReusedCoverServesEveryDestinationWithoutNewRows)
{
    ASSERT_TRUE(submit(threeDests(), 50));
    for (const SimRequest& r : jobs())
        EXPECT_EQ(r.param(2), 50);
    EXPECT_EQ(faxRows(), 2);
}

struct LabelCase { const char* name; const char* label; const char* number; const char* expected; };
class DestinationTexts : public Submission, public ::testing::WithParamInterface<LabelCase> {};

// A break inside a label or number would be mistaken for the separator between them, so it becomes
// one blank, and CR LF counts as a single break. With prefix 0, label A#13#10B and number 0611
// give A B#13#1000611, where the separator is the one break left.
TEST_P(DestinationTexts, LineBreaksBecomeOneBlank)
{
    ASSERT_TRUE(submit({{GetParam().number, GetParam().label, "", ""}}, 0, 0, {}, "0"));
    EXPECT_EQ(jobs().at(0).payload, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Labels, DestinationTexts, ::testing::Values(
    LabelCase{"literal_break", "A#13#10B", "0611", "A B#13#1000611"},
    LabelCase{"crlf", "A\r\nB", "0611", "A B#13#1000611"},
    LabelCase{"lone_cr_and_lf", "A\rB\nC", "0611", "A B C#13#1000611"},
    LabelCase{"break_in_the_number", "", "06\r\n11", "006 11"},
    LabelCase{"no_label", "", "0611", "00611"}),
    caseName);

// --- Rendered covers ------------------------------------------------------------------------------

class RenderedCovers : public Submission {
protected:
    void SetUp() override
    {
        // Runs first because the two statements below need the database connection it opens.
        Submission::SetUp();
        db.exec("INSERT INTO Covers (ID, Nome) VALUES (1, 'Standard')");
        const TPageMF page{orv::test::textElement(100, "Per @@<DESTINATARIO>@@ da @@<ORGANIZZAZIONE>@@")};
        SaveCoverLayout(SharedMySQLClient(), 1, {page});
    }
    orv::test::ScopedFakePrinting printing;
};

TEST_F(RenderedCovers, EachDestinationGetsItsPostScriptRow)
{
    if (!orv::test::onPath("pdftops"))
        ORV_SKIP_WITHOUT_TOOL("pdftops (poppler-utils)");
    // Row 50 is offered for reuse together with layout 1, and the layout wins: a rendered cover
    // takes text from its destination, so the three faxes get rows 101, 102 and 103.
    ASSERT_TRUE(submit(threeDests(), 50, 1, {}, "", false, true)) << (errors.empty() ? "" : errors[0]);
    const auto sent = jobs();
    ASSERT_EQ(sent.size(), 3u);
    // CoverParam is global and filled anew for each destination, so after the loop it holds the
    // last one. The sender's name and number come from row 3 of IndirizziFax, the line that
    // submit() uses.
    EXPECT_EQ(CoverParam.Organizzazione, "Studio Rossi");
    EXPECT_EQ(CoverParam.FaxMittente, "0612345");
    EXPECT_EQ(CoverParam.Destinatario, "");  // the last destination's
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const std::int32_t row = sent[i].param(2);
        EXPECT_EQ(row, 101 + static_cast<std::int32_t>(i)) << "a new row, not the reused one";
        const AnsiString ps = LookupBytes(SharedMySQLClient(), "SELECT FaxPS FROM Fax WHERE ID = " + sqlInt(row), "FaxPS");
        EXPECT_EQ(ps.substr(0, 4), "%!PS");
    }
    EXPECT_EQ(sent[0].param(8), 3);
    EXPECT_EQ(sent[1].param(8), 2);
}

TEST_F(RenderedCovers, ConversionFailingAtTheSecondDestinationStopsTheLoop)
{
    // Each conversion is a new process, so the stub keeps its count in a file. Call 1 writes a
    // PostScript line to its third argument; call 2 exits with 1.
    const fs::path count = home.root() / "conta";
    orv::test::stubTool(home, "pdftops", "n=$(cat '" + count.string() + "' 2>/dev/null || echo 0); n=$((n+1)); echo $n > '" + count.string() +
                "'\n[ $n -ge 2 ] && exit 1\nprintf '%%!PS-Adobe-3.0\\n' > \"$3\"");
    EXPECT_FALSE(submit(threeDests(), 0, 1));
    // A failed conversion ends the loop, where a refusal by the server would not. The first fax
    // stays sent with its cover in row 101, and the third destination is not tried.
    ASSERT_EQ(jobs().size(), 1u);
    EXPECT_EQ(jobs()[0].param(2), 101);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Impossibile convertire la copertina in PostScript (pdftops).", 0), 0u) << errors[0];
}

// --- Case links ------------------------------------------------------------------------------------

class LinkedSubmission : public Submission {
protected:
    TCaseLinkArgs asking() const
    {
        TCaseLinkArgs link;
        link.Ask = true;
        link.IDDB = "DB01";
        link.IDPra = "123";
        link.ParentHwnd = "4711";
        return link;
    }
    // Starts from the current services so that the link alone is replaced. The caller keeps the
    // result in a local for as long as it submits, since the registration is tied to that object's
    // lifetime. std::in_place builds it inside the optional without a copy or a move.
    std::optional<orv::services::ScopedAppServices> registered(orv::services::ICaseFileLink* link)
    {
        orv::services::AppServices s = orv::services::appServices();
        s.CaseFileLink = link;
        return std::optional<orv::services::ScopedAppServices>(std::in_place, s);
    }

    // A member of the fixture, so it outlives the registration in a test body, which holds a bare
    // pointer to it.
    CaseLinkDouble caseLink;
};

TEST_F(LinkedSubmission, EveryDestinationCarriesItsOwnLink)
{
    caseLink.links = {"LQ1", "LQ2", "LQ3"};
    const auto services = registered(&caseLink);
    ASSERT_TRUE(submit(threeDests(), 0, 0, asking()));
    // The link is asked for once for the whole submission and its ids are then dealt out by
    // position.
    EXPECT_EQ(caseLink.calls, 1);
    EXPECT_EQ(caseLink.seenKind, "F");
    EXPECT_EQ(caseLink.seenCase, "DB01/123");
    EXPECT_EQ(caseLink.seenParent, "4711");
    EXPECT_EQ(caseLink.seenDestinations, (std::vector<AnsiString>{"Rossi <0611>", "0622", "Verdi <0633>"}));
    const auto sent = jobs();
    ASSERT_EQ(sent.size(), 3u);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const AnsiString link = FaxCaseLink("DB01", "123", caseLink.links[i]);
        // The link closes the payload and parameter 15 gives its length, 8 + 10 + 18 = 36.
        EXPECT_EQ(sent[i].param(15), 36);
        EXPECT_EQ(sent[i].payload.substr(sent[i].payload.size() - 36), link);
    }
}

TEST_F(LinkedSubmission, CommonLinkGoesToEveryDestinationWithoutTheDialog)
{
    const auto services = registered(&caseLink);
    TCaseLinkArgs link = asking();
    // UseCommon takes precedence over Ask, even with a link registered. The common id is padded
    // like the others: COMUNE gets 12 X in front to reach 18.
    link.UseCommon = true;
    link.CommonLink = "COMUNE";
    ASSERT_TRUE(submit(threeDests(), 0, 0, link));
    EXPECT_EQ(caseLink.calls, 0);
    for (const SimRequest& r : jobs())
        EXPECT_EQ(r.payload.substr(r.payload.size() - 36), FaxCaseLink("DB01", "123", "COMUNE"));
}

TEST_F(LinkedSubmission, NoLinkWithoutARegisteredCaseFileLink)
{
    const auto services = registered(nullptr);
    ASSERT_TRUE(submit(threeDests(), 0, 0, asking()));
    for (const SimRequest& r : jobs())
        EXPECT_EQ(r.param(15), 0);
}

TEST_F(LinkedSubmission, FailingLinkIsShownAndTheFaxStillGoes)
{
    caseLink.failure = "Archivio di Lumaq non raggiungibile";
    const auto services = registered(&caseLink);
    ASSERT_TRUE(submit(threeDests(), 0, 0, asking()));
    // One box for the whole submission, not one per destination. The faxes then go out with
    // parameter 15 at 0, so a broken link does not hold them back.
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.lastText(), "Archivio di Lumaq non raggiungibile");
    EXPECT_EQ(boxes.shown()[0].flags, MsgBoxFlags::Error);
    EXPECT_EQ(jobs().size(), 3u);
    for (const SimRequest& r : jobs())
        EXPECT_EQ(r.param(15), 0);
}

// --- SMS --------------------------------------------------------------------------------------------

struct SmsCase { const char* name; std::int32_t line; const char* user; const char* sender; std::int32_t userValue; };
class SmsRows : public Submission, public ::testing::WithParamInterface<SmsCase> {};

TEST_P(SmsRows, GoToTheOutboxAndTheServer)
{
    const SmsCase& c = GetParam();
    CurrUserID = c.user;
    const TArFaxDest dests{{"3391112222", "Anna", "", ""}, {"3393334444", "", "", ""}};
    ASSERT_TRUE(InviaSMSToServer(connection, c.line, "Promemoria", "Ci vediamo alle 10", dests, true, {}, nullptr, errors));
    // CONCAT_WS skips NULL together with its separator, so the trailing bar also shows that
    // LumaqIDLQ is an empty string. 14 is the outbox under the account's folder 11. The label
    // lands in MsgBCc, the message text in Attachments, and the true passed above becomes priority
    // S.
    const auto rows = db.column("SELECT CONCAT_WS('|', ID, IDCartella, MsgTipo, MsgFrom, MsgTo, MsgBCc, MsgSubject, "
                                "Attachments, Priority, IDAccount, LumaqIDLQ) FROM Messaggi ORDER BY ID");
    const std::string line = std::to_string(c.line);
    EXPECT_EQ(rows, (std::vector<std::optional<std::string>>{
                        "201|14|S|" + std::string(c.sender) + "|3391112222|Anna|Promemoria|Ci vediamo alle 10|S|" + line + "|",
                        "202|14|S|" + std::string(c.sender) + "|3393334444||Promemoria|Ci vediamo alle 10|S|" + line + "|"}));
    const auto sent = sim.requests("SMSJOB_NEW");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].param(1), 201);
    EXPECT_EQ(sent[1].param(1), 202);
    // The user id is text turned into a number: 7 gives 7, 0 gives 0, and abc, which is no number,
    // gives -1.
    EXPECT_EQ(sent[0].param(2), c.userValue);
    EXPECT_EQ(sent[0].payload, "3391112222");
    EXPECT_EQ(sent[1].payload, "3393334444");
    const auto bytes = recordBytes(sent[0]);
    // Bytes 24 to 83 are parameters 3 to 17, which are zero for an SMS.
    EXPECT_TRUE(std::all_of(bytes.begin() + 24, bytes.begin() + 84, [](char b) { return b == 0; }));
}

// The sender is the account's organization, failing that its number, failing that a dash, which
// accounts 5, 8 and 9 show in turn.
INSTANTIATE_TEST_SUITE_P(Lines, SmsRows, ::testing::Values(
    SmsCase{"organization_as_sender", 5, "7", "Cellulare Rossi", 7},
    SmsCase{"number_as_sender", 8, "0", "3470000000", 0},
    SmsCase{"dash_without_either", 9, "abc", "-", -1}),
    caseName);

TEST_F(Submission, SmsRefusedAndLinkedPerDestination)
{
    // Declared before the services that point to it, so it is destroyed after them.
    CaseLinkDouble caseLink;
    caseLink.links = {"LQ1", ""};
    orv::services::AppServices s = orv::services::appServices();
    s.CaseFileLink = &caseLink;
    const orv::services::ScopedAppServices services(s);
    TCaseLinkArgs link;
    link.Ask = true;
    link.IDDB = "DB01";
    link.IDPra = "123";
    sim.scriptOnce("SMSJOB_NEW", answer(Kind::Error, "Credito esaurito"));
    const TArFaxDest dests{{"3391112222", "Anna", "", ""}, {"3393334444", "", "", ""}};
    EXPECT_FALSE(InviaSMSToServer(connection, 5, "Promemoria", "Testo", dests, false, link, nullptr, errors));
    EXPECT_EQ(errors, (std::vector<AnsiString>{"SMS per 3391112222:\r\nCredito esaurito"}));
    EXPECT_EQ(caseLink.seenKind, "S");
    EXPECT_EQ(caseLink.seenSubject, "Promemoria");
    // The refused message keeps its row and its link. The second destination got an empty link id,
    // and then the other two link columns stay empty as well.
    EXPECT_EQ(db.column("SELECT CONCAT_WS('|', LumaqIDDB, LumaqIDPra, LumaqIDLQ) FROM Messaggi ORDER BY ID"),
              (std::vector<std::optional<std::string>>{"DB01|123|LQ1", "||"}));
}

TEST_F(Submission, SmsLineWithoutOutboxIsRefused)
{
    const TArFaxDest dests{{"3391112222", "", "", ""}};
    // Account 6 has no folder, 7 has one without an outbox and 99 does not exist; all three raise
    // the same text before a row is stored.
    for (std::int32_t line : {6, 7, 99}) {
        expectRaises([&] { (void)InviaSMSToServer(connection, line, "", "Testo", dests, false, {}, nullptr, errors); },
                     "Account SMS non valido");
    }
    // An empty message on a valid account is turned down with false instead of an exception.
    EXPECT_FALSE(InviaSMSToServer(connection, 5, "", "", dests, false, {}, nullptr, errors));
    EXPECT_TRUE(sim.requests("SMSJOB_NEW").empty());
    EXPECT_EQ(CountRows(SharedMySQLClient(), "SELECT ID FROM Messaggi"), 0);
}

// --- One submission at a time ----------------------------------------------------------------------

TEST_F(Submission, SecondSubmissionFromAPushDuringTheWaitIsRefused)
{
    SimScript s;
    s.answer.before = EncodeServerMessage("REFRESH", 1, 1);
    sim.scriptOnce("FAXJOB_NEW", s);
    // Left without a value until the push arrives, which tells a handler that never ran from an
    // inner submission that returned false.
    std::optional<bool> inner;
    std::vector<AnsiString> innerErrors;
    onPush = [&](const TSrvMessage&) {
        // The inner submission has a stored document and a destination of its own, so it would be
        // valid by itself and its refusal comes from the guard.
        TFaxAttach other;
        other.IDFax = 40;
        inner = InviaFaxFileToServer(connection, 3, other, {}, 0, "", {{"0699", "", "", ""}}, 0, false, false, {}, {},
                                     nullptr, innerErrors, nullptr);
    };
    ASSERT_TRUE(submit({{"0611", "", "", ""}}));
    ASSERT_TRUE(inner.has_value());
    EXPECT_FALSE(*inner);
    EXPECT_EQ(boxes.lastText(), "Prima di proseguire è necessario completare l'operazione di invio fax ancora in corso.");
    ASSERT_EQ(jobs().size(), 1u);
    EXPECT_EQ(jobs()[0].payload, "0611");
    EXPECT_FALSE(TSendingGuard::busy(TSendKind::Fax));
}

struct GuardCase {
    const char* name;
    TSendKind kind;
    TSendingGuard::Scope first;
    TSendingGuard::Scope second;
    bool secondHeld;
    const char* text;
};
class SendingGuards : public ::testing::TestWithParam<GuardCase> {};

// The outcome depends on the order of the two scopes, so the guards are taken one after the other
// and both live until the inner block ends.
TEST_P(SendingGuards, RefuseWhatWouldRunTwice)
{
    const GuardCase& c = GetParam();
    orv::test::MessageBoxRecorder boxes;
    {
        const TSendingGuard first(c.kind, c.first);
        ASSERT_TRUE(first.held());
        const TSendingGuard second(c.kind, c.second);
        EXPECT_EQ(second.held(), c.secondHeld);
        EXPECT_EQ(boxes.lastText(), c.text);
        // Faxes and SMS are guarded apart, so holding one kind leaves the other free.
        const TSendKind other = c.kind == TSendKind::Fax ? TSendKind::Sms : TSendKind::Fax;
        EXPECT_FALSE(TSendingGuard::busy(other));
    }
    EXPECT_FALSE(TSendingGuard::busy(c.kind));
}

using Scope = TSendingGuard::Scope;
// Of these pairs just a Submission inside a Command is let through, as a command has to be able to
// start its own submission. The refused ones get a text that names fax or SMS according to the
// kind.
INSTANTIATE_TEST_SUITE_P(Scopes, SendingGuards, ::testing::Values(
    GuardCase{"submission_joins_its_command", TSendKind::Fax, Scope::Command, Scope::Submission, true, ""},
    GuardCase{"second_command", TSendKind::Fax, Scope::Command, Scope::Command, false,
              "Prima di proseguire è necessario completare l'operazione di invio fax ancora in corso."},
    GuardCase{"command_while_waiting", TSendKind::Sms, Scope::Submission, Scope::Command, false,
              "Prima di proseguire è necessario completare l'operazione di invio SMS ancora in corso."},
    GuardCase{"submission_while_waiting", TSendKind::Sms, Scope::Submission, Scope::Submission, false,
              "Prima di proseguire è necessario completare l'operazione di invio SMS ancora in corso."}),
    caseName);

} // namespace
