/*
 * Runs request-answer exchanges with the messaging server over short-lived connections.
 * SrvConnectBlocking opens the socket and switches it to blocking mode, ask sends a request and
 * reads its answer, and blobs and mail then travel as raw bytes between a first and a final
 * answer. That order matters: a header read before the raw bytes are consumed would be parsed out
 * of the data. Low-level calls report failure by a bool or a short byte count, which the
 * operations turn into a failure text or an EOrvanto.
 */
#include "ServerRequests.h"

#include "LocalSettings.h"
#include "MySqlLayer.h"
#include "ServerFrames.h"

#include <QDeadlineTimer>
#include <QString>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>

namespace orv::srv {

// One record for the whole process, handed out by reference, so a change made by ScopedTimeouts
// reaches the next call that reads it.
Timeouts& timeouts() noexcept
{
    static Timeouts t;
    return t;
}

} // namespace orv::srv

namespace {

using namespace orv::srv;

const AnsiString noAnswerText = "Errore: il server non risponde";

// Bytes the socket keeps between two reads: enough for a chunk, bounded against a flooding peer.
constexpr qint64 socketReadBuffer = 256 * 1024;

// Lengths travel as signed 32-bit request parameters, so a larger blob is refused here instead of
// being cut by the cast.
std::int32_t int32Length(std::string_view data, const char* operation)
{
    if (data.size() > static_cast<std::size_t>(INT32_MAX))
        throw EOrvanto(AnsiString("Dati troppo grandi per il server di Orvanto - (") + operation + ")");
    return static_cast<std::int32_t>(data.size());
}

// Receives exactly `count` bytes (false when they do not all come within the time-out each).
bool receiveExactly(TSrvBlockingSocket& socket, AnsiString& out, std::int64_t count, int timeoutMs)
{
    out.clear();
    // A count of 0 succeeds at once (0 == 0), which an empty payload needs; a negative count
    // fails, because SocketRecvAll returns 0 for it.
    return SocketRecvAll(socket, count, static_cast<int>(ReceiveBufferSize), out, timeoutMs) == count;
}

// Sends a request and reads its answer; a request that cannot be sent fails like a silent server.
bool ask(TSrvBlockingSocket& socket, const TSrvRequest& request, std::string_view payload, int timeoutMs,
         std::int32_t& p1, AnsiString& text)
{
    if (!InviaRichiesta(socket, request, payload, timeoutMs)) {
        p1 = 0;
        text = noAnswerText;
        return false;
    }
    return LeggiRispostaBloccante(socket, p1, text, timeoutMs);
}

bool ask(TSrvBlockingSocket& socket, const TSrvRequest& request, std::string_view payload, int timeoutMs,
         AnsiString& text)
{
    std::int32_t p1 = 0;
    return ask(socket, request, payload, timeoutMs, p1, text);
}

const AnsiString& orNoAnswer(const AnsiString& text)
{
    // Returns a reference to the argument itself when it has text, so the result must be used
    // while that string lives.
    return text.empty() ? noAnswerText : text;
}

bool serviceCommand(const AnsiString& label, std::string_view command, std::string_view payload, AnsiString& text)
{
    // The label only names the operation in failure texts; `command` is what the server receives.
    const auto socket = SrvConnect(label);
    return ask(*socket, TSrvRequest(command), payload, timeouts().answer, text);
}

void settle()
{
    if (timeouts().settle > 0)
        QThread::msleep(static_cast<unsigned long>(timeouts().settle));
}

} // namespace

void SetSocketTarget(TSocketTarget& target, const AnsiString& address, const AnsiString& host, int port)
{
    // The other field is cleared so that a reused target keeps no stale address, which peer()
    // would prefer over the new host.
    if (!address.empty()) {
        target.address = address;
        target.host.clear();
    } else {
        target.host = host;
        target.address.clear();
    }
    target.port = port;
}

