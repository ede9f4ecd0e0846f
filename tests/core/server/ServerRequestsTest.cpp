/*
 * Runs the client's blocking requests against a scripted server simulator and a test database:
 * reading answers, connecting, moving blobs, service commands, virus scans and fetching mail from
 * POP3. A test first scripts what `sim` replies to a named request, or leaves it to its normal
 * behaviour, then calls the client function. It checks the result, the text handed back and the
 * requests that `sim` recorded. Scripts have to be in place before the call, and those set with
 * `scriptOnce` are used up in order. Cases that end without an answer shorten the wait so that
 * they finish soon.
 */
#include "ServerFixture.h"

#include "MySqlLayer.h"
#include "ServerRecords.h"
#include "ServerRequests.h"
#include "TestClient.h"

#include <QCryptographicHash>

#include <random>
#include <thread>

namespace {

using orv::sim::SimAnswer;
using orv::sim::SimScript;
using Kind = orv::sim::SimAnswer::Kind;

const AnsiString noAnswer = "Errore: il server non risponde in LeggiRispostaBloccante()";
const AnsiString wrongAnswer = "Errore: il server non ha risposto correttamente in LeggiRispostaBloccante(): ";

// The same size and seed give the same bytes on each run, so a failing round trip can be repeated.
// The bytes cover the whole range, zeros and values above 127 included.
AnsiString bytesOf(std::size_t size, unsigned seed)
{
    std::mt19937 gen(seed);
    AnsiString out(size, '\0');
    for (char& c : out)
        c = static_cast<char>(gen() & 0xFF);
    return out;
}

// Gives lower-case hex, the form MySQL's MD5() returns, so the two strings compare directly.
std::string md5(const AnsiString& bytes)
{
    return QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                    QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

// `text` stays unset unless given, which keeps "nothing scripted" apart from an empty text.
// `before` is raw wire data sent ahead of the answer; combined with Kind::Silence it is all the
// client receives.
SimScript answer(Kind kind, std::optional<AnsiString> text = std::nullopt, AnsiString before = {})
{
    SimScript s;
    s.answer.kind = kind;
    s.answer.text = std::move(text);
    s.answer.before = std::move(before);
    return s;
}

// --- The blocking reader --------------------------------------------------------------------------

struct ReaderCase {
    const char* name;
    SimScript script;
    bool ok;
    std::int32_t p1;
    AnsiString text;
};

// ServerFixture already derives from the gtest Test class, so the parameter comes from
// WithParamInterface; TestWithParam would add a second Test base.
class BlockingReader : public ServerFixture, public ::testing::WithParamInterface<ReaderCase> {};

TEST_P(BlockingReader, ReadsUntilAnAnswer)
{
    const ReaderCase& c = GetParam();
    sim.script("OV_KILL", c.script);
    const auto socket = SrvConnect("Prova");
    ASSERT_TRUE(InviaRichiesta(*socket, TSrvRequest("OV_KILL"), {}, orv::test::patienceMs()));
    // No case expects -1 or "prima", so the comparisons also prove that the reader overwrites both
    // outputs when it fails.
    std::int32_t p1 = -1;
    AnsiString text = "prima";
    // Only the cases that end without an answer wait briefly.
    const int wait = c.text == noAnswer ? 300 : orv::test::patienceMs();
    EXPECT_EQ(LeggiRispostaBloccante(*socket, p1, text, wait), c.ok);
    EXPECT_EQ(p1, c.p1);
    EXPECT_EQ(text, c.text);
    // The fixed text of `wrongAnswer` has 77 characters; two quotes and a 15-character name bring
    // it to exactly 94, so the longest name still fits with its closing quote.
    EXPECT_LE(text.size(), 94u);
}

// Puts four pushes ahead of the real answer. The last one, RETURN_OK, looks like an answer but
// carries 1 and "altro"; since the case expects 7 and "fatto", the reader has to pass over it and
// go on to the blocking answer.
SimScript okAfterPushes()
{
    SimScript s = answer(Kind::Ok, "fatto",
                         EncodeServerMessage("REFRESH", 5, 1, "nuovo messaggio") +
                             EncodeServerMessage("FETCHPROGRESS", 2, 3, "posta") + EncodeServerMessage("SENDEND", 2, 0) +
                             EncodeServerMessage("RETURN_OK", 1, 0, "altro"));
    s.answer.p1 = 7;
    return s;
}

// Changes only the length byte at offset 0. The 15 characters stay as they are, so 200 claims more
// than the name field can hold.
AnsiString headerWithNameLength(unsigned char length)
{
    AnsiString h = EncodeServerHeader("ABCDEFGHIJKLMNO", 0, 0, 0);
    h[0] = static_cast<char>(length);
    return h;
}

// A known name does not help when its length is impossible: -1 and 65505 are reported like an
// unknown name. 65505 plus the 32-byte header is 65537, one byte over 64 KB. A header that
// announces 10 bytes and brings 3 counts as no answer, with the same text as silence or a dropped
// connection.
INSTANTIATE_TEST_SUITE_P(
    Answers, BlockingReader,
    ::testing::Values(
        ReaderCase{"ok_after_refresh_and_progress", okAfterPushes(), true, 7, "fatto"},
        ReaderCase{"error_gives_its_text", answer(Kind::Error, "Linea occupata"), false, 0, "Linea occupata"},
        ReaderCase{"unknown_name_quoted", answer(Kind::Silence, {}, EncodeServerMessage("STRANO", 1, 2, "x")), false, 0,
                   wrongAnswer + "\"STRANO\""},
        ReaderCase{"fifteen_character_name", answer(Kind::Silence, {}, headerWithNameLength(15)), false, 0,
                   wrongAnswer + "\"ABCDEFGHIJKLMNO\""},
        ReaderCase{"overlong_name_cut_to_94", answer(Kind::Silence, {}, headerWithNameLength(200)), false, 0,
                   (wrongAnswer + "\"ABCDEFGHIJKLMNO\"").substr(0, 94)},
        ReaderCase{"negative_length", answer(Kind::Silence, {}, EncodeServerHeader("RET_OK_BLOCK", 1, 0, -1)), false, 0,
                   wrongAnswer + "\"RET_OK_BLOCK\""},
        ReaderCase{"length_past_the_buffer", answer(Kind::Silence, {}, EncodeServerHeader("REFRESH", 1, 0, 65505)),
                   false, 0, wrongAnswer + "\"REFRESH\""},
        ReaderCase{"silence", answer(Kind::Silence), false, 0, noAnswer},
        ReaderCase{"header_without_its_payload",
                   answer(Kind::Silence, {}, EncodeServerHeader("RET_OK_BLOCK", 1, 0, 10) + "abc"), false, 0, noAnswer},
        ReaderCase{"dropped", answer(Kind::Drop), false, 0, noAnswer}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Connecting --------------------------------------------------------------------------------------

TEST_F(ServerFixture, ConnectFailuresNameTheLabel)
{
    // Nothing listens on this port, so the client supplies the text itself. In the second case the
    // connection stands but SETBLOCKMODE is refused, and the server's own text gets the label
    // appended.
    expectRaises([&] { (void)SrvConnectBlocking("BXMySQL_ReadLargeBlob", "127.0.0.1", closedPort(), ""); }, "Impossibile connettersi con OrvantoSrv - (BXMySQL_ReadLargeBlob)");
    sim.script("SETBLOCKMODE", answer(Kind::Error, "Troppi client"));
    AnsiString text;
    expectRaises([&] { (void)OVKill(text); }, "Troppi client - (OVKill)");
}

TEST(SocketTarget, AddressWinsOverHostName)
{
    TSocketTarget t;
    SetSocketTarget(t, "10.0.0.5", "server", 47110);
    EXPECT_EQ(t.address, "10.0.0.5");
    EXPECT_EQ(t.host, "");
    EXPECT_EQ(t.peer(), "10.0.0.5");
    // Reusing the target checks that the earlier address is cleared; if it survived, peer() would
    // go on naming it instead of the host.
    SetSocketTarget(t, "", "server", 47111);
    EXPECT_EQ(t.address, "");
    EXPECT_EQ(t.peer(), "server");
    EXPECT_EQ(t.port, 47111);
}

// --- Blobs ---------------------------------------------------------------------------------------------

struct BlobCase {
    const char* name;
    // At least 1 in each case, since WriteMsgBlob refuses an empty first blob; `size2` may be 0.
    std::size_t size1;
    std::size_t size2;
};

class BlobRoundTrip : public ServerFixture, public ::testing::WithParamInterface<BlobCase> {};

TEST_P(BlobRoundTrip, UploadThenDownloadGivesTheSameBytes)
{
    const BlobCase& c = GetParam();
    // Different seeds keep the blobs apart even when both are 32768 bytes long, so swapped columns
    // would be noticed.
    const AnsiString msg = bytesOf(c.size1, 1);
    const AnsiString raw = bytesOf(c.size2, 2);
    WriteMsgBlob(TMsgBlobMode::NewRow, 41, msg, raw);
    EXPECT_EQ(db.scalar("SELECT MD5(Msg) FROM MsgBlob WHERE ID = 41"), md5(msg));
    EXPECT_EQ(db.scalar("SELECT LENGTH(MsgRawBody) FROM MsgBlob WHERE ID = 41"), std::to_string(c.size2));

    // The download must replace what the string holds: first this old text, then, on the second
    // call, the whole first blob.
    AnsiString data = "vecchio";
    BXMySQL_ReadLargeBlob(41, static_cast<std::int64_t>(c.size1), data, TMsgBlobColumn::Msg);
    // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes of random bytes.
    EXPECT_TRUE(data == msg);
    BXMySQL_ReadLargeBlob(41, static_cast<std::int64_t>(c.size2), data, TMsgBlobColumn::MsgRawBody);
    EXPECT_TRUE(data == raw);

    const auto up = sim.requests("UPLOAD_FILE");
    ASSERT_EQ(up.size(), 1u);
    // The upload's parameters are, in order, the row ID, the mode (0 for a new row, 1 for an
    // existing one), the first length, the chunk size and the second length.
    EXPECT_EQ(up[0].param(1), 41);
    EXPECT_EQ(up[0].param(2), 0);
    EXPECT_EQ(up[0].param(3), static_cast<std::int32_t>(c.size1));
    EXPECT_EQ(up[0].param(4), 32768);
    EXPECT_EQ(up[0].param(5), static_cast<std::int32_t>(c.size2));
    const auto down = sim.requests("DOWNLOAD_FILE");
    // Two requests are expected even when the raw blob is empty: a length of 0 is still asked of
    // the server. Parameter 3 is 1 for the MsgRawBody column.
    ASSERT_EQ(down.size(), 2u);
    EXPECT_EQ(down[1].param(2), 32768);
    EXPECT_EQ(down[1].param(3), 1);
}

// The sizes sit around the 32768-byte chunk: 32768 fills one exactly, 32769 needs a second for a
// single byte, and five megabytes make 160 full chunks. The 100000 raw bytes end in a partial
// fourth chunk of 1696.
INSTANTIATE_TEST_SUITE_P(Sizes, BlobRoundTrip,
                         ::testing::Values(BlobCase{"one_byte", 1, 0}, BlobCase{"one_byte_and_raw", 1, 700},
                                           BlobCase{"one_chunk", 32768, 0}, BlobCase{"one_chunk_and_raw", 32768, 32768},
                                           BlobCase{"chunk_and_one", 32769, 0},
                                           BlobCase{"chunk_and_one_and_raw", 32769, 5},
                                           BlobCase{"five_megabytes", 5 * 1024 * 1024, 0},
                                           BlobCase{"five_megabytes_and_raw", 5 * 1024 * 1024, 100000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServerFixture, UploadToAnExistingRowReplacesBothBlobs)
{
    WriteMsgBlob(TMsgBlobMode::NewRow, 3, "primo", "grezzo");
    // The empty second blob has to clear the column; leaving "grezzo" from the first upload would
    // mix two messages in one row.
    WriteMsgBlob(TMsgBlobMode::ExistingRow, 3, "secondo", "");
    EXPECT_EQ(db.scalar("SELECT Msg FROM MsgBlob WHERE ID = 3"), "secondo");
    EXPECT_EQ(db.scalar("SELECT MsgRawBody FROM MsgBlob WHERE ID = 3"), "");
    EXPECT_EQ(sim.requests("UPLOAD_FILE").back().param(2), 1);
}

TEST_F(ServerFixture, EmptyFirstBlobFailsBeforeConnecting)
{
    expectRaises([&] { WriteMsgBlob(TMsgBlobMode::NewRow, 3, "", "grezzo"); }, "BlobLen1 = 0 in BXMySQL_WriteLargeBlob");
    // Connecting sends SETBLOCKMODE, which would be listed here too, so an empty list means the
    // length was checked first.
    EXPECT_TRUE(sim.requests().empty());
}

TEST_F(ServerFixture, UploadFailuresCarryTheServerText)
{
    sim.scriptOnce("UPLOAD_FILE", answer(Kind::Error, "Blob già presente"));
    expectRaises([&] { WriteMsgBlob(TMsgBlobMode::NewRow, 3, "x", ""); }, "Blob già presente - (BXMySQL_WriteLargeBlob)");
    SimScript s;
    // `final` scripts a later answer than `answer` does. A refusal at that point ends in " - 2",
    // which tells the two steps apart in the message.
    s.final.kind = Kind::Error;
    s.final.text = "Disco pieno";
    sim.scriptOnce("UPLOAD_FILE", s);
    expectRaises([&] { WriteMsgBlob(TMsgBlobMode::NewRow, 4, "x", "y"); }, "Disco pieno - (BXMySQL_WriteLargeBlob) - 2");
    // The stand-in's own refusal: the row exists already.
    WriteMsgBlob(TMsgBlobMode::NewRow, 5, "x", "");
    EXPECT_THROW(WriteMsgBlob(TMsgBlobMode::NewRow, 5, "x", ""), EOrvanto);
}

TEST_F(ServerFixture, UploadsSideBySideAreEachStoredAndARefusedOneFailsAlone)
{
    // The stand-in stores what arrives together in one transaction; the row that exists already
    // must fail on its own and leave the others stored.
    WriteMsgBlob(TMsgBlobMode::NewRow, 5, "già qui", "");
    std::vector<AnsiString> texts;
    // Sizes run from 40000 to 180000 bytes, so each upload needs at least two chunks, and seeds 10
    // to 17 make each text different.
    for (unsigned i = 0; i < 8; ++i)
        texts.push_back(bytesOf(40000 + 20000 * i, i + 10));
    // Sized before the threads start: each thread writes only its own element, so no lock is
    // needed, and an element left empty means success.
    std::vector<std::string> errors(texts.size());
    std::vector<std::thread> uploads;
    // The loop moves on while the threads run, so `i` is captured by value; what is captured by
    // reference outlives the joins below.
    for (std::size_t i = 0; i < texts.size(); ++i)
        uploads.emplace_back([&, i] {
            // An EOrvanto leaving the thread function would end the whole program through
            // std::terminate, so it is turned into text and checked later.
            try {
                WriteMsgBlob(TMsgBlobMode::NewRow, static_cast<int>(i + 1), texts[i], "grezzo");
            } catch (const EOrvanto& e) {
                errors[i] = e.what();
            }
        });
    // Joining comes before any check, since only then are the writes to `errors` complete and
    // visible to this thread.
    for (std::thread& t : uploads)
        t.join();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string id = std::to_string(i + 1);
        // ID 5 is the upload with i = 4, the one whose row was stored beforehand. Its late refusal
        // must leave the old text untouched.
        if (i + 1 == 5) {
            EXPECT_NE(errors[i].find("(BXMySQL_WriteLargeBlob) - 2"), std::string::npos) << errors[i];
            EXPECT_EQ(db.scalar("SELECT Msg FROM MsgBlob WHERE ID = 5"), "già qui");
            continue;
        }
        EXPECT_EQ(errors[i], "") << id;
        EXPECT_EQ(db.scalar("SELECT MD5(Msg) FROM MsgBlob WHERE ID = " + id), md5(texts[i])) << id;
        EXPECT_EQ(db.scalar("SELECT MsgRawBody FROM MsgBlob WHERE ID = " + id), "grezzo") << id;
    }
}

TEST_F(ServerFixture, DownloadOfAMissingRowFailsWithTheServerText)
{
    AnsiString data = "vecchio";
    expectRaises([&] { BXMySQL_ReadLargeBlob(99, 10, data, TMsgBlobColumn::Msg); }, "Record MsgBlob con ID = 99 inesistente. - (BXMySQL_ReadLargeBlob)");
    // The failure empties the caller's string, so old data cannot be mistaken for the row asked
    // for.
    EXPECT_TRUE(data.empty());
}

struct ShortCase {
    const char* name;
    SimScript::AfterShortData after;
};

class ShortDownload : public ServerFixture, public ::testing::WithParamInterface<ShortCase> {};

TEST_P(ShortDownload, GivesTheSecondTextAndNoData)
{
    db.exec("INSERT INTO MsgBlob (ID, Msg, MsgRawBody) VALUES (5, REPEAT('a', 1000), '')");
    SimScript s;
    // 600 of the 1000 bytes go out, then the connection drops or stalls as the case says.
    s.dataLimit = 600;
    s.afterShortData = GetParam().after;
    sim.script("DOWNLOAD_FILE", s);
    // Starting from the current timeouts changes only the answer wait; 300 ms lets the stalled
    // case end soon. `quick` has to live until the download is over.
    orv::srv::Timeouts t = orv::srv::timeouts();
    t.answer = 300;
    orv::srv::ScopedTimeouts quick(t);
    AnsiString data = "vecchio";
    expectRaises([&] { BXMySQL_ReadLargeBlob(5, 1000, data, TMsgBlobColumn::Msg); }, "Errore: il server non risponde - (BXMySQL_ReadLargeBlob) - 2");
    // The 600 bytes that did arrive must not be handed over as if they were the blob.
    EXPECT_TRUE(data.empty());
}

INSTANTIATE_TEST_SUITE_P(Ends, ShortDownload,
                         ::testing::Values(ShortCase{"dropped", SimScript::AfterShortData::Drop},
                                           ShortCase{"stalled", SimScript::AfterShortData::Stall}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Service commands ------------------------------------------------------------------------------

TEST_F(ServerFixture, ServiceCommandsSendTheirNamesAndGiveTheAnswer)
{
    AnsiString text;
    EXPECT_TRUE(OVKill(text));
    EXPECT_TRUE(SetServerDateTime("2024-03-05 14:07:09", text));
    sim.script("SMSSRVRESTART", answer(Kind::Error, "Servizio SMS non installato"));
    EXPECT_FALSE(SMSSrvRestart(text));
    EXPECT_EQ(text, "Servizio SMS non installato");
    // The assertion stops the test when the request is absent, because indexing an empty list on
    // the next line would be undefined.
    ASSERT_EQ(sim.requests("OV_KILL").size(), 1u);
    EXPECT_TRUE(sim.requests("OV_KILL")[0].blocking);
    EXPECT_EQ(sim.requests("SETDATE_SERVER").at(0).payload, "2024-03-05 14:07:09");
    // One per command: each of the three opens a connection of its own.
    EXPECT_EQ(sim.requests("SETBLOCKMODE").size(), 3u);
}

// --- Virus scan ----------------------------------------------------------------------------------------

class VirusScan : public ServerFixture {
protected:
    void SetUp() override
    {
        // Types 'P' and 'B' count as e-mails here, 'F' and 'S' do not. ID 13 is left out so that a
        // test can ask for a message that has no row.
        db.exec("INSERT INTO Messaggi (ID, MsgTipo) VALUES (10, 'P'), (11, 'F'), (12, 'B'), (14, 'P'), (15, 'S')");
        // The scan takes no database connection as an argument, so the shared client is connected
        // before each test and disconnected after it.
        SharedMySQLClientSlot() = orv::test::connectClient(db);
    }
    void TearDown() override { DisconnectDatabase(SharedMySQLClientSlot()); }

    // Takes the IDs from parameter 1 of the recorded requests, so it shows what the server was
    // really asked, where `scanned` shows only what the client counted.
    std::vector<std::int32_t> scannedIds() const
    {
        std::vector<std::int32_t> ids;
        for (const auto& r : sim.requests("SCAN_MSG"))
            ids.push_back(r.param(1));
        return ids;
    }

    TArIDMsgVirus infected;
    // Starts at a value that no test expects, so a later 0 shows that the call set it.
    int scanned = -1;
    AnsiString text;
};

TEST_F(VirusScan, ScansOnlyStoredEMailsAndListsTheInfected)
{
    sim.scriptOnce("SCAN_MSG", answer(Kind::Ok, ""));
    sim.scriptOnce("SCAN_MSG", answer(Kind::Ok, "EICAR-Test"));
    std::vector<std::pair<int, AnsiString>> calls;
    const auto progress = [&](int id, const AnsiString& virus, bool&) { calls.emplace_back(id, virus); };
    // Of the seven IDs, 11 and 15 have other types, 13 has no row, and 0 and -1 match nothing; 10
    // and 12 remain.
    EXPECT_TRUE(ScanEMailForVirus({10, 11, 12, 13, 0, -1, 15}, infected, scanned, progress, text));
    EXPECT_EQ(scannedIds(), (std::vector<std::int32_t>{10, 12}));
    EXPECT_EQ(scanned, 2);
    EXPECT_EQ(infected, (TArIDMsgVirus{{12, "EICAR-Test"}}));
    // A mail without a virus is reported as ID 0 with an empty name; only an infected one brings
    // its own ID.
    EXPECT_EQ(calls, (std::vector<std::pair<int, AnsiString>>{{0, ""}, {12, "EICAR-Test"}}));
    // A single connection serves the whole run, unlike the service commands, which connect once
    // each.
    EXPECT_EQ(sim.requests("SETBLOCKMODE").size(), 1u);
}

TEST_F(VirusScan, CallbackStopsTheScan)
{
    const auto progress = [](int, const AnsiString&, bool& stop) { stop = true; };
    // Stopping is not a failure: the result stays true, and the mail scanned before the callback
    // ran is counted.
    EXPECT_TRUE(ScanEMailForVirus({10, 12, 14}, infected, scanned, progress, text));
    EXPECT_EQ(scannedIds(), (std::vector<std::int32_t>{10}));
    EXPECT_EQ(scanned, 1);
}

TEST_F(VirusScan, FailedScanEndsTheRunWithItsText)
{
    sim.scriptOnce("SCAN_MSG", answer(Kind::Error, "Motore antivirus non disponibile"));
    // A null callback is accepted. The run ends at the first failure, so 12 is not requested and
    // the failed 10 is not counted.
    EXPECT_FALSE(ScanEMailForVirus({10, 12}, infected, scanned, nullptr, text));
    EXPECT_EQ(text, "Motore antivirus non disponibile - (ScanEMailForVirusLow di IDMsg = 10)");
    EXPECT_EQ(scannedIds(), (std::vector<std::int32_t>{10}));
    EXPECT_EQ(scanned, 0);
}

TEST_F(VirusScan, EmptyListConnectsToNobody)
{
    EXPECT_FALSE(ScanEMailForVirus({}, infected, scanned, nullptr, text));
    EXPECT_EQ(text, "Nessuna e-mail da scandire");
    EXPECT_TRUE(sim.requests().empty());
}

// --- Mail on a POP3 server -------------------------------------------------------------------------------

struct PopCase {
    const char* name;
    SimScript script;
    bool ok;
    AnsiString data;
    AnsiString text;
};

class SaveFromPop : public ServerFixture, public ::testing::WithParamInterface<PopCase> {};

TEST_P(SaveFromPop, FetchesTheRawMessage)
{
    const PopCase& c = GetParam();
    sim.script("SAVE_POP_EMAIL", c.script);
    orv::srv::Timeouts t = orv::srv::timeouts();
    if (c.text.find("non risponde") != AnsiString::npos)
        t.answer = 300;  // only the data that never comes waits briefly
    orv::srv::ScopedTimeouts quick(t);
    AnsiString text;
    AnsiString data = "vecchio";
    EXPECT_EQ(SaveEMailFromPOP(7, "Intestazione\r\nUIDL", true, text, data), c.ok);
    EXPECT_EQ(data, c.data);
    // Only the start is compared, because the text for a mail over the cap goes on after the part
    // given in the case.
    EXPECT_EQ(text.substr(0, c.text.size()), c.text);
    const auto r = sim.requests("SAVE_POP_EMAIL");
    ASSERT_EQ(r.size(), 1u);
    // Parameters 1 and 3 carry the first argument and the `true` flag; parameter 2 is the same
    // chunk size that uploads and downloads use.
    EXPECT_EQ(r[0].param(1), 7);
    EXPECT_EQ(r[0].param(2), 32768);
    EXPECT_EQ(r[0].param(3), 1);
    EXPECT_EQ(r[0].payload, "Intestazione\r\nUIDL");
}

// With a limit of 10 the simulator sends ten bytes of the mail and then drops the connection, so
// the announced length is not reached.
SimScript popData(AnsiString data, std::optional<std::size_t> limit = std::nullopt)
{
    SimScript s;
    s.data = std::move(data);
    s.dataLimit = limit;
    s.afterShortData = SimScript::AfterShortData::Drop;
    return s;
}

// Sets the announced length without supplying any data, so the client has to decide from the
// number alone.
SimScript popLength(std::int32_t p1)
{
    SimScript s;
    s.answer.p1 = p1;
    return s;
}

const AnsiString mail = "From: a@b.it\r\nSubject: prova\r\n\r\ntesto\r\n";

// Lengths of 0 and -5 both succeed with an empty mail, while one byte over MaxPopMailLength is
// refused. The failing cases expect empty data although the string held "vecchio" before the call.
INSTANTIATE_TEST_SUITE_P(
    Answers, SaveFromPop,
    ::testing::Values(PopCase{"with_data", popData(mail), true, mail, ""},
                      PopCase{"length_zero", popLength(0), true, "", ""},
                      PopCase{"length_negative", popLength(-5), true, "", ""},
                      PopCase{"refused", answer(Kind::Error, "Account inesistente"), false, "",
                              "Account inesistente - (SaveEMailFromPOP_Low)"},
                      PopCase{"short_data", popData(mail, 10), false, "",
                              "Errore: il server non risponde - (SaveEMailFromPOP_Low - 2)"},
                      PopCase{"length_over_the_cap", popLength(orv::srv::MaxPopMailLength + 1), false, "",
                              "Errore: il server ha annunciato un messaggio di"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
