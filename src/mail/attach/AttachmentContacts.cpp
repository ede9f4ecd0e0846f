#include "AttachmentContacts.h"

#include "AppMessageBox.h"
#include "AppServices.h"
#include "IBookPicker.h"
#include "IContactEditor.h"
#include "BFSMsg.h"
#include "FileHelpers.h"
#include "FolderFiles.h"
#include "HourglassCursor.h"
#include "IdMessage.h"
#include "LocalSettings.h"
#include "MailBodies.h"
#include "MimeFiles.h"
#include "MsgAttachments.h"
#include "Msvcard.h"
#include "MySqlLayer.h"
#include "TextChars.h"
#include "TnefReader.h"
#include "VCardImport.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

namespace {

bool containsVCard(std::string_view text)
{
    return orv::chars::upperAscii(text).find("BEGIN:VCARD") != AnsiString::npos;
}

void checkWritten(int error, const std::filesystem::path& path)
{
    if (error != 0)
        throw EOrvanto("Impossibile scrivere il file temporaneo \"" + orv::mime::AnsiFromPath(path) + "\".");
}

void writeTemp(const std::filesystem::path& path, std::string_view data)
{
    // The name was made for this file; what stands there now is replaced, never written through.
    checkWritten(orv::files::writeFile(path, data, orv::files::Existing::Replace), path);
}

void writeAndOpen(const std::filesystem::path& path, std::string_view data, QWidget* owner)
{
    writeTemp(path, data);
    ShellOpenFile(path, owner);
}

AnsiString lowered(std::string_view s)
{
    return orv::chars::lowerAscii(s);
}

// The names of the files of one new, empty folder, decided before any is written: the inner
// file's name made safe, "(2)", "(3)" ... after a name given before (counted on from the last
// number that name got, so equal names cost no search), a fresh temporary name for a file without
// one.
class NewFolderNames {
public:
    AnsiString give(std::string_view innerName)
    {
        const AnsiString wanted = orv::chars::isBlankText(innerName) ? orv::mime::RandomTempFileName()
                                                                      : AttachmentFileName(innerName);
        AnsiString name = wanted;
        if (m_given.contains(name)) {
            int& last = m_lastNumber[wanted];
            do {
                last = std::max(last, 1) + 1;
                name = orv::mime::NumberedFileName(wanted, last);
            } while (m_given.contains(name));
        }
        m_given.insert(name);
        return name;
    }

private:
    std::set<AnsiString> m_given;
    std::map<AnsiString, int> m_lastNumber;
};

// Several inner files of `name`, each under its own name, into a new private folder that then
// opens in the desktop's file manager. The folder is new, private and empty: each file is created
// once under the name decided for it, and all are listed as temporary files with one write of the
// settings.
void writeFilesAndOpenFolder(std::string_view name, const std::vector<orv::mail::TTnefAttachment>& files, QWidget* owner)
{
    const std::filesystem::path folderPath = NewTempFolderForFiles(name);
    NewFolderNames names;
    std::vector<std::filesystem::path> paths;
    paths.reserve(files.size() + 1);
    for (const auto& f : files)
        paths.push_back(folderPath / orv::mime::PathFromAnsi(names.give(f.name)));
    // Listed before they are written, the folder after its files: the start that deletes them
    // finds it empty.
    paths.push_back(folderPath);
    AddTempFiles(paths);
    const orv::files::Folder folder = orv::files::Folder::open(folderPath);
    for (std::size_t i = 0; i < files.size(); ++i)
        checkWritten(orv::files::writeFile(folder, paths[i].filename().string(), files[i].data,
                                           orv::files::Existing::Refuse),
                     paths[i]);
    ShellOpenFile(folderPath, owner);
}

// The files inside a "winmail.dat" attachment `name`: their business cards offered, else the files
// given to the user by their own names. A file the reader refuses is reported, not opened; one that
// ends early is said to, before the files complete in it are given.
bool openTnefFiles(const AnsiString& name, std::string_view data, QWidget* owner)
{
    const auto contents = orv::mail::ReadTnefAttachments(data);
    if (!contents) {
        AppMessageBox("Impossibile leggere il file \"" + name + "\".", MsgBoxFlags::Error, owner);
        return true;
    }
    if (contents->endedEarly)
        AppMessageBox("L'allegato \"" + name + "\" termina prima del previsto: sono disponibili solo i file "
                      "completi che contiene.",
                      MsgBoxFlags::Warning, owner);
    const std::vector<orv::mail::TTnefAttachment>& files = contents->files;
    if (files.empty())
        return false;   // nothing inside: it opens as itself
    // Only the search for business cards looks at the files as one text.
    AnsiString joined;
    for (const auto& f : files)
        joined += f.data;
    if (containsVCard(joined)) {
        if (ImportVCards(joined, owner))
            return true;
        if (files.size() == 1) {
            const bool asText =
                AppMessageBox("Aprire la vcard con il blocco note?\r\n(Se si risponde No sarà utilizzato il programma "
                              "associato dal sistema operativo a questo tipo di file.)",
                              MsgBoxFlags::YesNo, owner) == MsgBoxAnswer::IDYES;
            writeAndOpen(TempPathForName(name + (asText ? ".txt" : ".vcf")), joined, owner);
            return true;
        }
    }
    if (files.size() == 1) {
        const auto& only = files.front();
        writeAndOpen(TempPathForName(only.name.empty() ? name + ".txt" : only.name), only.data, owner);
        return true;
    }
    writeFilesAndOpenFolder(name, files, owner);
    return true;
}

} // namespace

