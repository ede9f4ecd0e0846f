#pragma once

// A stand-in for the messaging server, for tests and local runs (not a product). It listens on its
// own thread, so that a test's blocking calls cannot stall it, and answers the requests of the
// client side of the protocol:
// - "SETBLOCKMODE" turns a connection into a one-shot (blocking) one; its answers are
//   "RET_OK_BLOCK" / "RETURN_ERR".
// - "UPLOAD_FILE" / "DOWNLOAD_FILE" store and read the two blobs of table MsgBlob in the configured
//   database, through its own connection of the data layer.
// - "GET_TERM_LIST" / "SET_TERM_LIST" keep a terminal list in memory (code 3).
// - "FAXJOB_NEW", "MSGDELETE", "COMPACTDB", "BACKUPDB", "SMSJOB_NEW" on the persistent connection
//   answer "RETURN_OK" with their request code; a successful "MSGDELETE" first moves the message
//   into the folder at offset 24 of its database, or deletes it for good with 0 there or 1 at
//   offset 28; "BROADCAST" pushes "REFRESH" to every persistent client; "SENDFETCH",
//   "SENDFETCHSTOP", "SENDFETCHKILL" and "DEL_POP_EMAIL" are recorded and not answered, and a
//   "SENDFETCH" that sends (mode 1 or 2) moves the account's e-mails ready in its outbox to its
//   sent folder (sent, read-only) with a "REFRESH" for each, as the server files what it sent
//   (a script of silence for "SENDFETCH" holds them);
//   "SCAN_MSG", "OV_KILL", "SMSSRVRESTART", "SETDATE_SERVER", "SAVE_POP_EMAIL" succeed.
// - "CONV2TIFF" writes a generated one-page TIFF (or the scripted data) into the row's Fax.FaxTIFF
//   through its database connection; "CONVBLOB2TIFF" takes the announced data, then answers with
//   the TIFF's length, the TIFF raw and a closing "RET_OK_BLOCK". The data received are recorded.
// A test scripts any command's answer (success, error text, silence, delay, short data, dropped
// connection), pushes messages (malformed ones too) and reads the record of every request.

#include "Errors.h"
#include "MySqlLayer.h"

#include <QHostAddress>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class QThread;

namespace orv::sim {

// The database whose MsgBlob the stand-in reads and writes; no name = no database.
struct SimDatabase {
    AnsiString host = "127.0.0.1";
    DatabaseAccount account;
    AnsiString name;
};

// One answer of the stand-in.
struct SimAnswer {
    enum class Kind {
        Ok,       // RET_OK_BLOCK on a one-shot connection, RETURN_OK with the code on the persistent one
        Error,    // RETURN_ERR with `text`
        Silence,  // nothing: the connection stays open and quiet
        Drop,     // the connection is closed
    };
    Kind kind = Kind::Ok;
    std::optional<AnsiString> text;   // the payload; unset = what the command gives
    std::optional<std::int32_t> p1;   // unset = what the command gives (length, request code)
    int delayMs = 0;                  // before anything is sent
    AnsiString before;                // raw bytes sent just ahead of the answer (pushes, junk)
};

// What the stand-in does with one request of a command.
struct SimScript {
    enum class AfterShortData { Stall, Drop };

    SimAnswer answer;
    // The final answer of the transfers (after an upload's blobs or a download's data); for
    // "CONVBLOB2TIFF" the answer after the data, whose p1 announces the TIFF's length.
    SimAnswer final;
    // The answer after the TIFF of "CONVBLOB2TIFF".
    SimAnswer closing;
    // The raw data that follow a successful "DOWNLOAD_FILE" or "SAVE_POP_EMAIL" answer; unset = the
    // stored blob (download) or nothing (mail). The TIFF of "CONV2TIFF" and "CONVBLOB2TIFF"; unset =
    // a generated one-page TIFF.
    std::optional<AnsiString> data;
    // Send only this many bytes of the data, then stall or drop the connection (no final answer).
    std::optional<std::size_t> dataLimit;
    AfterShortData afterShortData = AfterShortData::Stall;
};

// One message to push.
struct SimMessage {
    AnsiString name;
    std::int32_t p1 = 0;
    std::int32_t p2 = 0;
    AnsiString payload;
};

// A one-page white fax page (1728 × 100, uncompressed bilevel) as the stand-in's conversions give.
[[nodiscard]] AnsiString GeneratedFaxTiff();

// One request as it arrived.
struct SimRequest {
    int connection = 0;      // numbered from 1 in the order of connection
    bool blocking = false;   // the connection had switched to blocking mode
    AnsiString command;
    std::array<std::int32_t, 17> params{};
    AnsiString payload;

    [[nodiscard]] std::int32_t param(int n) const { return params.at(static_cast<std::size_t>(n - 1)); }
};

class OrvSrvSim {
public:
    // Listens on `address`:`port` (0 = any free port). Raises EOrvanto when it cannot.
    explicit OrvSrvSim(SimDatabase database = {}, std::uint16_t port = 0,
                       const QHostAddress& address = QHostAddress(QHostAddress::LocalHost));
    ~OrvSrvSim();
    OrvSrvSim(const OrvSrvSim&) = delete;
    OrvSrvSim& operator=(const OrvSrvSim&) = delete;

    [[nodiscard]] std::uint16_t port() const noexcept { return m_port; }

    // Every following request of `command` gets this script.
    void script(std::string_view command, const SimScript& script);
    // The next request of `command` gets this script, ahead of any lasting one; several queue up.
    void scriptOnce(std::string_view command, const SimScript& script);
    void clearScripts();

    // Sends to every persistent client (connections that did not switch to blocking mode) and
    // returns once the bytes are handed to the sockets.
    void push(const SimMessage& message);
    void pushRaw(const AnsiString& bytes);
    // Sends the messages in one write, so that a client reads them together.
    void pushAll(const std::vector<SimMessage>& messages);
    // Closes every connection.
    void dropClients();

    // Persistent clients connected now.
    [[nodiscard]] int persistentClients() const;
    // Waits (without processing the caller's events) until at least `count` persistent clients
    // are connected; false after `timeoutMs`.
    [[nodiscard]] bool waitForPersistentClients(int count, int timeoutMs) const;

    [[nodiscard]] std::vector<SimRequest> requests() const;
    // The requests of one command.
    [[nodiscard]] std::vector<SimRequest> requests(std::string_view command) const;
    void clearRequests();

    // The data each "CONVBLOB2TIFF" received, in order (complete transfers only).
    [[nodiscard]] std::vector<AnsiString> receivedBlobs() const;

    // The terminal list as the last "SET_TERM_LIST" left it (exchange form).
    [[nodiscard]] AnsiString terminalList() const;

private:
    struct Shared;
    class Worker;
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<QThread> m_thread;
    Worker* m_worker = nullptr;  // lives on m_thread
    std::uint16_t m_port = 0;
};

} // namespace orv::sim
