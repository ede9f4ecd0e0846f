/*
 * Goes through the messages linked to a case and files each as a document, or brings the date of
 * the linked documents up to date when no message with a blank document is found. The kind of run
 * is settled once before the loop, so one run never mixes the two. The lists filled by
 * GetArchiviList are matched by index: archiveOf turns a message's archive id into the position
 * used for its path and document folder.
 */
#include "LumaqLinkConversion.h"

#include "BFSMsg.h"
#include "MessageRow.h"
#include "MySqlLayer.h"
#include "TextChars.h"

#include <optional>
#include <string>
#include <vector>

namespace orv::mainwin {

namespace {

// The archive a message names, by id without regard to case.
std::optional<std::size_t> archiveOf(const std::vector<AnsiString>& iddbs, const AnsiString& iddb)
{
    // Both ids are trimmed, so padding on either side does not prevent a match. With duplicate ids
    // the lowest index wins.
    const AnsiString wanted = orv::chars::trim(iddb);
    for (std::size_t i = 0; i < iddbs.size(); ++i)
        if (orv::chars::sameText1252(orv::chars::trim(iddbs[i]), wanted))
            return i;
    return std::nullopt;
}

// The archive's data folder, as the case-file library names it: the archive folder, its delimiter
// and "Dati", with the delimiter the table names are appended to.
AnsiString dataFolderOf(const AnsiString& archivePath)
{
    AnsiString folder = archivePath;
    // "C:\LQ" and "C:\LQ\" both end as "C:\LQ\Dati\". An empty path gets no leading delimiter and
    // gives "Dati\".
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/')
        folder += '\\';
    return folder + "Dati\\";
}

// The office code filed with the documents of an archive: its only office, else none.
AnsiString firmCodeOf(orv::services::ICaseFileLink& link, const AnsiString& archivePath)
{
    std::vector<orv::services::TCaseCodeTable> tables{{"STUDI", "STD", {}, {}}};
    bool respRequired = false;
    AnsiString error;
    // A failed load gives an empty code, as do no offices or several, and the run goes on without
    // one.
    if (!link.LoadArchivioTabs(dataFolderOf(archivePath), respRequired, error, tables))
        return {};
    return tables.front().Codes.size() == 1 ? tables.front().Codes.front() : AnsiString();
}

} // namespace

AnsiString LumaqConvertStatusText(bool verification, std::size_t index, std::size_t count)
{
    return AnsiString(verification ? "Verifica messaggio " : "Conversione messaggio ") + std::to_string(index) +
           " di " + std::to_string(count) + " in corso...";
}

AnsiString LumaqConvertFailedText(std::size_t index, std::size_t count, const AnsiString& error)
{
    return "Messaggio " + std::to_string(index) + " di " + std::to_string(count) + "\r\n\r\n" + error;
}

TLumaqConversion ConvertLumaqLinks(TMySQLClient* conn, orv::services::ICaseFileLink& link,
                                   const AnsiString& parentHwnd, const TLumaqConvertProgress& progress)
{
    TLumaqConversion result;
    std::vector<AnsiString> paths, docFolders, iddbs, rejected, reasons;
    link.GetArchiviList(paths, docFolders, iddbs, rejected, reasons);
    if (iddbs.empty()) {
        result.NoArchives = true;
        return result;
    }
    std::vector<orv::store::TCaseMessage> msgs = orv::store::readCaseMessages(conn, orv::store::TCaseDocument::Blank);
    if (msgs.empty()) {
        result.Verification = true;
        msgs = orv::store::readCaseMessages(conn, orv::store::TCaseDocument::Named);
    }
    result.Count = msgs.size();
    std::optional<std::size_t> previous;
    AnsiString firmCode;
    for (std::size_t i = 0; i < msgs.size(); ++i) {
        const orv::store::TCaseMessage& row = msgs[i];
        if (progress)
            progress(result.Verification, i + 1, msgs.size());
        const auto at = archiveOf(iddbs, row.Msg.LumaqIDDB);
        // A message passed over is no failure: it stays in Count and uses up its index. The size
        // test keeps *at valid for paths below.
        if (!at || *at >= paths.size())
            continue;
        AnsiString error;
        bool ok = false;
        if (result.Verification) {
            ok = link.AggiornaDataDocPratica(row.Msg, paths[*at], error);
        } else {
            // The office code is loaded again only when the archive differs from that of the last
            // message converted: archives 0, 0, 1 cost two loads. previous starts empty, so the
            // first message loads it.
            if (previous != at) {
                firmCode = firmCodeOf(link, paths[*at]);
                previous = at;
            }
            const AnsiString docFolder = *at < docFolders.size() ? docFolders[*at] : AnsiString();
            ok = link.ArchiviaMsgInPratica(row.Msg, paths[*at], docFolder, error, parentHwnd, firmCode);
        }
        // The index is stored from 1 because 0 means that no message failed. Nothing here undoes
        // the messages handled before this one.
        if (!ok) {
            result.FailedAt = i + 1;
            result.Error = error;
            result.FailedMsgID = row.Msg.ID;
            result.FailedFolder = row.IDCartella;
            break;
        }
    }
    return result;
}

} // namespace orv::mainwin