// --- TSrvBlockingSocket ------------------------------------------------------------------------------

TSrvBlockingSocket::TSrvBlockingSocket(AnsiString label)
    : m_label(std::move(label)), m_socket(std::make_unique<QTcpSocket>())
{
    m_socket->setReadBufferSize(socketReadBuffer);
}

TSrvBlockingSocket::~TSrvBlockingSocket()
{
    close();
}

bool TSrvBlockingSocket::open(const TSocketTarget& target, int timeoutMs)
{
    // Checked before the cast to quint16 below, which would turn 65536 into port 0.
    if (target.port < 1 || target.port > 65535)
        return false;
    m_socket->abort();
    m_socket->connectToHost(QString::fromLatin1(target.peer().data(), static_cast<qsizetype>(target.peer().size())), static_cast<quint16>(target.port));
    if (m_socket->waitForConnected(timeoutMs)) {
        // The exchanges are short writes that each wait for an answer: an upload's second blob, held
        // back until the server acknowledged the first, waited out the server's delayed
        // acknowledgement (some 40 ms) on every upload. The bytes sent stay the same.
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        return true;
    }
    m_socket->abort();
    return false;
}

bool TSrvBlockingSocket::isOpen() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

void TSrvBlockingSocket::close() noexcept
{
    // abort() drops the connection at once without waiting for unsent bytes, so the destructor can
    // call this without blocking.
    if (m_socket)
        m_socket->abort();
}

std::int64_t TSrvBlockingSocket::send(std::string_view data, int timeoutMs)
{
    if (data.empty() || !isOpen())
        return 0;
    // write() only queues the bytes; the loop below pushes them out, and the returned count leaves
    // out what is still queued.
    const qint64 queued = m_socket->write(data.data(), static_cast<qint64>(data.size()));
    if (queued <= 0)
        return 0;
    // Wait as long as the peer keeps taking bytes; give up after `timeoutMs` without progress.
    while (m_socket->bytesToWrite() > 0) {
        // The time-out starts afresh with each wait, so a slow but steady peer can take far longer
        // than `timeoutMs` in total.
        if (!m_socket->waitForBytesWritten(timeoutMs))
            break;
    }
    return queued - m_socket->bytesToWrite();
}

std::int64_t TSrvBlockingSocket::receive(AnsiString& out, std::int64_t maxBytes, int timeoutMs)
{
    if (maxBytes <= 0)
        return 0;
    // Waits only when nothing is buffered. The second look at bytesAvailable() keeps bytes that
    // are there although the wait reported failure.
    if (m_socket->bytesAvailable() == 0 && !m_socket->waitForReadyRead(timeoutMs) && m_socket->bytesAvailable() == 0)
        return 0;
    const qint64 n = std::min<qint64>(maxBytes, m_socket->bytesAvailable());
    const std::size_t before = out.size();
    // Grown for the read and trimmed afterwards to what came; read() can return -1, which counts
    // as 0.
    out.resize(before + static_cast<std::size_t>(n));
    const qint64 got = m_socket->read(out.data() + before, n);
    out.resize(before + static_cast<std::size_t>(std::max<qint64>(got, 0)));
    return std::max<qint64>(got, 0);
}

// --- Requests and answers ---------------------------------------------------------------------------

bool InviaRichiesta(TSrvBlockingSocket& socket, const TSrvRequest& request, std::string_view payload, int timeoutMs)
{
    const AnsiString bytes = request.toWire(payload);
    return socket.send(bytes, timeoutMs) == static_cast<std::int64_t>(bytes.size());
}

bool LeggiRispostaBloccante(TSrvBlockingSocket& socket, std::int32_t& p1, AnsiString& text, int timeoutMs)
{
    // Hands the socket to the frame reader as a byte source. The time-out applies to each single
    // receive, not to the whole answer, so progress messages can keep a long job alive.
    return readBlockingAnswer([&](AnsiString& out, std::int32_t count) { return receiveExactly(socket, out, count, timeoutMs); },
                              p1, text);
}

