/*
 * Checks the import of mail from mbox files, folders of .eml files, Outlook Express stores and
 * Outlook files. The first half tests the pure parts with tables of cases: cutting an mbox,
 * reading dates, choosing an account, naming folders and building texts. The second half runs
 * TMsgImport on a test database, where each test creates its source in a temporary home, imports
 * it into a prepared folder and reads the messages back through the mail decoder. Those tests also
 * fix what remains after a stop or a failure, and which files may be read at all. They share the
 * folders and the single account that SetUp of ImportRun prepares.
 */
#include "MsgImport.h"

#include "DbxWriter.h"
#include "MboxReader.h"
#include "OExpressLib.h"
#include "PstWriter.h"
#include "sx_MAPI.h"

#include "BFSMsg.h"
#include "CurrentUser.h"
#include "EmailAddress.h"
#include "FifoRelease.h"
#include "IdMessage.h"
#include "IdMessageClient.h"
#include "MailBodies.h"
#include "MailDate.h"
#include "MailText.h"
#include "MessageStore.h"
#include "MissingTool.h"
#include "RunProgram.h"
#include "ScopedTimeZone.h"
#include "ServerFixture.h"
#include "TempHome.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace orv::mail;
namespace fs = std::filesystem;

// --- Splitting an mbox file ------------------------------------------------------------------------

struct SplitCase {
    const char* name;
    std::string file;
    std::vector<std::string> texts;     // the messages kept, in order
    // Runs parallel to texts, so both lists need the same length in each case; the test indexes it
    // with the position of the message.
    std::vector<bool> deleted;
};

// Feeds the file in slices and copies each message out of the callback. The last message has no
// separator after it, so it arrives only with finish(). The slice size must not be zero, or the
// loop would never advance.
std::vector<TMboxMessage> splitAll(const std::string& file, std::size_t piece)
{
    std::vector<TMboxMessage> out;
    TMboxSplitter splitter([&](TMboxMessage& m) { out.push_back(m); }, "posta.mbox");
    for (std::size_t at = 0; at < file.size(); at += piece)
        splitter.feed(std::string_view(file).substr(at, piece));
    splitter.finish();
    return out;
}

class MboxSplitting : public ::testing::TestWithParam<SplitCase> {};

// Cutting the input at other places must not change the result, since a reader hands over blocks
// that can end in the middle of a line, of "From " or of a CR LF pair.
TEST_P(MboxSplitting, CutsAndRestoresLinesWhateverThePieces)
{
    const SplitCase& c = GetParam();
    // One byte at a time splits every token, seven cuts at shifting places, and size plus one
    // passes the whole file at once. The added one also keeps the slice above zero for the empty
    // file.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, c.file.size() + 1}) {
        const std::vector<TMboxMessage> got = splitAll(c.file, piece);
        // Stops the case when the count differs, because the loop below indexes the expected lists
        // with positions from got.
        ASSERT_EQ(got.size(), c.texts.size()) << "pieces of " << piece;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].Text, c.texts[i]) << "message " << i << ", pieces of " << piece;
            EXPECT_EQ(got[i].Deleted, c.deleted[i]) << "message " << i;
        }
    }
}

