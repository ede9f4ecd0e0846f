// The expression compiler: a hand-written scanner and a recursive-descent parser that emits p-code
// as it recognises each construct. All state of one compilation lives in one TKTExprCompiler.
//
// Grammar (OR loosest, then AND, then NOT; a relation takes two string operands, does not chain
// and binds looser than '+'; '+' is left-associative):
//   input   := { line-end | sexpr | lexpr line-end }
//   sexpr   := sexpr '+' sexpr | '(' sexpr ')' | string | UPPER( sexpr ) | TRIM( sexpr )
//            | LEFT( charfield , int ) | RIGHT( charfield , int ) | STR( numfield , int )
//            | DTOS( date ) | charfield | IIF( lexpr , sexpr , sexpr )
//   date    := date-constant | datefield
//   lexpr   := lexpr OR lexpr | lexpr AND lexpr | NOT lexpr | sexpr relop sexpr | '(' lexpr ')'
//            | true | false
// A '(' in a place where both kinds are possible is parsed as either kind and the kind found
// decides how parsing continues, which is what an LR parser does with the same grammar.

#include "KTExpr.h"
#include "KTTable.h"
#include "TextChars.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

namespace {

using namespace ktexpr;

enum class Tok {
    End,
    LineEnd,
    Char, // any other single character
    ConstString,
    ConstDate,
    ConstInt,
    True,
    False,
    And,
    Or,
    Not,
    RelOp,
    FieldChar,
    FieldDate,
    FieldNum,
    Upper,
    Left,
    Right,
    Str,
    Dtos,
    Trim,
    Iif,
    Len,
    Illegal,
};

struct Token {
    Tok kind = Tok::End;
    std::size_t pos = 0;
    char ch = 0;             // Tok::Char
    AnsiString text;         // string and date constants
    std::int32_t value = 0;  // Tok::ConstInt
    int relop = 0;           // Tok::RelOp: 0 = 1 <> 2 < 3 <= 4 > 5 >=
    int table = 0;           // field tokens
    const TKTFieldDesc* field = nullptr;
};

enum class Kind { String, Logical };

// A string expression as the parser sees it.
struct SValue {
    int width = 0;
    bool fixed = true; // the text always has `width` characters (not so after TRIM)
};

bool isLetter(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}
bool isNameChar(unsigned char c)
{
    return isLetter(c) || isDigit(c);
}

using orv::chars::upperAscii;

// The first 10 characters of a field name, as names are compared.
std::string_view nameKey(std::string_view name)
{
    return name.substr(0, std::min<std::size_t>(name.size(), 10));
}

class TKTExprCompiler {
public:
    TKTExprCompiler(const TKTTable* table, const TArDATA4& related, std::string_view text,
                    const std::vector<AnsiString>& tableNames = {})
        : text_(text.substr(0, std::min(text.size(), text.find('\0'))))
    {
        tables_.push_back(table);
        for (const TKTTable* t : related)
            tables_.push_back(t);
        for (const AnsiString& name : tableNames)
            names_.push_back(upperAscii(orv::chars::trimBlanks(name)));
    }

    bool emptyText() const { return text_.empty(); }

    // Parses the whole input. Returns the width of the last top-level item: a string
    // expression's width, 0 for a logical one, -1 when there was none.
    int run()
    {
        advance();
        int width = -1;
        while (tok_.kind != Tok::End) {
            if (tok_.kind == Tok::LineEnd) {
                advance();
                continue;
            }
            itemStart();
            SValue v;
            if (parseAny(v, true) == Kind::String) {
                width = v.width;
            } else {
                if (tok_.kind != Tok::LineEnd)
                    expected("AND_OP");
                advance();
                width = 0;
                logicalItem_ = true;
            }
        }
        return width;
    }

    const std::vector<unsigned char>& code() const { return code_; }
    const TTagFieldsList& parts() const { return parts_; }
    bool hadLogicalItem() const { return logicalItem_; }

private:
    // ---- scanner ---------------------------------------------------------------------------

    [[noreturn]] static void tokenOverflow() { throw EOrvanto("LEXLIB ERROR: yytext overflow"); }

