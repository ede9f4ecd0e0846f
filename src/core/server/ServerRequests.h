#pragma once

// Requests to the messaging server over one-shot connections: a new blocking connection opened for
// one operation, switched to blocking mode with "SETBLOCKMODE", used for a few request-answer
// exchanges and closed. Every connect, send and receive has a real time-out, so a server that
// stalls ends the operation with its failure text instead of freezing the program.
//
// The protocol has no authentication and no encryption: the server is trusted as the owner of the
// lines and accounts, on the office network. What it sends is still bounded before use.

#include "Errors.h"
#include "ServerRecords.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

class QTcpSocket;

namespace orv::srv {

// Time-outs and pauses of the protocol in milliseconds. Tests shorten them (ScopedTimeouts).
struct Timeouts {
    int connect = 500;          // opening a one-shot connection
    int blockMode = 30000;      // the answer to "SETBLOCKMODE"
    int answer = 60000;         // answers of one-shot requests, blob downloads, final answers
    int uploadFinal = 600000;   // an upload's blob sends and its final answer
    int scan = 300000;          // one "SCAN_MSG"
    int popAnswer = 600000;     // the first answer of "SAVE_POP_EMAIL"
    int settle = 100;           // pause before a download's data and before each scan
    int convert = 120000;       // the TIFF of a "CONVBLOB2TIFF" after its data went out
};
[[nodiscard]] Timeouts& timeouts() noexcept;

// Sets the time-outs for one scope and restores the previous ones.
class ScopedTimeouts {
public:
    explicit ScopedTimeouts(const Timeouts& t) : m_saved(timeouts()) { timeouts() = t; }
    ~ScopedTimeouts() { timeouts() = m_saved; }
    ScopedTimeouts(const ScopedTimeouts&) = delete;
    ScopedTimeouts& operator=(const ScopedTimeouts&) = delete;

private:
    Timeouts m_saved;
};

// The longest mail that "SAVE_POP_EMAIL" may announce.
inline constexpr std::int32_t MaxPopMailLength = 256 * 1024 * 1024;

} // namespace orv::srv

// Where a socket connects: an address, or a host name when the address is empty, and a port.
struct TSocketTarget {
    AnsiString address;
    AnsiString host;
    int port = 0;

    // The address when set, else the host name.
    [[nodiscard]] const AnsiString& peer() const noexcept { return address.empty() ? host : address; }
};

// The address when it is not empty (and no host name), else the host name (and no address); then
// the port.
void SetSocketTarget(TSocketTarget& target, const AnsiString& address, const AnsiString& host, int port);

// One blocking connection to the server, labelled with the operation's name that its failure
// texts carry. Closed when it goes.
class TSrvBlockingSocket {
public:
    explicit TSrvBlockingSocket(AnsiString label);
    ~TSrvBlockingSocket();
    TSrvBlockingSocket(const TSrvBlockingSocket&) = delete;
    TSrvBlockingSocket& operator=(const TSrvBlockingSocket&) = delete;

    [[nodiscard]] const AnsiString& label() const noexcept { return m_label; }
    // Connects within `timeoutMs`; false when the connection is not open by then.
    [[nodiscard]] bool open(const TSocketTarget& target, int timeoutMs);
    [[nodiscard]] bool isOpen() const;
    void close() noexcept;

    // Sends `data`; stops when the peer has taken nothing for `timeoutMs`. Returns the bytes sent.
    std::int64_t send(std::string_view data, int timeoutMs);
    // Appends to `out` at most `maxBytes` bytes: those already here, else those that arrive within
    // `timeoutMs`. Returns their number; 0 on time-out or when the peer closed.
    std::int64_t receive(AnsiString& out, std::int64_t maxBytes, int timeoutMs);

private:
    AnsiString m_label;
    std::unique_ptr<QTcpSocket> m_socket;
};

// Sends the 88-byte record, or with a payload the record (its length at offset 84) and the payload
// in one buffer. False when not everything left within `timeoutMs`.
[[nodiscard]] bool InviaRichiesta(TSrvBlockingSocket& socket, const TSrvRequest& request,
                                  std::string_view payload, int timeoutMs);

// Reads headers until an answer: true on "RET_OK_BLOCK" with its p1 and payload text; false with
// the payload of "RETURN_ERR" or the reader's own failure text. Progress, "RETURN_OK" and
// "REFRESH" headers are skipped with their payloads.
[[nodiscard]] bool LeggiRispostaBloccante(TSrvBlockingSocket& socket, std::int32_t& p1, AnsiString& text,
                                          int timeoutMs);
[[nodiscard]] bool LeggiRisposta(TSrvBlockingSocket& socket, AnsiString& text, int timeoutMs);

// Receives exactly `count` bytes in receives of at most `chunk`, stopping at the first that brings
// nothing within `timeoutMs`; returns the bytes received (0 and empty data for a count below 1).
// The data grow as they arrive: nothing is allocated from `count`.
std::int64_t SocketRecvAll(TSrvBlockingSocket& socket, std::int64_t count, int chunk, AnsiString& data,
                           int timeoutMs);
