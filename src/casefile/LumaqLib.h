#pragma once

// The one door into the archives of the case-file product Lumaq: the list of archives on this
// computer, their code tables and cases, and the document register (table DOCUMENT) that messages
// are filed into. Every routine opens the archive it needs and closes it again before it returns,
// also when an exception passes through. Texts are Windows-1252 bytes; archive folders are written
// the Windows way (the path map of the machine settings finds them here). Routines with an Error
// argument leave it empty on success and put an Italian message in it otherwise; failures of the
// table engine (damaged files, missing fields) are raised as they are.

#include "CaseText.h"
#include "Errors.h"
#include "KTTypes.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class KTClock;
class TOutlookItem;

using TStringList = std::vector<AnsiString>;
using TLQDatabase = std::unique_ptr<TKTDatabase>;

// One document of the register. An empty DCMID means there is no document.
struct TDCMRec {
    AnsiString IDDB;
    AnsiString DCMID;
    AnsiString DCMSTUDIO;
    AnsiString DCMRESP;
    AnsiString DCMFOLDER;        // below the documents folder, beginning with "\"
    AnsiString DCMNOME;
    AnsiString DCMDESCR;
    AnsiString DCMIDPRA;
    AnsiString PraText;          // display text of the case, not stored
    AnsiString DCMMOT;
    AnsiString DCMORIGINE;
    AnsiString DCMDATACR;        // "yyyymmdd"
    AnsiString EMailCRC;         // kept empty
    AnsiString Extra;
    bool FileExists = false;
    bool ExtraFlag = false;
};

// One code table: its name, its field prefix and the codes with their descriptions (parallel).
struct TTabLQ {
    AnsiString TableName;
    AnsiString Prefix;
    TStringList Codes;
    TStringList Descrs;
};
using TArTabLQ = std::vector<TTabLQ>;

// The version of the archives these routines are written for.
inline constexpr const char* lumaqArchiveVersion = "23.3.0";

// ---- archive list and opening ------------------------------------------------------------------

// The start INI of Lumaq: [Lumaq] StartIni of the machine settings when set, else LQStart.INI in
// Lumaq's per-user folder. Worked out once per process (RefreshArchiviList works it out again).
[[nodiscard]] std::filesystem::path GetLQStartIni();
// The valid archives (folder as the INI writes it, documents folder, IDDB) and the rejected ones
// (IDDB as far as it was read, reason), in the order of the INI. Read once per process.
void GetArchiviList(TStringList& Paths, TStringList& DocFolders, TStringList& IDDBs, TStringList& RejIDDBs,
                    TStringList& RejReasons);
// Reads the start INI and the archives again (at login and when a case dialog opens).
void RefreshArchiviList();

void CheckArchivio(const AnsiString& Path, AnsiString& DocFolder, AnsiString& IDDB, AnsiString& Error);
// The archive's database, or none with Error set. A PARMSGEN that cannot be read leaves its error
// in Error and the default documents folder, and the database is returned all the same.
[[nodiscard]] TLQDatabase OpenArchivio(const AnsiString& Path, AnsiString& DataFolder, AnsiString& DocFolder,
                                       AnsiString& Error);
// The archive's database for work on its tables alone: as OpenArchivio, but what PARMSGEN says of
// the documents folder does not concern such work, so Error is left set only when there is none.
[[nodiscard]] TLQDatabase OpenArchivioDati(const AnsiString& Path, AnsiString& DataFolder, AnsiString& Error);
// Path + "\Dati\".
[[nodiscard]] AnsiString GetDataFolder(const AnsiString& Path);
[[nodiscard]] TLQDatabase OpenLQDatabase(const AnsiString& DataFolder, AnsiString& Error);
void CloseLQDatabase(TLQDatabase& Database) noexcept;
// `PathWithoutExtension` is a Windows path (data folder + table name).
[[nodiscard]] TKTTable* OpenLQTable(TKTDatabase* Database, const AnsiString& PathWithoutExtension, AnsiString& Error);
void CloseLQTable(TKTTable*& Table);

