#pragma once

#include "BFSMsg.h"
#include "Errors.h"
#include "ImportMail.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

class TMySQLClient;
struct TSocketTarget;

// Copying the whole archive of another installation (its folders, messages and virtual-folder
// memberships) under one folder of this one. The other installation is named by its messaging
// server's address and port and its database's name; its database is reached on the same host.
namespace orv::mail {

// Where the typed source fails its checks: the field to focus and the text; Field None when it
// passes, with the port as a number.
enum class TArchiveField { None, Address, Port, DbName };
struct TArchiveSourceCheck {
    TArchiveField Field = TArchiveField::None;
    AnsiString Error;
    int Port = 0;
};
[[nodiscard]] TArchiveSourceCheck CheckArchiveSource(std::string_view address, std::string_view port,
                                                     std::string_view dbName);

// True when `address`:`port` is this installation's messaging server `ourAddress`:`ourPort`: the
// same port and the same machine, names resolved ("localhost", loopback addresses and this
// machine's own names and addresses are all this machine). An empty `ourAddress` is this machine.
[[nodiscard]] bool IsSameServer(const AnsiString& address, int port, const AnsiString& ourAddress, int ourPort);

// The second connection, to the source database on `host` with the installation's account; the
// password is only offered to challenge-response authentication, over TLS when the server has it.
bool ConnectArchiveDatabase(std::unique_ptr<TMySQLClient>& conn, int timeoutMs, const AnsiString& host,
                            const AnsiString& dbName, AnsiString& errorText);

// What the window does while a run goes: show a progress text; let the user act (returning true
// when the user asked to stop).
struct TArchiveImportHooks {
    std::function<void(const AnsiString& text)> Progress;
    std::function<bool()> Pump;
};

enum class TArchiveOutcome { Completed, Stopped };

// The message at the end of a completed run, naming the fax documents left out as too large.
[[nodiscard]] AnsiString ArchiveCompletedText(const std::vector<std::int32_t>& tooLargeFaxes);

// One run into `targetFolderID`. Errors of the databases or servers pass on; what was copied stays.
class TArchiveImport {
public:
    TArchiveImport(TMySQLClient* src, TMySQLClient* dst, std::int32_t targetFolderID, const TSocketTarget& srcServer,
                   const TSocketTarget& dstServer, TArchiveImportHooks hooks);
    TArchiveImport(const TArchiveImport&) = delete;
    TArchiveImport& operator=(const TArchiveImport&) = delete;

    // Folders, then messages (the window acts every tenth), then virtual-folder rows (every
    // hundredth). A stop asked ends the run at the next of those points.
    [[nodiscard]] TArchiveOutcome Run();

    // The source IDs and their new ones (0 for a message gone, -1 for one whose text did not arrive).
    [[nodiscard]] const TArConvID& Folders() const { return m_folders; }
    [[nodiscard]] const TArConvID& Messages() const { return m_messages; }
    // The source Fax rows too large for one statement of this database: not imported.
    [[nodiscard]] std::vector<std::int32_t> TooLargeFaxes() const;
    // Where the messages' time went so far.
    [[nodiscard]] const TImportMailTimes& Times() const { return m_run.Times; }

private:
    void progress(const AnsiString& text);
    // The waiting texts and rows of the messages so far written; those whose text did not arrive
    // are mapped to -1.
    void writeWaitingRows();
    [[nodiscard]] bool stopAsked();

    TMySQLClient* m_src;
    TMySQLClient* m_dst;
    std::int32_t m_target;
    const TSocketTarget& m_srcServer;
    const TSocketTarget& m_dstServer;
    TArchiveImportHooks m_hooks;
    TArConvID m_folders;
    TArConvID m_blobs;
    TArConvID m_faxes;
    TArConvID m_messages;
    TImportMailRun m_run;
};

// "Importazione archivi annullata da utente".
[[nodiscard]] AnsiString ArchiveStoppedText();
// What a run that a failure ended shows: what stays, then the failure.
[[nodiscard]] AnsiString ArchiveFailedText(const AnsiString& targetPath, const AnsiString& error);

} // namespace orv::mail
