// Usage: tnef_files_bench [runs]
// Anchor kind: a peer tool. Debian's tnef extracting the same "winmail.dat" into an empty folder
// (with --number-backups, its way of keeping equal names apart), in the same run.
//
// Opens a "winmail.dat" attachment of a stored e-mail ("Ap&ri file", ImportAttachmentContacts)
// that holds 1,000 tiny files (the reader's limit), once with 1,000 different names and once with
// one name for all: the files are written into a new private folder, listed as temporary files
// and the folder handed to the desktop (stand-ins of xdg-mime and xdg-open, as the tests use).
// The window waits for all of it. Each case runs `runs` times (default 5) after one untimed run;
// the median counts.
//
// Target: each case well under a second: at most half of one, wall time, on a busy machine too
// (the window is held for the whole of it). The ratio to tnef is printed. Exits non-zero when a
// case misses the target or a run fails.
#include "AttachmentContacts.h"
#include "BFSMsg.h"
#include "BenchTiming.h"
#include "DesktopTools.h"
#include "LocalSettings.h"
#include "RunProgram.h"
#include "TempHome.h"
#include "TnefReader.h"
#include "TnefWriter.h"
#include "Waits.h"

#include <QApplication>
#include <QByteArray>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using orv::bench::Clock;
using orv::bench::msSince;
constexpr double targetMs = 500;

// A stored e-mail whose one attachment is the TNEF stream `tnef`.
std::string mailWithWinmail(const std::string& tnef)
{
    const QByteArray b64 = QByteArray::fromStdString(tnef).toBase64();
    std::string text = "From: anna@example.it\r\nSubject: File\r\nMIME-Version: 1.0\r\n"
                       "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\n"
                       "Content-Type: text/plain; charset=\"iso-8859-1\"\r\n\r\nTesto.\r\n--b1\r\n"
                       "Content-Type: application/ms-tnef; name=\"winmail.dat\"\r\n"
                       "Content-Transfer-Encoding: base64\r\n"
                       "Content-Disposition: attachment; filename=\"winmail.dat\"\r\n\r\n";
    for (qsizetype i = 0; i < b64.size(); i += 76)
        text += b64.mid(i, 76).toStdString() + "\r\n";
    return text + "--b1--\r\n";
}

std::size_t filesIn(const fs::path& folder)
{
    std::size_t n = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        n += entry.is_regular_file() ? 1 : 0;
    return n;
}

// Ours: the attachment opened as the window opens it. The number of files written, through `count`.
double ours(const std::string& mail, const orv::test::DesktopTools& tools, std::size_t& count)
{
    fs::remove(tools.opened());
    TBFSMsg m;
    m.ID = 1;
    m.MsgTipo = "P";
    m.Msg = mail;
    m.AttachList = {{"", "winmail.dat", 0, 0, false}};
    const auto start = Clock::now();
    const bool handled = ImportAttachmentContacts(m, 0, nullptr);
    const double ms = msSince(start);
    count = 0;
    if (!handled)
        return ms;
    // The stand-in xdg-open is started detached: its note of the folder arrives after us.
    if (!orv::test::waitUntil([&] { return fs::exists(tools.opened()); }))
        return ms;
    std::ifstream in(tools.opened());
    std::string line, folder;
    std::getline(in, line);
    std::getline(in, folder);
    if (!folder.empty() && fs::is_directory(folder))
        count = filesIn(folder);
    // What a start of the program would delete, so that every run begins with the same settings.
    DeleteTempFiles();
    return ms;
}

double anchor(const fs::path& winmail, const fs::path& folder, std::size_t& count)
{
    fs::remove_all(folder);
    fs::create_directories(folder);
    const auto start = Clock::now();
    const auto run = orv::proc::runProgram({"tnef", "--number-backups", "-C", folder.string(), "-f", winmail.string()},
                                           std::chrono::seconds(120), 1 << 20, true);
    const double ms = msSince(start);
    count = run.started && run.exitCode == 0 ? filesIn(folder) : 0;
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    orv::test::TempHome home;
    InitIniFileName();
    orv::test::DesktopTools tools(home.root() / "bin");

    bool met = true;
    for (const bool sameName : {false, true}) {
        orv::test::TnefWriter w;
        for (std::size_t i = 0; i < orv::mail::MaxTnefAttachments; ++i)
            w.file({sameName ? std::string("nota.txt") : "nota " + std::to_string(i) + ".txt", std::to_string(i)});
        const fs::path winmail = home.root() / "winmail.dat";
        {
            std::ofstream out(winmail, std::ios::binary | std::ios::trunc);
            out << w.bytes();
        }
        const std::string mail = mailWithWinmail(w.bytes());

        std::vector<double> oursMs, anchorMs;
        for (int run = 0; run <= runs; ++run) {
            std::size_t ourFiles = 0, theirFiles = 0;
            const double o = ours(mail, tools, ourFiles);
            const double a = anchor(winmail, home.root() / "tnef", theirFiles);
            if (ourFiles != orv::mail::MaxTnefAttachments || theirFiles != orv::mail::MaxTnefAttachments) {
                std::fprintf(stderr, "files written: ours %zu, tnef %zu, of %zu\n", ourFiles, theirFiles,
                             orv::mail::MaxTnefAttachments);
                return 2;
            }
            if (run == 0)
                continue;
            oursMs.push_back(o);
            anchorMs.push_back(a);
        }
        const double o = orv::bench::median(oursMs);
        const double a = orv::bench::median(anchorMs);
        const bool caseMet = o <= targetMs;
        met = met && caseMet;
        std::printf("%zu inner files of %s (%zu KB winmail.dat)\n", orv::mail::MaxTnefAttachments,
                    sameName ? "one name" : "different names", w.bytes().size() / 1024);
        std::printf("  ours (open the attachment) %9.2f ms, target <= %.0f ms: %s\n", o, targetMs,
                    caseMet ? "met" : "MISSED");
        std::printf("  anchor (tnef)              %9.2f ms\n", a);
        std::printf("  ratio %.2f\n", o / a);
    }
    return met ? 0 : 1;
}
