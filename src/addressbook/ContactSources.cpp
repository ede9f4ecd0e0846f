/*
 * Fills an address book from two sources: the system address book, read as rows of MAPI
 * properties, and the mail program's folders, read as item objects. LoadWAB and LoadOutlook run
 * the whole import: they open the source, read folder after folder, show an EOrvanto as a message,
 * and finish with ListMembersToGroups. The first folder goes into the book's own contacts and
 * later ones into groups. Within a folder or list, contacts are stored first and nested lists set
 * aside; those are then appended to the book and opened, so entry IDs already met become links or
 * are skipped. The two source pointers are shared by the whole module.
 */
#include "ContactSources.h"

#include "AppMessageBox.h"
#include "MySqlLayer.h"
#include "SharedHelpers.h"
#include "TextChars.h"

namespace {

// Both pointers are borrowed: nothing here deletes them, and null means that the source is not
// available.
TWabSource* wabSource = nullptr;
TOutlookSource* outlookSource = nullptr;

// Lists inside lists and folders inside folders are followed no deeper than this: a damaged or
// hostile store must not exhaust the stack.
constexpr int maxNesting = 64;
// Nor may lists that contain each other under entry IDs that change multiply without end: a book
// takes no more lists than this.
constexpr std::size_t maxLists = 2000;

// Being noreturn, it can be the whole body of the value-returning defaults of TOutlookObject
// below.
[[noreturn]] void missingMember(const char* member)
{
    throw EOrvanto(AnsiString("L'oggetto di Outlook non ha il membro ") + member + ".");
}

// Column `index` of a row when it carries `tag`.
const TMapiProp* propAt(const TMapiRow& row, std::size_t index, std::uint32_t tag)
{
    // Length and tag are both checked, so a short row or a column holding another property gives
    // null instead of a wrong value.
    return index < row.size() && row[index].Tag == tag ? &row[index] : nullptr;
}

std::int32_t objectType(const TMapiRow& row)
{
    // The columns have fixed places: 0 is the object type, 1 the entry ID, 2 the display name. A
    // missing type gives 0, and the callers then pass over the row.
    const TMapiProp* p = propAt(row, 0, PropTags::PR_OBJECT_TYPE);
    return p && p->asLong() ? *p->asLong() : 0;
}

AnsiString entryIDOf(const TMapiRow& row)
{
    const TMapiProp* p = propAt(row, 1, PropTags::PR_ENTRYID);
    return p && p->asBinary() ? p->asBinary()->Bytes : AnsiString();
}

// A link carries just the entry ID and the position of the contact already in the book; its other
// fields keep their defaults.
TArContattiEle linkEntry(const AnsiString& entryID, const TContattoPos& pos)
{
    TArContattiEle e;
    e.EntryID = entryID;
    SetLinks(e, pos);
    return e;
}

// Appends the lists met while reading to the book's lists (own record, no members yet), as many as
// the book still takes; `found` keeps those appended. Returns the index of the first.
std::size_t appendLists(TArRubrica& book, TArDistList& found)
{
    const std::size_t first = book.Liste.size();
    // The comparison comes before the subtraction because the sizes are unsigned and would wrap.
    // With 1998 lists in the book and 5 found, room is 2 and the last 3 are dropped. Since `found`
    // is cut too, first + k is a valid index for every k the callers loop over.
    const std::size_t room = first < maxLists ? maxLists - first : 0;
    if (found.size() > room)
        found.resize(room);
    // The entry is copied, not moved: the callers still need its entry ID or item to open the
    // list. Growing Liste can move its elements, so lists are passed around by index and not by
    // reference.
    for (const TDistListFound& f : found)
        book.Liste.push_back({f.Lista, {}});
    return first;
}

// Closes the opened book however the reading ends.
struct WabClose {
    TWabSource& source;
    ~WabClose() { source.Close(); }
};

// Holds a reference, so the source must outlive it.
struct OutlookLogoff {
    TOutlookSource& source;
    ~OutlookLogoff() { source.Logoff(); }
};

// Works in two passes: the rows are sorted into contacts and lists, then each list is read by a
// recursive call that has the list itself as target. An error from the source is not caught here
// and ends the whole reading.
void readWabContainer(TWabSource& source, TArRubrica& book, const TContattiTarget& target, const AnsiString& entryID,
                      int depth)
{
    const std::vector<TMapiRow> rows = source.Contents(entryID);
    TArDistList found;
    for (const TMapiRow& row : rows) {
        const std::int32_t type = objectType(row);
        if (type != MapiObjectType::MAPI_MAILUSER && type != MapiObjectType::MAPI_DISTLIST)
            continue;
        const AnsiString id = entryIDOf(row);
        if (const TContattoPos pos = FindContattoByEntryID(book, id); pos.Found) {
            // A contact met again becomes a link; a list met again is already read.
            if (type == MapiObjectType::MAPI_MAILUSER && pos.Contatto >= 0)
                target.in(book).push_back(linkEntry(id, pos));
            continue;
        }
        TArContattiEle c;
        if (!FillContattoFromProps(c, row, false))
            continue;
        if (type == MapiObjectType::MAPI_DISTLIST) {
            c.IsLista = true;
            // No item object is kept, because a list of this source is opened again through its
            // entry ID.
            found.push_back({std::move(c), nullptr});
        } else {
            target.in(book).push_back(std::move(c));
        }
    }
    // The lists enter the book before any of them is opened and even at the depth limit, so a list
    // that contains itself is found by its entry ID and not followed again.
    const std::size_t first = appendLists(book, found);
    // The depth starts at 0, so containers at depths 0 to 64 are read; lists found at depth 64
    // stay in the book without members.
    if (depth >= maxNesting)
        return;
    for (std::size_t k = 0; k < found.size(); ++k) {
        // A list without entry ID cannot be opened: it keeps no members.
        if (!found[k].Lista.EntryID.empty())
            readWabContainer(source, book, {TContattiTarget::Kind::Lista, first + k, nullptr},
                             found[k].Lista.EntryID, depth + 1);
    }
}

// Adds a folder before its subfolders, and goes down into folders of the wrong kind as well, since
// a wanted one may lie below them. Each entry keeps its folder object for the later reading.
void getOutlookFolders(bool mail, TArOutlookFolder& folders, const std::shared_ptr<TOutlookObject>& folder, int depth)
{
    if (!folder)
        return;
    // Item type 0 is mail. With `mail` false every other type passes, not just contacts: type 2
    // gives false == false and is taken.
    if ((folder->DefaultItemType() == 0) == mail)
        folders.push_back({orv::chars::trim(folder->Name()), orv::chars::trim(folder->EntryID()), {},
                           folder->ItemsCount(), folder});
    if (depth >= maxNesting)
        return;
    const int count = folder->FoldersCount();
    // Outlook collections count from 1, here as in the item and member loops.
    for (int i = 1; i <= count; ++i)
        getOutlookFolders(mail, folders, folder->Folder(i), depth + 1);
}

void readOutlookDistList(TOutlookSource& source, TArRubrica& book, std::size_t listIndex, const TOutlookObject& list,
                         int depth)
{
    // Outside the try blocks: if the members cannot be counted, the error goes to the caller and
    // not to the per-member handler.
    const int count = list.MemberCount();
    TArDistList found;
    for (int i = 1; i <= count; ++i) {
        try {
            const std::shared_ptr<TOutlookObject> member = list.GetMember(i);
            if (!member)
                continue;
            AnsiString hex = member->EntryID();
            std::shared_ptr<TOutlookObject> object = member;
            // A member ID of exactly 90 characters wraps the item's own ID (48 characters from the
            // 43rd); the item is then reached through it.
            if (hex.size() == 90) {
                // Offset 42 counted from 0 is the 43rd character, and 42 + 48 = 90 takes the rest
                // of the string. The shortened ID stays in use for the lookup below even when no
                // item is found through it.
                hex = hex.substr(42, 48);
                try {
                    if (auto item = source.GetItemFromID(hex))
                        object = std::move(item);
                } catch (const EOrvanto&) {
                    // The wrapped ID names no item: the member is read as it is.
                }
            }
            const AnsiString id = HexToEntryID(hex);
            if (const TContattoPos pos = FindContattoByEntryID(book, id); pos.Found) {
                // Only a contact gives a link; a list already in the book is skipped, which also
                // ends circles of lists.
                if (pos.Contatto >= 0)
                    book.Liste[listIndex].Membri.push_back(linkEntry(id, pos));
                continue;
            }
            TArContattiEle c;
            if (object->Kind() == TOutlookObject::Interface::DistListItem) {
                if (ReadOutlookItem(source, id, false, *object, c)) {
                    // The kind of the object decides that this is a list, whatever its properties
                    // said.
                    c.IsLista = true;
                    found.push_back({std::move(c), object});
                }
            } else if (object->Kind() == TOutlookObject::Interface::ContactItem) {
                if (ReadOutlookItem(source, id, false, *object, c))
                    book.Liste[listIndex].Membri.push_back(std::move(c));
            } else if (const AnsiString name = orv::chars::trim(member->Name()); !name.empty()) {
                // Any other kind of member has only a name and an address to offer, and without a
                // name it is left out. It is stored under its whole entry ID, not under the part
                // cut out above.
                c.Nome = name;
                c.EntryID = HexToEntryID(member->EntryID());
                if (const AnsiString address = orv::chars::trim(member->Address()); !address.empty())
                    c.EMail = {address};
                book.Liste[listIndex].Membri.push_back(std::move(c));
            }
        } catch (const EOrvanto&) {
            // A member that cannot be read is left out; the rest of the list still counts.
        }
    }
    const std::size_t first = appendLists(book, found);
    if (depth >= maxNesting)
        return;
    // The nested lists are opened after all direct members are stored, so a contact in both is
    // kept in full here and becomes a link there.
    for (std::size_t k = 0; k < found.size(); ++k) {
        try {
            readOutlookDistList(source, book, first + k, *found[k].Item, depth + 1);
        } catch (const EOrvanto&) {
            // A nested list that cannot be read keeps the members read so far.
        }
    }
}

} // namespace

