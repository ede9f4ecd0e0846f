#include "FaxVerb.h"

#include "AppMessageBox.h"
#include "ErrorLog.h"
#include "MySqlLayer.h"
#include "OfficePrint.h"
#include "PrintQueues.h"
#include "SharedHelpers.h"
#include "TextQt.h"
#include "WholeFile.h"
#include "Win1252.h"

#include <QByteArray>
#include <QFile>
#include <QMimeDatabase>
#include <QMimeType>

#include <array>
#include <filesystem>
#include <optional>
#include <ostream>
#include <sys/stat.h>

namespace orv::fax {

namespace {

namespace fs = std::filesystem;

// Text documents and worksheets, the kinds LibreOffice turns into PDF for a fax.
const std::array<const char*, 19> officeTypes{
    "application/msword",
    "application/msword-template",
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
    "application/vnd.openxmlformats-officedocument.wordprocessingml.template",
    "application/vnd.ms-word.document.macroEnabled.12",
    "application/vnd.oasis.opendocument.text",
    "application/vnd.oasis.opendocument.text-template",
    "application/vnd.sun.xml.writer",
    "application/vnd.sun.xml.writer.template",
    "application/rtf",
    "application/vnd.ms-excel",
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
    "application/vnd.openxmlformats-officedocument.spreadsheetml.template",
    "application/vnd.ms-excel.sheet.macroEnabled.12",
    "application/vnd.oasis.opendocument.spreadsheet",
    "application/vnd.oasis.opendocument.spreadsheet-template",
    "application/vnd.sun.xml.calc",
    "application/vnd.sun.xml.calc.template",
    "text/csv",
};

// What CUPS's filters read. Checked after the office kinds: RTF and CSV are plain text too.
const std::array<const char*, 7> directTypes{
    "application/pdf", "application/postscript", "text/plain", "image/tiff", "image/png", "image/jpeg", "image/gif",
};

constexpr const char* notAssociated =
    "Il file non è associato a nessun programma per l'esecuzione dell'operazione.";
constexpr const char* cannotOpen = "Impossibile aprire il file selezionato";

AnsiString shown(const std::string& path)
{
    return orv::text::utf8ToWin1252(path);
}

void showError(const AnsiString& text)
{
    AppMessageBox(text, MsgBoxFlags::Error, nullptr);
}

// A regular file (links followed); folders, FIFOs and devices count as missing.
bool isRegularFile(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The queue of the fax printer, found without regard to case; nothing when there is none.
std::optional<TPrintQueueInfo> faxQueue(IPrintQueues& queues)
{
    for (const AnsiString& name : queues.queueNames())
        if (orv::chars::sameText1252(name, FaxPrinterQueue))
            return queues.find(name);
    return std::nullopt;
}

// Hands the document to the queue; false, with the reason in the error log, when the conversion
// fails or the queue refuses the job.
bool submitDocument(IPrintQueues& queues, const TPrintQueueInfo& queue, const std::string& path,
                    const TFaxVerbType& type)
{
    // The backend gives the job's title to the send-fax program as the document's name: one line.
    AnsiString title = shown(fs::path(path).filename().string());
    for (char& c : title)
        if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f')
            c = ' ';
    try {
        if (type.Route == TFaxVerbRoute::Office) {
            const TWorkFolder work("faxverb");
            const fs::path pdf = work.path() / "documento.pdf";
            ConvertOfficeToPdf(path, pdf);
            queues.submitFile(queue, pdf, title, type.Format);
        } else {
            queues.submitFile(queue, path, title, type.Format);
        }
        return true;
    } catch (const EOrvanto& e) {
        WriteErrorLog("FaxVerb: " + shown(path) + ": " + e.message());
        return false;
    }
}

} // namespace

TFaxVerbType FaxVerbRouteOf(const AnsiString& mimeType)
{
    const QMimeDatabase db;
    const QMimeType type = db.mimeTypeForName(QString::fromLatin1(mimeType.data(), qsizetype(mimeType.size())));
    const auto is = [&](const char* name) {
        return type.isValid() ? type.inherits(orv::text::fromWin1252(name)) : mimeType == name;
    };
    for (const char* office : officeTypes)
        if (is(office))
            return {TFaxVerbRoute::Office, "application/pdf"};
    for (const char* direct : directTypes)
        if (is(direct))
            return {TFaxVerbRoute::AsItIs, direct};
    return {};
}

AnsiString FaxVerbFileType(const std::string& path)
{
    const QMimeDatabase db;
    // Enough for every magic rule of the MIME database.
    const std::string head = orv::fileio::readFileHead(path, 16384);
    const QMimeType byContent = db.mimeTypeForData(QByteArray::fromStdString(head));
    const QString name = QFile::decodeName(QByteArray::fromStdString(fs::path(path).filename().string()));
    const QList<QMimeType> byName = db.mimeTypesForFileName(name);
    if (byContent.isDefault())
        return byName.isEmpty() ? orv::text::toWin1252(byContent.name()) : orv::text::toWin1252(byName.first().name());
    for (const QMimeType& candidate : byName)
        if (candidate.inherits(byContent.name()))
            return orv::text::toWin1252(candidate.name());
    return orv::text::toWin1252(byContent.name());
}

const std::vector<const char*>& FaxVerbMimeTypes()
{
    static const std::vector<const char*> all = [] {
        std::vector<const char*> types(directTypes.begin(), directTypes.end());
        types.insert(types.end(), officeTypes.begin(), officeTypes.end());
        return types;
    }();
    return all;
}

int FaxVerbRun(const std::vector<std::string>& args, std::ostream& out)
{
    if (args.size() != 1) {
        out << "usage: FaxVerb <document_to_print_name>\n";
        return 1;
    }
    // Taken as given: spaces may end a file's name, and trimming them could pick its neighbour.
    const std::string& path = args[0];
    if (!isRegularFile(path)) {
        showError("Impossibile trovare il file " + shown(path));
        return 1;
    }
    try {
        IPrintQueues& queues = printQueues();
        const std::optional<TPrintQueueInfo> queue = faxQueue(queues);
        if (!queue) {
            showError("Stampante BXFaxPrinter non trovata");
            return 1;
        }
        const TFaxVerbType type = FaxVerbRouteOf(FaxVerbFileType(path));
        if (type.Route == TFaxVerbRoute::Unhandled)
            showError(notAssociated);
        else if (!submitDocument(queues, *queue, path, type))
            showError(cannotOpen);
        return 0;
    } catch (const EOrvanto& e) {
        showError(ShownErrorText(e));
    } catch (const std::exception& e) {
        showError(shown(ShownErrorText(e)));
    }
    return 1;
}

} // namespace orv::fax
