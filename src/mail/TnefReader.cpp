#include "TnefReader.h"

#include "Win1252.h"

#include <algorithm>
#include <cstdint>

namespace orv::mail {

namespace {

constexpr std::uint32_t tnefSignature = 0x223E9F78;

// Attribute levels and the attributes (by their 16-bit id; the type half is not trusted) that
// carry attachments.
constexpr std::uint8_t levelMessage = 1;
constexpr std::uint8_t levelAttachment = 2;
constexpr std::uint16_t attAttachData = 0x800F;
constexpr std::uint16_t attAttachTitle = 0x8010;
constexpr std::uint16_t attAttachRendData = 0x9002;
constexpr std::uint16_t attAttachment = 0x9005;

// Property tags of the attachment's property table.
constexpr std::uint16_t prDisplayName = 0x3001;
constexpr std::uint16_t prAttachDataObj = 0x3701;
constexpr std::uint16_t prAttachFilename = 0x3704;
constexpr std::uint16_t prAttachLongFilename = 0x3707;
constexpr std::uint16_t firstNamedId = 0x8000;

constexpr std::uint16_t mvFlag = 0x1000;
constexpr std::uint16_t ptString8 = 0x001E;
constexpr std::uint16_t ptUnicode = 0x001F;
constexpr std::uint16_t ptBinary = 0x0102;
constexpr std::uint16_t ptObject = 0x000D;
// An object value begins with the interface id of the object it holds.
constexpr std::size_t iidBytes = 16;

// Raised by the cursor: the stream is damaged. Never leaves this file.
struct TnefDamaged {};
// Raised when the stream holds more attachments than the reader takes: it is refused whole.
struct TnefTooMany {};

// Reads outside bytes with a check of the room left before every read.
class TnefCursor {
public:
    explicit TnefCursor(std::string_view bytes) : m_bytes(bytes) {}

    std::string_view take(std::size_t n)
    {
        if (n > m_bytes.size() - m_pos)
            throw TnefDamaged{};
        const std::string_view out = m_bytes.substr(m_pos, n);
        m_pos += n;
        return out;
    }
    std::uint8_t u8() { return static_cast<std::uint8_t>(take(1)[0]); }
    std::uint16_t u16()
    {
        const std::string_view b = take(2);
        return static_cast<std::uint16_t>(byteAt(b, 0) | (byteAt(b, 1) << 8));
    }
    std::uint32_t u32()
    {
        const std::string_view b = take(4);
        return byteAt(b, 0) | (byteAt(b, 1) << 8) | (byteAt(b, 2) << 16) | (byteAt(b, 3) << 24);
    }
    // A value of `n` bytes padded to a multiple of four.
    std::string_view padded(std::size_t n)
    {
        const std::string_view out = take(n);
        take((4 - n % 4) % 4);
        return out;
    }
    [[nodiscard]] std::size_t left() const { return m_bytes.size() - m_pos; }
    [[nodiscard]] std::string_view rest() const { return m_bytes.substr(m_pos); }

private:
    static std::uint32_t byteAt(std::string_view b, std::size_t i) { return static_cast<unsigned char>(b[i]); }

    std::string_view m_bytes;
    std::size_t m_pos = 0;
};

// One inner attachment while its attributes arrive.
struct TnefEntry {
    std::string_view attributeData;
    std::string_view propertyData;
    AnsiString title, longName, shortName, displayName;
    // Its data attribute or its property table was read, checksum right: what it holds is whole.
    bool hasBytes = false;
};

// The text up to its first NUL, without control characters, after its last "/" or "\".
AnsiString innerName(std::string_view raw)
{
    raw = raw.substr(0, raw.find('\0'));
    const std::size_t slash = raw.find_last_of("/\\");
    if (slash != std::string_view::npos)
        raw.remove_prefix(slash + 1);
    AnsiString out;
    for (const char c : raw)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)
            out += c;
    return out;
}

// UTF-16LE up to its first NUL as Windows-1252; characters the code page lacks become '?'.
AnsiString fromUtf16(std::string_view bytes)
{
    AnsiString out;
    const auto unit = [&](std::size_t i) {
        return static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    };
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char16_t u = unit(i);
        if (u == 0)
            break;
        char32_t cp = u;
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            const char16_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        out += orv::text::win1252FromUnicode(cp);
    }
    return out;
}

// The size of one value of a fixed-size property type as the stream stores it (padded to four
// bytes); 0 for a type whose size is not known.
std::size_t fixedValueBytes(std::uint16_t type)
{
    switch (type) {
    case 0x0001:   // null
    case 0x0002:   // 16-bit integer
    case 0x0003:   // 32-bit integer
    case 0x0004:   // float
    case 0x000A:   // error code
    case 0x000B:   // boolean
        return 4;
    case 0x0005:   // double
    case 0x0006:   // currency
    case 0x0007:   // application time
    case 0x0014:   // 64-bit integer
    case 0x0040:   // file time
        return 8;
    case 0x0048:   // class id
        return 16;
    default:
        return 0;
    }
}