    static void checkLength(std::size_t len)
    {
        if (len > maxTokenLength)
            tokenOverflow();
    }

    unsigned char at(std::size_t i) const
    {
        return i < text_.size() ? static_cast<unsigned char>(text_[i]) : 0;
    }

    void advance()
    {
        tok_ = Token{};
        for (;;) {
            tok_.pos = p_;
            if (p_ >= text_.size()) {
                // The text ends with an implicit line end, then the end of input.
                tok_.kind = finalLineEndGiven_ ? Tok::End : Tok::LineEnd;
                finalLineEndGiven_ = true;
                return;
            }
            const unsigned char c = at(p_);
            if (c == ' ') {
                ++p_;
                continue;
            }
            if (c == '\n') {
                ++p_;
                tok_.kind = Tok::LineEnd;
                return;
            }
            if (isDigit(c)) {
                scanInteger();
                return;
            }
            if (c == '\'' || c == '"') {
                const std::size_t end = text_.find_first_of(std::string_view(c == '\'' ? "'\n" : "\"\n"), p_ + 1);
                if (end != std::string_view::npos && text_[end] == static_cast<char>(c)) {
                    checkLength(end + 1 - p_);
                    tok_.kind = Tok::ConstString;
                    tok_.text = AnsiString(text_.substr(p_ + 1, end - p_ - 1));
                    p_ = end + 1;
                    return;
                }
                singleChar(c);
                return;
            }
            if (c == '{' && scanDate())
                return;
            if (c == '=' || c == '#' || c == '<' || c == '>') {
                scanRelOp(c);
                return;
            }
            if (c == '.' && isLetter(at(p_ + 1))) {
                std::size_t e = p_ + 1;
                while (e < text_.size() && isNameChar(at(e)))
                    ++e;
                if (at(e) == '.' && e < text_.size()) {
                    checkLength(e + 1 - p_);
                    const AnsiString word = upperAscii(text_.substr(p_ + 1, e - p_ - 1));
                    p_ = e + 1;
                    if (word == "T" || word == "Y")
                        tok_.kind = Tok::True;
                    else if (word == "F" || word == "N")
                        tok_.kind = Tok::False;
                    else if (!operatorWord(word))
                        continue; // any other dotted word is ignored
                    return;
                }
                singleChar(c);
                return;
            }
            if (isLetter(c)) {
                if (scanName())
                    return;
                continue; // an unknown function name went with its parenthesis
            }
            singleChar(c);
            return;
        }
    }

    // AND, OR and NOT, dotted or plain.
    bool operatorWord(const AnsiString& word)
    {
        if (word == "AND")
            tok_.kind = Tok::And;
        else if (word == "OR")
            tok_.kind = Tok::Or;
        else if (word == "NOT")
            tok_.kind = Tok::Not;
        else
            return false;
        return true;
    }

    void singleChar(unsigned char c)
    {
        tok_.kind = Tok::Char;
        tok_.ch = static_cast<char>(c);
        ++p_;
    }

    void scanInteger()
    {
        std::size_t e = p_;
        while (e < text_.size() && isDigit(at(e)))
            ++e;
        checkLength(e - p_);
        std::int64_t v = 0;
        bool fits = true;
        for (std::size_t i = p_; i < e && fits; ++i) {
            v = v * 10 + (at(i) - '0');
            fits = v <= INT32_MAX;
        }
        tok_.kind = fits ? Tok::ConstInt : Tok::Illegal;
        tok_.value = fits ? static_cast<std::int32_t>(v) : 0;
        p_ = e;
    }

    // "{dd/mm/yyyy}" (digits not validated) or "{}", "{ }", "{/}" for the empty date.
    bool scanDate()
    {
        const std::string_view rest = text_.substr(p_);
        if (rest.size() >= 12 && rest[11] == '}' && rest[3] == '/' && rest[6] == '/') {
            bool digits = true;
            for (std::size_t i : {1, 2, 4, 5, 7, 8, 9, 10})
                digits = digits && isDigit(static_cast<unsigned char>(rest[i]));
            if (digits) {
                tok_.kind = Tok::ConstDate;
                tok_.text = AnsiString(rest.substr(7, 4)) + AnsiString(rest.substr(4, 2))
                    + AnsiString(rest.substr(1, 2));
                p_ += 12;
                return true;
            }
        }
        std::size_t len = 0;
        if (rest.starts_with("{}"))
            len = 2;
        else if (rest.starts_with("{ }") || rest.starts_with("{/}"))
            len = 3;
        if (len == 0)
            return false;
        tok_.kind = Tok::ConstDate;
        tok_.text = AnsiString(8, ' ');
        p_ += len;
        return true;
    }

