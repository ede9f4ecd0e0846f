/*
 * Files e-mails, faxes and SMS as documents of a case archive and records the resulting link on
 * the message's row. A message is first turned into document data: its date gives the year folder
 * and part of the description, and the description gives the file name. CollegaMsgPratica takes
 * the target from a dialog and can also unlink, while ArchiviaMsgInPratica takes it from the
 * message itself. Both make sure the folder exists, save the document and only then store its
 * link, which needs the ID held by the saved record. The preference functions at the end work on
 * an INI file alone.
 */
#include "CaseLink.h"

#include "AppMessageBox.h"
#include "DocLinkID.h"
#include "FileHelpers.h"
#include "HourglassCursor.h"
#include "IniFile.h"
#include "ItalianDates.h"
#include "LocalSettings.h"
#include "MessageRow.h"
#include "MySqlLayer.h"
#include "SharedHelpers.h"
#include "SqlLiterals.h"
#include "TextChars.h"

#include <system_error>

namespace fs = std::filesystem;
using orv::chars::sameText1252;
using orv::chars::trim;

namespace {

constexpr const char* prefsSection = "ParametriGenerali";
constexpr const char* asSubject = "<come da oggetto>";

bool isFax(const TBFSMsg& msg)
{
    return msg.MsgTipo == "F";
}

bool isSms(const TBFSMsg& msg)
{
    return msg.MsgTipo == "S";
}

AnsiString formatDate(const char* pattern, TDateTime value)
{
    // Zero means no date, so it gives empty text instead of a formatted day zero.
    return value == 0 ? AnsiString() : orv::itdate::FormatDateTime(pattern, value);
}

// The routines work on a copy: a missing transmission date becomes the server's now there only.
TBFSMsg withTransmissionDate(const TBFSMsg& msg)
{
    TBFSMsg copy = msg;
    // The text is written day first so that GetMsgDate can parse it back. ServerNow may need the
    // database, which is why the callers make this copy inside their try blocks.
    if (orv::chars::isBlankText(copy.DTRxTx))
        copy.DTRxTx = orv::itdate::FormatDateTime("dd-mm-yyyy hh:nn:ss", ServerNow());
    return copy;
}

// Drafts and unknown kinds are never filed.
bool invalidKind(AnsiString& error)
{
    error = "Tipo messaggio non valido";
    // The fixed false lets a caller set the message and fail in one return statement.
    return false;
}

} // namespace

// ---- the message as a document ----------------------------------------------------------------------

TDateTime GetMsgDate(const TBFSMsg& Msg)
{
    TDateTime value = 0;
    // A fax or an SMS skips the creation date altogether; an e-mail falls through to the
    // transmission date only when its creation date does not parse.
    if (!isFax(Msg) && !isSms(Msg) && ParseItalianDateTime(Msg.DTCreato, value))
        return value;
    // Cleared again in case the failed parse left something in it.
    value = 0;
    if (ParseItalianDateTime(Msg.DTRxTx, value))
        return value;
    return 0;
}

AnsiString GetMsgDescrText(const TBFSMsg& Msg, const AnsiString& Recipient)
{
    const TDateTime date = GetMsgDate(Msg);
    if (isFax(Msg) || isSms(Msg)) {
        // A fax with subject "Contratto" for "Comune" reads "Contratto fax per Comune", followed
        // by " del " and the date when there is one. With an empty subject the trim leaves just
        // "fax" at the front.
        AnsiString text = trim(Msg.MsgSubject + (isFax(Msg) ? " fax" : " SMS"));
        if (!Recipient.empty())
            text += " per " + Recipient;
        if (date != 0)
            text += " del " + formatDate("dd-mm-yyyy hh:nn:ss", date);
        return text;
    }
    // The subject of an e-mail is used as it stands, without recipient or date, so several
    // recipients of one e-mail get the same description.
    if (!orv::chars::isBlankText(Msg.MsgSubject))
        return Msg.MsgSubject;
    AnsiString text = "e-mail senza oggetto";
    if (date != 0)
        text += " del " + formatDate("dd-mm-yyyy", date);
    return text;
}

AnsiString GetMsgYearFolder(const TBFSMsg& Msg)
{
    const AnsiString year = orv::itdate::FormatDateTime("yyyy", GetMsgDate(Msg));
    if (isFax(Msg))
        return "\\Fax\\" + year;
    if (isSms(Msg))
        return "\\SMS\\" + year;
    return "\\E-mail\\" + year;
}

