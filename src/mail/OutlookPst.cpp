/*
 * Gives access to a PST file as a tree of TOutlookObject wrappers, and relinks stored e-mails to
 * the case archives. TPstOutlookSource holds one shared session and opens it on demand: its
 * reading methods pass through ensureOpen, which takes the file path from the local settings or
 * asks for it. Folders and messages from the session are then wrapped in PstFolderObject and
 * PstItemObject, which read names, addresses and members from the store when asked. Wrapper
 * indexes start at 1, session indexes at 0. RelinkOutlookItem works apart from the wrappers, on a
 * session that its caller supplies.
 */
#include "OutlookPst.h"

#include "AppServices.h"
#include "ICaseFileLink.h"
#include "BXConvCP.h"
#include "LocalSettings.h"
#include "MimeFiles.h"
#include "TextChars.h"
#include "sx_MAPI.h"

#include <cstring>
#include <filesystem>

namespace orv::mail {

namespace {

// Named properties of contacts and lists, by their numbers in the mail program's property sets.
constexpr std::uint32_t tagFileAs = 0x8005001E;
// The high word is the property ID and the low word its type; 001E is the MAPI type of 8-bit text,
// the form textOf reads.
constexpr std::uint32_t tagEmail1 = 0x8083001E;
constexpr std::uint32_t tagEmail2 = 0x8093001E;
constexpr std::uint32_t tagEmail3 = 0x80A3001E;
constexpr std::uint32_t tagVersionName = 0x8554001E;
// Bare property IDs without a type word, because MultiBinaryProp is called with the ID alone.
constexpr std::uint16_t idListMembers = 0x8055;
constexpr std::uint16_t idListOneOffMembers = 0x8054;

// The provider of one-off entry IDs (a name and an address, no stored item).
constexpr unsigned char oneOffProvider[16] = {0x81, 0x2B, 0x1F, 0xA4, 0xBE, 0xA3, 0x10, 0x19,
                                              0x9D, 0x6E, 0x00, 0xDD, 0x01, 0x0F, 0x54, 0x02};

// A property that gives no 8-bit text reads as empty, so callers cannot tell a missing value from
// an empty one.
AnsiString textOf(TsxMAPI_Message& m, std::uint32_t tag)
{
    const TMapiProp p = m.Prop(tag);
    const AnsiString* s = p.asString8();
    return s ? *s : AnsiString();
}

// The display name and the address of a one-off entry ID; nothing for any other ID.
std::optional<std::pair<AnsiString, AnsiString>> parseOneOff(std::string_view id, unsigned codePage)
{
    // The layout is 4 flag bytes, the 16-byte provider, 2 version bytes and 2 flag bytes, so the
    // texts start at 24. The length test must come first, as it keeps memcmp and the flag bytes
    // inside the ID.
    if (id.size() < 24 || std::memcmp(id.data() + 4, oneOffProvider, 16) != 0)
        return std::nullopt;
    // Little-endian: bytes 01 90 give 0x9001, whose 0x8000 bit marks UTF-16 texts. The casts to
    // unsigned char stop a byte such as 0x90 from being sign-extended.
    const unsigned flags = static_cast<unsigned char>(id[22]) | (static_cast<unsigned>(static_cast<unsigned char>(id[23])) << 8);
    const bool unicode = (flags & 0x8000) != 0;
    std::vector<AnsiString> texts;
    std::size_t at = 24;
    // Up to three NUL-terminated texts follow in fixed order: display name, address type, address.
    while (texts.size() < 3 && at < id.size()) {
        if (unicode) {
            std::u16string wide;
            // A single trailing byte is never read as a character. It leaves `at` unchanged and
            // adds empty texts, and the limit of three still ends the outer loop.
            while (at + 1 < id.size()) {
                const auto c = static_cast<char16_t>(static_cast<unsigned char>(id[at]) | (static_cast<unsigned char>(id[at + 1]) << 8));
                at += 2;
                if (c == 0)
                    break;
                wide.push_back(c);
            }
            texts.push_back(orv::text::FromWideCP(codePage, wide));
        } else {
            // Without a NUL the text runs to the end of the ID; `at` then becomes size + 1, which
            // ends the loop.
            const std::size_t end = std::min(id.find('\0', at), id.size());
            texts.emplace_back(id.substr(at, end - at));
            at = end + 1;
        }
    }
    // A truncated ID is padded with empty texts so that index 2 exists. The address type at index
    // 1 is dropped.
    texts.resize(3);
    return std::make_pair(texts[0], texts[2]);
}

// One member of a distribution list, held as copies, so it stays usable after the list object is
// gone.
class PstMemberObject : public TOutlookObject {
public:
    PstMemberObject(AnsiString idHex, AnsiString name, AnsiString address)
        : m_id(std::move(idHex)), m_name(std::move(name)), m_address(std::move(address))
    {
    }
    AnsiString EntryID() const override { return m_id; }
    AnsiString Name() const override { return m_name; }
    AnsiString Address() const override { return m_address; }

private:
    AnsiString m_id, m_name, m_address;
};

// One stored message seen as a contact, a distribution list or another item. m_message is a plain
// pointer, valid because either m_folder or m_own keeps its target alive for as long as this
// object exists.
class PstItemObject : public TOutlookObject {
public:
    // A message of `folder` (kept alive with it), or one owned here.
    PstItemObject(std::shared_ptr<TsxMAPI_Folder> folder, TsxMAPI_Message* message)
        : m_folder(std::move(folder)), m_message(message)
    {
    }
    explicit PstItemObject(std::unique_ptr<TsxMAPI_Message> own) : m_own(std::move(own)), m_message(m_own.get()) {}

