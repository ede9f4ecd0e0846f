// Usage: pst_read_bench [messages]
//
// Writes a Unicode PST file of `messages` (default 10,000) e-mails in folders of 200, a third with
// one attachment of 10 KB to 1 MB (sizes spread evenly on a log scale), with the tests' PST writer.
// Then reads every message through the PST reader into the record and MIME source the import
// stores (OutlookMessageToMail: texts, bodies, recipients, attachments, the MIME text built), and
// checks the count and the attachments' bytes. The anchor (independent) is readpst (pst-utils)
// extracting the same file as one MIME file per message ("-e"). Ours and the anchor run alternately,
// three times each, and the medians are compared; the target is ours at most 1.5 times the
// anchor's. A last pass through the reader alone (every property, body, recipient and attachment
// read, nothing converted) tells where the time goes: the file's reading or the conversion. Exits
// non-zero when the target is missed, readpst is missing or anything was lost.
#include "MsgImport.h"
#include "PstWriter.h"
#include "RunProgram.h"
#include "sx_MAPI.h"

#include "BFSMsg.h"
#include "IdMessage.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using namespace psttest;

constexpr double maxRatio = 1.5;
constexpr int perFolder = 200;
constexpr int timedRuns = 3;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one;
    in >> one;
    return one;
}

// The attachment of message `n`: every third message has one, 10 KB to 1 MB on a log scale.
std::size_t attachmentSize(int n, int messages)
{
    const int third = messages / 3;
    const int k = n / 3;
    const double u = third > 1 ? static_cast<double>(k) / (third - 1) : 0.0;
    return static_cast<std::size_t>(10240.0 * std::pow(100.0, u));
}

std::string attachmentData(std::size_t size, int n)
{
    std::string data(size, '\0');
    std::uint32_t x = 2463534242u + static_cast<std::uint32_t>(n);
    for (char& c : data) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x & 0xFF);
    }
    return data;
}

} // namespace