bool isVariableType(std::uint16_t type)
{
    return type == ptString8 || type == ptUnicode || type == ptBinary || type == ptObject;
}

// The attachment's property table: a count, then each property's type and id, the name of a
// named property, a count of values where the type asks for one, and the values, padded to four
// bytes. Only the attach-data and name properties are kept; the others are stepped over.
void readAttachmentProperties(std::string_view table, TnefEntry& entry)
{
    TnefCursor in(table);
    const std::uint32_t count = in.u32();
    // Every property takes at least its four-byte tag.
    if (count > in.left() / 4)
        throw TnefDamaged{};
    for (std::uint32_t p = 0; p < count; ++p) {
        const std::uint16_t fullType = in.u16();
        const std::uint16_t id = in.u16();
        if (id >= firstNamedId) {
            in.take(16);   // the property set's GUID
            const std::uint32_t kind = in.u32();
            if (kind == 0)
                in.take(4);
            else if (kind == 1)
                in.padded(in.u32());
            else
                throw TnefDamaged{};
        }
        const bool multi = (fullType & mvFlag) != 0;
        const auto type = static_cast<std::uint16_t>(fullType & ~mvFlag);
        const bool variable = isVariableType(type);
        const std::size_t fixed = fixedValueBytes(type);
        if (!variable && fixed == 0)
            throw TnefDamaged{};
        const std::uint32_t values = multi || variable ? in.u32() : 1;
        if (values > in.left() / 4)
            throw TnefDamaged{};
        for (std::uint32_t v = 0; v < values; ++v) {
            if (!variable) {
                in.take(fixed);
                continue;
            }
            const std::string_view value = in.padded(in.u32());
            if (multi || v != 0)
                continue;
            if (id == prAttachDataObj && (type == ptBinary || type == ptObject)) {
                if (type == ptObject && value.size() < iidBytes)
                    throw TnefDamaged{};
                entry.propertyData = type == ptObject ? value.substr(iidBytes) : value;
            } else if (type == ptString8 || type == ptUnicode) {
                AnsiString* name = id == prAttachLongFilename ? &entry.longName
                                   : id == prAttachFilename   ? &entry.shortName
                                   : id == prDisplayName      ? &entry.displayName
                                                              : nullptr;
                if (name)
                    *name = innerName(type == ptUnicode ? fromUtf16(value) : AnsiString(value));
            }
        }
    }
}

bool checksumMatches(std::string_view data, std::uint16_t checksum)
{
    std::uint32_t sum = 0;
    for (const char c : data)
        sum += static_cast<unsigned char>(c);
    return static_cast<std::uint16_t>(sum & 0xFFFF) == checksum;
}

// The leftover at `rest` can begin an attribute only with one of the two levels.
bool beginsAnAttribute(std::string_view rest)
{
    if (rest.empty())
        return false;
    const auto level = static_cast<std::uint8_t>(rest[0]);
    return level == levelMessage || level == levelAttachment;
}

// Every attribute takes its level, id, length and checksum.
constexpr std::size_t smallestAttribute = 11;

// A leftover that cannot begin an attribute is what a gateway or a store appended after the
// stream, which ended before it, when after a few stray bytes (fewer than any attribute takes) it
// is text: line ends, blanks, NUL padding, a Ctrl-Z, "--" and a footer line. Anything else is
// attributes after a damaged level: each further attribute begins with a level and an id whose
// type half no text holds, and most data is binary.
bool isTrailer(std::string_view rest)
{
    const std::string_view afterStrayBytes = rest.substr(std::min(rest.size(), smallestAttribute - 1));
    return std::all_of(afterStrayBytes.begin(), afterStrayBytes.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b >= 0x20 || b == '\r' || b == '\n' || b == '\t' || b == '\f' || b == 0x1A || b == 0;
    });
}

// Whether the attribute beginning at `attribute`, which is cut or damaged, is one of the attachment
// being read, as far as its head shows: an attachment attribute other than the one that opens the
// next attachment; with its level damaged, one that its id does not show to open the next
// attachment. A head cut before its id shows no owner. A length beyond what any stream the reader
// takes could hold makes the head no attribute's: bytes of something else that began with a level.
bool ofTheAttachmentBeingRead(std::string_view attribute)
{
    if (attribute.size() < 3)
        return false;
    TnefCursor head(attribute);
    if (head.u8() == levelMessage || head.u16() == attAttachRendData)
        return false;
    if (head.left() < 6)
        return true;
    head.take(2);   // the id's type half
    return head.u32() <= MaxTnefBytes;
}

