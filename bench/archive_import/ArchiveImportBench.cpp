// Usage: archive_import_bench [messages]
// Needs the private test server (scripts/db.sh start; eval "$(scripts/db.sh env)").
//
// Writes another installation's archive of `messages` (default 10,000) messages of every kind into
// a source database with its own stand-in messaging server, imports it under one folder of a
// destination database through its stand-in server, and compares every message row by row and
// its text, pages and documents blob by blob with the source: any difference fails the run.
// Prints messages/s per thousand and overall, where a message's time went (read, server requests,
// blobs, rows, conversion), and the anchor (independent): the same rows and blobs copied by SQL
// alone from the source into a third database, row by row, in the same run. Targets: at least 0.6
// of the anchor's rate, and the last thousands no slower than 1.25 times the first. Exits non-zero
// when a target is missed or anything differs.
#include "ArchiveImport.h"

#include "ArchiveSource.h"
#include "LocalSettings.h"
#include "MySqlLayer.h"
#include "OrvSrvSim.h"
#include "ServerRequests.h"
#include "SqlLiterals.h"
#include "TempHome.h"
#include "TestClient.h"
#include "TestDatabase.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double maxSlowdown = 1.25;
constexpr double minRatio = 0.6;
constexpr int perMark = 1000;

double secondsBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

orv::sim::SimDatabase simDatabase(const orv::test::TestDatabase& db)
{
    orv::sim::SimDatabase s;
    s.host = db.settings().host;
    s.account = orv::test::testAccount(db.settings());
    s.name = db.name();
    return s;
}

