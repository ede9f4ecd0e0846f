#include "BoundedHtmlParse.h"

#include "TreeBuilderWork.h"

#include <gumbo.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

// How the bounds are counted. libgumbo takes every block through the allocator of its options, so
// the arena below sees the tree as it is built:
// - A block of a node's size is a candidate node. It is taken as a real node only once its parent is
//   a node already known and that parent's children really hold it at its place; only blocks known
//   to be nodes are ever read as nodes' fields. The document node is the one the parse's first block
//   (its output record) names. A node's depth is its parent's plus one, kept in the node's block, so
//   each check costs one lookup. The tree builder never moves a subtree deeper than where it was built
//   (the adoption agency lifts the furthest block above the element it closes before it puts a new
//   one under it), so the depth kept for a node never falls short of its real depth.
// - A block of an attribute record's size is a candidate record. It is taken as one once it names
//   its attribute's place in the text being read (a pointer into that text no other block holds).
//   A record whose name stands further on than every record before it was read from the text; one
//   that does not is a copy (a formatting element made again). The records read since the last node
//   was placed, or since a tag's records were dropped (an end tag's, an ignored tag's), are one tag's:
//   the tokenizer compares each new name with every name of its tag, so one tag's records and their
//   names' bytes are bounded, and so are, over the whole document, all records and all those
//   comparisons. A name read again within a tag (a duplicate, which makes no record) is compared
//   with at most that tag's bounded names, and takes text of its own.
// - The bytes the parse holds, each block's bookkeeping included, are weighed against how far it has
//   read (the furthest source offset of the nodes known), with room for the text it buffers:
//   elements that the tree builder makes again in every paragraph (open formatting elements) are
//   stopped however few bytes caused them.
// - The attributes of a repeated HTML or BODY tag are checked against the element's own, and a
//   formatting element's against those of each open one of its name: both grow with the square of
//   their count, so the attributes of those two elements and those on the formatting elements around
//   a node are bounded.
// - Before any of it, the tree builder's walks that build nothing, counted over the text by a model of
//   its open elements (TreeBuilderWork.h) against an allowance per byte: a text past it is not parsed.
// - A last guard on processor time, proportional to the text's size up to a ceiling a user can wait
//   for, for what the counts above do not see; it is never the one that stops an ordinary or a deep
//   body, nor one that builds nothing.
// When a bound is passed the allocator leaves the parse by longjmp to the function that called the
// parser (only C frames and trivial ones in between), and every block the parse made is freed here.
namespace orv::boundedhtml {
namespace {

// Bytes the tree may hold per byte read, each block's bookkeeping included. An ordinary document's
// tree holds fewer (a page of short paragraphs with inline formatting and links about 20, a page of
// longer ones far less); past a few MB, markup that makes a node of every few bytes is read as text.
constexpr std::size_t bytesPerByteRead = 22;
// Room for the text buffered before its node is made (a long text is held whole, twice while its
// buffer grows), and for a document of a few MB, whatever its shape: a page of one-word paragraphs
// or lines in formatting left open builds a hundred bytes of tree for every few of text.
constexpr std::size_t bufferedTextFactor = 3;
constexpr std::size_t floorBytes = std::size_t{16} << 20;
constexpr std::size_t smallDocumentBytes = std::size_t{128} << 20;
// Attribute records one tag or one root element may carry, and the bytes of one tag's names.
constexpr std::size_t attributesPerElement = 256;
constexpr std::size_t attributeNameBytesPerTag = 8192;
// Over the whole document: records (those read and those copied), and names compared with the names
// read before them in their tag. An ordinary page makes a record every few dozen bytes and compares
// each with a handful of others.
constexpr std::size_t recordsPerByteRead = 1;
constexpr std::size_t recordsFloor = std::size_t{1} << 16;
constexpr std::size_t nameChecksPerByteRead = 16;
constexpr std::size_t nameChecksFloor = std::size_t{1} << 20;
// Attributes on the formatting elements around a node. A formatting element's start tag is compared,
// attribute by attribute, with each open one of its name; an ordinary message nests a few of them
// with a few attributes each.
constexpr std::size_t formattingAttributesAround = 256;
// Nodes made but not yet placed: a few at most (the adoption agency places its clones together).
constexpr std::size_t unplacedNodes = 32;
// A record names its place in the text before the second block after it is made; a candidate that has
// not by the time a few more were made is no record.
constexpr unsigned long recordConfirmedWithin = 4;
// The processor-time guard for a reading and any reading again of what it wrote, checked every so many
// blocks: a second and one more per MB, twice what the parser takes for both readings of an ordinary
// page, and never more than ten seconds; three times that where the sanitizers check every block.
constexpr unsigned long blocksPerClockCheck = 4096;
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORV_QUOTE_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(ORV_QUOTE_SANITIZED)
constexpr double guardFactor = 3.0;
#else
constexpr double guardFactor = 1.0;
#endif
std::atomic<double> guardSeconds{1.0 * guardFactor};
std::atomic<double> guardSecondsPerMB{1.0 * guardFactor};
std::atomic<double> guardCeiling{10.0 * guardFactor};

enum class BlockKind : std::uint8_t { Plain, CandidateNode, KnownNode, CandidateRecord, Record };

// Every block carries this header: the blocks alive are linked through it, and a known node keeps its
// place in it. Payloads are aligned for the pointers and sizes gumbo's structures hold.
struct BlockHeader {
    BlockHeader* prev;
    BlockHeader* next;
    std::int32_t depth;
    std::uint16_t formattingAttributes;   // on the formatting elements around a known node and its own
    BlockKind kind;
};
static_assert(sizeof(BlockHeader) % alignof(void*) == 0 && sizeof(BlockHeader) % alignof(std::size_t) == 0);

void* payloadOf(BlockHeader* header)
{
    return header + 1;
}

BlockHeader* headerOf(const void* payload)
{
    return const_cast<BlockHeader*>(static_cast<const BlockHeader*>(payload) - 1);
}

// What a block costs: the payload, its header and the allocator's own word before it, as the
// allocator rounds it.
std::size_t blockCost(BlockHeader* header)
{
    return malloc_usable_size(header) + sizeof(std::size_t);
}

double processorSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::size_t sourceOffset(const GumboNode& node)
{
    switch (node.type) {
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE:
        return node.v.element.start_pos.offset;
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_CDATA:
    case GUMBO_NODE_COMMENT:
    case GUMBO_NODE_WHITESPACE:
        return node.v.text.start_pos.offset;
    default:
        return 0;
    }
}

template <typename T>
T fieldOf(const void* block, std::size_t offset)
{
    T value;
    std::memcpy(&value, static_cast<const char*>(block) + offset, sizeof value);
    return value;
}

// The elements the tree builder keeps in its list of formatting elements, as a start tag names them.
bool isFormatting(const GumboNode& node)
{
    if (node.type != GUMBO_NODE_ELEMENT || node.v.element.tag_namespace != GUMBO_NAMESPACE_HTML)
        return false;
    switch (node.v.element.tag) {
    case GUMBO_TAG_A: case GUMBO_TAG_B: case GUMBO_TAG_BIG: case GUMBO_TAG_CODE: case GUMBO_TAG_EM:
    case GUMBO_TAG_FONT: case GUMBO_TAG_I: case GUMBO_TAG_NOBR: case GUMBO_TAG_S: case GUMBO_TAG_SMALL:
    case GUMBO_TAG_STRIKE: case GUMBO_TAG_STRONG: case GUMBO_TAG_TT: case GUMBO_TAG_U:
        return true;
    default:
        return false;
    }
}

// A document's and an element's children lie at the same place of a node: the parent's children are
// read without knowing which of the two it is.
static_assert(offsetof(GumboNode, v.document.children) == offsetof(GumboNode, v.element.children));

// The elements known (and the document), by address: an open-addressing table, so that asking whether
// an address read from a block not yet known is one of them touches nothing but the table.
class KnownNodes {
public:
    explicit KnownNodes(std::size_t expected) { m_slots.assign(std::bit_ceil(std::max<std::size_t>(64, 2 * expected)), nullptr); }

