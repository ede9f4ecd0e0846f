#pragma once

// The hand-off between two running copies: a copy that shows its normal window serves a local
// socket through which a copy started later on the same machine by the same user asks which user
// is logged in, and then logs in as that user without the login dialog.
//
// Wire format, little-endian: a request is a code (int32), a count of texts (int32) and for each
// text its length (int32), its bytes and a NUL; at most 512 bytes. The only request is code 1
// (which user is logged in), sent with no texts. A reply is a status (int32: 0 success, -1
// refused) followed on success by the user ID (int32), on refusal by the length of an error text
// (int32, 0 from this server) and, when above 0, that many bytes and a NUL.
//
// The socket "Orvanto_Pipe_0001" lives in the user's private runtime folder; both ends check that
// the peer runs as the same user and drop any other.

#include "Errors.h"

#include <QObject>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

class QLocalServer;
class QLocalSocket;
class QTimer;

namespace orv::pipe {

inline constexpr const char* SocketName = "Orvanto_Pipe_0001";
// The largest request or reply.
inline constexpr std::size_t MaxMessage = 512;
inline constexpr std::int32_t RequestCurrentUser = 1;
inline constexpr int DefaultReplyTimeoutMs = 15000;
// What one peer may cost the server: a peer is dropped when replies it does not read pile up past
// MaxPendingReplyBytes; at most MaxConnections peers are served at once (more are closed at once).
inline constexpr qint64 MaxPendingReplyBytes = 64 * 1024;
inline constexpr qint64 MaxReadBufferBytes = 64 * 1024;
inline constexpr int MaxConnections = 16;

// <private runtime folder>/Orvanto_Pipe_0001. Raises EOrvanto when the folder is not private.
[[nodiscard]] std::filesystem::path socketPath();

// A request read from a peer.
struct PipeRequest {
    enum class State { Incomplete, Complete, Malformed };
    State state = State::Incomplete;
    std::int32_t code = 0;
    std::vector<AnsiString> texts;
    std::size_t size = 0;   // bytes of the request, when complete
};
// Reads one request from the start of `bytes`. Malformed: negative count or length, a text
// without its NUL, or a request that cannot fit in MaxMessage bytes.
[[nodiscard]] PipeRequest ParsePipeRequest(std::string_view bytes);
[[nodiscard]] AnsiString EncodePipeRequest(std::int32_t code, const std::vector<AnsiString>& texts);

// The uid of the process at the other end of a connected local socket, nothing when it cannot be
// told. Tests replace it to play a foreign peer; the previous reader is returned.
using PeerUidReader = std::function<std::optional<uid_t>(qintptr socketDescriptor)>;
PeerUidReader setPeerUidReader(PeerUidReader reader);
// Counts the running copies of a program, as CountProcesses does. Tests replace it.
using ProcessCounter = std::function<int(const std::string& programName, int limit)>;
ProcessCounter setProcessCounter(ProcessCounter counter);

} // namespace orv::pipe

// The server side, on the GUI thread's event loop. Each connected client of this user is answered
// request by request with the current user read at that moment; a client that sends something
// malformed or too long gets the refusal and is disconnected; one that stays silent for the idle
// time-out (in the middle of a request or between requests), or stops reading its replies, is
// dropped.
class TPipeServer : public QObject {
    Q_OBJECT
public:
    // The current user's ID, -1 when there is none (by default CurrUserIDValue()).
    using CurrentUserFn = std::function<int()>;
    // Writes a failure of the server (by default to the error log).
    using LogFn = std::function<void(const AnsiString&)>;

    explicit TPipeServer(QObject* parent = nullptr, LogFn log = {}, CurrentUserFn currentUser = {});
    ~TPipeServer() override;

    // Starts serving. False, with nothing done, when NoNamedPipes is set; false with errorText()
    // logged when the socket cannot be served (another copy already serves it).
    bool start();
    [[nodiscard]] bool isListening() const;
    [[nodiscard]] const AnsiString& errorText() const { return m_errorText; }
    void setIdleTimeoutMs(int ms) { m_idleTimeoutMs = ms; }
    // Connections served now, and the bytes held for them (unread requests and unsent replies).
    [[nodiscard]] int connectionCount() const { return m_connections; }
    [[nodiscard]] qint64 bufferedBytes() const;

private:
    void acceptClients();
    void serve(QLocalSocket* client);
    void fail(const AnsiString& text);

    QLocalServer* m_server = nullptr;
    LogFn m_log;
    CurrentUserFn m_currentUser;
    AnsiString m_errorText;
    int m_connections = 0;
    int m_idleTimeoutMs = orv::pipe::DefaultReplyTimeoutMs;
};

// The client side: one connection at a time per process, on the calling (GUI) thread.

// Connects to the running copy's socket and checks that it runs as this user. False with the text
// "Impossibile connettersi al named pipe server: controllare che questo sia in esecuzione." when
// nobody serves it or the server is refused.
bool Pipe_ConnectToServer(AnsiString& errorText);
// Sends one request and waits up to `timeoutMs` for the reply, processing events meanwhile.
// Returns 0 with the reply's bytes after the status in `answer` (the user ID first), -1 on failure
// with a text, or the server's non-zero status with its error text added to `errorText`.
int Pipe_SendRequestToServer(std::int32_t code, const std::vector<AnsiString>& texts, AnsiString& errorText,
                             std::array<char, 8>& answer, int timeoutMs = orv::pipe::DefaultReplyTimeoutMs);
// Closes the client side; nothing when it is not open.
void Pipe_Close();

// Who asks for the hand-off. The main program takes over only when exactly two copies of it run
// (itself and the one to ask); the send-fax program when at least one main program runs.
enum class HandOffCaller { MainProgram, SendFax };

// The hand-off login: asks the running main program for its user and makes that user current.
// False (nothing changed) when NoNamedPipes is set, the copy count does not fit, nobody answers
// within `timeoutMs`, or the user answered no longer exists. The caller then shows the login.
// The window's caption is set by the overload in the login dialog's unit.
bool LoginFromRunningInstance(HandOffCaller caller, int timeoutMs = orv::pipe::DefaultReplyTimeoutMs);
