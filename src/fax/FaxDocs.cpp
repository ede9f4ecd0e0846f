/*
 * Prepares the documents and destinations of a fax. ConvertFaxAttach drives the documents:
 * ElaboraFaxAttach loads, prints or stores each one according to its Kind and returns true when it
 * still has to become a TIFF; ConvertFaxDoc then has the server convert it, by row id when it is
 * stored or by sending its bytes when it is held in memory. A false from ElaboraFaxAttach means
 * either finished or failed, and only `error` tells the two apart. Destinations go through
 * AddFaxDest, which checks the number, looks up its contact and refuses a number already listed.
 * Database work uses the shared connection.
 */
#include "FaxDocs.h"

#include "AppMessageBox.h"
#include "BXRichEdit.h"
#include "BXTiffLib.h"
#include "ContactTexts.h"
#include "FaxNumbers.h"
#include "FileHelpers.h"
#include "MimeFiles.h"
#include "MySqlLayer.h"
#include "StatementSize.h"
#include "OfficePrint.h"
#include "ServerRequests.h"
#include "SharedHelpers.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <system_error>
#include <thread>

namespace orv::fax {

namespace {

// Pages of TIFF bytes; 0 when they are no TIFF.
int tiffPages(std::string_view bytes)
{
    TBXTiffImg img;
    int pages = 0;
    if (bytes.empty() || !LoadTiffImg(bytes, pages, img))
        return 0;
    FreeTiffImg(img);
    return pages;
}

// Kinds other than 1 and 3 share the PostScript column. That suits 4 to 7 as well, because
// ElaboraFaxAttach has printed them to PostScript before they are stored.
const char* columnOfKind(std::uint8_t kind)
{
    return kind == 1 ? "FaxTIFF" : kind == 3 ? "FaxPDF" : "FaxPS";
}

// A new Fax row with `bytes` in the column of the document's kind.
bool storeBytes(TFaxAttach& doc, const AnsiString& bytes, AnsiString& error)
{
    return InsertFaxRow({{columnOfKind(doc.Kind), bytes}}, doc.FileName, doc.IDFax, error);
}

// Reads a whole file into `bytes`; every false return comes with a text in `error`, which callers
// rely on to recognise a failure.
bool readSource(const AnsiString& source, AnsiString& bytes, AnsiString& error)
{
    const std::filesystem::path file = orv::mime::PathFromAnsi(source);
    std::error_code ec;
    if (source.empty() || !std::filesystem::is_regular_file(file, ec)) {
        error = "GetFaxFileLow: nome file \"" + source + "\" non valido";
        return false;
    }
    const auto size = std::filesystem::file_size(file, ec);
    // The size is tested before loading, so an oversized file is never read into memory. A file of
    // exactly the limit passes, and when the size cannot be read the load itself decides.
    if (!ec && size > static_cast<std::uintmax_t>(MaxFaxDocumentBytes)) {
        error = "Il file " + source + " supera la dimensione massima di 256 MB di un documento fax.";
        return false;
    }
    try {
        bytes = LoadStringFromFile(file);
    } catch (const EOrvanto& e) {
        error = "GetFaxFileLow: " + ShownErrorText(e);
        return false;
    }
    if (bytes.empty()) {
        error = "GetFaxFileLow: file \"" + source + "\" vuoto";
        return false;
    }
    return true;
}

// TempFile is set before printing starts, so DeleteTempFile can remove a partial file after a
// failure. Once it is set, GetFaxFileLow reads the printed file instead of FileName, and for kinds
// 4 and 5 the bytes land in PSData.
bool printDocument(TFaxAttach& doc, AnsiString& error)
{
    doc.TempFile = orv::mime::AnsiFromPath(GetTempPSFileName());
    const bool printed = doc.Kind == 4 ? StampaFileDoc(doc.FileName, doc.TempFile)
                                       : StampaWorkSheetDoc(doc.FileName, doc.TempFile);
    if (!printed) {
        error = AnsiString(doc.Kind == 4 ? "StampaFileDoc" : "StampaWorkSheetDoc") + ": impossibile stampare " +
                doc.FileName;
        return false;
    }
    return GetFaxFileLow(false, doc, error);
}

// Prints a text file to PDF first and converts that to PostScript in TempFile. Only the file is
// produced here; the caller loads it with GetFaxFileLow.
bool printText(TFaxAttach& doc, AnsiString& error)
{
    const std::filesystem::path file = orv::mime::PathFromAnsi(doc.FileName);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        error = "ElaboraFaxAttach: impossibile trovare il file " + doc.FileName;
        return false;
    }
    const auto size = std::filesystem::file_size(file, ec);
    if (!ec && size > static_cast<std::uintmax_t>(MaxFaxDocumentBytes)) {
        error = "Il file " + doc.FileName + " supera la dimensione massima di 256 MB di un documento fax.";
        return false;
    }
    doc.TempFile = orv::mime::AnsiFromPath(GetTempPSFileName());
    AnsiString text;
    try {
        text = LoadStringFromFile(file);
    } catch (const EOrvanto& e) {
        error = "ElaboraFaxAttach: " + ShownErrorText(e);
        return false;
    }
    if (text.empty()) {
        error = "ElaboraFaxAttach: file " + doc.FileName + " vuoto";
        return false;
    }
    const std::filesystem::path ps = orv::mime::PathFromAnsi(doc.TempFile);
    // The PDF takes the name of the PostScript file with another extension. TempFile does not name
    // it, so DeleteTempFile would not find it and it has to be removed here.
    const std::filesystem::path pdf = std::filesystem::path(ps).replace_extension(".pdf");
    try {
        const bool printed =
            PrintTextAsRTFToFile(text, doc.Kind == 6, "Orvanto - " + doc.FileName, orv::mime::AnsiFromPath(pdf));
        if (printed)
            PdfToPostScript(pdf, ps);
        std::filesystem::remove(pdf, ec);
        // A false result is turned into an exception so that it ends in the same message as a
        // failed conversion. The text thrown here is not shown.
        if (!printed)
            throw EOrvanto("stampa non riuscita");
    } catch (const EOrvanto&) {
        std::filesystem::remove(pdf, ec);
        error = "ElaboraFaxAttach: impossibile stampare " + doc.FileName;
        return false;
    }
    return true;
}

// Stands in for an answer text that stayed empty, so the message built from it still gives a
// reason.
AnsiString orDefault(const AnsiString& text)
{
    return text.empty() ? AnsiString("Errore: il server non risponde") : text;
}

} // namespace