AnsiString DocKindOfMsg(const TBFSMsg& Msg)
{
    if (Msg.MsgTipo == "P")
        return "1";
    if (Msg.MsgTipo == "F")
        return "2";
    if (Msg.MsgTipo == "S")
        return "3";
    return {};
}

AnsiString DocFileExtension(const AnsiString& Name)
{
    const AnsiString name = trim(Name);
    const std::size_t dot = name.rfind('.');
    // "scan.tif" gives ".tif", while "scan", ".tif" and "scan." all count as having no extension.
    if (dot == AnsiString::npos || dot == 0 || dot + 1 == name.size())
        return {};
    const AnsiString ext = name.substr(dot);
    // A dot inside ordinary text is not an extension: "Fattura n. 12" would give ". 12", which the
    // blank rules out. A separator after the last dot means the dot belongs to a folder name.
    if (ext.find_first_of(" \\/:") != AnsiString::npos)
        return {};
    return ext;
}

AnsiString DocFileNameOf(const AnsiString& Description, const AnsiString& Extension)
{
    // The description holds the time's colons and any subject text: the name must be one plain
    // name inside the document's folder.
    AnsiString name(trim(MakeSafeFileName(Description)));
    // The limit covers name and extension together: with ".tif" 106 bytes remain for the name. An
    // extension that fills the limit by itself leaves no room, and the name becomes "_". Cutting
    // by bytes cannot split a character, as Windows-1252 uses one byte for each.
    const std::size_t room = Extension.size() < docFileNameMaxLength ? docFileNameMaxLength - Extension.size() : 0;
    if (name.size() > room)
        name.resize(room);
    // Done after the cut, since shortening can leave a dot or blank at the end, and Windows drops
    // those from file names.
    while (!name.empty() && (name.back() == '.' || name.back() == ' '))
        name.pop_back();
    if (name.empty())
        name = "_";
    return name + Extension;
}

// ---- link columns --------------------------------------------------------------------------------------

void SetMsgLumaqIDs(std::int32_t MsgID, const AnsiString& IDDB, const AnsiString& IDPra, const AnsiString& LinkID)
{
    orv::store::storeMessageCaseLink(SharedMySQLClient(), MsgID, IDDB, IDPra, LinkID);
}

// ---- the sub-folder of a document ----------------------------------------------------------------------

bool EnsureDocSubFolder(const AnsiString& DocFolder, const AnsiString& Folder, AnsiString& Error, QWidget* Owner)
{
    Error.clear();
    // Brings the folder to one form, with a leading separator and no trailing one, so the split
    // below and the path shown in messages can rely on it.
    AnsiString folder = LumaqWithoutDelimiter(trim(Folder));
    if (!folder.empty() && !IsLumaqPathSeparator(folder.front()))
        folder.insert(0, "\\");
    const AnsiString shown = LumaqWithoutDelimiter(DocFolder) + folder;
    const auto missing = [&] {
        Error = "Cartella \"" + shown + "\" non esistente: impossibile completare l'operazione";
        return false;
    };
    // The folder comes from the archive and the user: it is resolved as the last part of a document
    // path, so it cannot climb out of the documents folder, name a drive or follow a link elsewhere.
    const std::size_t cut = folder.find_last_of("\\/");
    std::error_code ec;
    fs::path local;
    AnsiString pathError;
    // With no sub-folder to create, only the documents folder itself is checked. It is never
    // created here: if it is missing, the call fails.
    if (folder.empty() || cut == AnsiString::npos || cut + 1 == folder.size()) {
        const auto root = LumaqLocalPath(DocFolder);
        if (!root || !fs::is_directory(*root, ec))
            return missing();
        return true;
    }
    // "\Fax\2024" is split at position 4 into the parent "\Fax" and the last part "2024".
    if (!ResolveDocumentPath(DocFolder, folder.substr(0, cut), folder.substr(cut + 1), local, pathError)) {
        Error = pathError;
        return false;
    }
    if (fs::is_directory(local, ec))
        return true;
    fs::create_directories(local, ec);
    // The message does not end the call. The directory test below decides, so a folder that exists
    // by then, for instance made by another program, still counts as success.
    if (ec)
        AppMessageBox("Impossibile creare la cartella \"" + shown + "\"", MsgBoxFlags::Error, Owner);
    if (!fs::is_directory(local, ec))
        return missing();
    return true;
}

