#pragma once

// xBase expressions: the compiler that turns an expression text (index keys and FOR conditions,
// filters of queries and address books) into p-code over one or more record buffers, the p-code
// machine that evaluates it, and the split of a key expression into its parts.
//
// P-code: a byte sequence of instructions, operands little-endian 16-bit unsigned.
//   1 table, first, end   push the bytes [first, end) of that table's record buffer
//   2 table, first, end   as 1, a trailing blank of the pushed text reads as '0' (numeric field)
//   3                     upper-case the top by the code page rule
//   4                     stop
//   5                     pop b, pop a, push a followed by b
//   6 length, bytes       push the literal
//   7 / 8 / 9            AND / OR / NOT of logical values ("S" true, "N" false)
//   10..15                compare a with b: = <> < <= > >=
//   21                    trim blanks, tabs, CR and LF on both sides
//   23                    pop else, pop then, pop condition; push the chosen branch

#include "Errors.h"
#include "KTTypes.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// Related tables of a compilation: table index 1, 2, ... in this order (0 is the main table).
using TArDATA4 = std::vector<TKTTable*>;

// Record buffers of an evaluation, one per table index.
using TArBuf = std::vector<std::span<const unsigned char>>;

// One part of a key expression split at its top-level concatenations.
struct TTagFieldsEle {
    AnsiString FieldName;   // the last field referenced so far (up to 10 characters)
    int First = -1;         // 1-based key position; -1 when not determinable
    int Last = -1;          // -1 when not determinable
    bool WholeField = false; // the part covers its field's full length
    bool operator==(const TTagFieldsEle&) const = default;
};
using TTagFieldsList = std::vector<TTagFieldsEle>;

// A syntax error of an expression text. The message names one token that the grammar accepts at
// `Position` (the byte offset of the token where parsing stopped).
class EKTExprSyntax : public EOrvanto {
public:
    EKTExprSyntax(const AnsiString& tokenName, std::size_t position)
        : EOrvanto(" \"" + tokenName + "\" expected"), TokenName(tokenName), Position(position)
    {
    }
    AnsiString TokenName;
    std::size_t Position;
};

namespace ktexpr {
// Instruction codes.
enum : unsigned char {
    opLoad = 1,
    opLoadNum = 2,
    opUpper = 3,
    opStop = 4,
    opConcat = 5,
    opLiteral = 6,
    opAnd = 7,
    opOr = 8,
    opNot = 9,
    opEq = 10,
    opNe = 11,
    opLt = 12,
    opLe = 13,
    opGt = 14,
    opGe = 15,
    opTrim = 21,
    opIif = 23,
};
constexpr std::size_t maxTokenLength = 255;
constexpr int maxNesting = 256;
constexpr std::size_t maxOperands = 32;
constexpr std::size_t scratchSize = 2048;
constexpr std::size_t maxResultLength = 1023;
constexpr int maxWidth = 255;
constexpr unsigned char codePageWindows1252 = 3;
} // namespace ktexpr

// Compiles `text` against `table` and then `related` (field names are looked up in that order).
// Writes the code to `code` and its length to `codeLength`. Returns the width of a string
// expression (at most 255), 0 for a logical expression, -1 for an empty text (no code).
// Failures are exceptions: EKTExprSyntax for syntax errors, EOrvanto otherwise.
int KTCompileExpr(const TKTTable* table, const TArDATA4& related, std::string_view text,
                  std::span<unsigned char> code, int& codeLength);
int KTCompileExpr(const TKTTable* table, std::string_view text, std::span<unsigned char> code,
                  int& codeLength);
// The same with a name for each table (`tableNames[0]` the main table's, then the related ones' in
// order): "NAME->FIELD" then reads FIELD of the table so named (any case), and a name that is none
// of them fails with "Tabella "NAME" non trovata.".
int KTCompileExpr(const TKTTable* table, const TArDATA4& related, const std::vector<AnsiString>& tableNames,
                  std::string_view text, std::span<unsigned char> code, int& codeLength);

// Splits a string expression over `table` into its key parts. Returns the width as the compiler
// does, -1 for an empty text; a logical expression fails with "Expression must be string!".
int KTAnalyseKeyExpr(const TKTTable* table, std::string_view text, TTagFieldsList& parts);

// Runs `code` with table index i bound to buffers[i] (one buffer: index 0). The single value left
// is returned in `result`, up to its first NUL and at most 1023 characters; empty code gives an
// empty result.
void KTEvalExpr(int codePageMark, const TArBuf& buffers, std::span<const unsigned char> code,
                AnsiString& result);
void KTEvalExpr(int codePageMark, std::span<const unsigned char> recordBuffer,
                std::span<const unsigned char> code, AnsiString& result);

// Upper case by the code page mark: 3 (Windows-1252) also folds the accented letters 224-254
// except 247, and 255 becomes 159; any other mark folds ASCII letters only.
void KTUpperCP(int codePageMark, unsigned char* data, std::size_t length);
[[nodiscard]] AnsiString KTUpperCP(int codePageMark, std::string_view text);

// The text without leading and trailing blanks, tabs, CR and LF.
[[nodiscard]] AnsiString KTTrimBoth(std::string_view text);
