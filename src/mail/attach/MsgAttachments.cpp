/*
 * Turns an entry of a stored message's attachment list into a file on disk, then hands it to the
 * desktop or leaves it where the user chose. OpenMsgAttachment asks what to do; opening goes to
 * the contacts handler or through OpenStoredAttachment, TempPathForName and ShellOpenFile, while
 * saving writes to the path its callback returns. SaveMsgAttachmentsTo reads the message once and
 * writes many parts from it. File names proposed or created here pass through AttachmentFileName
 * first. The contacts handler is the one piece of process-wide state, and until it is set cards
 * open like other files.
 */
#include "MsgAttachments.h"

#include "AppMessageBox.h"
#include "BFSMsg.h"
#include "ChooseDirectory.h"
#include "FileHelpers.h"
#include "FolderFiles.h"
#include "FormDlMsgOpenAttach.h"
#include "BXRadioGroup.h"
#include "HourglassCursor.h"
#include "IdMessage.h"
#include "LocalSettings.h"
#include "MailBodies.h"
#include "MessageRow.h"
#include "MessageStore.h"
#include "MimeFiles.h"
#include "MySqlLayer.h"
#include "Paths.h"
#include "RunProgram.h"
#include "TextChars.h"
#include "TextQt.h"
#include "Win1252.h"

#include <QLabel>
#include <QProcess>

#include <cstdlib>
#include <set>

namespace {

using orv::mime::AnsiFromPath;
using orv::mime::PathFromAnsi;

constexpr const char* cannotReadAttachments = "Impossibile leggere gli allegati del messaggio selezionato.";
// Names on disk are UTF-8; most file systems take 255 bytes.
constexpr std::size_t maxNameBytes = 255;
// Room kept for the "(n)" a taken name gets.
constexpr std::size_t copyMarkRoom = 6;

// A function-local static is built on first use, so the handler can be set during start-up
// whatever the order of initialisation. The reference lets the setter replace it in place.
TAttachmentContactsImporter& contactsImporter()
{
    static TAttachmentContactsImporter importer;
    return importer;
}

// Names are held as Windows-1252 but stored as UTF-8, so "è" is one byte here and two on disk.
std::size_t utf8Size(std::string_view ansi)
{
    return orv::text::win1252ToUtf8(ansi).size();
}

// `name` cut so that its UTF-8 form takes at most `limit` bytes; the extension stays when it is
// short enough to leave room for some of the name.
AnsiString cutName(const AnsiString& name, std::size_t limit)
{
    if (utf8Size(name) <= limit)
        return name;
    // The extension counts with its dot and may take 16 bytes. A dot in first place does not start
    // one, so ".profile" is all base and can be shortened.
    const std::size_t dot = name.rfind('.');
    AnsiString ext = dot != AnsiString::npos && dot > 0 && name.size() - dot <= 16 ? name.substr(dot) : AnsiString();
    AnsiString base = name.substr(0, name.size() - ext.size());
    // One Windows-1252 byte is one whole character, so dropping bytes here never splits a UTF-8
    // sequence. With a limit of 249 and ".pdf", a base of "è" only stops at 122 characters: 244 +
    // 4 = 248 bytes.
    while (!base.empty() && utf8Size(base) + utf8Size(ext) > limit)
        base.pop_back();
    return base + ext;
}

bool isVcardCarrier(std::string_view name)
{
    const AnsiString lower = orv::chars::lowerAscii(name);
    return lower == "winmail.dat" || (lower.size() >= 4 && lower.ends_with(".vcf"));
}

} // namespace

AnsiString AttachmentFileName(std::string_view name)
{
    AnsiString safe = orv::chars::isBlankText(name) ? AnsiString() : MakeSafeFileName(orv::mime::LastName(name));
    // 255 - 6 leaves 249 bytes, so a mark up to "(9999)" can be added later without passing the
    // limit.
    safe = cutName(safe, maxNameBytes - copyMarkRoom);
    // Tested after the cut, on the final form: "." and ".." name folders, and an empty name would
    // make the path the folder itself.
    if (safe.empty() || safe == "." || safe == "..")
        safe = "_";
    return safe;
}

std::filesystem::path TempPathForName(std::string_view name)
{
    const std::string_view last = orv::mime::LastName(name);
    // The blank case is caught here because AttachmentFileName would turn it into "_" instead of a
    // fresh temporary name.
    const AnsiString path = orv::chars::isBlankText(last) ? orv::mime::NewTempFileName({})
                                                          : orv::mime::NewFileForName({}, AttachmentFileName(last));
    // Listed before any content is written, so a save that fails later still leaves a file the
    // clean-up knows about.
    AddTempFile(PathFromAnsi(path));
    return PathFromAnsi(path);
}

