/*
 * Lets a second program of the same user learn from a running copy who is logged in, over a local
 * socket in the private temporary folder. Requests and replies are length-prefixed byte records
 * with little-endian 32-bit numbers. The server collects bytes per connection, parses as many
 * whole requests as have arrived and answers each in turn. The client keeps one connection per
 * process: connect, send, close. LoginFromRunningInstance runs that sequence and then sets the
 * current user from the ID it receives. Both ends compare the peer's user ID with their own before
 * exchanging data.
 */
#include "InstancePipe.h"

#include "CurrentUser.h"
#include "ErrorLog.h"
#include "EventWait.h"
#include "LocalSettings.h"
#include "Login.h"
#include "MySqlLayer.h"
#include "Paths.h"
#include "Processes.h"
#include "SharedHelpers.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace orv::pipe {
namespace {

// How long a connect waits for the listening end to take it.
constexpr int connectTimeoutMs = 1000;
// The same text serves for a missing folder, no listener and a listener of another user, so the
// caller cannot tell them apart.
constexpr const char* noServerText =
    "Impossibile connettersi al named pipe server: controllare che questo sia in esecuzione.";

// Asks the kernel who is at the other end; the peer does not send this itself. A descriptor below
// 0, as a closed socket has, gives nothing.
std::optional<uid_t> peerCredentialsUid(qintptr descriptor)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    if (descriptor < 0 || ::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 ||
        len != sizeof cred)
        return std::nullopt;
    return cred.uid;
}

int countRunningCopies(const std::string& programName, int limit) { return CountProcesses(programName, limit); }

// Returned by reference so that setPeerUidReader can exchange the stored function in place. Being
// a local static, it is built at first use.
PeerUidReader& peerUidReader()
{
    static PeerUidReader reader = peerCredentialsUid;
    return reader;
}

ProcessCounter& processCounter()
{
    static ProcessCounter counter = countRunningCopies;
    return counter;
}

// A peer whose user cannot be read counts as a stranger.
bool isPeerOurs(qintptr descriptor)
{
    const auto uid = peerUidReader()(descriptor);
    return uid && *uid == ::getuid();
}

// Lowest byte first, whatever the machine's own order: 258 becomes 02 01 00 00. Going through the
// unsigned type makes -1 four FF bytes.
void putInt32(AnsiString& out, std::int32_t value)
{
    const auto u = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((u >> shift) & 0xFF));
}

// The caller must have checked that four bytes exist from `pos` on. The cast to unsigned char
// keeps bytes of 0x80 and above from being sign-extended into the higher ones.
std::int32_t getInt32(std::string_view bytes, std::size_t pos)
{
    std::uint32_t u = 0;
    for (int i = 3; i >= 0; --i)
        u = (u << 8) | static_cast<unsigned char>(bytes[pos + static_cast<std::size_t>(i)]);
    return static_cast<std::int32_t>(u);
}

// A view without a copy: it is good only while `bytes` lives and is not changed.
std::string_view view(const QByteArray& bytes)
{
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

QByteArray toBytes(const AnsiString& text)
{
    return {text.data(), static_cast<qsizetype>(text.size())};
}

QString socketName(const std::filesystem::path& path) { return QFile::decodeName(path.c_str()); }

// The reply the server gives to one request.
AnsiString replyTo(std::int32_t code, int currentUser)
{
    AnsiString reply;
    // Both replies are eight bytes long. Here the second number is the user ID; in a refusal it is
    // the length of the error text, which is 0.
    if (code == RequestCurrentUser) {
        putInt32(reply, 0);
        putInt32(reply, currentUser);
    } else {
        putInt32(reply, -1);
        putInt32(reply, 0);   // no error text
    }
    return reply;
}

// How far a reply has come: the bytes it needs in all, once its header tells; 0 while unknown.
std::size_t replySize(std::string_view reply)
{
    if (reply.size() < 8)
        return 0;
    if (getInt32(reply, 0) == 0)
        return 8;
    // With a status other than 0 the second number is a text length: 5 gives 8 + 5 + 1 = 14 bytes,
    // the last being the NUL. The limit below keeps the total within MaxMessage, where the client
    // stops reading.
    const std::int32_t textLength = getInt32(reply, 4);
    if (textLength <= 0 || static_cast<std::size_t>(textLength) > MaxMessage - 9)
        return 8;   // no text, or one that cannot be: take the status alone
    return 8 + static_cast<std::size_t>(textLength) + 1;
}

std::unique_ptr<QLocalSocket>& clientSocket()
{
    static std::unique_ptr<QLocalSocket> socket;
    return socket;
}

} // namespace