// The local path of a folder or file of an archive (Windows-1252, Windows way); none when the path
// map does not reach it.
[[nodiscard]] std::optional<std::filesystem::path> LumaqLocalPath(const AnsiString& windowsPath);
// The local file of a document: documents folder + DCMFOLDER + "\" + DCMNOME. False with
// "Percorso del documento non valido: <path>." when the name is not one plain name, the folder
// climbs out or names a drive or share, or the resolved path (links included) leaves the
// documents folder: both texts come from users of the case-file product and from mail subjects.
[[nodiscard]] bool ResolveDocumentPath(const AnsiString& DocFolder, const AnsiString& Folder, const AnsiString& Name,
                                       std::filesystem::path& Local, AnsiString& Error);

// ---- writing rows ------------------------------------------------------------------------------

// KTLock, tried every 100 ms for 10 s on the lock clock.
[[nodiscard]] bool LockTableRetry(TKTTable* Table);
void UnlockTable(TKTTable* Table);
void AppendStart(TKTTable* CounterTable, TKTTable* Table, const AnsiString& Prefix);
void AppendEnd(TKTTable* Table);
void UpdateStart(TKTTable* Table, const AnsiString& Prefix, bool Reread);
void UpdateEnd(TKTTable* Table);
void MarkDeleted(TKTTable* Table);
// Group + the next value of the counter of Group and Prefix, right-justified in 9. The counter
// table must be locked by the caller.
[[nodiscard]] AnsiString GetNewID(TKTTable* CounterTable, const AnsiString& Group, const AnsiString& Prefix);

// The clock of the lock retries; nullptr restores the real one.
void SetLumaqLockClock(KTClock* clock) noexcept;
inline constexpr std::chrono::milliseconds lumaqLockPause{100};
inline constexpr std::chrono::milliseconds lumaqLockLimit{10000};

// ---- folders ------------------------------------------------------------------------------------

// Archive folders are Windows paths (or local ones written either way).
[[nodiscard]] bool IsLumaqPathSeparator(char c) noexcept;
// `path` with a trailing separator, added only when neither kind ends it already.
[[nodiscard]] AnsiString LumaqWithDelimiter(const AnsiString& path);
// `path` without the separators (of either kind) that end it.
[[nodiscard]] AnsiString LumaqWithoutDelimiter(AnsiString path);

// A code of the studio, reason and operator tables as their 3-place fields hold it: padded with
// spaces on the right; a blank code is no code (empty).
[[nodiscard]] AnsiString LumaqTableCode(const AnsiString& code);

// ---- cases -------------------------------------------------------------------------------------

[[nodiscard]] AnsiString GetPraNumText(const TKTTable* PRATICHE);
// A case number from its parts: the trimmed `first` field, then "/" and each of the others that is
// not blank.
[[nodiscard]] AnsiString JoinPraNumFields(const TKTTable* PRATICHE, const char* first,
                                          std::initializer_list<const char*> others);
[[nodiscard]] AnsiString GetPraticaRecText(const TKTTable* PRATICHE);
[[nodiscard]] bool GetPraStudio(const AnsiString& DataFolder, const AnsiString& PRAID, AnsiString& Studio,
                                AnsiString& Error);

// The display text of a case (GetPraticaText): empty when either id is blank or the case is not
// found; the archive's rejection reason, or "<archivi di Lumaq con ID=<IDDB> non ritrovati>", when
// the archive is not a valid one of this computer. The routine is the core's GetPraticaText
// (CaseText.h), which answers through this source once the start-up has installed it
// (SetCaseTextSource(&lumaqCaseTextSource())); the folder trees' case nodes use the same.
class TLumaqCaseTextSource final : public TCaseTextSource {
public:
    [[nodiscard]] AnsiString GetPraticaText(const AnsiString& IDDB, const AnsiString& PRAID) override;
};
[[nodiscard]] TLumaqCaseTextSource& lumaqCaseTextSource();