TRemoveFileOnExit::~TRemoveFileOnExit()
{
    std::error_code ignored;
    if (!file.empty())
        std::filesystem::remove(file, ignored);
}

// Clearing the name makes a second call do nothing and lets GetFaxFileLow go back to FileName.
void DeleteTempFile(TFaxAttach& doc) noexcept
{
    if (doc.TempFile.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove(orv::mime::PathFromAnsi(doc.TempFile), ignored);
    doc.TempFile.clear();
}

// Column names and values are collected in the same loop, so their order matches in the statement.
// `id` is written only after the size test has passed.
bool InsertFaxRow(std::initializer_list<TFaxColumn> columns, const AnsiString& shownName, std::int32_t& id,
                  AnsiString& error)
{
    AnsiString names = "INSERT INTO Fax (ID";
    AnsiString values;
    std::int64_t dataBytes = 0;
    for (const TFaxColumn& c : columns) {
        names += AnsiString(", ") + c.name;
        values += ", '" + EscapeSqlText(c.bytes) + "'";
        dataBytes += static_cast<std::int64_t>(c.bytes.size());
    }
    // The 32 spare bytes cover what is added later: ") VALUES (" takes 10, the id at most 11 and
    // the closing bracket 1, together 22. The values are counted after escaping, which can make
    // them longer than the raw data.
    const std::size_t length = names.size() + values.size() + 32;
    // Tested before NextCounter, so a refused document uses up no id.
    if (!FitsOneStatement(SharedMySQLClient(), length)) {
        error = "Il documento " + shownName + " è troppo grande per essere memorizzato nel database (" +
                FormatByteSize(dataBytes) + ").";
        return false;
    }
    id = NextCounter(SharedMySQLClient(), "LastID_Fax");
    BXMySQLQuery(SharedMySQLClient(), names + ") VALUES (" + sqlInt(id) + values + ")");
    return true;
}

AnsiString CleanFaxDestText(std::string_view text)
{
    // Pairs are replaced before single characters, so CR LF becomes one blank and not two. The six
    // characters "#13#10" written out in a text count as a line break too.
    AnsiString out = orv::str::replaceText(orv::str::replaceText(text, "#13#10", " "), "\r\n", " ");
    std::replace(out.begin(), out.end(), '\r', ' ');
    std::replace(out.begin(), out.end(), '\n', ' ');
    return out;
}

// Compares byte for byte and returns the first match, so "02 1234" and "021234" are different
// numbers here. Callers pass the number in the form in which the list holds it.
int FindFaxDest(const TArFaxDest& list, std::string_view number)
{
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].Number == number)
            return static_cast<int>(i);
    return -1;
}