AnsiString entryName(const TnefEntry& e)
{
    for (const AnsiString* name : {&e.longName, &e.title, &e.shortName, &e.displayName})
        if (!name->empty())
            return *name;
    return {};
}

// Whether `e` is whole when the stream ends early after it: its bytes came whole and it has a name.
bool wholeAtAnEarlyEnd(const TnefEntry& e)
{
    return e.hasBytes && !entryName(e).empty();
}

// The attachments of a stream in their order, and whether it ended early.
struct TnefEntries {
    std::vector<TnefEntry> entries;
    bool endedEarly = false;
};

// Reads attributes up to the stream's end or a trailer. `attributeStart` is where the attribute
// being read begins, for the caller to judge one that throws.
void readAttributes(TnefCursor& in, std::vector<TnefEntry>& entries, std::string_view& attributeStart)
{
    while (in.left() > 0) {
        attributeStart = in.rest();
        if (!beginsAnAttribute(in.rest())) {
            if (isTrailer(in.rest()))
                return;
            throw TnefDamaged{};
        }
        const std::uint8_t level = in.u8();
        const auto id = static_cast<std::uint16_t>(in.u32() & 0xFFFF);
        // The rendering attribute opens each attachment, which completes the one before even when
        // this attribute is then cut, from its length on; an attachment attribute before any is
        // taken as opening one too.
        if (level == levelAttachment && (id == attAttachRendData || entries.empty())) {
            if (entries.size() > MaxTnefAttachments)
                throw TnefTooMany{};
            entries.emplace_back();
        }
        const std::uint32_t length = in.u32();
        const std::string_view data = in.take(length);
        if (!checksumMatches(data, in.u16()))
            throw TnefDamaged{};
        if (level == levelMessage)
            continue;
        TnefEntry& entry = entries.back();
        if (id == attAttachData) {
            entry.attributeData = data;
            entry.hasBytes = true;
        } else if (id == attAttachTitle) {
            entry.title = innerName(data);
        } else if (id == attAttachment) {
            readAttachmentProperties(data, entry);
            entry.hasBytes = true;
        }
    }
}

TnefEntries readEntries(std::string_view tnef)
{
    TnefCursor in(tnef);
    if (in.u32() != tnefSignature)
        throw TnefDamaged{};
    in.u16();   // the legacy key, which nothing checks
    TnefEntries out;
    std::string_view attributeStart;
    try {
        readAttributes(in, out.entries, attributeStart);
    } catch (const TnefDamaged&) {
        // An attribute cut short (a transfer stopped, a store that limits sizes) or damaged. The
        // files before the one being read are complete. That one stays when it is whole and the
        // attribute that failed is not one of its own: then that attribute is the next attachment's,
        // the message's, or no attribute at all.
        if (!out.entries.empty() &&
            (!wholeAtAnEarlyEnd(out.entries.back()) || ofTheAttachmentBeingRead(attributeStart)))
            out.entries.pop_back();
        out.endedEarly = true;
        return out;
    }
    // A stream that ends before the file it opened last has its bytes (its data attribute or its
    // property table) was cut there: that file is not whole, even where its name came.
    if (!out.entries.empty() && !out.entries.back().hasBytes) {
        out.entries.pop_back();
        out.endedEarly = true;
    }
    return out;
}

} // namespace

std::optional<TTnefContents> ReadTnefAttachments(std::string_view tnef)
{
    if (tnef.empty() || tnef.size() > MaxTnefBytes)
        return std::nullopt;
    TnefEntries read;
    try {
        read = readEntries(tnef);
    } catch (const TnefDamaged&) {
        return std::nullopt;
    } catch (const TnefTooMany&) {
        return std::nullopt;
    }
    TTnefContents out;
    out.endedEarly = read.endedEarly;
    std::size_t total = 0;
    for (const TnefEntry& e : read.entries) {
        const std::string_view data = !e.attributeData.empty() ? e.attributeData : e.propertyData;
        AnsiString name = entryName(e);
        if (data.empty() && name.empty())
            continue;   // an entry holding neither a file nor a name is no attachment
        if (out.files.size() == MaxTnefAttachments || data.size() > MaxTnefBytes - total)
            return std::nullopt;
        total += data.size();
        out.files.push_back(TTnefAttachment{std::move(name), AnsiString(data)});
    }
    // A stream that ended before any file was complete gives nothing to keep.
    if (out.endedEarly && out.files.empty())
        return std::nullopt;
    return out;
}

} // namespace orv::mail
