#include "OrvSrvSim.h"

#include "Folders.h"
#include "MessageStore.h"
#include "MySqlBoundBlobs.h"
#include "MySqlLayer.h"
#include "ServerRecords.h"
#include "TerminalList.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace orv::sim {

namespace {

using namespace orv::srv;

// Payloads and uploads above these are taken as a broken client and end its connection.
constexpr std::int32_t maxRequestPayload = 64 * 1024 * 1024;
constexpr std::int64_t maxUpload = 512LL * 1024 * 1024;

int requestCode(std::string_view command)
{
    static const std::map<std::string_view, int> codes = {
        {"FAXJOB_NEW", CodeFaxJob},      {"MSGDELETE", CodeMsgDelete}, {"GET_TERM_LIST", CodeTermList},
        {"SET_TERM_LIST", CodeTermList}, {"COMPACTDB", CodeCompactDb}, {"BACKUPDB", CodeBackupDb},
        {"SMSJOB_NEW", CodeSmsJob},
    };
    const auto it = codes.find(command);
    return it == codes.end() ? 0 : it->second;
}

bool isPlainBlockingCommand(std::string_view command)
{
    if (command == "CONV2TIFF")
        return true;
    return command == "SETBLOCKMODE" || command == "SCAN_MSG" || command == "OV_KILL" ||
           command == "SMSSRVRESTART" || command == "SETDATE_SERVER";
}

// Requests of the persistent connection that the server acts on without an answer.
bool isUnansweredCommand(std::string_view command)
{
    return command == "SENDFETCH" || command == "SENDFETCHSTOP" || command == "SENDFETCHKILL" ||
           command == "DEL_POP_EMAIL";
}

// Every command of the protocol, on either connection.
bool isKnownCommand(std::string_view command)
{
    return requestCode(command) != 0 || isPlainBlockingCommand(command) || command == "BROADCAST" ||
           command == "DOWNLOAD_FILE" || command == "UPLOAD_FILE" || command == "SAVE_POP_EMAIL" ||
           command == "CONVBLOB2TIFF" || isUnansweredCommand(command);
}

// `db` once it is connected; connects it first to the database `configured` gives.
TMySQLClient* connected(std::unique_ptr<TMySQLClient>& db, const std::function<SimDatabase()>& configured)
{
    if (db && db->isConnected())
        return db.get();
    const SimDatabase s = configured();
    if (s.name.empty())
        throw EOrvanto("Il server di prova non ha un database configurato.");
    AnsiString error;
    // It stands in for the messaging server, a background program: its writes wait for rows as
    // long as the spooler's do.
    if (!ConnectDatabase(db, 10000, s.host, s.account, s.name, error, ServerTrust::Own, TLockWaits::Background))
        throw EOrvanto("Il server di prova non raggiunge il database " + s.name + ":" + error);
    return db.get();
}

// Stores uploaded blobs on a thread and database connection of its own, so that the stand-in goes
// on receiving other uploads while a text is written. The uploads waiting when the writer comes
// round are written together in one transaction: the data layer's flush after a change then runs
// once for the group instead of once per upload. When a group fails, each of its uploads is
// written again on its own, so that only the one at fault gets the error.
class BlobWriter {
public:
    struct Job {
        std::int32_t id = 0;
        std::int32_t mode = 0;
        std::int64_t length1 = 0;
        AnsiString data;
        // Called on the writer's thread once the blob is stored (error empty) or refused.
        std::function<void(const AnsiString& error)> done;
    };

    explicit BlobWriter(std::function<SimDatabase()> database) : m_database(std::move(database))
    {
        for (int i = 0; i < writers; ++i)
            m_threads.emplace_back([this] { run(); });
    }
    ~BlobWriter()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread& t : m_threads)
            t.join();
    }
    BlobWriter(const BlobWriter&) = delete;
    BlobWriter& operator=(const BlobWriter&) = delete;

    void add(Job job)
    {
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_one();
    }