// The anchor: each message row, and the first time they are met its text and fax rows, selected
// from the source and inserted into `anchor` by SQL alone.
void copyBySql(TMySQLClient* src, TMySQLClient* anchor, const std::vector<std::int32_t>& ids)
{
    std::set<std::int32_t> blobs;
    std::set<std::int32_t> faxes;
    const auto copyFax = [&](std::int32_t id) {
        if (id <= 0 || !faxes.insert(id).second)
            return;
        const auto f = BXMySQLQuery(src, "SELECT * FROM Fax WHERE ID = " + sqlInt(id), KeepResult::Yes);
        if (f && !f->eof())
            BXMySQLQuery(anchor, "INSERT INTO Fax (ID, FaxPS, FaxPDF, FaxTIFF, RotateTIFFInfo) VALUES(" + sqlInt(id) +
                                     ", " + sqlText(FieldAsBytes(f, "FaxPS")) + ", " +
                                     sqlText(FieldAsBytes(f, "FaxPDF")) + ", " + sqlText(FieldAsBytes(f, "FaxTIFF")) +
                                     ", " + sqlText(FieldAsBytes(f, "RotateTIFFInfo")) + ")");
    };
    for (const std::int32_t id : ids) {
        const auto m = BXMySQLQuery(src, "SELECT * FROM Messaggi WHERE ID = " + sqlInt(id), KeepResult::Yes);
        if (!m || m->eof())
            continue;
        const std::int32_t blob = FieldAsInteger(m, "IDMsgBlob");
        if (blob > 0 && blobs.insert(blob).second) {
            const auto b = BXMySQLQuery(src, "SELECT Msg, MsgRawBody FROM MsgBlob WHERE ID = " + sqlInt(blob),
                                        KeepResult::Yes);
            if (b && !b->eof())
                BXMySQLQuery(anchor, "INSERT INTO MsgBlob (ID, Msg, MsgRawBody) VALUES(" + sqlInt(blob) + ", " +
                                         sqlText(FieldAsBytes(b, "Msg")) + ", " + sqlText(FieldAsBytes(b, "MsgRawBody")) +
                                         ")");
        }
        copyFax(FieldAsInteger(m, "IDFax"));
        copyFax(FieldAsInteger(m, "IDFaxCover"));
        BXMySQLQuery(anchor,
                     "INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, MsgSubject, DTRxTx, IDMsgBlob, "
                     "Attachments, IDFax, IDFaxCover, ReadOnly, RecvdSent) VALUES(" + sqlInt(id) + ", " +
                         sqlInt(FieldAsInteger(m, "IDCartella")) + ", " + sqlText(FieldAsString(m, "MsgTipo")) + ", " +
                         sqlText(FieldAsString(m, "MsgFrom")) + ", " + sqlText(FieldAsString(m, "MsgSubject")) +
                         ", " + sqlText(FieldAsString(m, "DTRxTx")) + ", " + sqlInt(blob) + ", " +
                         sqlText(FieldAsBytes(m, "Attachments")) + ", " + sqlInt(FieldAsInteger(m, "IDFax")) + ", " +
                         sqlInt(FieldAsInteger(m, "IDFaxCover")) + ", " + sqlText(FieldAsString(m, "ReadOnly")) +
                         ", " + sqlText(FieldAsString(m, "RecvdSent")) + ")");
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int messages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    try {
        orv::test::TempHome home;
        orv::test::TestDatabase srcDb;
        orv::test::TestDatabase dstDb;
        orv::test::TestDatabase anchorDb;
        auto src = orv::test::connectClient(srcDb);
        auto dst = orv::test::connectClient(dstDb);
        auto anchor = orv::test::connectClient(anchorDb);
        orv::sim::OrvSrvSim srcSim(simDatabase(srcDb));
        orv::sim::OrvSrvSim dstSim(simDatabase(dstDb));
        ParametriLocali.MsgServerAddr = "127.0.0.1";
        ParametriLocali.MsgServerURL.clear();
        ParametriLocali.ServerSocketPort = dstSim.port();
        dstDb.exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES (1, 'Importati', 0, ' ', '9');"
                   "INSERT INTO IndirizziFax (ID, Organization, Fax) VALUES (4, 'Sede', '02 1234');"
                   "UPDATE Sistema SET LastID_Cartelle = 10");

        std::printf("writing %d messages...\n", messages);
        orv::test::writeArchiveSource(srcDb, messages);

        TSocketTarget srcServer;
        SetSocketTarget(srcServer, "127.0.0.1", "", srcSim.port());
        TSocketTarget dstServer;
        SetSocketTarget(dstServer, "127.0.0.1", "", dstSim.port());
        std::vector<Clock::time_point> marks;
        int seen = 0;
        orv::mail::TArchiveImport run(src.get(), dst.get(), 1, srcServer, dstServer,
                                      {[&](const AnsiString& text) {
                                           // The end of the messages closes the last thousand.
                                           if (text == "Importazione messaggi nelle cartelle virtuali in corso...")
                                               marks.push_back(Clock::now());
                                           if (text.rfind("Importazione messaggio ", 0) != 0 ||
                                               text.rfind("Importazione messaggio nelle", 0) == 0)
                                               return;
                                           if (seen++ % perMark == 0)
                                               marks.push_back(Clock::now());
                                       },
                                       [] { return false; }});
        const Clock::time_point started = Clock::now();
        const orv::mail::TArchiveOutcome outcome = run.Run();
        const Clock::time_point finished = Clock::now();

        std::vector<std::int32_t> ids;
        for (int i = 1; i <= messages; ++i)
            ids.push_back(i);
        const Clock::time_point anchorStarted = Clock::now();
        copyBySql(src.get(), anchor.get(), ids);
        const double anchorSeconds = secondsBetween(anchorStarted, Clock::now());

        // Row by row and blob by blob.
        std::string all;
        std::string mapped;
        int unmapped = 0;
        for (int i = 1; i <= messages; ++i) {
            all += (all.empty() ? "" : ",") + std::to_string(i);
            const std::int32_t to = GetConvID(run.Messages(), i);
            unmapped += to <= 0 ? 1 : 0;
            mapped += (mapped.empty() ? "" : ",") + std::to_string(to);
        }
        const std::vector<std::string> expected = orv::test::archiveMessageRows(srcDb, all);
        const std::vector<std::string> got = orv::test::archiveMessageRows(dstDb, mapped);
        int different = unmapped + static_cast<int>(expected.size() > got.size() ? expected.size() - got.size()
                                                                                  : got.size() - expected.size());
        for (std::size_t i = 0; i < std::min(expected.size(), got.size()); ++i)
            different += expected[i] != got[i] ? 1 : 0;

        const double total = secondsBetween(started, finished);
        const double rate = messages / total;
        std::vector<double> thousands;
        for (std::size_t i = 0; i + 1 < marks.size(); ++i) {
            const int n = std::min(perMark, messages - static_cast<int>(i) * perMark);
            thousands.push_back(n / secondsBetween(marks[i], marks[i + 1]));
            std::printf("messages %5d-%5d: %8.1f messages/s\n", static_cast<int>(i) * perMark + 1,
                        static_cast<int>(i) * perMark + n, thousands.back());
        }
        const TImportMailTimes& times = run.Times();
        const double stages = times.Read + times.Requests + times.Blobs + times.Rows;
        std::printf("where a message's time went (ms per message):\n");
        std::printf("  read (source row, account lookup)          %7.3f\n", 1000 * times.Read / messages);
        std::printf("  server requests (texts from the source)    %7.3f\n", 1000 * times.Requests / messages);
        std::printf("  blobs (texts written and checked, faxes)   %7.3f\n", 1000 * times.Blobs / messages);
        std::printf("  rows (ID and message row)                  %7.3f\n", 1000 * times.Rows / messages);
        std::printf("  convert (mapping, document blocks)         %7.3f\n",
                    1000 * (times.Total - stages) / messages);
        std::printf("  outside the messages (folders, progress, virtual folders) %7.3f\n",
                    1000 * (total - times.Total) / messages);
        const double anchorRate = messages / anchorSeconds;
        std::printf("import overall:           %8.1f messages/s (%d messages, %.1f s)\n", rate, messages, total);
        std::printf("anchor (SQL alone):       %8.1f messages/s\n", anchorRate);
        std::printf("ratio import / anchor:    %.2f (target >= %.2f)\n", rate / anchorRate, minRatio);
        bool ok = outcome == orv::mail::TArchiveOutcome::Completed && different == 0;
        if (rate < minRatio * anchorRate) {
            std::printf("FAIL: below %.2f of the anchor\n", minRatio);
            ok = false;
        }
        if (different != 0)
            std::printf("FAIL: %d messages differ from the source\n", different);
        // Whole thousands only: a short last stretch is too small to time. With six or more, the
        // median of the first three against that of the last three, so that one thousand slowed by
        // the machine's other work does not decide.
        if (messages >= 2 * perMark) {
            const std::size_t whole = static_cast<std::size_t>(messages / perMark);
            const std::size_t span = whole >= 6 ? 3 : 1;
            const auto medianOf = [](std::vector<double> v) {
                std::sort(v.begin(), v.end());
                return v[v.size() / 2];
            };
            const double slowdown =
                medianOf({thousands.begin(), thousands.begin() + static_cast<std::ptrdiff_t>(span)}) /
                medianOf({thousands.begin() + static_cast<std::ptrdiff_t>(whole - span),
                          thousands.begin() + static_cast<std::ptrdiff_t>(whole)});
            std::printf("last thousands / first thousands (time, median of %zu each): %.2f (target <= %.2f)\n", span,
                        slowdown, maxSlowdown);
            if (slowdown > maxSlowdown) {
                std::printf("FAIL: the last thousand are too slow\n");
                ok = false;
            }
        }
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "archive_import_bench: %s\n", e.what());
        return 2;
    }
}