std::filesystem::path socketPath() { return paths::privateTempFolder() / SocketName; }

// Reads one request from the start of `bytes`, which may hold less or more than that. Nothing is
// remembered between calls: a request cut short is parsed again from its start once more bytes are
// there. `size` is set only for a complete request and tells the caller where the next one begins.
PipeRequest ParsePipeRequest(std::string_view bytes)
{
    PipeRequest out;
    auto malformed = [&out] {
        out.state = PipeRequest::State::Malformed;
        out.texts.clear();
        return out;
    };
    if (bytes.size() < 8)
        return bytes.size() > MaxMessage ? malformed() : out;
    out.code = getInt32(bytes, 0);
    // Judged from the header alone, so an impossible count is refused without waiting for texts.
    const std::int32_t count = getInt32(bytes, 4);
    // Every text takes at least its length and its NUL.
    if (count < 0 || static_cast<std::size_t>(count) > (MaxMessage - 8) / 5)
        return malformed();
    std::size_t pos = 8;
    for (std::int32_t i = 0; i < count; ++i) {
        // In each step the room left under MaxMessage is tested before the bytes at hand: what can
        // never fit is malformed, what has merely not arrived is unfinished. These tests also keep
        // `pos` within both sizes, so the unsigned subtractions cannot wrap.
        if (MaxMessage - pos < 4)
            return malformed();
        if (bytes.size() - pos < 4)
            return out;
        const std::int32_t length = getInt32(bytes, pos);
        // The sign is tested first, since a negative length would turn into a huge unsigned one.
        if (length < 0 || static_cast<std::size_t>(length) + 1 > MaxMessage - pos - 4)
            return malformed();
        const auto textLength = static_cast<std::size_t>(length);
        if (bytes.size() - pos - 4 < textLength + 1)
            return out;
        if (bytes[pos + 4 + textLength] != '\0')
            return malformed();
        out.texts.emplace_back(bytes.substr(pos + 4, textLength));
        pos += 4 + textLength + 1;
    }
    out.state = PipeRequest::State::Complete;
    out.size = pos;
    return out;
}

// The counterpart of ParsePipeRequest. One text "ab" takes 8 bytes of header, 4 of length, 2 of
// text and 1 NUL, 15 in all. No limit is checked here; the sender compares the size with
// MaxMessage.
AnsiString EncodePipeRequest(std::int32_t code, const std::vector<AnsiString>& texts)
{
    AnsiString out;
    putInt32(out, code);
    putInt32(out, static_cast<std::int32_t>(texts.size()));
    for (const AnsiString& text : texts) {
        putInt32(out, static_cast<std::int32_t>(text.size()));
        out += text;
        out.push_back('\0');
    }
    return out;
}

// Returns the reader used so far, so that the caller can put it back. An empty one restores the
// kernel's answer, and the stored function is never empty.
PeerUidReader setPeerUidReader(PeerUidReader reader)
{
    if (!reader)
        reader = peerCredentialsUid;
    return std::exchange(peerUidReader(), std::move(reader));
}

ProcessCounter setProcessCounter(ProcessCounter counter)
{
    if (!counter)
        counter = countRunningCopies;
    return std::exchange(processCounter(), std::move(counter));
}

} // namespace orv::pipe

// --- Server ------------------------------------------------------------------------------------------

TPipeServer::TPipeServer(QObject* parent, LogFn log, CurrentUserFn currentUser)
    : QObject(parent), m_log(std::move(log)), m_currentUser(std::move(currentUser))
{
    // Empty functions get their defaults here, so fail() and serve() can call them without a test.
    if (!m_log)
        m_log = [](const AnsiString& text) { WriteErrorLog(text); };
    if (!m_currentUser)
        m_currentUser = [] { return CurrUserIDValue(); };
}

TPipeServer::~TPipeServer() = default;

bool TPipeServer::isListening() const { return m_server != nullptr && m_server->isListening(); }

