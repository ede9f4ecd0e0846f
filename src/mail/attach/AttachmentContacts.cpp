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

#include <filesystem>
#include <vector>

namespace {

bool containsVCard(std::string_view text)
{
    return orv::chars::upperAscii(text).find("BEGIN:VCARD") != AnsiString::npos;
}

void writeTemp(const std::filesystem::path& path, std::string_view data)
{
    // The name was made for this file; what stands there now is replaced, never written through.
    if (orv::files::writeFile(path, data, orv::files::Existing::Replace) != 0)
        throw EOrvanto("Impossibile scrivere il file temporaneo \"" + orv::mime::AnsiFromPath(path) + "\".");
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

// Several inner files of `name`, each under its own name, into a new private folder that then
// opens in the desktop's file manager.
void writeFilesAndOpenFolder(std::string_view name, const std::vector<orv::mail::TTnefAttachment>& files, QWidget* owner)
{
    const std::filesystem::path folder = NewTempFolderForFiles(name);
    const AnsiString folderText = orv::mime::AnsiFromPath(folder);
    for (const auto& f : files) {
        const std::filesystem::path path = orv::mime::PathFromAnsi(
            orv::chars::isBlankText(f.name) ? orv::mime::NewTempFileName(folderText)
                                            : orv::mime::NewFileForName(folderText, AttachmentFileName(f.name)));
        AddTempFile(path);
        writeTemp(path, f.data);
    }
    // Listed after its files: the start that deletes them finds it empty.
    AddTempFile(folder);
    ShellOpenFile(folder, owner);
}

// The files inside a "winmail.dat" attachment `name`: their business cards offered, else the files
// given to the user by their own names. A file the reader refuses is reported, not opened.
bool openTnefFiles(const AnsiString& name, std::string_view data, QWidget* owner)
{
    const auto files = orv::mail::ReadTnefAttachments(data);
    if (!files) {
        AppMessageBox("Impossibile leggere il file \"" + name + "\".", MsgBoxFlags::Error, owner);
        return true;
    }
    if (files->empty())
        return false;   // nothing inside: it opens as itself
    // Only the search for business cards looks at the files as one text.
    AnsiString joined;
    for (const auto& f : *files)
        joined += f.data;
    if (containsVCard(joined)) {
        if (ImportVCards(joined, owner))
            return true;
        if (files->size() == 1) {
            const bool asText =
                AppMessageBox("Aprire la vcard con il blocco note?\r\n(Se si risponde No sarà utilizzato il programma "
                              "associato dal sistema operativo a questo tipo di file.)",
                              MsgBoxFlags::YesNo, owner) == MsgBoxAnswer::IDYES;
            writeAndOpen(TempPathForName(name + (asText ? ".txt" : ".vcf")), joined, owner);
            return true;
        }
    }
    if (files->size() == 1) {
        const auto& only = files->front();
        writeAndOpen(TempPathForName(only.name.empty() ? name + ".txt" : only.name), only.data, owner);
        return true;
    }
    writeFilesAndOpenFolder(name, *files, owner);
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
