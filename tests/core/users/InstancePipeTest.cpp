/*
 * Tests how a second copy of the program takes over the logged-in user from a running one through
 * a local socket. TPipeServer answers with a user ID; LoginFromRunningInstance first asks the
 * process counter whether to try, then connects, requests the ID and sets the current user from
 * it. Tests of the wire format bypass that client and send hand-built bytes through RawClient. The
 * socket path, the current user, the hooks and the client connection are global to the process, so
 * HandOff sets them up for each test and puts them back afterwards.
 */
#include "CaseName.h"
#include "InstancePipe.h"

#include "CurrentUser.h"
#include "LocalSettings.h"
#include "MySqlLayer.h"

#include "TempHome.h"
#include "TestClient.h"
#include "TestDatabase.h"
#include "Waits.h"
#include "SourcePath.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

using orv::pipe::PipeRequest;

using orv::test::caseName;

QString socketName() { return QFile::decodeName(orv::pipe::socketPath().c_str()); }

// Builds one integer field of a message. The string is made with an explicit length because most
// values contain zero bytes, which would end a C string: le32(1) is one byte of 1 and three of 0
// on a little-endian host.
std::string le32(std::int32_t v)
{
    std::string out(4, '\0');
    std::memcpy(out.data(), &v, 4);
    return out;
}

// Does no bounds check: the caller must know that four bytes exist at pos, which is why the tests
// assert a size of 8 first.
std::int32_t readLe32(const QByteArray& bytes, int pos)
{
    std::int32_t v = 0;
    std::memcpy(&v, bytes.constData() + pos, 4);
    return v;
}

// A raw client: sends bytes and collects what comes back until `wantBytes` have come or the peer
// closes.
struct RawClient {
    QLocalSocket socket;
    bool connect()
    {
        socket.connectToServer(socketName());
        return socket.waitForConnected(orv::test::patienceMs());
    }
    // May return fewer bytes than wanted, when the peer closes or the wait runs out, or more, when
    // extra bytes arrive together. An empty result therefore means that no answer came, and
    // callers have to check the size.
    QByteArray exchange(const std::string& bytes, int wantBytes)
    {
        socket.write(bytes.data(), static_cast<qint64>(bytes.size()));
        socket.flush();
        QByteArray got;
        (void)orv::test::waitUntil([&] {
            got += socket.readAll();
            return got.size() >= wantBytes || socket.state() != QLocalSocket::ConnectedState;
        });
        // Collects bytes that arrived together with the disconnection, after the last read inside
        // the wait.
        got += socket.readAll();
        return got;
    }
    bool closed()
    {
        return orv::test::waitUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; });
    }
};

// A private runtime folder, a database with a few users, and the hooks back to normal afterwards.
class HandOff : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_db = std::make_unique<orv::test::TestDatabase>();
        // User 8 has a name of blanks only, for the nameless case. User 6 is the only one with a
        // folder permission row, which is what CurrUserHasPermRows reports.
        s_db->exec("INSERT INTO Utenti (ID, Nome, Password) VALUES (5, 'Bianchi', ''), (6, 'Rossi', ''), (8, '  ', '');"
                   "INSERT INTO PermessiCartelle (ID, IDUtente, IDCartella, Lettura) VALUES (1, 6, 10, 'S');");
    }
    static void TearDownTestSuite() { s_db.reset(); }

    void SetUp() override
    {
        SharedMySQLClientSlot() = orv::test::connectClient(*s_db);
        // The lambda captures this fixture, so TearDown has to put the previous counter back
        // before the object is destroyed. Each call is recorded as name/limit, for example
        // "Orvanto/2".
        previousCounter = orv::pipe::setProcessCounter([this](const std::string& name, int limit) {
            asked.push_back(name + "/" + std::to_string(limit));
            return runningCopies;
        });
        // Starts each test as user 0, so a refused hand-off can be recognised by CurrUserID still
        // being "0".
        SetCurrentUser(SharedMySQLClient(), 0, "Amministratore");
    }
    void TearDown() override
    {
        Pipe_Close();
        orv::pipe::setProcessCounter(previousCounter);
        orv::pipe::setPeerUidReader({});
        ParametriLocali.NoNamedPipes = false;
        DisconnectDatabase(SharedMySQLClientSlot());
    }

    // A server answering with `user`, its failures collected in `logged`.
    std::unique_ptr<TPipeServer> startServer(int user)
    {
        auto server = std::make_unique<TPipeServer>(
            nullptr, [this](const AnsiString& t) { logged.push_back(t); }, [user] { return user; });
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns one.
        EXPECT_TRUE(server->start());
        return server;
    }

    static inline std::unique_ptr<orv::test::TestDatabase> s_db;
    orv::test::TempHome home;
    orv::pipe::ProcessCounter previousCounter;
    // With 2 the main program goes on to ask the server, so tests that do not care about the count
    // get past that step.
    int runningCopies = 2;
    std::vector<std::string> asked;
    std::vector<AnsiString> logged;
};