bool ImportAttachmentContacts(TBFSMsg& msg, int index, QWidget* owner)
{
    TMySQLClient* conn = SharedMySQLClient();
    TIdMessage idMsg;
    TIdAttachment* part = nullptr;
    {
        HourglassCursor hourglass;
        part = GetMailAttachment(conn, idMsg, msg.ID, index, owner, msg.Msg);
    }
    if (!part)
        return false;
    const AnsiString name = part->FileName;
    AnsiString storage;
    const std::string_view data = part->Data(storage);

    if (lowered(part->ContentType()).find("application/ms-tnef") != AnsiString::npos)
        return openTnefFiles(name, data, owner);
    if (lowered(std::filesystem::path(name).extension().string()) == ".vcf")
        return containsVCard(data) && ImportVCards(AnsiString(data), owner);
    return false;
}

bool ImportVCards(const AnsiString& text, QWidget* owner)
{
    if (!containsVCard(text))
        return false;
    if (AppMessageBox("In questo allegato sono presenti uno o più biglietti da visita (vcard):\r\n"
                      "Aggiungere i contatti in rubrica?",
                      MsgBoxFlags::YesNo, owner) != MsgBoxAnswer::IDYES)
        return false;
    orv::services::IBookPicker* picker = orv::services::appServices().BookPicker;
    if (!picker)
        return true;
    const auto choice = picker->ScegliRubrica(owner);
    if (!choice || choice->IDRubrica <= 0)
        return true;
    for (const AnsiString& card : SplitVCards(text))
        if (!ImportVCardContact(choice->IDRubrica, choice->IDGruppo, choice->TipoContatto, owner, card))
            break;
    return true;
}

bool ImportVCardContact(std::int32_t bookId, std::int32_t groupId, char kind, QWidget* owner, const AnsiString& text)
{
    TMySQLClient* conn = SharedMySQLClient();
    TmsVCard card;
    card.ReadFromStream(text);
    const AnsiString& name = card.Identification.FormattedName;
    if (!name.empty())
        if (const auto book = orv::mail::BookOfContactNamed(conn, name))
            if (AppMessageBox(orv::mail::DuplicateCardQuestion(name, *book), MsgBoxFlags::YesNo, owner) !=
                MsgBoxAnswer::IDYES)
                return false;
    orv::services::IContactEditor* editor = orv::services::appServices().ContactEditor;
    if (!editor)
        return true;
    orv::services::TContactEditRequest request;
    VCardToContatto(card, request);
    request.Edit = false;
    request.BookID = bookId;
    request.GroupID = groupId;
    request.Kind = kind;
    request.ParentLabel = orv::mail::NewContactParentLabel(conn, bookId, groupId);
    std::int32_t contactID = -1;
    editor->EditContatto(request, contactID, owner);
    return true;
}