namespace {

// The server is a child of ours: it goes by deleteLater, never by delete, since a signal of it may
// be on the stack.
void dropServer(QLocalServer*& server)
{
    if (server == nullptr)
        return;
    // The signals are cut before closing so that nothing more reaches us from a server being given
    // up. Accepted sockets are its children and go with it. Clearing the caller's pointer ends the
    // loop in acceptClients.
    server->disconnect();
    server->close();
    server->deleteLater();
    server = nullptr;
}

// The name of the socket's dynamic property that keeps the bytes of an unfinished request between
// two reads.
const char* const pendingProperty = "pending";

} // namespace

// Adds up three places per connection: replies not yet sent, bytes received but not read, and the
// unfinished request kept in the property.
qint64 TPipeServer::bufferedBytes() const
{
    qint64 total = 0;
    if (m_server != nullptr)
        for (const QLocalSocket* client : m_server->findChildren<QLocalSocket*>(QString(), Qt::FindDirectChildrenOnly))
            total += client->bytesToWrite() + client->bytesAvailable() + client->property(pendingProperty).toByteArray().size();
    return total;
}

void TPipeServer::fail(const AnsiString& text)
{
    // The text is stored and the server dropped before the log function runs, so that function
    // already sees the failed state.
    m_errorText = text;
    dropServer(m_server);
    m_log(text);
}

bool TPipeServer::start()
{
    // A second start while listening changes nothing and returns true. With pipes switched off no
    // socket is made and no error text is set.
    if (ParametriLocali.NoNamedPipes || isListening())
        return isListening();
    m_errorText.clear();
    QString name;
    try {
        name = orv::pipe::socketName(orv::pipe::socketPath());
    } catch (const EOrvanto&) {
        fail("Errore in CreateNamedPipe.");
        return false;
    }
    dropServer(m_server);
    m_server = new QLocalServer(this);
    // No socket options: with them the socket is made elsewhere and renamed into place, which
    // would silently take the name from a copy that still serves it. The private folder already
    // keeps other users out; a plain bind fails on a taken name, so two copies starting together
    // cannot both win.
    if (!m_server->listen(name)) {
        if (m_server->serverError() != QAbstractSocket::AddressInUseError) {
            fail("Errore in CreateNamedPipe.");
            return false;
        }
        // The name is taken: by a copy that still serves it, or left behind by one that ended
        // without removing it. Only the latter may be replaced.
        QLocalSocket probe;
        // A connection that is taken proves that a copy still serves the name; otherwise the
        // socket file is treated as left behind.
        probe.connectToServer(name);
        if (probe.waitForConnected(orv::pipe::connectTimeoutMs)) {
            probe.abort();
            fail("Errore in CreateNamedPipe.");
            return false;
        }
        QLocalServer::removeServer(name);
        if (!m_server->listen(name)) {
            fail("Errore in CreateNamedPipe.");
            return false;
        }
    }
    connect(m_server, &QLocalServer::newConnection, this, &TPipeServer::acceptClients);
    return true;
}

void TPipeServer::acceptClients()
{
    // One signal may stand for several waiting connections, so the queue is emptied. The pointer
    // is tested again each round because serve() calls out to m_currentUser.
    while (m_server != nullptr && m_server->hasPendingConnections()) {
        QLocalSocket* client = m_server->nextPendingConnection();
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        if (!orv::pipe::isPeerOurs(client->socketDescriptor()) || m_connections >= orv::pipe::MaxConnections) {
            // Another user's program learns nothing, not even a refusal; a peer past the limit is
            // closed before it costs anything.
            client->abort();
            client->deleteLater();
            continue;
        }
        ++m_connections;
        // Counted down when the object is destroyed, not when it disconnects, so a closing
        // connection still takes up a place. Refused peers never get here and so do not disturb
        // the count.
        connect(client, &QObject::destroyed, this, [this] { --m_connections; });
        // Qt reads no further than this ahead of us: the rest waits in the kernel.
        client->setReadBufferSize(orv::pipe::MaxReadBufferBytes);
        // Every connection is dropped after the idle time-out without a request, so idle peers do
        // not pile up; a request restarts it.
        auto* idle = new QTimer(client);
        // serve() finds the timer by this name.
        idle->setObjectName(QStringLiteral("pipeIdle"));
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, client, [client] {
            client->abort();
            client->deleteLater();
        });
        idle->start(m_idleTimeoutMs);
        connect(client, &QLocalSocket::readyRead, this, [this, client] { serve(client); });
        // Bytes that came before readyRead was connected might raise no further signal, so they
        // are served now.
        if (client->bytesAvailable() > 0)
            serve(client);
    }
}