    Interface Kind() const override
    {
        // Classes match in any letter case, and derived classes count too: "IPM.Contact.Custom" is
        // a contact, while "IPM.ContactX" is not because no dot follows the name.
        const AnsiString cls = orv::chars::upperAscii(m_message->MessageClass());
        if (cls == "IPM.DISTLIST" || cls.starts_with("IPM.DISTLIST."))
            return Interface::DistListItem;
        if (cls == "IPM.CONTACT" || cls.starts_with("IPM.CONTACT."))
            return Interface::ContactItem;
        return Interface::Other;
    }
    AnsiString EntryID() const override { return m_message->EntryID(); }
    AnsiString Name() const override { return textOf(*m_message, PropTags::PR_DISPLAY_NAME); }
    AnsiString OutlookVersion() const override { return textOf(*m_message, tagVersionName); }
    AnsiString FileAs() const override { return textOf(*m_message, tagFileAs); }
    AnsiString Email1Address() const override { return textOf(*m_message, tagEmail1); }
    AnsiString Email2Address() const override { return textOf(*m_message, tagEmail2); }
    AnsiString Email3Address() const override { return textOf(*m_message, tagEmail3); }
    int MemberCount() const override { return static_cast<int>(members().size()); }
    std::shared_ptr<TOutlookObject> GetMember(int index) const override
    {
        const auto& ids = members();
        // Members count from 1, so index 3 reads ids[2]; 0 or a number past the end gives null.
        if (index < 1 || index > static_cast<int>(ids.size()))
            return nullptr;
        const std::string& id = ids[static_cast<std::size_t>(index - 1)];
        const auto cp = static_cast<unsigned>(m_message->CodePage());
        auto person = parseOneOff(id, cp);
        // A member ID that is not one-off carries no name or address itself. The one-off list runs
        // parallel to the member list, so the entry at the same position supplies them, provided
        // that list is long enough.
        if (!person) {
            const auto& oneOffs = oneOffMembers();
            if (static_cast<std::size_t>(index - 1) < oneOffs.size())
                person = parseOneOff(oneOffs[static_cast<std::size_t>(index - 1)], cp);
        }
        // With neither source readable the member is still returned, with empty name and address,
        // so every index up to MemberCount() gives an object.
        if (!person)
            person.emplace();
        // The ID given out is the one from the member list, even when the texts came from the
        // one-off entry.
        return std::make_shared<PstMemberObject>(orv::chars::hexUpperOfBytes(id), person->first, person->second);
    }

private:
    const std::vector<std::string>& members() const
    {
        // Read once and then kept. An empty list also fills the optional, so a list without
        // members is not read again.
        if (!m_members)
            m_members = m_message->MultiBinaryProp(idListMembers);
        return *m_members;
    }
    const std::vector<std::string>& oneOffMembers() const
    {
        if (!m_oneOffs)
            m_oneOffs = m_message->MultiBinaryProp(idListOneOffMembers);
        return *m_oneOffs;
    }

