/*
 * Turns an e-mail record into a complete MIME message and keeps the resulting text in the record.
 * BFSMsgToIdMessage rewrites the image references of the HTML, fills the headers, and then adds
 * the text parts, the images and the attachments before it writes the text.
 * BFSMsgToIdMessageStored runs the same path with a stored message as the source of attachments.
 * Image files pass through localImage and mayAttach, which decide by real path whether a file may
 * leave the machine. The path of the machine number file is the only changeable state shared
 * between calls, and a mutex guards it.
 */
#include "OutgoingMail.h"

#include "BFSMsg.h"
#include "Charsets.h"
#include "DateTime.h"
#include "FileHelpers.h"
#include "HtmlHelpers.h"
#include "IdMessage.h"
#include "LocalSettings.h"
#include "MachineId.h"
#include "MailBodies.h"
#include "MessageStore.h"
#include "MimeFiles.h"
#include "Paths.h"
#include "SharedHelpers.h"
#include "TextChars.h"

#include <cmath>
#include <mutex>

namespace fs = std::filesystem;
using orv::str::replaceText;
using orv::chars::trim;

namespace {

// Guards machineIdFileForTests; it is held just to copy or replace the path, not while the file is
// read.
std::mutex machineIdMutex;
std::optional<fs::path> machineIdFileForTests;

// Also replaces a serial of zero, because XOR with zero would put the plain date and time into the
// Message-ID.
constexpr std::uint32_t unknownSerial = 0xAAAAAAAAu;
// Days from 1 January of year 1 to 30 December 1899, day zero of TDateTime.
constexpr double daysBeforeDayZero = 693593.0;
// Counted without the angle brackets. The fixed pieces take at most 3 + 8 + 8 + 1 + 3 + 3 = 26
// characters, so at least 4 random digits are always added.
constexpr std::size_t messageIdCoreLength = 30;

// A whole number drawn uniformly below `bound`.
std::uint32_t randomBelow(std::uint32_t bound)
{
    // `bound` must be above 0. A draw of 0.5 with bound 16 gives 8; the check below keeps the
    // result under `bound` even if the draw were 1.
    const double r = std::floor(orv::mime::MimeRandom() * bound);
    return r >= bound ? bound - 1 : static_cast<std::uint32_t>(r);
}

// Plain ASCII ranges, independent of the locale: accented Windows-1252 letters are refused and
// cannot enter a Message-ID.
bool isAsciiAlnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The lines of a body written with CR LF or LF; a final line break ends the last line.
std::vector<AnsiString> splitLines(std::string_view text)
{
    std::vector<AnsiString> lines;
    // "a\r\n\r\nb\n" gives "a", "" and "b": empty lines inside the text are kept, and an empty
    // text gives no lines at all.
    while (!text.empty()) {
        const std::size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.emplace_back(line);
        text = lf == std::string_view::npos ? std::string_view{} : text.substr(lf + 1);
    }
    return lines;
}

bool startsWithText(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && orv::chars::sameText1252(text.substr(0, prefix.size()), prefix);
}

// `inner` is `folder` or lies below it (both real paths).
bool liesIn(const fs::path& inner, const fs::path& folder)
{
    // The comparison is purely textual, hence the need for real paths. From /tmp/p, the file
    // /tmp/p/a.png is "a.png" and lies inside, while /tmp/q/a.png is "../q/a.png" and does not.
    const fs::path relative = inner.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

// A local image the outgoing message may carry: a decoded part of a received message (our
// private temporary folder) or a file the user inserted. Anything else that received HTML could
// name - keys, documents, system files - is not attached.
bool mayAttach(const fs::path& real, const TOutgoingMailContext& context)
{
    std::error_code ec;
    for (const fs::path& inserted : context.InsertedImages) {
        // Both sides are resolved, so a file reached through a link still matches. An inserted
        // file that has since been deleted fails to resolve and is skipped.
        const fs::path insertedReal = fs::canonical(inserted, ec);
        if (!ec && insertedReal == real)
            return true;
    }
    try {
        const fs::path temp = fs::canonical(orv::paths::privateTempFolder(), ec);
        return !ec && liesIn(real, temp);
    } catch (const EOrvanto&) {
        return false;  // no private folder: no decoded parts either
    }
}

// The file an image reference of the HTML names, when it exists and may be attached. The reference
// is in the message's charset; file names are UTF-8, and a "file://" URL keeps its absolute path.
std::optional<fs::path> localImage(const AnsiString& reference, const AnsiString& charSet,
                                   const TOutgoingMailContext& context)
{
    std::string name = orv::mime::ConvertCharset(
        reference, trim(charSet).empty() ? std::string_view(orv::mime::DefaultCharset().Name) : charSet, "UTF-8");
    if (startsWithText(name, "file://"))
        name.erase(0, 7);
    name = UnescapeHtmlUrlUtf8(name);
    name = replaceText(name, "&amp;", "&");
    name = replaceText(name, "&apos;", "'");
    const fs::path file(name);
    // A relative name would otherwise be looked up from whatever the working directory happens to
    // be.
    if (!file.is_absolute())
        return std::nullopt;
    std::error_code ec;
    // Links are resolved before the permission check, so a link inside the temporary folder is
    // judged by the file it points to. The resolved path is also the one returned and attached.
    const fs::path real = fs::canonical(file, ec);
    if (ec || !fs::is_regular_file(real, ec) || ec || !mayAttach(real, context))
        return std::nullopt;
    return real;
}

void addImagePart(TIdMessage& idMsg, const fs::path& file, const TArImgEle& image)
{
    const AnsiString stored = orv::mime::AnsiFromPath(file);
    TIdAttachment* part = nullptr;
    // The path is converted to Windows-1252 and back; only if it survives unchanged can the part
    // refer to the file by its stored name.
    if (orv::mime::PathFromAnsi(stored) == file) {
        part = &idMsg.Parts.AddAttachment({}, stored);
    } else {
        // A name that Windows-1252 cannot write: the part carries the data itself.
        part = &idMsg.Parts.AddAttachment(orv::mime::AnsiFromPath(file.filename()), {});
        part->DataStream.LoadFromFile(file);
    }
    // The file belongs to the user or to a decoded received message, not to this part.
    part->OwnsStoredFile = false;
    // Must be the same ID that BFSMsgToIdMessage wrote after "cid:" in the HTML, or the reader
    // cannot match image and reference.
    part->ContentID = image.ImgContentID;
    part->SetContentType(image.ImgContentType);
}

// Bytes held in memory come first; the stored file is consulted only when the stream is empty. The
// result is a copy, independent of the part and of the local buffer.
AnsiString partData(const TIdAttachment& part)
{
    if (part.DataStream.Size() == 0 && part.HasStoredFile()) {
        AnsiString storage;
        return AnsiString(part.Data(storage));
    }
    return AnsiString(part.DataStream.Bytes());
}

void addAttachments(TIdMessage& idMsg, TIdMessage* source, std::int32_t msgID, const TBFSMsg& msg,
                    const TOutgoingMailContext& context)
{
    // Declared outside the block because `source` may point to it for the whole loop. If the
    // stored message cannot be read, `source` stays null, which matters only once an entry needs a
    // part of it.
    TIdMessage stored;
    if (!source && msgID >= 1 && context.Conn && IdMessageFromMail(context.Conn, msgID, stored)) {
        KeepOnlyAttachments(stored);
        source = &stored;
    }
    for (const TAttachListEle& entry : msg.AttachList) {
        if (entry.PartIndex == -1) {
            // A file on disk, which stays where it is.
            TIdAttachment& part = idMsg.Parts.AddAttachment(orv::mime::LastName(entry.FileName), entry.SourcePath);
            part.OwnsStoredFile = false;
            continue;
        }
        // Throwing here leaves msg.Msg with its old text, although BFSMsgToIdMessage has by then
        // changed HtmlBody and MessageID.
        if (!source)
            throw EOrvanto("Errore interno in BFSMsgToIdMessage: l'allegato \"" + entry.FileName +
                           "\" fa parte di un messaggio che non è disponibile.");
        const TIdAttachment* original = FindRealAttachment(*source, entry.PartIndex);
        if (!original)
            throw EOrvanto("Impossibile trovare l'allegato richiesto: \"" + entry.FileName + "\".");
        TIdAttachment& part = idMsg.Parts.AddAttachment(entry.FileName, {});
        part.DataStream.Write(partData(*original));
        // Writing moved the position to the end; back at 0, reading starts with the first byte.
        part.DataStream.SetPosition(0);
    }
}

} // namespace

AnsiString MissingImagesWarning()
{
    return "ATTENZIONE: una o più delle immagini contenute nel messaggio non sono disponibili.\r\n"
           "(Se però il contenuto proviene da un'operazione di copia e incolla con un altro messaggio allora per "
           "rendere le immagini disponibili è sufficiente mantenere la griglia posizionata sul messaggio di origine "
           "dopo averlo copiato dalla finestra principale negli Appunti di Windows.)";
}

std::uint32_t MachineSerial()
{
    fs::path file = orv::machineid::systemFile;
    {
        const std::lock_guard lock(machineIdMutex);
        if (machineIdFileForTests)
            file = *machineIdFileForTests;
    }
    const std::string digits = orv::machineid::leadingDigits(file, 8);
    if (digits.empty())
        return unknownSerial;
    // Each digit shifts the value by 4 bits, so "1f" gives 1 * 16 + 15 = 31. Eight digits fill the
    // 32 bits exactly.
    std::uint32_t value = 0;
    for (const char c : digits)
        value = (value << 4) | static_cast<std::uint32_t>(orv::chars::hexDigitValue(c));
    return value == 0 ? unknownSerial : value;
}

// Nothing is cached, so the next call of MachineSerial already uses the new file.
void SetMachineIdFileForTests(std::optional<fs::path> file)
{
    const std::lock_guard lock(machineIdMutex);
    machineIdFileForTests = std::move(file);
}

void NewMessageID(TBFSMsg& msg)
{
    AnsiString core;
    // "Rossi, Anna" gives "Ros". An address text with fewer usable characters gives fewer, and the
    // padding makes up the length.
    for (const char c : msg.MsgTo) {
        if (core.size() == 3)
            break;
        if (isAsciiAlnum(c))
            core += c;
    }
    const std::uint32_t serial = MachineSerial();
    const TDateTime now = orv::dt::Now();
    // Day 45000 becomes 45000 + 693593 = 738593; floor drops the time of day, which is mixed in
    // separately.
    const auto days = static_cast<std::uint32_t>(std::floor(now) + daysBeforeDayZero);
    const orv::dt::TimeParts t = orv::dt::DecodeTime(now);
    // 01:02:03.004 gives 3723004; the largest value, 86399999, fits easily in 32 bits.
    const auto msecs = static_cast<std::uint32_t>(((t.hour * 60 + t.min) * 60 + t.sec) * 1000 + t.msec);
    orv::chars::appendHexUpper(core, serial ^ days, 8);
    orv::chars::appendHexUpper(core, serial ^ msecs, 8);
    core += "@";
    orv::chars::appendHexUpper(core, randomBelow(4096), 3);
    core += ".it";
    // Made last because its length depends on `core`: 4 digits after three recipient characters, 7
    // after none.
    AnsiString padding;
    while (padding.size() + core.size() < messageIdCoreLength)
        padding += orv::chars::hexDigitUpper(randomBelow(16));
    msg.MessageID = "<" + padding + core + ">";
}

void BFSMsgToIdMessage(TIdMessage& idMsg, TIdMessage* source, std::int32_t msgID, TBFSMsg& msg, AnsiString& warning,
                       bool hardNotify, const TOutgoingMailContext& context)
{
    warning.clear();
    TArImg images;
    if (!msg.HtmlBody.empty()) {
        // Duplicates are kept because each pass below replaces a single occurrence: once the first
        // is rewritten, the next equal entry finds the following one. `images` keeps the original
        // sources, which are needed later to find the files.
        images = ListHtmlImages(msg.HtmlBody, TImgDuplicates::Keep, TImgContentIDs::With);
        for (const TArImgEle& image : images) {
            const AnsiString from = image.ImgPrefix + image.ImgSrc;
            const std::size_t at = msg.HtmlBody.find(from);
            if (at != AnsiString::npos)
                msg.HtmlBody.replace(at, from.size(), image.ImgPrefix + "cid:" + image.ImgContentID);
        }
    }

    idMsg.Clear();
    const AnsiString priority = trim(msg.Priority);
    // "B" means lowest and any other text that is not blank means highest; a blank one leaves the
    // priority as Clear set it.
    if (!priority.empty())
        idMsg.Priority = priority == "B" ? TIdMessagePriority::mpLowest : TIdMessagePriority::mpHighest;
    // Has to run before the next line, which copies the new ID into the message.
    NewMessageID(msg);
    idMsg.MessageIdText = msg.MessageID;
    if (hardNotify || msg.ConfermaLettura == "C")
        idMsg.ReceiptRecipient.SetText(msg.MsgFrom);
    idMsg.CharSet = msg.CharSet;
    idMsg.NoEncode = false;
    idMsg.NoDecode = false;
    idMsg.From.SetText(msg.MsgFrom);
    idMsg.ReplyTo.SetEMailAddresses(msg.ReplyTo);
    idMsg.Organization = msg.Organization;
    idMsg.Recipients.SetEMailAddresses(msg.MsgTo);
    idMsg.CCList.SetEMailAddresses(msg.MsgCc);
    idMsg.BccList.SetEMailAddresses(msg.MsgBCc);
    idMsg.Subject = msg.MsgSubject;
    idMsg.SubjectUtf8 = msg.SubjectUtf8;
    // BFSMsgToIdMessageStored relies on this: it sets the date of its source to the server's time
    // before calling.
    if (source)
        idMsg.Date = source->Date;
    else
        idMsg.Date = context.Conn ? ServerNow(context.Conn) : orv::dt::Now();
    if (hardNotify)
        idMsg.ExtraHeaders.AddValue("X-OV-HardNotification", "S");

    // Plain text precedes HTML because MIME readers take the last alternative they can show. This
    // part is added even when TextBody is empty.
    TIdText& plain = idMsg.Parts.AddText();
    plain.SetContentType("text/plain;");
    plain.Lines = splitLines(msg.TextBody);
    plain.PartCharSet = msg.CharSet;
    if (!msg.HtmlBody.empty()) {
        TIdText& html = idMsg.Parts.AddText();
        html.SetContentType("text/html;");
        html.Lines = splitLines(msg.HtmlBody);
        // A charset declared inside the HTML wins over that of the record, so that part and
        // declaration agree.
        const AnsiString htmlCharSet = ExtractCharset(msg.HtmlBody);
        html.PartCharSet = htmlCharSet.empty() ? msg.CharSet : htmlCharSet;
    }

    bool missing = false;
    for (const TArImgEle& image : images) {
        if (const auto file = localImage(image.ImgSrc, msg.CharSet, context))
            addImagePart(idMsg, *file, image);
        else
            missing = true;
    }

    addAttachments(idMsg, source, msgID, msg, context);
    // Comes after every part is added, since msg.Msg is the text of the whole message.
    msg.Msg = IdMessageToText(idMsg);
    if (missing)
        warning = MissingImagesWarning();
}

void BFSMsgToIdMessageStored(TIdMessage& idMsg, TBFSMsg& msg, std::int32_t msgID, bool hardNotify,
                             AnsiString& warning, const TOutgoingMailContext& context)
{
    warning.clear();
    TIdMessage stored;
    // Returning here leaves both `idMsg` and `msg` untouched.
    if (!context.Conn || !IdMessageFromMail(context.Conn, msgID, stored))
        return;
    stored.Date = ServerNow(context.Conn);
    // Only the attachments proper are wanted from the old message; bodies and images are built
    // anew from `msg`.
    KeepOnlyAttachments(stored);
    BFSMsgToIdMessage(idMsg, &stored, msgID, msg, warning, hardNotify, context);
}
