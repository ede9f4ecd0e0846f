#pragma once

// Exporting the selected messages of the main window's list as numbered files ("000001.eml",
// "000002.tiff", "000003.txt" ...) into a folder: which messages each command keeps, its texts, and
// the run itself, with a progress report that can stop it.

#include "Errors.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

class TMySQLClient;

namespace orv::mainwin {

enum class TExportKind { EMail, Fax, SMS };

// Whether the export of `kind` takes a message of MsgTipo `msgTipo` (e-mail: 'P' and drafts 'B';
// fax: 'F'; SMS: 'S' and drafts 'U').
[[nodiscard]] bool ExportTakes(TExportKind kind, char msgTipo) noexcept;

// The messages of `ids` the export of `kind` takes and the current user may read, in their order.
// Rights are decided for every row (also the rows the list never showed).
[[nodiscard]] std::vector<std::int32_t> ExportableMessages(TMySQLClient* conn, TExportKind kind,
                                                           const std::vector<std::int32_t>& ids);

// "Nessun messaggio di posta elettronica selezionato da esportare." and its fax and SMS twins.
[[nodiscard]] AnsiString ExportNothingText(TExportKind kind);
// The confirmation asked before `count` messages of the node `pathText` go to `folder`.
[[nodiscard]] AnsiString ExportQuestion(TExportKind kind, std::size_t count, const AnsiString& pathText,
                                        const AnsiString& folder);
// The status line while message `index` (1-based) of `count` is written.
[[nodiscard]] AnsiString ExportStatusText(std::size_t index, std::size_t count);
// The name of the `index`th file (1-based): six digits, zero-filled, and the kind's extension.
[[nodiscard]] AnsiString ExportFileName(TExportKind kind, std::size_t index);

struct TExportResult {
    std::size_t Written = 0;     // files written
    std::size_t PassedOver = 0;  // faxes whose pages could not be joined or written
};
// The closing report: the files written into `folder`, and how many faxes were passed over.
[[nodiscard]] AnsiString ExportDoneText(TExportKind kind, const TExportResult& result, const AnsiString& folder);

// Called before each message with its 1-based index and the count.
using TExportProgress = std::function<void(std::size_t index, std::size_t count)>;

// Writes message ids[i] as file ExportFileName(kind, i + 1) in `folder`, creating or replacing it:
// an e-mail's stored text, a fax's cover, document and attachments as one multi-page TIFF, an
// SMS as a text file. A fax whose pages cannot be joined or written is passed over. Database and
// file errors raise EOrvanto; the files written before stay.
TExportResult ExportMessages(TMySQLClient* conn, TExportKind kind, const std::vector<std::int32_t>& ids,
                             const std::filesystem::path& folder, const TExportProgress& progress = {});

} // namespace orv::mainwin
