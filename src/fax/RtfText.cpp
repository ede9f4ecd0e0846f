#include "RtfText.h"

#include "Errors.h"
#include "TextChars.h"
#include "Win1252.h"

#include <algorithm>
#include <array>
#include <vector>

namespace orv::fax {
namespace {

struct GroupState {
    bool hidden = false; // inside a destination whose text is not shown
    int unicodeSkip = 1; // \ucN: characters that stand in for each \uN
};

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Destinations whose content is not part of the printed text.
constexpr std::array<std::string_view, 40> hiddenDestinations = {
    "fonttbl",  "colortbl",   "stylesheet", "info",       "pict",      "object",    "objdata",
    "header",   "headerl",    "headerr",    "headerf",    "footer",    "footerl",   "footerr",
    "footerf",  "footnote",   "fldinst",    "themedata",  "colorschememapping", "latentstyles",
    "datastore", "xmlnstbl",  "listtable",  "listoverridetable", "rsidtbl", "generator", "filetbl",
    "revtbl",   "pgdsctbl",   "listtext",   "pntext",     "private",   "bkmkstart", "bkmkend",
    "xe",       "tc",         "atnid",      "annotation", "nonshppict", "userprops"};

class RtfReader {
public:
    explicit RtfReader(std::string_view rtf) : m_rtf(rtf) {}

    QString read()
    {
        while (m_pos < m_rtf.size()) {
            const char c = m_rtf[m_pos];
            if (c == '{') {
                if (m_stack.size() >= static_cast<std::size_t>(maxRtfGroupDepth))
                    throw EOrvanto("Impossibile riempire il RichEdit!");
                m_stack.push_back(m_state);
                m_pendingSkip = 0;
                ++m_pos;
            } else if (c == '}') {
                ++m_pos;
                m_pendingSkip = 0;
                if (m_stack.empty())
                    break;
                m_state = m_stack.back();
                m_stack.pop_back();
                if (m_stack.empty())
                    break; // the document's own group is closed; anything after it is not RTF
            } else if (c == '\\') {
                ++m_pos;
                control();
            } else {
                ++m_pos;
                // Line ends in RTF source only wrap the source.
                if (c != '\r' && c != '\n')
                    text(text::win1252ToUnicode(static_cast<unsigned char>(c)));
            }
        }
        return m_out;
    }

private:
    void text(char32_t c)
    {
        if (m_pendingSkip > 0) {
            --m_pendingSkip;
            return;
        }
        put(c);
    }

    void put(char32_t c)
    {
        if (!m_state.hidden)
            m_out.append(QChar(static_cast<char16_t>(c)));
    }

    void control()
    {
        if (m_pos >= m_rtf.size())
            return;
        const char c = m_rtf[m_pos];
        if (isLetter(c)) {
            word();
            return;
        }
        ++m_pos;
        switch (c) {
        case '\\':
        case '{':
        case '}':
            text(static_cast<unsigned char>(c));
            break;
        case '\'':
            if (m_rtf.size() - m_pos >= 2 && orv::chars::hexDigitValue(m_rtf[m_pos]) >= 0 && orv::chars::hexDigitValue(m_rtf[m_pos + 1]) >= 0) {
                const auto byte = static_cast<unsigned char>(orv::chars::hexDigitValue(m_rtf[m_pos]) * 16 + orv::chars::hexDigitValue(m_rtf[m_pos + 1]));
                m_pos += 2;
                text(text::win1252ToUnicode(byte));
            }
            break;
        case '*':
            m_ignorableNext = true;
            return;
        case '~':
            text(0x00A0);
            break;
        case '_':
            text('-');
            break;
        case '\r':
        case '\n':
            put('\n');
            break;
        default:
            break; // optional hyphen, index entries and the like print nothing
        }
        m_ignorableNext = false;
    }

    void word()
    {
        const std::size_t start = m_pos;
        // Control words are at most 32 letters; a longer run is read as several.
        while (m_pos < m_rtf.size() && isLetter(m_rtf[m_pos]) && m_pos - start < 32)
            ++m_pos;
        const std::string_view name = m_rtf.substr(start, m_pos - start);
        bool hasParam = false;
        bool negative = false;
        long param = 0;
        if (m_pos + 1 < m_rtf.size() && m_rtf[m_pos] == '-' && orv::chars::isDigitAscii(m_rtf[m_pos + 1])) {
            negative = true;
            ++m_pos;
        }
        for (int digits = 0; m_pos < m_rtf.size() && orv::chars::isDigitAscii(m_rtf[m_pos]); ++m_pos, ++digits) {
            if (digits < 10)
                param = param * 10 + (m_rtf[m_pos] - '0');
            hasParam = true;
        }
        if (negative)
            param = -param;
        if (m_pos < m_rtf.size() && m_rtf[m_pos] == ' ')
            ++m_pos;
        if (m_ignorableNext) {
            m_ignorableNext = false;
            m_state.hidden = true;
            return;
        }
        apply(name, hasParam, param);
    }

    void apply(std::string_view name, bool hasParam, long param)
    {
        if (std::find(hiddenDestinations.begin(), hiddenDestinations.end(), name) != hiddenDestinations.end()) {
            m_state.hidden = true;
        } else if (name == "par" || name == "line" || name == "sect" || name == "page" || name == "row") {
            put('\n');
        } else if (name == "tab" || name == "cell") {
            put('\t');
        } else if (name == "emdash") {
            text(0x2014);
        } else if (name == "endash") {
            text(0x2013);
        } else if (name == "bullet") {
            text(0x2022);
        } else if (name == "lquote") {
            text(0x2018);
        } else if (name == "rquote") {
            text(0x2019);
        } else if (name == "ldblquote") {
            text(0x201C);
        } else if (name == "rdblquote") {
            text(0x201D);
        } else if (name == "emspace" || name == "enspace" || name == "qmspace") {
            text(' ');
        } else if (name == "uc" && hasParam) {
            m_state.unicodeSkip = static_cast<int>(std::clamp(param, 0L, 16L));
        } else if (name == "u" && hasParam) {
            // 16-bit signed values; pairs of surrogates arrive as two words and stay a pair.
            const long unit = param < 0 ? param + 65536 : param;
            put(unit > 0 && unit < 65536 ? static_cast<char32_t>(unit) : U'?');
            m_pendingSkip = m_state.unicodeSkip;
        } else if (name == "bin") {
            // Binary data of the given length follows; never past the end of the bytes.
            const auto length = static_cast<std::size_t>(std::max(param, 0L));
            m_pos += std::min(length, m_rtf.size() - m_pos);
        }
    }

    std::string_view m_rtf;
    std::size_t m_pos = 0;
    GroupState m_state;
    std::vector<GroupState> m_stack;
    int m_pendingSkip = 0;
    bool m_ignorableNext = false;
    QString m_out;
};

} // namespace

QString rtfPlainText(std::string_view rtf)
{
    return RtfReader(rtf).read();
}

QString plainTextLines(std::string_view bytes)
{
    QString out;
    out.reserve(static_cast<qsizetype>(bytes.size()));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r') {
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
            out.append(QChar(u'\n'));
        } else {
            out.append(QChar(static_cast<char16_t>(text::win1252ToUnicode(static_cast<unsigned char>(c)))));
        }
    }
    return out;
}

} // namespace orv::fax
