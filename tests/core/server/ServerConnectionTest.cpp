/*
 * Drives a TSrvConnection against a simulated server and checks how its byte stream becomes
 * messages, reply flags and ended waits. The test scripts or pushes through sim, then lets events
 * run; the connection cuts the bytes into frames and hands pushes to a PushRecorder, while
 * RETURN_OK and RETURN_ERR go into the flags kept for each request code. PersistentConnection sets
 * this up, and the parameterised suites build on it. Arrival depends on events being processed, so
 * a test must wait for a condition before it looks at the results. FatalErrorShown is shared by
 * the whole process and is reset after each of these tests.
 */
#include "ServerFixture.h"

#include "AppInfo.h"
#include "ErrorLog.h"
#include "SampleFrames.h"
#include "ServerConnection.h"
#include "TempHome.h"
#include "TerminalList.h"

#include <QTcpSocket>
#include <QTimer>

namespace {

using orv::sim::SimAnswer;
using orv::sim::SimMessage;
using orv::sim::SimScript;
using Kind = orv::sim::SimAnswer::Kind;
using namespace orv::srv;

class PushRecorder : public IServerPushHandler {
public:
    void HandleServerPush(const TSrvMessage& message) override
    {
        // Recorded before the callback runs, so a callback that processes events and lets another
        // push in still finds the messages in order of arrival.
        seen.push_back(message);
        if (onPush)
            onPush(message);
    }
    [[nodiscard]] std::vector<AnsiString> names() const
    {
        std::vector<AnsiString> out;
        for (const auto& m : seen)
            out.push_back(m.header.name);
        return out;
    }

    std::vector<TSrvMessage> seen;
    // Optional hook, empty by default; a test sets it to act from inside the dispatch.
    std::function<void(const TSrvMessage&)> onPush;
};

// The persistent connection to the stand-in, with its pushes recorded.
class PersistentConnection : public ServerFixture {
protected:
    void SetUp() override
    {
        // Set before connecting, so that even a push arriving right after the connection opens is
        // recorded.
        connection.setPushHandler(&pushes);
        ASSERT_TRUE(connectPersistent(connection, sim));
    }
    void TearDown() override
    {
        SrvDisconnectMain(connection);
        // One of the wait cases raises this global flag; left set, it would make waits in later
        // tests give up at once.
        FatalErrorShown = false;
    }

    // Processes events until every byte pushed so far has been received (all of them pushes).
    bool receivedAll(std::size_t pushedBytes)
    {
        return orv::test::waitUntil([&] {
            // A byte is either still in the buffer or part of a message already handed on, so the
            // sum grows whichever way it went. For refreshFrame plus 35 bytes of the next frame,
            // the first counts through the recorder and the 35 through the buffer. Answers are not
            // recorded, so they would be missing from the sum.
            std::size_t got = connection.bufferedBytes();
            for (const auto& m : pushes.seen)
                got += HeaderSize + m.payload.size();
            return got >= pushedBytes;
        });
    }

