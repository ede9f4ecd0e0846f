#pragma once

// Office documents (text documents and worksheets) turned into fax data through LibreOffice
// headless: always to PDF, with a private profile in which macros never run, then PostScript from
// the PDF with pdftops where a PostScript file is wanted.

#include "Errors.h"

#include <chrono>
#include <filesystem>

namespace orv::fax {

// A fresh folder of this process's own in the private temporary folder, named <prefix>-XXXXXX,
// removed with everything in it when the object goes. Raises EOrvanto when it cannot be made.
class TWorkFolder {
public:
    explicit TWorkFolder(const char* prefix = "office");
    ~TWorkFolder();
    TWorkFolder(const TWorkFolder&) = delete;
    TWorkFolder& operator=(const TWorkFolder&) = delete;
    [[nodiscard]] const std::filesystem::path& path() const noexcept { return m_path; }

private:
    std::filesystem::path m_path;
};

// How long one LibreOffice or pdftops run may take before it is killed with its children. Tests
// shorten it.
[[nodiscard]] std::chrono::milliseconds& officeTimeout() noexcept;

// The document as PDF in `pdf`. The document is copied into a fresh private work folder under a
// fixed name (so no part of its name reaches LibreOffice's command line), converted there, and the
// folder removed on every way out. Raises EOrvanto with the reason: "soffice" missing, time-out,
// failure, no PDF.
void ConvertOfficeToPdf(const std::filesystem::path& document, const std::filesystem::path& pdf);
// `pdf` as PostScript in `ps` through pdftops. Raises EOrvanto when it fails or writes nothing.
void PdfToPostScript(const std::filesystem::path& pdf, const std::filesystem::path& ps);

// A text document / worksheet printed as PostScript into OutputFile. False without a message when
// the document does not exist; an error box and false when LibreOffice is missing
// ("Applicazione associata al documento <file> non gestita o assente") or the conversion fails.
bool StampaFileDoc(const AnsiString& FileName, const AnsiString& OutputFile);
bool StampaWorkSheetDoc(const AnsiString& FileName, const AnsiString& OutputFile);

} // namespace orv::fax