namespace {

// The contact whose person-side address of kind `tipo` is exactly `number` (only `contact` when
// positive) gives the label, the number as stored and, without a given contact, the recipient.
// Without a given contact the texts are emptied first.
void lookUpFaxDest(int TipoRecapito, int IDContatto, AnsiString& Number, AnsiString& Label, AnsiString& Recipient,
                   AnsiString& Attention)
{
    if (IDContatto <= 0) {
        Label.clear();
        Recipient.clear();
        Attention.clear();
    }
    AnsiString sql = "SELECT Contatti.*, Recapiti.Recapito FROM Contatti INNER JOIN Recapiti ON Contatti.ID = "
                     "Recapiti.IDContatto WHERE Recapiti.TipoContatto = ' ' AND Recapiti.Tipo = " +
                     sqlInt(TipoRecapito) + " AND Recapiti.Recapito = '" + EscapeSqlText(Number) + "'";
    if (IDContatto > 0)
        sql += " AND Contatti.ID = " + sqlInt(IDContatto);
    // Several contacts can share a number; the order makes the one with the lowest ID win, as only
    // the first row is read. Without a row, Number and the texts stay as they are at this point.
    sql += " ORDER BY Contatti.ID";
    const auto res = BXMySQLQuery(SharedMySQLClient(), sql, KeepResult::Yes);
    if (res && !res->eof()) {
        Label = FieldAsString(res, "Nome");
        if (IDContatto <= 0)
            Recipient = orv::chars::trim(GetContattoNome(res.get()) + GetContattoIndirizzo(res.get(), true));
        Number = FieldAsString(res, "Recapito");
    }
}

} // namespace

// The order matters: the number is checked as typed, looked up as typed because the query compares
// it with the stored text, then split, and only then compared with the list. The four text
// parameters are also outputs and may have changed even when the result is false. A number passed
// as verified skips both the check and the look-up.
bool AddFaxDest(bool NumberVerified, int TipoRecapito, int IDContatto, AnsiString& Number, AnsiString& Label,
                AnsiString& Recipient, AnsiString& Attention, TArFaxDest& list)
{
    if (Number.empty())
        return false;
    // Every number of the text must be one as typed: the normal form drops letters, and would send
    // "02 ABC 1234" to "021234".
    if (!NumberVerified && !IsValidFaxNumberList(Number, ";")) {
        AppMessageBox(WrongNumberText(TipoRecapito, Number), MsgBoxFlags::Error);
        return false;
    }
    if (!NumberVerified)
        lookUpFaxDest(TipoRecapito, IDContatto, Number, Label, Recipient, Attention);
    TArFaxNumbers numbers;
    // FindFaxDest compares exactly, so the number must have its final form before the duplicate
    // test. If the split fails, the text is tested and stored as it stands.
    if (SplitFaxNumbers(Number, ";", true, numbers))
        Number = numbers.front();
    if (FindFaxDest(list, Number) >= 0)
        return false;
    Label = CleanFaxDestText(Label);
    list.push_back(TArFaxDestEle{Number, Label, Recipient, Attention});
    return true;
}