    void scanRelOp(unsigned char c)
    {
        tok_.kind = Tok::RelOp;
        const unsigned char n = at(p_ + 1);
        std::size_t len = 1;
        if (c == '=')
            tok_.relop = 0;
        else if (c == '#')
            tok_.relop = 1;
        else if (c == '<' && n == '>')
            tok_.relop = 1, len = 2;
        else if (c == '<' && n == '=')
            tok_.relop = 3, len = 2;
        else if (c == '<')
            tok_.relop = 2;
        else if (c == '>' && n == '=')
            tok_.relop = 5, len = 2;
        else
            tok_.relop = 4;
        p_ += len;
    }

    // A name: a function when a '(' follows at once, an operator word, or a field. Returns false
    // when the name was an unknown function, skipped with its parenthesis.
    bool scanName()
    {
        std::size_t e = p_;
        while (e < text_.size() && isNameChar(at(e)))
            ++e;
        const std::string_view raw = text_.substr(p_, e - p_);
        const AnsiString name = upperAscii(raw);
        if (e < text_.size() && at(e) == '(') {
            checkLength(e + 1 - p_);
            p_ = e + 1;
            static const struct {
                const char* name;
                Tok kind;
            } functions[] = {{"UPPER", Tok::Upper}, {"LEFT", Tok::Left},   {"RIGHT", Tok::Right},
                             {"STR", Tok::Str},     {"DTOS", Tok::Dtos},   {"TRIM", Tok::Trim},
                             {"ALLTRIM", Tok::Trim}, {"IIF", Tok::Iif},    {"LEN", Tok::Len}};
            for (const auto& f : functions) {
                if (name == f.name) {
                    tok_.kind = f.kind;
                    return true;
                }
            }
            return false;
        }
        checkLength(e - p_);
        p_ = e;
        if (operatorWord(name))
            return true;
        // "TABLE->FIELD": the field of the named table, when the tables were given names.
        if (!names_.empty() && text_.substr(e).starts_with("->") && e + 2 < text_.size() && isNameChar(at(e + 2))) {
            std::size_t f = e + 2;
            while (f < text_.size() && isNameChar(at(f)))
                ++f;
            const std::string_view fieldRaw = text_.substr(e + 2, f - e - 2);
            checkLength(f - e - 2);
            p_ = f;
            const auto named = std::find(names_.begin(), names_.end(), name);
            if (named == names_.end())
                throw EOrvanto("Tabella \"" + AnsiString(raw) + "\" non trovata.");
            lookupField(fieldRaw, upperAscii(fieldRaw), static_cast<std::size_t>(named - names_.begin()));
            return true;
        }
        lookupField(raw, name);
        return true;
    }

    // Looks `name` up in every table in order, or only in table `only` when given.
    void lookupField(std::string_view raw, const AnsiString& name, std::optional<std::size_t> only = std::nullopt)
    {
        for (std::size_t t = 0; t < tables_.size(); ++t) {
            if (only && t != *only)
                continue;
            const TKTTable* table = tables_[t];
            if (!table || !table->DataFile)
                continue;
            const int n = KTFieldNumber(table, name);
            if (n < 1)
                continue;
            const TKTFieldDesc& f = table->DataFile->Fields[static_cast<std::size_t>(n - 1)];
            switch (f.Type) {
            case 'C': tok_.kind = Tok::FieldChar; break;
            case 'D': tok_.kind = Tok::FieldDate; break;
            case 'N': tok_.kind = Tok::FieldNum; break;
            default: throw EOrvanto("Tipo di campo non gestito.");
            }
            tok_.table = static_cast<int>(t);
            tok_.field = &f;
            return;
        }
        throw EOrvanto("Campo \"" + AnsiString(raw) + "\" non trovato.");
    }