// ---- linking and archiving ---------------------------------------------------------------------------

bool CollegaMsgPratica(const TBFSMsg& Msg, const std::vector<AnsiString>& Destinations, const AnsiString& WindowText,
                       AnsiString& Error, std::vector<AnsiString>& LinkIDs, QWidget* Owner, IEditDocDialog& Dialog)
{
    Error.clear();
    LinkIDs.clear();
    const AnsiString kind = DocKindOfMsg(Msg);
    if (kind.empty())
        return invalidKind(Error);
    try {
        const TBFSMsg msg = withTransmissionDate(Msg);
        const std::vector<AnsiString> destinations = Destinations.empty() ? std::vector<AnsiString>{msg.MsgTo}
                                                                          : Destinations;
        // Sized before any saving, so each entry matches its destination by index. If a later save
        // fails, the earlier documents stay and the entries not reached are empty.
        LinkIDs.assign(destinations.size(), AnsiString());
        const bool sent = msg.RecvdSent != "R";
        const AnsiString date = formatDate("yyyymmdd", GetMsgDate(msg));

        TEditDocOutput out;
        const TEditDocResult pressed = Dialog.EditDocDialog(msg.LumaqIDDB, msg.LumaqIDPra, msg.LumaqIDLQ, date, sent,
                                                            Owner, out);
        // Created after the dialog has returned, so the busy cursor does not cover the user's own
        // choices.
        HourglassCursor hourglass;
        // Yes means unlinking: the original document is deleted unless shared, then the message's
        // link columns are cleared.
        if (pressed == TEditDocResult::Yes) {
            const TDCMRec& old = out.OrigRec;
            if (!orv::chars::isBlankText(old.IDDB) && !orv::chars::isBlankText(old.DCMID)) {
                const AnsiString link = JoinDocLinkID(old.IDDB, old.DCMID);
                // A document shared with other messages stays: only this message lets go of it.
                const std::int64_t sharing = orv::store::countCaseLinkedMessages(SharedMySQLClient(), link);
                // The count includes this message, so 1 means no other message uses the document.
                // The deletion comes before the columns are cleared: if it fails, the message
                // still shows its link.
                if (sharing <= 1
                    && !DeleteDCMRec(old.IDDB, old.DCMID, out.Paths, out.IDDBs, false, WindowText, Error))
                    return false;
            }
            if (msg.ID > 0)
                SetMsgLumaqIDs(msg.ID, "", "", "");
            return true;
        }
        // Error is still empty here, which tells the caller that the user cancelled.
        if (pressed != TEditDocResult::OK)
            return false;

        TDCMRec& rec = out.NewRec;
        // The placeholder text must not reach the archive as a folder name. It becomes the year
        // folder only when the original record had no folder of its own.
        if (rec.DCMFOLDER == lqDefaultFolderText && orv::chars::isBlankText(out.OrigRec.DCMFOLDER)) {
            rec.DCMFOLDER = GetMsgYearFolder(msg);
            AnsiString folderError;
            if (!EnsureDocSubFolder(out.DocFolder, rec.DCMFOLDER, folderError, Owner)) {
                // Shown at once from a separate string, so Error stays empty as it does after a
                // cancel.
                AppMessageBox(folderError, MsgBoxFlags::Error, Owner);
                return false;
            }
        }
        // Saving a linked document again keeps its file's extension, so an unchanged description
        // names the same file.
        const bool editing = !orv::chars::isBlankText(out.OrigRec.DCMID) && destinations.size() == 1
            && sameText1252(trim(rec.DCMID), trim(out.OrigRec.DCMID));
        const AnsiString extension = editing ? DocFileExtension(out.OrigRec.DCMNOME) : AnsiString();
        bool linked = false;
        for (std::size_t i = 0; i < destinations.size(); ++i) {
            // A date already in the record is kept; the message's date only fills a gap.
            if (orv::chars::isBlankText(rec.DCMDATACR))
                rec.DCMDATACR = date;
            // With several destinations the typed description is replaced for each one, so that
            // the documents of a fax can be told apart by recipient.
            if (sameText1252(trim(rec.DCMDESCR), asSubject) || destinations.size() > 1)
                rec.DCMDESCR = GetMsgDescrText(msg, destinations[i]);
            rec.DCMNOME = DocFileNameOf(rec.DCMDESCR, extension);
            rec.Extra.clear();
            // The record is reused on each pass and still holds the ID from the previous save.
            // Clearing it keeps the next destination from carrying that document's ID.
            if (destinations.size() > 1)
                rec.DCMID.clear();
            if (!SaveDCMRec(out.ArchivePath, kind, "", rec, "P", WindowText, Error))
                return false;
            LinkIDs[i] = JoinDocLinkID(rec.IDDB, rec.DCMID);
            // The row has room for one link, so with several destinations it ends up with the last
            // one; LinkIDs holds them all.
            if (msg.ID > 0)
                SetMsgLumaqIDs(msg.ID, rec.IDDB, rec.DCMIDPRA, LinkIDs[i]);
            linked = true;
        }
        return linked;
    } catch (const std::exception& e) {
        Error = ShownErrorText(e);
        return false;
    }
}