bool LeggiRisposta(TSrvBlockingSocket& socket, AnsiString& text, int timeoutMs)
{
    std::int32_t p1 = 0;
    return LeggiRispostaBloccante(socket, p1, text, timeoutMs);
}

std::int64_t SocketRecvAll(TSrvBlockingSocket& socket, std::int64_t count, int chunk, AnsiString& data, int timeoutMs)
{
    data.clear();
    if (count <= 0 || chunk <= 0)
        return 0;
    std::int64_t received = 0;
    while (received < count) {
        // Asks for no more than is still missing, so bytes of a following header stay in the
        // socket. For 20000 bytes in chunks of 8192, full receives bring 8192, 8192 and 3616.
        const std::int64_t n = socket.receive(data, std::min<std::int64_t>(chunk, count - received), timeoutMs);
        if (n <= 0)
            break;
        received += n;
    }
    return received;
}

std::int64_t SocketSendAll(TSrvBlockingSocket& socket, int chunk, std::string_view data, int timeoutMs)
{
    if (data.empty() || chunk <= 0)
        return 0;
    std::int64_t sent = 0;
    while (static_cast<std::size_t>(sent) < data.size()) {
        // substr() shortens the last piece by itself: 70000 bytes in chunks of 32768 go out as
        // 32768, 32768 and 4464.
        const std::string_view piece = data.substr(static_cast<std::size_t>(sent), static_cast<std::size_t>(chunk));
        const std::int64_t n = socket.send(piece, timeoutMs);
        sent += n;
        if (n < static_cast<std::int64_t>(piece.size()))
            break;
    }
    return sent;
}

bool SendBlockMode(TSrvBlockingSocket& socket, AnsiString& text)
{
    return ask(socket, TSrvRequest("SETBLOCKMODE"), {}, timeouts().blockMode, text);
}

std::unique_ptr<TSrvBlockingSocket> SrvConnectBlocking(const AnsiString& label, const AnsiString& address, int port,
                                                       const AnsiString& host)
{
    auto socket = std::make_unique<TSrvBlockingSocket>(label);
    TSocketTarget target;
    SetSocketTarget(target, address, host, port);
    // Each raise from here on also closes the connection, since the unique_ptr destroys the socket
    // on the way out.
    if (!socket->open(target, timeouts().connect))
        throw EOrvanto("Impossibile connettersi con OrvantoSrv - (" + label + ")");
    AnsiString text;
    if (!SendBlockMode(*socket, text))
        throw EOrvanto(text + " - (" + label + ")");
    return socket;
}

std::unique_ptr<TSrvBlockingSocket> SrvConnect(const AnsiString& label)
{
    return SrvConnectBlocking(label, ParametriLocali.MsgServerAddr, ParametriLocali.ServerSocketPort,
                              ParametriLocali.MsgServerURL);
}

// --- Blobs -----------------------------------------------------------------------------------------

void BXMySQL_ReadLargeBlob(int id, std::int64_t expectedLength, AnsiString& data, const AnsiString& address, int port,
                           const AnsiString& host, TMsgBlobColumn column)
{
    // Cleared before connecting, so `data` is empty also when the connection raises.
    data.clear();
    const auto socket = SrvConnectBlocking("BXMySQL_ReadLargeBlob", address, port, host);
    TSrvRequest request("DOWNLOAD_FILE");
    request.setParam(1, id);
    request.setParam(2, ChunkSize);
    request.setParam(3, static_cast<std::int32_t>(column));
    AnsiString text;
    if (!ask(*socket, request, {}, timeouts().answer, text))
        throw EOrvanto(text + " - (BXMySQL_ReadLargeBlob)");
    settle();
    // Drops the first answer's text, so that a download that stops short is reported by orNoAnswer
    // as a silent server.
    text.clear();
    const std::int64_t received = SocketRecvAll(*socket, expectedLength, 8192, data, timeouts().answer);
    // The short-circuit reads the final answer only after all expected bytes are in. An expected
    // length of 0 receives nothing and goes straight to that answer.
    if (received < expectedLength || !LeggiRisposta(*socket, text, timeouts().answer)) {
        data.clear();
        throw EOrvanto(orNoAnswer(text) + " - (BXMySQL_ReadLargeBlob) - 2");
    }
}

