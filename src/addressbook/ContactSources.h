#pragma once

// The address books of other mail programs as contact sources, and the readers that turn them into
// an imported book (TArRubrica): the system address book of one program (folders, contacts, lists,
// a personal book) and the contacts folders of another (folders, items, list members, read through
// its object model and its message store). Neither exists on Linux: without a registered source
// the readers show that the book is not available and read nothing, and the windows hide their
// commands (IsWABAvailable, IsOutlookAvailable). A file-based source registers itself at start;
// tests register fakes (tests/support/FakeContactSources.h).

#include "ImportedContacts.h"

#include <memory>
#include <vector>

class QWidget;

// The array of a book that a reader fills: the book's contacts, a group's contacts, a list's members,
// or an array outside the book (whose look-ups still search the book). Readers reach it through
// this each time, since lists met while reading are appended to the book and move its arrays.
struct TContattiTarget {
    enum class Kind { Rubrica, Gruppo, Lista, Esterno };
    Kind Where = Kind::Rubrica;
    std::size_t Index = 0;
    TArContatti* Outside = nullptr;

    [[nodiscard]] TArContatti& in(TArRubrica& book) const;
};

// --- The system address book -------------------------------------------------------------------

// One opened address book, as the reader calls it. Every failure raises EOrvanto with the
// source's own text; a table that cannot be listed counts as no rows.
class TWabSource {
public:
    virtual ~TWabSource() = default;
    // Opens the book (`file` empty: the user's own book), with its folders when `profiles`. Opening
    // again closes the book opened before.
    virtual void Open(const AnsiString& file, bool profiles) = 0;
    virtual void Close() noexcept = 0;
    // The rows of the root container's folder table: PR_OBJECT_TYPE, PR_ENTRYID, PR_DISPLAY_NAME.
    [[nodiscard]] virtual std::vector<TMapiRow> Containers() = 0;
    // The rows of a folder or a distribution list, opened by entry ID, with the 50 columns of
    // ContactPropTags() in that order.
    [[nodiscard]] virtual std::vector<TMapiRow> Contents(const AnsiString& entryID) = 0;
    // The entry ID of the personal address book.
    [[nodiscard]] virtual AnsiString PersonalBookEntryID() = 0;
};

// Registers the source (observed, not owned; null removes it).
void SetWabSource(TWabSource* source) noexcept;
[[nodiscard]] TWabSource* GetWabSource() noexcept;
// Whether the system address book can be read here; the windows hide its books and commands when not.
[[nodiscard]] bool IsWABAvailable() noexcept;

inline constexpr const char* WabNonDisponibile = "La rubrica di Windows non è disponibile su questo sistema.";

// Replaces the book's contacts, groups and lists with those of `file` (a book file; empty: the
// user's own book with its folders and personal book). Errors are shown (error icon, `owner`) and
// end the reading; what was read stays.
void LoadWAB(const AnsiString& file, TArRubrica& book, QWidget* owner);
void OpenWAB(TWabSource& source, const AnsiString& file, bool profiles);
// The folders of the open book: the first into the book's contacts, each further one a group.
void ReadWABContainers(TWabSource& source, TArRubrica& book);
// The entries of one folder or list into `contacts`; lists found go to the book's lists with their
// members.
void ReadWABContainer(TWabSource& source, TArRubrica& book, const TContattiTarget& target, const AnsiString& entryID);
void ReadWABPersonalBook(TWabSource& source, TArRubrica& book, const TContattiTarget& target);

// --- The mail program's contacts folders ---------------------------------------------------------

// An object of the mail program's object model as late binding reaches it: any member may be asked
// of any object, and one the object does not have raises EOrvanto. Indexes start at 1.
class TOutlookObject {
public:
    enum class Interface { Other, ContactItem, DistListItem };
    virtual ~TOutlookObject() = default;