void TPipeServer::serve(QLocalSocket* client)
{
    using orv::pipe::PipeRequest;
    // After a malformed request the socket may still be closing; what arrives then is ignored.
    if (client->state() != QLocalSocket::ConnectedState)
        return;
    auto* idle = client->findChild<QTimer*>(QStringLiteral("pipeIdle"), Qt::FindDirectChildrenOnly);
    // The stream can split a request anywhere, so the rest from last time goes in front of the new
    // bytes.
    QByteArray pending = client->property(pendingProperty).toByteArray();
    pending += client->readAll();
    // One pass over what arrived: requests are answered in order, the unfinished rest kept.
    std::size_t done = 0;
    bool drop = false;
    for (;;) {
        // `done` marks the start of the next request. A request without texts is 8 bytes, so 20
        // bytes holding two of them and half a header give two replies and leave 4 bytes.
        const PipeRequest request = orv::pipe::ParsePipeRequest(orv::pipe::view(pending).substr(done));
        if (request.state == PipeRequest::State::Incomplete)
            break;
        if (request.state == PipeRequest::State::Malformed) {
            // After a malformed request the start of the next one cannot be found, so the rest is
            // thrown away. disconnectFromServer still sends the reply before closing, which abort
            // would not.
            client->write(orv::pipe::toBytes(orv::pipe::replyTo(-1, -1)));
            client->disconnectFromServer();
            done = static_cast<std::size_t>(pending.size());
            drop = true;
            break;
        }
        client->write(orv::pipe::toBytes(orv::pipe::replyTo(request.code, m_currentUser())));
        done += request.size;
        // Restarted by a whole request, not by mere bytes, so a peer that never finishes one still
        // runs into the time-out.
        idle->start(m_idleTimeoutMs);
        if (client->bytesToWrite() > orv::pipe::MaxPendingReplyBytes) {
            // The peer sends and does not read: nothing more is kept for it.
            client->abort();
            client->deleteLater();
            return;
        }
    }
    // What remains is an unfinished request shorter than MaxMessage, since the parser calls
    // anything that cannot fit malformed.
    pending.remove(0, static_cast<qsizetype>(done));
    client->setProperty(pendingProperty, drop ? QByteArray() : pending);
}

// --- Client ------------------------------------------------------------------------------------------

bool Pipe_ConnectToServer(AnsiString& errorText)
{
    // An earlier connection goes first, so a failure below cannot leave an old one in use.
    Pipe_Close();
    QString name;
    try {
        name = orv::pipe::socketName(orv::pipe::socketPath());
    } catch (const EOrvanto&) {
        errorText = orv::pipe::noServerText;
        return false;
    }
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(name);
    if (!socket->waitForConnected(orv::pipe::connectTimeoutMs) || !orv::pipe::isPeerOurs(socket->socketDescriptor())) {
        socket->abort();
        errorText = orv::pipe::noServerText;
        return false;
    }
    // Stored only once connected and checked, so a socket found here later has passed the owner
    // test.
    orv::pipe::clientSocket() = std::move(socket);
    return true;
}

