#pragma once

#include "DateTime.h"
#include "Errors.h"
#include "Permissions.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

class TIdEmailAddressList;
class TIdMessage;
struct TBFSMsg;
class TMySQLClient;

// Bringing e-mail from outside into one folder of the store: a disk folder of ".eml" files (with
// its sub-folders as sub-folders of the target), an Outlook Express folder, or an mbox file. Every
// message becomes one stored e-mail. Sources come from other machines and may be damaged: a message
// that cannot be decoded is skipped and counted, never stored half; any other error (a file that
// cannot be read, the database, the messaging server, the user stopping the run) ends the run with
// what was imported so far kept.
namespace orv::mail {

struct Toe5_FolderInfo;
class TsxMAPI_Folder;
class TsxMAPI_Message;
struct TMboxMessage;

// The source kinds, in the order of the dialog's choices.
enum class TImportSourceKind { EmlFolder = 0, OutlookExpress = 1, Outlook = 2, Mbox = 3 };

// What a run found.
struct TImportCounters {
    int Imported = 0;
    int Empty = 0;                       // blank sources
    int Converted = 0;                   // messages whose case link was carried over
    int Damaged = 0;                     // sources that could not be decoded: not imported
    std::vector<AnsiString> DamagedNames; // where the first of them came from (file, message number)
    int TooLarge = 0;                    // files too large for one statement of the database: not imported
    std::vector<AnsiString> TooLargeNames;
    int Skipped = 0;                     // entries that are no regular file of the chosen folder (links
    std::vector<AnsiString> SkippedNames; // leading out of it, FIFOs, devices): not read
    bool NoDate = false;                 // a message got the server's time for lack of a date
};
// Counts one more source in `count` and names it among the first ten in `names`.
void NoteImportName(int& count, std::vector<AnsiString>& names, const AnsiString& name);
// The names listed with ", ", and ", ..." when `count` is more than they are.
[[nodiscard]] AnsiString ImportNamesText(int count, const std::vector<AnsiString>& names);

// Where a run's time went, in seconds: decoding the sources, preparing the stored texts (the raw
// body without attachments, the sender's contact), waiting for the texts' uploads through the
// messaging server (beyond the time they ran beside the decoding), and writing the rows (with the
// data layer's flush).
struct TImportTimings {
    double Parse = 0;
    double Prepare = 0;
    double Upload = 0;
    double Rows = 0;
};

// How the imported messages are marked.
struct TImportMarks {
    AnsiString RecvdSent;                // "S", "R" or empty
    bool InElaborazione = false;         // the outbox choice "in elaborazione"
    bool Outbox = false;                 // the target is an outbox: messages stay editable
};

// What the dialog shows for a target folder of kind `kind` (Cartelle.Tipo).
struct TImportTargetView {
    int RecvdSentIndex = 2;        // "inviati", "ricevuti", "né inviati né ricevuti"
    bool Outbox = false;           // the outbox choice replaces the sent/received one
    bool SubFoldersAllowed = true; // only an ordinary folder takes sub-folders
};
[[nodiscard]] TImportTargetView DescribeImportTarget(char kind);
// The stored letter of a sent/received choice: "S", "R" or empty.
[[nodiscard]] AnsiString RecvdSentLetter(int index);

// Called before each message with its index (from 0) and the total (-1 when unknown). It shows the
// progress and lets the user stop: raising ends the run.
using TImportProgress = std::function<void(int index, int total)>;

// The account of a message: the first account (in list order) whose address equals the From
// address, else the first that equals a To address, else a Cc address (compared trimmed and
// case-blind); else the first account; 0 for an empty list.
[[nodiscard]] std::int32_t FindAccountForAddresses(const TArAccount& accounts, std::string_view fromAddress,
                                                   const TIdEmailAddressList& to, const TIdEmailAddressList& cc);

// "Importazione del messaggio <i + 1>[ di <total>] in corso...".
[[nodiscard]] AnsiString ImportProgressText(int index, int total);

// The end-of-run summary for the user.
[[nodiscard]] AnsiString ImportSummaryText(const TImportCounters& counters, const AnsiString& targetPath,
                                           bool withSubFolders);

// " nella cartella \"<target>\"." or, with sub-folders, " ... e nelle sue sottocartelle.".
[[nodiscard]] AnsiString ImportedWhereText(const AnsiString& targetPath, bool withSubFolders);

// The question before a run importing `what` ("messaggi", "fax").
[[nodiscard]] AnsiString ImportConfirmText(const AnsiString& source, const AnsiString& targetPath, bool withSubFolders,
                                           std::string_view what = "messaggi");

// The text of the error that stops a run when the user asks for it.
[[nodiscard]] AnsiString ImportStoppedText();

// The Windows-1252 folder name of a sub-directory whose name is UTF-8 (or anything else): a
// character the code page lacks (or a control) becomes "_", "\" becomes "-", blanks around go, at
// most 200 characters, "_" for nothing left.
[[nodiscard]] AnsiString ImportFolderName(std::string_view directoryName);

// The ordinary child folder of `parentID` named `name` (case-blind), 0 when there is none.
[[nodiscard]] std::int32_t FindImportFolder(TMySQLClient* conn, std::int32_t parentID, const AnsiString& name);
// A new ordinary folder under `parentID`; a restricted current user gets a row with every right on
// it. IDs are drawn first, the rows written in one transaction. Returns the new ID.
[[nodiscard]] std::int32_t CreateImportFolder(TMySQLClient* conn, std::int32_t parentID, const AnsiString& name);

// A Windows file time (100 ns since 1601, UTC) as local time; 0 for 0.
[[nodiscard]] TDateTime FileTimeToLocal(std::uint32_t low, std::uint32_t high);

// The recipients' names of one list as the record keeps them: blank ones skipped, a name written
// between apostrophes without them, joined by "; ".
[[nodiscard]] AnsiString JoinRecipientNames(const std::vector<AnsiString>& names);

// The charset written for a message of this Windows code page; empty for the system's ANSI code
// page and for a code page no charset of the table names (its texts are then read as ANSI).
[[nodiscard]] AnsiString CharsetOfCodePage(int codePage);

// The case link of a message of the mail program: true with the link id it carries (empty when
// none), false with the reason it cannot be carried over.
using TOutlookRelink = std::function<bool(TsxMAPI_Message& item, AnsiString& linkID, AnsiString& errorText)>;
// Asked after a case link could not be carried over (the reason given): whether the run goes on.
using TOutlookGoOn = std::function<bool(const AnsiString& errorText)>;

// One message of the mail program's file as the import stores it: the record's texts, charset,
// priority and date, and `idMsg` built from its texts, bodies and attachments, whose MIME source is
// msg.Msg. `when` is the date the record files it under (received: delivery, else submit; sent
// "S": submit, else delivery); 0 when the message has none (DTRxTx then stays empty).
void OutlookMessageToMail(TsxMAPI_Message& m, const AnsiString& recvdSent, TBFSMsg& msg, TIdMessage& idMsg,
                          TDateTime& when);

// One import run into a target folder.
class TMsgImport {
public:
    // Messages are written in batches: their IDs drawn at once, their rows in one transaction, so
    // the data layer's flush after a change runs once per batch instead of once per message. A
    // batch is also written once it holds BatchBytes of text, so large messages are not held long.
    // A batch's texts upload while the next batch is read and decoded; its rows are written when
    // the next batch is handed on, so rows keep the order of the sources. When a batch fails, the
    // run ends with the batches before it stored, nothing of it or of what was read after it, and
    // the counters as they stood at its end.
    static constexpr std::size_t BatchMessages = 100;
    static constexpr std::size_t BatchBytes = std::size_t{32} << 20;