private:
    // A group holds at most this many bytes of blobs (beyond its first upload).
    static constexpr std::size_t groupBytes = 64 * 1024 * 1024;
    // Threads writing side by side, each on its own connection, as a server serving several
    // clients at once does.
    static constexpr int writers = 4;

    void run()
    {
        std::unique_ptr<TMySQLClient> db;
        for (;;) {
            std::vector<Job> group;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
                if (m_stop)
                    break;
                std::size_t bytes = 0;
                while (!m_jobs.empty() && (group.empty() || bytes + m_jobs.front().data.size() <= groupBytes)) {
                    bytes += m_jobs.front().data.size();
                    group.push_back(std::move(m_jobs.front()));
                    m_jobs.pop_front();
                }
            }
            writeGroup(db, group);
        }
        DisconnectDatabase(db);
    }

    void writeGroup(std::unique_ptr<TMySQLClient>& db, std::vector<Job>& group)
    {
        try {
            TMySQLTransaction transaction(database(db));
            for (const Job& job : group)
                write(db, job);
            transaction.Commit();
            for (const Job& job : group)
                job.done({});
            return;
        } catch (const std::exception&) {
            // Written again one by one below: the answers then say which upload failed.
        }
        for (const Job& job : group) {
            AnsiString error;
            try {
                write(db, job);
            } catch (const std::exception& e) {
                error = e.what();
                if (error.empty())
                    error = "Errore nel salvataggio del blob.";
            }
            job.done(error);
        }
    }

    TMySQLClient* database(std::unique_ptr<TMySQLClient>& db) { return connected(db, m_database); }

    // The blobs go bound, not escaped into the statement: the database takes them as they are
    // instead of parsing every byte of their escaped copies.
    void write(std::unique_ptr<TMySQLClient>& db, const Job& job)
    {
        const std::string_view all(job.data);
        const auto length1 = static_cast<std::size_t>(job.length1);
        const std::vector<std::string_view> blobs{all.substr(0, length1), all.substr(length1)};
        if (job.mode == 0)
            BXMySQLExecuteWithBlobs(database(db),
                                    "INSERT INTO MsgBlob (ID, Msg, MsgRawBody) VALUES (" + sqlInt(job.id) + ", ?, ?)", blobs);
        else
            BXMySQLExecuteWithBlobs(database(db), "UPDATE MsgBlob SET Msg = ?, MsgRawBody = ? WHERE ID = " + sqlInt(job.id),
                                    blobs);
    }

    std::function<SimDatabase()> m_database;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

} // namespace

// State shared between the caller's thread and the stand-in's thread.
struct OrvSrvSim::Shared {
    mutable std::mutex mutex;
    SimDatabase database;
    std::map<AnsiString, SimScript> lasting;
    std::map<AnsiString, std::deque<SimScript>> once;
    std::vector<SimRequest> requests;
    AnsiString terminalList;
    bool terminalListSet = false;
    std::vector<AnsiString> receivedBlobs;
    int persistentClients = 0;

    // The script the next request of `command` will take, without taking it.
    std::optional<SimScript> peekScript(const AnsiString& command)
    {
        std::lock_guard lock(mutex);
        if (auto it = once.find(command); it != once.end() && !it->second.empty())
            return it->second.front();
        if (auto it = lasting.find(command); it != lasting.end())
            return it->second;
        return std::nullopt;
    }

    std::optional<SimScript> takeScript(const AnsiString& command)
    {
        std::lock_guard lock(mutex);
        if (auto it = once.find(command); it != once.end() && !it->second.empty()) {
            SimScript s = it->second.front();
            it->second.pop_front();
            return s;
        }
        if (auto it = lasting.find(command); it != lasting.end())
            return it->second;
        return std::nullopt;
    }
};

class OrvSrvSim::Worker : public QObject {
public:
    explicit Worker(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}

    std::uint16_t listen(const QHostAddress& address, std::uint16_t port)
    {
        m_server = new QTcpServer(this);
        if (!m_server->listen(address, port))
            return 0;
        connect(m_server, &QTcpServer::newConnection, this, &Worker::accept);
        return m_server->serverPort();
    }

    void shutdown()
    {
        m_writer.reset();  // uploads still waiting are dropped with their connections
        dropAll();
        delete m_server;
        m_server = nullptr;
        DisconnectDatabase(m_db);
    }

    void sendToPersistent(const AnsiString& bytes)
    {
        for (auto& [id, c] : m_conns)
            if (!c->blocking)
                c->socket->write(bytes.data(), static_cast<qint64>(bytes.size()));
    }

    void dropAll()
    {
        while (!m_conns.empty())
            drop(*m_conns.begin()->second);
    }

private:
    struct Upload {
        bool active = false;
        std::int32_t id = 0;
        std::int32_t mode = 0;
        std::int64_t length1 = 0;
        std::int64_t length2 = 0;
        AnsiString data;
        SimAnswer final;
        bool convert = false;  // CONVBLOB2TIFF: the data to convert, then the TIFF goes back
        SimScript script;
    };
    struct Conn {
        int id = 0;
        QTcpSocket* socket = nullptr;  // child of the worker
        AnsiString in;
        bool blocking = false;
        Upload upload;
        // An upload's text is being stored: what follows on this connection waits until the final
        // answer is out, so answers keep the order of the requests.
        bool storing = false;
    };

    void accept()
    {
        while (QTcpSocket* s = m_server->nextPendingConnection()) {
            auto c = std::make_unique<Conn>();
            c->id = ++m_lastId;
            c->socket = s;
            s->setParent(this);
            // Answers are small and awaited: nothing should hold them back.
            s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            const int id = c->id;
            connect(s, &QTcpSocket::readyRead, this, [this, id] { read(id); });
            connect(s, &QTcpSocket::disconnected, this, [this, id] {
                if (auto it = m_conns.find(id); it != m_conns.end())
                    drop(*it->second);
            });
            m_conns.emplace(id, std::move(c));
            countPersistent(+1);
        }
    }

