#pragma once

// Contact sources of other mail programs served from memory: property rows built column by column,
// a system address book of folders, lists and a personal book, and a mail program's folder tree
// with items, lists and members. Tests register them with SetWabSource / SetOutlookSource (the
// scopes below undo it) and check what the readers made of them.

#include "ContactSources.h"

#include "TextChars.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace orv::test {

// A contact row of the 50 columns, each missing (error type) until set.
class PropRow {
public:
    PropRow()
    {
        for (const std::uint32_t tag : ContactPropTags())
            m_row.push_back(MissingProp(tag));
    }
    // Sets the column of `tag` (its id); the tag itself is stored as given, so a test can pass a
    // value under a wrong type.
    PropRow& set(std::uint32_t tag, TMapiValue value)
    {
        const auto& tags = ContactPropTags();
        const auto it = std::find_if(tags.begin(), tags.end(),
                                     [&](std::uint32_t t) { return PropIdOf(t) == PropIdOf(tag); });
        if (it != tags.end())
            m_row[static_cast<std::size_t>(it - tags.begin())] = {tag, std::move(value)};
        return *this;
    }
    PropRow& text(std::uint32_t tag, const AnsiString& value) { return set(tag, value); }
    PropRow& entryID(const AnsiString& id) { return set(PropTags::PR_ENTRYID, TMapiBinary{id}); }
    PropRow& type(std::int32_t objectType) { return set(PropTags::PR_OBJECT_TYPE, objectType); }
    PropRow& emails(TVLArrayString list) { return set(PropTags::PR_CONTACT_EMAIL_ADDRESSES, std::move(list)); }
    [[nodiscard]] const TMapiRow& row() const { return m_row; }
    operator TMapiRow() const { return m_row; }   // NOLINT: rows are passed where a TMapiRow is wanted

private:
    TMapiRow m_row;
};

// A mail user (or, with MAPI_DISTLIST, a list) with entry ID, display name and e-mail.
inline PropRow contactRow(const AnsiString& id, const AnsiString& name, const AnsiString& email = {},
                          std::int32_t objectType = MapiObjectType::MAPI_MAILUSER)
{
    PropRow r;
    r.type(objectType).entryID(id).text(PropTags::PR_DISPLAY_NAME, name);
    if (!email.empty())
        r.text(PropTags::PR_EMAIL_ADDRESS, email);
    return r;
}

// The system address book: folders of the root, contents by entry ID, a personal book.
class FakeWabSource : public TWabSource {
public:
    void addFolder(const AnsiString& id, const AnsiString& name, std::int32_t objectType = MapiObjectType::MAPI_ABCONT)
    {
        containers.push_back({{PropTags::PR_OBJECT_TYPE, objectType},
                              {PropTags::PR_ENTRYID, TMapiBinary{id}},
                              {PropTags::PR_DISPLAY_NAME, name}});
    }

    void Open(const AnsiString& file, bool profiles) override
    {
        opens.push_back({file, profiles});
        if (!failOpen.empty())
            throw EOrvanto(failOpen);
        open = true;
        withProfiles = profiles;
    }
    void Close() noexcept override { open = false; }
    std::vector<TMapiRow> Containers() override { return containers; }
    std::vector<TMapiRow> Contents(const AnsiString& entryID) override
    {
        read.push_back(entryID);
        if (!failContents.empty() && entryID == failContents)
            throw EOrvanto("Errore nella lettura della cartella.");
        const auto it = contents.find(entryID);
        return it == contents.end() ? std::vector<TMapiRow>{} : it->second;
    }
    AnsiString PersonalBookEntryID() override { return personal; }

    struct Opened {
        AnsiString file;
        bool profiles;
    };
    std::vector<TMapiRow> containers;
    std::map<AnsiString, std::vector<TMapiRow>> contents;
    AnsiString personal = "PAB";
    AnsiString failOpen;       // Open raises this text when set
    AnsiString failContents;   // Contents of this entry ID raises
    std::vector<Opened> opens;
    std::vector<AnsiString> read;
    bool open = false;
    bool withProfiles = false;
};

// An object of the mail program: folder, contact, list or list member, by what is filled in.
class FakeOutlookObject : public TOutlookObject {
public:
    Interface Kind() const override { return kind; }
    int DefaultItemType() const override { return defaultItemType; }
    AnsiString Name() const override { return name; }
    AnsiString EntryID() const override { return entryIDHex; }
    int ItemsCount() const override { return static_cast<int>(items.size()); }
    std::shared_ptr<TOutlookObject> Item(int index) const override { return at(items, index); }
    int FoldersCount() const override { return static_cast<int>(folders.size()); }
    std::shared_ptr<TOutlookObject> Folder(int index) const override { return at(folders, index); }
    AnsiString OutlookVersion() const override { return version; }
    AnsiString FileAs() const override { return fileAs; }
    AnsiString Email1Address() const override { return email1; }
    AnsiString Email2Address() const override { return email2; }
    AnsiString Email3Address() const override { return email3; }
    int MemberCount() const override
    {
        if (kind != Interface::DistListItem)
            return TOutlookObject::MemberCount();
        return static_cast<int>(members.size());
    }
    std::shared_ptr<TOutlookObject> GetMember(int index) const override { return at(members, index); }
    AnsiString Address() const override { return address; }