void BXMySQL_ReadLargeBlob(int id, std::int64_t expectedLength, AnsiString& data, TMsgBlobColumn column)
{
    BXMySQL_ReadLargeBlob(id, expectedLength, data, ParametriLocali.MsgServerAddr, ParametriLocali.ServerSocketPort,
                          ParametriLocali.MsgServerURL, column);
}

void BXMySQL_WriteLargeBlob(TMsgBlobMode mode, int id, const AnsiString& address, int port, const AnsiString& host,
                            std::string_view blob1, std::string_view blob2)
{
    if (blob1.empty())
        throw EOrvanto("BlobLen1 = 0 in BXMySQL_WriteLargeBlob");
    const std::int32_t length1 = int32Length(blob1, "BXMySQL_WriteLargeBlob");
    const std::int32_t length2 = int32Length(blob2, "BXMySQL_WriteLargeBlob");
    const auto socket = SrvConnectBlocking("BXMySQL_WriteLargeBlob", address, port, host);
    TSrvRequest request("UPLOAD_FILE");
    request.setParam(1, id);
    request.setParam(2, static_cast<std::int32_t>(mode));
    // The blobs follow as bare bytes, one after the other, so the lengths in parameters 3 and 5
    // tell where each ends.
    request.setParam(3, length1);
    request.setParam(4, ChunkSize);
    request.setParam(5, length2);
    AnsiString text;
    if (!ask(*socket, request, {}, timeouts().answer, text))
        throw EOrvanto(text + " - (BXMySQL_WriteLargeBlob)");
    const int sendTimeout = timeouts().uploadFinal;
    if (SocketSendAll(*socket, ChunkSize, blob1, sendTimeout) < length1)
        throw EOrvanto(orNoAnswer(text) + " - (BXMySQL_WriteLargeBlob) - 1");
    // An empty second blob passes: SocketSendAll returns 0, which is not below a `length2` of 0.
    if (SocketSendAll(*socket, ChunkSize, blob2, sendTimeout) < length2)
        throw EOrvanto(orNoAnswer(text) + " - (BXMySQL_WriteLargeBlob) - 2");
    // The upload counts as done only with this answer; a full byte count just means the data left
    // the socket.
    if (!LeggiRisposta(*socket, text, timeouts().uploadFinal))
        throw EOrvanto(orNoAnswer(text) + " - (BXMySQL_WriteLargeBlob) - 2");
}

void WriteMsgBlob(TMsgBlobMode mode, int id, std::string_view msg, std::string_view msgRawBody)
{
    BXMySQL_WriteLargeBlob(mode, id, ParametriLocali.MsgServerAddr, ParametriLocali.ServerSocketPort,
                           ParametriLocali.MsgServerURL, msg, msgRawBody);
}

// --- Service commands ------------------------------------------------------------------------------

bool OVKill(AnsiString& text)
{
    return serviceCommand("OVKill", "OV_KILL", {}, text);
}

bool SMSSrvRestart(AnsiString& text)
{
    return serviceCommand("SMSSrvRestart", "SMSSRVRESTART", {}, text);
}

bool SetServerDateTime(const AnsiString& dateTime, AnsiString& text)
{
    return serviceCommand("SetServerDateTime", "SETDATE_SERVER", dateTime, text);
}

// --- Virus scan -------------------------------------------------------------------------------------