    std::shared_ptr<TsxMAPI_Folder> m_folder;
    // Must stay declared before m_message: the owning constructor sets m_message from m_own.get(),
    // and members are initialised in declaration order.
    std::unique_ptr<TsxMAPI_Message> m_own;
    TsxMAPI_Message* m_message = nullptr;
    mutable std::optional<std::vector<std::string>> m_members, m_oneOffs;
};

// Shares ownership of its folder and passes it on to each item it creates, so an item may outlive
// this wrapper.
class PstFolderObject : public TOutlookObject {
public:
    explicit PstFolderObject(std::shared_ptr<TsxMAPI_Folder> folder) : m_folder(std::move(folder)) {}

    int DefaultItemType() const override { return DefaultItemTypeOf(m_folder->ContainerClass()); }
    AnsiString Name() const override { return m_folder->Name(); }
    AnsiString EntryID() const override { return m_folder->EntryID(); }
    int ItemsCount() const override { return m_folder->MessageCount(); }
    std::shared_ptr<TOutlookObject> Item(int index) const override
    {
        TsxMAPI_Message* m = m_folder->Message(index - 1);
        return m ? std::make_shared<PstItemObject>(m_folder, m) : nullptr;
    }
    int FoldersCount() const override { return m_folder->FolderCount(); }
    std::shared_ptr<TOutlookObject> Folder(int index) const override
    {
        std::shared_ptr<TsxMAPI_Folder> sub = m_folder->SubFolder(index - 1);
        return sub ? std::make_shared<PstFolderObject>(std::move(sub)) : nullptr;
    }

private:
    std::shared_ptr<TsxMAPI_Folder> m_folder;
};

// The first folder of contacts below `folder`, depth first.
std::shared_ptr<TsxMAPI_Folder> findContactsFolder(const std::shared_ptr<TsxMAPI_Folder>& folder)
{
    // Kind 2 is contacts. The folder itself is tested before its subfolders, so a contacts folder
    // wins over any nested inside it.
    if (DefaultItemTypeOf(folder->ContainerClass()) == 2)
        return folder;
    const int count = folder->FolderCount();
    for (int i = 0; i < count; ++i)
        if (auto found = findContactsFolder(folder->SubFolder(i)))
            return found;
    return nullptr;
}

} // namespace

AnsiString ReadOutlookPstFile()
{
    return LocalIniFile().ReadString(TLocalIniFile::SectionParametri, OutlookPstFileKey, "");
}

void WriteOutlookPstFile(const AnsiString& file)
{
    LocalIniFile().WriteString(TLocalIniFile::SectionParametri, OutlookPstFileKey, file);
}

// Maps a container class to Outlook's item type numbers; an unlisted class such as "IPF.Note"
// gives 0, the number for mail.
int DefaultItemTypeOf(const AnsiString& containerClass)
{
    static const std::pair<const char*, int> kinds[] = {
        {"IPF.APPOINTMENT", 1}, {"IPF.CONTACT", 2}, {"IPF.TASK", 3}, {"IPF.JOURNAL", 4}, {"IPF.STICKYNOTE", 5}};
    const AnsiString cls = orv::chars::upperAscii(orv::chars::trim(containerClass));
    for (const auto& [name, kind] : kinds) {
        const std::string_view n(name);
        // The size test guards the index after it. The dot keeps "IPF.CONTACTS" from matching
        // while "IPF.CONTACT.CUSTOM" still gives 2.
        if (cls == n || (cls.starts_with(n) && cls.size() > n.size() && cls[n.size()] == '.'))
            return kind;
    }
    return 0;
}

TPstOutlookSource::TPstOutlookSource(AskPstFile ask) : m_ask(std::move(ask)), m_session(std::make_shared<TsxMAPI_Session>()) {}
TPstOutlookSource::~TPstOutlookSource()
{
    // Unregisters only itself; otherwise the global source would keep pointing at a destroyed
    // object. A source set later by others is left in place.
    if (GetOutlookSource() == this)
        SetOutlookSource(nullptr);
}

void TPstOutlookSource::ensureOpen(QWidget* owner)
{
    if (m_session->IsLoggedOn())
        return;
    AnsiString file = ReadOutlookPstFile();
    std::error_code ec;
    // The error_code form reports an unreachable path as "not a file" instead of throwing, so the
    // user is asked for another one.
    if (file.empty() || !std::filesystem::is_regular_file(orv::mime::PathFromAnsi(file), ec)) {
        // The callback receives the path that failed, or an empty one. No callback or an empty
        // answer ends in EOrvanto.
        file = m_ask ? m_ask(owner, file) : AnsiString();
        if (file.empty())
            throw EOrvanto(NessunFilePst);
    }
    m_session->SetProfileName(file);
    m_session->Logon();
    // Saved only after Logon returns, so a file whose logon throws does not replace the remembered
    // path.
    WriteOutlookPstFile(file);
}

std::shared_ptr<TOutlookObject> TPstOutlookSource::ContactsFolder()
{
    ensureOpen(nullptr);
    // The store names its contacts folder on itself, on the root or on the top of the folders.
    const std::uint32_t tag = PstTags::PR_IPM_CONTACT_ENTRYID;
    AnsiString id = m_session->StoreBinaryProp(tag);
    if (id.empty())
        id = m_session->RootFolder()->BinaryProp(tag);
    if (id.empty() && !m_session->StoreBinaryProp(PstTags::PR_IPM_SUBTREE_ENTRYID).empty())
        id = m_session->DefaultFolder(1)->BinaryProp(tag);
    // An ID that IdentifierOf cannot resolve is passed over in favour of the search by container
    // class. GetFolderByEntryID takes the ID as hex text, hence the conversion from bytes.
    if (!id.empty() && m_session->IdentifierOf(id))
        return std::make_shared<PstFolderObject>(m_session->GetFolderByEntryID(orv::chars::hexUpperOfBytes(id)));
    if (auto found = findContactsFolder(m_session->RootFolder()))
        return std::make_shared<PstFolderObject>(std::move(found));
    throw EOrvanto("Il file \"" + m_session->ProfileName() + "\" non contiene una cartella di contatti.");
}

std::shared_ptr<TOutlookObject> TPstOutlookSource::GetItemFromID(const AnsiString& entryIDHex)
{
    ensureOpen(nullptr);
    // Messages are looked up by binary ID, unlike folders, so the hex text is trimmed and
    // converted first.
    auto message = m_session->GetMessageByEntryID(HexToEntryID(orv::chars::trim(entryIDHex)));
    if (!message)
        throw EOrvanto("Elemento non trovato nel file \"" + m_session->ProfileName() + "\".");
    // The message has no folder wrapper behind it, so the item object takes ownership.
    return std::make_shared<PstItemObject>(std::move(message));
}

bool TPstOutlookSource::IsLoggedOn() const { return m_session->IsLoggedOn(); }

void TPstOutlookSource::Logon(QWidget* owner) { ensureOpen(owner); }

void TPstOutlookSource::Logoff() noexcept { m_session->Logoff(); }

bool TPstOutlookSource::OpenFolder(const AnsiString& entryIDHex)
{
    ensureOpen(nullptr);
    return m_session->GetFolderByEntryID(entryIDHex) != nullptr;
}

// Takes the binary entry ID, not hex, and returns one property per tag of ContactPropTags() in
// that order. Unavailable ones are filled by MissingProp or by what Prop returns, never left out,
// so positions in the row stay aligned with the tags.
TMapiRow TPstOutlookSource::ReadProps(const AnsiString& entryID)
{
    ensureOpen(nullptr);
    auto message = m_session->GetMessageByEntryID(entryID);
    if (!message)
        throw EOrvanto("Elemento non trovato nel file \"" + m_session->ProfileName() + "\".");
    const AnsiString cls = orv::chars::upperAscii(message->MessageClass());
    TMapiRow row;
    row.reserve(ContactPropCount);
    for (const std::uint32_t tag : ContactPropTags()) {
        TMapiProp prop;
        prop.Tag = tag;
        if (tag == PropTags::PR_ENTRYID) {
            // Kept by no property of the file: the store makes it from the item's place.
            prop.Value = TMapiBinary{entryID};
        } else if (tag == PropTags::PR_OBJECT_TYPE) {
            const bool list = cls == "IPM.DISTLIST" || cls.starts_with("IPM.DISTLIST.");
            // Whatever is not a distribution list is reported as a mail user, without testing for
            // a contact class.
            prop.Value = list ? MapiObjectType::MAPI_DISTLIST : MapiObjectType::MAPI_MAILUSER;
        } else if (PropIdOf(tag) >= 0x8000) {
            // Named properties have no fixed number in these files.
            prop = MissingProp(tag);
        } else {
            prop = message->Prop(tag);
        }
        row.push_back(std::move(prop));
    }
    return row;
}

std::shared_ptr<TOutlookObject> TPstOutlookSource::RootFolder(QWidget* owner)
{
    ensureOpen(owner);
    return std::make_shared<PstFolderObject>(m_session->RootFolder());
}

TsxMAPI_Session& TPstOutlookSource::Session(QWidget* owner)
{
    ensureOpen(owner);
    return *m_session;
}

// Null when no source is registered or the registered one is of another type.
TPstOutlookSource* GetPstOutlookSource() noexcept { return dynamic_cast<TPstOutlookSource*>(GetOutlookSource()); }

std::unique_ptr<TsxMAPI_Message> GetOutlookItemRetry(TsxMAPI_Session& session, const AnsiString& entryIDHex)
{
    return session.GetMessageByEntryID(HexToEntryID(orv::chars::trim(entryIDHex)));
}

// True with an empty linkID means the item carries no link and nothing was done; true with a
// linkID means it was relinked. On false, errorText holds the reason, and linkID remains set if it
// had already been read.
bool RelinkOutlookItem(TsxMAPI_Session& session, const AnsiString& entryIDHex, const TCaseArchives& archives,
                       AnsiString& errorText, AnsiString& linkID)
{
    linkID.clear();
    errorText.clear();
    const auto item = GetOutlookItemRetry(session, entryIDHex);
    if (!item) {
        errorText = "Impossibile trovare l'e-mail con EntryID = " + entryIDHex;
        return false;
    }
    linkID = TOutlookItem(*item).DocID();
    if (linkID.empty())
        return true;
    auto fail = [&](const AnsiString& reason) {
        errorText = "e-mail collegata a Lumaq con IDLQ = " + linkID + "\r\n\r\n" + reason;
        return false;
    };
    orv::services::ICaseFileLink* link = orv::services::appServices().CaseFileLink;
    if (!link)
        return fail("Collegamento alle pratiche non disponibile.");
    AnsiString iddb, dcmid;
    if (!link->SplitDocLinkID(linkID, iddb, dcmid))
        return fail("Errore in ParseIDLQ per IDLQ = " + linkID);
    // IDDBs and Paths are parallel lists, walked to the shorter length. The first archive with a
    // matching ID decides the result: if relinking fails there, later entries are not tried.
    for (std::size_t i = 0; i < archives.IDDBs.size() && i < archives.Paths.size(); ++i) {
        if (!orv::chars::sameText1252(archives.IDDBs[i], iddb))
            continue;
        AnsiString reason;
        if (!link->RelinkEMailDocument(iddb, dcmid, archives.Paths[i], archives.Paths, archives.IDDBs, reason))
            return fail(reason);
        return true;
    }
    // Reached only when no usable archive matched; a rejected archive with this ID explains the
    // failure better than the general message below.
    for (std::size_t i = 0; i < archives.RejIDDBs.size() && i < archives.RejReasons.size(); ++i)
        if (orv::chars::sameText1252(archives.RejIDDBs[i], iddb))
            return fail(archives.RejReasons[i]);
    return fail("<archivi di Lumaq con ID=" + iddb + " non ritrovati>");
}

} // namespace orv::mail

// Trimming makes a value of blanks count as no link, which RelinkOutlookItem treats as success
// with nothing to do.
AnsiString TOutlookItem::DocID() const { return orv::chars::trim(m_message.NamedString("IDLQDOC")); }