int Pipe_SendRequestToServer(std::int32_t code, const std::vector<AnsiString>& texts, AnsiString& errorText,
                             std::array<char, 8>& answer, int timeoutMs)
{
    // Cleared first, so a failed call leaves zeros and not an earlier answer.
    answer.fill(0);
    const AnsiString request = orv::pipe::EncodePipeRequest(code, texts);
    if (code != orv::pipe::RequestCurrentUser || request.size() > orv::pipe::MaxMessage) {
        errorText = "Pipe_SendRequestToServer: richiesta client non consentita.";
        return -1;
    }
    QLocalSocket* socket = orv::pipe::clientSocket().get();
    if (socket == nullptr || socket->state() != QLocalSocket::ConnectedState ||
        socket->write(orv::pipe::toBytes(request)) != static_cast<qint64>(request.size())) {
        errorText = "Pipe_SendRequestToServer: write pipe not completed.";
        return -1;
    }

    QByteArray reply;
    bool timedOut = false;
    // False while the header is short or the announced text is still on its way.
    auto complete = [&reply] {
        const std::size_t need = orv::pipe::replySize(orv::pipe::view(reply));
        return need != 0 && static_cast<std::size_t>(reply.size()) >= need;
    };
    {
        // The hand-off answers at once; nothing else of the program runs meanwhile.
        orv::events::NestedWait wait(orv::events::UserInput::Held);
        // Each read asks for no more than the room left, so the reply cannot grow beyond
        // MaxMessage.
        auto take = [&] {
            reply += socket->read(static_cast<qint64>(orv::pipe::MaxMessage) - reply.size());
        };
        // Connected before the wait is told of the same signal: Qt calls slots in the order of
        // connection, so the bytes are in `reply` when the condition is looked at again.
        const QMetaObject::Connection taking = QObject::connect(socket, &QLocalSocket::readyRead, socket, take);
        wait.recheckOn(socket, &QLocalSocket::readyRead);
        wait.endOn(socket, &QLocalSocket::disconnected);
        wait.endOn(socket, &QLocalSocket::errorOccurred);
        socket->flush();
        // Picks up what has already arrived; a whole reply makes the wait unnecessary.
        take();
        const auto full = [&] {
            return complete() || static_cast<std::size_t>(reply.size()) >= orv::pipe::MaxMessage;
        };
        if (!full() && socket->state() == QLocalSocket::ConnectedState)
            timedOut = wait.run(full, std::nullopt, std::chrono::milliseconds(timeoutMs)) ==
                       orv::events::WaitEnd::TimedOut;
        // `take` refers to locals of this call while the socket lives on, so the connection must
        // not outlast them.
        QObject::disconnect(taking);
        // The server may close right after replying, which ends the wait with bytes still in the
        // socket's buffer.
        if (!complete())
            reply += socket->read(static_cast<qint64>(orv::pipe::MaxMessage) - reply.size());
    }

    if (!complete()) {
        errorText = timedOut ? "Pipe_SendRequestToServer: errore di timeout: il server non ha inviato nessuna risposta."
                             : "Pipe_SendRequestToServer: read pipe error.";
        return -1;
    }
    const std::string_view bytes = orv::pipe::view(reply);
    const std::int32_t status = orv::pipe::getInt32(bytes, 0);
    if (status == 0) {
        // A complete reply has at least 8 bytes, so at least 4 follow the status. With exactly 8
        // the user ID fills the first half of `answer` and the rest stays zero.
        std::memcpy(answer.data(), bytes.data() + 4, std::min<std::size_t>(answer.size(), bytes.size() - 4));
        return 0;
    }
    if (bytes.size() > 8) {
        // Leaves out the 8 bytes of header and the closing NUL: of 14 bytes, 5 are text. It is
        // added below whatever `errorText` already held.
        const AnsiString text(bytes.substr(8, bytes.size() - 9));
        if (!errorText.empty())
            errorText += "\r\n";
        errorText += text;
    }
    return status;
}

void Pipe_Close()
{
    if (auto& socket = orv::pipe::clientSocket()) {
        socket->abort();
        socket.reset();
    }
}

bool LoginFromRunningInstance(HandOffCaller caller, int timeoutMs)
{
    if (ParametriLocali.NoNamedPipes || SharedMySQLClient() == nullptr)
        return false;
    const auto& countCopies = orv::pipe::processCounter();
    // The main program needs a count of exactly two, other callers at least one. Counting first
    // avoids a connection attempt when the numbers do not fit.
    const bool copiesFit = caller == HandOffCaller::MainProgram ? countCopies("Orvanto", 2) == 2
                                                                : countCopies("Orvanto", 0) >= 1;
    AnsiString errorText;
    if (!copiesFit || !Pipe_ConnectToServer(errorText))
        return false;

    // Closed on every way out, a failed statement included.
    struct PipeGuard {
        ~PipeGuard() { Pipe_Close(); }
    } guard;
    std::array<char, 8> answer{};
    if (Pipe_SendRequestToServer(orv::pipe::RequestCurrentUser, {}, errorText, answer, timeoutMs) != 0)
        return false;
    // The first four bytes of the answer are the user ID that replyTo put after the status. A
    // negative one means that nobody can be taken over.
    const std::int32_t id = orv::pipe::getInt32(std::string_view(answer.data(), answer.size()), 0);
    if (id < 0)
        return false;
    // The ID alone is not enough: it must belong to a row of Utenti with a name that is not blank,
    // or the current user stays as it was.
    const AnsiString name =
        orv::chars::trim(LookupString(SharedMySQLClient(), "SELECT Nome FROM Utenti WHERE ID = " + sqlInt(id), "Nome"));
    if (name.empty())
        return false;
    SetCurrentUser(SharedMySQLClient(), id, name);
    return true;
}