    void countPersistent(int delta)
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->persistentClients += delta;
    }

    void drop(Conn& c)
    {
        const int id = c.id;
        auto it = m_conns.find(id);
        if (it == m_conns.end())
            return;
        std::unique_ptr<Conn> owned = std::move(it->second);
        m_conns.erase(it);
        if (!owned->blocking)
            countPersistent(-1);
        owned->socket->disconnect(this);
        owned->socket->abort();
        owned->socket->deleteLater();
    }

    Conn* find(int id)
    {
        auto it = m_conns.find(id);
        return it == m_conns.end() ? nullptr : it->second.get();
    }

    void read(int id)
    {
        for (;;) {
            Conn* c = find(id);  // a handler may have dropped it
            if (!c || c->storing)
                return;
            if (c->upload.active) {
                if (!receiveUpload(*c))
                    return;
                finishUpload(*c);
                continue;
            }
            if (c->socket->bytesAvailable() > 0)
                c->in += c->socket->readAll().toStdString();
            if (c->in.size() < RequestSize)
                return;
            const TSrvRequest request = TSrvRequest::fromWire(std::string_view(c->in).substr(0, RequestSize));
            const std::int32_t length = request.payloadLength();
            if (length < 0 || length > maxRequestPayload) {
                drop(*c);
                return;
            }
            if (c->in.size() - RequestSize < static_cast<std::size_t>(length))
                return;
            AnsiString payload = c->in.substr(RequestSize, static_cast<std::size_t>(length));
            c->in.erase(0, RequestSize + static_cast<std::size_t>(length));
            handle(*c, request, payload);
        }
    }

    // Takes an upload's data: what came with the request first, then straight from the socket
    // into the reserved buffer, without the request buffer in between. True once all are there.
    static bool receiveUpload(Conn& c)
    {
        Upload& u = c.upload;
        const auto total = static_cast<std::size_t>(u.length1 + u.length2);
        const std::size_t buffered = std::min(total - u.data.size(), c.in.size());
        u.data.append(c.in, 0, buffered);
        c.in.erase(0, buffered);
        const qint64 wanted = std::min<qint64>(c.socket->bytesAvailable(), static_cast<qint64>(total - u.data.size()));
        if (wanted > 0) {
            const std::size_t before = u.data.size();
            u.data.resize(before + static_cast<std::size_t>(wanted));
            const qint64 got = c.socket->read(u.data.data() + before, wanted);
            u.data.resize(before + static_cast<std::size_t>(std::max<qint64>(got, 0)));
        }
        return u.data.size() == total;
    }

    void record(const Conn& c, const TSrvRequest& request, const AnsiString& payload)
    {
        SimRequest r;
        r.connection = c.id;
        r.blocking = c.blocking;
        r.command = request.command();
        for (int n = 1; n <= TSrvRequest::ParamCount; ++n)
            r.params[static_cast<std::size_t>(n - 1)] = request.param(n);
        r.payload = payload;
        std::lock_guard lock(m_shared->mutex);
        m_shared->requests.push_back(std::move(r));
    }

    // What a command answers when no script says otherwise.
    struct Default {
        bool answers = true;
        SimAnswer answer;
        AnsiString data;
        bool sendsData = false;
    };

    Default defaults(Conn& c, const TSrvRequest& request, const AnsiString& payload)
    {
        Default d;
        const AnsiString command = request.command();
        const int code = requestCode(command);
        auto fail = [&d](AnsiString text) {
            d.answer.kind = SimAnswer::Kind::Error;
            d.answer.text = std::move(text);
        };
        if (command == "SETBLOCKMODE") {
            if (!c.blocking)
                countPersistent(-1);
            c.blocking = true;
        } else if (!c.blocking && code != 0) {
            d.answer.p1 = code;
            if (command == "GET_TERM_LIST") {
                try {
                    d.answer.text = terminalList();
                } catch (const EOrvanto& e) {
                    fail(e.what());
                }
            } else if (command == "MSGDELETE") {
                try {
                    carryOutMsgDelete(request);
                } catch (const EOrvanto& e) {
                    fail(e.what());
                }
            } else if (command == "FAXJOB_NEW") {
                try {
                    carryOutFaxJob(request, payload);
                } catch (const EOrvanto& e) {
                    fail(e.what());
                }
            } else if (command == "SET_TERM_LIST") {
                TArTerminali list;
                if (UnpackTerminalList(payload, list)) {
                    std::lock_guard lock(m_shared->mutex);
                    m_shared->terminalList = payload;
                    m_shared->terminalListSet = true;
                } else {
                    fail("Lista dei terminali non valida.");
                }
            }
        } else if (!isKnownCommand(command)) {
            // A clear refusal, not silence that leaves the client waiting for its time-out.
            fail("Comando sconosciuto: " + command);
        } else if (!c.blocking) {
            d.answers = false;
            if (command == "BROADCAST")
                sendToPersistent(EncodeServerMessage(Refresh, request.param(1), 1));
            else if (command == "SENDFETCH" && (request.param(2) == 1 || request.param(2) == 2))
                carryOutSend(request.param(1));
        } else if (command == "DOWNLOAD_FILE") {
            d.sendsData = true;
            try {
                d.data = readBlob(request.param(1), request.param(3));
                d.answer.p1 = static_cast<std::int32_t>(d.data.size());
            } catch (const EOrvanto& e) {
                fail(e.what());
            }
        } else if (command == "SAVE_POP_EMAIL") {
            d.sendsData = true;
        } else if (command == "CONV2TIFF") {
            try {
                const std::int32_t id = request.param(1);
                if (CountRows(database(), "SELECT ID FROM Fax WHERE ID = " + sqlInt(id)) != 1)
                    throw EOrvanto("Record Fax con ID = " + std::to_string(id) + " inesistente.");
                const std::optional<SimScript> s = m_shared->peekScript(command);
                const AnsiString tiff = s && s->data ? *s->data : GeneratedFaxTiff();
                if (!s || s->answer.kind == SimAnswer::Kind::Ok)
                    BXMySQLQuery(database(), "UPDATE Fax SET FaxTIFF = '" + EscapeSqlText(tiff) +
                                                 "' WHERE ID = " + sqlInt(id));
            } catch (const EOrvanto& e) {
                fail(e.what());
            }
        } else if (command == "CONVBLOB2TIFF") {
            if (request.param(1) < 1 || request.param(1) > maxUpload || (request.param(3) != 0 && request.param(3) != 1))
                fail("Parametri non validi in CONVBLOB2TIFF.");
        } else if (command == "UPLOAD_FILE") {
            if (request.param(3) < 1 || request.param(5) < 0 ||
                static_cast<std::int64_t>(request.param(3)) + request.param(5) > maxUpload)
                fail("Lunghezze non valide in UPLOAD_FILE.");
        } else if (!isPlainBlockingCommand(command)) {
            fail("Comando sconosciuto: " + command);
        }
        return d;
    }

    void handle(Conn& c, const TSrvRequest& request, const AnsiString& payload)
    {
        record(c, request, payload);
        const AnsiString command = request.command();
        Default d = defaults(c, request, payload);
        const std::optional<SimScript> script = m_shared->takeScript(command);
        if (!script && !d.answers)
            return;

        // The script says how to answer; what it leaves unset comes from the command.
        SimAnswer answer = d.answer;
        if (script) {
            const SimAnswer& s = script->answer;
            if (s.kind != answer.kind)
                answer.text.reset();
            answer.kind = s.kind;
            answer.delayMs = s.delayMs;
            answer.before = s.before;
            if (s.text)
                answer.text = s.text;
            if (s.p1)
                answer.p1 = s.p1;
            else if (script->data)
                answer.p1 = static_cast<std::int32_t>(script->data->size());
        }
        if (!answer.p1 && !c.blocking)
            answer.p1 = requestCode(command);

        if (d.sendsData && answer.kind == SimAnswer::Kind::Ok) {
            const AnsiString data = script && script->data ? *script->data : d.data;
            std::optional<std::size_t> limit = script ? script->dataLimit : std::nullopt;
            const auto after = script ? script->afterShortData : SimScript::AfterShortData::Stall;
            const SimAnswer final = script ? script->final : SimAnswer{};
            later(c.id, answer.delayMs, [this, answer, data, limit, after, final](Conn& conn) {
                send(conn, answer);
                if (limit && *limit < data.size()) {
                    conn.socket->write(data.data(), static_cast<qint64>(*limit));
                    if (after == SimScript::AfterShortData::Drop) {
                        conn.socket->flush();
                        conn.socket->disconnectFromHost();
                    }
                    return;
                }
                conn.socket->write(data.data(), static_cast<qint64>(data.size()));
                later(conn.id, final.delayMs, [this, final](Conn& cc) { send(cc, final); });
            });
            return;
        }
        if (command == "CONVBLOB2TIFF" && c.blocking && answer.kind == SimAnswer::Kind::Ok) {
            Upload u;
            u.active = true;
            u.length1 = request.param(1);
            u.convert = true;
            u.script = script.value_or(SimScript{});
            c.upload = std::move(u);
        }
        if (command == "UPLOAD_FILE" && c.blocking && answer.kind == SimAnswer::Kind::Ok) {
            c.upload = Upload{true, request.param(1), request.param(2), request.param(3), request.param(5), {},
                              script ? script->final : SimAnswer{}, false, {}};
            // The lengths were checked against maxUpload above.
            c.upload.data.reserve(static_cast<std::size_t>(c.upload.length1 + c.upload.length2));
        }
        later(c.id, answer.delayMs, [this, answer](Conn& conn) { send(conn, answer); });
    }

    void finishUpload(Conn& c)
    {
        Upload u = std::move(c.upload);
        c.upload = Upload{};
        if (u.convert) {
            finishConversion(c, u);
            return;
        }
        // Stored on the writer's thread; the final answer goes out from here once it is done.
        if (!m_writer)
            m_writer = std::make_unique<BlobWriter>([shared = m_shared] {
                std::lock_guard lock(shared->mutex);
                return shared->database;
            });
        const int id = c.id;
        c.storing = true;
        m_writer->add({u.id, u.mode, u.length1, std::move(u.data), [this, id, final = u.final](const AnsiString& error) {
                           QMetaObject::invokeMethod(
                               this,
                               [this, id, final, error]() mutable {
                                   if (!error.empty()) {
                                       final.kind = SimAnswer::Kind::Error;
                                       final.text = error;
                                   }
                                   later(id, final.delayMs, [this, id, final](Conn& conn) {
                                       conn.storing = false;
                                       send(conn, final);  // may drop the connection
                                       read(id);           // requests that came meanwhile
                                   });
                               },
                               Qt::QueuedConnection);
                       }});
    }

    // CONVBLOB2TIFF after its data: the TIFF's length, the TIFF, the closing answer.
    void finishConversion(Conn& c, const Upload& u)
    {
        {
            std::lock_guard lock(m_shared->mutex);
            m_shared->receivedBlobs.push_back(u.data);
        }
        const SimScript& s = u.script;
        const AnsiString tiff = s.data ? *s.data : GeneratedFaxTiff();
        SimAnswer lengthAnswer = s.final;
        if (!lengthAnswer.p1)
            lengthAnswer.p1 = static_cast<std::int32_t>(tiff.size());
        const SimAnswer closing = s.closing;
        const std::optional<std::size_t> limit = s.dataLimit;
        const auto after = s.afterShortData;
        later(c.id, lengthAnswer.delayMs, [this, lengthAnswer, tiff, closing, limit, after](Conn& conn) {
            send(conn, lengthAnswer);
            if (lengthAnswer.kind != SimAnswer::Kind::Ok)
                return;
            if (limit && *limit < tiff.size()) {
                conn.socket->write(tiff.data(), static_cast<qint64>(*limit));
                if (after == SimScript::AfterShortData::Drop) {
                    conn.socket->flush();
                    conn.socket->disconnectFromHost();
                }
                return;
            }
            conn.socket->write(tiff.data(), static_cast<qint64>(tiff.size()));
            later(conn.id, closing.delayMs, [this, closing](Conn& cc) { send(cc, closing); });
        });
    }

    // Runs `action` on the connection now or after `delayMs`, if it is still there.
    template <typename F>
    void later(int id, int delayMs, F action)
    {
        if (delayMs <= 0) {
            if (Conn* c = find(id))
                action(*c);
            return;
        }
        QTimer::singleShot(delayMs, this, [this, id, action]() mutable {
            if (Conn* c = find(id))
                action(*c);
        });
    }

    void send(Conn& c, const SimAnswer& a)
    {
        if (!a.before.empty())
            c.socket->write(a.before.data(), static_cast<qint64>(a.before.size()));
        const AnsiString text = a.text.value_or(AnsiString());
        const std::int32_t p1 = a.p1.value_or(0);
        AnsiString bytes;
        switch (a.kind) {
        case SimAnswer::Kind::Ok:
            bytes = EncodeServerMessage(c.blocking ? RetOkBlock : ReturnOk, p1, 0, text);
            break;
        case SimAnswer::Kind::Error:
            bytes = EncodeServerMessage(ReturnErr, c.blocking ? 0 : p1, 0, text);
            break;
        case SimAnswer::Kind::Silence:
            return;
        case SimAnswer::Kind::Drop:
            c.socket->flush();
            c.socket->disconnectFromHost();
            return;
        }
        c.socket->write(bytes.data(), static_cast<qint64>(bytes.size()));
    }

    // "MSGDELETE" as the server does it on its database: the message moves into the folder at
    // offset 24, or is deleted for good when that is 0 or the request says so (1 at offset 28).
    // Only when the answer is to be a success and a database is configured; a message already
    // gone leaves nothing to do.
    void carryOutMsgDelete(const TSrvRequest& request)
    {
        const std::optional<SimScript> s = m_shared->peekScript("MSGDELETE");
        if (s && s->answer.kind != SimAnswer::Kind::Ok)
            return;
        {
            std::lock_guard lock(m_shared->mutex);
            if (m_shared->database.name.empty())
                return;
        }
        const std::int32_t msgID = request.param(1);
        const std::int32_t folder = request.param(3);
        TMySQLClient* db = database();
        if (CountRows(db, "SELECT ID FROM Messaggi WHERE ID = " + sqlInt(msgID)) != 1)
            return;
        if (folder > 0 && request.param(4) != 1)
            BXMySQLQuery(db, "UPDATE Messaggi SET IDCartella = " + sqlInt(folder) + " WHERE ID = " + sqlInt(msgID));
        else
            DeleteMail(db, msgID);
    }

    // The description a fax job's documents already carry: the subject of the newest fax that sends
    // the same document (or, for a cover alone, the same cover) and has one. A resend or forward
    // hands the server the stored documents again, and the description the user gave the fax must
    // not vanish with the failed original the client deletes afterwards. A new fax has none.
    AnsiString faxDescription(TMySQLClient* db, std::int32_t IDFax, std::int32_t IDFaxCover)
    {
        const AnsiString same = IDFax > 0        ? "IDFax = " + sqlInt(IDFax)
                                : IDFaxCover > 0 ? "IDFax <= 0 AND IDFaxCover = " + sqlInt(IDFaxCover)
                                                 : AnsiString();
        if (same.empty())
            return {};
        const auto row = BXMySQLQuery(db,
                                      "SELECT MsgSubject FROM Messaggi WHERE MsgTipo = 'F' AND " + same +
                                          " AND TRIM(MsgSubject) <> '' ORDER BY ID DESC LIMIT 1",
                                      KeepResult::Yes);
        return row && !row->eof() ? FieldAsString(row, "MsgSubject") : AnsiString();
    }

    // "FAXJOB_NEW" as the server takes a job: the fax message of this destination appears in the
    // fax line's outbox, waiting to be sent, with the documents the request names. Only when the
    // answer is to be a success and a database is configured.
    void carryOutFaxJob(const TSrvRequest& request, const AnsiString& payload)
    {
        const std::optional<SimScript> s = m_shared->peekScript("FAXJOB_NEW");
        if (s && s->answer.kind != SimAnswer::Kind::Ok)
            return;
        {
            std::lock_guard lock(m_shared->mutex);
            if (m_shared->database.name.empty())
                return;
        }
        const std::int32_t line = request.param(5);
        const std::int32_t attachLength = request.param(9);
        const std::int32_t linkLength = request.param(15);
        if (attachLength < 0 || linkLength < 0 ||
            static_cast<std::size_t>(attachLength) + static_cast<std::size_t>(linkLength) > payload.size())
            throw EOrvanto("Richiesta FAXJOB_NEW non valida: lunghezze oltre il contenuto.");
        const std::size_t destinationLength = payload.size() - static_cast<std::size_t>(attachLength + linkLength);
        // The destination is the number, or the label, the six characters "#13#10" and the number.
        AnsiString number = payload.substr(0, destinationLength);
        AnsiString label;
        if (const auto cut = number.find("#13#10"); cut != AnsiString::npos) {
            label = number.substr(0, cut);
            number.erase(0, cut + 6);
        }
        const AnsiString attachments = payload.substr(destinationLength, static_cast<std::size_t>(attachLength));
        const AnsiString link = payload.substr(destinationLength + static_cast<std::size_t>(attachLength));
        TMySQLClient* db = database();
        const auto lineRow = BXMySQLQuery(db, "SELECT IDCartella, Fax FROM IndirizziFax WHERE ID = " + sqlInt(line),
                                          KeepResult::Yes);
        // A database without the line or its outbox (a test's own) keeps only the answer.
        if (!lineRow || lineRow->eof())
            return;
        const std::int32_t outbox = FindSubFolderOfKind(db, FieldAsInteger(lineRow, "IDCartella"), 'O');
        if (outbox <= 0)
            return;
        // The case link: archive, case and link id in 8, 10 and 18 characters, blanks sent as "X".
        const auto linkPart = [&link](std::size_t from, std::size_t length) {
            AnsiString part = link.size() >= from + length ? link.substr(from, length) : AnsiString();
            part.erase(0, part.find_first_not_of('X') == AnsiString::npos ? part.size() : part.find_first_not_of('X'));
            return part;
        };
        const bool timed = request.param(10) != 0;
        const AnsiString subject = faxDescription(db, request.param(1), request.param(2));
        const std::int32_t id = NextCounter(db, "LastID_Msg");
        BXMySQLQuery(db, "INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, MsgTo, MsgBCc, MsgSubject, Attachments,"
                         " DTCreato, DTRxTx, ReadOnly, IDAccount, IDFax, IDFaxCover, JobStatus, TipoJobTTS, JobTTS1,"
                         " JobTTS2, JobTTS3, JobTTS4, LumaqIDDB, LumaqIDPra, LumaqIDLQ) VALUES(" +
                             sqlInt(id) + ", " + sqlInt(outbox) + ", 'F', '" + EscapeSqlText(FieldAsString(lineRow, "Fax")) +
                             "', '" + EscapeSqlText(number) + "', '" + EscapeSqlText(label) + "', '" +
                             EscapeSqlText(subject) + "', '" + EscapeSqlText(attachments) + "', NOW(), NOW(), 'S', " +
                             sqlInt(line) + ", " +
                             sqlInt(request.param(1)) + ", " + sqlInt(request.param(2)) + ", '" + (timed ? "P" : "W") +
                             "', " + sqlInt(request.param(10)) + ", " + sqlInt(request.param(11)) + ", " +
                             sqlInt(request.param(12)) + ", " + sqlInt(request.param(13)) + ", " +
                             sqlInt(request.param(14)) + ", '" + EscapeSqlText(linkPart(0, 8)) + "', '" +
                             EscapeSqlText(linkPart(8, 10)) + "', '" + EscapeSqlText(linkPart(18, 18)) + "')");
        sendToPersistent(EncodeServerMessage(Refresh, id, 1));
    }

    // "SENDFETCH" that sends (mode 1 or 2), as the server files what its mail server took: the
    // account's e-mails ready in its outbox move to its sent folder, sent and read-only, and the
    // clients are told to refresh. No mail leaves the machine. A script of silence holds them.
    void carryOutSend(std::int32_t accountID)
    {
        // A test that scripts silence holds the mail, as a server that has not got to it yet.
        if (const std::optional<SimScript> s = m_shared->peekScript("SENDFETCH");
            s && s->answer.kind == SimAnswer::Kind::Silence)
            return;
        {
            std::lock_guard lock(m_shared->mutex);
            if (m_shared->database.name.empty())
                return;
        }
        TMySQLClient* db = database();
        const auto account =
            BXMySQLQuery(db, "SELECT IDCartella FROM IndirizziEMail WHERE ID = " + sqlInt(accountID), KeepResult::Yes);
        if (!account || account->eof())
            return;
        const std::int32_t folder = FieldAsInteger(account, "IDCartella");
        const std::int32_t outbox = FindSubFolderOfKind(db, folder, 'O');
        const std::int32_t sent = FindSubFolderOfKind(db, folder, 'S');
        if (outbox <= 0 || sent <= 0)
            return;
        std::vector<std::int32_t> ready;
        const auto rows = BXMySQLQuery(db,
                                       "SELECT ID FROM Messaggi WHERE IDCartella = " + sqlInt(outbox) +
                                           " AND IDAccount = " + sqlInt(accountID) +
                                           " AND MsgTipo = 'P' AND InElaborazione = ' ' ORDER BY DTRxTx, ID",
                                       KeepResult::Yes);
        for (; rows && !rows->eof(); rows->next())
            ready.push_back(FieldAsInteger(rows, "ID"));
        for (const std::int32_t id : ready) {
            BXMySQLQuery(db, "UPDATE Messaggi SET IDCartella = " + sqlInt(sent) +
                                 ", DTRxTx = NOW(), ReadOnly = 'S', RecvdSent = 'S' WHERE ID = " + sqlInt(id));
            sendToPersistent(EncodeServerMessage(Refresh, id, 1));
        }
    }

    TMySQLClient* database()
    {
        return connected(m_db, [this] {
            std::lock_guard lock(m_shared->mutex);
            return m_shared->database;
        });
    }

    // The list last set; before any, the terminals the office's database names (each code of
    // CodTermSpooler, without a description), as a server keeps the office's terminals.
    AnsiString terminalList()
    {
        {
            std::lock_guard lock(m_shared->mutex);
            if (m_shared->terminalListSet || m_shared->database.name.empty())
                return m_shared->terminalList;
        }
        TArTerminali list;
        const auto res = BXMySQLQuery(database(),
                                      "SELECT DISTINCT CodTerminale FROM CodTermSpooler WHERE CodTerminale <> ''"
                                      " ORDER BY CodTerminale",
                                      KeepResult::Yes);
        for (; res && !res->eof(); res->next())
            list.emplace_back().setCodice(FieldAsString(res, "CodTerminale"));
        return PackTerminalList(list);
    }

    AnsiString readBlob(std::int32_t id, std::int32_t column)
    {
        if (column != 0 && column != 1)
            throw EOrvanto("Colonna " + std::to_string(column) + " non valida in DOWNLOAD_FILE.");
        const char* name = column == 0 ? "Msg" : "MsgRawBody";
        const auto res = BXMySQLQuery(database(), AnsiString("SELECT ") + name + " FROM MsgBlob WHERE ID = " + sqlInt(id),
                                      KeepResult::Yes);
        if (!res || res->rowCount() != 1)
            throw EOrvanto("Record MsgBlob con ID = " + std::to_string(id) + " inesistente.");
        return FieldAsBytes(res, name);
    }

    std::shared_ptr<Shared> m_shared;
    QTcpServer* m_server = nullptr;
    std::map<int, std::unique_ptr<Conn>> m_conns;
    int m_lastId = 0;
    std::unique_ptr<TMySQLClient> m_db;
    std::unique_ptr<BlobWriter> m_writer;  // started by the first upload
};

