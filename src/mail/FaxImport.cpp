/*
 * Turns TIFF files on disk into fax messages of a store folder and words the question and the
 * summary around a run. The tree walk handles a folder's own files first and then descends into
 * its sub-directories. Each file passes a size check, is read, decoded on trial, stored as a
 * document row and then given the message row that points to it. The counters and the progress
 * index are members, so they add up over all folders, and over repeated calls on the same object.
 */
#include "FaxImport.h"

#include "BXTiffLib.h"
#include "ImportFiles.h"
#include "MessageRow.h"
#include "MessageStore.h"
#include "MySqlLayer.h"
#include "TextChars.h"

namespace orv::mail {

namespace {

namespace fs = std::filesystem;

// The account name a fax message carries: the line's organisation, else its number, else "-".
AnsiString faxAccountName(const TArAccountEle& account)
{
    if (!orv::chars::isBlankText(account.Nome))
        return account.Nome;
    if (!orv::chars::isBlankText(account.Indirizzo))
        return account.Indirizzo;
    return "-";
}

bool hasTiffSignature(std::string_view bytes)
{
    // The explicit length 4 is needed because both signatures contain a NUL byte: built from the
    // bare literal, the view of "MM\0*" would end after "MM". Input shorter than four bytes
    // compares unequal.
    return bytes.substr(0, 4) == std::string_view("II*\0", 4) || bytes.substr(0, 4) == std::string_view("MM\0*", 4);
}

// Only bytes that the fax viewer and the printing can show become a fax.
bool isReadableTiff(std::string_view bytes)
{
    // The cheap signature test keeps other bytes away from the decoder. The decoded image is
    // dropped; only the success and the page count matter here.
    if (!hasTiffSignature(bytes))
        return false;
    int pages = 0;
    orv::fax::TBXTiffImg img;
    return orv::fax::LoadTiffImg(bytes, pages, img) && pages > 0;
}

} // namespace

TFaxImportMarks FaxImportMarks(char kind, int recvdSentIndex)
{
    TFaxImportMarks marks;
    marks.RecvdSent = RecvdSentLetter(recvdSentIndex);
    // Kind 'O' gives a fax in elaboration that stays editable; any other kind gives the reverse,
    // so the two flags are never equal.
    marks.InElaborazione = kind == 'O';
    marks.ReadOnly = kind != 'O';
    return marks;
}

bool HasFaxExtension(const fs::path& file)
{
    const std::string ext = file.extension().string();
    return orv::chars::sameTextAscii(ext, ".tif") || orv::chars::sameTextAscii(ext, ".tiff");
}

AnsiString FaxImportSummaryText(const TImportCounters& counters, const AnsiString& targetPath, bool withSubFolders)
{
    // Only a count of exactly 1 takes the singular, so an empty run reads "Importati 0 fax". Each
    // bracketed part appears only when its counter is above zero.
    AnsiString text = counters.Imported == 1 ? AnsiString("Importato 1 fax")
                                             : "Importati " + std::to_string(counters.Imported) + " fax";
    text += ImportedWhereText(targetPath, withSubFolders);
    if (counters.Damaged > 0)
        text += " (" + std::to_string(counters.Damaged) + " file non validi ignorati)";
    if (counters.TooLarge > 0)
        text += " (" + std::to_string(counters.TooLarge) + " file troppo grandi per il database, non importati: " +
                ImportNamesText(counters.TooLarge, counters.TooLargeNames) + ")";
    if (counters.Skipped > 0)
        text += " (" + std::to_string(counters.Skipped) + " file fuori dalla cartella scelta o non regolari ignorati: " +
                ImportNamesText(counters.Skipped, counters.SkippedNames) + ")";
    return text;
}

AnsiString FaxImportConfirmText(const AnsiString& source, const AnsiString& targetPath, bool withSubFolders)
{
    return ImportConfirmText(source, targetPath, withSubFolders, "fax");
}

TFaxImport::TFaxImport(TMySQLClient* conn, TArAccount accounts, TFaxImportMarks marks, TImportProgress progress)
    : m_conn(conn), m_accounts(std::move(accounts)), m_marks(std::move(marks)), m_progress(std::move(progress))
{
}

void TFaxImport::noteInvalid(const fs::path& file)
{
    NoteImportName(m_counters.Damaged, m_counters.DamagedNames, "\"" + ShownPath(file) + "\"");
}

void TFaxImport::ImportFaxFile(std::int32_t folderID, const fs::path& file)
{
    // The size is tested before reading because ReadImportFile raises for a file over the bound,
    // which would end the run instead of skipping one file. A file of exactly MaxFaxFileBytes
    // passes. If the size cannot be read, the reading below decides.
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    if (!ec && size > MaxFaxFileBytes) {
        noteInvalid(file);
        return;
    }
    const AnsiString bytes = ReadImportFile(file, MaxFaxFileBytes);
    // This must come before the TIFF test, which would count an empty file as damaged.
    if (bytes.empty())
        return;
    if (!isReadableTiff(bytes)) {
        noteInvalid(file);
        return;
    }
    // The document goes in first because the message row needs its ID. FaxRowTooLarge is a special
    // return value, not an ID, and has to be sorted out before the ID is used.
    const std::int32_t faxID = AppendFaxTIFF(m_conn, bytes);
    if (faxID == FaxRowTooLarge) {
        NoteImportName(m_counters.TooLarge, m_counters.TooLargeNames, "\"" + ShownPath(file) + "\"");
        return;
    }
    if (faxID == 0)
        return;
    try {
        const std::int32_t msgID = NextCounter(m_conn, "LastID_Msg");
        orv::store::TNewFaxRow row;
        row.FolderID = folderID;
        if (!m_accounts.empty()) {
            row.AccountID = m_accounts.front().ID;
            // The account is our side of the fax: the recipient when received ("R"), the sender
            // when sent ("S"). With another letter both names stay empty, though the account ID is
            // still set.
            if (m_marks.RecvdSent == "R")
                row.MsgTo = faxAccountName(m_accounts.front());
            else if (m_marks.RecvdSent == "S")
                row.MsgFrom = faxAccountName(m_accounts.front());
        }
        row.InElaborazione = m_marks.InElaborazione;
        row.ReadOnly = m_marks.ReadOnly;
        row.FaxID = faxID;
        row.RecvdSent = m_marks.RecvdSent;
        orv::store::insertFaxRow(m_conn, msgID, row);
    } catch (const EOrvanto&) {
        // The document row is no use without its message.
        DeleteUnusedFax(m_conn, faxID, 0, {});
        // Rethrowing ends the run and skips the increment below, so Imported counts only faxes
        // that have both rows.
        throw;
    }
    ++m_counters.Imported;
}

void TFaxImport::ImportFaxFolder(std::int32_t folderID, const fs::path& directory)
{
    importFaxFolder(folderID, directory, directory);
}

void TFaxImport::importFaxFolder(std::int32_t folderID, const fs::path& directory, const fs::path& chosen)
{
    const TDirectoryEntries entries = ListImportDirectory(directory, chosen);
    // Skipped entries count only if their name looks like a fax; other links or devices in the
    // folder would just clutter the summary.
    for (const fs::path& skipped : entries.skipped)
        if (HasFaxExtension(skipped))
            NoteImportName(m_counters.Skipped, m_counters.SkippedNames, "\"" + ShownPath(skipped) + "\"");
    for (const fs::path& file : entries.files) {
        if (!HasFaxExtension(file))
            continue;
        // The callback gets the number of fax files begun before this one, 0 for the first. It
        // runs before the file is touched, so raising here leaves nothing half imported.
        if (m_progress)
            m_progress(m_index, -1);
        ++m_index;
        ImportFaxFile(folderID, file);
    }
}

void TFaxImport::ImportFaxTree(std::int32_t folderID, const fs::path& directory, bool withSubFolders)
{
    // The start directory is passed twice: the first changes with each level, while the last stays
    // fixed as the boundary for links.
    importFaxTree(folderID, directory, withSubFolders, 0, directory);
}

void TFaxImport::importFaxTree(std::int32_t folderID, const fs::path& directory, bool withSubFolders, int depth,
                               const fs::path& chosen)
{
    // Checked before the directory is read, so a folder past the limit imports nothing of its own.
    CheckImportFolderDepth(directory, depth);
    importFaxFolder(folderID, directory, chosen);
    if (!withSubFolders)
        return;
    // The store folder is found or created for each sub-directory before its content is looked at,
    // so one without faxes gets a folder too. The loop variable's binding keeps the temporary
    // listing alive during the recursion.
    for (const fs::path& sub : ListImportDirectory(directory, chosen).directories)
        importFaxTree(ImportChildFolder(m_conn, folderID, sub), sub, true, depth + 1, chosen);
}

} // namespace orv::mail