// The place is looked up again at each call, because the vectors grow during the reading and a
// kept reference could dangle. A wrong index throws std::out_of_range; Esterno without a vector
// falls back to the book's own contacts.
TArContatti& TContattiTarget::in(TArRubrica& book) const
{
    switch (Where) {
    case Kind::Gruppo: return book.Gruppi.at(Index).Contatti;
    case Kind::Lista: return book.Liste.at(Index).Membri;
    case Kind::Esterno:
        if (Outside)
            return *Outside;
        break;
    case Kind::Rubrica: break;
    }
    return book.Contatti;
}

// --- The system address book ---------------------------------------------------------------------

void SetWabSource(TWabSource* source) noexcept
{
    // The caller keeps ownership and must leave the source alive while it is set; null withdraws
    // it.
    wabSource = source;
}

TWabSource* GetWabSource() noexcept
{
    return wabSource;
}

bool IsWABAvailable() noexcept
{
    return wabSource != nullptr;
}

void OpenWAB(TWabSource& source, const AnsiString& file, bool profiles)
{
    // Closing first lets LoadWAB open the same source twice in a row with different settings.
    source.Close();
    source.Open(file, profiles);
}

void ReadWABContainers(TWabSource& source, TArRubrica& book)
{
    struct Folder {
        AnsiString EntryID, Name;
    };
    std::vector<Folder> folders;
    for (const TMapiRow& row : source.Containers()) {
        const TMapiProp* name = propAt(row, 2, PropTags::PR_DISPLAY_NAME);
        const AnsiString text = name && name->asString8() ? orv::chars::trim(*name->asString8()) : AnsiString();
        // Containers without a name or of another type are dropped before counting, so they cannot
        // take the place of the first folder.
        if (objectType(row) == MapiObjectType::MAPI_ABCONT && !text.empty())
            folders.push_back({entryIDOf(row), text});
    }
    for (std::size_t i = 0; i < folders.size(); ++i) {
        if (i == 0) {
            ReadWABContainer(source, book, {}, folders[i].EntryID);
            continue;
        }
        // The group must exist before its contacts are read, as the target refers to it by index.
        book.Gruppi.push_back({folders[i].Name, {}});
        ReadWABContainer(source, book, {TContattiTarget::Kind::Gruppo, book.Gruppi.size() - 1, nullptr},
                         folders[i].EntryID);
    }
}