OrvSrvSim::OrvSrvSim(SimDatabase database, std::uint16_t port, const QHostAddress& address)
    : m_shared(std::make_shared<Shared>()), m_thread(std::make_unique<QThread>())
{
    m_shared->database = std::move(database);
    m_worker = new Worker(m_shared);
    m_worker->moveToThread(m_thread.get());
    m_thread->start();
    QMetaObject::invokeMethod(
        m_worker, [this, address, port] { m_port = m_worker->listen(address, port); }, Qt::BlockingQueuedConnection);
    if (m_port == 0) {
        QMetaObject::invokeMethod(m_worker, [this] { m_worker->shutdown(); }, Qt::BlockingQueuedConnection);
        m_thread->quit();
        m_thread->wait();
        delete m_worker;
        throw EOrvanto("Il server di prova non riesce ad ascoltare sulla porta " + std::to_string(port) + ".");
    }
}

OrvSrvSim::~OrvSrvSim()
{
    QMetaObject::invokeMethod(m_worker, [this] { m_worker->shutdown(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_worker;
}

void OrvSrvSim::script(std::string_view command, const SimScript& script)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->lasting[AnsiString(command)] = script;
}

void OrvSrvSim::scriptOnce(std::string_view command, const SimScript& script)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->once[AnsiString(command)].push_back(script);
}

void OrvSrvSim::clearScripts()
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->lasting.clear();
    m_shared->once.clear();
}

