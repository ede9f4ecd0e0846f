// Usage: mbox_import_bench [messages]
// Needs the private test server (scripts/db.sh start; eval "$(scripts/db.sh env)").
//
// Writes an mbox of `messages` (default 10,000) messages, a third with one attachment of 10 KB to
// 1 MB (sizes spread evenly on a log scale, the same sequence of sizes in every thousand), every
// body with lines that start "From ". Imports it into a fresh folder of a fresh database through
// the stand-in messaging server, then reads every message back and compares the count and each
// attachment's bytes: any loss fails the run. Prints messages/s for reading (splitting the file)
// and for storing, where a message's time goes (parse, prepare, waiting for the text uploads,
// which run while the next batch is parsed and prepared, rows with the data layer's flush), and
// the anchor: the same texts and rows written by the data layer alone, without parsing and
// without the server, in the import's batches (IDs drawn as ranges, texts and rows each in one
// transaction), once with the texts escaped into the statements and once bound; the faster is the
// anchor. Targets: end to end at least 0.5 of the anchor and at least 300 messages/s, and no
// slowing as the folder grows: the time of a thousand messages at the end at most 1.25 times that
// at the start. The server is brought to its steady state before (see warmUpServer). Exits
// non-zero when a target is missed or anything was lost.
//
// How the growth is measured: the import is timed per batch of BatchMessages messages by the
// processor time it costs, this process's (every thread: parsing, uploads, the stand-in server)
// and the database server's together, and a thousand's cost at the start and at the end is ten
// times the median batch of the first and of the last 2,000 messages. The first batch (nothing
// ahead of it to finish) and the last (two batches finished at once) are left out. On a busy
// machine the wall time of a thousand swings by a third with no change in the work, and a build
// starting beside the import stretches every later thousand: growth judged by wall time judged
// the machine. Processor time counts the work, which is what grows when something in the import
// grows with the folder (a scan, an index, a count), and the medians of twenty batches are moved
// only by a lasting change. Every thousand carries the same attachment sizes, so both stretches
// hold the same work. The same figure by wall time, the trend over all batches (Theil-Sen slope,
// its end against its start) and the last against the first single thousand are printed for
// information.
#include "BenchTiming.h"
#include "MboxReader.h"
#include "MsgImport.h"

#include "BFSMsg.h"
#include "IdMessage.h"
#include "IdMessageClient.h"
#include "LocalSettings.h"
#include "MessageStore.h"
#include "MySqlBoundBlobs.h"
#include "MySqlLayer.h"
#include "OrvSrvSim.h"
#include "ServerRequests.h"
#include "SqlLiterals.h"
#include "TempHome.h"
#include "TestClient.h"
#include "TestDatabase.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr double minRatio = 0.5;
constexpr double minRate = 300.0;
constexpr double maxSlowdown = 1.25;
constexpr int thousand = 1000;
constexpr int batchMessages = static_cast<int>(orv::mail::TMsgImport::BatchMessages);
constexpr std::size_t sizeCycle = thousand;
// The stretch at the start and at the end whose median batch stands for a thousand's time.
constexpr int growthStretch = 2000;

// The load average of the machine, as /proc/loadavg gives it (1, 5 and 15 minutes).
std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// What the batches' costs say about growth: the median batch of the first and the last stretch,
// as per thousand messages, with how many batches each median took, and the Theil-Sen line
// through all of them, its value at the last batch against that at the first.
struct Growth {
    double start = 0;
    double end = 0;
    int batches = 0;
    double trend = 1;
};

// `marks` holds a cost counter (seconds) read at the start of every batch and at the end.
Growth measureGrowth(const std::vector<double>& marks)
{
    std::vector<double> batches;
    // Without the first batch and the last: the pipeline fills in the one and drains in the other.
    for (std::size_t k = 2; k + 1 < marks.size(); ++k)
        batches.push_back(marks[k] - marks[k - 1]);
    Growth g;
    const std::size_t stretch = std::min<std::size_t>(growthStretch / batchMessages, batches.size() / 2);
    if (stretch == 0)
        return g;
    const double perThousand = static_cast<double>(thousand) / batchMessages;
    const auto from = batches.begin();
    g.start = perThousand * orv::bench::median({from, from + static_cast<std::ptrdiff_t>(stretch)});
    g.end = perThousand * orv::bench::median({batches.end() - static_cast<std::ptrdiff_t>(stretch), batches.end()});
    g.batches = static_cast<int>(stretch);
    std::vector<double> slopes;
    for (std::size_t i = 0; i < batches.size(); ++i)
        for (std::size_t j = i + 1; j < batches.size(); ++j)
            slopes.push_back((batches[j] - batches[i]) / static_cast<double>(j - i));
    const double slope = orv::bench::median(slopes);
    std::vector<double> offsets;
    for (std::size_t i = 0; i < batches.size(); ++i)
        offsets.push_back(batches[i] - slope * static_cast<double>(i));
    const double offset = orv::bench::median(offsets);
    const double first = offset;
    const double last = offset + slope * static_cast<double>(batches.size() - 1);
    if (first > 0)
        g.trend = last / first;
    return g;
}