// Sends `data` in pieces of at most `chunk`; returns the bytes sent (0 for empty data).
std::int64_t SocketSendAll(TSrvBlockingSocket& socket, int chunk, std::string_view data, int timeoutMs);

// Sends "SETBLOCKMODE" and waits for the answer; true on success.
[[nodiscard]] bool SendBlockMode(TSrvBlockingSocket& socket, AnsiString& text);

// Opens a one-shot connection labelled `label` and switches it to blocking mode. Raises
// "Impossibile connettersi con OrvantoSrv - (<label>)" when it does not open in time, and the
// answer's text + " - (<label>)" when the server refuses blocking mode.
[[nodiscard]] std::unique_ptr<TSrvBlockingSocket> SrvConnectBlocking(const AnsiString& label, const AnsiString& address,
                                                                     int port, const AnsiString& host);
// The same to the configured messaging server (ParametriLocali).
[[nodiscard]] std::unique_ptr<TSrvBlockingSocket> SrvConnect(const AnsiString& label);

// --- Blobs of table MsgBlob ---------------------------------------------------------------------

enum class TMsgBlobColumn : std::int32_t { Msg = 0, MsgRawBody = 1 };
enum class TMsgBlobMode : std::int32_t { NewRow = 0, ExistingRow = 1 };

// Downloads one column of MsgBlob row `id` (whose length `expectedLength` the caller read from the
// database) through the server at `address`/`host` and `port`. Raises with the answer's text and
// " - (BXMySQL_ReadLargeBlob)" or " - (BXMySQL_ReadLargeBlob) - 2"; `data` is empty then.
void BXMySQL_ReadLargeBlob(int id, std::int64_t expectedLength, AnsiString& data, const AnsiString& address,
                           int port, const AnsiString& host, TMsgBlobColumn column);
// The same through the configured messaging server.
void BXMySQL_ReadLargeBlob(int id, std::int64_t expectedLength, AnsiString& data, TMsgBlobColumn column);

// Uploads the two blobs of MsgBlob row `id` (Msg, MsgRawBody) through the server. An empty first
// blob raises "BlobLen1 = 0 in BXMySQL_WriteLargeBlob" before connecting; the second may be empty.
void BXMySQL_WriteLargeBlob(TMsgBlobMode mode, int id, const AnsiString& address, int port, const AnsiString& host,
                            std::string_view blob1, std::string_view blob2);
// Every write of a MsgBlob row's two blobs: through the configured messaging server.
void WriteMsgBlob(TMsgBlobMode mode, int id, std::string_view msg, std::string_view msgRawBody);

// --- Service commands ----------------------------------------------------------------------------
// Each opens its own connection (whose failure raises) and returns the answer's success and text.

[[nodiscard]] bool OVKill(AnsiString& text);
[[nodiscard]] bool SMSSrvRestart(AnsiString& text);
// `dateTime` as "yyyy-mm-dd hh:nn:ss".
[[nodiscard]] bool SetServerDateTime(const AnsiString& dateTime, AnsiString& text);

// --- Virus scan of stored e-mail -------------------------------------------------------------------

struct TArIDMsgVirusEle {
    int IDMsg = 0;
    AnsiString Virus;
    bool operator==(const TArIDMsgVirusEle&) const = default;
};
using TArIDMsgVirus = std::vector<TArIDMsgVirusEle>;

// Called after each scanned message with its id and virus name (0 and "" for a clean one); set
// `stop` to end the scan.
using TScanProgress = std::function<void(int idMsg, const AnsiString& virus, bool& stop)>;

// One "SCAN_MSG" on an open connection: true when the server answered; `text` is then the virus
// name, empty for a clean message.
[[nodiscard]] bool ScanEMailForVirusLow(TSrvBlockingSocket& socket, int idMsg, AnsiString& text);
// Scans the e-mails and drafts among `ids` (others are skipped) on one connection; an infected one
// goes to `infected`. True when the last scan answered; a failed scan ends the run with its text.
// Reads Messaggi on SharedMySQLClient().
[[nodiscard]] bool ScanEMailForVirus(const std::vector<int>& ids, TArIDMsgVirus& infected, int& scanned,
                                     const TScanProgress& progress, AnsiString& text);

// --- Mail still on a POP3 server ---------------------------------------------------------------------

// Fetches the raw text of the message that `header` (a packed TParamsEMailHeader) names, on the
// e-mail account `accountId`, optionally scanned for viruses by the server.
[[nodiscard]] bool SaveEMailFromPOP_Low(int accountId, const AnsiString& header, bool antivirus, AnsiString& text,
                                        AnsiString& data, TSrvBlockingSocket& socket);
// The same on a one-shot connection labelled "SaveEMailFromPOP" (whose failure raises).
[[nodiscard]] bool SaveEMailFromPOP(int accountId, const AnsiString& header, bool antivirus, AnsiString& text,
                                    AnsiString& data);