    Interface kind = Interface::Other;
    int defaultItemType = 2;   // contacts
    AnsiString name, entryIDHex, version = "11.0.0.8161", fileAs, email1, email2, email3, address;
    std::vector<std::shared_ptr<TOutlookObject>> items, folders, members;

private:
    static std::shared_ptr<TOutlookObject> at(const std::vector<std::shared_ptr<TOutlookObject>>& v, int index)
    {
        if (index < 1 || static_cast<std::size_t>(index) > v.size())
            throw EOrvanto("Indice fuori dai limiti.");
        return v[static_cast<std::size_t>(index - 1)];
    }
};

// Hexadecimal text of bytes, as the mail program gives entry IDs.
inline AnsiString toHex(const AnsiString& bytes)
{
    AnsiString out;
    for (const char c : bytes)
        orv::chars::appendHexUpper(out, static_cast<unsigned char>(c), 2);
    return out;
}

// The mail program: a contacts folder tree, the message store's property rows by entry ID.
class FakeOutlookSource : public TOutlookSource {
public:
    std::shared_ptr<FakeOutlookObject> folder(const AnsiString& name, const AnsiString& id, int itemType = 2)
    {
        auto f = std::make_shared<FakeOutlookObject>();
        f->name = name;
        f->entryIDHex = toHex(id);
        f->defaultItemType = itemType;
        storeFolders.insert(f->entryIDHex);
        return f;
    }
    // A contact (or list) item whose 50 columns are `props`, kept in the store under its entry ID.
    std::shared_ptr<FakeOutlookObject> item(const TMapiRow& props, TOutlookObject::Interface kind,
                                            const AnsiString& id)
    {
        auto o = std::make_shared<FakeOutlookObject>();
        o->kind = kind;
        o->entryIDHex = toHex(id);
        store[id] = props;
        byHex[o->entryIDHex] = o;
        return o;
    }
    // A one-off member of a list: neither contact nor list item.
    static std::shared_ptr<FakeOutlookObject> oneOff(const AnsiString& name, const AnsiString& address,
                                                     const AnsiString& idHex)
    {
        auto o = std::make_shared<FakeOutlookObject>();
        o->name = name;
        o->address = address;
        o->entryIDHex = idHex;
        return o;
    }

    std::shared_ptr<TOutlookObject> ContactsFolder() override
    {
        if (!failStart.empty())
            throw EOrvanto(failStart);
        return contacts;
    }
    std::shared_ptr<TOutlookObject> GetItemFromID(const AnsiString& hex) override
    {
        const auto it = byHex.find(hex);
        if (it == byHex.end())
            throw EOrvanto("Elemento non trovato.");
        return it->second;
    }
    bool IsLoggedOn() const override { return loggedOn; }
    void Logon(QWidget*) override
    {
        ++logons;
        if (!failLogon.empty())
            throw EOrvanto(failLogon);
        loggedOn = true;
    }
    void Logoff() noexcept override { loggedOn = false; }
    bool OpenFolder(const AnsiString& hex) override
    {
        if (hex == failFolder)
            throw EOrvanto("Impossibile aprire la cartella.");
        return storeFolders.count(hex) > 0;
    }
    TMapiRow ReadProps(const AnsiString& id) override
    {
        const auto it = store.find(id);
        if (it == store.end())
            throw EOrvanto("Impossibile aprire il messaggio.");
        return it->second;
    }

    std::shared_ptr<FakeOutlookObject> contacts;
    std::map<AnsiString, TMapiRow> store;
    std::map<AnsiString, std::shared_ptr<TOutlookObject>> byHex;
    std::set<AnsiString> storeFolders;
    AnsiString failStart, failLogon, failFolder;
    bool loggedOn = false;
    int logons = 0;
};

// Registers a source for the lifetime of the object.
struct WabSourceScope {
    explicit WabSourceScope(TWabSource* s) { SetWabSource(s); }
    ~WabSourceScope() { SetWabSource(nullptr); }
    WabSourceScope(const WabSourceScope&) = delete;
    WabSourceScope& operator=(const WabSourceScope&) = delete;
};
struct OutlookSourceScope {
    explicit OutlookSourceScope(TOutlookSource* s) { SetOutlookSource(s); }
    ~OutlookSourceScope() { SetOutlookSource(nullptr); }
    OutlookSourceScope(const OutlookSourceScope&) = delete;
    OutlookSourceScope& operator=(const OutlookSourceScope&) = delete;
};

} // namespace orv::test