// ---- code tables -------------------------------------------------------------------------------

[[nodiscard]] bool LoadArchivioTabs(const AnsiString& DataFolder, bool& RespRequired, AnsiString& Error,
                                    TArTabLQ& Tables);
[[nodiscard]] bool LoadTabLQ(TKTDatabase* Database, const AnsiString& DataFolder, TTabLQ& Tab, AnsiString& Error);

// ---- documents ---------------------------------------------------------------------------------

void GetDocumentoText(const AnsiString& ArchivePath, const AnsiString& DCMID, bool& Found, AnsiString& Text);
void GetMsgLinkText(const AnsiString& IDDB, const AnsiString& DCMID, AnsiString& Text);
bool LoadDCMRec(const AnsiString& IDDB, const AnsiString& DCMID, AnsiString& Error, TDCMRec& Rec,
                const TStringList& IDDBs, const TStringList& Paths);
void FillDCMRec(const AnsiString& IDDB, const AnsiString& DataFolder, const AnsiString& DocFolder, AnsiString& Error,
                TDCMRec& Rec, TKTTable* DOCUMENT, TKTDatabase* Database);
// Kind: "1" e-mail, "2" fax, "3" SMS. A renamed fax or SMS document has its file moved; a failed
// move leaves the row as it was. An e-mail document's old file stays where it is.
[[nodiscard]] bool SaveDCMRec(const AnsiString& ArchivePath, const AnsiString& Kind, const AnsiString& Parent,
                              TDCMRec& Rec, const AnsiString& Stato, const AnsiString& WindowText, AnsiString& Error);
// A document whose e-mail comes back from the mail program's file: loaded and written back into
// its archive as an e-mail document ("1", state "P") named after its description.
[[nodiscard]] bool RelinkEMailDocument(const AnsiString& IDDB, const AnsiString& DCMID, const AnsiString& ArchivePath,
                                       const TStringList& Paths, const TStringList& IDDBs, AnsiString& Error);
// UnlinkOnly must be false: no caller unlinks only.
[[nodiscard]] bool DeleteDCMRec(const AnsiString& IDDB, const AnsiString& DCMID, const TStringList& Paths,
                                const TStringList& IDDBs, bool UnlinkOnly, const AnsiString& WindowText,
                                AnsiString& Error);
[[nodiscard]] bool SetDocDataCreazione(const AnsiString& ArchivePath, const TDCMRec& Rec, AnsiString& Error);
[[nodiscard]] bool HasPrestazioni(const AnsiString& IDDB, const AnsiString& DCMID, const TStringList& Paths,
                                  AnsiString& Error, const TStringList& IDDBs);

// ---- Lumaq's window and link ids ---------------------------------------------------------------

// The window handle in the text Lumaq started us with: 16 hexadecimal digits (any case) whose low
// 32 bits are not 0; none for anything else.
[[nodiscard]] std::optional<std::uint32_t> LumaqWindowHandle(std::string_view WindowText);
inline constexpr unsigned lumaqRegisterChanged = 1174; // the user message Lumaq's window listens for
// Tells Lumaq's window that the register changed. Lumaq's windows do not exist here: the message
// goes to the installed hook, which does nothing unless a test or a bridge installs one.
void NotifyLumaqWindow(const AnsiString& WindowText);
using TLumaqNotifyHook = std::function<void(std::uint32_t handle, unsigned message)>;
void SetLumaqNotifyHook(TLumaqNotifyHook hook);

[[nodiscard]] AnsiString JoinDocLinkID(const AnsiString& IDDB, const AnsiString& DCMID);
// The id of a Lumaq document stored on an item of the mail program's file; empty without one.
[[nodiscard]] AnsiString GetOutlookDocID(const TOutlookItem* Item);