    [[nodiscard]] virtual Interface Kind() const { return Interface::Other; }
    // Folders.
    [[nodiscard]] virtual int DefaultItemType() const;
    [[nodiscard]] virtual AnsiString Name() const;
    [[nodiscard]] virtual AnsiString EntryID() const;   // hexadecimal text
    [[nodiscard]] virtual int ItemsCount() const;
    [[nodiscard]] virtual std::shared_ptr<TOutlookObject> Item(int index) const;
    [[nodiscard]] virtual int FoldersCount() const;
    [[nodiscard]] virtual std::shared_ptr<TOutlookObject> Folder(int index) const;
    // Items.
    [[nodiscard]] virtual AnsiString OutlookVersion() const;
    [[nodiscard]] virtual AnsiString FileAs() const;
    [[nodiscard]] virtual AnsiString Email1Address() const;
    [[nodiscard]] virtual AnsiString Email2Address() const;
    [[nodiscard]] virtual AnsiString Email3Address() const;
    // Distribution lists and their members.
    [[nodiscard]] virtual int MemberCount() const;
    [[nodiscard]] virtual std::shared_ptr<TOutlookObject> GetMember(int index) const;
    [[nodiscard]] virtual AnsiString Address() const;
};

// The mail program: its object model and its default message store.
class TOutlookSource {
public:
    virtual ~TOutlookSource() = default;
    // The default contacts folder (the program started through its object model).
    [[nodiscard]] virtual std::shared_ptr<TOutlookObject> ContactsFolder() = 0;
    // The item with this entry ID (hexadecimal text).
    [[nodiscard]] virtual std::shared_ptr<TOutlookObject> GetItemFromID(const AnsiString& entryIDHex) = 0;
    // The message store.
    [[nodiscard]] virtual bool IsLoggedOn() const = 0;
    virtual void Logon(QWidget* owner) = 0;
    virtual void Logoff() noexcept = 0;
    // Whether the store opens the folder with this entry ID (hexadecimal text).
    [[nodiscard]] virtual bool OpenFolder(const AnsiString& entryIDHex) = 0;
    // The 50 columns of ContactPropTags() of the message with this entry ID.
    [[nodiscard]] virtual TMapiRow ReadProps(const AnsiString& entryID) = 0;
};

void SetOutlookSource(TOutlookSource* source) noexcept;
[[nodiscard]] TOutlookSource* GetOutlookSource() noexcept;
[[nodiscard]] bool IsOutlookAvailable() noexcept;

inline constexpr const char* OutlookNonDisponibile = "Outlook non è disponibile su questo sistema.";

// One folder of the mail program.
struct TOutlookFolder {
    AnsiString Name;
    AnsiString EntryID;      // hexadecimal text
    AnsiString Path;         // left empty here
    std::int32_t ItemCount = 0;
    std::shared_ptr<TOutlookObject> Folder;
};
using TArOutlookFolder = std::vector<TOutlookFolder>;

// Replaces the book's contacts, groups and lists with the mail program's: the default contacts
// folder into the book's contacts, each sub-folder a group. Errors are shown, not raised.
void LoadOutlook(TArRubrica& book, QWidget* owner);
// Appends `folder` and, depth first, its sub-folders: mail folders (default item type 0) when
// `mail`, the others when not; sub-folders are walked in either case. Nesting is bounded.
void GetOutlookFolders(bool mail, TArOutlookFolder& folders, const std::shared_ptr<TOutlookObject>& folder);
// Appends the folder's items to `contacts`; lists go to the book's lists with their members.
void ReadOutlookFolderItems(TOutlookSource& source, TArRubrica& book, const TContattiTarget& target,
                            const TOutlookObject& folder, bool version8);
// Reads one item into `c`; true when the record is usable.
bool ReadOutlookItem(TOutlookSource& source, const AnsiString& entryID, bool version8, const TOutlookObject& item,
                     TArContattiEle& c);
// Reads the members of list `listIndex` of the book; lists met among them are appended to the book's
// lists and read in turn (a list already in the book is not read again, so nesting ends).
void ReadOutlookDistList(TOutlookSource& source, TArRubrica& book, std::size_t listIndex, const TOutlookObject& list);
// The bytes of a hexadecimal entry ID; empty for odd-length or non-hexadecimal text.
[[nodiscard]] AnsiString HexToEntryID(std::string_view hex);
