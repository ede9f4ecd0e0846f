#pragma once

#include "MsgImport.h"

#include <cstdint>
#include <filesystem>

class TMySQLClient;

// Fax files from the disk into one folder: each TIFF file becomes one Fax row holding its bytes and
// one fax message pointing to it. Only files named ".tif" or ".tiff" (any case) are taken, and only
// when they are readable TIFF images: anything else under that name is skipped and counted as
// damaged (the summary names how many), empty files are skipped silently; a file too large for one
// statement of the database is skipped and named in the summary. Any other error (a file
// or folder that cannot be read, the database) ends the run with what was imported so far kept.
namespace orv::mail {

// A fax file larger than this is skipped as not valid: a Fax row goes to the server in one
// statement, escaped to up to twice its size.
inline constexpr std::uintmax_t MaxFaxFileBytes = std::uintmax_t{256} << 20;

// How the imported faxes are marked: sent/received letter, in elaboration (outbox), read-only
// (all but the outbox).
struct TFaxImportMarks {
    AnsiString RecvdSent;
    bool InElaborazione = false;
    bool ReadOnly = true;
};
// The marks for a target of folder kind `kind` (Cartelle.Tipo) with sent/received choice `index`.
[[nodiscard]] TFaxImportMarks FaxImportMarks(char kind, int recvdSentIndex);

// True for a name ending in ".tif" or ".tiff", in any case.
[[nodiscard]] bool HasFaxExtension(const std::filesystem::path& file);

// "Importato 1 fax" / "Importati <n> fax", where, how many files were not valid, and which were too
// large for the database or lay outside the chosen folder.
[[nodiscard]] AnsiString FaxImportSummaryText(const TImportCounters& counters, const AnsiString& targetPath,
                                              bool withSubFolders);
// The question before a run.
[[nodiscard]] AnsiString FaxImportConfirmText(const AnsiString& source, const AnsiString& targetPath,
                                              bool withSubFolders);

// One fax import run.
class TFaxImport {
public:
    // `accounts` are the target's fax accounts (the first one marks the messages); `progress` is
    // called before each file found (total -1) and may raise to stop the run.
    TFaxImport(TMySQLClient* conn, TArAccount accounts, TFaxImportMarks marks, TImportProgress progress);

    void ImportFaxFile(std::int32_t folderID, const std::filesystem::path& file);
    void ImportFaxFolder(std::int32_t folderID, const std::filesystem::path& directory);
    void ImportFaxTree(std::int32_t folderID, const std::filesystem::path& directory, bool withSubFolders);

    [[nodiscard]] const TImportCounters& counters() const { return m_counters; }

private:
    void noteInvalid(const std::filesystem::path& file);
    // `chosen` is the folder the user chose: links are followed only to files inside it.
    void importFaxTree(std::int32_t folderID, const std::filesystem::path& directory, bool withSubFolders,
                       int depth, const std::filesystem::path& chosen);
    void importFaxFolder(std::int32_t folderID, const std::filesystem::path& directory,
                         const std::filesystem::path& chosen);

    TMySQLClient* m_conn;
    TArAccount m_accounts;
    TFaxImportMarks m_marks;
    TImportProgress m_progress;
    TImportCounters m_counters;
    int m_index = 0;
};

} // namespace orv::mail
