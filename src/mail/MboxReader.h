#pragma once

#include "DateTime.h"
#include "Errors.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

// Cuts an mbox file into its messages as mail programs write it: a line whose first five bytes
// are "From " starts a message; a body line made of one or more ">" before "From " loses one ">";
// lines end at LF or CR LF and are joined again with CR LF; an empty last line (the separator
// before the next "From ") is left out. The bytes arrive in pieces of any size, so a file of any
// length is read through a small buffer and only the current message is held.
namespace orv::mail {

// One message as the splitter hands it over.
struct TMboxMessage {
    AnsiString FromLine;         // the "From " line, without its line end
    AnsiString Text;             // the message, lines ended by CR LF
    bool Deleted = false;        // an X-Mozilla-Status header marks it expunged
    std::uint64_t FirstLine = 0; // line number (from 1) of the "From " line in the file
};

// The largest message held; a longer one stops the reading.
inline constexpr std::size_t MaxMboxMessageBytes = std::size_t{256} << 20;

// The date of a "From " line: the 24 characters after the blank that follows the sender, in the
// asctime form ("Thu Jan  1 00:00:00 1970", UTC), as local time; 0 when there is none.
[[nodiscard]] TDateTime MboxFromLineDate(std::string_view fromLine);

// True when an "X-Mozilla-Status:" value (trimmed, any case) has exactly four characters and the
// fourth is a hexadecimal digit from 8 to F (the expunged bit).
[[nodiscard]] bool MozillaStatusDeleted(std::string_view value);

// Whether `file` reads as an mbox file: it begins with a "From " line. Summary and index files that
// mail programs keep beside their mailboxes do not.
[[nodiscard]] bool LooksLikeMbox(const std::filesystem::path& file);

class TMboxSplitter {
public:
    using Sink = std::function<void(TMboxMessage& message)>;

    // `displayName` names the file in errors; `maxMessage` bounds one message (tests lower it).
    explicit TMboxSplitter(Sink sink, AnsiString displayName = {}, std::size_t maxMessage = MaxMboxMessageBytes);

    // The next bytes of the file. Raises EOrvanto naming the file and the message's first line when
    // a message grows past the bound; whatever the sink raises passes through.
    void feed(std::string_view bytes);
    // The end of the file: the last line and the last message go out.
    void finish();

    // Lines seen so far (a last line without line end counts once finish() ran).
    [[nodiscard]] std::uint64_t lineCount() const { return m_lines; }

private:
    void takeLine(std::string_view line);
    void endMessage();
    void checkRoom(std::size_t more) const;

    Sink m_sink;
    AnsiString m_displayName;
    std::size_t m_maxMessage;
    std::string m_partial;      // a line not ended yet
    bool m_inMessage = false;
    bool m_inHeader = false;
    bool m_lastLineEmpty = false;
    std::uint64_t m_lines = 0;
    TMboxMessage m_current;
};

} // namespace orv::mail
