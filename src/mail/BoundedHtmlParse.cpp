#include "BoundedHtmlParse.h"

#include <gumbo.h>

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unordered_map>
#include <vector>

// How the bounds are counted. libgumbo takes every block through the allocator of its options, so
// the arena below sees the tree as it is built:
// - A block of a node's size is a candidate node. It is taken as a real node only once its parent is
//   a node already known and that parent's children really hold it at its place; only blocks known
//   to be nodes are ever read as nodes' fields. The document node is the one the parse's first block
//   (its output record) names. A node's depth is its parent's plus one, kept per node, so each check
//   costs one lookup. The tree builder never moves a subtree deeper than where it was built (the
//   adoption agency lifts the furthest block above the element it closes before it puts a new one
//   under it), so the depth kept for a node never falls short of its real depth.
// - The bytes the parse holds are weighed against how far it has read (the furthest source offset of
//   the nodes known), with room for the text it buffers: elements that the tree builder makes again
//   in every paragraph (open formatting elements) are stopped however few bytes caused them.
// - A tag's attributes are checked one against the others as they are read, those of a repeated
//   HTML or BODY tag against the element's own, and a formatting element's against those of each
//   open one of its name: all grow with the square of their count, so the attribute records made
//   for one tag, the attributes of those two elements and those on the formatting elements around
//   a node are bounded.
// - A last guard on processor time, proportional to the text's size, for what the counts above do
//   not see; it is never the one that stops an ordinary or a deep body.
// When a bound is passed the allocator leaves the parse by longjmp to the function that called the
// parser (only C frames and trivial ones in between), and every block the parse made is freed here.
namespace orv::boundedhtml {
namespace {

// Bytes the tree may hold per byte read. An ordinary document's tree holds far fewer (a page of
// short paragraphs with inline formatting about a dozen, a run of line breaks about forty).
constexpr std::size_t bytesPerByteRead = 64;
// Room for the text buffered before its node is made (a long text is held whole, twice while its
// buffer grows), and for a small document.
constexpr std::size_t bufferedTextFactor = 3;
constexpr std::size_t floorBytes = std::size_t{4} << 20;
// Attributes one tag or one root element may carry. A tag's are counted as the attribute records
// made since the last node, or since a tag's attributes were dropped (an end tag's, or an ignored
// tag's); a name or a value of a record's size counts too, so up to three blocks per attribute.
constexpr std::size_t attributesPerElement = 256;
constexpr std::size_t attributeBlocksPerTag = 3 * attributesPerElement;
// Attributes on the formatting elements around a node. A formatting element's start tag is compared,
// attribute by attribute, with each open one of its name; an ordinary message nests a few of them
// with a few attributes each.
constexpr std::size_t formattingAttributesAround = 256;
// Nodes made but not yet placed: a few at most (the adoption agency places its clones together).
constexpr std::size_t unplacedNodes = 32;
// The processor-time guard, checked every so many blocks: five seconds and two per MB, several times
// what the parser takes on an ordinary text on a slow, busy machine under the sanitizers.
constexpr unsigned long blocksPerClockCheck = 4096;
constexpr double guardSeconds = 5.0;
constexpr double guardSecondsPerMB = 2.0;

// Every block carries this header, linking the blocks alive; 32 bytes keep the block's alignment.
struct alignas(16) BlockHeader {
    BlockHeader* prev;
    BlockHeader* next;
    std::size_t size;
};

void* payloadOf(BlockHeader* header)
{
    return header + 1;
}

BlockHeader* headerOf(void* payload)
{
    return static_cast<BlockHeader*>(payload) - 1;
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

} // namespace
} // namespace orv::boundedhtml

class BoundedHtmlParse::Arena {
public:
    Arena(std::size_t inputSize, int deepest)
        : m_inputSize(inputSize)
        , m_deepest(deepest)
        , m_guardEnd(orv::boundedhtml::processorSeconds() + orv::boundedhtml::guardSeconds
                     + orv::boundedhtml::guardSecondsPerMB * static_cast<double>(inputSize) / (1 << 20))
    {
        // Roughly the nodes an ordinary text of this size makes, so the table seldom grows.
        m_known.reserve(std::min<std::size_t>(inputSize / 16, std::size_t{1} << 22));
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

    // Counts the blocks made so far and whether the parse may go on; no object of it outlives the call.
    bool withinBounds(std::size_t size);
    bool placeNodes();
    void forget(void* block);

    std::size_t m_inputSize;
    int m_deepest;
    double m_guardEnd;
    BlockHeader* m_first = nullptr;
    std::size_t m_live = 0;
    unsigned long m_blocks = 0;
    std::size_t m_attributesSinceNode = 0;
    void* m_outputRecord = nullptr;
    const GumboNode* m_document = nullptr;
    const GumboNode* m_rootElements[2] = {nullptr, nullptr};   // HTML and BODY, which later tags add to
    std::size_t m_furthestRead = 0;
    struct Place {
        int depth;
        std::uint32_t formattingAttributes;   // on the formatting elements around the node and its own
    };
    std::unordered_map<const void*, Place> m_known;   // the nodes known
    std::vector<GumboNode*> m_unplaced;
};

bool BoundedHtmlParse::Arena::placeNodes()
{
    using namespace orv::boundedhtml;
    if (!m_document && m_outputRecord && orv::boundedhtml::headerOf(m_outputRecord)->size == sizeof(GumboOutput)) {
        const GumboNode* document = static_cast<const GumboOutput*>(m_outputRecord)->document;
        const auto at = std::find(m_unplaced.begin(), m_unplaced.end(), document);
        if (document && at != m_unplaced.end()) {
            m_unplaced.erase(at);
            m_document = document;
            m_known.emplace(document, Place{0, 0});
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
            const auto known = m_known.find(parent);
            if (known == m_known.end()) {
                // A node waiting for its parent to be placed, or no node at all.
                if (std::find(m_unplaced.begin(), m_unplaced.end(), parent) != m_unplaced.end())
                    ++i;
                else
                    m_unplaced.erase(m_unplaced.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            const GumboVector& children = parent->v.element.children;
            const auto index = fieldOf<std::size_t>(node, offsetof(GumboNode, index_within_parent));
            if (index < children.length && children.data[index] == node) {
                const int depth = known->second.depth + 1;
                std::uint32_t formatting = known->second.formattingAttributes;
                if (isFormatting(*node))
                    formatting += node->v.element.attributes.length;
                if (depth > m_deepest || formatting > formattingAttributesAround)
                    return false;
                m_known.emplace(node, Place{depth, formatting});
                m_furthestRead = std::max(m_furthestRead, sourceOffset(*node));
                if (node->type == GUMBO_NODE_ELEMENT && node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML
                    && ((depth == 1 && node->v.element.tag == GUMBO_TAG_HTML)
                        || (depth == 2 && node->v.element.tag == GUMBO_TAG_BODY)))
                    m_rootElements[depth - 1] = node;
                m_unplaced.erase(m_unplaced.begin() + static_cast<std::ptrdiff_t>(i));
                placed = true;
            } else if (index <= children.length) {
                ++i;   // being put in place: its parent's list is growing to take it
            } else {
                m_unplaced.erase(m_unplaced.begin() + static_cast<std::ptrdiff_t>(i));   // no node
            }
        }
    }
    return m_unplaced.size() <= unplacedNodes;
}

bool BoundedHtmlParse::Arena::withinBounds(std::size_t size)
{
    using namespace orv::boundedhtml;
    if (!placeNodes())
        return false;
    for (const GumboNode* root : m_rootElements)
        if (root && root->v.element.attributes.length > attributesPerElement)
            return false;
    if (size == sizeof(GumboNode))
        m_attributesSinceNode = 0;
    else if (size == sizeof(GumboAttribute) && ++m_attributesSinceNode > attributeBlocksPerTag)
        return false;
    const std::size_t allowed = bytesPerByteRead * m_furthestRead + bufferedTextFactor * m_inputSize + floorBytes;
    if (size > allowed || m_live > allowed - size)
        return false;
    if (++m_blocks % blocksPerClockCheck == 0 && processorSeconds() > m_guardEnd)
        return false;
    return true;
}

void* BoundedHtmlParse::Arena::allocate(void* userdata, std::size_t size)
{
    auto& arena = *static_cast<Arena*>(userdata);
    // Nothing with a destructor is alive in this frame when it leaves by longjmp.
    if (!arena.withinBounds(size))
        std::longjmp(*arena.escape, 1);
    auto* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
    if (!header)
        std::longjmp(*arena.escape, 1);
    header->prev = nullptr;
    header->next = arena.m_first;
    header->size = size;
    if (arena.m_first)
        arena.m_first->prev = header;
    arena.m_first = header;
    arena.m_live += size;
    void* block = payloadOf(header);
    if (!arena.m_outputRecord) {
        // The parse's first block is its output record, which names the document node.
        std::memset(block, 0, size);
        arena.m_outputRecord = block;
    } else if (size == sizeof(GumboNode)) {
        // Zeroed so that a node not yet filled in reads as one not placed.
        std::memset(block, 0, size);
        arena.m_unplaced.push_back(static_cast<GumboNode*>(block));
    }
    return block;
}

void BoundedHtmlParse::Arena::forget(void* block)
{
    if (m_known.erase(block) == 0) {
        const auto at = std::find(m_unplaced.begin(), m_unplaced.end(), block);
        if (at != m_unplaced.end())
            m_unplaced.erase(at);
    }
    for (const GumboNode*& root : m_rootElements)
        if (root == block)
            root = nullptr;
    if (block == m_document)
        m_document = nullptr;
}

void BoundedHtmlParse::Arena::deallocate(void* userdata, void* block)
{
    if (!block)
        return;
    auto& arena = *static_cast<Arena*>(userdata);
    BlockHeader* header = orv::boundedhtml::headerOf(block);
    if (header->size == sizeof(GumboNode))
        arena.forget(block);
    else if (header->size == sizeof(GumboAttribute))
        arena.m_attributesSinceNode = 0;
    arena.m_live -= header->size;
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

} // namespace
} // namespace orv::boundedhtml

BoundedHtmlParse::BoundedHtmlParse(std::string_view utf8, int levelsAdded)
    : m_arena(std::make_unique<Arena>(utf8.size(), deepestNode + levelsAdded))
{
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