std::filesystem::path NewTempFolderForFiles(std::string_view name)
{
    // mkdtemp needs six X at the very end and overwrites them in place, hence a writable string
    // and not a temporary. The name is cut to 64 bytes, so the folder's name takes at most 71.
    std::string pattern =
        (orv::paths::privateTempFolder() / PathFromAnsi(cutName(AttachmentFileName(name), 64) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw EOrvanto("Impossibile creare una cartella temporanea per i file di \"" + AttachmentFileName(name) + "\".");
    return pattern;
}

void ShellOpenFile(const std::filesystem::path& path, QWidget* owner)
{
    // The desktop's own table of programs by type; where the query itself is missing, xdg-open
    // decides alone.
    const auto type = orv::proc::runProgram({"xdg-mime", "query", "filetype", path.string()},
                                            std::chrono::seconds(20), 4096);
    // A query that cannot start or fails is no proof that a program is lacking, so control then
    // falls through to xdg-open.
    if (type.started && type.exitCode == 0) {
        const std::string mime(orv::chars::trimBlanks(type.output));
        const auto program = mime.empty() ? orv::proc::ProgramResult{}
                                          : orv::proc::runProgram({"xdg-mime", "query", "default", mime},
                                                                  std::chrono::seconds(20), 4096);
        // Only a definite answer stops here: no type at all, or a second query that started and
        // printed nothing. If the second query could not start, xdg-open still gets its try.
        if (mime.empty() || (program.started && orv::chars::isBlankText(program.output))) {
            AppMessageBox("Il file non è associato a nessun programma per l'esecuzione dell'operazione.",
                          MsgBoxFlags::Error, owner);
            return;
        }
    }
    // Success means only that xdg-open was started; being detached, what it does afterwards is not
    // reported here.
    if (!QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromStdString(path.string())}))
        AppMessageBox("Impossibile aprire il file selezionato.", MsgBoxFlags::Error, owner);
}

void SetAttachmentContactsImporter(TAttachmentContactsImporter importer)
{
    contactsImporter() = std::move(importer);
}

bool OpenStoredAttachment(TMySQLClient* conn, std::string_view name, int index, TBFSMsg& msg, QWidget* owner)
{
    // The first try uses the name the caller knows, before it is clear whether the record's list
    // still fits the message.
    std::filesystem::path path = TempPathForName(name);
    bool changed = false;
    if (SaveMailAttachmentLow(conn, msg.ID, index, AnsiFromPath(path), owner, changed, &msg)) {
        ShellOpenFile(path, owner);
        return false;
    }
    // A retry makes sense only if the failed save rebuilt the list; otherwise the same index would
    // meet the same data.
    if (!changed)
        return false;
    // Stored before the index is checked, so the new list is kept even when the entry is gone.
    // With index 2 and a rebuilt list of two entries, nothing opens, yet the result is true and
    // the caller reloads.
    orv::store::storeMessageAttachments(conn, msg.ID, msg.Attachments);
    if (index < 0 || static_cast<std::size_t>(index) >= msg.AttachList.size())
        return true;
    // The entry may have another name in the new list, and the extension can decide which program
    // opens it, so a second temporary file is made. The first one stays listed for deletion.
    path = TempPathForName(msg.AttachList[static_cast<std::size_t>(index)].FileName);
    if (SaveMailAttachment(conn, msg.ID, index, AnsiFromPath(path), owner))
        ShellOpenFile(path, owner);
    return true;
}

bool OpenMsgAttachment(TMySQLClient* conn, int index, TBFSMsg& msg, QWidget* owner,
                       const TChooseSaveFile& chooseSaveFile)
{
    if (index < 0 || static_cast<std::size_t>(index) >= msg.AttachList.size())
        return false;
    // A copy, because opening may rebuild msg.AttachList while a view of this name is still in
    // use.
    const AnsiString name = msg.AttachList[static_cast<std::size_t>(index)].FileName;
    int choice = 0;
    {
        // The inner scope destroys the dialog before the work starts; the choice is taken out of
        // it first.
        TFrmDlMsgOpenAttach dialog(owner);
        dialog.lbMsg1->setText(QStringLiteral("Apertura di \"") + orv::text::fromWin1252(name) +
                               QLatin1Char('"'));
        if (dialog.exec() != QDialog::Accepted)
            return false;
        choice = dialog.rgTipoApertura->ItemIndex();
    }
    try {
        if (choice == 0) {
            // The name is tested first, then whether a handler is set, since calling an empty
            // std::function throws. A handler that declines lets the attachment open in the
            // ordinary way.
            if (isVcardCarrier(name) && contactsImporter() && contactsImporter()(msg, index, owner))
                return false;
            return OpenStoredAttachment(conn, name, index, msg, owner);
        }
        const QString proposed = orv::text::fromWin1252(AttachmentFileName(name));
        // Without a callback the path is empty, which counts as cancelled, so a caller that offers
        // saving has to pass one.
        const QString file = chooseSaveFile ? chooseSaveFile(proposed) : QString();
        if (file.isEmpty())
            return false;
        (void)SaveMailAttachment(conn, msg.ID, index, AnsiFromPath(file.toStdString()), owner);
    } catch (const EMySqlError&) {
        // Database errors go on to the caller without a message here; the other errors of the
        // program are shown below and end in false.
        throw;
    } catch (const EOrvanto& e) {
        AppMessageBox(ShownErrorText(e), MsgBoxFlags::Error, owner);
    }
    return false;
}

