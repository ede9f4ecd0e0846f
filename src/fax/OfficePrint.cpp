#include "OfficePrint.h"

#include "AppMessageBox.h"
#include "FileHelpers.h"
#include "MimeFiles.h"
#include "Paths.h"
#include "RunProgram.h"
#include "Win1252.h"

#include <QUrl>

#include <cstdlib>
#include <system_error>
#include <unistd.h>

namespace orv::fax {

namespace {

AnsiString shown(const std::filesystem::path& p)
{
    return orv::text::utf8ToWin1252(p.string());
}

// Removes a work folder with everything in it when the scope ends.
struct RemoveFolder {
    std::filesystem::path folder;
    ~RemoveFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

// The extension LibreOffice recognises the document by: its letters and digits only, lower case.
std::string safeExtension(const std::filesystem::path& document)
{
    std::string ext;
    for (const char c : document.extension().string())
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            ext += c;
        else if (c >= 'A' && c <= 'Z')
            ext += static_cast<char>(c - 'A' + 'a');
    return ext.empty() ? std::string("bin") : ext;
}

// LibreOffice's settings for this process: a profile of its own in the private temporary folder,
// seeded so that no macro of a document ever runs (execution disabled, top security level) and
// that a document reaches nothing outside itself: the documents converted come from outside, and a
// linked picture or an updated link would make the conversion fetch what the sender chose (inside
// the office network too) or put a local file of the user's into the fax. Links of documents from
// untrusted places (every place: none is trusted) are blocked, and links of text documents (0) and
// worksheets (1) are never updated on loading. Made again when the temporary folder was cleared
// meanwhile. GUI thread only.
const std::filesystem::path& officeProfile()
{
    // Removed when the process ends, so profiles of finished processes do not pile up.
    static RemoveFolder owner;
    std::filesystem::path& profile = owner.folder;
    std::error_code error;
    if (!profile.empty() && std::filesystem::is_directory(profile / "user", error))
        return profile;
    {
        profile = orv::paths::privateTempFolder() / ("office-profile-" + std::to_string(::getpid()));
        const std::filesystem::path user = profile / "user";
        std::filesystem::create_directories(user);
        SaveStringToFile(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
            "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
            "<item oor:path=\"/org.openoffice.Office.Common/Security/Scripting\">"
            "<prop oor:name=\"DisableMacrosExecution\" oor:op=\"fuse\"><value>true</value></prop></item>\n"
            "<item oor:path=\"/org.openoffice.Office.Common/Security/Scripting\">"
            "<prop oor:name=\"MacroSecurityLevel\" oor:op=\"fuse\"><value>3</value></prop></item>\n"
            "<item oor:path=\"/org.openoffice.Office.Common/Security/Scripting\">"
            "<prop oor:name=\"BlockUntrustedRefererLinks\" oor:op=\"fuse\"><value>true</value></prop></item>\n"
            "<item oor:path=\"/org.openoffice.Office.Writer/Content/Update\">"
            "<prop oor:name=\"Link\" oor:op=\"fuse\"><value>0</value></prop></item>\n"
            "<item oor:path=\"/org.openoffice.Office.Calc/Content/Update\">"
            "<prop oor:name=\"Link\" oor:op=\"fuse\"><value>1</value></prop></item>\n"
            "</oor:items>\n",
            user / "registrymodifications.xcu");
    }
    return profile;
}

bool onPath(const char* program)
{
    const char* path = std::getenv("PATH");
    if (!path)
        return false;
    std::string_view rest(path);
    while (true) {
        const std::size_t colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        if (!dir.empty() && ::access((std::filesystem::path(dir) / program).c_str(), X_OK) == 0)
            return true;
        if (colon == std::string_view::npos)
            return false;
        rest.remove_prefix(colon + 1);
    }
}

bool printThroughOffice(const AnsiString& FileName, const AnsiString& OutputFile)
{
    const std::filesystem::path document = orv::mime::PathFromAnsi(FileName);
    std::error_code error;
    if (FileName.empty() || !std::filesystem::is_regular_file(document, error))
        return false;
    if (!onPath("soffice")) {
        AppMessageBox("Applicazione associata al documento " + FileName + " non gestita o assente", MsgBoxFlags::Error);
        return false;
    }
    try {
        const TWorkFolder work;
        const std::filesystem::path pdf = work.path() / "documento.pdf";
        ConvertOfficeToPdf(document, pdf);
        PdfToPostScript(pdf, orv::mime::PathFromAnsi(OutputFile));
        return true;
    } catch (const std::exception& e) {
        AppMessageBox(AnsiString(e.what()) + ":\r\nverificare che LibreOffice sia correttamente installato su questo computer.",
                      MsgBoxFlags::Error);
        return false;
    }
}

} // namespace

TWorkFolder::TWorkFolder(const char* prefix)
{
    std::string pattern = (orv::paths::privateTempFolder() / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw EOrvanto("Impossibile creare una cartella di lavoro temporanea.");
    m_path = pattern;
}

TWorkFolder::~TWorkFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::chrono::milliseconds& officeTimeout() noexcept
{
    static std::chrono::milliseconds timeout{120000};
    return timeout;
}

void ConvertOfficeToPdf(const std::filesystem::path& document, const std::filesystem::path& pdf)
{
    const TWorkFolder folder;
    const std::filesystem::path& work = folder.path();
    const std::filesystem::path input = work / ("documento." + safeExtension(document));
    std::error_code error;
    if (!std::filesystem::copy_file(document, input, error))
        throw EOrvanto("Impossibile leggere il documento " + shown(document));
    const std::filesystem::path out = work / "pdf";
    std::filesystem::create_directory(out, error);
    const std::string profileUrl = QUrl::fromLocalFile(QString::fromStdString(officeProfile().string())).toEncoded().toStdString();
    const orv::proc::ProgramResult run = orv::proc::runProgram(
        {"soffice", "--headless", "--norestore", "-env:UserInstallation=" + profileUrl, "--convert-to", "pdf",
         "--outdir", std::filesystem::absolute(out).string(), std::filesystem::absolute(input).string()},
        officeTimeout());
    if (!run.started)
        throw EOrvanto("Impossibile avviare LibreOffice (soffice)");
    if (run.timedOut)
        throw EOrvanto("LibreOffice non ha convertito il documento " + shown(document) + " entro il tempo massimo");
    const std::filesystem::path made = out / "documento.pdf";
    if (run.exitCode != 0 || !std::filesystem::is_regular_file(made, error) || std::filesystem::file_size(made, error) == 0)
        throw EOrvanto("LibreOffice non è riuscito a convertire il documento " + shown(document));
    std::filesystem::remove(pdf, error);
    if (!std::filesystem::copy_file(made, pdf, error))
        throw EOrvanto("Impossibile scrivere il file " + shown(pdf));
}

void PdfToPostScript(const std::filesystem::path& pdf, const std::filesystem::path& ps)
{
    const orv::proc::ProgramResult run =
        orv::proc::runProgram({"pdftops", "-q", std::filesystem::absolute(pdf).string(), std::filesystem::absolute(ps).string()}, officeTimeout());
    std::error_code error;
    if (!run.started)
        throw EOrvanto("Impossibile avviare pdftops: installare poppler-utils");
    if (run.timedOut || run.exitCode != 0 || !std::filesystem::is_regular_file(ps, error) ||
        std::filesystem::file_size(ps, error) == 0)
        throw EOrvanto("Impossibile convertire in PostScript il file " + shown(pdf));
}

bool StampaFileDoc(const AnsiString& FileName, const AnsiString& OutputFile)
{
    return printThroughOffice(FileName, OutputFile);
}

bool StampaWorkSheetDoc(const AnsiString& FileName, const AnsiString& OutputFile)
{
    return printThroughOffice(FileName, OutputFile);
}

} // namespace orv::fax
