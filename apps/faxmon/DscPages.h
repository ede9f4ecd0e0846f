#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The page count of a PostScript job from its document structuring comments, read as the job streams
// by in pieces of any size. CUPS does not report the pages of a job to the backend, so the comments
// stand in: "%%Pages: n" in the header, or the trailer's when the header says "(atend)"; else the
// number of "%%Page:" lines; else 0. Comments of documents embedded between "%%BeginDocument" and
// "%%EndDocument" (included figures) are not the job's and are skipped. A count that is not a
// number, is negative or does not fit in 32 bits is ignored.
namespace orv::faxmon {

class DscPageCounter {
public:
    void feed(std::string_view bytes);
    // The count for what was fed so far, the last line being taken as complete.
    [[nodiscard]] std::uint32_t pages() const;

private:
    void endLine();
    void takeLine(std::string_view line, bool cut);

    // Only the start of a line can be a comment of interest; the rest of a long line is dropped.
    static constexpr std::size_t keptLineBytes = 256;
    std::string m_line;
    bool m_lineCut = false;
    bool m_afterCR = false;

    std::uint32_t m_nesting = 0;
    bool m_headerSeen = false;     // the first valid %%Pages: comment decided
    bool m_atEnd = false;          // it said "(atend)"
    bool m_haveCount = false;
    std::uint32_t m_count = 0;     // from %%Pages:
    std::uint32_t m_pageLines = 0; // %%Page: lines
};

// The count of a whole job at once.
[[nodiscard]] std::uint32_t countDscPages(std::string_view job);

} // namespace orv::faxmon