AnsiString FaxDestLabel(std::string_view descrizione, std::string_view number)
{
    AnsiString label = orv::chars::trim(descrizione);
    // The quotes the formatted recipient puts around the name ("Name" <number>) go first, so that
    // a cover does not show them.
    if (!label.empty() && label.front() == '"')
        if (const std::size_t close = label.find('"', 1); close != AnsiString::npos)
            label = label.substr(1, close - 1) + label.substr(close + 1);
    // The cut also drops the character before the number, normally the "<". For "Ufficio <021234>"
    // the number is found at 9, the first 8 characters remain and the final trim gives "Ufficio".
    // A label that starts with the number becomes empty.
    if (!number.empty())
        if (const std::size_t at = label.find(number); at != AnsiString::npos)
            label = std::string_view(label).substr(0, at >= 1 ? at - 1 : 0);
    return orv::chars::trim(label);
}

namespace {

// Walks the tree depth first, each node before its children. `verified` is one flag for the whole
// walk: a node of Tipo 0 clears it, one of Tipo 4 sets it, and it holds for the nodes that follow,
// also after the return from a branch. Passing it by value would change which numbers are checked.
void addFaxDests(int tipo, const TElementi& elementi, bool& verified, TArFaxDest& destinazioni)
{
    for (const TNodoEle& e : elementi) {
        if (e.Tipo == 0)
            verified = false;
        else if (e.Tipo == 4)
            verified = true;
        else if (e.Tipo == 3) {
            AnsiString number = orv::chars::trim(e.Recapito);
            AnsiString label = FaxDestLabel(e.Descrizione, number);
            AnsiString recipient = e.Intestazione;
            AnsiString attention = e.AllaAttenzione;
            (void)AddFaxDest(verified, tipo, e.ID, number, label, recipient, attention, destinazioni);
        }
        addFaxDests(tipo, e.Figli, verified, destinazioni);
    }
}

} // namespace

void ResultListToFaxDest(int tipo, const TElementi& elementi, TArFaxDest& destinazioni)
{
    // Until a node of Tipo 4 is met, numbers are checked and looked up. The results are added to
    // what `destinazioni` already holds.
    bool verified = false;
    addFaxDests(tipo, elementi, verified, destinazioni);
}

// The time part is the size of the fraction, also for negative values: 2.5 gives day 2 and
// 43200000 ms, -1.25 gives day -1 and 21600000 ms, the days before DayNumberOfDayZero is added.
TDayAndTime DateTimeToDayAndTime(TDateTime value) noexcept
{
    double whole = std::trunc(value);
    std::int64_t ms = std::llround(std::fabs(value - whole) * orv::dt::MSecsPerDay);
    // A fraction just below 1 can round up to a full day. It is carried into the day, away from
    // zero, so that Time stays below one day: 1.9999999999 becomes day 2 with time 0.
    if (ms >= static_cast<std::int64_t>(orv::dt::MSecsPerDay)) {
        ms = 0;
        whole += value < 0 ? -1 : 1;
    }
    return {static_cast<std::int32_t>(whole) + DayNumberOfDayZero, static_cast<std::int32_t>(ms)};
}

// The fraction is added away from zero, to mirror the split above: day -1 with 21600000 ms gives
// -1.25, not -0.75.
TDateTime DayAndTimeToDateTime(TDayAndTime value) noexcept
{
    const double days = static_cast<double>(value.Day) - DayNumberOfDayZero;
    const double fraction = value.Time / orv::dt::MSecsPerDay;
    return days < 0 ? days - fraction : days + fraction;
}