std::string md5(std::string_view bytes)
{
    return QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                    QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

std::string base64Lines(const std::string& data)
{
    const QByteArray b64 = QByteArray(data.data(), static_cast<qsizetype>(data.size())).toBase64();
    std::string out;
    for (qsizetype at = 0; at < b64.size(); at += 76)
        out += b64.mid(at, 76).toStdString() + "\n";
    return out;
}

// Brings the fresh server to the state it works in after its first minutes: it writes its first
// redo log's worth of changes without flushing any page for a checkpoint, so the first thousand
// messages went faster than any later thousand, whatever the import did. One and a half redo logs
// of changes, into a table of their own that is dropped again, come first.
void warmUpServer(orv::test::TestDatabase& db, TMySQLClient* conn)
{
    const double logBytes = std::stod(db.scalar("SELECT @@innodb_log_file_size"));
    const std::string block(std::size_t{1} << 20, 'w');
    db.exec("CREATE TABLE RiscaldamentoBench (ID INT NOT NULL PRIMARY KEY, Dati LONGBLOB NOT NULL)");
    const int blocks = static_cast<int>(1.5 * logBytes / static_cast<double>(block.size())) + 1;
    for (int i = 0; i < blocks; ++i)
        BXMySQLExecuteWithBlobs(conn, "INSERT INTO RiscaldamentoBench (ID, Dati) VALUES (" + sqlInt(i) + ", ?)",
                                {block});
    db.exec("DROP TABLE RiscaldamentoBench");
}

// Writes the mbox; returns the MD5 of each message's attachment by subject ("" without one).
std::map<std::string, std::string> writeMbox(const fs::path& file, int messages)
{
    std::map<std::string, std::string> attachments;
    std::ofstream out(file, std::ios::binary);
    QRandomGenerator rng(55);
    // One thousand's sequence of attachment sizes, repeated: every thousand holds the same work.
    std::vector<std::size_t> sizes(sizeCycle);
    for (std::size_t& size : sizes)
        size = static_cast<std::size_t>(10240.0 * std::pow(100.0, rng.generateDouble()));
    for (int i = 0; i < messages; ++i) {
        const std::size_t position = static_cast<std::size_t>(i) % sizeCycle;
        const std::string subject = "Messaggio " + std::to_string(i);
        out << "From mittente@esempio.it Tue Mar  5 13:03:09 2024\n"
            << "From: Mittente <mittente@esempio.it>\nTo: rossi@studio.it\nSubject: " << subject
            << "\nDate: Tue, 5 Mar 2024 14:03:09 +0100\nMIME-Version: 1.0\n";
        const std::string body = "Testo del messaggio " + std::to_string(i) +
                                 ".\n>From the office, quoted by the writer.\nRiga normale.\n";
        if (position % 3 != 0) {
            out << "Content-Type: text/plain; charset=us-ascii\n\n" << body << "\n";
            attachments[subject] = "";
            continue;
        }
        std::string data(sizes[position], '\0');
        for (char& c : data)
            c = static_cast<char>(rng.generate() & 0xFF);
        attachments[subject] = md5(data);
        out << "Content-Type: multipart/mixed; boundary=\"b-" << i << "\"\n\n--b-" << i
            << "\nContent-Type: text/plain; charset=us-ascii\n\n" << body << "--b-" << i
            << "\nContent-Type: application/octet-stream; name=\"dati.bin\"\nContent-Transfer-Encoding: base64\n"
               "Content-Disposition: attachment; filename=\"dati.bin\"\n\n"
            << base64Lines(data) << "--b-" << i << "--\n\n";
    }
    return attachments;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int messages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    try {
        orv::test::TempHome home;
        orv::test::TestDatabase db;
        auto conn = orv::test::connectClient(db);
        orv::sim::SimDatabase simDb;
        simDb.host = db.settings().host;
        simDb.account = orv::test::testAccount(db.settings());
        simDb.name = db.name();
        orv::sim::OrvSrvSim sim(simDb);
        ParametriLocali.MsgServerAddr = "127.0.0.1";
        ParametriLocali.MsgServerURL.clear();
        ParametriLocali.ServerSocketPort = sim.port();
        db.exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES (1, 'Importati', 0, ' ', '9'),"
                " (2, 'Anchor', 0, ' ', '9'); UPDATE Sistema SET LastID_Cartelle = 10");

        warmUpServer(db, conn.get());
        const fs::path mbox = home.root() / "posta.mbox";
        std::printf("load average at start: %s\n", loadAverage().c_str());
        std::printf("writing %d messages...\n", messages);
        const auto expected = writeMbox(mbox, messages);
        std::printf("mbox: %.1f MB\n", static_cast<double>(fs::file_size(mbox)) / (1 << 20));

        // Reading alone: the file through the splitter.
        std::vector<orv::mail::TMboxMessage> split;
        Clock::time_point started = Clock::now();
        {
            orv::mail::TMboxSplitter splitter([&](orv::mail::TMboxMessage& m) { split.push_back(std::move(m)); }, "posta.mbox");
            std::ifstream in(mbox, std::ios::binary);
            std::string buffer(64 * 1024, '\0');
            while (in) {
                in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
                splitter.feed(std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount())));
            }
            splitter.finish();
        }
        const double readSeconds = secondsSince(started);

        // The import, end to end, with the time and the processor time (this process and the
        // server) at the start of every batch.
        const long serverPid = orv::bench::pidFromFile(db.scalar("SELECT @@pid_file"));
        if (serverPid <= 0)
            throw std::runtime_error("the database server's process number cannot be read");
        std::vector<Clock::time_point> marks;
        std::vector<double> cpuMarks;
        const auto mark = [&] {
            marks.push_back(Clock::now());
            cpuMarks.push_back(std::chrono::duration<double>(orv::bench::CpuClock::now().time_since_epoch()).count() +
                               orv::bench::processRunSeconds(serverPid));
        };
        orv::mail::TMsgImport run(conn.get(), {}, {}, [&](int index, int) {
            if (index % batchMessages == 0)
                mark();
        });
        started = Clock::now();
        run.ImportMbox(1, mbox);
        const double importSeconds = secondsSince(started);
        mark();

        // The anchor: the same texts and rows through the data layer alone, batched as the import
        // batches them (BatchMessages messages or BatchBytes of text): a batch's IDs drawn as two
        // ranges, its texts written in one transaction and its rows in another, so the data
        // layer's flush runs twice per batch. `bound` writes the texts as bound parameters (as the
        // stand-in server stores uploads) instead of escaped into the statement. Both are run and
        // the target is taken against the faster of the two, so the import is held to the best
        // the data layer can do with the same rows.
        auto writeAnchor = [&](bool bound) {
            const Clock::time_point begun = Clock::now();
            for (std::size_t first = 0; first < split.size();) {
                std::size_t end = first;
                std::size_t bytes = 0;
                while (end < split.size() && end - first < orv::mail::TMsgImport::BatchMessages &&
                       bytes < orv::mail::TMsgImport::BatchBytes)
                    bytes += split[end++].Text.size();
                const int count = static_cast<int>(end - first);
                const int firstBlob = NextCounterRange(conn.get(), "LastID_MsgBlob", count);
                {
                    TMySQLTransaction texts(conn.get());
                    for (int i = 0; i < count; ++i) {
                        const std::string& text = split[first + static_cast<std::size_t>(i)].Text;
                        if (bound)
                            BXMySQLExecuteWithBlobs(conn.get(), "INSERT INTO MsgBlob (ID, Msg, MsgRawBody) VALUES (" +
                                                                    sqlInt(firstBlob + i) + ", ?, '')", {text});
                        else
                            BXMySQLQuery(conn.get(), "INSERT INTO MsgBlob (ID, Msg, MsgRawBody) VALUES (" +
                                                         sqlInt(firstBlob + i) + ", " + sqlText(text) + ", '')");
                    }
                    texts.Commit();
                }
                const int firstID = NextCounterRange(conn.get(), "LastID_Msg", count);
                {
                    TMySQLTransaction rows(conn.get());
                    for (int i = 0; i < count; ++i)
                        BXMySQLQuery(conn.get(),
                                     "INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, MsgTo, MsgSubject, DTCreato,"
                                     " DTRxTx, IDMsgBlob, ReadOnly) VALUES (" + sqlInt(firstID + i) +
                                         ", 2, 'P', 'Mittente <mittente@esempio.it>', 'rossi@studio.it', " +
                                         sqlText("Messaggio") + ", NOW(), NOW(), " + sqlInt(firstBlob + i) + ", 'S')");
                    rows.Commit();
                }
                first = end;
            }
            return secondsSince(begun);
        };
        const double escapedSeconds = writeAnchor(false);
        const double boundSeconds = writeAnchor(true);
        const double anchorSeconds = std::min(escapedSeconds, boundSeconds);

        // Everything back: count and each attachment's bytes.
        int lost = 0;
        const auto ids = db.column("SELECT ID FROM Messaggi WHERE IDCartella = 1");
        std::map<std::string, bool> seen;
        for (const auto& v : ids) {
            TIdMessage idMsg;
            if (!IdMessageFromText(idMsg, ReadMailText(conn.get(), std::stoi(*v)))) {
                ++lost;
                continue;
            }
            std::string att;
            for (std::size_t i = 0; i < idMsg.Parts.Count(); ++i) {
                if (idMsg.Parts[i].PartKind() != TIdMessagePart::Kind::Attachment)
                    continue;
                AnsiString storage;
                att = md5(static_cast<TIdAttachment&>(idMsg.Parts[i]).Data(storage));
            }
            const auto it = expected.find(idMsg.Subject);
            if (it == expected.end() || it->second != att || seen[idMsg.Subject])
                ++lost;
            seen[idMsg.Subject] = true;
        }
        lost += static_cast<int>(expected.size()) - static_cast<int>(seen.size());

        const double n = static_cast<double>(messages);
        const double importRate = n / importSeconds;
        const double anchorRate = n / anchorSeconds;
        const double ratio = importRate / anchorRate;
        const auto& t = run.timings();
        std::printf("reading (split):   %8.0f messages/s\n", n / readSeconds);
        std::printf("storing (import):  %8.0f messages/s end to end, %d imported, %d lost\n", importRate,
                    run.counters().Imported, lost);
        std::printf("per message (ms):  parse %.3f, prepare %.3f, waiting for text uploads %.3f, rows and flush %.3f, other %.3f\n",
                    t.Parse / n * 1000, t.Prepare / n * 1000, t.Upload / n * 1000, t.Rows / n * 1000,
                    (importSeconds - t.Parse - t.Prepare - t.Upload - t.Rows) / n * 1000);
        double textBytes = 0;
        for (const orv::mail::TMboxMessage& m : split)
            textBytes += static_cast<double>(m.Text.size());
        std::printf("anchor (data layer alone), texts escaped: %8.0f messages/s, texts %.0f MB/s\n",
                    n / escapedSeconds, textBytes / escapedSeconds / (1 << 20));
        std::printf("anchor (data layer alone), texts bound:   %8.0f messages/s, texts %.0f MB/s\n",
                    n / boundSeconds, textBytes / boundSeconds / (1 << 20));
        std::printf("ratio to the faster anchor: %.2f (target >= %.2f)\n", ratio, minRatio);
        double slowdown = 1.0;
        std::vector<double> wallMarks;
        for (const Clock::time_point& t : marks)
            wallMarks.push_back(std::chrono::duration<double>(t - marks.front()).count());
        const Growth growth = measureGrowth(cpuMarks);
        const Growth wallGrowth = measureGrowth(wallMarks);
        if (growth.batches > 0) {
            slowdown = growth.end / growth.start;
            std::printf("a thousand at the end / at the start, processor time: %.2f (target <= %.2f); %.2f s against"
                        " %.2f s, median of %d batches of %d messages each\n",
                        slowdown, maxSlowdown, growth.end, growth.start, growth.batches, batchMessages);
            std::printf("the same by wall time (information): %.2f; %.2f s against %.2f s\n",
                        wallGrowth.end / wallGrowth.start, wallGrowth.end, wallGrowth.start);
            std::printf("trend over all batches, end / start (information): processor time %.2f, wall time %.2f\n",
                        growth.trend, wallGrowth.trend);
        }
        // The single thousands, for information: the first against the last, and each.
        std::vector<Clock::time_point> thousands;
        for (std::size_t k = 0; k < marks.size(); k += static_cast<std::size_t>(thousand / batchMessages))
            thousands.push_back(marks[k]);
        if (thousands.back() != marks.back())
            thousands.push_back(marks.back());
        if (thousands.size() >= 3) {
            const double first = std::chrono::duration<double>(thousands[1] - thousands[0]).count();
            const double last =
                std::chrono::duration<double>(thousands.back() - thousands[thousands.size() - 2]).count() /
                (messages % thousand == 0 ? 1.0 : (messages % thousand) / static_cast<double>(thousand));
            std::printf("last thousand / first thousand (information): %.2f\n", last / first);
            std::printf("each thousand (s):");
            for (std::size_t k = 1; k < thousands.size(); ++k)
                std::printf(" %.2f", std::chrono::duration<double>(thousands[k] - thousands[k - 1]).count());
            std::printf("\n");
        }
        std::printf("load average at end: %s\n", loadAverage().c_str());
        bool ok = true;
        if (lost != 0 || run.counters().Imported != messages) {
            std::printf("FAIL: messages lost or changed\n");
            ok = false;
        }
        if (ratio < minRatio) {
            std::printf("FAIL: below %.2f of the anchor\n", minRatio);
            ok = false;
        }
        if (importRate < minRate) {
            std::printf("FAIL: below %.0f messages/s\n", minRate);
            ok = false;
        }
        if (slowdown > maxSlowdown) {
            std::printf("FAIL: the import slows as the folder grows\n");
            ok = false;
        }
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mbox_import_bench: %s\n", e.what());
        return 2;
    }
}