    [[nodiscard]] bool contains(const void* node) const
    {
        for (std::size_t i = slotOf(node);; i = (i + 1) & (m_slots.size() - 1)) {
            if (m_slots[i] == node)
                return true;
            if (m_slots[i] == nullptr)
                return false;
        }
    }

    void insert(const void* node)
    {
        if (2 * (m_filled + 1) > m_slots.size())
            rehash(m_slots.size() * (2 * m_live >= m_slots.size() / 2 ? 2 : 1));
        std::size_t i = slotOf(node);
        while (m_slots[i] != nullptr && m_slots[i] != removed())
            i = (i + 1) & (m_slots.size() - 1);
        if (m_slots[i] == nullptr)
            ++m_filled;
        m_slots[i] = node;
        ++m_live;
    }

    void erase(const void* node)
    {
        for (std::size_t i = slotOf(node); m_slots[i] != nullptr; i = (i + 1) & (m_slots.size() - 1)) {
            if (m_slots[i] == node) {
                m_slots[i] = removed();
                --m_live;
                return;
            }
        }
    }

private:
    static const void* removed() { return &removedMark; }
    static inline const char removedMark = 0;

    [[nodiscard]] std::size_t slotOf(const void* node) const
    {
        const auto key = reinterpret_cast<std::uintptr_t>(node) >> 3;
        return static_cast<std::size_t>(key * 0x9E3779B97F4A7C15ULL >> 17) & (m_slots.size() - 1);
    }