    TMsgImport(TMySQLClient* conn, TArAccount accounts, TImportMarks marks, TImportProgress progress);
    ~TMsgImport();
    TMsgImport(const TMsgImport&) = delete;
    TMsgImport& operator=(const TMsgImport&) = delete;

    // Stores one MIME source into `folderID`; `date` is the date the source gives beside the text
    // (0 for none); `origin` names it in the list of damaged messages.
    void ImportOneMessage(std::int32_t folderID, const AnsiString& source, TDateTime date, const AnsiString& origin);

    // Every "*.eml" file (any case) of `directory`, in name order; directory links are not
    // followed. With `withSubFolders` each sub-directory goes into the child folder of its name,
    // found or created, the same way down.
    void ImportEmlTree(std::int32_t folderID, const std::filesystem::path& directory, bool withSubFolders);
    void ImportEmlFolder(std::int32_t folderID, const std::filesystem::path& directory);

    // Every message of the mbox file, read through a 64 KB buffer.
    void ImportMbox(std::int32_t folderID, const std::filesystem::path& file);
    // One message of an mbox file: skipped when marked deleted, else stored with the date of its
    // "From " line.
    void ImportMboxMessage(std::int32_t folderID, const TMboxMessage& message, const AnsiString& fileName);

    // Every message of one Outlook Express folder of the store in `storeFolder`.
    void ImportOutlookExpress(std::int32_t folderID, const std::filesystem::path& storeFolder,
                              const Toe5_FolderInfo& folder);