int main(int argc, char** argv)
{
    const int messages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    char pattern[] = "/tmp/pst_read_bench-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) {
        std::perror("mkdtemp");
        return 2;
    }
    const fs::path dir = made;
    const fs::path file = dir / "Archivio.pst";

    std::size_t attachedBytes = 0;
    int attached = 0;
    {
        const Clock::time_point start = Clock::now();
        PstWriter w;
        std::uint32_t folder = 0;
        for (int n = 0; n < messages; ++n) {
            if (n % perFolder == 0)
                folder = w.addFolder(w.ipmSubtree(), "Cartella " + std::to_string(n / perFolder + 1), "IPF.Note");
            PstMessage m;
            std::string body;
            for (int line = 0; line < 12; ++line)
                body += "Riga " + std::to_string(line) + " del messaggio " + std::to_string(n) + ": testo di prova.\r\n";
            m.props = {text(0x0037, "Messaggio " + std::to_string(n)), text(0x0042, "Studio Rossi"),
                       text(0x0065, "studio@esempio.it"), text(0x1000, body),
                       fileTime(0x0039, fileTimeOf(2024, 1 + n % 12, 1 + n % 28, 9, 0, 0)),
                       fileTime(0x0E06, fileTimeOf(2024, 1 + n % 12, 1 + n % 28, 9, 5, 0))};
            m.recipients = {{"Cliente " + std::to_string(n), "cliente@esempio.it", 1}, {"Archivio", "archivio@esempio.it", 2}};
            if (n % 3 == 0) {
                const std::size_t size = attachmentSize(n, messages);
                m.attachments = {{1, "allegato " + std::to_string(n) + ".bin", "", attachmentData(size, n), "", "", {}}};
                attachedBytes += size;
                ++attached;
            }
            w.addMessage(folder, m);
        }
        w.write(file);
        std::printf("written: %d messages, %d attachments (%.1f MB), file %.1f MB in %.1f s\n", messages, attached,
                    static_cast<double>(attachedBytes) / 1048576.0, static_cast<double>(fs::file_size(file)) / 1048576.0,
                    secondsSince(start));
    }

    // Ours: every message into the record and MIME source the import stores. With `readOnly`, the
    // reader alone: what the conversion takes from the file, without the conversion.
    int read = 0;
    int readAttachments = 0;
    std::size_t readBytes = 0;
    std::size_t mimeBytes = 0;
    bool lost = false;
    const auto oursRun = [&](bool readOnly) {
        read = 0;
        readAttachments = 0;
        readBytes = 0;
        mimeBytes = 0;
        const Clock::time_point start = Clock::now();
        orv::mail::TsxMAPI_Session session;
        session.SetProfileName(file.string());
        session.Logon();
        orv::mail::TsxMAPI_Folder* top = session.DefaultFolder(1);
        TBFSMsg msg;
        TIdMessage idMsg;
        std::string data;
        TVLArrayString names;
        for (int f = 0; f < top->FolderCount(); ++f) {
            const auto folder = top->SubFolder(f);
            for (int i = 0; i < folder->MessageCount(); ++i) {
                orv::mail::TsxMAPI_Message& m = *folder->Message(i);
                if (readOnly) {
                    mimeBytes += m.Subject().size() + m.SenderName().size() + m.Body().size() + m.RTFText().size();
                    for (int kind = 0; kind < 3; ++kind)
                        m.GetRecipients(kind, names);
                    for (int a = 0; a < m.AttachmentCount(); ++a) {
                        m.Attachment(a)->SaveToStream(data);
                        mimeBytes += data.size();
                    }
                } else {
                    TDateTime when = 0;
                    orv::mail::OutlookMessageToMail(m, "R", msg, idMsg, when);
                    mimeBytes += msg.Msg.size();
                }
                ++read;
                for (int a = 0; a < m.AttachmentCount(); ++a) {
                    const std::size_t size = m.Attachment(a)->Size();
                    const int n = std::atoi(m.Subject().c_str() + 10);
                    if (size != attachmentSize(n, messages))
                        lost = true;
                    readBytes += size;
                    ++readAttachments;
                }
            }
        }
        if (read != messages || readAttachments != attached || readBytes != attachedBytes)
            lost = true;
        return secondsSince(start);
    };

    // The anchor: readpst writing one MIME file per message.
    const fs::path out = dir / "readpst";
    std::string anchorFailure;
    const auto anchorRun = [&] {
        std::error_code ec;
        fs::remove_all(out, ec);
        fs::create_directories(out);
        const Clock::time_point start = Clock::now();
        const auto run = orv::proc::runProgram({"readpst", "-q", "-e", "-o", out.string(), file.string()},
                                               std::chrono::seconds(3600));
        const double seconds = secondsSince(start);
        if (!run.started || run.exitCode != 0)
            anchorFailure = run.output.empty() ? "not started" : run.output;
        return seconds;
    };

    std::vector<double> ourTimes;
    std::vector<double> anchorTimes;
    double readerAlone = 0;
    std::size_t converted = 0;
    try {
        for (int r = 0; r < timedRuns && anchorFailure.empty(); ++r) {
            ourTimes.push_back(oursRun(false));
            anchorTimes.push_back(anchorRun());
        }
        converted = mimeBytes;
        readerAlone = oursRun(true);
    } catch (const EOrvanto& e) {
        std::fprintf(stderr, "pst_read_bench: %s\n", e.what());
        return 2;
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (!anchorFailure.empty()) {
        std::fprintf(stderr, "pst_read_bench: readpst failed (pst-utils installed?) %s\n", anchorFailure.c_str());
        return 2;
    }
    std::sort(ourTimes.begin(), ourTimes.end());
    std::sort(anchorTimes.begin(), anchorTimes.end());
    const double ours = ourTimes[ourTimes.size() / 2];
    const double anchor = anchorTimes[anchorTimes.size() / 2];
    const double ratio = anchor > 0 ? ours / anchor : 0.0;
    std::printf("ours:   %d messages (%d attachments) into %.1f MB of MIME sources in %.2f s (%.0f messages/s)\n",
                read, readAttachments, static_cast<double>(converted) / 1048576.0, ours, read / ours);
    std::printf("anchor: readpst -e of the same file in %.2f s (%.0f messages/s)\n", anchor, messages / anchor);
    std::printf("ratio:  %.2f (target at most %.2f), medians of %d alternated runs; load %s\n", ratio, maxRatio,
                timedRuns, loadAverage().c_str());
    std::printf("where the time goes: reading the file through the reader %.2f s, converting to the record and "
                "MIME source %.2f s\n",
                readerAlone, std::max(0.0, ours - readerAlone));
    if (lost) {
        std::printf("FAILED: messages or attachments lost (%d of %d, %d of %d attachments)\n", read, messages,
                    readAttachments, attached);
        return 1;
    }
    if (ratio > maxRatio) {
        std::printf("FAILED: slower than %.2f times the anchor\n", maxRatio);
        return 1;
    }
    std::printf("target met\n");
    return 0;
}
