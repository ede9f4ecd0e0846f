/*
 * Brings mail from .eml files, mbox files, Outlook Express stores and Outlook folders into the
 * store, and builds the texts and target folders such an import needs. The public Import methods
 * run a private twin inside guarded(). The twins fill one shared pair of working objects, a
 * TBFSMsg and a TIdMessage, and storeDecoded() turns that pair into a prepared mail in a pending
 * list. flushPending() hands the list on as a batch that uploads while the next one is decoded,
 * and finishInFlight() writes its rows. The order matters: a batch is finished before the next
 * takes its place, and the counters are saved at each hand-over so that a failed batch can be
 * taken back out of them.
 */
#include "MsgImport.h"

#include "BFSMsg.h"
#include "Charsets.h"
#include "FileHelpers.h"
#include "HtmlHelpers.h"
#include "SharedHelpers.h"
#include "TextLines.h"
#include "sx_MAPI.h"
#include "CurrentUser.h"
#include "EmailAddress.h"
#include "FolderEditing.h"
#include "FolderTree.h"
#include "IdMessage.h"
#include "ImportFiles.h"
#include "MailBodies.h"
#include "MailDate.h"
#include "MboxReader.h"
#include "MessageStore.h"
#include "MySqlLayer.h"
#include "OExpressLib.h"
#include "RegularFile.h"
#include "SqlLiterals.h"
#include "TextChars.h"
#include "Win1252.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cerrno>
#include <unistd.h>

