#pragma once

// The persistent connection to the messaging server: opened at start, kept while the program
// runs. The server pushes progress, answers and "REFRESH" on it; requests that expect an answer
// are sent on it and wait, processing events, until the answer's flag is set. Everything runs on
// the thread that owns the object (the GUI thread).

#include "Errors.h"
#include "ServerFrames.h"
#include "ServerRecords.h"

#include <QObject>

#include <array>
#include <atomic>
#include <optional>
#include <string_view>

class QTcpSocket;

// Acts on the pushes other than answers: progress and end of transfers, "REFRESH", unknown names.
// The main window implements it.
class IServerPushHandler {
public:
    virtual ~IServerPushHandler() = default;
    virtual void HandleServerPush(const TSrvMessage& message) = 0;
};

// The answer state of one request code: set by the answers, cleared by the sender before sending.
struct TSrvReplyFlags {
    bool ok = false;
    bool error = false;
    AnsiString errorText;  // the payload of RETURN_ERR
    AnsiString payload;    // the payload of RETURN_OK, kept for the terminal list (code 3)
};

class TSrvConnection : public QObject {
    Q_OBJECT
public:
    enum class WaitResult {
        Ok,       // RETURN_OK arrived
        Error,    // RETURN_ERR arrived: replyFlags(code).errorText
        GaveUp,   // the program is ending after a fatal error (FatalErrorShown)
        Stopped,  // the stop request was set
    };

    explicit TSrvConnection(QObject* parent = nullptr);
    ~TSrvConnection() override;

    [[nodiscard]] QTcpSocket& socket() noexcept { return *m_socket; }
    [[nodiscard]] bool isConnected() const;
    // Not owned; null drops the pushes.
    void setPushHandler(IServerPushHandler* handler) noexcept { m_handler = handler; }

    // Queues the record (and payload) for sending; bytes already received stay buffered.
    void InviaRichiesta(const TSrvRequest& request, std::string_view payload = {});

    // Clears the flags of `code`, sends, then waits processing events every 5 ms (50 ms for
    // COMPACTDB and BACKUPDB) until its answer arrives. Raises `timeoutText` once `timeoutMs` have
    // passed (no time-out when unset) and "Connessione con il server interrotta." when the
    // connection is lost. `stop`, when given, ends the wait as soon as it is set.
    WaitResult SendAndWait(int code, const TSrvRequest& request, std::string_view payload,
                           std::optional<int> timeoutMs, const AnsiString& timeoutText,
                           const std::atomic<bool>* stop = nullptr);

    [[nodiscard]] const TSrvReplyFlags& replyFlags(int code) const;
    void clearReplyFlags(int code);

    // The read event: appends what the socket has to the 65536-byte buffer and dispatches every
    // whole message, each taken out of the buffer before it is handled. A header announcing a
    // negative payload or one that cannot fit the buffer closes the connection and is logged.
    void ClientSocket1Read();
    // One whole message: answers set the reply flags of their code (unknown codes are ignored);
    // everything else goes to the push handler.
    void HandleServerMessage(const TSrvMessage& message);

    // Bytes received and not yet dispatched.
    [[nodiscard]] std::size_t bufferedBytes() const noexcept { return m_frames.bufferedBytes(); }

private:
    void protocolFault(const TSrvHeader& header);

    QTcpSocket* m_socket;  // child of this object
    IServerPushHandler* m_handler = nullptr;
    TSrvFrameReader m_frames;
    std::array<TSrvReplyFlags, 8> m_flags{};
};

// Connects `socket` to `address` (or, when empty, `host`) and `port` within `timeoutMs`, processing
// events every 5 ms under the hourglass cursor. False with the time-out text when it does not open;
// false at once when FatalErrorShown becomes set.
[[nodiscard]] bool SocketConnectWait(int timeoutMs, QTcpSocket& socket, const AnsiString& address,
                                     AnsiString& errorText, int port, const AnsiString& host);
// The same with the configured messaging server (ParametriLocali) on the persistent connection.
[[nodiscard]] bool SrvConnectMain(int timeoutMs, TSrvConnection& connection, AnsiString& errorText);
void SrvDisconnectMain(TSrvConnection& connection);
