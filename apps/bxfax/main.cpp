// bxfax: the CUPS backend of the fax printer. Run without arguments it names its device; run with a
// job (job-id user title copies options [file]) it writes the job's data, read from the file or
// standard input, into a new spool file of the printing user and hands document name, spool file
// and page count to that user's session agent, which starts the send-fax program. It never starts
// a program itself: CUPS runs it as root.
#include "DscPages.h"
#include "Errors.h"
#include "FaxHandOff.h"
#include "FaxJobMessage.h"
#include "FaxMonSettings.h"
#include "Paths.h"
#include "PendingFaxes.h"
#include "SpoolFiles.h"
#include "SystemErrors.h"
#include "Win1252.h"

#include <cups/backend.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace fm = orv::faxmon;

namespace {

volatile sig_atomic_t cancelRequested = 0;

void onCancel(int)
{
    cancelRequested = 1;
}

// One line for the CUPS log (and the queue's state message): "ERROR: ...", "INFO: ...". Our texts are
// Windows-1252, CUPS reads UTF-8.
void cupsLine(std::string_view kind, const std::string& text)
{
    std::string line = std::string(kind) + ": " + orv::text::win1252ToUtf8(text);
    for (char& c : line)
        if (c == '\n' || c == '\r')
            c = ' ';
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

int failJob(const std::string& text)
{
    cupsLine("ERROR", text);
    // Never the codes that stop the queue: the next job must still reach its user.
    return CUPS_BACKEND_CANCEL;
}

// CUPS takes the job's user name from the client unchecked; only AUTH_UID, which it sets for a job
// whose client it authenticated, says who printed. A job is the user's when the two agree.
bool authenticatedAs(uid_t uid)
{
    const char* authUid = std::getenv("AUTH_UID");
    if (authUid == nullptr || *authUid == '\0')
        return false;
    uid_t value = 0;
    for (const char* c = authUid; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9')
            return false;
        const uid_t digit = static_cast<uid_t>(*c - '0');
        if (value > (static_cast<uid_t>(-1) - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    return value == uid;
}

// A file of the job in progress (its spool file, its pending mark), removed unless kept.
class SpoolFileGuard {
public:
    SpoolFileGuard(int folderFd, std::string name) : m_folderFd(folderFd), m_name(std::move(name)) {}
    ~SpoolFileGuard()
    {
        if (!m_kept)
            ::unlinkat(m_folderFd, m_name.c_str(), 0);
    }
    SpoolFileGuard(const SpoolFileGuard&) = delete;
    SpoolFileGuard& operator=(const SpoolFileGuard&) = delete;
    void keep() { m_kept = true; }

private:
    int m_folderFd;
    std::string m_name;
    bool m_kept = false;
};

enum class CopyResult { Done, Cancelled, ReadFailed, WriteFailed };

struct CopyOutcome {
    CopyResult result = CopyResult::Done;
    int error = 0;
    std::uint32_t pages = 0;
};

// Streams the job into the spool file. A job whose whole data is the one byte StrangeChar loses
// that byte: the printer drivers of old sent such a byte alone, and it is no page.
CopyOutcome copyJob(int input, int output, unsigned strangeChar, const sigset_t& waiting)
{
    CopyOutcome outcome;
    fm::DscPageCounter counter;
    std::uint64_t total = 0;
    std::optional<char> held;
    static char buffer[64 * 1024];
    for (;;) {
        pollfd p{input, POLLIN, 0};
        const int rc = ::ppoll(&p, 1, nullptr, &waiting);
        if (cancelRequested) {
            outcome.result = CopyResult::Cancelled;
            return outcome;
        }
        if (rc < 0) {
            if (errno == EINTR)
                continue;
            outcome = {CopyResult::ReadFailed, errno, 0};
            return outcome;
        }
        const ssize_t n = ::read(input, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            outcome = {CopyResult::ReadFailed, errno, 0};
            return outcome;
        }
        if (n == 0)
            break;
        const std::string_view chunk(buffer, static_cast<std::size_t>(n));
        counter.feed(chunk);
        if (total == 0 && chunk.size() == 1 && strangeChar != 0
            && static_cast<unsigned char>(chunk[0]) == strangeChar) {
            held = chunk[0];
        } else {
            if (held && !fm::writeAll(output, std::string_view(&*held, 1))) {
                outcome = {CopyResult::WriteFailed, errno, 0};
                return outcome;
            }
            held.reset();
            if (!fm::writeAll(output, chunk)) {
                outcome = {CopyResult::WriteFailed, errno, 0};
                return outcome;
            }
        }
        total += chunk.size();
    }
    outcome.pages = counter.pages();
    return outcome;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 1) {
        std::puts("direct bxfax:/ \"Unknown\" \"BXFaxMon Faxprinter port\"");
        return CUPS_BACKEND_OK;
    }
    if (argc != 6 && argc != 7) {
        std::fputs("Usage: bxfax job-id user title copies options [file]\n", stderr);
        return CUPS_BACKEND_CANCEL;
    }
    const std::string_view userName = argv[2];
    const std::string_view title = argv[3];

    // A full disk or a file size limit must fail the write, not end the process mid-file.
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
    struct sigaction sa {};
    sa.sa_handler = onCancel;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTERM, &sa, nullptr);
    sigset_t cancel;
    sigemptyset(&cancel);
    sigaddset(&cancel, SIGTERM);
    // CUPS cancels a job with SIGTERM; it is taken only while waiting for data, between writes.
    sigset_t waiting;
    ::sigprocmask(SIG_BLOCK, &cancel, &waiting);
    sigdelset(&waiting, SIGTERM);

    // Read at every job, so that a change applies to the next one.
    const fm::FaxMonSettings settings = fm::readFaxMonSettings(orv::paths::machineSettingsFolder());

    // A job without a document name is no document: nothing to hand on.
    if (title.empty()) {
        cupsLine("INFO", "Lavoro senza nome del documento: nessun fax da inviare.");
        return CUPS_BACKEND_OK;
    }
    const passwd* pw = ::getpwnam(std::string(userName).c_str());
    if (pw == nullptr)
        return failJob("L'utente del lavoro non ha un account su questo computer: fax non inviato.");
    if (pw->pw_uid == 0)
        return failJob("I fax stampati da root non vengono inviati.");
    const uid_t uid = pw->pw_uid;
    const gid_t gid = pw->pw_gid;
    if (!authenticatedAs(uid))
        return failJob("Il lavoro non è autenticato come il suo utente (la coda va creata con -o "
                       "printer-op-policy=authenticated): fax non inviato.");
    if (::geteuid() != 0 && ::geteuid() != uid)
        return failJob("Il backend bxfax deve essere eseguito come root (permessi 0700): fax non inviato.");

    fm::UniqueFd fileInput;
    int input = STDIN_FILENO;
    if (argc == 7) {
        fileInput.reset(::open(argv[6], O_RDONLY | O_CLOEXEC));
        if (!fileInput.valid())
            return failJob(orv::syserr::withFile("Impossibile leggere i dati del lavoro.", argv[6],
                                                 orv::syserr::reason(errno)));
        input = fileInput.get();
    }

    try {
        const fm::UniqueFd folder = fm::openUserSpoolFolder(settings.SpoolPathName, uid, gid);
        std::optional<fm::SpoolFile> spool = fm::createSpoolFile(folder.get(), uid, gid);
        if (!spool)
            return failJob("Tutti i 1000 nomi dei file di spool sono occupati nella cartella " +
                           fm::joinFolder(settings.SpoolPathName, std::to_string(uid)).string() + ": fax non inviato.");
        SpoolFileGuard guard(folder.get(), spool->name);
        const auto path = fm::joinFolder(fm::joinFolder(settings.SpoolPathName, std::to_string(uid)).string(), spool->name);

        const CopyOutcome copied = copyJob(input, spool->fd.get(), settings.StrangeChar, waiting);
        switch (copied.result) {
        case CopyResult::Done:
            break;
        case CopyResult::Cancelled:
            cupsLine("INFO", "Lavoro annullato durante la stampa: nessun fax inviato.");
            return CUPS_BACKEND_CANCEL;
        case CopyResult::ReadFailed:
            return failJob("Impossibile leggere i dati del lavoro: " + orv::syserr::reason(copied.error));
        case CopyResult::WriteFailed:
            return failJob(orv::syserr::withFile("Impossibile scrivere il file di spool: fax non inviato.", path,
                                                 orv::syserr::reason(copied.error)));
        }
        if (::fdatasync(spool->fd.get()) != 0 || spool->fd.close() != 0)
            return failJob(orv::syserr::withFile("Impossibile scrivere il file di spool: fax non inviato.", path,
                                                 orv::syserr::reason(errno)));
        if (settings.ExtAppName.empty())
            return failJob("Nessun programma di invio fax configurato (ExtAppName): fax non inviato.");

        const fm::FaxJobRequest request{fm::documentNameOfTitle(title), path.string(), copied.pages};
        // The mark first: whoever removes it starts the fax, the agent now or when it next starts.
        fm::writePendingMark(folder.get(), spool->name, request, uid, gid);
        SpoolFileGuard markGuard(folder.get(), fm::pendingMarkName(spool->name));
        const fm::HandOffResult handed = fm::handOffToAgent(settings, uid, request);
        switch (handed.kind) {
        case fm::HandOffResult::Kind::Accepted:
            guard.keep();
            markGuard.keep();
            cupsLine("INFO", "Fax consegnato al programma di invio.");
            return CUPS_BACKEND_OK;
        case fm::HandOffResult::Kind::NoAgent:
            guard.keep();
            markGuard.keep();
            cupsLine("INFO", "Fax in attesa: sarà proposto al prossimo accesso dell'utente.");
            return CUPS_BACKEND_OK;
        case fm::HandOffResult::Kind::Refused:
            break;
        }
        // The reason ends in the system's own answer, so the outcome comes first.
        return failJob("Fax non inviato. " + handed.reason);
    } catch (const EOrvanto& e) {
        return failJob(e.message());
    }
}