std::uint8_t FaxAttachKindByExtension(std::string_view fileName)
{
    const std::string_view name = orv::mime::LastName(fileName);
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos)
        return 8;
    // Only the dot and three characters are compared, in upper case, so ".docx" counts as ".DOC"
    // and ".tiff" as ".TIF". A shorter extension must match whole: ".ps" gives 2, but ".psd" gives
    // 8.
    const AnsiString ext = orv::chars::upper1252(name.substr(dot, 4));
    static const std::array<const char*, 8> text{".DOC", ".ODT", ".SXW", ".DOT", ".OTT", ".STW", ".TXT", ".RTF"};
    static const std::array<const char*, 7> sheet{".XLS", ".XLW", ".CSV", ".ODS", ".SXC", ".XLT", ".STC"};
    for (const char* e : text)
        if (ext == e)
            return 4;
    for (const char* e : sheet)
        if (ext == e)
            return 5;
    if (ext == ".PDF")
        return 3;
    if (ext == ".PS")
        return 2;
    if (ext == ".TIF")
        return 1;
    return 8;
}


// A printed TempFile takes precedence over FileName. With `store` the bytes go into a new Fax row
// whose id ends up in IDFax; without it they go into the field of the Kind, which is PSData for
// everything but 1 and 3.
bool GetFaxFileLow(bool store, TFaxAttach& doc, AnsiString& error)
{
    const AnsiString source = doc.TempFile.empty() ? doc.FileName : doc.TempFile;
    AnsiString bytes;
    if (!readSource(source, bytes, error))
        return false;
    if (store) {
        if (!storeBytes(doc, bytes, error))
            return false;
        if (doc.Kind == 1)
            doc.TIFFData = std::move(bytes);
        return true;
    }
    (doc.Kind == 1 ? doc.TIFFData : doc.Kind == 3 ? doc.PDFData : doc.PSData) = std::move(bytes);
    return true;
}

// True means that the document still has to be converted to TIFF. Callers must look at `error`
// after a false, because a finished TIFF and an absent document also return false; this is why
// `error` is cleared first.
bool ElaboraFaxAttach(bool store, TFaxAttach& doc, AnsiString& error)
{
    error.clear();
    // A document that already has a row is not read or printed again; the only question is whether
    // its TIFF is there.
    if (doc.IDFax > 0) {
        if (doc.Kind == 1)
            return false;
        const auto res = BXMySQLQuery(SharedMySQLClient(),
                                      "SELECT LENGTH(FaxTIFF) AS Lunghezza FROM Fax WHERE ID = " + sqlInt(doc.IDFax),
                                      KeepResult::Yes);
        // LENGTH of a NULL column is NULL, so an empty text is tested beside "0". A row that is
        // not found also counts as still to be converted.
        return !res || res->eof() || FieldAsString(res, "Lunghezza").empty() || FieldAsString(res, "Lunghezza") == "0";
    }
    // Kinds 0 and 8 are settled from the file name. A blank name means that there is no document:
    // Kind becomes 0 and the result is false without an error.
    if (doc.Kind == 0 || doc.Kind == 8) {
        if (orv::chars::trim(doc.FileName).empty()) {
            doc.Kind = 0;
            return false;
        }
        doc.Kind = FaxAttachKindByExtension(doc.FileName);
        if (doc.Kind == 8) {
            error = "ElaboraFaxAttach: tipo di attach non valido (" + doc.FileName + ")";
            return false;
        }
    }
    switch (doc.Kind) {
    case 1: {
        // The bytes count only as a TIFF with pages; nothing is stored before that is known.
        if (doc.TIFFData.empty() && !GetFaxFileLow(false, doc, error))
            return false;
        const int pages = tiffPages(doc.TIFFData);
        if (pages <= 0) {
            doc.TIFFData.clear();
            error = "ElaboraFaxAttach: stream tiff non valido";
            return false;
        }
        doc.NumPages = pages;
        // Once the row holds the TIFF, the copy in memory is dropped and IDFax stands for the
        // document.
        if (store) {
            if (!storeBytes(doc, doc.TIFFData, error))
                return false;
            doc.TIFFData.clear();
        }
        return false;
    }
    case 2:
    case 3:
        return GetFaxFileLow(store, doc, error);
    case 4:
    case 5:
        if (!printDocument(doc, error))
            return false;
        break;
    case 6:
    case 7:
        if (!printText(doc, error))
            return false;
        // printText leaves only a file, so its PostScript is loaded here; for kinds 4 and 5
        // printDocument has already done this.
        if (!GetFaxFileLow(false, doc, error))
            return false;
        break;
    default:
        error = "ElaboraFaxAttach: tipo di attach non valido (" + doc.FileName + ")";
        return false;
    }
    // Printed documents are PostScript from here on, held or stored.
    if (store) {
        const AnsiString bytes = std::move(doc.PSData);
        doc.PSData.clear();
        if (!storeBytes(doc, bytes, error))
            return false;
    }
    return true;
}