void OrvSrvSim::push(const SimMessage& message)
{
    pushRaw(EncodeServerMessage(message.name, message.p1, message.p2, message.payload));
}

void OrvSrvSim::pushAll(const std::vector<SimMessage>& messages)
{
    AnsiString bytes;
    for (const SimMessage& m : messages)
        bytes += EncodeServerMessage(m.name, m.p1, m.p2, m.payload);
    pushRaw(bytes);
}

void OrvSrvSim::pushRaw(const AnsiString& bytes)
{
    QMetaObject::invokeMethod(m_worker, [this, bytes] { m_worker->sendToPersistent(bytes); },
                              Qt::BlockingQueuedConnection);
}

void OrvSrvSim::dropClients()
{
    QMetaObject::invokeMethod(m_worker, [this] { m_worker->dropAll(); }, Qt::BlockingQueuedConnection);
}

int OrvSrvSim::persistentClients() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->persistentClients;
}

bool OrvSrvSim::waitForPersistentClients(int count, int timeoutMs) const
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (persistentClients() < count) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::vector<SimRequest> OrvSrvSim::requests() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->requests;
}

std::vector<SimRequest> OrvSrvSim::requests(std::string_view command) const
{
    std::vector<SimRequest> out;
    for (SimRequest& r : requests())
        if (r.command == command)
            out.push_back(std::move(r));
    return out;
}