    orv::test::TempHome home;
    TSrvConnection connection;
    // The connection keeps a pointer to this recorder, which is declared last and therefore
    // destroyed first; TearDown disconnects while it still exists.
    PushRecorder pushes;
};

// --- Reassembly ------------------------------------------------------------------------------------

struct ReassemblyCase {
    const char* name;
    std::vector<AnsiString> chunks;       // pushed one after the other, each once the last arrived
    // Running totals, not counts for the single chunk: {1, 2} means one more message after the
    // second. There must be one entry for each chunk, since both lists are read with the same
    // index.
    std::vector<std::size_t> dispatched;  // messages handled after each chunk
};

class Reassembly : public PersistentConnection, public ::testing::WithParamInterface<ReassemblyCase> {};

TEST_P(Reassembly, DispatchesEachWholeMessageOnce)
{
    const ReassemblyCase& c = GetParam();
    std::size_t pushed = 0;
    for (std::size_t i = 0; i < c.chunks.size(); ++i) {
        sim.pushRaw(c.chunks[i]);
        pushed += c.chunks[i].size();
        // Without this wait the next chunk could reach the socket together with this one, and the
        // case would no longer test the split it describes.
        ASSERT_TRUE(receivedAll(pushed)) << "chunk " << i;
        EXPECT_EQ(pushes.seen.size(), c.dispatched[i]) << "after chunk " << i;
    }
    // Nothing may be left over: a wrong frame length would leave bytes here even when the message
    // counts agree.
    EXPECT_EQ(connection.bufferedBytes(), 0u);
    EXPECT_TRUE(connection.isConnected());
}

using orv::test::largestFrame;
using orv::test::progressFrame;
using orv::test::refreshFrame;

// The cuts fall inside the header, exactly between header and payload, and inside the payload. The
// largest frame is followed by a small one to show that a full buffer is usable again afterwards.
// A name the connection does not know is still a message and goes to the handler.
INSTANTIATE_TEST_SUITE_P(
    Reads, Reassembly,
    ::testing::Values(
        ReassemblyCase{"two_in_one_read", {refreshFrame + progressFrame}, {2}},
        ReassemblyCase{"one_over_three_reads", {progressFrame.substr(0, 20), progressFrame.substr(20, 20), progressFrame.substr(40)}, {0, 0, 1}},
        ReassemblyCase{"header_without_payload", {progressFrame.substr(0, 32), progressFrame.substr(32)}, {0, 1}},
        ReassemblyCase{"message_and_a_half", {refreshFrame + progressFrame.substr(0, 35), progressFrame.substr(35)}, {1, 2}},
        ReassemblyCase{"largest_message", {largestFrame, refreshFrame}, {1, 2}},
        ReassemblyCase{"unknown_name_goes_to_the_handler", {EncodeServerMessage("STRANO", 0, 0, "?")}, {1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PersistentConnection, PayloadAndFieldsReachTheHandler)
{
    sim.push(SimMessage{"FETCHEND", 3, 2, "Fine@@<BX_EMAIL_HEADER>@@uidl"});
    ASSERT_TRUE(orv::test::waitUntil([&] { return pushes.seen.size() == 1; }));
    const TSrvMessage& m = pushes.seen[0];
    EXPECT_TRUE(m.header.is("FETCHEND"));
    EXPECT_EQ(m.header.p1, 3);
    EXPECT_EQ(m.header.p2, 2);
    // The separators inside the payload are left for the handler to split; the connection passes
    // the text through unchanged.
    EXPECT_EQ(m.payload, "Fine@@<BX_EMAIL_HEADER>@@uidl");
}

TEST_F(PersistentConnection, HandlerThatProcessesEventsSeesEachMessageOnce)
{
    std::vector<AnsiString> entered;
    pushes.onPush = [&](const TSrvMessage& m) {
        // Noted on entry, before events run again, so a nested or repeated dispatch would appear
        // in the order it happened.
        entered.push_back(m.header.name);
        if (m.header.is("REFRESH")) {
            // As a message box would: events run while the handler waits, until more bytes have
            // arrived (handled now or, as the connection does, once this handler returns).
            sim.push(SimMessage{"SENDEND", 1, 0, "fine"});
            EXPECT_TRUE(orv::test::waitUntil(
                [&] {
                    // While a handler is running, the connection may leave new bytes unread in the
                    // socket, so both places are counted.
                    const auto arrived = connection.bufferedBytes() +
                                         static_cast<std::size_t>(connection.socket().bytesAvailable());
                    // The 4 is the length of "fine", so this is the size of the whole SENDEND
                    // frame. Either it has been dispatched inside this handler or it is waiting in
                    // full; both are accepted.
                    return entered.size() >= 2 || arrived >= HeaderSize + 4;
                }));
        }
    };
    sim.push(SimMessage{"REFRESH", 4, 1, ""});
    ASSERT_TRUE(orv::test::waitUntil([&] { return entered.size() >= 2; }));
    // A last message: once it is handled, every byte before it has been dispatched, so a message
    // seen twice would show by now.
    sim.push(SimMessage{"FETCHEND", 0, 0, ""});
    ASSERT_TRUE(orv::test::waitUntil([&] { return entered.back() == "FETCHEND"; }));
    EXPECT_EQ(entered, (std::vector<AnsiString>{"REFRESH", "SENDEND", "FETCHEND"}));
}

struct BadHeaderCase {
    const char* name;
    // Written into the header as it stands, with no payload behind it.
    std::int32_t length;
};

class BadHeader : public PersistentConnection, public ::testing::WithParamInterface<BadHeaderCase> {};

TEST_P(BadHeader, ClosesTheConnectionAndEndsTheWait)
{
    SimScript s;
    // With no answer coming, only the bad header or the time-out can end the wait, and the text
    // expected below tells the two apart.
    s.answer.kind = Kind::Silence;
    s.answer.before = EncodeServerHeader("REFRESH", 1, 1, GetParam().length);
    sim.script("FAXJOB_NEW", s);
    expectRaises([&] { connection.SendAndWait(CodeFaxJob, TSrvRequest("FAXJOB_NEW"), {}, orv::test::patienceMs(), "Tempo scaduto"); }, "Connessione con il server interrotta.");
    EXPECT_FALSE(connection.isConnected());
    // The name is a valid one, but the length is checked before dispatch, so the handler never
    // hears of it.
    EXPECT_TRUE(pushes.seen.empty());
    const std::string log = orv::test::readFile(orv::app::errorLogFile());
    EXPECT_NE(log.find("Messaggio non valido dal server di Orvanto: \"REFRESH\" annuncia " +
                       std::to_string(GetParam().length) + " byte"),
              std::string::npos)
        << log;
}

// A negative length must not pass as a small one, and 0x7FFFFFFF is the largest 32-bit value, so
// adding the header size to it in 32 bits would overflow.
INSTANTIATE_TEST_SUITE_P(Lengths, BadHeader,
                         ::testing::Values(BadHeaderCase{"negative", -1}, BadHeaderCase{"past_the_buffer", 65505},
                                           BadHeaderCase{"huge", 0x7FFFFFFF}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Reply flags -------------------------------------------------------------------------------------

TEST_F(PersistentConnection, AnswersSetTheFlagsOfKnownCodesOnly)
{
    sim.push(SimMessage{"RETURN_OK", 9, 0, "ignorato"});
    sim.push(SimMessage{"RETURN_ERR", 9, 0, "ignorato"});
    sim.push(SimMessage{"RETURN_OK", 3, 0, "lista"});
    sim.push(SimMessage{"RETURN_ERR", 2, 0, "Messaggio in uso"});
    // The error for code 2 was pushed last and the stream keeps its order, so once its flag is set
    // the three answers before it have been handled too.
    ASSERT_TRUE(orv::test::waitUntil([&] { return connection.replyFlags(2).error; }));
    EXPECT_TRUE(pushes.seen.empty());
    EXPECT_TRUE(connection.replyFlags(3).ok);
    EXPECT_EQ(connection.replyFlags(3).payload, "lista");
    EXPECT_EQ(connection.replyFlags(2).errorText, "Messaggio in uso");
    // Code 9 was answered twice and must still show nothing; the others were never answered, so a
    // flag there would mean an answer stored under the wrong code.
    for (int code : {1, 4, 5, 6, 7, 8, 9}) {
        EXPECT_FALSE(connection.replyFlags(code).ok) << code;
        EXPECT_FALSE(connection.replyFlags(code).error) << code;
    }
    // Clearing drops the payload as well as the flag, so an old answer cannot be taken for the
    // next one.
    connection.clearReplyFlags(3);
    EXPECT_FALSE(connection.replyFlags(3).ok);
    EXPECT_EQ(connection.replyFlags(3).payload, "");
}

// The stop, kill and delete requests of the send/receive progress get no answer: the server reports
// through its progress pushes. The stand-in records them and stays quiet.
TEST_F(PersistentConnection, ProgressRequestsAreRecordedAndNotAnswered)
{
    for (const char* command : {"SENDFETCHSTOP", "SENDFETCHKILL", "DEL_POP_EMAIL"}) {
        TSrvRequest request(command);
        request.setParam(1, 7);
        connection.InviaRichiesta(request, std::string_view(command) == "DEL_POP_EMAIL" ? "UIDL=u1" : "");
    }
    // A request that is answered, sent last: once its answer is in, the others had their chance.
    TSrvRequest probe("MSGDELETE");
    EXPECT_EQ(connection.SendAndWait(CodeMsgDelete, probe, {}, orv::test::patienceMs(), "nessuna risposta"),
              TSrvConnection::WaitResult::Ok);
    const auto requests = sim.requests();
    // The three requests and the probe, in the order they were sent.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].command, "SENDFETCHSTOP");
    EXPECT_EQ(requests[1].command, "SENDFETCHKILL");
    EXPECT_EQ(requests[2].command, "DEL_POP_EMAIL");
    EXPECT_EQ(requests[2].payload, "UIDL=u1");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(requests[static_cast<std::size_t>(i)].param(1), 7);
    EXPECT_TRUE(pushes.seen.empty());
    for (int code : {0, 1, 3, 5, 6, 7})
        EXPECT_FALSE(connection.replyFlags(code).error) << code;
}

// --- Waiting for an answer ---------------------------------------------------------------------------

struct WaitCase {
    const char* name;
    Kind kind;
    // Sets FatalErrorShown 100 ms into the wait, as if an error box had appeared meanwhile.
    bool fatalMeanwhile;
    // Compared only when SendAndWait returns, so in the cases that raise, the Ok is just a filler.
    TSrvConnection::WaitResult result;  // when nothing is raised
    const char* raised;                 // the text raised, or null
};

class PersistentWait : public PersistentConnection, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(PersistentWait, EndsAsTheServerAnswers)
{
    const WaitCase& c = GetParam();
    SimScript s;
    s.answer.kind = c.kind;
    s.answer.text = "Linea occupata";
    s.answer.delayMs = 30;
    // Sent ahead of the answer, so the wait has to hand on a push without mistaking it for its own
    // reply.
    s.answer.before = EncodeServerMessage("REFRESH", 8, 2, "");
    sim.script("MSGDELETE", s);
    // The timer can fire only if SendAndWait processes events while it waits.
    if (c.fatalMeanwhile)
        QTimer::singleShot(100, [] { FatalErrorShown = true; });
    TSrvRequest request("MSGDELETE");
    request.setParam(1, 8);
    try {
        // Only the case about the time-out waits briefly; the others wait as long as a slow machine needs.
        const int timeout = c.kind == Kind::Silence && !c.fatalMeanwhile ? 400 : orv::test::patienceMs();
        const auto result = connection.SendAndWait(CodeMsgDelete, request, {}, timeout, "Tempo scaduto per l'eliminazione.");
        // Returning normally is a failure when the case expects an exception.
        EXPECT_EQ(c.raised, nullptr);
        EXPECT_EQ(result, c.result);
    } catch (const EOrvanto& e) {
        ASSERT_NE(c.raised, nullptr) << e.what();
        EXPECT_STREQ(e.what(), c.raised);
    }
    // An error answer does not raise: the caller gets Error and reads the text from the flags,
    // which must outlast the wait.
    if (c.result == TSrvConnection::WaitResult::Error) {
        EXPECT_EQ(connection.replyFlags(CodeMsgDelete).errorText, "Linea occupata");
    }
    if (c.kind != Kind::Drop) {  // pushes keep arriving while a sender waits
        EXPECT_EQ(pushes.names(), std::vector<AnsiString>{"REFRESH"});
    }
    EXPECT_EQ(sim.requests("MSGDELETE").at(0).param(1), 8);
}

using R = TSrvConnection::WaitResult;
// An answer ends the wait with a result, while a lost connection or a time-out raises its own
// text. A fatal error shown meanwhile ends it quietly with GaveUp, well before the long time-out
// of that case.
INSTANTIATE_TEST_SUITE_P(
    Answers, PersistentWait,
    ::testing::Values(WaitCase{"ok", Kind::Ok, false, R::Ok, nullptr}, WaitCase{"error", Kind::Error, false, R::Error, nullptr},
                      WaitCase{"dropped", Kind::Drop, false, R::Ok, "Connessione con il server interrotta."},
                      WaitCase{"fatal_error_meanwhile_is_quiet", Kind::Silence, true, R::GaveUp, nullptr},
                      WaitCase{"time_out", Kind::Silence, false, R::Ok, "Tempo scaduto per l'eliminazione."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PersistentConnection, WaitWithoutTimeOutEndsOnStop)
{
    SimScript s;
    s.answer.kind = Kind::Silence;
    sim.script("COMPACTDB", s);
    std::atomic<bool> stop{false};
    QTimer::singleShot(150, [&] { stop = true; });
    // With no time limit and a silent server, the stop flag set after 150 ms is the only way out,
    // so the wait has to look at it again and again.
    EXPECT_EQ(connection.SendAndWait(CodeCompactDb, TSrvRequest("COMPACTDB"), {}, std::nullopt, "", &stop),
              TSrvConnection::WaitResult::Stopped);
}

TEST_F(PersistentConnection, TerminalListTravelsWithCodeThree)
{
    TArTerminali list(2);
    list[0].setCodice("PC000001");
    list[0].setDescrizione("Segreteria");
    list[1].setCodice("PC000002");
    // The accented letter checks that text outside ASCII survives packing and the trip to the
    // server and back.
    list[1].setDescrizione("Ufficio Perché");
    const AnsiString packed = PackTerminalList(list);
    EXPECT_EQ(connection.SendAndWait(CodeTermList, TSrvRequest("SET_TERM_LIST"), packed, orv::test::patienceMs(), "Tempo scaduto"),
              TSrvConnection::WaitResult::Ok);
    EXPECT_EQ(connection.SendAndWait(CodeTermList, TSrvRequest("GET_TERM_LIST"), {}, orv::test::patienceMs(), "Tempo scaduto"),
              TSrvConnection::WaitResult::Ok);
    // All three calls use the same code, so the flags of the earlier store must not satisfy this
    // request: the payload has to be the list, byte for byte.
    EXPECT_EQ(connection.replyFlags(CodeTermList).payload, packed);
    // Two bytes are no packed list; the server's refusal comes back as a result, not as an
    // exception.
    EXPECT_EQ(connection.SendAndWait(CodeTermList, TSrvRequest("SET_TERM_LIST"), "xy", orv::test::patienceMs(), "Tempo scaduto"),
              TSrvConnection::WaitResult::Error);
}

// --- Connecting --------------------------------------------------------------------------------------

TEST_F(ServerFixture, ConnectWaitNamesAddressAndPort)
{
    TSrvConnection connection;
    // Nothing listens on this port, so the attempt has to fail within the 300 ms given.
    const int port = closedPort();
    AnsiString error;
    EXPECT_FALSE(SocketConnectWait(300, connection.socket(), "127.0.0.1", error, port, "altrohost"));
    // The message names the address and the port actually tried; the last argument, altrohost,
    // does not appear in it.
    EXPECT_EQ(error, "Errore di timeout: impossibile connettersi al server di Orvanto\r\n a 127.0.0.1 (porta " +
                         std::to_string(port) + ").\r\nVerificare che a tale indirizzo il server sia in esecuzione");
    EXPECT_FALSE(connection.isConnected());
}

} // namespace
