#pragma once

// Filing messages of the program into the document register of a Lumaq archive: the message's
// date, description and default sub-folder, the link columns of its row in Messaggi, the
// interactive link (through the document dialog, reached by an interface so that the logic runs
// without windows) and the link without dialog used when old links are converted. Texts are
// Windows-1252 bytes; archive and documents folders are written the Windows way.

#include "BFSMsg.h"
#include "DateTime.h"
#include "Errors.h"
#include "LumaqLib.h"

#include <cstdint>
#include <filesystem>
#include <vector>

class QWidget;

// ---- the message as a document -------------------------------------------------------------------

// The message's date: DTRxTx for a fax or an SMS; for an e-mail DTCreato when it reads as a date,
// else DTRxTx. 0 when none reads.
[[nodiscard]] TDateTime GetMsgDate(const TBFSMsg& Msg);
// The description of the document that stands for the message (for one recipient of a fax or an
// SMS).
[[nodiscard]] AnsiString GetMsgDescrText(const TBFSMsg& Msg, const AnsiString& Recipient);
// "\Fax\yyyy", "\SMS\yyyy" or "\E-mail\yyyy" by the year of GetMsgDate.
[[nodiscard]] AnsiString GetMsgYearFolder(const TBFSMsg& Msg);
// "1" e-mail, "2" fax, "3" SMS; empty for drafts and any other kind.
[[nodiscard]] AnsiString DocKindOfMsg(const TBFSMsg& Msg);

// The file name a document gets from its description: MakeSafeFileName of it, without trailing dots
// and blanks, at most `maxLength` bytes with `extension` (".tif", kept from the stored name when a
// linked document is saved again) behind; never empty, "." or "..".
inline constexpr std::size_t docFileNameMaxLength = 110;
[[nodiscard]] AnsiString DocFileNameOf(const AnsiString& Description, const AnsiString& Extension = {});
// The extension of a stored name (".tif"), empty when it has none.
[[nodiscard]] AnsiString DocFileExtension(const AnsiString& Name);

// ---- link columns --------------------------------------------------------------------------------

// Sets (or with empty values clears) LumaqIDDB, LumaqIDPra and LumaqIDLQ of message MsgID.
void SetMsgLumaqIDs(std::int32_t MsgID, const AnsiString& IDDB, const AnsiString& IDPra, const AnsiString& LinkID);

// ---- the sub-folder of a document ------------------------------------------------------------------

// Creates DocFolder + Folder (Folder below the documents folder, beginning with "\") with its missing
// parents, staying inside the documents folder. A folder that cannot be created is reported with
// "Impossibile creare la cartella "<D>"" (shown at once); false with "Cartella "<D>" non esistente:
// impossibile completare l'operazione" when it does not exist afterwards.
[[nodiscard]] bool EnsureDocSubFolder(const AnsiString& DocFolder, const AnsiString& Folder, AnsiString& Error,
                                      QWidget* Owner = nullptr);

// ---- the document dialog behind an interface -------------------------------------------------------

enum class TEditDocResult { OK, Yes, Cancel };

struct TEditDocOutput {
    TStringList Paths, IDDBs;
    AnsiString ArchivePath;   // the chosen archive folder
    AnsiString DocFolder;     // its documents folder, without trailing delimiter
    TDCMRec NewRec, OrigRec;
};

class IEditDocDialog {
public:
    virtual ~IEditDocDialog() = default;
    // The modal link dialog on the message's link columns; MsgDate is "yyyymmdd" or empty.
    virtual TEditDocResult EditDocDialog(const AnsiString& LumaqIDDB, const AnsiString& LumaqIDPra,
                                         const AnsiString& LumaqIDLQ, const AnsiString& MsgDate, bool Sent,
                                         QWidget* Owner, TEditDocOutput& Out) = 0;
};

// ---- linking and archiving ---------------------------------------------------------------------

// Links the message through the dialog: one document per destination (one for MsgTo when the list
// is empty), LinkIDs one entry per destination. False with Error (empty when only cancelled).
bool CollegaMsgPratica(const TBFSMsg& Msg, const std::vector<AnsiString>& Destinations, const AnsiString& WindowText,
                       AnsiString& Error, std::vector<AnsiString>& LinkIDs, QWidget* Owner, IEditDocDialog& Dialog);

// Files the message without dialog into its case (LumaqIDDB, LumaqIDPra) of the archive at
// ArchivePath. DocFolder is that archive's documents folder (as GetArchiviList gives it, PRMXPATHS
// honoured), under which the year folder is created. Studio is an office code or empty.
bool ArchiviaMsgInPratica(const TBFSMsg& Msg, const AnsiString& ArchivePath, const AnsiString& DocFolder,
                          AnsiString& Error, const AnsiString& WindowText, const AnsiString& Studio);

// Sets the creation date of the document linked by LumaqIDLQ to the message's date.
bool AggiornaDataDocPratica(const TBFSMsg& Msg, const AnsiString& ArchivePath, AnsiString& Error);

// ---- preferences of the link dialog (LQStart.INI, [ParametriGenerali]) --------------------------------

inline constexpr const char* lqDefaultFolderText = "<cartella predefinita>";

struct TLQMailPrefs {
    AnsiString DBPath;
    bool DBPathSave = false;
    AnsiString Studio;           // codes right-padded to 3 when not blank
    bool StudioSave = false;
    AnsiString Motivo;
    bool MotivoSave = false;
    AnsiString Operatore;
    bool OperatoreSave = false;
    AnsiString FolderSaveTipo;   // "N" none, "U" last used, anything else the default folder
    AnsiString FolderIn;         // last sub-folder for received messages
    AnsiString FolderOut;        // for sent ones
};

// The sub-folder policy as the dialog's list item: 0 default folder, 1 none, 2 last used.
[[nodiscard]] int LQFolderPolicyItem(const AnsiString& Tipo);
[[nodiscard]] AnsiString LQFolderPolicyText(int Item);

// Reads the preferences when the start INI exists (false and defaults otherwise, or when it cannot be
// read).
bool ReadLQMailPrefs(const std::filesystem::path& Ini, TLQMailPrefs& Prefs);
// Writes them when the start INI exists (a missing one is never created); false when it does not.
// Keys are deleted as the dialog's rules say; the remembered folders are written only with "U".
// Raises EOrvanto when the file cannot be written.
bool WriteLQMailPrefs(const std::filesystem::path& Ini, const TLQMailPrefs& Prefs);