TEST_F(HandOff, SameProcessRoundTripTakesOverTheUser)
{
    auto server = startServer(6);
    EXPECT_TRUE(LoginFromRunningInstance(HandOffCaller::MainProgram, orv::test::patienceMs()));
    EXPECT_EQ(CurrUserID, "6");
    EXPECT_EQ(CurrUserName, "Rossi");
    EXPECT_FALSE(CurrUserIsAdmin);
    EXPECT_TRUE(CurrUserHasPermRows);
    EXPECT_EQ(CurrUserIDValue(), 6);
    EXPECT_TRUE(logged.empty());
}

TEST_F(HandOff, ServerAnswersTheCurrentUserOfTheMoment)
{
    // Without a user callback the server reports the current user at the time of the request: it
    // starts while user 0 is set and still answers 5.
    TPipeServer server(nullptr, [](const AnsiString&) {});
    ASSERT_TRUE(server.start());
    SetCurrentUser(SharedMySQLClient(), 5, "Bianchi");
    AnsiString error;
    ASSERT_TRUE(Pipe_ConnectToServer(error)) << error;
    std::array<char, 8> answer{};
    EXPECT_EQ(Pipe_SendRequestToServer(1, {}, error, answer, orv::test::patienceMs()), 0);
    std::int32_t id = 0;
    // The status has already been split off as the return value, so the ID is at the start of the
    // answer. In the raw replies below it sits at offset 4, behind the status.
    std::memcpy(&id, answer.data(), 4);
    EXPECT_EQ(id, 5);
}

TEST_F(HandOff, ClientSendsNoRequestButTheCurrentUsersOne)
{
    auto server = startServer(5);
    AnsiString error;
    ASSERT_TRUE(Pipe_ConnectToServer(error));
    std::array<char, 8> answer{};
    // Filled with a visible value to show that a refused request clears the buffer instead of
    // leaving old contents in it.
    answer.fill('x');
    EXPECT_EQ(Pipe_SendRequestToServer(2, {}, error, answer, orv::test::patienceMs()), -1);
    EXPECT_EQ(error, "Pipe_SendRequestToServer: richiesta client non consentita.");
    EXPECT_EQ(answer, (std::array<char, 8>{}));
}

TEST_F(HandOff, ServerRefusesAnotherCodeAndKeepsTheConnection)
{
    auto server = startServer(5);
    RawClient client;
    ASSERT_TRUE(client.connect());
    // A request starts with its code and the number of texts, four bytes each. This one is well
    // formed and only its code is unknown, so the server answers -1 and 0 and can still tell where
    // the next request begins.
    const QByteArray refusal = client.exchange(le32(2) + le32(0), 8);
    ASSERT_EQ(refusal.size(), 8);
    EXPECT_EQ(readLe32(refusal, 0), -1);
    EXPECT_EQ(readLe32(refusal, 4), 0);
    // The same connection goes on with the next request, texts included.
    const std::string withText = le32(1) + le32(1) + le32(3) + std::string("abc", 3) + std::string(1, '\0');
    const QByteArray reply = client.exchange(withText, 8);
    ASSERT_EQ(reply.size(), 8);
    EXPECT_EQ(readLe32(reply, 0), 0);
    EXPECT_EQ(readLe32(reply, 4), 5);
}

struct BadRequestCase {
    const char* name;
    std::string bytes;
};
class BadRequest : public HandOff, public ::testing::WithParamInterface<BadRequestCase> {};

