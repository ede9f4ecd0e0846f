#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

struct GumboInternalOutput;

// An HTML5 parse (libgumbo) of received text whose work is bounded by what the tree builder builds,
// counted as it builds it over the whole document: how deep elements nest, how many bytes the tree
// holds (with every block's bookkeeping) against the size of the text, how many attribute records one
// tag, the document's root elements and the whole document carry, and how much comparing of attribute
// names those records cost. Past a bound the parse stops at once and leaves nothing behind; the caller
// then takes the text another way. Every block the parser takes comes from this object and goes with it.
class BoundedHtmlParse {
public:
    // Deepest node (element or text), counted from the document (HTML is 1, BODY 2). A page's parser stops nesting
    // at 512 levels and lays out nothing deeper as written; a quote stands a few levels down in the
    // answer's page (its body, the quote's frame, its block quote and the element standing for the
    // received BODY), so a body that reads deeper than this would not be shown as its markup says.
    // Below it the parser's walks over its open elements stay short.
    static constexpr int deepestNode = 500;

    // Steps of the tree builder that build nothing, per byte of the text and for any text. An ordinary
    // page takes a few per byte, a page of tables nested tens deep with formatting in every cell a
    // few dozen; past this the parse would spend far longer than its size on walks.
    static constexpr std::uint64_t builderStepsPerByte = 128;
    static constexpr std::uint64_t builderStepsFloor = std::uint64_t{1} << 24;

    // The processor-time guard, a last ceiling for work no count sees: a base and a share per MB of
    // the text, never more than the ceiling, for a reading and any reading again of what it wrote.
    // The counts decide every body; tests put the guard out of reach to show it.
    struct ClockGuard {
        double seconds;
        double secondsPerMB;
        double ceiling;
    };
    [[nodiscard]] static ClockGuard clockGuard();
    static void setClockGuard(const ClockGuard& guard);

    // What reading a received text may cost: bytes held at once, scaled by the received text's size,
    // and a moment of processor time past which reading stops. A second reading of text written from
    // the first one's tree is given the first one's allowance, never one of its own.
    struct Allowance {
        std::size_t textSize = 0;
        double processorDeadline = 0;   // seconds of this thread's processor time
    };

    // Reads `utf8`, whose nodes may stand `levelsAdded` deeper than the bound (a body read again
    // inside the element that quotes it). `parsed()` is null when a bound was passed. The tree points
    // into `utf8`, which outlives this object.
    explicit BoundedHtmlParse(std::string_view utf8, int levelsAdded = 0);
    // The same, within what an earlier reading was allowed (its `allowance()`).
    BoundedHtmlParse(std::string_view utf8, const Allowance& allowance, int levelsAdded);
    ~BoundedHtmlParse();
    BoundedHtmlParse(const BoundedHtmlParse&) = delete;
    BoundedHtmlParse& operator=(const BoundedHtmlParse&) = delete;

    [[nodiscard]] const GumboInternalOutput* parsed() const { return m_output; }
    [[nodiscard]] Allowance allowance() const { return m_allowance; }

    class Arena;

private:
    Allowance m_allowance;
    std::unique_ptr<Arena> m_arena;
    const GumboInternalOutput* m_output = nullptr;
};
