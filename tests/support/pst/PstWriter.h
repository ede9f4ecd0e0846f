#pragma once

// Test kit of the PST reader: a writer of Unicode personal-folder files built from the published
// format tables alone (node and block B-trees, heaps on nodes, property and table contexts,
// sub-node trees, the named-property map), nothing of any reader. It makes what the tests need:
// the store, folders, messages with recipients and attachments, contacts and lists, named
// properties. Blocks are stored without encryption. The allocation maps are marked invalid, as a
// file that a mail program is asked to rebuild: readers do not use them.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace psttest {

// Property types of the file format (low 16 bits of a tag).
inline constexpr std::uint16_t PtInt16 = 0x0002;
inline constexpr std::uint16_t PtInt32 = 0x0003;
inline constexpr std::uint16_t PtBoolean = 0x000B;
inline constexpr std::uint16_t PtInt64 = 0x0014;
inline constexpr std::uint16_t PtString8 = 0x001E;
inline constexpr std::uint16_t PtUnicode = 0x001F;
inline constexpr std::uint16_t PtSysTime = 0x0040;
inline constexpr std::uint16_t PtBinary = 0x0102;
inline constexpr std::uint16_t PtMvUnicode = 0x101F;
inline constexpr std::uint16_t PtMvBinary = 0x1102;

// One property as stored: its tag and its value's bytes (little-endian numbers, UTF-16LE texts
// without terminator, the counted layout of multi-valued types).
struct PstProp {
    std::uint32_t tag = 0;
    std::string value;
};

// Texts are given in Windows-1252 and stored as UTF-16.
[[nodiscard]] PstProp text(std::uint16_t id, std::string_view cp1252);
[[nodiscard]] PstProp int32(std::uint16_t id, std::int32_t v);
[[nodiscard]] PstProp int16(std::uint16_t id, std::int16_t v);
[[nodiscard]] PstProp boolean(std::uint16_t id, bool v);
[[nodiscard]] PstProp fileTime(std::uint16_t id, std::uint64_t v);
[[nodiscard]] PstProp binary(std::uint16_t id, std::string bytes);
[[nodiscard]] PstProp multiBinary(std::uint16_t id, const std::vector<std::string>& values);
// An 8-bit text property (a type the reader may meet where it expects another).
[[nodiscard]] PstProp text8(std::uint16_t id, std::string_view bytes);

// A file time from a UTC calendar time.
[[nodiscard]] std::uint64_t fileTimeOf(int year, int month, int day, int hour, int minute, int second);

// PR_RTF_COMPRESSED values: the text stored as is (the "uncompressed" form), and the published
// example of the compressed form, which holds exampleRtfText.
[[nodiscard]] std::string rtfUncompressed(std::string_view rtf);
[[nodiscard]] std::string rtfCompressedExample();
inline constexpr std::string_view exampleRtfText = "{\\rtf1\\ansi\\ansicpg1252\\pard hello world}\r\n";

struct PstRecipient {
    std::string name;
    std::string address;
    std::int32_t type = 1;   // 1 To, 2 Cc, 3 Bcc
};

struct PstAttachment {
    std::int32_t method = 1;   // 1 by value; others keep no data
    std::string longName;
    std::string shortName;
    std::string data;
    std::string contentId;
    std::string mimeType;
    std::vector<PstProp> extra;
};

struct PstMessage {
    std::string messageClass = "IPM.Note";
    std::vector<PstProp> props;
    std::vector<PstRecipient> recipients;
    std::vector<PstAttachment> attachments;
};

// Well-known property sets of named properties.
using Guid = std::string;   // 16 bytes as stored
[[nodiscard]] Guid psetidAddress();
[[nodiscard]] Guid psetidCommon();
[[nodiscard]] Guid psPublicStrings();

class PstWriter {
public:
    PstWriter();
    ~PstWriter();

    // The node ids of the root folder and of the top of the personal folders.
    [[nodiscard]] std::uint32_t rootFolder() const noexcept;
    [[nodiscard]] std::uint32_t ipmSubtree() const noexcept;

    std::uint32_t addFolder(std::uint32_t parent, std::string_view name, std::string_view containerClass,
                            std::vector<PstProp> extra = {});
    std::uint32_t addMessage(std::uint32_t folder, const PstMessage& message);
    // Properties added to a folder or to the store after it was made.
    void addFolderProp(std::uint32_t folder, PstProp prop);
    void addStoreProp(PstProp prop);

    // The property id of a named property (numeric or by name) in a set, mapped on first use.
    [[nodiscard]] std::uint16_t namedId(const Guid& set, std::uint32_t lid);
    [[nodiscard]] std::uint16_t namedId(const Guid& set, std::string_view name);

    // The 24-byte entry ID of a node of this store.
    [[nodiscard]] std::string entryId(std::uint32_t nid) const;
    [[nodiscard]] const std::string& storeRecordKey() const noexcept;

    [[nodiscard]] std::string bytes() const;
    void write(const std::filesystem::path& file) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The same bytes through a hexadecimal text (upper case, two digits a byte).
[[nodiscard]] std::string toHex(std::string_view bytes);

} // namespace psttest