TEST_P(BadRequest, GetsTheRefusalAndIsDisconnected)
{
    auto server = startServer(5);
    RawClient client;
    ASSERT_TRUE(client.connect());
    const QByteArray reply = client.exchange(GetParam().bytes, 8);
    ASSERT_EQ(reply.size(), 8);
    EXPECT_EQ(readLe32(reply, 0), -1);
    EXPECT_EQ(readLe32(reply, 4), 0);
    EXPECT_TRUE(client.closed());
}

// Here the framing itself is broken, so the start of a next request cannot be found and the
// connection ends after the refusal. In "text_without_nul" an X stands where the NUL belongs. In
// "over_512_bytes" the length of 510 is within the limit, but 8 + 4 + 510 + 1 = 523 bytes for the
// whole message is not.
INSTANTIATE_TEST_SUITE_P(Pipe, BadRequest, ::testing::Values(
    BadRequestCase{"negative_count", le32(1) + le32(-1)},
    BadRequestCase{"count_too_large", le32(1) + le32(200)},
    BadRequestCase{"negative_length", le32(1) + le32(1) + le32(-5)},
    BadRequestCase{"length_past_512", le32(1) + le32(1) + le32(600)},
    BadRequestCase{"text_without_nul", le32(1) + le32(1) + le32(2) + "abX"},
    BadRequestCase{"over_512_bytes", le32(1) + le32(1) + le32(510) + std::string(510, 'a')}),
    caseName);

TEST(PipeRequestParse, ExactLimitIsCompleteAndPartialWaits)
{
    // The overhead is 8 bytes of header, 4 of length and 1 NUL. A text of 499 characters makes
    // exactly 512 bytes and is accepted; 500 makes 513 and is malformed. A prefix of 300 bytes is
    // merely incomplete, so the server goes on waiting for the rest.
    const AnsiString full = orv::pipe::EncodePipeRequest(1, {std::string(512 - 8 - 5, 'a')});
    ASSERT_EQ(full.size(), 512u);
    const PipeRequest whole = orv::pipe::ParsePipeRequest(full);
    EXPECT_EQ(whole.state, PipeRequest::State::Complete);
    EXPECT_EQ(whole.size, 512u);
    EXPECT_EQ(orv::pipe::ParsePipeRequest(std::string_view(full).substr(0, 300)).state, PipeRequest::State::Incomplete);
    const AnsiString over = orv::pipe::EncodePipeRequest(1, {std::string(512 - 8 - 4, 'a')});
    EXPECT_EQ(orv::pipe::ParsePipeRequest(over).state, PipeRequest::State::Malformed);
}

TEST_F(HandOff, SilentPartialRequestIsDroppedAfterTheIdleTimeOut)
{
    auto server = startServer(5);
    server->setIdleTimeoutMs(100);
    RawClient client;
    ASSERT_TRUE(client.connect());
    // Four bytes are only half of the header. The time-out closes the connection without the
    // refusal that a malformed request gets.
    const QByteArray reply = client.exchange(le32(1), 8);
    EXPECT_TRUE(reply.isEmpty());
    EXPECT_TRUE(client.closed());
}

TEST_F(HandOff, IdleConnectionsAreDroppedBetweenRequestsToo)
{
    auto server = startServer(5);
    server->setIdleTimeoutMs(100);
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 5; ++i) {
        clients.push_back(std::make_unique<RawClient>());
        ASSERT_TRUE(clients.back()->connect());
    }
    // One of them asks once, and then stays quiet like the others.
    EXPECT_EQ(clients[0]->exchange(le32(1) + le32(0), 8).size(), 8);
    for (auto& c : clients)
        EXPECT_TRUE(c->closed());
    EXPECT_EQ(server->connectionCount(), 0);
}

