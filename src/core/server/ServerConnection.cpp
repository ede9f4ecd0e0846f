#include "ServerConnection.h"

#include "AppInfo.h"
#include "ErrorLog.h"
#include "EventWait.h"
#include "HourglassCursor.h"
#include "LocalSettings.h"
#include "ServerRequests.h"

#include <QTcpSocket>

#include <algorithm>
#include <chrono>
#include <optional>
#include <span>

namespace {

using namespace orv::srv;

const AnsiString connectionLostText = "Connessione con il server interrotta.";

bool isKnownCode(int code) noexcept
{
    return code == CodeFaxJob || code == CodeMsgDelete || code == CodeTermList || code == CodeCompactDb ||
           code == CodeBackupDb || code == CodeSmsJob;
}

// A reply wakes the wait at once; the tick only looks at what no signal tells: the Stop button's
// flag and a fatal error shown meanwhile.
constexpr std::chrono::milliseconds stopTick{50};

} // namespace

TSrvConnection::TSrvConnection(QObject* parent)
    : QObject(parent), m_socket(new QTcpSocket(this))
{
    connect(m_socket, &QTcpSocket::readyRead, this, &TSrvConnection::ClientSocket1Read);
    // A new connection starts at a message boundary.
    connect(m_socket, &QTcpSocket::connected, this, [this] { m_frames.reset(); });
}

TSrvConnection::~TSrvConnection() = default;

bool TSrvConnection::isConnected() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

void TSrvConnection::InviaRichiesta(const TSrvRequest& request, std::string_view payload)
{
    const AnsiString bytes = request.toWire(payload);
    m_socket->write(bytes.data(), static_cast<qint64>(bytes.size()));
}

const TSrvReplyFlags& TSrvConnection::replyFlags(int code) const
{
    static const TSrvReplyFlags none;
    return isKnownCode(code) ? m_flags[static_cast<std::size_t>(code)] : none;
}

void TSrvConnection::clearReplyFlags(int code)
{
    if (isKnownCode(code))
        m_flags[static_cast<std::size_t>(code)] = TSrvReplyFlags{};
}

TSrvConnection::WaitResult TSrvConnection::SendAndWait(int code, const TSrvRequest& request, std::string_view payload,
                                                        std::optional<int> timeoutMs, const AnsiString& timeoutText,
                                                        const std::atomic<bool>* stop)
{
    clearReplyFlags(code);
    InviaRichiesta(request, payload);
    // Keys and clicks wait for the reply unless there is a Stop button to press meanwhile.
    orv::events::NestedWait wait(stop ? orv::events::UserInput::Delivered : orv::events::UserInput::Held);
    // Connected after ClientSocket1Read: the reply is taken before the wait looks at it.
    wait.recheckOn(m_socket, &QTcpSocket::readyRead);
    wait.recheckOn(m_socket, &QTcpSocket::disconnected);
    std::optional<WaitResult> result;
    const auto settled = [&] {
        const TSrvReplyFlags& flags = replyFlags(code);
        if (flags.ok)
            result = WaitResult::Ok;
        else if (flags.error)
            result = WaitResult::Error;
        else if (FatalErrorShown.load())
            result = WaitResult::GaveUp;
        else if (stop && stop->load())
            result = WaitResult::Stopped;
        return result.has_value() || !isConnected();
    };
    // The time-out runs on a monotonic clock: a wait across midnight or a clock change runs its full time.
    const auto end = wait.run(settled, stopTick,
                              timeoutMs ? std::optional(std::chrono::milliseconds(*timeoutMs)) : std::nullopt);
    // Leaving, the program asks nothing more of the server and reports no lost connection.
    (void)orv::events::leaveIfLeaving(end);
    if (result)
        return *result;
    if (end == orv::events::WaitEnd::TimedOut)
        throw EOrvanto(timeoutText);
    throw EOrvanto(connectionLostText);
}