void ReadWABContainer(TWabSource& source, TArRubrica& book, const TContattiTarget& target, const AnsiString& entryID)
{
    readWabContainer(source, book, target, entryID, 0);
}

void ReadWABPersonalBook(TWabSource& source, TArRubrica& book, const TContattiTarget& target)
{
    ReadWABContainer(source, book, target, source.PersonalBookEntryID());
}

void LoadWAB(const AnsiString& file, TArRubrica& book, QWidget* owner)
{
    // Cleared before the source is checked, so without a source the caller gets an empty book.
    book = {};
    TWabSource* source = wabSource;
    if (!source) {
        AppMessageBox(WabNonDisponibile, MsgBoxFlags::Error, owner);
        return;
    }
    {
        // Declared outside the try, so the book is closed after the error message, and before the
        // list members are worked on.
        WabClose closing{*source};
        try {
            if (!file.empty()) {
                OpenWAB(*source, file, false);
                ReadWABContainers(*source, book);
            } else {
                OpenWAB(*source, {}, true);
                ReadWABContainers(*source, book);
                // The folders must be read before the personal book: only then are its contacts
                // recognised by entry ID and turned into links, which the loop below drops.
                OpenWAB(*source, {}, false);
                TArContatti personal;
                ReadWABPersonalBook(*source, book, {TContattiTarget::Kind::Esterno, 0, &personal});
                // A contact of the personal book that sits in a folder too was read as a link.
                for (TArContattiEle& e : personal) {
                    if (e.LinkContatto == 0)
                        book.Contatti.push_back(std::move(e));
                }
            }
        } catch (const EOrvanto& e) {
            AppMessageBox(ShownErrorText(e), MsgBoxFlags::Error, owner);
        }
    }
    ListMembersToGroups(book);
}

