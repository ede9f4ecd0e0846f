// The p-code machine. Code may come from index files written elsewhere or be compiled against
// another table than the buffers it runs on, so every operand is checked against the code and
// every load against its buffer before anything is read.

#include "KTExpr.h"

#include "TextChars.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

using namespace ktexpr;

// What TRIM drops at either end of a text.
constexpr auto trimmedBlanks = orv::chars::Blanks::LineBlanks;

// The text of a value as comparisons see it: up to its first NUL.
std::string_view cText(const unsigned char* p, std::size_t n)
{
    const void* nul = std::memchr(p, 0, n);
    const std::size_t len = nul ? static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - p) : n;
    return {reinterpret_cast<const char*>(p), len};
}

// The common prefix decides first and the length only breaks a tie: "AB" against "ABC" gives -1,
// "B" against "ABC" gives a positive value. Trailing blanks count, so "AB" sorts before "AB ".
int compareBytes(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    const int c = n ? std::memcmp(a.data(), b.data(), n) : 0; // memcmp compares unsigned bytes
    if (c != 0)
        return c;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

[[noreturn]] void badInstruction()
{
    throw EOrvanto("Codice istruzione non valido.");
}

// The operand stack: entries are consecutive slices of one scratch area, so a value is always
// followed by the values pushed after it.
class TKTEvalStack {
public:
    // Offsets into the scratch area, not pointers. An entry stays readable after its pop until a
    // later push writes over its bytes.
    struct Entry {
        std::size_t start;
        std::size_t length;
    };

    void push(const unsigned char* p, std::size_t n)
    {
        reserve(n);
        std::memcpy(scratch_.data() + used_, p, n);
        entries_[count_++] = {used_, n};
        used_ += n;
    }

    // Pushes the bytes already at the top of the scratch area (a value popped and rewritten
    // in place).
    void pushInPlace(std::size_t start, std::size_t n)
    {
        // Going back to `start` first makes reserve measure the room from there. No bytes are
        // copied, so the value must already lie at `start`.
        used_ = start;
        reserve(n);
        entries_[count_++] = {start, n};
        used_ += n;
    }

    // Only the counters move back. Operands come off in reverse order of their pushes, so the last
    // one popped has the lowest start, which is where a result has to go.
    Entry pop()
    {
        if (count_ == 0)
            throw EOrvanto("Operand stack underflow.");
        const Entry e = entries_[--count_];
        used_ = e.start;
        return e;
    }

    unsigned char* data(const Entry& e) { return scratch_.data() + e.start; }
    std::string_view text(const Entry& e) const
    {
        return {reinterpret_cast<const char*>(scratch_.data() + e.start), e.length};
    }
    // Only the first byte counts, and it must be a capital S. An empty value is false.
    bool isTrue(const Entry& e) const { return e.length > 0 && scratch_[e.start] == 'S'; }

    // Overwrites the byte at `start`, so callers must read the truth of their operands before
    // calling.
    void pushLogical(std::size_t start, bool value)
    {
        used_ = start;
        const unsigned char c = value ? 'S' : 'N';
        push(&c, 1);
    }

    [[nodiscard]] std::size_t count() const { return count_; }

private:
    void reserve(std::size_t n)
    {
        if (count_ == maxOperands)
            throw EOrvanto("Operand stack overflow.");
        // Written as a subtraction so that a large n cannot wrap the sum. This relies on used_
        // never exceeding scratchSize, which this check itself maintains.
        if (n > scratchSize - used_)
            throw EOrvanto("Memoria insufficiente in KTEvalExpr.");
    }

    // Only bytes written by a push are ever read: no need to clear the area on every call.
    std::array<unsigned char, scratchSize> scratch_;
    std::array<Entry, maxOperands> entries_;
    std::size_t count_ = 0;
    std::size_t used_ = 0;
};

// A cursor over the code that keeps pc_ at or below the code's size. Operands are checked as they
// are read, but byte() is not: its caller must test atEnd() first.
class TKTCodeReader {
public:
    explicit TKTCodeReader(std::span<const unsigned char> code) : code_(code) {}
    [[nodiscard]] bool atEnd() const { return pc_ >= code_.size(); }
    unsigned char byte() { return code_[pc_++]; }
    // Low byte first: the bytes 34 12 (hex) read as 0x1234.
    std::size_t word()
    {
        need(2);
        const std::size_t w = code_[pc_] | (std::size_t{code_[pc_ + 1]} << 8);
        pc_ += 2;
        return w;
    }
    // Returns a pointer into the code itself, valid only as long as the caller's span is.
    const unsigned char* bytes(std::size_t n)
    {
        need(n);
        const unsigned char* p = code_.data() + pc_;
        pc_ += n;
        return p;
    }

private:
    void need(std::size_t n) const
    {
        if (n > code_.size() - pc_)
            badInstruction();
    }
    std::span<const unsigned char> code_;
    std::size_t pc_ = 0;
};

// Runs the code from its first byte until opStop or the end, each operation replacing its operands
// on the stack with one result. Empty code gives an empty result without an error.
void evalCode(int codePageMark, std::span<const std::span<const unsigned char>> buffers,
              std::span<const unsigned char> code, AnsiString& result)
{
    // Cleared before anything can throw: after a failure the caller finds an empty result, since
    // it is assigned only at the very end.
    result.clear();
    if (code.empty())
        return;
    TKTEvalStack st;
    TKTCodeReader rd(code);
    bool stop = false;
    while (!stop && !rd.atEnd()) {
        const unsigned char op = rd.byte();
        switch (op) {
        case opLoad:
        case opLoadNum: {
            const std::size_t table = rd.word();
            const std::size_t first = rd.word();
            // `end` is exclusive: the words 0, 1, 11 load the ten bytes at offsets 1 to 10 of
            // buffer 0.
            const std::size_t end = rd.word();
            // The order matters: the table number is checked before it indexes buffers, and first
            // <= end keeps end - first from wrapping.
            if (table >= buffers.size() || first > end || end > buffers[table].size())
                badInstruction();
            st.push(buffers[table].data() + first, end - first);
            // A blank number must still read as zero: four blanks become "   0". Just the last
            // byte is looked at, so "12 " would become "120". An empty slice is left out because
            // it has no last byte.
            if (op == opLoadNum && end > first) {
                const TKTEvalStack::Entry e = st.pop();
                unsigned char& last = st.data(e)[e.length - 1];
                if (last == ' ')
                    last = '0';
                st.pushInPlace(e.start, e.length);
            }
            break;
        }
        case opUpper: {
            const TKTEvalStack::Entry a = st.pop();
            KTUpperCP(codePageMark, st.data(a), a.length);
            st.pushInPlace(a.start, a.length);
            break;
        }
        case opStop: stop = true; break;
        case opConcat: {
            // b lies right after a in the scratch area: together they already read as a + b.
            const TKTEvalStack::Entry b = st.pop();
            const TKTEvalStack::Entry a = st.pop();
            // With a = "ABC" at 0 and b = "DE" at 3, the result is the entry at 0 of length 5,
            // with nothing moved.
            st.pushInPlace(a.start, a.length + b.length);
            break;
        }
        case opLiteral: {
            const std::size_t n = rd.word();
            st.push(rd.bytes(n), n);
            break;
        }
        case opAnd:
        case opOr: {
            // Both operands have already been evaluated, so there is no short circuit: a bad load
            // on the right side fails even when the left side alone would decide.
            const TKTEvalStack::Entry b = st.pop();
            const TKTEvalStack::Entry a = st.pop();
            const bool av = st.isTrue(a);
            const bool bv = st.isTrue(b);
            st.pushLogical(a.start, op == opAnd ? (av && bv) : (av || bv));
            break;
        }
        case opNot: {
            const TKTEvalStack::Entry a = st.pop();
            st.pushLogical(a.start, !st.isTrue(a));
            break;
        }
        case opEq:
        case opNe:
        case opLt:
        case opLe:
        case opGt:
        case opGe: {
            const TKTEvalStack::Entry b = st.pop();
            const TKTEvalStack::Entry a = st.pop();
            // Bytes after a NUL inside either operand do not take part, so "AB", NUL, "X" equals
            // "AB".
            const int c = compareBytes(cText(st.data(a), a.length), cText(st.data(b), b.length));
            bool v = false;
            switch (op) {
            case opEq: v = c == 0; break;
            case opNe: v = c != 0; break;
            case opLt: v = c < 0; break;
            case opLe: v = c <= 0; break;
            case opGt: v = c > 0; break;
            default: v = c >= 0; break;
            }
            st.pushLogical(a.start, v);
            break;
        }
        case opTrim: {
            const TKTEvalStack::Entry a = st.pop();
            unsigned char* p = st.data(a);
            const std::string_view kept =
                orv::chars::trimBlanks(std::string_view(reinterpret_cast<const char*>(p), a.length), trimmedBlanks);
            // The kept text lies inside the same bytes, so source and target can overlap: " AB "
            // keeps two bytes at p + 1 and moves them down to p. A text of blanks alone leaves an
            // empty operand, not a missing one.
            std::memmove(p, kept.data(), kept.size());
            st.pushInPlace(a.start, kept.size());
            break;
        }
        case opIif: {
            // Popped in reverse: the code pushes the condition, then the value for true, then the
            // value for false. Both values have been computed by now, whichever is chosen.
            const TKTEvalStack::Entry otherwise = st.pop();
            const TKTEvalStack::Entry then = st.pop();
            const TKTEvalStack::Entry cond = st.pop();
            const TKTEvalStack::Entry& chosen = st.isTrue(cond) ? then : otherwise;
            // The result goes where the condition began, and the ranges may overlap: with "S" at 0
            // and "ABC" at 1, bytes 1 to 3 move to 0 to 2.
            std::memmove(st.data(cond), st.data(chosen), chosen.length);
            st.pushInPlace(cond.start, chosen.length);
            break;
        }
        default: badInstruction();
        }
    }
    // Exactly one value must remain, also after opStop. Code that pushes nothing fails here, as
    // does code that leaves operands unused.
    if (st.count() != 1)
        throw EOrvanto("Errore di esecuzione p-code.");
    TKTEvalStack::Entry e = st.pop();
    const std::string_view text = cText(st.data(e), e.length);
    // A longer text is cut to maxResultLength without an error, after the cut at the first NUL.
    result.assign(text.substr(0, std::min(text.size(), maxResultLength)));
}

} // namespace