bool ScanEMailForVirusLow(TSrvBlockingSocket& socket, int idMsg, AnsiString& text)
{
    TSrvRequest request("SCAN_MSG");
    request.setParam(1, idMsg);
    // On success `text` stays exactly as the server sent it, since ScanEMailForVirus takes an
    // empty one to mean clean; the suffix is added only on failure.
    if (ask(socket, request, {}, timeouts().scan, text))
        return true;
    text += " - (ScanEMailForVirusLow di IDMsg = " + std::to_string(idMsg) + ")";
    return false;
}

bool ScanEMailForVirus(const std::vector<int>& ids, TArIDMsgVirus& infected, int& scanned,
                       const TScanProgress& progress, AnsiString& text)
{
    infected.clear();
    scanned = 0;
    text.clear();
    if (ids.empty()) {
        text = "Nessuna e-mail da scandire";
        return false;
    }
    // One connection serves all scans and opens before any id is looked up, so a connect failure
    // raises even if every id would be skipped.
    const auto socket = SrvConnect("ScanEMailForVirusLow");
    // Stays false when every id is skipped; `text` is then empty, which tells that case from a
    // failed scan.
    bool result = false;
    for (const int id : ids) {
        if (id <= 0)
            continue;
        const std::string isMail = "SELECT ID FROM Messaggi WHERE ID = " + sqlInt(id) +
                                   " AND (MsgTipo = 'P' OR MsgTipo = 'B')";
        // The database is asked first, so an id that is gone or of another type is passed over
        // without a request and without touching `result`.
        if (CountRows(SharedMySQLClient(), isMail) != 1)
            continue;
        settle();
        result = ScanEMailForVirusLow(*socket, id, text);
        if (!result)
            break;
        ++scanned;
        if (!text.empty())
            infected.push_back({id, text});
        if (progress) {
            bool stop = false;
            progress(text.empty() ? 0 : id, text, stop);
            // A stop asked for by the callback leaves `result` true, because the last scan did
            // answer.
            if (stop)
                break;
        }
    }
    return result;
}

// --- Mail on a POP3 server ----------------------------------------------------------------------------

bool SaveEMailFromPOP_Low(int accountId, const AnsiString& header, bool antivirus, AnsiString& text, AnsiString& data,
                          TSrvBlockingSocket& socket)
{
    data.clear();
    TSrvRequest request("SAVE_POP_EMAIL");
    request.setParam(1, accountId);
    request.setParam(2, ChunkSize);
    request.setParam(3, antivirus ? 1 : 0);
    std::int32_t length = 0;
    // The p1 of this answer is the mail's length in bytes; `header` goes out as the request's
    // payload.
    if (!ask(socket, request, header, timeouts().popAnswer, length, text)) {
        text += " - (SaveEMailFromPOP_Low)";
        return false;
    }
    // Success with empty `data`: neither mail bytes nor a final answer are read, and `text` is
    // what the server sent.
    if (length < 1)
        return true;
    if (length > MaxPopMailLength) {
        text = "Errore: il server ha annunciato un messaggio di " + std::to_string(length) +
               " byte, oltre il limite ammesso - (SaveEMailFromPOP_Low - 2)";
        return false;
    }
    text.clear();
    // The final answer follows the mail bytes, so it is read only once exactly `length` of them
    // are in.
    if (SocketRecvAll(socket, length, ChunkSize, data, timeouts().answer) == length &&
        LeggiRisposta(socket, text, timeouts().answer))
        return true;
    // A partial mail, or a whole one without a good final answer, is not handed out.
    data.clear();
    text = orNoAnswer(text) + " - (SaveEMailFromPOP_Low - 2)";
    return false;
}

bool SaveEMailFromPOP(int accountId, const AnsiString& header, bool antivirus, AnsiString& text, AnsiString& data)
{
    const auto socket = SrvConnect("SaveEMailFromPOP");
    return SaveEMailFromPOP_Low(accountId, header, antivirus, text, data, *socket);
}