namespace orv::mail {

namespace {

namespace fs = std::filesystem;

// A message longer than this is refused rather than held (the same bound as an mbox message).
constexpr std::uintmax_t maxEmlFileBytes = MaxMboxMessageBytes;
// How many damaged sources the summary names; the rest are only counted.
constexpr std::size_t namedDamaged = 10;
constexpr std::size_t readBuffer = 64 * 1024;
constexpr std::size_t batchMessages = TMsgImport::BatchMessages;
constexpr std::size_t batchBytes = TMsgImport::BatchBytes;

using Clock = std::chrono::steady_clock;

// The steady clock does not follow changes of the system time, so a duration cannot come out
// negative when the clock is set back during a run.
double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool hasEmlExtension(const fs::path& p)
{
    // Takes the part from the last dot on: "a.b.EML" gives ".EML" and matches. A file named just
    // ".eml" has an empty extension by the rules of std::filesystem and does not match.
    const std::string ext = p.extension().string();
    return orv::chars::sameTextAscii(ext, ".eml");
}

// The lines of a file joined again with CR LF after each (LF and CR LF line ends alike).
AnsiString joinedWithCrLf(std::string_view bytes)
{
    AnsiString out;
    // Leaves room for one added CR per 32 bytes, so 3200 bytes reserve 3302. This is just an
    // estimate: a text with shorter lines makes the string grow as usual.
    out.reserve(bytes.size() + bytes.size() / 32 + 2);
    while (!bytes.empty()) {
        // A last line without LF gives npos: substr() then takes the rest and remove_prefix()
        // empties the view, which ends the loop. So "a\nb" becomes "a\r\nb\r\n".
        const std::size_t lf = bytes.find('\n');
        std::string_view line = bytes.substr(0, lf);
        bytes.remove_prefix(lf == std::string_view::npos ? bytes.size() : lf + 1);
        // Takes off a single CR, the one belonging to the line end; a CR elsewhere in the line
        // stays in the text.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        out.append(line);
        out.append("\r\n");
    }
    return out;
}

// After DecodeMailBody: a non-blank source that the MIME reader refused (too many parts, a part
// it cannot hold) leaves the model empty.
bool notDecoded(const TIdMessage& idMsg)
{
    // The three tests belong together: a message with headers but no body has RawHeaders and so
    // counts as decoded.
    return idMsg.RawHeaders.IsEmpty() && idMsg.Body.empty() && idMsg.Parts.Count() == 0;
}

bool matchesAccount(const TArAccountEle& account, const AnsiString& address)
{
    // `address` must come in trimmed and in lower case, as just the account's side is normalised
    // here. Without the test for an empty address, a message with no sender would match an account
    // whose address is blank.
    return !address.empty() && orv::chars::lowerAscii(orv::chars::trimBlanks(account.Indirizzo)) == address;
}

} // namespace

// --- What the dialog shows ---------------------------------------------------------------------

TImportTargetView DescribeImportTarget(char kind)
{
    TImportTargetView v;
    switch (kind) {
    case 'I':
        v.RecvdSentIndex = 1;
        break;
    case 'S':
        v.RecvdSentIndex = 0;
        break;
    case 'O':
        v.Outbox = true;
        break;
    default:
        break;
    }
    // Kind 'T' has no case above, so it keeps the default choice of neither sent nor received, yet
    // it is refused sub-folders like the other three kinds.
    v.SubFoldersAllowed = kind != 'I' && kind != 'O' && kind != 'S' && kind != 'T';
    return v;
}

AnsiString RecvdSentLetter(int index)
{
    // Uses the same numbering as RecvdSentIndex in DescribeImportTarget(): 0 is sent, 1 is
    // received, and index 2 or anything else gives the empty letter.
    return index == 0 ? AnsiString("S") : index == 1 ? AnsiString("R") : AnsiString();
}

// --- Texts --------------------------------------------------------------------------------------

std::int32_t FindAccountForAddresses(const TArAccount& accounts, std::string_view fromAddress,
                                     const TIdEmailAddressList& to, const TIdEmailAddressList& cc)
{
    // The last line takes accounts.front(), which needs a list that is not empty.
    if (accounts.empty())
        return 0;
    const AnsiString from = orv::chars::lowerAscii(orv::chars::trimBlanks(fromAddress));
    for (const TArAccountEle& a : accounts)
        if (matchesAccount(a, from))
            return a.ID;
    // The whole To list is tried before Cc. Within a list the order of the accounts decides, not
    // that of the recipients: with accounts A and B and a message to B and A, the result is A.
    for (const TIdEmailAddressList* list : {&to, &cc}) {
        for (const TArAccountEle& a : accounts)
            for (const TIdEmailAddressItem& item : *list)
                if (matchesAccount(a, orv::chars::lowerAscii(orv::chars::trimBlanks(item.Address))))
                    return a.ID;
    }
    return accounts.front().ID;
}

AnsiString ImportProgressText(int index, int total)
{
    AnsiString text = "Importazione del messaggio " + std::to_string(index + 1);
    // The .eml and mbox imports pass -1 because they do not know the number of messages
    // beforehand. Index 4 gives "messaggio 5", and with total 20 "messaggio 5 di 20".
    if (total >= 0)
        text += " di " + std::to_string(total);
    return text + " in corso...";
}

void NoteImportName(int& count, std::vector<AnsiString>& names, const AnsiString& name)
{
    // The count goes on after the list of names is full; ImportNamesText() sees from that
    // difference that names were left out.
    ++count;
    if (names.size() < namedDamaged)
        names.push_back(name);
}

AnsiString ImportNamesText(int count, const std::vector<AnsiString>& names)
{
    AnsiString text;
    for (const AnsiString& n : names)
        text += (text.empty() ? "" : ", ") + n;
    // With 12 damaged sources ten names are held, and 12 > 10 adds the dots; with exactly ten
    // sources nothing is added.
    if (count > static_cast<int>(names.size()))
        text += ", ...";
    return text;
}

AnsiString ImportSummaryText(const TImportCounters& counters, const AnsiString& targetPath, bool withSubFolders)
{
    // The paragraphs on empty, damaged, skipped and converted messages appear when their counter
    // is above zero. The last sentence is written in any case, so a run that stored nothing still
    // says "Importati 0 messaggi".
    AnsiString text;
    if (counters.Empty > 0)
        text += "Trovati " + std::to_string(counters.Empty) + " messaggi vuoti.\r\n\r\n";
    if (counters.Damaged > 0)
        text += "Trovati " + std::to_string(counters.Damaged) + " messaggi danneggiati, non importati: " +
                ImportNamesText(counters.Damaged, counters.DamagedNames) + ".\r\n\r\n";
    if (counters.Skipped > 0)
        text += "Ignorati " + std::to_string(counters.Skipped) +
                " file fuori dalla cartella scelta o non regolari: " +
                ImportNamesText(counters.Skipped, counters.SkippedNames) + ".\r\n\r\n";
    if (counters.Converted > 0)
        text += "Convertiti " + std::to_string(counters.Converted) + " messaggi collegati a Lumaq.\r\n\r\n";
    text += counters.Imported == 1 ? AnsiString("Importato 1 messaggio")
                                   : "Importati " + std::to_string(counters.Imported) + " messaggi";
    return text + ImportedWhereText(targetPath, withSubFolders);
}

AnsiString ImportedWhereText(const AnsiString& targetPath, bool withSubFolders)
{
    return " nella cartella \"" + targetPath + (withSubFolders ? "\" e nelle sue sottocartelle." : "\".");
}

AnsiString ImportConfirmText(const AnsiString& source, const AnsiString& targetPath, bool withSubFolders,
                             std::string_view what)
{
    AnsiString text = "Confermare importazione " + std::string(what) + " da \"" + source + "\" nella cartella \"" +
                      targetPath + "\"?";
    if (withSubFolders)
        text += "\r\n(ATTENZIONE: saranno ricostruite anche le eventuali sottocartelle di \"" + source +
                "\" con tutti i messaggi in esse inclusi)";
    return text;
}

AnsiString ImportStoppedText()
{
    return "Importazione messaggi interrotta dall'utente.";
}

// --- Folders ------------------------------------------------------------------------------------

AnsiString ImportFolderName(std::string_view directoryName)
{
    // Bytes that are not valid UTF-8 become U+FFFD here, which Windows-1252 lacks, so they end up
    // as "_" below. The loop goes over UCS-4 code points so that a character outside the basic
    // plane gives one "_" and not two.
    const QString name = QString::fromUtf8(directoryName.data(), static_cast<qsizetype>(directoryName.size()));
    AnsiString out;
    for (const char32_t cp : name.toUcs4()) {
        // The range 0x80 to 0x9F is tested on the Unicode code point, where it holds control
        // characters. The euro sign is U+20AC, so it is not caught here and is converted.
        char c = cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0) ? '_' : orv::text::win1252FromUnicode(cp, '_');
        if (c == '\\')
            c = '-';
        out.push_back(c);
    }
    // Blanks are trimmed before the length is measured, so they do not use up the limit. The cut
    // can fall just behind a blank inside the name, which is why the right end is trimmed once
    // more.
    out = AnsiString(orv::chars::trimBlanks(out));
    if (out.size() > MaxFolderNameLength)
        out = AnsiString(orv::chars::trimRightBlanks(std::string_view(out).substr(0, MaxFolderNameLength)));
    return out.empty() ? AnsiString("_") : out;
}

