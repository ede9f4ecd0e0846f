/*
 * Tests the expression compiler, the p-code evaluator, the upper-case and trim helpers and the
 * splitting of key expressions into parts. Most cases are rows of parameter tables: a test
 * compiles the row's text against the in-memory customer table and compares the code, the
 * evaluated result, the error or the key parts. Evaluation is also fed hand-made code, which
 * reaches checks that compiled text does not trigger. Each test builds its own tables, so no
 * record contents carry over from one case to another.
 */
#include "ExprFixtures.h"
#include "KTExpr.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <regex>

using namespace orv::test;
using namespace ktexpr;

// Shows a key part in failure messages, for example {NOME 2..41 whole}. It stands outside the
// unnamed namespace because gtest finds PrintTo by argument-dependent lookup.
void PrintTo(const TTagFieldsEle& e, std::ostream* os)
{
    *os << "{" << e.FieldName << " " << e.First << ".." << e.Last << (e.WholeField ? " whole}" : "}");
}

namespace {

// COD C1 @1, CLINOME C30 @2, CLIDATA D8 @32, NUMERO N5 @40, FLAG C1 @45, FLAGL L1 @46,
// NOTE M10 @47, NOME C40 @57.
std::unique_ptr<MemTable> clienti()
{
    return std::make_unique<MemTable>(std::initializer_list<orv::test::FieldDef>{
        {"COD", 'C', 1}, {"CLINOME", 'C', 30}, {"CLIDATA", 'D', 8}, {"NUMERO", 'N', 5},
        {"FLAG", 'C', 1}, {"FLAGL", 'L', 1}, {"NOTE", 'M', 10}, {"NOME", 'C', 40}});
}

// RCOD C3 @1, COD C2 @4: COD is found in the main table first.
std::unique_ptr<MemTable> related()
{
    // COD exists in both tables but with different offsets and lengths, so the emitted load tells
    // which one was picked: 0, 1, 2 for the main table, 1, 4, 6 for this one.
    return std::make_unique<MemTable>(std::initializer_list<orv::test::FieldDef>{{"RCOD", 'C', 3}, {"COD", 'C', 2}});
}

// Takes ints so that cases can list bytes above 127; such values in a braced list of char would be
// a narrowing error where char is signed.
std::string bytes(std::initializer_list<int> list)
{
    std::string s;
    for (int b : list)
        s.push_back(static_cast<char>(b));
    return s;
}

// ---- compilation ------------------------------------------------------------------------------

struct CompileCase {
    // Becomes part of the gtest test name, so it must be unique within its table and hold only
    // letters, digits and underscores.
    const char* name;
    std::string text;
    Code code;
    // Width of the result in characters: 0 for a logical expression, -1 when the text holds no
    // expression.
    int width;
};

class ExprCompile : public ::testing::TestWithParam<CompileCase> {};

TEST_P(ExprCompile, EmitsCodeAndWidth)
{
    const CompileCase& c = GetParam();
    auto main = clienti();
    auto rel = related();
    // The related table is passed for every case and gets table number 1; the main table is number
    // 0.
    const Compiled out = compile(main->table(), c.text, {rel->table()});
    EXPECT_EQ(out.code, c.code);
    EXPECT_EQ(out.width, c.width);
}

// Ranges are cut at compile time: CLINOME occupies 2..32 with an exclusive end, so
// RIGHT(CLINOME,4) loads 28..32 and LEFT(CLINOME,50) stays at the whole field. Operators follow
// their operands, AND binds tighter than OR, and a relation is applied after the concatenations on
// either side. The width is an upper bound taken from the field lengths: TRIM does not reduce it,
// IIF takes that of its first branch, and seven times NOME would be 280 but is capped at 255. Two
// expressions side by side both emit code, and the width is that of the last.
INSTANTIATE_TEST_SUITE_P(Cases, ExprCompile, ::testing::Values(
    CompileCase{"upper_concat_dtos", "UPPER(CLINOME)+DTOS(CLIDATA)",
                load(0, 2, 32) + Code{opUpper} + load(0, 32, 40) + Code{opConcat}, 38},
    CompileCase{"left_longer_than_field", "LEFT(CLINOME,50)", load(0, 2, 32), 30},
    CompileCase{"left_narrows", "left(clinome,5)", load(0, 2, 7), 5},
    CompileCase{"right_narrows", "RIGHT(CLINOME,4)", load(0, 28, 32), 4},
    CompileCase{"right_longer_than_field", "RIGHT(CLINOME,31)", load(0, 2, 32), 30},
    CompileCase{"str_rightmost", "STR(NUMERO,3)", load(0, 42, 45, opLoadNum), 3},
    CompileCase{"str_whole", "STR(NUMERO,5)", load(0, 40, 45, opLoadNum), 5},
    CompileCase{"and_not", "cod = 'A' .and. .not. flag = 'S'",
                load(0, 1, 2) + literal("A") + Code{opEq} + load(0, 45, 46) + literal("S") + Code{opEq}
                    + Code{opNot, opAnd}, 0},
    CompileCase{"relation_looser_than_concat", "COD = 'x'+'y'",
                load(0, 1, 2) + literal("x") + literal("y") + Code{opConcat, opEq}, 0},
    CompileCase{"field_with_itself", "COD+COD", load(0, 1, 2) + load(0, 1, 2) + Code{opConcat}, 2},
    CompileCase{"relation_with_line_end", "COD<>'A'\n", load(0, 1, 2) + literal("A") + Code{opNe}, 0},
    CompileCase{"relation_operators", "COD#'A' OR COD<='B' and COD>='C' Or COD<'D' aNd COD>'E'",
                load(0, 1, 2) + literal("A") + Code{opNe} + load(0, 1, 2) + literal("B") + Code{opLe}
                    + load(0, 1, 2) + literal("C") + Code{opGe} + Code{opAnd} + Code{opOr} + load(0, 1, 2)
                    + literal("D") + Code{opLt} + load(0, 1, 2) + literal("E") + Code{opGt} + Code{opAnd}
                    + Code{opOr}, 0},
    CompileCase{"unknown_dotted_word", "COD .XYZ. + 'a'", load(0, 1, 2) + literal("a") + Code{opConcat}, 2},
    CompileCase{"related_table", "RCOD+COD", load(1, 1, 4) + load(0, 1, 2) + Code{opConcat}, 4},
    CompileCase{"date_constant", "DTOS({31/12/1999})", literal("19991231"), 8},
    CompileCase{"empty_dates", "DTOS({})+DTOS({ })+DTOS({/})",
                literal("        ") + literal("        ") + Code{opConcat} + literal("        ") + Code{opConcat}, 24},
    CompileCase{"quotes_inside_quotes", "\"l'uno\"+'\"'", literal("l'uno") + literal("\"") + Code{opConcat}, 6},
    CompileCase{"trim_and_alltrim", "TRIM(COD)+ALLTRIM(NOME)",
                load(0, 1, 2) + Code{opTrim} + load(0, 57, 97) + Code{opTrim, opConcat}, 41},
    CompileCase{"iif_first_branch_width", "IIF(COD='A',CLINOME,'x')",
                load(0, 1, 2) + literal("A") + Code{opEq} + load(0, 2, 32) + literal("x") + Code{opIif}, 30},
    CompileCase{"parenthesised_logical", "(COD='A' .OR. .F.) AND NOT (.T.)",
                load(0, 1, 2) + literal("A") + Code{opEq} + literal("N") + Code{opOr} + literal("S") + Code{opNot}
                    + Code{opAnd}, 0},
    CompileCase{"parenthesised_left_side", "(COD+'a')+'b' = NOME",
                load(0, 1, 2) + literal("a") + Code{opConcat} + literal("b") + Code{opConcat} + load(0, 57, 97)
                    + Code{opEq}, 0},
    CompileCase{"true_value", ".t.", literal("S"), 0},
    CompileCase{"width_capped", "NOME+NOME+NOME+NOME+NOME+NOME+NOME",
                load(0, 57, 97) + load(0, 57, 97) + Code{opConcat} + load(0, 57, 97) + Code{opConcat}
                    + load(0, 57, 97) + Code{opConcat} + load(0, 57, 97) + Code{opConcat} + load(0, 57, 97)
                    + Code{opConcat} + load(0, 57, 97) + Code{opConcat}, 255},
    CompileCase{"two_expressions", "COD NOME", load(0, 1, 2) + load(0, 57, 97), 40},
    CompileCase{"blank_text", "  \n", Code{}, -1},
    CompileCase{"empty_text", "", Code{}, -1},
    CompileCase{"text_ends_at_nul", std::string("COD\0+NOME", 9), load(0, 1, 2), 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- evaluation -------------------------------------------------------------------------------

struct EvalCase {
    const char* name;
    std::string text;
    // Fields not listed here keep the blanks the table was created with.
    std::vector<std::pair<const char*, std::string>> fields;
    // Selects the upper-case rule: with 3 accented Windows-1252 letters are folded too, with 0
    // only a to z.
    int mark;
    std::string expected;
};

class ExprEval : public ::testing::TestWithParam<EvalCase> {};

TEST_P(ExprEval, GivesResult)
{
    const EvalCase& c = GetParam();
    auto t = clienti();
    for (const auto& [name, value] : c.fields)
        t->put(name, value);
    const Compiled code = compile(t->table(), c.text);
    // A value that no case expects, so an evaluation that leaves the result untouched is noticed.
    AnsiString result = "stale";
    KTEvalExpr(c.mark, t->record(), code.code, result);
    EXPECT_EQ(result, c.expected);
}

// Logical results come back as the text S or N. Comparison does not ignore padding: CLINOME
// holding xy is loaded as 30 characters and differs from 'xy' until TRIM removes the blanks. It
// does stop at a NUL, so AB, NUL, CD equals 'AB'. STR takes the rightmost characters and turns a
// trailing blank into a zero: NUMERO holds two blanks, 12 and a blank, STR(NUMERO,3) loads 12 and
// the blank, and the result is 120. An empty number gives blanks with a single 0 at the end.
INSTANTIATE_TEST_SUITE_P(Cases, ExprEval, ::testing::Values(
    EvalCase{"upper_windows_1252", "TRIM(UPPER(NOME))", {{"NOME", bytes({'a', 'z', 224, 240, 246, 247, 248, 254, 255, 159, 'M'})}},
             3, bytes({'A', 'Z', 192, 208, 214, 247, 216, 222, 159, 159, 'M'})},
    EvalCase{"upper_ascii_rule", "TRIM(UPPER(NOME))", {{"NOME", bytes({'a', 'z', 224, 247, 254, 255, '{'})}},
             0, bytes({'A', 'Z', 224, 247, 254, 255, '{'})},
    EvalCase{"trim_blanks_tabs_cr_lf", "'<'+TRIM(NOME)+'>'", {{"NOME", " \t\r\nab c\n\r\t"}}, 3, "<ab c>"},
    EvalCase{"trim_all_blank", "'<'+ALLTRIM(NOME)+'>'", {}, 3, "<>"},
    EvalCase{"iif_then", "IIF(COD='A','si','no')", {{"COD", "A"}}, 3, "si"},
    EvalCase{"iif_else", "IIF(COD='A','si','no')", {{"COD", "B"}}, 3, "no"},
    EvalCase{"str_trailing_blank_reads_zero", "STR(NUMERO,3)", {{"NUMERO", "  12 "}}, 3, "120"},
    EvalCase{"str_empty_number", "STR(NUMERO,5)", {}, 3, "    0"},
    EvalCase{"str_plain", "STR(NUMERO,4)", {{"NUMERO", "  123"}}, 3, " 123"},
    EvalCase{"compare_stops_at_nul", "CLINOME = 'AB'", {{"CLINOME", std::string("AB\0CD", 5)}}, 3, "S"},
    EvalCase{"compare_longer_is_greater", "CLINOME > 'ABC'", {{"CLINOME", "ABC"}}, 3, "S"},
    EvalCase{"compare_unsigned", "COD > 'Z'", {{"COD", bytes({200})}}, 3, "S"},
    EvalCase{"compare_literal_with_nul", "'AB' = COD+'B'", {{"COD", "A"}}, 3, "S"},
    EvalCase{"relation_with_concat", "CLINOME = 'x'+'y'", {{"CLINOME", "xy"}}, 3, "N"},
    EvalCase{"relation_with_trimmed_concat", "TRIM(CLINOME) = 'x'+'y'", {{"CLINOME", "xy"}}, 3, "S"},
    EvalCase{"and_false", "COD='A' .AND. FLAG='S'", {{"COD", "A"}, {"FLAG", "N"}}, 3, "N"},
    EvalCase{"or_true", "COD='A' .OR. FLAG='S'", {{"COD", "A"}, {"FLAG", "N"}}, 3, "S"},
    EvalCase{"not_precedence", "COD = 'A' .and. .not. FLAG = 'S'", {{"COD", "A"}, {"FLAG", "N"}}, 3, "S"},
    EvalCase{"field_with_itself", "COD+COD", {{"COD", "Q"}}, 3, "QQ"},
    EvalCase{"left_and_right", "LEFT(CLINOME,2)+RIGHT(NOME,3)", {{"CLINOME", "ROSSI"}, {"NOME", std::string(37, 'x') + "END"}},
             3, "ROEND"},
    EvalCase{"dtos_field", "DTOS(CLIDATA)+DTOS({05/04/2003})", {{"CLIDATA", "19991231"}}, 3, "1999123120030405"},
    EvalCase{"result_ends_at_nul", "TRIM(CLINOME)", {{"CLINOME", std::string("AB\0CD", 5)}}, 3, "AB"}),
    [](const auto& info) { return std::string(info.param.name); });

// No code at all is accepted, which matches what the compiler emits for blank text. Code that runs
// but leaves no value, such as a lone opStop, is an error instead.
TEST(ExprEval, EmptyCodeGivesEmptyResult)
{
    AnsiString result = "stale";
    const std::vector<unsigned char> buffer(10, ' ');
    KTEvalExpr(3, buffer, {}, result);
    EXPECT_EQ(result, "");
}

TEST(ExprEval, StopEndsExecution)
{
    AnsiString result;
    const std::vector<unsigned char> buffer(10, ' ');
    // 99 is not a valid instruction, so running on past opStop would throw.
    KTEvalExpr(3, buffer, literal("a") + Code{opStop, 99}, result);
    EXPECT_EQ(result, "a");
}

// Both records hold a COD value, M and zz. Since the name is resolved in the main table first, the
// result must end in M; zz would mean that the wrong buffer or field was read.
TEST(ExprEval, RelatedTablesReadTheirOwnBuffers)
{
    auto main = clienti();
    auto rel = related();
    main->put("COD", "M");
    rel->put("RCOD", "R12");
    rel->put("COD", "zz");
    const Compiled code = compile(main->table(), "RCOD+COD", {rel->table()});
    AnsiString result;
    // The buffers must be in the order of the table numbers in the code: main first, then the
    // related ones.
    KTEvalExpr(3, TArBuf{main->record(), rel->record()}, code.code, result);
    EXPECT_EQ(result, "R12M");
}

TEST(ExprEval, ResultIsCutAt1023Characters)
{
    // 51 loads of a 40-character field: 2040 bytes fit the scratch area, the result is cut.
    auto t = clienti();
    t->put("NOME", std::string(40, 'n'));
    std::string text = "NOME";
    // Each concatenation is emitted right after its second operand, so the chain never has more
    // than two values on the operand stack, and only the text size is put under strain.
    for (int i = 1; i < 51; ++i)
        text += "+NOME";
    const Compiled code = compile(t->table(), text);
    // The declared width stops at 255 although the evaluated text is longer.
    EXPECT_EQ(code.width, 255);
    AnsiString result;
    KTEvalExpr(3, t->record(), code.code, result);
    EXPECT_EQ(result, std::string(1023, 'n'));
}

// Goes through all 256 byte values and works out the expected result independently of the tested
// function. Marks 0 and 1 must fold only a to z; mark 3 also folds 224 to 254 by subtracting 32.
TEST(KTUpperCP, FoldsEveryByteByTheRuleOfItsMark)
{
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // never end.
    for (int b = 0; b < 256; ++b) {
        const auto c = static_cast<unsigned char>(b);
        const unsigned char ascii = (c >= 'a' && c <= 'z') ? c - 32 : c;
        unsigned char cp1252 = ascii;
        // 247 is the division sign, which sits among the letters but has no upper case.
        if (c >= 224 && c <= 254 && c != 247)
            cp1252 = c - 32;
        // The capital of 255 is at 159 in Windows-1252, outside the regular distance of 32.
        if (c == 255)
            cp1252 = 159;
        const std::string in(1, static_cast<char>(c));
        EXPECT_EQ(KTUpperCP(3, in), std::string(1, static_cast<char>(cp1252))) << b;
        EXPECT_EQ(KTUpperCP(0, in), std::string(1, static_cast<char>(ascii))) << b;
        EXPECT_EQ(KTUpperCP(1, in), std::string(1, static_cast<char>(ascii))) << b;
    }
}

TEST(KTTrimBoth, RemovesBlanksTabsCrLfOnBothSides)
{
    // Only the ends are trimmed; the blank and tab between a and b stay.
    EXPECT_EQ(KTTrimBoth(" \t\r\n a \tb \n\r\t "), "a \tb");
    EXPECT_EQ(KTTrimBoth(" \t\r\n"), "");
    // Vertical tab and form feed are not in the trimmed set, so a general whitespace test such as
    // isspace would break this.
    EXPECT_EQ(KTTrimBoth("\va\f"), "\va\f");
}

// ---- failures ---------------------------------------------------------------------------------

std::string repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

std::string joined(const std::string& s, const std::string& sep, int n)
{
    // The first copy is placed before the loop, so n copies get n - 1 separators; with n below 1
    // there is still one copy.
    std::string out = s;
    for (int i = 1; i < n; ++i)
        out += sep + s;
    return out;
}

// Tells which step of a case has to fail. For a Compile case, returning from compile() is already
// a test failure.
enum class Stage { Compile, Eval };

struct ErrorCase {
    const char* name;
    std::string text;
    Stage stage;
    std::string message;
    // Size of the code buffer offered to the compiler; a case lowers it to provoke the overflow
    // error.
    std::size_t capacity = 4096;
};

class ExprError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ExprError, FailsWithItsMessage)
{
    const ErrorCase& c = GetParam();
    auto t = clienti();
    try {
        const Compiled code = compile(t->table(), c.text, {}, c.capacity);
        ASSERT_EQ(c.stage, Stage::Eval) << "compiled";
        AnsiString result;
        KTEvalExpr(3, t->record(), code.code, result);
        FAIL() << "evaluated to " << result;
    } catch (const EKTExprSyntax& e) {
        // These cases are about errors with a message of their own; syntax errors are covered by
        // ExprSyntax.
        FAIL() << "syntax error " << e.what();
    } catch (const EOrvanto& e) {
        EXPECT_EQ(e.message(), c.message);
    }
}

// Several rows sit on either side of a limit. 32 values fit the operand stack, and the run then
// fails because more than one is left; the 33rd push overflows. 52 times NOME is 2080 bytes and
// overflows the scratch area, while the 51 of the evaluation test, 2040 bytes, fit. A word of 255
// characters is scanned and merely not found as a field, one of 300 overflows the scanner. 40
// times COD needs 40 loads of 7 bytes plus 39 concatenations, 319 bytes, too many for a buffer of
// 256.
INSTANTIATE_TEST_SUITE_P(Cases, ExprError, ::testing::Values(
    ErrorCase{"unknown_field", "COD+XYZ", Stage::Compile, "Campo \"XYZ\" non trovato."},
    ErrorCase{"underscore_is_no_name_character", "CLI_NOME", Stage::Compile, "Campo \"CLI\" non trovato."},
    ErrorCase{"logical_field", "FLAGL = 'T'", Stage::Compile, "Tipo di campo non gestito."},
    ErrorCase{"memo_field", "UPPER(NOTE)", Stage::Compile, "Tipo di campo non gestito."},
    ErrorCase{"str_longer_than_field", "STR(NUMERO,6)", Stage::Compile, "Lunghezza in STR() non consentita."},
    ErrorCase{"two_expressions_side_by_side", "COD NOME", Stage::Eval, "Errore di esecuzione p-code."},
    ErrorCase{"thirty_two_values_left", joined("COD", " ", 32), Stage::Eval, "Errore di esecuzione p-code."},
    ErrorCase{"thirty_third_push", joined("COD", " ", 33), Stage::Eval, "Operand stack overflow."},
    ErrorCase{"scratch_area_overflow", joined("NOME", "+", 52), Stage::Eval, "Memoria insufficiente in KTEvalExpr."},
    ErrorCase{"word_of_300_characters", std::string(300, 'A'), Stage::Compile, "LEXLIB ERROR: yytext overflow"},
    ErrorCase{"word_of_255_characters", std::string(255, 'A'), Stage::Compile,
              "Campo \"" + std::string(255, 'A') + "\" non trovato."},
    ErrorCase{"string_of_300_characters", "'" + std::string(298, 's') + "'", Stage::Compile,
              "LEXLIB ERROR: yytext overflow"},
    ErrorCase{"number_of_300_digits", "LEFT(COD," + std::string(300, '1') + ")", Stage::Compile,
              "LEXLIB ERROR: yytext overflow"},
    ErrorCase{"ignored_dotted_word_of_300_characters", "." + std::string(300, 'X') + ".", Stage::Compile,
              "LEXLIB ERROR: yytext overflow"},
    ErrorCase{"too_deep_parentheses", repeat("(", 257) + "COD" + repeat(")", 257), Stage::Compile,
              "yyparse stack overflow"},
    ErrorCase{"too_deep_functions", repeat("UPPER(", 300) + "COD" + repeat(")", 300), Stage::Compile,
              "yyparse stack overflow"},
    ErrorCase{"too_deep_not", repeat(".NOT. ", 300) + ".T.", Stage::Compile, "yyparse stack overflow"},
    ErrorCase{"code_longer_than_tag_buffer", joined("COD", "+", 40), Stage::Compile,
              "Memoria insufficiente in KTCompileExpr.", 256}),
    [](const auto& info) { return std::string(info.param.name); });

// The accepted side of the parenthesis limit, where 257 levels fail. Parentheses emit no code
// themselves, so only the load of COD remains.
TEST(ExprError, NestingUpToTheLimitCompiles)
{
    auto t = clienti();
    const Compiled c = compile(t->table(), repeat("(", 256) + "COD" + repeat(")", 256));
    EXPECT_EQ(c.code, load(0, 1, 2));
}

struct CodeCase {
    const char* name;
    Code code;
    std::string message;
};

class ExprBadCode : public ::testing::TestWithParam<CodeCase> {};

// Runs hand-made p-code that must end in an error with the expected message instead of a value.
// The buffer is 20 bytes long, and the load cases are chosen around that size.
TEST_P(ExprBadCode, IsRefusedWithoutReadingOutside)
{
    const CodeCase& c = GetParam();
    const std::vector<unsigned char> buffer(20, 'b');
    AnsiString result;
    try {
        KTEvalExpr(3, buffer, c.code, result);
        FAIL() << "evaluated to " << result;
    } catch (const EOrvanto& e) {
        EXPECT_EQ(e.message(), c.message);
    }
}

// The load end is exclusive, so 21 is one byte beyond a buffer of 20. A load takes 7 bytes with
// its operands, and the truncated one stops after 5. The literal announces 10 characters but only
// one follows. Table 1 does not exist when a single buffer is passed. IIF needs a condition and
// two branches, so two values underflow the stack. A lone opStop is valid code but leaves no
// result to return.
INSTANTIATE_TEST_SUITE_P(Cases, ExprBadCode, ::testing::Values(
    CodeCase{"unknown_instruction", Code{99}, "Codice istruzione non valido."},
    CodeCase{"load_truncated", Code{opLoad, 0, 0, 1, 0}, "Codice istruzione non valido."},
    CodeCase{"load_past_buffer", load(0, 10, 21), "Codice istruzione non valido."},
    CodeCase{"load_from_missing_table", load(1, 0, 1), "Codice istruzione non valido."},
    CodeCase{"load_inverted_range", load(0, 5, 3, opLoadNum), "Codice istruzione non valido."},
    CodeCase{"literal_past_code", Code{opLiteral, 10, 0, 'a'}, "Codice istruzione non valido."},
    CodeCase{"pop_from_empty_stack", Code{opConcat}, "Operand stack underflow."},
    CodeCase{"iif_without_condition", literal("a") + literal("b") + Code{opIif}, "Operand stack underflow."},
    CodeCase{"nothing_left", Code{opStop}, "Errore di esecuzione p-code."}),
    [](const auto& info) { return std::string(info.param.name); });

// Counterpart of load_past_buffer: an end equal to the buffer size is still inside, and the last
// two bytes are read.
TEST(ExprBadCode, LoadFitsItsBufferExactly)
{
    const std::vector<unsigned char> buffer(20, 'b');
    AnsiString result;
    KTEvalExpr(3, buffer, load(0, 18, 20), result);
    EXPECT_EQ(result, "bb");
}

// ---- syntax errors ----------------------------------------------------------------------------

// A text the scanner turns into the named token, for checking that the token is acceptable.
std::optional<std::string> sampleOf(const std::string& token)
{
    // Keys are the token names as the parser reports them. A single character token appears as
    // itself, except the line end, which is reported by its code 10.
    static const std::map<std::string, std::string> samples = {
        {"CONST_STRING", "'s'"}, {"CONST_DATE", "{01/02/2003}"}, {"CONST_INT", "5"}, {"AND_OP", ".AND."},
        {"OR_OP", ".OR."}, {"RELAT_OP", "="}, {"NOMECAMPOCHAR", "COD"}, {"NOMECAMPODATE", "CLIDATA"},
        {"NOMECAMPONUM", "NUMERO"}, {")", ")"}, {",", ","}, {"+", "+"}, {"10", "\n"}};
    const auto it = samples.find(token);
    if (it == samples.end())
        return std::nullopt;
    return it->second;
}

struct SyntaxCase {
    const char* name;
    std::string text;
    std::size_t position; // where parsing stops
};

class ExprSyntax : public ::testing::TestWithParam<SyntaxCase> {};

// Checks the error for its form and position, then tests whether the hint is true: the text up to
// the stopping point is compiled again with a sample of the named token added. The test does not
// fix which token is named, only that the parser accepts it there.
TEST_P(ExprSyntax, NamesAnAcceptableToken)
{
    const SyntaxCase& c = GetParam();
    auto t = clienti();
    std::string token;
    try {
        compile(t->table(), c.text);
        FAIL() << "compiled";
    } catch (const EKTExprSyntax& e) {
        EXPECT_TRUE(std::regex_match(e.message(), std::regex(" \"[^\"]+\" expected"))) << e.message();
        EXPECT_EQ(e.message(), " \"" + e.TokenName + "\" expected");
        EXPECT_EQ(e.Position, c.position) << e.message();
        token = e.TokenName;
    }
    const std::optional<std::string> sample = sampleOf(token);
    ASSERT_TRUE(sample) << token;
    // The named token put where parsing stopped must get past that point.
    const std::string retry = c.text.substr(0, c.position) + " " + *sample;
    try {
        compile(t->table(), retry);
    } catch (const EKTExprSyntax& e) {
        // The sample itself starts at position + 1, so an error at that place would mean that the
        // named token was refused. A later error is fine, since the retried text is often
        // incomplete.
        EXPECT_GT(e.Position, c.position + 1) << token << " refused in: " << retry;
    } catch (const EOrvanto&) {
        // A failure other than a syntax error comes after parsing went on.
    }
}

// Positions count from 0 and give the start of the token that could not be accepted, or the text
// length when the text ends too early, as with UPPER(COD at 9. In FOO(COD) the error is at the
// closing parenthesis: the opening one was skipped together with the unknown name, so nothing is
// left to close. IIF(COD, is refused only at the comma, because COD could still have begun a
// relation. A line end closes the expression, so an operator after it is refused.
INSTANTIATE_TEST_SUITE_P(Cases, ExprSyntax, ::testing::Values(
    SyntaxCase{"unknown_function_is_skipped", "FOO(COD)", 7},
    SyntaxCase{"len_has_no_rule", "LEN(NOME)", 0},
    SyntaxCase{"date_field_in_relation", "CLIDATA = '20200101'", 0},
    SyntaxCase{"date_field_on_the_right", "COD = CLIDATA", 6},
    SyntaxCase{"numeric_field_alone", "NUMERO", 0},
    SyntaxCase{"relations_do_not_chain", "COD = 'A' = 'B'", 10},
    SyntaxCase{"missing_closing_parenthesis", "(COD = 'A'", 10},
    SyntaxCase{"unclosed_function", "UPPER(COD", 9},
    SyntaxCase{"left_of_date_field", "LEFT(CLIDATA,3)", 5},
    SyntaxCase{"str_of_character_field", "STR(COD,1)", 4},
    SyntaxCase{"left_without_comma", "LEFT(COD 3)", 9},
    SyntaxCase{"left_without_count", "LEFT(COD,)", 9},
    SyntaxCase{"count_out_of_range", "LEFT(COD,99999999999)", 9},
    SyntaxCase{"dtos_of_character_field", "DTOS(COD)", 5},
    SyntaxCase{"iif_condition_not_logical", "IIF(COD,'a','b')", 7},
    SyntaxCase{"iif_missing_branch", "IIF(COD='A','a')", 15},
    SyntaxCase{"relation_with_logical", "COD = .T.", 6},
    SyntaxCase{"logical_concatenated", ".T. + COD", 4},
    SyntaxCase{"not_of_string", "NOT COD", 7},
    SyntaxCase{"not_of_parenthesised_string", ".NOT. (COD+'a') .AND. .T.", 16},
    SyntaxCase{"logical_then_string", "COD = 'A' 'B'", 10},
    SyntaxCase{"string_then_and", "COD .AND. FLAG = 'S'", 4},
    SyntaxCase{"parenthesised_logical_in_relation", "'x' = (COD = 'A')", 11},
    SyntaxCase{"unterminated_quote", "'abc", 0},
    SyntaxCase{"dangling_plus", "COD + ", 6},
    SyntaxCase{"tab_is_a_character_token", "COD\t= 'A'", 3},
    SyntaxCase{"closing_parenthesis_alone", ")", 0},
    SyntaxCase{"relation_then_line_end_then_operator", "COD = 'A'\n.AND. .T.", 10}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- key analysis -----------------------------------------------------------------------------

struct KeyCase {
    const char* name;
    std::string text;
    int width;
    // Expected parts in key order; First and Last are positions in the key, counted from 1 and
    // both inclusive.
    TTagFieldsList parts;
};


class ExprKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ExprKey, SplitsIntoParts)
{
    const KeyCase& c = GetParam();
    auto t = clienti();
    // Starts with an entry that no case expects, so the analysis must replace the list and not
    // append to it; empty text must clear it.
    TTagFieldsList parts{{"stale", 9, 9, true}};
    EXPECT_EQ(KTAnalyseKeyExpr(t->table(), c.text, parts), c.width);
    EXPECT_EQ(parts, c.parts);
}

// Positions add up the part widths: FLAG takes 1, so LEFT(NOME,10) covers 2 to 11 and COD lands on
// 12. After TRIM the length depends on the data, so that part has Last -1 and the following ones
// have -1 for both ends, while the width still counts the full 40 characters. A literal takes up
// its position but names the field before it and is never whole. A parenthesised concatenation
// counts as one part, under its last field's name.
INSTANTIATE_TEST_SUITE_P(Cases, ExprKey, ::testing::Values(
    KeyCase{"flag_and_upper_name", "FLAG+UPPER(NOME)", 41, {{"FLAG", 1, 1, true}, {"NOME", 2, 41, true}}},
    KeyCase{"left_is_a_part", "FLAG+LEFT(NOME,10)+COD", 12,
            {{"FLAG", 1, 1, true}, {"NOME", 2, 11, false}, {"COD", 12, 12, true}}},
    KeyCase{"str_and_dtos", "STR(NUMERO,5)+DTOS(CLIDATA)", 13, {{"NUMERO", 1, 5, true}, {"CLIDATA", 6, 13, true}}},
    KeyCase{"trimmed_part_hides_later_positions", "FLAG+TRIM(NOME)+COD", 42,
            {{"FLAG", 1, 1, true}, {"NOME", 2, -1, false}, {"COD", -1, -1, true}}},
    KeyCase{"literal_part_covers_no_field", "FLAG+'x'+COD", 3,
            {{"FLAG", 1, 1, true}, {"FLAG", 2, 2, false}, {"COD", 3, 3, true}}},
    KeyCase{"parenthesised_concatenation_is_one_part", "(FLAG+COD)+NOME", 42,
            {{"COD", 1, 2, false}, {"NOME", 3, 42, true}}},
    KeyCase{"empty_text", "", -1, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The text is a valid relation that the compiler accepts, so the refusal comes from the key
// analysis, which takes only character results.
TEST(ExprKey, LogicalExpressionIsRefused)
{
    auto t = clienti();
    TTagFieldsList parts;
    try {
        KTAnalyseKeyExpr(t->table(), "FLAG = ' '", parts);
        FAIL() << "analysed";
    } catch (const EOrvanto& e) {
        EXPECT_EQ(e.message(), "Expression must be string!");
    }
}

} // namespace