void TSrvConnection::ClientSocket1Read()
{
    for (;;) {
        if (!m_frames.full() && m_socket->bytesAvailable() > 0) {
            const std::span<char> space = m_frames.space();
            const qint64 got = m_socket->read(space.data(), static_cast<qint64>(space.size()));
            if (got > 0)
                m_frames.commit(static_cast<std::size_t>(got));
        }
        bool dispatched = false;
        for (;;) {
            // Out of the buffer before it is handled: a handler that processes events (a message
            // box) runs this again, which must not see the same message.
            const TSrvFrame frame = m_frames.next();
            if (frame.kind == TSrvFrame::Kind::BadHeader) {
                protocolFault(frame.message.header);
                return;
            }
            if (frame.kind == TSrvFrame::Kind::Incomplete)
                break;
            HandleServerMessage(frame.message);
            dispatched = true;
        }
        // The socket does not signal again for bytes it already holds: go on while it has some and
        // the buffer has room, or a message was taken out.
        if (m_socket->bytesAvailable() == 0 || (m_frames.full() && !dispatched))
            return;
    }
}

void TSrvConnection::protocolFault(const TSrvHeader& header)
{
    WriteErrorLog("Messaggio non valido dal server di Orvanto: \"" + header.name + "\" annuncia " +
                  std::to_string(header.payloadLength) + " byte di dati; connessione chiusa.");
    m_socket->abort();
}

void TSrvConnection::HandleServerMessage(const TSrvMessage& message)
{
    const TSrvHeader& h = message.header;
    if (h.is(ReturnOk) || h.is(ReturnErr)) {
        if (!isKnownCode(h.p1))
            return;
        TSrvReplyFlags& flags = m_flags[static_cast<std::size_t>(h.p1)];
        if (h.is(ReturnOk)) {
            flags.ok = true;
            if (h.p1 == CodeTermList)
                flags.payload = message.payload;
        } else {
            flags.error = true;
            flags.errorText = message.payload;
        }
        return;
    }
    if (m_handler)
        m_handler->HandleServerPush(message);
}

bool SocketConnectWait(int timeoutMs, QTcpSocket& socket, const AnsiString& address, AnsiString& errorText, int port,
                       const AnsiString& host)
{
    HourglassCursor hourglass;
    errorText.clear();
    TSocketTarget target;
    SetSocketTarget(target, address, host, port);
    const AnsiString timeoutText = "Errore di timeout: impossibile connettersi al server di Orvanto\r\n a " +
                                   target.peer() + " (porta " + std::to_string(port) + ").\r\n" +
                                   "Verificare che a tale indirizzo il server sia in esecuzione";
    if (port < 1 || port > 65535) {
        errorText = timeoutText;
        return false;
    }
    socket.abort();
    socket.connectToHost(QString::fromLatin1(target.peer().data(), static_cast<qsizetype>(target.peer().size())),
                         static_cast<quint16>(port));
    // Nothing else runs while it connects; a fatal error shown meanwhile is seen at the next tick.
    orv::events::NestedWait wait(orv::events::UserInput::Held);
    wait.recheckOn(&socket, &QTcpSocket::stateChanged);
    // A refused connection will not open later: report it without sitting out the time-out.
    const auto end = wait.run(
        [&] {
            return FatalErrorShown.load() || socket.state() == QAbstractSocket::ConnectedState ||
                   socket.state() == QAbstractSocket::UnconnectedState;
        },
        stopTick, std::chrono::milliseconds(std::max(timeoutMs, 0)));
    if (FatalErrorShown.load())
        return false;
    if (end == orv::events::WaitEnd::Leaving) {
        socket.abort();
        (void)orv::events::leaveIfLeaving(end);
    }
    if (end == orv::events::WaitEnd::TimedOut || socket.state() != QAbstractSocket::ConnectedState)
        errorText = timeoutText;
    const bool open = socket.state() == QAbstractSocket::ConnectedState;
    if (!open)
        socket.abort();
    return open;
}

bool SrvConnectMain(int timeoutMs, TSrvConnection& connection, AnsiString& errorText)
{
    return SocketConnectWait(timeoutMs, connection.socket(), ParametriLocali.MsgServerAddr, errorText,
                             ParametriLocali.ServerSocketPort, ParametriLocali.MsgServerURL);
}

void SrvDisconnectMain(TSrvConnection& connection)
{
    connection.socket().close();
}