std::int32_t FindImportFolder(TMySQLClient* conn, std::int32_t parentID, const AnsiString& name)
{
    // Should several children have the same name, the lowest ID is taken, so repeated imports go
    // into the same folder.
    auto res = BXMySQLQuery(conn,
                            "SELECT ID FROM Cartelle WHERE IDParent = " + sqlInt(parentID) +
                                " AND Tipo = ' ' AND Nome = " + sqlText(name) + " ORDER BY ID LIMIT 1",
                            KeepResult::Yes);
    if (!res || res->eof())
        return 0;
    return FieldAsInteger(res, "ID");
}

std::int32_t CreateImportFolder(TMySQLClient* conn, std::int32_t parentID, const AnsiString& name)
{
    TNewFolder folder;
    folder.Nome = name;
    folder.IDParent = parentID;
    folder.Kind = TFolderKindOption::User;
    folder.InheritPermissions = false;
    return CreateFolder(conn, folder, TFolderViewer::current());
}

TDateTime FileTimeToLocal(std::uint32_t low, std::uint32_t high)
{
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    const std::uint64_t ticks = (std::uint64_t{high} << 32) | low;
    // Zero stands for "no date" and must stay 0, because importOutlookExpress() tests the result
    // against 0; the formula below would turn it into a date in 1601.
    if (ticks == 0)
        return 0;
    // 100 ns ticks per day, and the days from 1 January 1601 to 30 December 1899.
    constexpr double ticksPerDay = 864000000000.0;
    // Example: 1 January 1970 is 116444736000000000 ticks, or 134774 days; less 109205 this gives
    // 25569, the TDateTime of that day.
    constexpr double daysBefore1899 = 109205.0;
    return orv::mime::UTCToLocalAt(static_cast<double>(ticks) / ticksPerDay - daysBefore1899);
}

AnsiString JoinRecipientNames(const std::vector<AnsiString>& names)
{
    AnsiString out;
    for (const AnsiString& n : names) {
        AnsiString name = orv::chars::trim(n);
        if (name.empty())
            continue;
        // The length test keeps a lone apostrophe from being taken as both the opening and the
        // closing one. "'Anna'" becomes "Anna", while "'Anna" stays as it is.
        if (name.size() >= 2 && name.front() == '\'' && name.back() == '\'')
            name = name.substr(1, name.size() - 2);
        if (!out.empty())
            out += "; ";
        out += name;
    }
    return out;
}

AnsiString CharsetOfCodePage(int codePage)
{
    static const std::pair<int, const char*> names[] = {
        {28591, "ISO-8859-1"},   {28592, "ISO-8859-2"},  {28593, "ISO-8859-3"},   {28594, "ISO-8859-4"},
        {28595, "ISO-8859-5"},   {28597, "ISO-8859-7"},  {28599, "ISO-8859-9"},   {28605, "ISO-8859-15"},
        {1250, "WINDOWS-1250"},  {1251, "WINDOWS-1251"}, {1253, "WINDOWS-1253"}, {1254, "WINDOWS-1254"},
        {1257, "WINDOWS-1257"},  {20127, "US-ASCII"},    {65001, "UTF-8"},        {20866, "KOI8-R"},
        {50220, "ISO-2022-JP"},  {932, "SHIFT_JIS"},     {936, "GB2312"},         {949, "KS_C_5601-1987"},
        {950, "BIG5"},           {51932, "EUC-JP"}};
    // A page that is in the table but whose charset the MIME layer does not know is treated like
    // one that is not listed. Page 1252 is not listed, so it gives an empty name, and
    // OutlookMessageToMail() then falls back on the default charset.
    for (const auto& [page, name] : names)
        if (page == codePage && orv::mime::IsKnownCharset(name))
            return name;
    return {};
}

// --- The run ------------------------------------------------------------------------------------

struct TMsgImport::Impl {
    // Working objects used again for each message. An import must clear both before filling them,
    // or fields of the message before would be stored with the next; storeDecoded() reads its
    // input from here.
    TBFSMsg msg;
    TIdMessage idMsg;
    // Messages decoded but not handed on yet, all for one folder.
    std::vector<TPreparedMail> pending;
    // Has a meaning only while `pending` holds something.
    std::int32_t pendingFolder = 0;
    // Text held by `pending`, counted as Msg plus MsgRawBody; it has to be reset wherever
    // `pending` is cleared.
    std::size_t pendingBytes = 0;
    // The batch handed on before: its texts upload while the next batch is read and decoded; its
    // rows are written before the next batch is handed on, so rows keep the order of the sources.
    std::unique_ptr<TMailBatchWrite> inFlight;
    // The counters as they stood when that batch was handed on: if it fails, the run ends there.
    TImportCounters countersAtHandOver;
};

