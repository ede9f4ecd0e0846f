#pragma once

// The registry's case-file link served from memory for the conversion of old links: the archives of
// "this computer", the office codes of each archive's data folder, and filing or date updates that
// succeed unless a message is named to fail. Every call is recorded. Tests register it in their
// AppServices (CaseFileLink) or hand it over directly.

#include "ICaseFileLink.h"
#include "BFSMsg.h"
#include "Errors.h"

#include <cstdint>
#include <map>
#include <vector>

namespace orv::test {

class CaseFileLinkDouble : public orv::services::ICaseFileLink {
public:
    struct Archive {
        AnsiString path, docFolder, iddb;
    };
    // What a filing or a date update was handed.
    struct Call {
        std::int32_t msgID = 0;
        AnsiString archivePath, docFolder, parentHwnd, studio;
        TBFSMsg msg;
    };

    std::vector<Archive> archives;
    // Office codes by data folder (the "STUDI" table); a folder not named fails to load.
    std::map<AnsiString, std::vector<AnsiString>> offices;
    // Messages whose filing or date update fails, with the text they fail with.
    std::map<std::int32_t, AnsiString> failures;

    std::vector<Call> filed;
    std::vector<Call> dated;
    std::vector<AnsiString> tablesRead;

    bool CollegaMsgPratica(TBFSMsg&, const std::vector<AnsiString>&, const AnsiString&, AnsiString&,
                           std::vector<AnsiString>&, QWidget*) override
    {
        return false;
    }
    bool ArchiviaMsgInPratica(const TBFSMsg& msg, const AnsiString& archivePath, const AnsiString& docFolder,
                              AnsiString& errorText, const AnsiString& parentHwnd, const AnsiString& studio) override
    {
        filed.push_back({msg.ID, archivePath, docFolder, parentHwnd, studio, msg});
        return outcome(msg.ID, errorText);
    }
    bool AggiornaDataDocPratica(const TBFSMsg& msg, const AnsiString& archivePath, AnsiString& errorText) override
    {
        dated.push_back({msg.ID, archivePath, {}, {}, {}, msg});
        return outcome(msg.ID, errorText);
    }
    void GetArchiviList(std::vector<AnsiString>& paths, std::vector<AnsiString>& docFolders,
                        std::vector<AnsiString>& iddbs, std::vector<AnsiString>& rejIddbs,
                        std::vector<AnsiString>& rejReasons) override
    {
        paths.clear();
        docFolders.clear();
        iddbs.clear();
        rejIddbs.clear();
        rejReasons.clear();
        for (const Archive& a : archives) {
            paths.push_back(a.path);
            docFolders.push_back(a.docFolder);
            iddbs.push_back(a.iddb);
        }
    }
    bool LoadArchivioTabs(const AnsiString& dataFolder, bool& respRequired, AnsiString& errorText,
                          std::vector<orv::services::TCaseCodeTable>& tables) override
    {
        tablesRead.push_back(dataFolder);
        respRequired = false;
        const auto found = offices.find(dataFolder);
        if (found == offices.end()) {
            errorText = "Archivio non leggibile";
            return false;
        }
        for (orv::services::TCaseCodeTable& t : tables)
            if (t.TableName == "STUDI") {
                t.Codes = found->second;
                t.Descrs.assign(found->second.size(), "Studio");
            }
        return true;
    }
    bool DeleteDCMRec(const AnsiString&, const AnsiString&, const std::vector<AnsiString>&,
                      const std::vector<AnsiString>&, const AnsiString&, AnsiString&) override
    {
        return false;
    }
    AnsiString GetMsgLinkText(const AnsiString&, const AnsiString&) override { return {}; }
    bool SplitDocLinkID(const AnsiString&, AnsiString&, AnsiString&) override { return false; }

private:
    bool outcome(std::int32_t msgID, AnsiString& errorText) const
    {
        const auto failing = failures.find(msgID);
        if (failing == failures.end())
            return true;
        errorText = failing->second;
        return false;
    }
};

} // namespace orv::test