// --- The mail program's contacts folders ---------------------------------------------------------

int TOutlookObject::DefaultItemType() const { missingMember("DefaultItemType"); }
// An implementation overrides the members its kind of object has; a call to one of the others ends
// here as an EOrvanto, which the loops over items and members treat as an unreadable entry.
AnsiString TOutlookObject::Name() const { missingMember("Name"); }
AnsiString TOutlookObject::EntryID() const { missingMember("EntryID"); }
int TOutlookObject::ItemsCount() const { missingMember("Items"); }
std::shared_ptr<TOutlookObject> TOutlookObject::Item(int) const { missingMember("Items"); }
int TOutlookObject::FoldersCount() const { missingMember("Folders"); }
std::shared_ptr<TOutlookObject> TOutlookObject::Folder(int) const { missingMember("Folders"); }
AnsiString TOutlookObject::OutlookVersion() const { missingMember("OutlookVersion"); }
AnsiString TOutlookObject::FileAs() const { missingMember("FileAs"); }
AnsiString TOutlookObject::Email1Address() const { missingMember("Email1Address"); }
AnsiString TOutlookObject::Email2Address() const { missingMember("Email2Address"); }
AnsiString TOutlookObject::Email3Address() const { missingMember("Email3Address"); }
int TOutlookObject::MemberCount() const { missingMember("MemberCount"); }
std::shared_ptr<TOutlookObject> TOutlookObject::GetMember(int) const { missingMember("GetMember"); }
AnsiString TOutlookObject::Address() const { missingMember("Address"); }

void SetOutlookSource(TOutlookSource* source) noexcept
{
    outlookSource = source;
}

TOutlookSource* GetOutlookSource() noexcept
{
    return outlookSource;
}

bool IsOutlookAvailable() noexcept
{
    return outlookSource != nullptr;
}

// Appends to `folders` without clearing it.
void GetOutlookFolders(bool mail, TArOutlookFolder& folders, const std::shared_ptr<TOutlookObject>& folder)
{
    getOutlookFolders(mail, folders, folder, 0);
}

// Properties are read first, then completed from the item. False means that the entry has nothing
// to show and the caller must drop it. A list returns early, as names and addresses are completed
// for contacts only.
bool ReadOutlookItem(TOutlookSource& source, const AnsiString& entryID, bool version8, const TOutlookObject& item,
                     TArContattiEle& c)
{
    bool usable = FillContattoFromProps(c, source.ReadProps(entryID), version8);
    if (c.IsLista)
        return usable;
    if (const AnsiString fileAs = orv::chars::trim(item.FileAs()); !fileAs.empty()) {
        // The filing name is put in front unless the name equals or contains it: "B, A" with "A B"
        // gives "B, A - A B", while "B" leaves "A B" as it is.
        if (c.Nome.empty())
            c.Nome = fileAs;
        else if (!orv::chars::sameText1252(fileAs, c.Nome) && !orv::str::containsText(c.Nome, fileAs))
            c.Nome = fileAs + " - " + c.Nome;
        // A filing name alone is enough to keep a contact whose properties were not usable.
        usable = true;
    } else if (c.Nome.empty() && !c.NomeSocieta.empty()) {
        c.Nome = c.NomeSocieta;
        usable = true;
    }
    if (!usable)
        return false;
    // The first address replaces all those taken from the properties, the other two are added.
    // With x from the properties, a and b give {a, b}; b alone as second address gives {x, b}.
    if (const AnsiString e1 = orv::chars::trim(item.Email1Address()); !e1.empty())
        c.EMail = {e1};
    if (const AnsiString e2 = orv::chars::trim(item.Email2Address()); !e2.empty())
        c.EMail.push_back(e2);
    if (const AnsiString e3 = orv::chars::trim(item.Email3Address()); !e3.empty())
        c.EMail.push_back(e3);
    return true;
}