// The connection is kept as a plain pointer and not owned. It must outlive this object, since the
// batches held in `d` are given it too.
TMsgImport::TMsgImport(TMySQLClient* conn, TArAccount accounts, TImportMarks marks, TImportProgress progress)
    : d(std::make_unique<Impl>()), m_conn(conn), m_accounts(std::move(accounts)), m_marks(std::move(marks)),
      m_progress(std::move(progress))
{
}

// Defined here because the header just declares Impl, and the unique_ptr needs the complete type
// to destroy it.
TMsgImport::~TMsgImport() = default;

// The callback may raise to stop the run; the error then passes through guarded(), which stores
// what was decoded up to there. m_index is not set back between folders, so the numbering runs on
// through a tree of sub-folders.
void TMsgImport::progress(int total)
{
    if (m_progress)
        m_progress(m_index, total);
    ++m_index;
}

TDateTime TMsgImport::serverNow()
{
    return DatabaseNow(m_conn);
}

void TMsgImport::noteDamaged(const AnsiString& origin)
{
    NoteImportName(m_counters.Damaged, m_counters.DamagedNames, origin);
}

void TMsgImport::ImportOneMessage(std::int32_t folderID, const AnsiString& source, TDateTime date,
                                  const AnsiString& origin)
{
    // guarded() writes what is pending before it returns, so each call makes a batch of its own. A
    // loop over many messages should call importOne() within one guarded() instead, as the folder
    // imports do.
    guarded([&] { importOne(folderID, source, date, origin); });
}

// Decodes one MIME source into the shared working objects, settles its dates and passes it to
// storeDecoded(). A blank or undecodable source is counted and dropped without an error, so the
// caller's loop goes on.
void TMsgImport::importOne(std::int32_t folderID, const AnsiString& source, TDateTime date, const AnsiString& origin)
{
    TBFSMsg& msg = d->msg;
    TIdMessage& idMsg = d->idMsg;
    ClearBFSMsg(msg);
    if (orv::chars::isBlankText(source)) {
        ++m_counters.Empty;
        return;
    }
    msg.Msg = source;
    const Clock::time_point started = Clock::now();
    try {
        AnsiString tidyError;
        idMsg.Clear();
        DecodeMailBody(idMsg, msg, tidyError);
        m_timings.Parse += secondsSince(started);
        // Raised to be caught a few lines below, so that an empty result is handled like an error
        // of the decoder itself.
        if (notDecoded(idMsg))
            throw EOrvanto("Messaggio non leggibile.");
    } catch (const EMySqlError&) {
        // Stands before the EOrvanto handler so that a database error ends the run and is not
        // counted as a damaged message.
        throw;
    } catch (const EOrvanto&) {
        // The source stays where it came from; the summary names it.
        noteDamaged(origin);
        return;
    }

    // A date beside the text (the mbox "From " line) is already local time of its own moment.
    if (std::floor(idMsg.Date) == 0) {
        // The whole part of a TDateTime is the day, so 0.75 is just 18:00 of no day and counts as
        // missing. The date given beside the text comes next, the server's time last.
        if (date == 0) {
            m_counters.NoDate = true;
            idMsg.Date = serverNow();
        } else {
            idMsg.Date = date;
        }
    }
    // The record is filed under the date beside the text even when the message has a Date header
    // of its own. For .eml files `date` is 0, so the header's date or the server's time set above
    // is used.
    msg.DTRxTx = FormatSqlDateTime(date != 0 ? date : idMsg.Date);
    msg.InElaborazione = m_marks.InElaborazione;
    storeDecoded(folderID);
}

// Takes the message from the shared working objects, completes its marks and account, and adds it
// to the pending batch. With `keepAddresses` the sender, recipient and subject texts already in
// the record stay; importOutlook() needs this because OutlookMessageToMail() has set them.
void TMsgImport::storeDecoded(std::int32_t folderID, bool keepAddresses)
{
    TBFSMsg& msg = d->msg;
    TIdMessage& idMsg = d->idMsg;
    if (!keepAddresses) {
        msg.MsgFrom = idMsg.From.Text();
        msg.MsgTo = idMsg.Recipients.EMailAddresses();
        msg.MsgCc = idMsg.CCList.EMailAddresses();
        msg.MsgSubject = idMsg.Subject;
    }
    msg.ReadOnly = !m_marks.Outbox;
    msg.RecvdSent = m_marks.RecvdSent;
    // Searches the parsed addresses in idMsg and not the record's texts, so the account is found
    // the same way with and without `keepAddresses`.
    msg.IDAccount = FindAccountForAddresses(m_accounts, idMsg.From.Address, idMsg.Recipients, idMsg.CCList);
    // A batch whose upload failed ends the run now rather than once the next batch is full.
    if (d->inFlight && d->inFlight->failed())
        finishInFlight();
    // A TMailBatchWrite takes a single folder ID, so messages for another folder must wait for a
    // new batch.
    if (!d->pending.empty() && d->pendingFolder != folderID)
        flushPending();
    const Clock::time_point started = Clock::now();
    d->pending.push_back(PrepareMail(m_conn, "P", msg, idMsg));
    d->pendingFolder = folderID;
    d->pendingBytes += d->pending.back().Msg.Msg.size() + d->pending.back().Msg.MsgRawBody.size();
    m_timings.Prepare += secondsSince(started);
    // The limits are tested after adding, so a batch can exceed the byte limit by its last
    // message: 31 MB held plus one of 5 MB go out together as 36 MB.
    if (d->pending.size() >= batchMessages || d->pendingBytes >= batchBytes)
        flushPending();
}