TEST_F(HandOff, ConnectionsPastTheLimitAreClosed)
{
    auto server = startServer(5);
    std::vector<std::unique_ptr<RawClient>> clients;
    // A client's connect can succeed before the server has accepted it, so the four extra ones
    // connect as well and are closed only afterwards.
    for (int i = 0; i < orv::pipe::MaxConnections + 4; ++i) {
        clients.push_back(std::make_unique<RawClient>());
        ASSERT_TRUE(clients.back()->connect());
    }
    // Waits for the server to take its full number first; the closures are counted only after
    // that.
    ASSERT_TRUE(orv::test::waitUntil([&] { return server->connectionCount() >= orv::pipe::MaxConnections; }));
    const auto closedCount = [&] {
        int n = 0;
        for (auto& c : clients)
            n += c->socket.state() == QLocalSocket::UnconnectedState ? 1 : 0;
        return n;
    };
    EXPECT_TRUE(orv::test::waitUntil([&] { return closedCount() == 4; }));
    EXPECT_EQ(server->connectionCount(), orv::pipe::MaxConnections);
}

TEST_F(HandOff, AFloodOfRequestsWithoutReadingKeepsNoMemoryAndTheNextClientIsAnswered)
{
    auto server = startServer(5);
    RawClient flood;
    ASSERT_TRUE(flood.connect());
    // A peer that does not read: Qt takes no more than this from the kernel on its side, so the
    // replies back up to the server as they would from a program that never reads.
    flood.socket.setReadBufferSize(8);
    std::string burst;
    // 4096 requests of 8 bytes make 32,768 bytes in each burst.
    for (int i = 0; i < 4096; ++i)
        burst += le32(1) + le32(0);
    // What the server may hold at its worst: its limits for unsent replies and unread input, plus
    // one message and one burst as margin.
    const qint64 bound = orv::pipe::MaxPendingReplyBytes + orv::pipe::MaxReadBufferBytes +
                         static_cast<qint64>(orv::pipe::MaxMessage) + static_cast<qint64>(burst.size());
    qint64 most = 0;
    // Up to 16 MB of requests, never reading a reply, until the server drops the peer.
    for (int round = 0; round < 340 && flood.socket.state() == QLocalSocket::ConnectedState; ++round) {
        flood.socket.write(burst.data(), static_cast<qint64>(burst.size()));
        flood.socket.flush();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        most = std::max(most, server->bufferedBytes());
    }
    EXPECT_LE(most, bound);
    EXPECT_TRUE(flood.closed());

    int user = 0;
    AnsiString error;
    ASSERT_TRUE(Pipe_ConnectToServer(error)) << error;
    std::array<char, 8> answer{};
    ASSERT_EQ(Pipe_SendRequestToServer(orv::pipe::RequestCurrentUser, {}, error, answer, 10000), 0) << error;
    std::memcpy(&user, answer.data(), 4);
    EXPECT_EQ(user, 5);
}

TEST_F(HandOff, DeletedOrNamelessUserOrNoUserGivesFalse)
{
    // 77 has no row, 8 has a blank name and -1 stands for no user. The server answers in each
    // round; it is the login that must fail and leave user 0 in place.
    for (const int user : {77, 8, -1}) {
        auto server = startServer(user);
        EXPECT_FALSE(LoginFromRunningInstance(HandOffCaller::MainProgram, orv::test::patienceMs())) << user;
        EXPECT_EQ(CurrUserID, "0") << user;
    }
}

TEST_F(HandOff, NoNamedPipesStopsServerAndClient)
{
    // A live server is needed here: without it the client would fail anyway, and the test would
    // not show that the setting stops it. The empty asked list shows that it gives up before even
    // counting the running copies.
    auto running = startServer(5);   // served before the setting changed
    ParametriLocali.NoNamedPipes = true;
    TPipeServer server(nullptr, [this](const AnsiString& t) { logged.push_back(t); }, [] { return 5; });
    EXPECT_FALSE(server.start());
    EXPECT_FALSE(server.isListening());
    // A second server on a live socket would log an error, so an empty log shows that the setting
    // is checked before the socket is touched.
    EXPECT_TRUE(logged.empty());
    EXPECT_FALSE(LoginFromRunningInstance(HandOffCaller::MainProgram, orv::test::patienceMs()));
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(CurrUserID, "0");
}