void ReadOutlookFolderItems(TOutlookSource& source, TArRubrica& book, const TContattiTarget& target,
                            const TOutlookObject& folder, bool version8)
{
    const int count = folder.ItemsCount();
    TArDistList found;
    for (int i = 1; i <= count; ++i) {
        try {
            const std::shared_ptr<TOutlookObject> item = folder.Item(i);
            if (!item)
                continue;
            TArContattiEle c;
            if (!ReadOutlookItem(source, HexToEntryID(item->EntryID()), version8, *item, c))
                continue;
            // Lists wait with their item until the folder's contacts are stored, so that members
            // found among them become links.
            if (c.IsLista)
                found.push_back({std::move(c), item});
            else
                target.in(book).push_back(std::move(c));
        } catch (const EOrvanto&) {
            // An item that cannot be read is left out without a message, as the folder goes on.
        }
    }
    const std::size_t first = appendLists(book, found);
    for (std::size_t k = 0; k < found.size(); ++k) {
        try {
            // The folder counts as level 0, so its lists start at 1.
            readOutlookDistList(source, book, first + k, *found[k].Item, 1);
        } catch (const EOrvanto&) {
            // A list whose members cannot be counted stays without members.
        }
    }
}

void ReadOutlookDistList(TOutlookSource& source, TArRubrica& book, std::size_t listIndex, const TOutlookObject& list)
{
    // An index outside the book's lists does nothing.
    if (listIndex < book.Liste.size())
        readOutlookDistList(source, book, listIndex, list, 1);
}

void LoadOutlook(TArRubrica& book, QWidget* owner)
{
    TOutlookSource* source = outlookSource;
    if (!source) {
        book = {};
        AppMessageBox(OutlookNonDisponibile, MsgBoxFlags::Error, owner);
        return;
    }
    TArOutlookFolder folders;
    bool version8 = false;
    try {
        const std::shared_ptr<TOutlookObject> contacts = source->ContactsFolder();
        if (contacts && contacts->ItemsCount() > 0) {
            // The first contact stands for the whole import: a version such as "8.0" sets the
            // flag, "16.0" does not, and an empty folder leaves it false.
            if (const auto first = contacts->Item(1))
                version8 = first->OutlookVersion().starts_with('8');
        }
        GetOutlookFolders(false, folders, contacts);
    } catch (const EOrvanto& e) {
        // The import goes on with the folders gathered before the error.
        AppMessageBox(ShownErrorText(e), MsgBoxFlags::Error, owner);
    }
    book = {};
    if (folders.empty())
        return;
    try {
        if (!source->IsLoggedOn())
            source->Logon(owner);
    } catch (const EOrvanto& e) {
        AppMessageBox(ShownErrorText(e), MsgBoxFlags::Error, owner);
        return;
    }
    // Created after the logon, so a failed logon is not followed by a logoff.
    OutlookLogoff logoff{*source};
    try {
        for (std::size_t i = 0; i < folders.size(); ++i) {
            // A folder that does not open leaves no empty group. If it is the first one, the next
            // still becomes a group, because the index decides and not the number of folders read.
            if (!source->OpenFolder(folders[i].EntryID))
                continue;
            TContattiTarget target;
            if (i > 0) {
                book.Gruppi.push_back({folders[i].Name, {}});
                target = {TContattiTarget::Kind::Gruppo, book.Gruppi.size() - 1, nullptr};
            }
            ReadOutlookFolderItems(*source, book, target, *folders[i].Folder, version8);
        }
    } catch (const EOrvanto& e) {
        AppMessageBox(ShownErrorText(e), MsgBoxFlags::Error, owner);
    }
    // Also runs after an error, on what was read until then.
    ListMembersToGroups(book);
}

// Turns pairs of hex digits into bytes: "0A1F" gives 0 * 16 + 10 = 10 and 1 * 16 + 15 = 31. An odd
// length or any other character gives an empty result, not a partial one. The bytes may include
// zeros, so the result must be handled by its length.
AnsiString HexToEntryID(std::string_view hex)
{
    if (hex.size() % 2 != 0)
        return {};
    AnsiString out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = orv::chars::hexDigitValue(hex[i]);
        const int lo = orv::chars::hexDigitValue(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return {};
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return out;
}