void KTEvalExpr(int codePageMark, const TArBuf& buffers, std::span<const unsigned char> code, AnsiString& result)
{
    evalCode(codePageMark, buffers, code, result);
}

// For expressions over a single record: the buffer becomes table 0, and code that loads from any
// other table number is rejected as a bad instruction.
void KTEvalExpr(int codePageMark, std::span<const unsigned char> recordBuffer, std::span<const unsigned char> code,
                AnsiString& result)
{
    const std::span<const unsigned char> one[] = {recordBuffer};
    evalCode(codePageMark, one, code, result);
}

// Works in place, byte for byte, so the length never changes and evalCode can push the value back
// where it was. Any mark other than codePageWindows1252 falls back to upperAscii.
void KTUpperCP(int codePageMark, unsigned char* data, std::size_t length)
{
    const bool windows = codePageMark == codePageWindows1252;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = static_cast<char>(data[i]);
        data[i] = static_cast<unsigned char>(windows ? orv::chars::upper1252Keys(c) : orv::chars::upperAscii(c));
    }
}

// Converts a copy and leaves the caller's text as it was.
AnsiString KTUpperCP(int codePageMark, std::string_view text)
{
    AnsiString out(text);
    KTUpperCP(codePageMark, reinterpret_cast<unsigned char*>(out.data()), out.size());
    return out;
}

// Uses the same blanks as opTrim, so text trimmed here matches what an expression yields.
AnsiString KTTrimBoth(std::string_view text)
{
    return orv::chars::trim(text, trimmedBlanks);
}