bool ArchiviaMsgInPratica(const TBFSMsg& Msg, const AnsiString& ArchivePath, const AnsiString& DocFolder,
                          AnsiString& Error, const AnsiString& WindowText, const AnsiString& Studio)
{
    Error.clear();
    TDCMRec rec;
    rec.IDDB = Msg.LumaqIDDB;
    rec.DCMIDPRA = Msg.LumaqIDPra;
    rec.DCMSTUDIO = Studio;
    // The lookup serves only to test that the case can be found; the office it returns is not
    // used. An unknown case does not stop the filing: the document is saved without a case.
    if (!orv::chars::isBlankText(rec.DCMIDPRA)) {
        AnsiString studio, caseError;
        if (!GetPraStudio(GetDataFolder(ArchivePath), rec.DCMIDPRA, studio, caseError))
            rec.DCMIDPRA.clear();
    }
    const AnsiString kind = DocKindOfMsg(Msg);
    if (kind.empty())
        return invalidKind(Error);
    try {
        const TBFSMsg msg = withTransmissionDate(Msg);
        rec.DCMDATACR = formatDate("yyyymmdd", GetMsgDate(msg));
        rec.DCMFOLDER = GetMsgYearFolder(msg);
        if (!EnsureDocSubFolder(DocFolder, rec.DCMFOLDER, Error))
            return false;
        // There is no destination list here, so the message gets one document, described with the
        // whole MsgTo as recipient.
        rec.DCMDESCR = GetMsgDescrText(msg, msg.MsgTo);
        rec.DCMNOME = DocFileNameOf(rec.DCMDESCR);
        rec.Extra.clear();
        if (!SaveDCMRec(ArchivePath, kind, "", rec, "P", WindowText, Error))
            return false;
        const AnsiString link = JoinDocLinkID(rec.IDDB, rec.DCMID);
        if (msg.ID > 0)
            SetMsgLumaqIDs(msg.ID, rec.IDDB, rec.DCMIDPRA, link);
        return true;
    } catch (const std::exception& e) {
        Error = ShownErrorText(e);
        return false;
    }
}

bool AggiornaDataDocPratica(const TBFSMsg& Msg, const AnsiString& ArchivePath, AnsiString& Error)
{
    Error.clear();
    AnsiString iddb, dcmid;
    // Both halves of the link are needed to find the document, so a link with either one blank is
    // refused before the archive is touched.
    if (!SplitDocLinkID(Msg.LumaqIDLQ, iddb, dcmid) || orv::chars::isBlankText(iddb) || orv::chars::isBlankText(dcmid)) {
        Error = "IDLQ non presente o non valido";
        return false;
    }
    try {
        const TBFSMsg msg = withTransmissionDate(Msg);
        TDCMRec rec;
        rec.IDDB = iddb;
        rec.DCMID = dcmid;
        // Uses the same date rule as filing, so the document gets the date it would receive if it
        // were filed now.
        rec.DCMDATACR = formatDate("yyyymmdd", GetMsgDate(msg));
        return SetDocDataCreazione(ArchivePath, rec, Error);
    } catch (const std::exception& e) {
        Error = ShownErrorText(e);
        return false;
    }
}

// ---- preferences -------------------------------------------------------------------------------------

int LQFolderPolicyItem(const AnsiString& Tipo)
{
    if (Tipo == "N")
        return 1;
    if (Tipo == "U")
        return 2;
    // Any other text, including an empty one, means the default folder, which LQFolderPolicyText
    // writes back as empty text.
    return 0;
}