// The server works on the Fax row by its id, so no document bytes cross the socket. The TIFF is
// not kept in `doc` either; only NumPages changes.
bool ConvertIDFax2TIFF(TSrvBlockingSocket& socket, TFaxAttach& doc, AnsiString& error)
{
    if (doc.IDFax <= 0) {
        error = "ConvertIDFax2TIFF: IDFax non valido";
        return false;
    }
    TSrvRequest request("CONV2TIFF");
    request.setParam(1, doc.IDFax);
    std::int32_t p1 = 0;
    AnsiString text;
    if (!InviaRichiesta(socket, request, {}, orv::srv::timeouts().answer) ||
        !LeggiRispostaBloccante(socket, p1, text, orv::srv::timeouts().answer)) {
        error = orDefault(text) + " - (ConvertIDFax2TIFF di IDFax = " + std::to_string(doc.IDFax) + ")";
        return false;
    }
    // The server's answer is not taken as proof: the TIFF is read back from the row and must have
    // at least one page.
    const AnsiString tiff = LookupBytes(SharedMySQLClient(), "SELECT FaxTIFF FROM Fax WHERE ID = " + sqlInt(doc.IDFax), "FaxTIFF");
    const int pages = tiffPages(tiff);
    if (pages <= 0) {
        error = "ConvertIDFax2TIFF: stream tiff non valido";
        return false;
    }
    doc.NumPages = pages;
    return true;
}

// The exchange has a fixed order: the request with size, piece length and format, a first answer,
// the data, a second answer with the length of the TIFF, the TIFF itself and a closing answer.
// Leaving out a step would put both sides out of step on the socket.
bool ConvertBlob2TIFF(TSrvBlockingSocket& socket, TFaxAttach& doc, AnsiString& error)
{
    constexpr int piece = 32768;
    // PostScript goes first when both fields are filled. `data` refers to the field itself, so
    // neither field may be cleared before the sending is over.
    const bool pdf = doc.PSData.empty();
    const AnsiString& data = pdf ? doc.PDFData : doc.PSData;
    if (data.empty()) {
        error = "ConvertBlob2TIFF: Blob non valido";
        return false;
    }
    // This limit also makes the later cast of the size to 32 bits exact, as 256 MB is 268435456
    // bytes.
    if (static_cast<std::int64_t>(data.size()) > MaxFaxDocumentBytes) {
        error = "ConvertBlob2TIFF: documento oltre 256 MB";
        return false;
    }
    const orv::srv::Timeouts& waits = orv::srv::timeouts();
    TSrvRequest request("CONVBLOB2TIFF");
    request.setParam(1, static_cast<std::int32_t>(data.size()));
    request.setParam(2, piece);
    request.setParam(3, pdf ? 1 : 0);
    std::int32_t length = 0;
    AnsiString text;
    if (!InviaRichiesta(socket, request, {}, waits.answer) || !LeggiRispostaBloccante(socket, length, text, waits.answer)) {
        error = orDefault(text) + " - (ConvertBlob2TIFF)";
        return false;
    }
    // Emptied so that a failure while sending does not report the text of the first answer.
    text.clear();
    const std::int64_t sent = SocketSendAll(socket, piece, data, waits.answer);
    // When not all bytes went out, the answer is not waited for. This wait has its own limit,
    // because the server converts before it answers.
    if (sent < static_cast<std::int64_t>(data.size()) || !LeggiRispostaBloccante(socket, length, text, waits.convert)) {
        error = orDefault(text) + " - (ConvertBlob2TIFF - 2)";
        return false;
    }
    // The length comes from the server: bounded before anything is received.
    if (length < 0 || length > MaxFaxDocumentBytes) {
        error = "Lunghezza del TIFF non valida (" + std::to_string(length) + ") - (ConvertBlob2TIFF - 2)";
        return false;
    }
    AnsiString tiff;
    // With length 0 there is nothing to receive and no closing answer is read; the empty TIFF then
    // fails the page count below.
    if (length > 0) {
        text.clear();
        std::int32_t ignored = 0;
        if (SocketRecvAll(socket, length, piece, tiff, waits.answer) < length ||
            !LeggiRispostaBloccante(socket, ignored, text, waits.answer)) {
            error = orDefault(text) + " - (ConvertBlob2TIFF - 3)";
            return false;
        }
    }
    const int pages = tiffPages(tiff);
    if (pages <= 0) {
        error = "ConvertBlob2TIFF: stream tiff non valido";
        return false;
    }
    // The document changes only now that the TIFF has proved readable, so after a failure it still
    // holds its original bytes and Kind.
    doc.PSData.clear();
    doc.PDFData.clear();
    doc.TIFFData = std::move(tiff);
    doc.Kind = 1;
    doc.NumPages = pages;
    return true;
}