    void rehash(std::size_t size)
    {
        std::vector<const void*> old(size, nullptr);
        old.swap(m_slots);
        m_filled = 0;
        m_live = 0;
        for (const void* node : old)
            if (node != nullptr && node != removed())
                insert(node);
    }

    std::vector<const void*> m_slots;
    std::size_t m_filled = 0;   // slots holding a node or the mark of one removed
    std::size_t m_live = 0;
};

} // namespace
} // namespace orv::boundedhtml

class BoundedHtmlParse::Arena {
public:
    Arena(std::string_view text, std::size_t textSize, double deadline, int deepest)
        : m_text(text)
        , m_textSize(textSize)
        , m_deepest(deepest)
        , m_deadline(deadline)
        // Roughly the elements an ordinary text of this size makes, so the table seldom grows.
        , m_known(std::min<std::size_t>(text.size() / 32, std::size_t{1} << 22))
    {
    }
    ~Arena() { freeAll(); }
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    static void* allocate(void* userdata, std::size_t size);
    static void deallocate(void* userdata, void* block);

    // Where the allocator leaves the parse when a bound is passed; set only while gumbo runs.
    std::jmp_buf* escape = nullptr;

    void freeAll() noexcept
    {
        while (m_first) {
            BlockHeader* next = m_first->next;
            std::free(m_first);
            m_first = next;
        }
        m_live = 0;
    }

private:
    using BlockHeader = orv::boundedhtml::BlockHeader;
    using BlockKind = orv::boundedhtml::BlockKind;

    // Counts the blocks made so far and whether the parse may go on; no object of it outlives the call.
    bool withinBounds(std::size_t size);
    bool placeNodes();
    bool confirmRecords();
    bool countRecord(const void* record);
    void newTag();
    void forget(BlockHeader* header);

    std::string_view m_text;
    std::size_t m_textSize;
    int m_deepest;
    double m_deadline;
    BlockHeader* m_first = nullptr;
    std::size_t m_live = 0;
    unsigned long m_blocks = 0;
    void* m_outputRecord = nullptr;
    const GumboNode* m_document = nullptr;
    const GumboNode* m_rootElements[2] = {nullptr, nullptr};   // HTML and BODY, which later tags add to
    std::size_t m_furthestRead = 0;
    orv::boundedhtml::KnownNodes m_known;
    std::vector<GumboNode*> m_unplaced;
    struct Unconfirmed {
        BlockHeader* header;
        unsigned long madeAt;   // the count of blocks when it was made
    };
    std::vector<Unconfirmed> m_unconfirmed;
    std::size_t m_records = 0;
    std::size_t m_nameChecks = 0;
    std::size_t m_nextNameRead = 0;   // source offset past the last name read from the text
    std::size_t m_tagRecords = 0;
    std::size_t m_tagNameBytes = 0;
};

void BoundedHtmlParse::Arena::newTag()
{
    m_tagRecords = 0;
    m_tagNameBytes = 0;
}