    // Every message of one mail folder of a personal-folders file, built into a MIME source from
    // its texts, bodies and attachments. `relink` (may be empty) carries case links over; when it
    // fails, `goOn` decides whether the run goes on ("Importazione e-mail interrotta da utente").
    void ImportOutlook(std::int32_t folderID, TsxMAPI_Folder& folder, const TOutlookRelink& relink,
                       const TOutlookGoOn& goOn);

    [[nodiscard]] const TImportCounters& counters() const { return m_counters; }
    [[nodiscard]] const TImportTimings& timings() const { return m_timings; }

private:
    void progress(int total);
    // The public steps run their work through guarded(): whatever was decoded is written before
    // they return or pass an error on.
    template <typename F>
    void guarded(F&& work);
    // Hands the decoded messages on as a batch, once the batch before it is written.
    void flushPending();
    // Waits for the batch handed on and writes its rows; its failure ends the run.
    void finishInFlight();
    void importOne(std::int32_t folderID, const AnsiString& source, TDateTime date, const AnsiString& origin);
    // `chosen` is the folder the user chose: links are followed only to files inside it.
    void importEmlTree(std::int32_t folderID, const std::filesystem::path& directory, bool withSubFolders, int depth,
                       const std::filesystem::path& chosen);
    void importEmlFolder(std::int32_t folderID, const std::filesystem::path& directory,
                         const std::filesystem::path& chosen);
    void importMbox(std::int32_t folderID, const std::filesystem::path& file);
    void importMboxMessage(std::int32_t folderID, const TMboxMessage& message, const AnsiString& fileName);
    void importOutlookExpress(std::int32_t folderID, const std::filesystem::path& storeFolder,
                              const Toe5_FolderInfo& folder);
    // Decoding, dates, marks and account of a source already in `m_msg` / `m_idMsg`.
    void importOutlook(std::int32_t folderID, TsxMAPI_Folder& folder, const TOutlookRelink& relink,
                       const TOutlookGoOn& goOn);
    void storeDecoded(std::int32_t folderID, bool keepAddresses = false);
    void noteDamaged(const AnsiString& origin);
    [[nodiscard]] TDateTime serverNow();

    struct Impl;
    std::unique_ptr<Impl> d;
    TMySQLClient* m_conn;
    TArAccount m_accounts;
    TImportMarks m_marks;
    TImportProgress m_progress;
    TImportCounters m_counters;
    TImportTimings m_timings;
    int m_index = 0;
};

} // namespace orv::mail