    // ---- parser ----------------------------------------------------------------------------

    [[noreturn]] void expected(const char* tokenName) const { throw EKTExprSyntax(tokenName, tok_.pos); }

    bool isChar(char c) const { return tok_.kind == Tok::Char && tok_.ch == c; }

    void expectChar(char c)
    {
        if (!isChar(c))
            expected(AnsiString(1, c).c_str());
        advance();
    }

    bool startsString() const
    {
        switch (tok_.kind) {
        case Tok::ConstString:
        case Tok::Upper:
        case Tok::Left:
        case Tok::Right:
        case Tok::Str:
        case Tok::Dtos:
        case Tok::Trim:
        case Tok::Iif:
        case Tok::FieldChar: return true;
        case Tok::Char: return tok_.ch == '(';
        default: return false;
        }
    }

    // Guards the recursion of nested parentheses, functions and NOT.
    struct Nest {
        explicit Nest(TKTExprCompiler& c) : c_(c)
        {
            if (++c_.depth_ > maxNesting)
                throw EOrvanto("yyparse stack overflow");
        }
        ~Nest() { --c_.depth_; }
        Nest(const Nest&) = delete;
        Nest& operator=(const Nest&) = delete;
        TKTExprCompiler& c_;
    };

    // Either kind; `top` marks the top-level items, whose concatenation parts are recorded.
    Kind parseAny(SValue& v, bool top = false) { return parseChain(v, top, 0); }

    // The OR chain (level 0) over AND chains (level 1) over NOT-level operands. A string operand
    // ends the chain at once: it is only allowed as the whole of the expression.
    Kind parseChain(SValue& v, bool top, int level)
    {
        const auto operand = [&](SValue& x, bool isTop) {
            return level == 0 ? parseChain(x, isTop, 1) : parseAnyNot(x, isTop);
        };
        if (operand(v, top) == Kind::String)
            return Kind::String;
        const Tok op = level == 0 ? Tok::Or : Tok::And;
        while (tok_.kind == op) {
            advance();
            SValue r;
            requireLogical(operand(r, false));
            emit(level == 0 ? opOr : opAnd);
        }
        return Kind::Logical;
    }

    // In a logical-only place a string must have become the left side of a relation.
    void requireLogical(Kind k) const
    {
        if (k == Kind::String)
            expected("RELAT_OP");
    }

    void parseLExpr()
    {
        SValue v;
        requireLogical(parseAny(v));
    }

    void parseLNot()
    {
        SValue v;
        requireLogical(parseAnyNot(v, false));
    }

    Kind parseAnyNot(SValue& v, bool top)
    {
        if (tok_.kind == Tok::Not) {
            Nest n(*this);
            advance();
            parseLNot();
            emit(opNot);
            return Kind::Logical;
        }
        if (tok_.kind == Tok::True || tok_.kind == Tok::False) {
            emitLiteral(tok_.kind == Tok::True ? "S" : "N");
            advance();
            return Kind::Logical;
        }
        if (isChar('(')) {
            // A parenthesised expression of either kind; a string one may go on with '+' and
            // become one side of a relation.
            SValue inner;
            Kind k;
            {
                Nest n(*this);
                advance();
                k = parseAny(inner);
                expectChar(')');
            }
            if (k == Kind::Logical)
                return Kind::Logical;
            if (top)
                topPart(inner);
            v = parseSRest(inner, top);
        } else if (startsString()) {
            v = parseSExpr(top);
        } else {
            expected("CONST_STRING");
        }
        if (tok_.kind == Tok::RelOp) {
            parseRelation();
            return Kind::Logical;
        }
        return Kind::String;
    }

    // After the left side of a relation, at the operator.
    void parseRelation()
    {
        const int op = tok_.relop;
        advance();
        parseSExpr(false);
        if (op < 0 || op > 5)
            throw EOrvanto("Operatore non gestito.");
        emit(static_cast<unsigned char>(opEq + op));
    }