bool BoundedHtmlParse::Arena::placeNodes()
{
    using namespace orv::boundedhtml;
    if (!m_document && m_outputRecord) {
        const GumboNode* document = static_cast<const GumboOutput*>(m_outputRecord)->document;
        const auto at = std::find(m_unplaced.begin(), m_unplaced.end(), document);
        if (document && at != m_unplaced.end()) {
            m_unplaced.erase(at);
            m_document = document;
            m_known.insert(document);
            BlockHeader* header = headerOf(document);
            header->kind = BlockKind::KnownNode;
            header->depth = 0;
            header->formattingAttributes = 0;
        }
    }
    for (bool placed = true; placed && !m_unplaced.empty();) {
        placed = false;
        for (std::size_t i = 0; i < m_unplaced.size();) {
            GumboNode* node = m_unplaced[i];
            // Not known to be a node yet: its fields are read as bytes.
            const GumboNode* parent = fieldOf<const GumboNode*>(node, offsetof(GumboNode, parent));
            if (!parent) {
                ++i;   // made, not yet placed
                continue;
            }
            if (!m_known.contains(parent)) {
                // A node waiting for its parent to be placed, or no node at all.
                if (std::find(m_unplaced.begin(), m_unplaced.end(), parent) != m_unplaced.end())
                    ++i;
                else
                    m_unplaced.erase(m_unplaced.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            const BlockHeader* parentPlace = headerOf(parent);
            const GumboVector& children = parent->v.element.children;
            const auto index = fieldOf<std::size_t>(node, offsetof(GumboNode, index_within_parent));
            if (index < children.length && children.data[index] == node) {
                const int depth = parentPlace->depth + 1;
                std::size_t formatting = parentPlace->formattingAttributes;
                if (isFormatting(*node))
                    formatting += node->v.element.attributes.length;
                if (depth > m_deepest || formatting > formattingAttributesAround)
                    return false;
                // Only elements hold children: the table keeps them alone.
                if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE)
                    m_known.insert(node);
                BlockHeader* header = headerOf(node);
                header->kind = BlockKind::KnownNode;
                header->depth = depth;
                header->formattingAttributes = static_cast<std::uint16_t>(formatting);
                m_furthestRead = std::max(m_furthestRead, sourceOffset(*node));
                if (node->type == GUMBO_NODE_ELEMENT && node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML
                    && ((depth == 1 && node->v.element.tag == GUMBO_TAG_HTML)
                        || (depth == 2 && node->v.element.tag == GUMBO_TAG_BODY)))
                    m_rootElements[depth - 1] = node;
                m_unplaced.erase(m_unplaced.begin() + static_cast<std::ptrdiff_t>(i));
                // The tag that made it has been read: the records that follow are another tag's.
                newTag();
                placed = true;
            } else if (index <= children.length) {
                ++i;   // being put in place: its parent's list is growing to take it
            } else {
                m_unplaced.erase(m_unplaced.begin() + static_cast<std::ptrdiff_t>(i));   // no node
            }
        }
    }
    for (GumboNode* node : m_unplaced)
        headerOf(node)->kind = BlockKind::CandidateNode;
    return m_unplaced.size() <= unplacedNodes;
}

bool BoundedHtmlParse::Arena::countRecord(const void* record)
{
    using namespace orv::boundedhtml;
    const auto name = fieldOf<GumboStringPiece>(record, offsetof(GumboAttribute, original_name));
    const auto start = fieldOf<GumboSourcePosition>(record, offsetof(GumboAttribute, name_start));
    if (++m_records > recordsPerByteRead * m_furthestRead + recordsFloor)
        return false;
    if (start.offset < m_nextNameRead)
        return true;   // a copy of a record read before: its tag's names were compared then
    m_nextNameRead = start.offset + 1;
    ++m_tagRecords;
    m_tagNameBytes += name.length;
    return m_tagRecords <= attributesPerElement && m_tagNameBytes <= attributeNameBytesPerTag;
}

bool BoundedHtmlParse::Arena::confirmRecords()
{
    using namespace orv::boundedhtml;
    for (std::size_t i = 0; i < m_unconfirmed.size();) {
        BlockHeader* header = m_unconfirmed[i].header;
        const void* block = payloadOf(header);
        const auto name = fieldOf<GumboStringPiece>(block, offsetof(GumboAttribute, original_name));
        const auto start = fieldOf<GumboSourcePosition>(block, offsetof(GumboAttribute, name_start));
        // Compared as addresses: a block of text holds none of the text being read.
        const auto at = reinterpret_cast<std::uintptr_t>(name.data);
        const auto textStart = reinterpret_cast<std::uintptr_t>(m_text.data());
        if (name.data == nullptr) {
            if (m_blocks - m_unconfirmed[i].madeAt <= recordConfirmedWithin) {
                ++i;   // made, not yet filled in
                continue;
            }
            header->kind = BlockKind::Plain;
        } else if (at >= textStart && at - textStart <= m_text.size() && name.length <= m_text.size() - (at - textStart)
                   && start.offset <= m_text.size()) {
            header->kind = BlockKind::Record;
            if (!countRecord(block))
                return false;
        } else {
            header->kind = BlockKind::Plain;
        }
        m_unconfirmed.erase(m_unconfirmed.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return true;
}

bool BoundedHtmlParse::Arena::withinBounds(std::size_t size)
{
    using namespace orv::boundedhtml;
    if (!placeNodes() || !confirmRecords())
        return false;
    // The tokenizer compares every name it reads in a tag with the names the tag has so far. A name
    // with a value, read again or not, is followed by a block (its record, or the buffer of the next
    // name), so a block made while a tag holds records stands for one comparison with each of them at
    // the most; a name without a value read again runs on into the next name, and so costs the tag
    // the bytes of its names.
    m_nameChecks += m_tagRecords;
    if (m_nameChecks > nameChecksPerByteRead * m_furthestRead + nameChecksFloor)
        return false;
    for (const GumboNode* root : m_rootElements)
        if (root && root->v.element.attributes.length > attributesPerElement)
            return false;
    // The text's own allowance, of which a reading of a written text may take no more.
    const std::size_t whole = (bytesPerByteRead + bufferedTextFactor) * m_textSize + floorBytes;
    const std::size_t allowed = std::max(
        smallDocumentBytes,
        std::min(whole, bytesPerByteRead * m_furthestRead + bufferedTextFactor * m_textSize + floorBytes));
    const std::size_t cost = size + sizeof(BlockHeader) + 2 * sizeof(std::size_t);
    if (cost > allowed || m_live > allowed - cost)
        return false;
    if (++m_blocks % blocksPerClockCheck == 0 && processorSeconds() > m_deadline)
        return false;
    return true;
}

void* BoundedHtmlParse::Arena::allocate(void* userdata, std::size_t size)
{
    using orv::boundedhtml::payloadOf;
    auto& arena = *static_cast<Arena*>(userdata);
    // Nothing with a destructor is alive in this frame when it leaves by longjmp.
    if (!arena.withinBounds(size))
        std::longjmp(*arena.escape, 1);
    auto* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
    if (!header)
        std::longjmp(*arena.escape, 1);
    header->prev = nullptr;
    header->next = arena.m_first;
    header->depth = 0;
    header->formattingAttributes = 0;
    header->kind = BlockKind::Plain;
    if (arena.m_first)
        arena.m_first->prev = header;
    arena.m_first = header;
    arena.m_live += orv::boundedhtml::blockCost(header);
    void* block = payloadOf(header);
    if (!arena.m_outputRecord) {
        // The parse's first block is its output record, which names the document node.
        std::memset(block, 0, size);
        arena.m_outputRecord = block;
    } else if (size == sizeof(GumboNode)) {
        // Zeroed so that a node not yet filled in reads as one not placed.
        std::memset(block, 0, size);
        header->kind = BlockKind::CandidateNode;
        arena.m_unplaced.push_back(static_cast<GumboNode*>(block));
    } else if (size == sizeof(GumboAttribute)) {
        // Zeroed so that a record not yet filled in names no place.
        std::memset(block, 0, size);
        header->kind = BlockKind::CandidateRecord;
        arena.m_unconfirmed.push_back({header, arena.m_blocks});
    }
    return block;
}

void BoundedHtmlParse::Arena::forget(BlockHeader* header)
{
    const void* block = orv::boundedhtml::payloadOf(header);
    switch (header->kind) {
    case BlockKind::KnownNode:
        m_known.erase(block);
        for (const GumboNode*& root : m_rootElements)
            if (root == block)
                root = nullptr;
        if (block == m_document)
            m_document = nullptr;
        break;
    case BlockKind::CandidateNode:
        if (const auto at = std::find(m_unplaced.begin(), m_unplaced.end(), block); at != m_unplaced.end())
            m_unplaced.erase(at);
        break;
    case BlockKind::CandidateRecord:
        std::erase_if(m_unconfirmed, [header](const Unconfirmed& u) { return u.header == header; });
        break;
    case BlockKind::Record:
        // A tag's records are dropped once the tag has been taken (an end tag's, an ignored tag's).
        newTag();
        break;
    case BlockKind::Plain:
        break;
    }
}

void BoundedHtmlParse::Arena::deallocate(void* userdata, void* block)
{
    if (!block)
        return;
    auto& arena = *static_cast<Arena*>(userdata);
    BlockHeader* header = orv::boundedhtml::headerOf(block);
    arena.forget(header);
    arena.m_live -= orv::boundedhtml::blockCost(header);
    if (header->prev)
        header->prev->next = header->next;
    else
        arena.m_first = header->next;
    if (header->next)
        header->next->prev = header->prev;
    std::free(header);
}

namespace orv::boundedhtml {
namespace {

// Calls the parser where the allocator can leave it. Only plain values live in this frame, and none
// changes between setjmp and a return through it.
[[gnu::noinline]] GumboOutput* parseOrLeave(std::jmp_buf* escape, const GumboOptions* options, const char* text, std::size_t size)
{
    if (setjmp(*escape) != 0)
        return nullptr;
    return gumbo_parse_with_options(options, text, size);
}

BoundedHtmlParse::Allowance allowanceFor(std::size_t textSize)
{
    const double megabytes = static_cast<double>(textSize) / (1 << 20);
    const double guard = std::min(guardCeiling.load(), guardSeconds.load() + guardSecondsPerMB.load() * megabytes);
    return {textSize, processorSeconds() + guard};
}

} // namespace
} // namespace orv::boundedhtml

BoundedHtmlParse::BoundedHtmlParse(std::string_view utf8, int levelsAdded)
    : BoundedHtmlParse(utf8, orv::boundedhtml::allowanceFor(utf8.size()), levelsAdded)
{
}

BoundedHtmlParse::ClockGuard BoundedHtmlParse::clockGuard()
{
    using namespace orv::boundedhtml;
    return {guardSeconds.load(), guardSecondsPerMB.load(), guardCeiling.load()};
}

void BoundedHtmlParse::setClockGuard(const ClockGuard& guard)
{
    using namespace orv::boundedhtml;
    guardSeconds = guard.seconds;
    guardSecondsPerMB = guard.secondsPerMB;
    guardCeiling = guard.ceiling;
}

BoundedHtmlParse::BoundedHtmlParse(std::string_view utf8, const Allowance& allowance, int levelsAdded)
    : m_allowance(allowance)
    , m_arena(std::make_unique<Arena>(utf8, allowance.textSize, allowance.processorDeadline, deepestNode + levelsAdded))
{
    // Counted against the text this reading reads: a reading again is of the quote it wrote.
    const std::uint64_t builderSteps = builderStepsPerByte * utf8.size() + builderStepsFloor;
    if (TreeBuilderSteps(utf8, builderSteps) > builderSteps)
        return;
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &Arena::allocate;
    options.deallocator = &Arena::deallocate;
    options.userdata = m_arena.get();
    // Errors are not read; recording them copies the open elements for each one.
    options.max_errors = 0;
    std::jmp_buf escape;
    m_arena->escape = &escape;
    m_output = orv::boundedhtml::parseOrLeave(&escape, &options, utf8.data(), utf8.size());
    m_arena->escape = nullptr;
    if (!m_output)
        m_arena->freeAll();
}

// The tree goes with its blocks, all at once: gumbo's own release walks it by recursion.
BoundedHtmlParse::~BoundedHtmlParse() = default;