void OrvSrvSim::clearRequests()
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->requests.clear();
}

std::vector<AnsiString> OrvSrvSim::receivedBlobs() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->receivedBlobs;
}

AnsiString GeneratedFaxTiff()
{
    constexpr std::uint32_t width = 1728;
    constexpr std::uint32_t height = 100;
    constexpr std::uint32_t stripBytes = width / 8 * height;
    struct Entry { std::uint16_t tag, type; std::uint32_t count, value; };
    // Types: 3 SHORT, 4 LONG. Tags in ascending order, as readers expect.
    const Entry entries[] = {
        {256, 4, 1, width}, {257, 4, 1, height}, {258, 3, 1, 1}, {259, 3, 1, 1}, {262, 3, 1, 0},
        {273, 4, 1, 0 /* set below */}, {277, 3, 1, 1}, {278, 4, 1, height}, {279, 4, 1, stripBytes},
    };
    constexpr std::uint32_t entryCount = sizeof entries / sizeof entries[0];
    constexpr std::uint32_t ifdOffset = 8;
    constexpr std::uint32_t dataOffset = ifdOffset + 2 + entryCount * 12 + 4;
    AnsiString out;
    auto put16 = [&out](std::uint32_t v) { out += static_cast<char>(v & 0xFF); out += static_cast<char>((v >> 8) & 0xFF); };
    auto put32 = [&](std::uint32_t v) { put16(v & 0xFFFF); put16(v >> 16); };
    out += "II";
    put16(42);
    put32(ifdOffset);
    put16(entryCount);
    for (const Entry& e : entries) {
        put16(e.tag);
        put16(e.type);
        put32(e.count);
        const std::uint32_t value = e.tag == 273 ? dataOffset : e.value;
        if (e.type == 3) {
            put16(value);
            put16(0);
        } else {
            put32(value);
        }
    }
    put32(0);  // no next directory
    out.append(stripBytes, '\0');
    return out;
}

AnsiString OrvSrvSim::terminalList() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->terminalList;
}

} // namespace orv::sim
