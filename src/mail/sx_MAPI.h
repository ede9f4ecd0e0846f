#pragma once

// The mail program's data as a message store: a session on one personal-folders file (".pst"),
// its folders, messages and attachments, read through libpff. No live mail program or messaging
// interface exists here, so the session opens the file that ProfileName names; it only reads.
// Files come from other machines and may be damaged: every failure of the library raises EOrvanto
// "Impossibile leggere il file "<file>": " with the step that failed and the library's reason;
// counts, sizes and depths from the file are bounded below.

#include "DateTime.h"
#include "Errors.h"
#include "MapiProps.h"
#include "VLArrays.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace orv::mail {

class TsxMAPI_Folder;
class TsxMAPI_Message;
class TsxMAPI_Attachment;

// Folders nested deeper than this are not walked; recipients past this count are not read; a body
// or an attachment larger than this is refused (the import's own limit).
inline constexpr int MaxPstFolderDepth = 64;
inline constexpr int MaxPstRecipients = 10000;
inline constexpr std::uint64_t MaxPstItemBytes = std::uint64_t{256} << 20;

// Tags the reader asks for by name.
namespace PstTags {
inline constexpr std::uint32_t PR_IPM_SUBTREE_ENTRYID = 0x35E00102;
inline constexpr std::uint32_t PR_IPM_OUTBOX_ENTRYID = 0x35E20102;
inline constexpr std::uint32_t PR_IPM_WASTEBASKET_ENTRYID = 0x35E30102;
inline constexpr std::uint32_t PR_IPM_SENTMAIL_ENTRYID = 0x35E40102;
inline constexpr std::uint32_t PR_IPM_CONTACT_ENTRYID = 0x36D10102;
inline constexpr std::uint32_t PR_RECORD_KEY = 0x0FF90102;
inline constexpr std::uint32_t PR_CONTAINER_CLASS = 0x3613001E;
inline constexpr std::uint32_t PR_INTERNET_CPID = 0x3FDE0003;
} // namespace PstTags

// A failed step: raises EOrvanto with `text`, a line break and `reason` (the library's words).
void CheckMAPIResult(bool ok, std::string_view text, std::string_view reason);

// Whether this file starts as a personal-folders file does.
[[nodiscard]] bool IsPstFile(const std::filesystem::path& file);

class TsxMAPI_Session {
public:
    TsxMAPI_Session();
    ~TsxMAPI_Session();
    TsxMAPI_Session(const TsxMAPI_Session&) = delete;
    TsxMAPI_Session& operator=(const TsxMAPI_Session&) = delete;

    // The ".pst" file. Changing it while the file is open raises "Already in MAPI session!".
    [[nodiscard]] const AnsiString& ProfileName() const noexcept;
    void SetProfileName(const AnsiString& file);

    // Opens the file (closing the one open before); Logoff closes it and forgets the folders.
    void Logon();
    void Logoff() noexcept;
    [[nodiscard]] bool IsLoggedOn() const noexcept;

    // The folder of this entry ID (hexadecimal text), owned by the caller.
    [[nodiscard]] std::unique_ptr<TsxMAPI_Folder> GetFolderByEntryID(const AnsiString& entryIDHex);
    // The message of this entry ID (bytes), owned by the caller; null when no message has it.
    [[nodiscard]] std::unique_ptr<TsxMAPI_Message> GetMessageByEntryID(std::string_view entryID);
    // A folder of the store, cached and owned by the session: 0 the inbox (not kept in these files:
    // raises), 1 the top of the personal folders, 2 outbox, 3 sent items, 4 deleted items.
    [[nodiscard]] TsxMAPI_Folder* DefaultFolder(int kind);
    // The root of the file's folder tree, owned by the caller.
    [[nodiscard]] std::unique_ptr<TsxMAPI_Folder> RootFolder();
    // A binary property of the store itself (entry IDs of its special folders); empty when absent.
    [[nodiscard]] AnsiString StoreBinaryProp(std::uint32_t tag);

    // The 24-byte entry ID of an item of this file.
    [[nodiscard]] AnsiString EntryIDOf(std::uint32_t identifier);
    // The item an entry ID names: 24 bytes whose store part is this file's; nothing otherwise.
    [[nodiscard]] std::optional<std::uint32_t> IdentifierOf(std::string_view entryID);

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

class TsxMAPI_Folder {
public:
    ~TsxMAPI_Folder();