// A row id decides before Kind does. Without one, kinds 0 and 1 have nothing to convert and count
// as done.
bool ConvertFaxDoc(TSrvBlockingSocket& socket, TFaxAttach& doc, AnsiString& error)
{
    if (doc.IDFax > 0)
        return ConvertIDFax2TIFF(socket, doc, error);
    if (doc.Kind > 1)
        return ConvertBlob2TIFF(socket, doc, error);
    return true;
}

bool ConvertFaxAttach(bool store, TFaxAttach& main, TArFaxAttach& attachments, AnsiString& error)
{
    // Temporary PostScript files live only during one preparation, whatever way it ends.
    struct RemoveTempFiles {
        TFaxAttach& main;
        TArFaxAttach& attachments;
        ~RemoveTempFiles()
        {
            DeleteTempFile(main);
            for (TFaxAttach& a : attachments)
                DeleteTempFile(a);
        }
    } removeTempFiles{main, attachments};

    error.clear();
    // The result alone does not show a failure, so `error` is tested right after each call.
    bool needed = ElaboraFaxAttach(store, main, error);
    if (!error.empty())
        return false;
    // When storing, a document without a row id ends the preparation. Only a main document of Kind
    // 0, which means none, is excepted; attachments get no such exception below.
    if (store && main.Kind != 0 && main.IDFax <= 0)
        return false;
    for (TFaxAttach& a : attachments) {
        if (ElaboraFaxAttach(store, a, error))
            needed = true;
        if (!error.empty())
            return false;
        if (store && a.IDFax <= 0)
            return false;
    }
    // The server is contacted only when at least one document needs it.
    if (!needed)
        return true;
    // One connection serves the documents one after another, the main one first. The first failure
    // stops the loop, and `error` keeps its reason.
    const std::unique_ptr<TSrvBlockingSocket> socket = SrvConnect("ConvertFaxAttach");
    bool ok = ConvertFaxDoc(*socket, main, error);
    for (std::size_t i = 0; ok && i < attachments.size(); ++i) {
        // The pause comes before each attachment, so consecutive requests on the same connection
        // are kept apart.
        std::this_thread::sleep_for(std::chrono::milliseconds(orv::srv::timeouts().settle));
        ok = ConvertFaxDoc(*socket, attachments[i], error);
    }
    socket->close();
    return ok;
}

} // namespace orv::fax