// Lines leave with CR LF whatever they had, and one empty line before a separator or the end is
// dropped. One ">" is removed before "From ", so ">>From due" becomes ">From due", but "> From"
// and ">Fromage" stay. Status 0009 and 000f contain the bit 8 and mean deleted, 0001 does not, and
// the five digits of 00009 are not accepted. The length 17 in the last case cuts off the final
// line feed, and the splitter adds a line end, giving 12 bytes.
INSTANTIATE_TEST_SUITE_P(Files, MboxSplitting, ::testing::Values(
    SplitCase{"two_messages_lf",
              "From a@b Thu Jan  1 00:00:00 1970\nSubject: uno\n\ncorpo\n\nFrom c@d Thu Jan  1 00:00:00 1970\nSubject: due\n\nfine\n",
              {"Subject: uno\r\n\r\ncorpo\r\n", "Subject: due\r\n\r\nfine\r\n"}, {false, false}},
    SplitCase{"crlf_line_ends",
              "From a@b x\r\nSubject: uno\r\n\r\ncorpo\r\n\r\nFrom c@d x\r\nSubject: due\r\n",
              {"Subject: uno\r\n\r\ncorpo\r\n", "Subject: due\r\n"}, {false, false}},
    SplitCase{"quoted_from_levels",
              "From a@b x\nS: 1\n\n>From uno\n>>From due\n>>>From tre\n> From no\n>Fromage\n",
              {"S: 1\r\n\r\nFrom uno\r\n>From due\r\n>>From tre\r\n> From no\r\n>Fromage\r\n"}, {false}},
    SplitCase{"only_last_empty_line_dropped",
              "From a@b x\nS: 1\n\ncorpo\n\n\n",
              {"S: 1\r\n\r\ncorpo\r\n\r\n"}, {false}},
    SplitCase{"no_line_end_at_all", "From a@b x\nS: 1\n\ncorpo", {"S: 1\r\n\r\ncorpo\r\n"}, {false}},
    SplitCase{"deleted_bit_in_header",
              "From a x\nX-Mozilla-Status: 0009\n\nuno\nFrom b x\nx-mozilla-status:  000f \n\ndue\n"
              "From c x\nX-Mozilla-Status: 0001\n\ntre\nFrom d x\nX-Mozilla-Status: 00009\n\nquattro\n",
              {"X-Mozilla-Status: 0009\r\n\r\nuno\r\n", "x-mozilla-status:  000f \r\n\r\ndue\r\n",
               "X-Mozilla-Status: 0001\r\n\r\ntre\r\n", "X-Mozilla-Status: 00009\r\n\r\nquattro\r\n"},
              {true, true, false, false}},
    SplitCase{"deleted_bit_quoted_in_body",
              "From a x\nSubject: uno\n\nX-Mozilla-Status: 0009\n",
              {"Subject: uno\r\n\r\nX-Mozilla-Status: 0009\r\n"}, {false}},
    SplitCase{"lines_before_first_from_kept",
              "Subject: senza separatore\n\ntesto\nFrom a x\n\n",
              {"Subject: senza separatore\r\n\r\ntesto\r\n", ""}, {false, false}},
    SplitCase{"empty_file", "", {}, {}},
    SplitCase{"nul_bytes", std::string("From a x\nS: \0\n\n\0\0\n", 17), {std::string("S: \0\r\n\r\n\0\0\r\n", 12)}, {false}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MboxSplitter, RefusesAMessagePastItsBoundNamingFileAndLine)
{
    std::vector<TMboxMessage> got;
    TMboxSplitter splitter([&](TMboxMessage& m) { got.push_back(m); }, "posta.mbox", 64);
    splitter.feed("From a x\nS: 1\n\nbreve\nFrom b x\nS: 2\n\n");
    // The hundred bytes contain no line end, so the bound has to apply to a line still being
    // collected. Otherwise a file without line ends could grow in memory until finish().
    expectRaises([&] { splitter.feed(std::string(100, 'x')); },
                 "Il messaggio alla riga 5 del file \"posta.mbox\" supera 0 MB: impossibile importarlo.");
    // The first message was handed out when the second separator was read, so the later failure
    // does not take it back.
    ASSERT_EQ(got.size(), 1u);
}

// --- Dates ------------------------------------------------------------------------------------------

struct ImportDateCase {
    const char* name;
    const char* text;
    bool fromLine;     // a "From " line, else a Date header value
    // Written as the database would store it, without a zone.
    const char* expected;  // local time, "" for none
};

class ImportDates : public ::testing::TestWithParam<ImportDateCase> {};

TEST_P(ImportDates, ReadAsLocalTimeOfTheirMoment)
{
    // Fixes the zone for the length of the test; without it the expected hours would depend on the
    // machine that runs it.
    const orv::test::ScopedTimeZone zone(orv::test::centralEurope());
    const ImportDateCase& c = GetParam();
    // Zero stands for "no date", so a text that cannot be read shows up as an empty string below.
    TDateTime d = 0;
    if (c.fromLine)
        d = MboxFromLineDate(c.text);
    else
        (void)orv::mime::InternetStrToDateTime(c.text, d);
    EXPECT_EQ(d == 0 ? AnsiString() : FormatSqlDateTime(d), AnsiString(c.expected));
}

// The time in a separator line is taken as UTC: midnight becomes 01:00 in winter, and 10:30 in
// July becomes 12:30. The same holds for a header without a zone, where 23:59:59 on 28 March moves
// to the next day. A header with +0100 already matches the local winter time and stays at
// 14:03:09. Day 34 gives no date at all.
INSTANTIATE_TEST_SUITE_P(Texts, ImportDates, ::testing::Values(
    ImportDateCase{"from_line_winter", "From MAILER-DAEMON Thu Jan  1 00:00:00 1970", true, "1970-01-01 01:00:00"},
    ImportDateCase{"from_line_summer", "From a@b.it Sun Jul 14 10:30:00 2024", true, "2024-07-14 12:30:00"},
    ImportDateCase{"from_line_more_after", "From a@b.it Sun Jul 14 10:30:00 2024 remote from x", true, "2024-07-14 12:30:00"},
    ImportDateCase{"from_line_without_date", "From a@b.it", true, ""},
    ImportDateCase{"from_line_bad_date", "From a@b.it Sun Jul 34 10:30:00 2024", true, ""},
    ImportDateCase{"asctime_header", "Thu Mar 28 23:59:59 2024", false, "2024-03-29 00:59:59"},
    ImportDateCase{"rfc_header", "Tue, 5 Mar 2024 14:03:09 +0100", false, "2024-03-05 14:03:09"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Account of a message -------------------------------------------------------------------------

struct AccountCase {
    const char* name;
    const char* from;
    const char* to;
    const char* cc;
    // The ID of the chosen account, not its position in the list.
    std::int32_t expected;
};

class AccountChoice : public ::testing::TestWithParam<AccountCase> {};

// The second address is stored with blanks around it and mixed case, so a match requires trimming
// and ignoring case on the account's side too.
TEST_P(AccountChoice, FromBeforeToBeforeCc)
{
    const AccountCase& c = GetParam();
    TArAccount accounts(2);
    accounts[0].ID = 11;
    accounts[0].Indirizzo = "info@x.it";
    accounts[1].ID = 12;
    accounts[1].Indirizzo = " Vendite@X.it ";
    TIdEmailAddressList to;
    TIdEmailAddressList cc;
    to.SetEMailAddresses(c.to);
    cc.SetEMailAddresses(c.cc);
    EXPECT_EQ(FindAccountForAddresses(accounts, c.from, to, cc), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Addresses, AccountChoice, ::testing::Values(
    AccountCase{"from_wins_over_to", "vendite@x.it", "info@x.it", "", 12},
    AccountCase{"to_wins_over_cc", "a@b.it", "Vendite <VENDITE@x.it>", "info@x.it", 12},
    AccountCase{"cc_when_nothing_else", "a@b.it", "c@d.it", "c@d.it, info@x.it", 11},
    AccountCase{"inside_another_is_no_match", "xinfo@x.it", "info@x.it.com", "", 11},
    AccountCase{"none_gives_first", "a@b.it", "", "", 11}),
    [](const auto& info) { return std::string(info.param.name); });

// There is no first account to fall back on, so the result is 0 even though a sender is given.
TEST(AccountChoice, EmptyListGivesZero)
{
    EXPECT_EQ(FindAccountForAddresses({}, "info@x.it", {}, {}), 0);
}

// --- Names and texts --------------------------------------------------------------------------------

struct NameCase {
    // Directory names come in as raw bytes from the file system, while the expected value is in
    // the single-byte code page of the stored names.
    const char* name;
    std::string directory;
    AnsiString expected;
};

class FolderNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(FolderNames, BecomeStoredFolderNames)
{
    EXPECT_EQ(ImportFolderName(GetParam().directory), GetParam().expected);
}

// UTF-8 is converted to Windows-1252: the two bytes C3 A8 become E8 and the euro sign becomes 80.
// A character with no place there turns into one underscore, so two Chinese characters give "__",
// and so does a byte that is not valid UTF-8. A backslash becomes "-", since folder paths are
// shown with backslashes between the names. A blank name still yields "_", and 250 characters are
// cut to 200.
INSTANTIATE_TEST_SUITE_P(Directories, FolderNames, ::testing::Values(
    NameCase{"plain", "Clienti", "Clienti"},
    NameCase{"accented_utf8", "Pratiche chiuse \xC3\xA8", "Pratiche chiuse \xE8"},
    NameCase{"euro_sign", "\xE2\x82\xAC 2024", "\x80 2024"},
    NameCase{"missing_in_code_page", "\xE4\xB8\xAD\xE6\x96\x87", "__"},
    NameCase{"not_utf8", "caff\xE8", "caff_"},
    NameCase{"backslash_and_controls", "a\\b\tc", "a-b_c"},
    NameCase{"blank", "   ", "_"},
    NameCase{"too_long", std::string(250, 'x'), AnsiString(200, 'x')}),
    [](const auto& info) { return std::string(info.param.name); });

// The index starts at zero and is shown one higher, so 4 of 9 reads "5 di 9". A total of -1 means
// it is unknown and leaves out the "di" part. In the summary, empty and damaged messages come
// before the imported ones, and the entries of DamagedNames already carry their own quotes.
TEST(ImportTexts, ProgressAndSummary)
{
    EXPECT_EQ(ImportProgressText(0, -1), "Importazione del messaggio 1 in corso...");
    EXPECT_EQ(ImportProgressText(4, 9), "Importazione del messaggio 5 di 9 in corso...");
    TImportCounters one;
    one.Imported = 1;
    EXPECT_EQ(ImportSummaryText(one, "Studio\\Posta", false), "Importato 1 messaggio nella cartella \"Studio\\Posta\".");
    TImportCounters many;
    many.Imported = 3;
    many.Empty = 2;
    many.Damaged = 1;
    many.DamagedNames = {"\"a.eml\""};
    EXPECT_EQ(ImportSummaryText(many, "Posta", true),
              "Trovati 2 messaggi vuoti.\r\n\r\nTrovati 1 messaggi danneggiati, non importati: \"a.eml\".\r\n\r\n"
              "Importati 3 messaggi nella cartella \"Posta\" e nelle sue sottocartelle.");
    EXPECT_EQ(ImportConfirmText("/srv/posta", "Posta", true),
              "Confermare importazione messaggi da \"/srv/posta\" nella cartella \"Posta\"?\r\n(ATTENZIONE: saranno "
              "ricostruite anche le eventuali sottocartelle di \"/srv/posta\" con tutti i messaggi in esse inclusi)");
}

// --- Runs on the database -------------------------------------------------------------------------

std::string md5(std::string_view bytes)
{
    // Gives lower-case hex, the form in which the manifest's digests are compared. The view hands
    // the bytes to the hash without copying, and includes zero bytes because the length is passed
    // along.
    return QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                    QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

// Removes what transport and storage may change without altering the text: carriage returns and
// line feeds at the end. "a\r\nb\r\n\r\n" becomes "a\nb". The producer's digests must be taken
// over the same form to match.
std::string normalisedBody(std::string text)
{
    std::string out;
    for (const char c : text)
        if (c != '\r')
            out.push_back(c);
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// What a stored message holds, as a reader sees it.
struct StoredMessage {
    std::string subject;
    std::string bodyMd5;
    // In the order of the message's parts. A test that does not care about the order has to sort
    // it first.
    std::vector<std::string> attachmentMd5;
    std::string dtRxTx;
    // An empty flag in the database is read as a blank, which is also the default here.
    char recvdSent = ' ';
    char inElaborazione = ' ';
    int account = 0;
};

// Takes the database db and the scripted server sim from ServerFixture and adds a client
// connection, a home folder and an account list. The importer works through conn, while the checks
// mostly query db directly.
class ImportRun : public ServerFixture {
protected:
    void SetUp() override
    {
        conn = orv::test::connectClient(db);
        // Folder 2 and the virtual folder 3 differ only in case and Tipo, so a search for
        // "Clienti" has to pick the right one. With both counters at 10, the first folder and the
        // first permission row created by a test get ID 11.
        db.exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES (1, 'Importati', 0, ' ', '9'),"
                " (2, 'clienti', 1, ' ', '9'), (3, 'Clienti', 1, 'V', 'V'), (4, 'Uscita', 0, 'O', '2');"
                "UPDATE Sistema SET LastID_Cartelle = 10, LastID_PermessiCartelle = 10");
        // The only account, so messages that match no address also end up with ID 7.
        accounts.resize(1);
        accounts[0].ID = 7;
        accounts[0].Indirizzo = "rossi@studio.it";
    }

    // Folder `id` of the file `w` makes, written to the home folder and opened through `session`.
    std::unique_ptr<TsxMAPI_Folder> openPstFolder(psttest::PstWriter& w, std::uint32_t id, TsxMAPI_Session& session)
    {
        // The file is written before the session logs on, so the writer must be complete when this
        // is called. The profile name is simply the path of the file. Callers declare the session
        // before the folder, which keeps it alive for as long as the folder is used.
        const fs::path file = home.root() / "Outlook.pst";
        w.write(file);
        session.SetProfileName(file.string());
        session.Logon();
        return session.GetFolderByEntryID(psttest::toHex(w.entryId(id)));
    }

    // IDs are drawn in the order of import, so sorting by ID returns the messages in the order in
    // which the source gave them.
    std::vector<int> messagesOf(int folder)
    {
        std::vector<int> ids;
        for (const auto& v : db.column("SELECT ID FROM Messaggi WHERE IDCartella = " + std::to_string(folder) + " ORDER BY ID"))
            ids.push_back(std::stoi(*v));
        return ids;
    }

    // Reads the flags and dates from the table, but takes body and attachments from the stored
    // source, by decoding it again. A damaged source is therefore noticed even when the columns
    // are right.
    StoredMessage stored(int id)
    {
        StoredMessage s;
        const std::string where = " FROM Messaggi WHERE ID = " + std::to_string(id);
        s.subject = db.scalar("SELECT MsgSubject" + where);
        s.dtRxTx = db.scalar("SELECT DATE_FORMAT(DTRxTx, '%Y-%m-%d %H:%i:%s')" + where);
        // The appended blank guarantees at least one character, so an empty flag gives ' ' at
        // position 0 and not the string's terminator.
        s.recvdSent = db.scalar("SELECT CONCAT(RecvdSent, ' ')" + where)[0];
        s.inElaborazione = db.scalar("SELECT CONCAT(InElaborazione, ' ')" + where)[0];
        s.account = std::stoi(db.scalar("SELECT IDAccount" + where));
        TBFSMsg msg;
        msg.Msg = ReadMailText(conn.get(), id);
        TIdMessage idMsg;
        AnsiString tidy;
        // Fills both objects: the text body goes into msg and the parts into idMsg, and the lines
        // below need the two together.
        DecodeMailBody(idMsg, msg, tidy);
        s.bodyMd5 = md5(normalisedBody(msg.TextBody));
        for (std::size_t i = 0; i < idMsg.Parts.Count(); ++i) {
            // Text parts are left out because the body is already covered by its own digest.
            if (idMsg.Parts[i].PartKind() != TIdMessagePart::Kind::Attachment)
                continue;
            AnsiString storage;
            s.attachmentMd5.push_back(md5(static_cast<TIdAttachment&>(idMsg.Parts[i]).Data(storage)));
        }
        return s;
    }

    // Returns 0 when there is no such folder or more than one, which no real folder uses, so a
    // duplicate is caught as well. Virtual folders are excluded by Tipo.
    int childFolder(int parent, const std::string& name)
    {
        const auto ids = db.column("SELECT ID FROM Cartelle WHERE Tipo = ' ' AND IDParent = " + std::to_string(parent) +
                                   " AND Nome = '" + name + "'");
        return ids.size() == 1 ? std::stoi(*ids.front()) : 0;
    }

    orv::test::TempHome home;
    std::unique_ptr<TMySQLClient> conn;
    TArAccount accounts;
};

// Sources written by Python's own mail library: every message it keeps arrives once, with its
// subject, body and attachment bytes, in the folder of its directory.
TEST_F(ImportRun, IndependentProducerRoundTrip)
{
    const fs::path out = home.root() / "sorgenti";
    // The sources and the list of what they contain come from the same script, so the importer is
    // measured against a producer that shares none of its code.
    const auto made = orv::proc::runProgram(
        {"python3", orv::test::sourcePath("tests/mail/make_import_sources.py").string(), out.string()},
        std::chrono::milliseconds(orv::test::patienceMs()));
    // Only a Python that cannot be started skips the test. A script that starts and fails is a
    // real failure, caught by the exit code below.
    if (!made.started)
        ORV_SKIP_WITHOUT_TOOL("python3");
    ASSERT_EQ(made.exitCode, 0);

    TImportMarks marks;
    marks.RecvdSent = "R";
    TMsgImport run(conn.get(), accounts, marks, {});
    // Both imports use the same run object, so the counters add up over the mbox file and the tree
    // and can be compared with the whole manifest at the end.
    run.ImportMbox(1, out / "posta.mbox");
    run.ImportEmlTree(1, out / "eml", true);
    // The mbox message without a Date header takes the date of its "From " line.
    EXPECT_FALSE(run.counters().NoDate);

    // Clienti is reused whatever its case (not the virtual folder of that name); the others made.
    const int clienti = childFolder(1, "Clienti");
    // ID 2 is the existing folder "clienti". A new folder would have got an ID above 10, and 3
    // would be the virtual one.
    EXPECT_EQ(clienti, 2);
    // Translates the places named in the manifest to folder IDs. The mbox and the top of the tree
    // both lead to folder 1.
    const std::map<std::string, int> folders{{"mbox", 1}, {".", 1}, {"Clienti", clienti},
                                             {"Clienti/Archivio 2024", childFolder(clienti, "Archivio 2024")},
                                             {"Fornitori", childFolder(1, "Fornitori")}};
    std::map<std::string, StoredMessage> bySubject;
    std::map<std::string, int> folderOf;
    // Folder 1 appears twice in the map. Reading it once per place would make each of its messages
    // look like a duplicate below.
    std::set<int> distinct;
    for (const auto& [place, folder] : folders) {
        ASSERT_GT(folder, 0) << place;
        distinct.insert(folder);
    }
    for (const int folder : distinct) {
        for (const int id : messagesOf(folder)) {
            const StoredMessage s = stored(id);
            // The subject is the key that ties a message to its manifest line, so it has to be
            // unique. emplace refuses a second one, which reveals a message imported twice.
            EXPECT_TRUE(bySubject.emplace(s.subject, s).second) << "twice: " << s.subject;
            folderOf[s.subject] = folder;
        }
    }

    std::ifstream manifest(out / "manifest.txt");
    std::string line;
    std::size_t expected = 0;
    // Each line has four fields separated by tabs: place, subject, digest of the body and the
    // digests of the attachments. A message without attachments has an empty last field, which
    // matches the empty joined string.
    while (std::getline(manifest, line)) {
        std::istringstream fields(line);
        std::string place, subject, body, atts;
        std::getline(fields, place, '\t');
        std::getline(fields, subject, '\t');
        std::getline(fields, body, '\t');
        std::getline(fields, atts, '\t');
        ++expected;
        const auto it = bySubject.find(subject);
        // Ends the test before the iterator is used, since the checks below dereference it.
        ASSERT_NE(it, bySubject.end()) << "missing: " << subject;
        EXPECT_EQ(folderOf[subject], folders.at(place)) << subject;
        EXPECT_EQ(it->second.bodyMd5, body) << subject;
        std::string joined;
        for (const std::string& a : it->second.attachmentMd5)
            joined += (joined.empty() ? "" : ",") + a;
        EXPECT_EQ(joined, atts) << subject;
        EXPECT_EQ(it->second.recvdSent, 'R');
        EXPECT_EQ(it->second.account, 7);
    }
    // The loop proves that each listed message arrived; the equal sizes prove that nothing else
    // did.
    EXPECT_EQ(bySubject.size(), expected);   // the expunged one is not there
    EXPECT_EQ(run.counters().Imported, static_cast<int>(expected));
    EXPECT_EQ(bySubject.count("Messaggio mbox 7"), 0u);
}

TEST_F(ImportRun, EmlFolderCountsEmptyAndDatesUndatedWithServerTime)
{
    // Only names ending in .eml count, whatever their case, so b.Eml is read and found empty while
    // d.txt is not looked at. The directory giro.eml has a matching name but has to be treated as
    // a folder, not as a message.
    const fs::path dir = home.root() / "eml";
    orv::test::writeFile(dir / "a.eml", "Subject: senza data\nFrom: a@b.it\n\ncorpo\n");
    orv::test::writeFile(dir / "b.Eml", "");
    orv::test::writeFile(dir / "c.eml", "Subject: datato\r\nDate: Tue, 5 Mar 2024 14:03:09 +0100\r\n\r\nx");
    orv::test::writeFile(dir / "d.txt", "Subject: ignorato\n\n");
    fs::create_directory(dir / "giro.eml");
    fs::create_directory_symlink(dir, dir / "giro");

    std::vector<int> seen;
    TMsgImport run(conn.get(), accounts, {}, [&](int index, int total) {
        seen.push_back(index);
        EXPECT_EQ(total, -1);
    });
    run.ImportEmlTree(1, dir, true);

    // The empty file uses up index 1, so the number shown to the user follows the files read and
    // not the messages stored.
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(run.counters().Imported, 2);
    EXPECT_EQ(run.counters().Empty, 1);
    EXPECT_TRUE(run.counters().NoDate);
    // The link back to the tree is not followed; the real sub-directory becomes a folder.
    EXPECT_EQ(childFolder(1, "giro"), 0);
    EXPECT_GT(childFolder(1, "giro.eml"), 0);
    const std::vector<int> ids = messagesOf(1);
    ASSERT_EQ(ids.size(), 2u);
    const std::string now = db.scalar("SELECT DATE_FORMAT(NOW(), '%Y-%m-%d')");
    // Only the day is compared, because the exact second of the import is not known. The day comes
    // from the server, whose clock dates a message that has no date of its own.
    EXPECT_EQ(stored(ids[0]).dtRxTx.substr(0, 10), now);
    EXPECT_EQ(stored(ids[0]).subject, "senza data");
    // Neither address of the message belongs to an account, so the first one in the list is taken.
    EXPECT_EQ(stored(ids[0]).account, 7);
}

// A message of 10001 parts cannot be decoded by the importer. That must not end the run: b.eml,
// which comes after it in name order, is still stored, and the damaged one appears only in the
// counter and the list of names.
TEST_F(ImportRun, UndecodableSourceIsSkippedCountedAndNamed)
{
    const fs::path dir = home.root() / "eml";
    std::string parts = "Subject: troppe parti\nContent-Type: multipart/mixed; boundary=\"b\"\n\n";
    for (int i = 0; i < 10001; ++i)
        parts += "--b\nContent-Type: text/plain\n\nx\n";
    parts += "--b--\n";
    orv::test::writeFile(dir / "a.eml", parts);
    orv::test::writeFile(dir / "b.eml", "Subject: buono\n\nx\n");
    TMsgImport run(conn.get(), accounts, {}, {});
    run.ImportEmlFolder(1, dir);
    EXPECT_EQ(run.counters().Imported, 1);
    EXPECT_EQ(run.counters().Damaged, 1);
    ASSERT_EQ(run.counters().DamagedNames.size(), 1u);
    EXPECT_NE(run.counters().DamagedNames[0].find("a.eml"), std::string::npos);
    EXPECT_EQ(messagesOf(1).size(), 1u);
}

// Links are followed only to files inside the chosen folder; those leading out of it are named.
TEST_F(ImportRun, EmlLinksLeadingOutOfTheChosenFolderAreSkippedAndNamed)
{
    const fs::path dir = home.root() / "eml";
    orv::test::writeFile(home.root() / "privato.eml", "Subject: privato\n\nx\n");
    orv::test::writeFile(dir / "a.eml", "Subject: uno\n\nx\n");
    fs::create_symlink(home.root() / "privato.eml", dir / "b.eml");
    fs::create_symlink("a.eml", dir / "c.eml");
    TMsgImport run(conn.get(), accounts, {}, {});
    run.ImportEmlFolder(1, dir);
    // The file a.eml arrives twice, once under its own name and once through the link c.eml, which
    // stays inside the folder. Both copies carry the subject "uno", so the loop below would notice
    // the private message.
    EXPECT_EQ(run.counters().Imported, 2);
    EXPECT_EQ(run.counters().Skipped, 1);
    for (const int id : messagesOf(1))
        EXPECT_EQ(stored(id).subject, "uno");
    EXPECT_EQ(ImportSummaryText(run.counters(), "Posta", false),
              "Ignorati 1 file fuori dalla cartella scelta o non regolari: \"" + (dir / "b.eml").string() +
                  "\".\r\n\r\nImportati 2 messaggi nella cartella \"Posta\".");
}

// A FIFO where the mbox file should be is refused at once instead of holding the window.
TEST_F(ImportRun, MboxThatIsAFifoIsRefusedWithoutWaiting)
{
    const fs::path fifo = home.root() / "posta.mbox";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    TMsgImport run(conn.get(), accounts, {}, {});
    std::string error;
    // The helper reports whether the import came back although nothing opens the FIFO for writing.
    // The exception is caught inside the lambda so that its text can be compared after the helper
    // has returned.
    EXPECT_TRUE(orv::test::endsWithoutAWriter(fifo, [&] {
        try {
            run.ImportMbox(1, fifo);
        } catch (const EOrvanto& e) {
            error = e.message();
        }
    }));
    EXPECT_EQ(error, "Impossibile aprire il file " + fifo.string());
    EXPECT_TRUE(messagesOf(1).empty());
}

TEST_F(ImportRun, UnreadableSubFolderEndsTheRunKeepingWhatWasImported)
{
    // Permissions do not hold root back, so the import would simply succeed there.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every folder";
    const fs::path dir = home.root() / "eml";
    orv::test::writeFile(dir / "a.eml", "Subject: uno\n\nx\n");
    fs::create_directories(dir / "chiusa");
    fs::permissions(dir / "chiusa", fs::perms::none);
    TMsgImport run(conn.get(), accounts, {}, {});
    // An unreadable folder is an error for the whole run, unlike a damaged message, which is only
    // counted. The file a.eml is read before the walk descends, so it is already imported.
    EXPECT_THROW(run.ImportEmlTree(1, dir, true), EOrvanto);
    // Gives the permissions back before the last check, so that the directory can be entered
    // again.
    fs::permissions(dir / "chiusa", fs::perms::owner_all);
    EXPECT_EQ(messagesOf(1).size(), 1u);
}

TEST_F(ImportRun, StoppingFromTheProgressKeepsWhatWasImported)
{
    const fs::path file = home.root() / "posta.mbox";
    std::string mbox;
    for (int i = 0; i < 5; ++i)
        mbox += "From a@b.it Thu Jan  1 00:00:00 2026\nSubject: m" + std::to_string(i) + "\n\ncorpo\n\n";
    orv::test::writeFile(file, mbox);
    // The callback runs before the message with that index is stored. Throwing at index 3
    // therefore leaves exactly m0, m1 and m2, and the exception must reach the caller unchanged.
    TMsgImport run(conn.get(), accounts, {}, [](int index, int) {
        if (index == 3)
            throw EOrvanto(ImportStoppedText());
    });
    expectRaises([&] { run.ImportMbox(1, file); }, ImportStoppedText());
    EXPECT_EQ(messagesOf(1).size(), 3u);
}

TEST_F(ImportRun, FailedBatchEndsTheRunWithTheBatchesBeforeItAndTheirCounters)
{
    // Batch 2's last text cannot be stored (its row exists already); every upload answers late, so
    // batch 3 is being read by then. The run ends with batch 1 alone stored, none of batch 2's
    // texts or rows, nothing of batch 3, and the counters as they stood at the end of batch 2:
    // the empty message read right after batch 2 was handed on does not count.
    const int perBatch = static_cast<int>(TMsgImport::BatchMessages);
    const fs::path file = home.root() / "posta.mbox";
    const std::string from = "From a@b.it Thu Jan  1 00:00:00 2026\n";
    std::string mbox;
    // Writes three full batches, so the subject number tells the batch: m0 up to perBatch - 1
    // belong to the first. The two empty messages sit inside the first two batches and directly
    // after the second, and only the earlier one may be counted at the end.
    for (int i = 0; i < 3 * perBatch; ++i) {
        mbox += from + "Subject: m" + std::to_string(i) + "\n\ncorpo\n\n";
        if (i == 10 || i == 2 * perBatch - 1)
            mbox += from + "\n";  // empty: counted, not stored
    }
    orv::test::writeFile(file, mbox);
    // The first message gets ID 1, so the last one of batch 2 gets twice the batch size, and that
    // is the ID occupied here in advance.
    const std::string taken = std::to_string(2 * perBatch);
    db.exec("INSERT INTO MsgBlob (ID, Msg, MsgRawBody) VALUES (" + taken + ", 'altro', '')");
    orv::sim::SimScript late;
    // The 20 ms on each upload give the reader time to go on to batch 3 before the failure of
    // batch 2 is known.
    late.final.delayMs = 20;
    sim.script("UPLOAD_FILE", late);

    TMsgImport run(conn.get(), accounts, {}, {});
    try {
        run.ImportMbox(1, file);
        ADD_FAILURE() << "no exception";
    } catch (const EOrvanto& e) {
        // The server's duplicate-key error quotes the ID in the way, which shows that the run
        // failed for the planted row and for no other reason.
        EXPECT_NE(std::string(e.what()).find("'" + taken + "'"), std::string::npos) << e.what();
    }
    const std::vector<int> ids = messagesOf(1);
    ASSERT_EQ(ids.size(), static_cast<std::size_t>(perBatch));
    for (int i = 0; i < perBatch; ++i)
        EXPECT_EQ(db.scalar("SELECT MsgSubject FROM Messaggi WHERE ID = " + std::to_string(ids[static_cast<std::size_t>(i)])),
                  "m" + std::to_string(i));
    // Batch 2's IDs were drawn for it: its whole range goes, the row in the way with it.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM MsgBlob WHERE ID <= " + std::to_string(perBatch)), std::to_string(perBatch));
    // Zero rows above the first batch means that the texts of batch 2 uploaded before the failure
    // were removed too, together with the planted one.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM MsgBlob WHERE ID > " + std::to_string(perBatch)), "0");
    // Batch 2 was read completely, but nothing of it is stored, so its messages must not appear in
    // the number reported to the user.
    EXPECT_EQ(run.counters().Imported, perBatch);
    EXPECT_EQ(run.counters().Empty, 1);
}

// Mail waiting to be sent has to stay editable, so Outbox leaves ReadOnly empty, and
// InElaborazione becomes S. The query therefore gives "-S", with nothing before the dash.
TEST_F(ImportRun, OutboxKeepsMessagesEditableAndMarked)
{
    const fs::path dir = home.root() / "eml";
    orv::test::writeFile(dir / "a.eml", "Subject: da spedire\nTo: x@y.it\n\nx\n");
    TImportMarks marks;
    marks.Outbox = true;
    marks.InElaborazione = true;
    TMsgImport run(conn.get(), accounts, marks, {});
    run.ImportEmlFolder(4, dir);
    const std::vector<int> ids = messagesOf(4);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(db.scalar("SELECT CONCAT(ReadOnly, '-', InElaborazione) FROM Messaggi WHERE ID = " + std::to_string(ids[0])), "-S");
}

TEST_F(ImportRun, RestrictedUserGetsARowOnEachNewFolder)
{
    // The current user is global state, so the old values are put back before the checks;
    // otherwise later tests would run as the restricted user 5.
    const AnsiString savedId = CurrUserID;
    const bool savedRows = CurrUserHasPermRows;
    CurrUserID = "5";
    CurrUserHasPermRows = true;
    const std::int32_t id = CreateImportFolder(conn.get(), 1, "Nuova");
    CurrUserID = savedId;
    CurrUserHasPermRows = savedRows;
    // The string is the user ID followed by S for reading, creating, changing and deleting:
    // whoever creates the folder gets full rights on it.
    EXPECT_EQ(db.scalar("SELECT CONCAT(IDUtente, Lettura, Creazione, Modifica, Eliminazione) FROM PermessiCartelle"
                        " WHERE IDCartella = " + std::to_string(id)),
              "5SSSS");
    // Reads as an empty Tipo, then Ordine 9 and parent 1 without a separator between them.
    EXPECT_EQ(db.scalar("SELECT CONCAT(Tipo, '|', Ordine, IDParent) FROM Cartelle WHERE ID = " + std::to_string(id)), "|91");
}

TEST_F(ImportRun, FailedPermissionRowLeavesNoFolder)
{
    // The next permission ID is already taken: the row fails, and with it the folder.
    db.exec("INSERT INTO PermessiCartelle (ID, IDUtente, IDCartella) VALUES (11, 9, 1)");
    const AnsiString savedId = CurrUserID;
    const bool savedRows = CurrUserHasPermRows;
    CurrUserID = "5";
    CurrUserHasPermRows = true;
    // The macro catches the exception, so the lines that restore the current user run in any case.
    // The folder row is inserted under the same operation as the permission row and has to vanish
    // with it.
    EXPECT_THROW((void)CreateImportFolder(conn.get(), 1, "Mancata"), EOrvanto);
    CurrUserID = savedId;
    CurrUserHasPermRows = savedRows;
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Cartelle WHERE Nome = 'Mancata'"), "0");
}

// --- Outlook Express ------------------------------------------------------------------------------

TEST_F(ImportRun, OutlookExpressFolderWithStampsFlagsAndPictures)
{
    using dbxtest::DbxAttr;
    const orv::test::ScopedTimeZone zone(orv::test::centralEurope());
    // Has three parts: a text, a picture that carries only its web address, and a real attachment
    // whose Base64 "AAECAw==" stands for the bytes 0, 1, 2 and 3. Only the last may survive as an
    // attachment.
    const std::string withPicture = orv::test::mail({
        "From: Anna <anna@esempio.it>", "To: rossi@studio.it", "Subject: con immagine", "MIME-Version: 1.0",
        "Content-Type: multipart/mixed; boundary=\"b1\"", "", "--b1", "Content-Type: text/plain", "", "testo",
        "--b1", "Content-Type: image/gif", "Content-Transfer-Encoding: base64",
        "Content-Location: http://esempio.it/logo.gif", "", "R0lGODlhAQABAAAAACw=", "--b1",
        "Content-Type: application/octet-stream; name=\"dati.bin\"", "Content-Transfer-Encoding: base64",
        "Content-Disposition: attachment; filename=\"dati.bin\"", "", "AAECAw==", "--b1--"});
    const std::string undated = "Subject: senza data\r\n\r\nx";   // no line end at the end
    dbxtest::DbxWriter w(dbxtest::DbxKind::Messages);
    // 2024-03-05 13:00:00 UTC and 2024-07-14 10:30:00 UTC as Windows file times.
    const std::uint64_t march = 133541172000000000ull;
    const std::uint64_t july = 133654266000000000ull;
    // Writes the text first, because the record stores the position where its blocks begin. An
    // empty text gets position 0 and size 0, which the import counts as an empty message. Each
    // time stamp is passed as its low and its high 32 bits.
    auto record = [&](std::uint32_t index, std::uint32_t flags, const std::string& text, bool stamps) {
        const std::uint32_t first = text.empty() ? 0 : w.addBlocks(text, {static_cast<std::uint32_t>(text.size())});
        std::vector<DbxAttr> attrs{DbxAttr::direct(0x80, index), DbxAttr::direct(0x81, flags),
                                   DbxAttr::u32(0x04, first), DbxAttr::direct(0x91, static_cast<std::uint32_t>(text.size()))};
        if (stamps) {
            attrs.push_back(DbxAttr::fileTime(0x02, static_cast<std::uint32_t>(march), static_cast<std::uint32_t>(march >> 32)));
            attrs.push_back(DbxAttr::fileTime(0x12, static_cast<std::uint32_t>(july), static_cast<std::uint32_t>(july >> 32)));
        }
        return w.addRecord(attrs);
    };
    const std::uint32_t r1 = record(1, 0x1, withPicture, true);
    const std::uint32_t r2 = record(2, 0x0, undated, true);
    const std::uint32_t r3 = record(3, 0x1, "", true);
    // The root node refers to the records by their positions, so it can be written only after all
    // three exist. Their order in the node is the order of import.
    w.setRoot(w.addNode(0, 0, {{r1}, {r2}, {r3}}));
    w.setItemCount(3);
    const fs::path store = home.root() / "oe";
    orv::test::writeFile(store / "Posta in arrivo.dbx", w.bytes());

    // The store directory and FileName together lead to the file, so FileName must match the name
    // written above.
    Toe5_FolderInfo folder;
    folder.Name = "Posta in arrivo";
    folder.FileName = "Posta in arrivo.dbx";
    std::vector<int> totals;
    TImportMarks marks;
    marks.RecvdSent = "R";
    TMsgImport run(conn.get(), accounts, marks, [&](int, int total) { totals.push_back(total); });
    run.ImportOutlookExpress(1, store, folder);

    // The store knows how many messages it holds, so the callback gets 3 each time, including the
    // call for the empty one.
    EXPECT_EQ(totals, (std::vector<int>{3, 3, 3}));
    EXPECT_EQ(run.counters().Imported, 2);
    EXPECT_EQ(run.counters().Empty, 1);
    const std::vector<int> ids = messagesOf(1);
    ASSERT_EQ(ids.size(), 2u);
    const StoredMessage pictured = stored(ids[0]);
    // Received: the second stamp; read: no longer to be dealt with.
    EXPECT_EQ(pictured.dtRxTx, "2024-07-14 12:30:00");
    EXPECT_EQ(pictured.inElaborazione, ' ');
    // One digest is left: the picture is gone as a part, and the search below shows that its
    // address is no longer in the stored source either.
    EXPECT_EQ(pictured.attachmentMd5, std::vector<std::string>{md5(std::string("\0\1\2\3", 4))});
    const std::string text = ReadMailText(conn.get(), ids[0]);
    EXPECT_EQ(text.find("logo.gif"), std::string::npos);
    const StoredMessage plain = stored(ids[1]);
    // The second record was written with flags 0, that is unread, so it is still to be dealt with.
    // The first has flag 1 and stays blank.
    EXPECT_EQ(plain.inElaborazione, 'S');
    EXPECT_EQ(plain.dtRxTx, "2024-07-14 12:30:00");
    // The creation time comes from the first stamp whatever the direction of the mail: 13:00 UTC
    // in March is 14:00 local time.
    EXPECT_EQ(db.scalar("SELECT DATE_FORMAT(DTCreato, '%Y-%m-%d %H:%i') FROM Messaggi WHERE ID = " + std::to_string(ids[1])),
              "2024-03-05 14:00");

    // Sent messages take the first stamp.
    marks.RecvdSent = "S";
    // Imports the same store a second time into another folder with a new run, so only the mark
    // differs. DTRxTx now shows 14:00 in March where the received copy had 12:30 in July.
    TMsgImport sent(conn.get(), accounts, marks, {});
    sent.ImportOutlookExpress(4, store, folder);
    const std::vector<int> sentIds = messagesOf(4);
    ASSERT_EQ(sentIds.size(), 2u);
    EXPECT_EQ(stored(sentIds[1]).dtRxTx, "2024-03-05 14:00:00");
}

// Covers with three messages what differs from one Outlook item to another. The first has
// recipients, an RTF body, both times and attachments; the second has no times and its own code
// page; the third has only a submit time.
TEST_F(ImportRun, OutlookFolderWithRecipientsPriorityAndPictures)
{
    using namespace psttest;
    const orv::test::ScopedTimeZone zone(orv::test::centralEurope());
    PstWriter w;
    const std::uint32_t inbox = w.addFolder(w.ipmSubtree(), "Posta in arrivo", "IPF.Note");
    PstMessage first;
    // The body exists twice, as plain text and as RTF that wraps HTML. The message is marked read,
    // and its delivery time differs from its submit time, so the checks can tell which one was
    // used.
    first.props = {text(0x0037, "Preventivo"), text(0x0042, "Anna Bianchi"), text(0x0065, "anna@esempio.it"),
                   text(0x1000, "Buongiorno,\r\nin allegato il preventivo."), int32(0x0017, 2), int32(0x0E07, 0x1),
                   fileTime(0x0039, fileTimeOf(2024, 3, 5, 13, 0, 0)), fileTime(0x0E06, fileTimeOf(2024, 7, 14, 10, 30, 0)),
                   binary(0x1009, rtfUncompressed("{\\rtf1\\ansi\\fromhtml1 {\\*\\htmltag19 <html><body>}"
                                                  "<p>Buongiorno</p>{\\*\\htmltag84 <img src=\"cid:logo@studio\">}"
                                                  "{\\*\\htmltag27 </body></html>}}"))};
    // The kinds 1, 2 and 3 end up in To, Cc and BCc. The single quotes around Carla are expected
    // to be gone in the stored name.
    first.recipients = {{"rossi@studio.it", "rossi@studio.it", 1}, {"Bruno", "bruno@esempio.it", 2}, {"'Carla'", "carla@esempio.it", 3}};
    // Three attachments with three fates: the PDF is kept and listed, the picture that the HTML
    // refers to by its content ID is kept but not listed, and the GIF that has a web address is
    // left out.
    first.attachments = {{1, "preventivo 2024.pdf", "PREVEN~1.PDF", std::string("%PDF-1.4 dati", 13), "", "application/pdf", {}},
                         {1, "logo.png", "", std::string("\x89PNG", 4), "logo@studio", "image/png", {}},
                         {1, "copia.gif", "", "GIF", "", "image/gif", {text(0x3713, "http://esempio.it/copia.gif")}}};
    w.addMessage(inbox, first);
    PstMessage second;
    // Without any time the message sets NoDate. The code page 28591 has to appear as ISO-8859-1 in
    // the stored source, and the accented subject must still come back intact.
    second.props = {text(0x0037, "Città è bella"), int32(0x3FDE, 28591), int32(0x0026, -1), text(0x1000, "perché"),
                    int32(0x0E07, 0)};
    w.addMessage(inbox, second);
    PstMessage third;
    third.props = {text(0x0037, "Urgente"), int32(0x0026, 1), fileTime(0x0039, fileTimeOf(2024, 1, 2, 8, 0, 0))};
    w.addMessage(inbox, third);
    TsxMAPI_Session session;
    const auto folder = openPstFolder(w, inbox, session);
    TImportMarks marks;
    marks.RecvdSent = "R";
    int relinks = 0;
    TMsgImport run(conn.get(), accounts, marks, {});
    // The relink callback is asked once for each message and returns true to let the run go on. It
    // supplies an ID for the first message only and clears it for the others. Since it never
    // refuses, the last callback is not needed and stays empty.
    run.ImportOutlook(1, *folder,
                      [&](TsxMAPI_Message&, AnsiString& linkID, AnsiString&) {
                          linkID = ++relinks == 1 ? "LQ0000000000000001" : "";
                          return true;
                      },
                      {});
    EXPECT_EQ(run.counters().Imported, 3);
    EXPECT_EQ(run.counters().Converted, 1);
    EXPECT_TRUE(run.counters().NoDate) << "the second has no date";
    const std::vector<int> ids = messagesOf(1);
    ASSERT_EQ(ids.size(), 3u);

    const std::string where = " FROM Messaggi WHERE ID = " + std::to_string(ids[0]);
    const StoredMessage a = stored(ids[0]);
    EXPECT_EQ(a.subject, "Preventivo");
    EXPECT_EQ(a.dtRxTx, "2024-07-14 12:30:00") << "received: the delivery time";
    EXPECT_EQ(a.inElaborazione, ' ') << "read";
    EXPECT_EQ(a.account, 7) << "sent to the account's address";
    std::vector<std::string> parts = a.attachmentMd5;
    // Both lists are sorted, because the order in which the parts are stored does not matter here.
    std::sort(parts.begin(), parts.end());
    std::vector<std::string> expected{md5(std::string("%PDF-1.4 dati", 13)), md5(std::string("\x89PNG", 4))};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(parts, expected) << "the kept copy of a web picture is left out";
    EXPECT_EQ(db.scalar("SELECT MsgTo" + where), "rossi@studio.it");
    EXPECT_EQ(db.scalar("SELECT MsgCc" + where), "Bruno");
    EXPECT_EQ(db.scalar("SELECT MsgBCc" + where), "Carla");
    EXPECT_EQ(db.scalar("SELECT Priority" + where), "A");
    EXPECT_EQ(db.scalar("SELECT LumaqIDLQ" + where), "LQ0000000000000001");
    const std::string listed = db.scalar("SELECT Attachments" + where);
    EXPECT_NE(listed.find("preventivo 2024.pdf"), std::string::npos) << listed;
    // The picture belongs to the text, so it must not appear in the list, although its content is
    // among the stored parts checked above.
    EXPECT_EQ(listed.find("logo.png"), std::string::npos) << "an inline picture is not listed";
    const std::string source = ReadMailText(conn.get(), ids[0]);
    // The paragraph is present as HTML, so the markup was recovered from the RTF body and not
    // replaced by the plain text.
    EXPECT_NE(source.find("<p>Buongiorno</p>"), std::string::npos) << "the HTML the RTF body carries";
    EXPECT_NE(source.find("image/png"), std::string::npos);

    const std::string where2 = " FROM Messaggi WHERE ID = " + std::to_string(ids[1]);
    EXPECT_EQ(db.scalar("SELECT MsgSubject" + where2), "Città è bella");
    // Here the value -1 gives B. The third message has 1 in the same property and gives A, as the
    // first does with 2 in the other one.
    EXPECT_EQ(db.scalar("SELECT Priority" + where2), "B");
    EXPECT_EQ(db.scalar("SELECT CONCAT(InElaborazione, ' ')" + where2), "S ") << "unread";
    EXPECT_NE(ReadMailText(conn.get(), ids[1]).find("ISO-8859-1"), std::string::npos);
    EXPECT_EQ(db.scalar("SELECT Priority FROM Messaggi WHERE ID = " + std::to_string(ids[2])), "A");
    // 08:00 UTC in January is 09:00 local time.
    EXPECT_EQ(stored(ids[2]).dtRxTx, "2024-01-02 09:00:00") << "no delivery time: the submit time";
}

// The importer takes two callbacks: one that tries the relink and may refuse with a text, and one
// that shows this text and decides whether to go on. Here the second message is refused and the
// answer is no, so the third is never reached.
TEST_F(ImportRun, OutlookRelinkRefusedStopsTheRunKeepingWhatWasImported)
{
    using namespace psttest;
    PstWriter w;
    const std::uint32_t inbox = w.addFolder(w.ipmSubtree(), "Posta in arrivo", "IPF.Note");
    for (const char* subject : {"uno", "due", "tre"}) {
        PstMessage m;
        m.props = {text(0x0037, subject), fileTime(0x0039, fileTimeOf(2024, 1, 2, 8, 0, 0))};
        w.addMessage(inbox, m);
    }
    TsxMAPI_Session session;
    const auto folder = openPstFolder(w, inbox, session);
    std::vector<std::string> asked;
    TMsgImport run(conn.get(), accounts, TImportMarks{}, {});
    int n = 0;
    try {
        run.ImportOutlook(1, *folder,
                          [&](TsxMAPI_Message&, AnsiString&, AnsiString& error) {
                              error = "archivio assente";
                              // True only for the first message. The error text is set on that
                              // call too, but it has no effect while the result is true.
                              return ++n == 1;
                          },
                          [&](const AnsiString& error) {
                              // Keeps each text it is asked about, so the check after the run
                              // shows that the question came exactly once and with the text of the
                              // refusal.
                              asked.push_back(error);
                              return false;
                          });
        FAIL() << "the run went on";
    } catch (const EOrvanto& e) {
        // The refusal ends the run as an interruption by the user, not with the text of the relink
        // error.
        EXPECT_EQ(e.message(), "Importazione e-mail interrotta da utente");
    }
    EXPECT_EQ(asked, std::vector<std::string>{"archivio assente"});
    // The message "uno" was accepted before the stop and stays; "due" was refused and must leave
    // no row behind.
    EXPECT_EQ(messagesOf(1).size(), 1u);
}

} // namespace