void SaveMsgAttachmentsTo(TMySQLClient* conn, const std::filesystem::path& folder, const std::vector<int>& indexes,
                          TBFSMsg& msg, QWidget* owner)
{
    if (indexes.empty() || msg.AttachList.empty())
        return;
    TIdMessage idMsg;
    bool loaded = false;
    {
        // The block ends the hourglass before the message box below can appear.
        HourglassCursor hourglass;
        try {
            loaded = IdMessageFromMail(conn, msg.ID, idMsg);
        } catch (const EMySqlError&) {
            throw;
        } catch (const EOrvanto&) {
            loaded = false;
        }
    }
    if (!loaded) {
        AppMessageBox(cannotReadAttachments, MsgBoxFlags::Error, owner);
        return;
    }
    // Every file goes into the folder the user chose, through its descriptor: a link put in its
    // place, or in place of a name in it, never takes a file elsewhere.
    const orv::files::Folder target = orv::files::Folder::open(folder);
    // Anything found under the name counts as taken, a folder or a link included, not just a
    // regular file.
    const auto taken = [&](const AnsiString& name) {
        return target.typeOf(PathFromAnsi(name).string()) != std::filesystem::file_type::not_found;
    };
    std::set<AnsiString> written;   // lower-case names saved by this call
    bool renamed = false;
    for (const int index : indexes) {
        if (index < 0 || static_cast<std::size_t>(index) >= msg.AttachList.size())
            continue;
        AnsiString name = AttachmentFileName(msg.AttachList[static_cast<std::size_t>(index)].FileName);
        // Refuse holds unless the user agrees below, so a file that turns up between the check and
        // the write is not replaced silently.
        auto existing = orv::files::Existing::Refuse;
        if (taken(name)) {
            // The disk is asked first, so its own case rule decides. Where case matters, "A.txt"
            // and "a.txt" are both saved as they are; where it does not, the second is found
            // taken, matches the lower-case entry and gets a number instead of a question about
            // replacing the first.
            if (written.contains(orv::chars::lowerAscii(name))) {
                const AnsiString wanted = name;
                // Each try starts from the wanted name, so marks do not pile up: "a(2).txt" is
                // followed by "a(3).txt".
                for (int n = 2;; ++n) {
                    name = orv::mime::NumberedFileName(wanted, n);
                    if (!taken(name))
                        break;
                }
                renamed = true;
            } else {
                const MsgBoxAnswer answer = AppMessageBox(
                    "File \"" + AnsiFromPath(folder / PathFromAnsi(name)) + "\" già esistente.\r\n\r\nSostituire il file?",
                    MsgBoxFlags::YesNoCancel, owner);
                // Cancel ends the whole call: files already written stay, and the notice about
                // changed names is not shown. No skips just this file.
                if (answer == MsgBoxAnswer::IDCANCEL)
                    return;
                if (answer != MsgBoxAnswer::IDYES)
                    continue;
                existing = orv::files::Existing::Replace;
            }
        }
        // Entered before the write and kept even if that fails. This does no harm, as the entry
        // matters only when the disk has the name too.
        written.insert(orv::chars::lowerAscii(name));
        HourglassCursor hourglass;
        AnsiString error;
        const TIdAttachment* part = FindRealAttachment(idMsg, index);
        AnsiString storage;
        if (!part)
            error = "Impossibile trovare l'allegato richiesto.";
        else if (orv::files::writeFile(target, PathFromAnsi(name).string(), part->Data(storage), existing) != 0)
            error = "Impossibile salvare l'allegato.";
        // A part that is missing or cannot be written costs only its own file; the loop goes on
        // with the next index.
        if (!error.empty())
            AppMessageBox(error + " \"" + AnsiFromPath(folder / PathFromAnsi(name)) + "\"", MsgBoxFlags::Error, owner);
    }
    if (renamed)
        AppMessageBox("I nomi dei file di alcuni allegati sono coincidenti e quindi è stato necessario modificarli "
                      "leggermente.",
                      MsgBoxFlags::Warning, owner);
}

void SaveMsgAttachments(TMySQLClient* conn, const std::vector<int>& indexes, TBFSMsg& msg, QWidget* owner)
{
    // Checked here as well, so that the user is not asked for a folder when there is nothing to
    // save.
    if (indexes.empty() || msg.AttachList.empty())
        return;
    const QString folder = ChooseDirectory({}, owner);
    if (folder.isEmpty())
        return;
    SaveMsgAttachmentsTo(conn, folder.toStdString(), indexes, msg, owner);
}