    SValue parseSExpr(bool top)
    {
        SValue v = parseSPrim();
        if (top)
            topPart(v);
        return parseSRest(v, top);
    }

    SValue parseSRest(SValue v, bool top)
    {
        while (isChar('+')) {
            advance();
            if (top)
                partStart();
            const SValue r = parseSPrim();
            if (top)
                topPart(r);
            emit(opConcat);
            v.width = std::min(v.width + r.width, maxWidth);
            v.fixed = v.fixed && r.fixed;
        }
        return v;
    }

    SValue parseSPrim()
    {
        SValue v;
        switch (tok_.kind) {
        case Tok::ConstString:
            emitLiteral(tok_.text);
            v.width = static_cast<int>(tok_.text.size());
            advance();
            return v;
        case Tok::FieldChar: {
            const Token t = tok_;
            Put_LSS_LNSS_Instr(opLoad, t, t.field->Offset, t.field->Offset + t.field->Length);
            v.width = t.field->Length;
            advance();
            return v;
        }
        case Tok::Upper:
        case Tok::Trim: {
            const unsigned char op = tok_.kind == Tok::Upper ? opUpper : opTrim;
            Nest n(*this);
            advance();
            v = parseSExpr(false);
            expectChar(')');
            emit(op);
            if (op == opTrim)
                v.fixed = false;
            return v;
        }
        case Tok::Left:
        case Tok::Right:
        case Tok::Str: return parseClip();
        case Tok::Dtos: {
            Nest n(*this);
            advance();
            if (tok_.kind == Tok::ConstDate) {
                emitLiteral(tok_.text);
                v.width = 8;
            } else if (tok_.kind == Tok::FieldDate) {
                Put_LSS_LNSS_Instr(opLoad, tok_, tok_.field->Offset, tok_.field->Offset + tok_.field->Length);
                v.width = tok_.field->Length;
            } else {
                expected("CONST_DATE");
            }
            advance();
            expectChar(')');
            return v;
        }
        case Tok::Iif: {
            Nest n(*this);
            advance();
            parseLExpr();
            expectChar(',');
            v = parseSExpr(false);
            expectChar(',');
            const SValue e = parseSExpr(false);
            v.fixed = v.fixed && e.fixed && e.width == v.width;
            expectChar(')');
            emit(opIif);
            return v;
        }
        default:
            if (isChar('(')) {
                Nest n(*this);
                advance();
                v = parseSExpr(false);
                expectChar(')');
                return v;
            }
            expected("CONST_STRING");
        }
    }

    // LEFT( charfield , n ), RIGHT( charfield , n ), STR( numfield , n ).
    SValue parseClip()
    {
        const Tok fn = tok_.kind;
        Nest n(*this);
        advance();
        const Tok want = fn == Tok::Str ? Tok::FieldNum : Tok::FieldChar;
        if (tok_.kind != want)
            expected(fn == Tok::Str ? "NOMECAMPONUM" : "NOMECAMPOCHAR");
        const Token field = tok_;
        const std::int32_t offset = field.field->Offset;
        const std::int32_t length = field.field->Length;
        std::size_t load = 0;
        if (fn != Tok::Str)
            load = Put_LSS_LNSS_Instr(opLoad, field, offset, offset + length);
        advance();
        expectChar(',');
        if (tok_.kind != Tok::ConstInt)
            expected("CONST_INT");
        const std::int32_t count = tok_.value;
        advance();
        expectChar(')');
        SValue v;
        if (fn == Tok::Left) {
            // LEFT and RIGHT narrow the load just emitted for their argument.
            v.width = std::min(count, length);
            narrow(load, offset, offset + v.width);
        } else if (fn == Tok::Right) {
            v.width = std::min(count, length);
            narrow(load, offset + length - v.width, offset + length);
        } else {
            if (count > length)
                throw EOrvanto("Lunghezza in STR() non consentita.");
            v.width = count;
            Put_LSS_LNSS_Instr(opLoadNum, field, offset + length - count, offset + length);
        }
        return v;
    }

    // ---- emitter ---------------------------------------------------------------------------

    void emit(unsigned char b) { code_.push_back(b); }

