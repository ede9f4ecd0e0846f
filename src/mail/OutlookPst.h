#pragma once

// The mail program's contacts and mail folders as the address books and the message import reach
// them, read from its personal-folders file (".pst") through the PST reader: the contacts folder
// (the one the store names, else the first folder of contacts), its items by message class,
// their "file as" name and three e-mail addresses, lists with their members, and the 50
// properties of a contact. The file is the user's setting OutlookPstFile; when it is unset or gone,
// the source asks for one (AskPstFile) and remembers the choice.

#include "ContactSources.h"

#include <functional>
#include <memory>

namespace orv::mail {

class TsxMAPI_Session;
class TsxMAPI_Message;

// The per-user setting of the last file picked.
inline constexpr const char* OutlookPstFileKey = "OutlookPstFile";
[[nodiscard]] AnsiString ReadOutlookPstFile();
void WriteOutlookPstFile(const AnsiString& file);

// Asks the user for a ".pst" file (`current`: the one set before); empty when none was chosen.
using AskPstFile = std::function<AnsiString(QWidget* owner, const AnsiString& current)>;

inline constexpr const char* NessunFilePst = "Nessun file dati di Outlook (.pst) scelto.";

// The default item type of a folder by its container class (0 mail, 1 calendar, 2 contacts,
// 3 tasks, 4 journal, 5 notes), as the mail program's object model reports it.
[[nodiscard]] int DefaultItemTypeOf(const AnsiString& containerClass);

class TPstOutlookSource : public TOutlookSource {
public:
    explicit TPstOutlookSource(AskPstFile ask);
    ~TPstOutlookSource() override;

    std::shared_ptr<TOutlookObject> ContactsFolder() override;
    std::shared_ptr<TOutlookObject> GetItemFromID(const AnsiString& entryIDHex) override;
    [[nodiscard]] bool IsLoggedOn() const override;
    void Logon(QWidget* owner) override;
    void Logoff() noexcept override;
    bool OpenFolder(const AnsiString& entryIDHex) override;
    TMapiRow ReadProps(const AnsiString& entryID) override;

    // The root of the file's folders (the mail folders of the message import); opens the file.
    [[nodiscard]] std::shared_ptr<TOutlookObject> RootFolder(QWidget* owner);
    // The session on the open file (the import reads messages through it); opens the file.
    [[nodiscard]] TsxMAPI_Session& Session(QWidget* owner);

private:
    void ensureOpen(QWidget* owner);

    AskPstFile m_ask;
    std::shared_ptr<TsxMAPI_Session> m_session;
};

// The registered source when it is this kind; null otherwise.
[[nodiscard]] TPstOutlookSource* GetPstOutlookSource() noexcept;

// The case archives of this computer as the case-file link lists them: usable ones and the ids and
// reasons of those that cannot be used.
struct TCaseArchives {
    std::vector<AnsiString> Paths, DocFolders, IDDBs, RejIDDBs, RejReasons;
};

// The message of this entry ID (hexadecimal), null when the file has none. A file does not change
// while it is read, so one look is enough: nothing is tried again.
[[nodiscard]] std::unique_ptr<TsxMAPI_Message> GetOutlookItemRetry(TsxMAPI_Session& session, const AnsiString& entryIDHex);

// Carries over the case link of the message with this entry ID: true with the link id (empty when
// it has none); false with the reason, prefixed by the link id it names.
bool RelinkOutlookItem(TsxMAPI_Session& session, const AnsiString& entryIDHex, const TCaseArchives& archives,
                       AnsiString& errorText, AnsiString& linkID);

} // namespace orv::mail

// An item of the mail program as the case-file link reads it.
class TOutlookItem {
public:
    explicit TOutlookItem(orv::mail::TsxMAPI_Message& message) : m_message(message) {}
    // The id of the case document the item was linked to (its named text "IDLQDOC"); empty when none.
    [[nodiscard]] AnsiString DocID() const;

private:
    orv::mail::TsxMAPI_Message& m_message;
};
