/*
 * Splits a stream of mbox bytes into messages and hands each one to a sink. Incoming pieces are
 * first joined into whole lines; each line then either opens a message or is added to the current
 * one. A message is complete only when the next "From " line arrives or the input ends, so
 * finish() must follow the last feed() or the final message is lost.
 */
#include "MboxReader.h"

#include "MailDate.h"
#include "TextChars.h"
#include "WholeFile.h"

#include <utility>

namespace orv::mail {

namespace {

constexpr std::string_view fromMark = "From ";
constexpr std::string_view statusHeader = "X-Mozilla-Status:";

bool startsWithFrom(std::string_view line)
{
    return line.substr(0, fromMark.size()) == fromMark;
}

// ">From ", ">>From ", ...: a body line that the writer quoted.
bool isQuotedFrom(std::string_view line)
{
    // Position 0 means no quote at all, and npos a line that is empty or made only of ">".
    const std::size_t quotes = line.find_first_not_of('>');
    return quotes != 0 && quotes != std::string_view::npos && startsWithFrom(line.substr(quotes));
}

} // namespace

TDateTime MboxFromLineDate(std::string_view fromLine)
{
    if (!startsWithFrom(fromLine))
        return 0;
    std::string_view rest = fromLine.substr(fromMark.size());
    // For "From - Thu Jan  1 00:00:00 1970" the sender is "-", and the 24 characters after its
    // blank are the date.
    const std::size_t blank = rest.find(' ');
    if (blank == std::string_view::npos)
        return 0;
    rest = rest.substr(blank + 1, 24);
    TDateTime date = 0;
    if (!orv::mime::InternetStrToDateTime(rest, date))
        return 0;
    return date;
}

bool MozillaStatusDeleted(std::string_view value)
{
    const std::string_view v = orv::chars::trimBlanks(value);
    // Only the last digit is tested, as the expunged bit has the value 8: "0009" counts as
    // deleted, "0001" does not.
    return v.size() == 4 && orv::chars::hexDigitValue(v[3]) >= 8;
}

bool LooksLikeMbox(const std::filesystem::path& file)
{
    const std::string head = orv::fileio::readFileHead(file, 5);
    return head.size() == 5 && startsWithFrom(head);
}

TMboxSplitter::TMboxSplitter(Sink sink, AnsiString displayName, std::size_t maxMessage)
    : m_sink(std::move(sink)), m_displayName(std::move(displayName)), m_maxMessage(maxMessage)
{
}

void TMboxSplitter::checkRoom(std::size_t more) const
{
    // The first test keeps the subtraction in the second from wrapping below zero. Without an open
    // message the error names the line being read, one past those counted.
    if (more > m_maxMessage || m_current.Text.size() > m_maxMessage - more)
        throw EOrvanto("Il messaggio alla riga " + std::to_string(m_inMessage ? m_current.FirstLine : m_lines + 1) +
                       " del file \"" + m_displayName + "\" supera " + std::to_string(m_maxMessage >> 20) +
                       " MB: impossibile importarlo.");
}

void TMboxSplitter::feed(std::string_view bytes)
{
    while (!bytes.empty()) {
        const std::size_t lf = bytes.find('\n');
        // Without a line feed the piece is all that remains. The part held in m_partial never
        // exceeds the bound, so the subtraction cannot wrap, and asking for one byte more than the
        // bound makes checkRoom raise.
        const std::string_view piece = bytes.substr(0, lf);
        // A line longer than a message may be is refused before it is held, however it arrives.
        if (piece.size() > m_maxMessage - m_partial.size())
            checkRoom(m_maxMessage + 1);
        if (lf == std::string_view::npos) {
            m_partial.append(piece);
            return;
        }
        bytes.remove_prefix(lf + 1);
        // A line that lies whole in the input is passed on without copying; only one split between
        // pieces goes through the buffer.
        if (m_partial.empty()) {
            takeLine(piece);
        } else {
            m_partial.append(piece);
            const std::string whole = std::move(m_partial);
            m_partial.clear();
            takeLine(whole);
        }
    }
}

void TMboxSplitter::finish()
{
    if (!m_partial.empty()) {
        std::string last = std::move(m_partial);
        m_partial.clear();
        takeLine(last);
    }
    if (m_inMessage)
        endMessage();
}

void TMboxSplitter::takeLine(std::string_view line)
{
    ++m_lines;
    // The CR is removed here, on the joined line, so a CR LF pair split between two pieces is
    // still recognised.
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);

    // No empty line is required before it, which is why writers must quote such lines in a body.
    if (startsWithFrom(line)) {
        if (m_inMessage)
            endMessage();
        m_inMessage = true;
        m_inHeader = true;
        m_current.FromLine.assign(line);
        m_current.FirstLine = m_lines;
        return;
    }
    if (!m_inMessage) {
        // Lines before the first "From " line (a file that is not quite mbox) make a message of
        // their own, all of them kept.
        m_inMessage = true;
        m_inHeader = true;
        m_current.FirstLine = m_lines;
    }

    // The status header counts only up to the first empty line, so the same text in a body cannot
    // mark a message deleted.
    if (m_inHeader) {
        if (line.empty())
            m_inHeader = false;
        else if (orv::chars::sameTextAscii(line.substr(0, statusHeader.size()), statusHeader) && MozillaStatusDeleted(line.substr(statusHeader.size())))
            m_current.Deleted = true;
    }
    // One level of quoting goes per reading: ">>From x" becomes ">From x".
    if (isQuotedFrom(line))
        line.remove_prefix(1);
    // The 2 stands for the CR LF added below.
    checkRoom(line.size() + 2);
    m_current.Text.append(line);
    m_current.Text.append("\r\n");
    m_lastLineEmpty = line.empty();
}

void TMboxSplitter::endMessage()
{
    // Drops just the separator's own CR LF: "Hi\r\n\r\n" becomes "Hi\r\n".
    if (m_lastLineEmpty && m_current.Text.size() >= 2)
        m_current.Text.resize(m_current.Text.size() - 2);
    // The message is moved out and the state reset before the sink runs, so if the sink raises,
    // the splitter does not still hold the message it handed over.
    TMboxMessage out = std::move(m_current);
    m_current = TMboxMessage{};
    m_inMessage = false;
    m_inHeader = false;
    m_lastLineEmpty = false;
    m_sink(out);
}

} // namespace orv::mail
