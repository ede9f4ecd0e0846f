#pragma once

// The link to the case-file archives: linking, filing and unlinking messages and their documents.

#include "AnsiString.h"
#include "BFSMsg.h"

#include <vector>

class QWidget;

namespace orv::services {

// One code table of a Lumaq archive (offices "STUDI"/"STD", persons "OPERATOR"/"OPR", document types
// "MOTIVAGE"/"MTA"): the table and field prefix asked for, the codes and descriptions read.
struct TCaseCodeTable {
    AnsiString TableName;
    AnsiString Prefix;
    std::vector<AnsiString> Codes;
    std::vector<AnsiString> Descrs;
};

class ICaseFileLink {
public:
    virtual ~ICaseFileLink() = default;
    // Links the message (kind "F", "P" or "S") to a case file through the case-link dialog; one
    // link ID per destination (one when none). False with the reason (empty when cancelled).
    virtual bool CollegaMsgPratica(TBFSMsg& msg, const std::vector<AnsiString>& destinations,
                                   const AnsiString& parentHwnd, AnsiString& errorText,
                                   std::vector<AnsiString>& linkIDs, QWidget* owner) = 0;
    // Files the message into its case (LumaqIDDB, LumaqIDPra) without a dialog; `docFolder` is the
    // archive's documents folder as GetArchiviList gives it; `studio` an office code or empty.
    virtual bool ArchiviaMsgInPratica(const TBFSMsg& msg, const AnsiString& archivePath, const AnsiString& docFolder,
                                      AnsiString& errorText, const AnsiString& parentHwnd,
                                      const AnsiString& studio) = 0;
    // Sets the date of the document linked by LumaqIDLQ to the message's date.
    virtual bool AggiornaDataDocPratica(const TBFSMsg& msg, const AnsiString& archivePath, AnsiString& errorText) = 0;
    // The archives of this computer: usable ones (folder, documents folder, id) and rejected ones.
    virtual void GetArchiviList(std::vector<AnsiString>& paths, std::vector<AnsiString>& docFolders,
                                std::vector<AnsiString>& iddbs, std::vector<AnsiString>& rejIddbs,
                                std::vector<AnsiString>& rejReasons) = 0;
    // Fills the code tables named in `tables` from the archive's data folder.
    virtual bool LoadArchivioTabs(const AnsiString& dataFolder, bool& respRequired, AnsiString& errorText,
                                  std::vector<TCaseCodeTable>& tables) = 0;
    // Removes a document and its file from the register of the archive with id `iddb`.
    virtual bool DeleteDCMRec(const AnsiString& iddb, const AnsiString& dcmid, const std::vector<AnsiString>& paths,
                              const std::vector<AnsiString>& iddbs, const AnsiString& parentHwnd,
                              AnsiString& errorText) = 0;
    // The display text of the document a message is linked to.
    virtual AnsiString GetMsgLinkText(const AnsiString& iddb, const AnsiString& dcmid) = 0;
    // Splits an 18-character link id into archive id and document key; false otherwise.
    virtual bool SplitDocLinkID(const AnsiString& linkID, AnsiString& iddb, AnsiString& dcmid) = 0;
    // Writes document `dcmid` of archive `iddb` (at `archivePath`) back as an e-mail document named
    // after its description, so that a message imported with its link keeps it. False with the reason.
    virtual bool RelinkEMailDocument(const AnsiString& iddb, const AnsiString& dcmid, const AnsiString& archivePath,
                                     const std::vector<AnsiString>& paths, const std::vector<AnsiString>& iddbs,
                                     AnsiString& errorText)
    {
        (void)iddb, (void)dcmid, (void)archivePath, (void)paths, (void)iddbs;
        errorText = "Collegamento alle pratiche non disponibile.";
        return false;
    }
};

} // namespace orv::services