    [[nodiscard]] AnsiString EntryID() const;         // hexadecimal
    [[nodiscard]] AnsiString Name() const;            // Windows-1252
    [[nodiscard]] AnsiString ContainerClass() const;
    [[nodiscard]] int Depth() const noexcept;         // 0 for a folder opened on its own
    // A binary property of the folder (entry IDs of special folders); empty when absent.
    [[nodiscard]] AnsiString BinaryProp(std::uint32_t tag) const;

    [[nodiscard]] int MessageCount();
    // The message at `index` (from 0), owned by the folder; null out of range.
    [[nodiscard]] TsxMAPI_Message* Message(int index);
    // Sub-folders: none below MaxPstFolderDepth.
    [[nodiscard]] int FolderCount();
    [[nodiscard]] std::unique_ptr<TsxMAPI_Folder> SubFolder(int index);

    struct Impl;
    explicit TsxMAPI_Folder(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> d;
};

class TsxMAPI_Message {
public:
    ~TsxMAPI_Message();

    // Properties (read together on first use; missing ones keep their defaults).
    [[nodiscard]] AnsiString EntryID();               // hexadecimal
    [[nodiscard]] AnsiString Subject();
    [[nodiscard]] AnsiString SenderName();
    [[nodiscard]] AnsiString SenderEmail();
    [[nodiscard]] AnsiString MessageClass();
    [[nodiscard]] TDateTime SubmitTime();             // local; 0 when absent
    [[nodiscard]] TDateTime DeliveryTime();
    [[nodiscard]] TDateTime ModifyTime();
    [[nodiscard]] int CodePage();                     // 1252 when absent
    [[nodiscard]] int Priority();
    [[nodiscard]] int Importance();
    [[nodiscard]] int Flags();
    [[nodiscard]] int Size();

    // The plain body in the message's code page; the RTF body as stored (decompressed).
    [[nodiscard]] AnsiString Body();
    [[nodiscard]] AnsiString RTFText();

    // The display names of the recipients of `kind` (0 To, 1 Cc, 2 Bcc); `list` is cleared first.
    void GetRecipients(int kind, TVLArrayString& list);

    // Attachments by value (method 1) only.
    [[nodiscard]] int AttachmentCount();
    [[nodiscard]] TsxMAPI_Attachment* Attachment(int index);

    // Any property by tag, as the contact readers take it (texts in the message's code page); the
    // error value when absent or of another type.
    [[nodiscard]] TMapiProp Prop(std::uint32_t tag);
    // The values of a multi-valued binary property (list members); empty when absent.
    [[nodiscard]] std::vector<std::string> MultiBinaryProp(std::uint16_t id);
    // A named text property in the public strings set ("IDLQDOC"); empty when absent or not text.
    [[nodiscard]] AnsiString NamedString(std::string_view name);

    struct Impl;
    explicit TsxMAPI_Message(std::unique_ptr<Impl> impl);

private:
    void loadProps();
    void loadRecipients();
    void loadAttachments();
    std::unique_ptr<Impl> d;
};

class TsxMAPI_Attachment {
public:
    ~TsxMAPI_Attachment();

    [[nodiscard]] AnsiString DisplayName() const;
    [[nodiscard]] AnsiString FileName() const;        // the short name
    [[nodiscard]] AnsiString LongFileName() const;
    [[nodiscard]] AnsiString PathName() const;
    [[nodiscard]] AnsiString LongPathName() const;
    [[nodiscard]] AnsiString ContentID() const;
    [[nodiscard]] AnsiString ContentLocation() const;
    [[nodiscard]] AnsiString MimeTag() const;
    [[nodiscard]] int Method() const;
    [[nodiscard]] std::uint64_t Size() const;
    // The attachment's bytes into `target` (replacing what it held).
    void SaveToStream(std::string& target);

    struct Impl;
    explicit TsxMAPI_Attachment(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> d;
};

// The HTML that an RTF body written from HTML encapsulates; empty when it holds none. Control
// words match whole ("\par" is not "\pard").
[[nodiscard]] AnsiString ExtractHTMLFromRTF(std::string_view rtf);

} // namespace orv::mail