    void emitWord(std::int64_t w)
    {
        if (w < 0 || w > 0xFFFF)
            throw EOrvanto("Tipo di campo non gestito.");
        code_.push_back(static_cast<unsigned char>(w & 0xFF));
        code_.push_back(static_cast<unsigned char>(w >> 8));
    }

    void emitLiteral(std::string_view s)
    {
        emit(opLiteral);
        emitWord(static_cast<std::int64_t>(s.size()));
        code_.insert(code_.end(), s.begin(), s.end());
    }

    // A field load: the table index and the byte range [first, end) of its record buffer.
    // Returns the position of the instruction, for LEFT and RIGHT to narrow.
    std::size_t Put_LSS_LNSS_Instr(unsigned char op, const Token& field, std::int64_t first, std::int64_t end)
    {
        const std::size_t at = code_.size();
        emit(op);
        emitWord(field.table);
        emitWord(first);
        emitWord(end);
        lastField_ = field.field;
        partHasField_ = true;
        return at;
    }

    void narrow(std::size_t at, std::int64_t first, std::int64_t end)
    {
        code_.resize(at + 3);
        emitWord(first);
        emitWord(end);
    }

    // ---- key parts -------------------------------------------------------------------------

    void itemStart()
    {
        parts_.clear();
        lastField_ = nullptr;
        partStart();
    }

    void partStart() { partHasField_ = false; }

    // A top-level part of a concatenation: its key positions follow the previous part's.
    void topPart(const SValue& v)
    {
        TTagFieldsEle e;
        if (lastField_)
            e.FieldName = AnsiString(nameKey(std::string_view(lastField_->Name, strnlen(lastField_->Name, sizeof lastField_->Name))));
        const int width = v.fixed ? v.width : -1;
        if (parts_.empty())
            e.First = 1;
        else if (parts_.back().Last >= 0)
            e.First = parts_.back().Last + 1;
        e.Last = (e.First >= 0 && width >= 0) ? e.First + width - 1 : -1;
        e.WholeField = width >= 0 && partHasField_ && lastField_ && width == lastField_->Length;
        parts_.push_back(e);
    }

    std::string_view text_;
    std::vector<const TKTTable*> tables_;
    std::size_t p_ = 0;
    bool finalLineEndGiven_ = false;
    Token tok_;
    int depth_ = 0;
    std::vector<unsigned char> code_;
    bool logicalItem_ = false;
    // Key analysis state.
    TTagFieldsList parts_;
    const TKTFieldDesc* lastField_ = nullptr;
    bool partHasField_ = false;
    std::vector<AnsiString> names_; // upper case, by table index; empty: no "TABLE->" names
};

} // namespace

int KTCompileExpr(const TKTTable* table, const TArDATA4& related, std::string_view text,
                  std::span<unsigned char> code, int& codeLength)
{
    return KTCompileExpr(table, related, {}, text, code, codeLength);
}

int KTCompileExpr(const TKTTable* table, const TArDATA4& related, const std::vector<AnsiString>& tableNames,
                  std::string_view text, std::span<unsigned char> code, int& codeLength)
{
    codeLength = 0;
    TKTExprCompiler c(table, related, text, tableNames);
    if (c.emptyText())
        return -1;
    const int width = c.run();
    const std::vector<unsigned char>& out = c.code();
    if (out.size() > code.size())
        throw EOrvanto("Memoria insufficiente in KTCompileExpr.");
    std::copy(out.begin(), out.end(), code.begin());
    codeLength = static_cast<int>(out.size());
    return width;
}

int KTCompileExpr(const TKTTable* table, std::string_view text, std::span<unsigned char> code, int& codeLength)
{
    return KTCompileExpr(table, TArDATA4{}, text, code, codeLength);
}

int KTAnalyseKeyExpr(const TKTTable* table, std::string_view text, TTagFieldsList& parts)
{
    parts.clear();
    TKTExprCompiler c(table, TArDATA4{}, text);
    if (c.emptyText())
        return -1;
    const int width = c.run();
    if (c.hadLogicalItem())
        throw EOrvanto("Expression must be string!");
    parts = c.parts();
    return width;
}