AnsiString LQFolderPolicyText(int Item)
{
    return Item == 1 ? "N" : Item == 2 ? "U" : "";
}

bool ReadLQMailPrefs(const fs::path& Ini, TLQMailPrefs& Prefs)
{
    // Reset before the first test, so a false return leaves the defaults and not values from an
    // earlier read.
    Prefs = TLQMailPrefs{};
    std::error_code ec;
    if (!fs::exists(Ini, ec))
        return false;
    IniDocument doc;
    try {
        doc = IniFile(Ini).load();
    } catch (const EOrvanto&) {
        // Only preselections: a file that cannot be read leaves them all unset.
        return false;
    }
    const auto value = [&](const char* key) { return AnsiString(doc.value(prefsSection, key).value_or("")); };
    // Only an exact "S" counts as ticked; a missing key reads as not ticked.
    const auto ticked = [&](const char* key) { return value(key) == "S"; };
    Prefs.DBPath = value("LQMailDBPath");
    Prefs.DBPathSave = ticked("LQMailDBPathSave");
    Prefs.Studio = LumaqTableCode(value("LQMailStudio"));
    Prefs.StudioSave = ticked("LQMailStudioSave");
    Prefs.Motivo = LumaqTableCode(value("LQMailMotivo"));
    Prefs.MotivoSave = ticked("LQMailMotivoSave");
    Prefs.Operatore = LumaqTableCode(value("LQMailOperatoreAttivo"));
    Prefs.OperatoreSave = ticked("LQMailOperatoreAttivoSave");
    Prefs.FolderSaveTipo = value("LQMailFolderIniSaveTipo");
    Prefs.FolderIn = value("LQMailFolderIniSaveIn");
    Prefs.FolderOut = value("LQMailFolderIniSaveOut");
    return true;
}

bool WriteLQMailPrefs(const fs::path& Ini, const TLQMailPrefs& Prefs)
{
    std::error_code ec;
    if (!fs::exists(Ini, ec))
        return false;
    IniFile file(Ini);
    // The existing file is loaded and changed in place, so keys not named here are kept. Unlike in
    // ReadLQMailPrefs, a load error goes on to the caller, since saving over an unreadable file
    // would lose its contents.
    IniDocument doc = file.load();
    const auto textOrDelete = [&](const char* key, const AnsiString& text) {
        const AnsiString value = trim(text);
        if (value.empty())
            doc.removeKey(prefsSection, key);
        else
            doc.setValue(prefsSection, key, value);
    };
    const auto flag = [&](const char* key, bool on) {
        if (on)
            doc.setValue(prefsSection, key, "S");
        else
            doc.removeKey(prefsSection, key);
    };
    textOrDelete("LQMailDBPath", Prefs.DBPath);
    flag("LQMailDBPathSave", Prefs.DBPathSave);
    textOrDelete("LQMailStudio", Prefs.Studio);
    flag("LQMailStudioSave", Prefs.StudioSave);
    textOrDelete("LQMailMotivo", Prefs.Motivo);
    flag("LQMailMotivoSave", Prefs.MotivoSave);
    // Written even when empty, while the other codes lose their key when blank.
    doc.setValue(prefsSection, "LQMailOperatoreAttivo", trim(Prefs.Operatore));
    flag("LQMailOperatoreAttivoSave", Prefs.OperatoreSave);
    // The round trip through the item number normalises the value: "N" and "U" stay, anything else
    // becomes empty.
    const AnsiString tipo = LQFolderPolicyText(LQFolderPolicyItem(Prefs.FolderSaveTipo));
    doc.setValue(prefsSection, "LQMailFolderIniSaveTipo", tipo);
    if (tipo == "U") {
        doc.setValue(prefsSection, "LQMailFolderIniSaveIn", Prefs.FolderIn);
        doc.setValue(prefsSection, "LQMailFolderIniSaveOut", Prefs.FolderOut);
    } else {
        // Folders remembered under an earlier "U" are removed, so they cannot come back when the
        // policy changes again.
        doc.removeKey(prefsSection, "LQMailFolderIniSaveIn");
        doc.removeKey(prefsSection, "LQMailFolderIniSaveOut");
    }
    file.save(doc);
    return true;
}