TEST_F(HandOff, SilentServerEndsWithTheTimeOut)
{
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(socketName()));
    AnsiString error;
    ASSERT_TRUE(Pipe_ConnectToServer(error));
    std::array<char, 8> answer{};
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(Pipe_SendRequestToServer(1, {}, error, answer, 150), -1);
    // Ten milliseconds less than the time-out, to allow for timer rounding.
    EXPECT_GE(t.elapsed(), 140);
    EXPECT_EQ(error, "Pipe_SendRequestToServer: errore di timeout: il server non ha inviato nessuna risposta.");
    // Closes the first connection so that the hand-off below opens its own.
    Pipe_Close();
    EXPECT_FALSE(LoginFromRunningInstance(HandOffCaller::MainProgram, 150));
    EXPECT_EQ(CurrUserID, "0");
}

TEST_F(HandOff, ShortReplyGivesMinusOne)
{
    QLocalServer shortReply;
    ASSERT_TRUE(shortReply.listen(socketName()));
    QObject::connect(&shortReply, &QLocalServer::newConnection, [&] {
        QLocalSocket* s = shortReply.nextPendingConnection();
        QObject::connect(s, &QLocalSocket::readyRead, s, [s] {
            s->readAll();
            // The length is passed explicitly because the bytes are zeros. Three bytes are too few
            // even for the status, and must not be taken for a status of 0, which would mean
            // success.
            s->write("\0\0\0", 3);
            s->disconnectFromServer();
        });
    });
    AnsiString error;
    ASSERT_TRUE(Pipe_ConnectToServer(error));
    std::array<char, 8> answer{};
    EXPECT_EQ(Pipe_SendRequestToServer(1, {}, error, answer, orv::test::patienceMs()), -1);
}

TEST_F(HandOff, ClientDropsAServerOfAnotherUser)
{
    // A listener that would answer anybody: the client must not even ask it.
    QLocalServer foreign;
    ASSERT_TRUE(foreign.listen(socketName()));
    bool received = false;
    int accepted = 0;
    int ended = 0;
    QObject::connect(&foreign, &QLocalServer::newConnection, [&] {
        QLocalSocket* s = foreign.nextPendingConnection();
        ++accepted;
        QObject::connect(s, &QLocalSocket::readyRead, s, [&received, s] {
            received = true;
            // A complete and valid answer for user 5. If the client did ask, the hand-off would
            // succeed and the checks below would fail.
            s->write((le32(0) + le32(5)).c_str(), 8);
        });
        QObject::connect(s, &QLocalSocket::disconnected, s, [&ended] { ++ended; });
    });
    // Makes the listener look like a process of a different user, since the test cannot start one.
    orv::pipe::setPeerUidReader([](qintptr) { return std::optional<uid_t>(::getuid() + 1); });
    AnsiString error;
    EXPECT_FALSE(Pipe_ConnectToServer(error));
    EXPECT_EQ(error, "Impossibile connettersi al named pipe server: controllare che questo sia in esecuzione.");
    EXPECT_FALSE(LoginFromRunningInstance(HandOffCaller::MainProgram, 500));
    // Both connections (the direct one and the hand-off's) have ended on the listener's side, so
    // whatever the client had sent has arrived.
    EXPECT_TRUE(orv::test::waitUntil([&] { return accepted == 2 && ended == 2; }));
    EXPECT_FALSE(received);
    EXPECT_EQ(CurrUserID, "0");
}

TEST_F(HandOff, ServerAnswersNothingToAnotherUser)
{
    auto server = startServer(5);
    // An empty result means that the peer's user could not be determined. The server treats that
    // like a foreign user: it closes without even the -1 refusal.
    orv::pipe::setPeerUidReader([](qintptr) { return std::optional<uid_t>(); });
    RawClient client;
    ASSERT_TRUE(client.connect());
    EXPECT_TRUE(client.exchange(le32(1) + le32(0), 8).isEmpty());
    EXPECT_TRUE(client.closed());
}

TEST_F(HandOff, NoServerGivesTheConnectText)
{
    AnsiString error;
    EXPECT_FALSE(Pipe_ConnectToServer(error));
    EXPECT_EQ(error, "Impossibile connettersi al named pipe server: controllare che questo sia in esecuzione.");
    EXPECT_FALSE(LoginFromRunningInstance(HandOffCaller::SendFax, 500));
    Pipe_Close();   // nothing open: harmless
}