// Moves the pending messages into a new batch and makes it the one in flight. When it returns
// without error, the batch before has its rows written, but the new one does not yet; that takes a
// further call of finishInFlight().
void TMsgImport::flushPending()
{
    if (d->pending.empty()) {
        finishInFlight();
        return;
    }
    // The new batch starts uploading before the one ahead of it is finished, so that the server
    // stores texts while that batch's last uploads end and its rows are written. Should that
    // batch fail, the new one is dropped with its texts.
    auto next = std::make_unique<TMailBatchWrite>(m_conn, d->pendingFolder, "P", std::move(d->pending));
    // A vector that was moved from is valid but its content is not specified; clearing it makes
    // sure the next batch starts empty.
    d->pending.clear();
    d->pendingBytes = 0;
    finishInFlight();
    // Must come after finishInFlight(), so that the copy includes the batch just written. When the
    // third batch of 100 is handed on, the copy says 200 imported, and that is what the user is
    // told if the third one fails.
    d->countersAtHandOver = m_counters;
    d->inFlight = std::move(next);
}

void TMsgImport::finishInFlight()
{
    if (!d->inFlight)
        return;
    // Taken out of `d` before Finish() runs. If Finish() raises, inFlight is already empty, and
    // the further calls made by guarded() return at once instead of finishing the failed batch
    // again.
    const std::unique_ptr<TMailBatchWrite> batch = std::move(d->inFlight);
    TMailBatchTimings spent;
    try {
        // Imported grows here and nowhere else, by the number of entries Finish() returns, so
        // messages still pending or uploading are not counted yet.
        m_counters.Imported += static_cast<int>(batch->Finish(&spent).size());
    } catch (...) {
        // The run ends with this batch, as if nothing had been read after it.
        d->pending.clear();
        d->pendingBytes = 0;
        m_counters = d->countersAtHandOver;
        throw;
    }
    m_timings.Upload += spent.Upload;
    m_timings.Rows += spent.Rows;
}

// Frame around each public import. On success it hands on the last batch and waits for it: 250
// messages for one folder go out as 100, 100 and 50. On an error it first settles the batch in
// flight, whose own failure would replace the error at hand, then tries to store the rest, and at
// last raises the first error again.
template <typename F>
void TMsgImport::guarded(F&& work)
{
    try {
        work();
    } catch (const EOrvanto&) {
        // The batch still uploading came before the error: its own failure is the first one.
        finishInFlight();
        // What was decoded before the error is stored all the same; the first error is the one
        // to report.
        try {
            flushPending();
            finishInFlight();
        } catch (const EOrvanto&) {
            // Nothing may stay behind here, or a later import on the same object would store these
            // messages with its own.
            d->pending.clear();
            d->pendingBytes = 0;
        }
        // The inner handler has ended by now, so this raises the error that brought us here and
        // not the one from storing the rest.
        throw;
    }
    // The first call just puts the last batch in flight, the second waits for it and writes its
    // rows. After both, the Imported counter is final.
    flushPending();
    finishInFlight();
}

void TMsgImport::ImportEmlTree(std::int32_t folderID, const fs::path& directory, bool withSubFolders)
{
    // The recursion runs in the private method, within a single guarded(), so batches keep
    // overlapping from one sub-folder to the next.
    guarded([&] { importEmlTree(folderID, directory, withSubFolders, 0, directory); });
}

// Imports the messages of this directory first and then goes down. `depth` is 0 for the chosen
// folder and grows by one per level; `chosen` is passed on unchanged, because links are judged
// against the user's folder and not the current one.
void TMsgImport::importEmlTree(std::int32_t folderID, const fs::path& directory, bool withSubFolders, int depth,
                               const fs::path& chosen)
{
    CheckImportFolderDepth(directory, depth);
    importEmlFolder(folderID, directory, chosen);
    if (!withSubFolders)
        return;
    // The loop runs over a member of a temporary; binding to the member directly keeps the whole
    // result alive until the loop ends. The child folder is found or created before its files are
    // looked at, so a sub-directory without .eml files has a folder too.
    for (const fs::path& sub : ListImportDirectory(directory, chosen).directories)
        importEmlTree(ImportChildFolder(m_conn, folderID, sub), sub, true, depth + 1, chosen);
}

void TMsgImport::ImportEmlFolder(std::int32_t folderID, const fs::path& directory)
{
    guarded([&] { importEmlFolder(folderID, directory, directory); });
}

void TMsgImport::importEmlFolder(std::int32_t folderID, const fs::path& directory, const fs::path& chosen)
{
    const TDirectoryEntries entries = ListImportDirectory(directory, chosen);
    // Other skipped entries would not have been imported anyway, so just those with the .eml
    // extension are reported to the user.
    for (const fs::path& skipped : entries.skipped)
        if (hasEmlExtension(skipped))
            NoteImportName(m_counters.Skipped, m_counters.SkippedNames, "\"" + ShownPath(skipped) + "\"");
    for (const fs::path& file : entries.files) {
        if (!hasEmlExtension(file))
            continue;
        progress(-1);
        // The file is read before importOne() starts and so outside its handlers: a read error
        // ends the run instead of counting as a damaged message. The 0 says that an .eml file
        // gives no date beside its text.
        importOne(folderID, joinedWithCrLf(ReadImportFile(file, maxEmlFileBytes)), 0, "\"" + ShownPath(file) + "\"");
    }
}

void TMsgImport::ImportMbox(std::int32_t folderID, const fs::path& file)
{
    guarded([&] { importMbox(folderID, file); });
}

void TMsgImport::importMbox(std::int32_t folderID, const fs::path& file)
{
    const AnsiString shown = ShownPath(file);
    // A FIFO or device in place of the file would hold the run (and the window) for ever.
    const orv::files::RegularFileReader in(file);
    if (!in.isOpen())
        throw EOrvanto("Impossibile aprire il file " + shown);
    // The splitter calls back from inside feed() and finish(), so errors of the import and the
    // user's stop come out of those two calls.
    TMboxSplitter splitter([&](TMboxMessage& message) { importMboxMessage(folderID, message, shown); }, shown);
    std::string buffer(readBuffer, '\0');
    for (;;) {
        // A read may return less than asked and end in the middle of a line; the splitter takes
        // pieces of any size. A call interrupted by a signal is repeated, and 0 marks the end of
        // the file.
        const ssize_t got = ::read(in.fd(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw EOrvanto("Impossibile leggere il file \"" + shown + "\".");
        if (got == 0)
            break;
        splitter.feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    }
    // The last message has no "From " line after it to close it; without this call it would be
    // lost.
    splitter.finish();
}

void TMsgImport::ImportMboxMessage(std::int32_t folderID, const TMboxMessage& message, const AnsiString& fileName)
{
    guarded([&] { importMboxMessage(folderID, message, fileName); });
}

void TMsgImport::importMboxMessage(std::int32_t folderID, const TMboxMessage& message, const AnsiString& fileName)
{
    // Comes before the test for deleted messages, so these move the shown number on, although no
    // counter records them.
    progress(-1);
    if (message.Deleted)
        return;
    importOne(folderID, message.Text, MboxFromLineDate(message.FromLine),
                     "\"" + fileName + "\" riga " + std::to_string(message.FirstLine));
}

void TMsgImport::ImportOutlookExpress(std::int32_t folderID, const fs::path& storeFolder,
                                      const Toe5_FolderInfo& folder)
{
    guarded([&] { importOutlookExpress(folderID, storeFolder, folder); });
}

void TMsgImport::importOutlookExpress(std::int32_t folderID, const fs::path& storeFolder, const Toe5_FolderInfo& folder)
{
    AnsiString store = ShownPath(storeFolder);
    TDbxIndex index;
    ReadDbxIndex(store, folder.FileName, index);
    const int total = static_cast<int>(index.Messages.size());
    int number = 0;
    for (const Toe5_MessageInfo& info : index.Messages) {
        progress(total);
        // Counted before anything can skip the message, so the number named for a damaged one is
        // its place in the index: the third stays "messaggio 3" even if the second was blank.
        ++number;
        TBFSMsg& msg = d->msg;
        TIdMessage& idMsg = d->idMsg;
        ClearBFSMsg(msg);
        AnsiString source = ReadDbxMessage(store, folder.FileName, info.FirstBlock, info.Size);
        if (orv::chars::isBlankText(source)) {
            ++m_counters.Empty;
            continue;
        }
        // Makes sure that the last line is closed. The length test comes first because size() - 2
        // would wrap around for a shorter text.
        if (source.size() < 2 || source.compare(source.size() - 2, 2, "\r\n") != 0)
            source += "\r\n";
        msg.Msg = std::move(source);
        try {
            AnsiString tidyError;
            idMsg.Clear();
            DecodeMailBody(idMsg, msg, tidyError);
            if (notDecoded(idMsg))
                throw EOrvanto("Messaggio non leggibile.");
            // Outlook Express keeps a copy of each web page's pictures it showed; they are no part of
            // the message as sent.
            bool dropped = false;
            // Runs backwards because Delete(i) moves the later parts down; going forwards would
            // skip the part after a deleted one. With three parts `i` is 2, 1, 0, and with none
            // the loop does not start.
            for (std::size_t i = idMsg.Parts.Count(); i-- > 0;) {
                const TIdMessagePart& part = idMsg.Parts[i];
                if (part.PartKind() != TIdMessagePart::Kind::Attachment)
                    continue;
                const auto& a = static_cast<const TIdAttachment&>(part);
                // A Content-ID means that the page can refer to the picture as part of the
                // message, so such a part stays. One with just a Content-Location is the kept
                // copy.
                if (orv::chars::isBlankText(a.ContentID) && !orv::chars::isBlankText(a.ContentLocation)) {
                    idMsg.Parts.Delete(i);
                    dropped = true;
                }
            }
            if (dropped) {
                // msg.Msg still contains the removed parts, so the source is written anew and
                // decoded again to bring the record in line with it.
                msg.Msg = IdMessageToText(idMsg);
                DecodeMailBody(idMsg, msg, tidyError);
            }
        } catch (const EMySqlError&) {
            throw;
        } catch (const EOrvanto&) {
            noteDamaged("\"" + folder.Name + "\" messaggio " + std::to_string(number));
            continue;
        }

        const TDateTime written = FileTimeToLocal(info.WrittenLow, info.WrittenHigh);
        const TDateTime received = FileTimeToLocal(info.ReceivedLow, info.ReceivedHigh);
        if (std::floor(idMsg.Date) == 0)
            idMsg.Date = written;
        TDateTime when = 0;
        // A sent message is filed under the time it was written, any other under the time it was
        // received; each falls back on the other time when its own is 0.
        if (m_marks.RecvdSent == "S")
            when = written != 0 ? written : received;
        else
            when = received != 0 ? received : written;
        if (when == 0) {
            m_counters.NoDate = true;
            when = serverNow();
        }
        // Needed when the source has neither a Date header nor a written time: the assignment from
        // `written` above left 0, and the message now takes the date it is filed under.
        if (std::floor(idMsg.Date) == 0)
            idMsg.Date = when;
        msg.DTRxTx = FormatSqlDateTime(when);
        // Outside the outbox a message is still to be dealt with while it is unread.
        msg.InElaborazione = m_marks.Outbox ? m_marks.InElaborazione : (info.Flags & 0x1u) == 0;
        storeDecoded(folderID);
    }
}

void OutlookMessageToMail(TsxMAPI_Message& m, const AnsiString& recvdSent, TBFSMsg& msg, TIdMessage& idMsg,
                          TDateTime& when)
{
    ClearBFSMsg(msg);
    idMsg.Clear();
    idMsg.NoEncode = false;
    idMsg.NoDecode = false;

    // Texts come in the message's code page when a charset names it, else in the ANSI one.
    const AnsiString charset = CharsetOfCodePage(m.CodePage());
    msg.CharSet = charset;
    // The record keeps an empty charset when the code page has no name in the table, while idMsg
    // gets the name of the default one, so the two can differ.
    idMsg.CharSet = charset.empty() ? AnsiString(orv::mime::DefaultCharset().Name) : charset;
    msg.MsgFrom = FormatEMailRecipient(m.SenderName(), m.SenderEmail());
    msg.MsgSubject = m.Subject();
    TVLArrayString to, cc, bcc;
    m.GetRecipients(0, to);
    m.GetRecipients(1, cc);
    m.GetRecipients(2, bcc);
    msg.MsgTo = JoinRecipientNames(to);
    msg.MsgCc = JoinRecipientNames(cc);
    msg.MsgBCc = JoinRecipientNames(bcc);
    // The addresses are parsed from the record's own texts, so the record and the MIME source
    // built later name the same people.
    idMsg.From.SetText(msg.MsgFrom);
    idMsg.Recipients.SetEMailAddresses(msg.MsgTo);
    idMsg.CCList.SetEMailAddresses(msg.MsgCc);
    idMsg.BccList.SetEMailAddresses(msg.MsgBCc);
    idMsg.Subject = msg.MsgSubject;

    const TDateTime submit = m.SubmitTime();
    const TDateTime delivery = m.DeliveryTime();
    when = 0;
    if (recvdSent == "S") {
        when = submit != 0 ? submit : delivery;
        idMsg.Date = when;
    } else {
        // The message's Date and the filing date differ for received mail: submitted at 10:00 and
        // delivered at 10:05, it shows 10:00 and is filed under 10:05. ModifyTime() is a last
        // resort for Date alone, so `when` can be 0 although Date is set.
        idMsg.Date = submit != 0 ? submit : delivery != 0 ? delivery : m.ModifyTime();
        when = delivery != 0 ? delivery : submit;
    }
    if (idMsg.Date == 0)
        idMsg.Date = when;
    if (when != 0)
        msg.DTRxTx = FormatSqlDateTime(when);

    // High importance outweighs a low priority: importance 2 with priority -1 gives "A". Low
    // importance by itself changes nothing, as the second branch looks at the priority alone.
    if (m.Importance() == 2 || m.Priority() == 1) {
        msg.Priority = "A";
        idMsg.Priority = TIdMessagePriority::mpHighest;
    } else if (m.Priority() == -1) {
        msg.Priority = "B";
        idMsg.Priority = TIdMessagePriority::mpLowest;
    }

    // Added even when the body is empty, and always before the HTML part.
    TIdText& plain = idMsg.Parts.AddText();
    plain.SetContentType("text/plain;");
    plain.Lines = orv::text::splitLines(m.Body());
    plain.PartCharSet = msg.CharSet;
    const AnsiString html = ExtractHTMLFromRTF(m.RTFText());
    if (!html.empty()) {
        TIdText& part = idMsg.Parts.AddText();
        part.SetContentType("text/html;");
        part.Lines = orv::text::splitLines(html);
        // A charset declared in the HTML itself takes precedence over the one of the message's
        // code page.
        const AnsiString htmlCharset = ExtractCharset(html);
        part.PartCharSet = htmlCharset.empty() ? msg.CharSet : htmlCharset;
    }
    for (int a = 0; a < m.AttachmentCount(); ++a) {
        TsxMAPI_Attachment& att = *m.Attachment(a);
        const bool inline_ = !orv::chars::isBlankText(att.ContentID());
        // A copy of a web page's picture that the mail program kept is no part of the message.
        if (!inline_ && !orv::chars::isBlankText(att.ContentLocation()))
            continue;
        // The long name where the file has one: the short one is an 8.3 stand-in for it.
        AnsiString name = !att.LongFileName().empty() ? att.LongFileName() : !att.FileName().empty() ? att.FileName() : att.DisplayName();
        name = MakeSafeFileName(name);
        TIdAttachment& part = idMsg.Parts.AddAttachment(name, {});
        part.FileName = name;
        part.ContentID = att.ContentID();
        std::string data;
        att.SaveToStream(data);
        part.DataStream.Write(data);
        if (inline_) {
            // An attachment with a Content-ID is given an image type from its extension:
            // "Foto.JPG" becomes "image/jpg", while "a.tmp" or a name without a dot becomes
            // "image/image". Without the npos test, dot + 1 would wrap to 0 and take the whole
            // name as extension.
            const std::size_t dot = name.rfind('.');
            AnsiString ext = dot == AnsiString::npos ? AnsiString() : orv::chars::lowerAscii(name.substr(dot + 1));
            if (ext.empty() || ext == "tmp")
                ext = "image";
            part.SetContentType("image/" + ext + ";");
        }
    }
    // Has to come last, as it writes out all that was set above. Whoever changes idMsg afterwards
    // must build the source again, as importOutlook() does for a missing date.
    msg.Msg = IdMessageToText(idMsg);
}

void TMsgImport::ImportOutlook(std::int32_t folderID, TsxMAPI_Folder& folder, const TOutlookRelink& relink,
                               const TOutlookGoOn& goOn)
{
    guarded([&] { importOutlook(folderID, folder, relink, goOn); });
}

// Builds each item into a MIME source, carries its case link over where `relink` is given, and
// stores it with the addresses taken from Outlook. Unlike the other sources, the message is made
// from fields rather than read from a text.
void TMsgImport::importOutlook(std::int32_t folderID, TsxMAPI_Folder& folder, const TOutlookRelink& relink,
                               const TOutlookGoOn& goOn)
{
    const int total = folder.MessageCount();
    for (int i = 0; i < total; ++i) {
        progress(total);
        TsxMAPI_Message* item = folder.Message(i);
        if (!item)
            continue;
        TsxMAPI_Message& m = *item;
        TBFSMsg& msg = d->msg;
        TIdMessage& idMsg = d->idMsg;
        TDateTime when = 0;
        OutlookMessageToMail(m, m_marks.RecvdSent, msg, idMsg, when);
        if (when == 0) {
            m_counters.NoDate = true;
            when = serverNow();
            if (idMsg.Date == 0)
                idMsg.Date = when;
            msg.DTRxTx = FormatSqlDateTime(when);
            // The source was built before the date was known, so it is written again to include
            // it.
            msg.Msg = IdMessageToText(idMsg);
        }
        AnsiString tidyError;
        // Decoded into a separate object, so that idMsg keeps what was built from Outlook's own
        // fields; storeDecoded() picks the account from it.
        TIdMessage decoded;
        DecodeMailBody(decoded, msg, tidyError);

        if (relink && !orv::chars::isBlankText(m.EntryID())) {
            AnsiString linkID;
            AnsiString errorText;
            // True with an ID stores the link and counts it, true without one leaves the message
            // unlinked. On false `goOn` decides, and a missing `goOn` counts as a no: the run then
            // ends without this message, while those decoded before it are still stored by
            // guarded().
            if (relink(m, linkID, errorText)) {
                if (!linkID.empty()) {
                    msg.LumaqIDLQ = linkID;
                    ++m_counters.Converted;
                }
            } else if (!goOn || !goOn(errorText)) {
                throw EOrvanto("Importazione e-mail interrotta da utente");
            }
        }
        if (orv::chars::isBlankText(msg.Msg)) {
            ++m_counters.Empty;
            continue;
        }
        // Bit 0x1 of the MAPI message flags marks a read message, so outside the outbox an unread
        // one comes in as still to be dealt with.
        msg.InElaborazione = m_marks.Outbox ? m_marks.InElaborazione : (m.Flags() & 0x1) == 0;
        storeDecoded(folderID, true);
    }
}

} // namespace orv::mail