TEST_F(HandOff, StaleSocketFileIsReplaced)
{
    // What a copy that crashed leaves behind: a bound socket file with nobody listening.
    const std::string path = orv::pipe::socketPath().string();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Strictly less, because the copy below includes the terminating NUL.
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    // bind creates the socket file and close does not remove it; as listen is never called, nobody
    // can answer on it.
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
    ASSERT_TRUE(std::filesystem::exists(path));

    auto server = startServer(5);
    EXPECT_TRUE(server->isListening());
    EXPECT_TRUE(LoginFromRunningInstance(HandOffCaller::MainProgram, orv::test::patienceMs()));
    EXPECT_EQ(CurrUserID, "5");
}

TEST_F(HandOff, LiveServerIsNotReplaced)
{
    auto first = startServer(5);
    // Set to answer 6, so the 5 received below proves that the first server still owns the socket.
    TPipeServer second(nullptr, [this](const AnsiString& t) { logged.push_back(t); }, [] { return 6; });
    EXPECT_FALSE(second.start());
    EXPECT_EQ(second.errorText(), "Errore in CreateNamedPipe.");
    EXPECT_EQ(logged, (std::vector<AnsiString>{"Errore in CreateNamedPipe."}));
    EXPECT_TRUE(LoginFromRunningInstance(HandOffCaller::MainProgram, orv::test::patienceMs()));
    EXPECT_EQ(CurrUserID, "5");
}

struct CopiesCase {
    const char* name;
    HandOffCaller caller;
    int running;
    const char* asked;
    bool takesOver;
};
class CopyCount : public HandOff, public ::testing::WithParamInterface<CopiesCase> {};

TEST_P(CopyCount, DecidesWhetherToAsk)
{
    const CopiesCase& c = GetParam();
    auto server = startServer(5);
    runningCopies = c.running;
    EXPECT_EQ(LoginFromRunningInstance(c.caller, orv::test::patienceMs()), c.takesOver);
    // Exactly one entry: the counter is consulted once, also when the answer is not to ask.
    EXPECT_EQ(asked, (std::vector<std::string>{c.asked}));
    EXPECT_EQ(CurrUserID, c.takesOver ? "5" : "0");
}

// The main program counts itself, so 2 means one other copy to ask; with 1 there is none, and with
// 3 it does not ask either. SendFax is not one of the copies counted, so a single running main
// program is enough.
INSTANTIATE_TEST_SUITE_P(Pipe, CopyCount, ::testing::Values(
    CopiesCase{"main_alone", HandOffCaller::MainProgram, 1, "Orvanto/2", false},
    CopiesCase{"main_second_copy", HandOffCaller::MainProgram, 2, "Orvanto/2", true},
    CopiesCase{"main_third_copy", HandOffCaller::MainProgram, 3, "Orvanto/2", false},
    CopiesCase{"sendfax_no_main", HandOffCaller::SendFax, 0, "Orvanto/0", false},
    CopiesCase{"sendfax_one_main", HandOffCaller::SendFax, 1, "Orvanto/0", true}),
    caseName);

#ifdef ORV_PIPE_PEER
TEST_F(HandOff, SecondProcessTakesOverTheFirstOnesUser)
{
    QProcess first;
    first.setProgram(QString::fromStdString(orv::test::buildPath(ORV_PIPE_PEER)));
    first.setArguments({QStringLiteral("5")});
    first.start();
    ASSERT_TRUE(first.waitForStarted(orv::test::patienceMs()));
    QByteArray said;
    (void)orv::test::waitUntil([&] {
        // Output may arrive in pieces, so it is gathered until the word is complete. The wait also
        // ends if the process dies early, and the assertion then prints its error output.
        said += first.readAllStandardOutput();
        return said.contains("ready") || first.state() != QProcess::Running;
    });
    ASSERT_TRUE(said.contains("ready")) << said.toStdString() << first.readAllStandardError().toStdString();

    EXPECT_TRUE(LoginFromRunningInstance(HandOffCaller::MainProgram, orv::test::patienceMs()));
    EXPECT_EQ(CurrUserID, "5");
    // Only the ID travels over the socket; the name is looked up in the database of this process.
    EXPECT_EQ(CurrUserName, "Bianchi");

    first.closeWriteChannel();   // the first copy ends when its input closes
    EXPECT_TRUE(first.waitForFinished(orv::test::patienceMs()));
    EXPECT_EQ(first.exitCode(), 0);
}
#endif

} // namespace
