#include "SearchMsg.h"

#include "BFSMsg.h"
#include "IdMessage.h"
#include "MissingTool.h"
#include "MySqlBoundBlobs.h"
#include "MySqlLayer.h"
#include "OutgoingMail.h"
#include "RunProgram.h"
#include "SourcePath.h"
#include "SqlLiterals.h"
#include "TempHome.h"
#include "TestClient.h"
#include "TestDatabase.h"
#include "Waits.h"
#include "Win1252.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace orv::mainwin;

namespace {

// One stored message of the text search: the text it holds and the form that text is written in.
struct StoredForm {
    std::string text;
    std::string form;
};

// Lines of a tab-separated file written by the producer.
std::vector<std::vector<std::string>> tabLines(const std::filesystem::path& file)
{
    std::vector<std::vector<std::string>> lines;
    std::ifstream in(file, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream cut(line);
        for (std::string field; std::getline(cut, field, '\t');)
            fields.push_back(field);
        lines.push_back(std::move(fields));
    }
    return lines;
}

// Short texts, each stored as a message in every form Python's mail library writes (8-bit
// Windows-1252 and UTF-8, quoted-printable of ISO-8859-1 and UTF-8 with either case of digits, HTML
// references by name, decimal and hexadecimal) and in the two our own writer writes (a new message
// in Windows-1252 and a UTF-8 one: quoted-printable text and HTML). The messages go into MsgBlob as
// the messaging server stores them, bytes bound as they are.
class SearchSourceForms : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_home = std::make_unique<orv::test::TempHome>();
        const std::filesystem::path out = s_home->root() / "sorgenti";
        const auto made = orv::proc::runProgram(
            {"python3", orv::test::sourcePath("tests/mainwin/make_search_sources.py").string(), out.string()},
            std::chrono::milliseconds(orv::test::patienceMs()));
        if (!made.started) {
            s_withoutPython = true;
            return;
        }
        ASSERT_EQ(made.exitCode, 0);

        s_db = std::make_unique<orv::test::TestDatabase>();
        s_db->exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES (1, 'Posta', 0, ' ', '9')");
        const auto conn = orv::test::connectClient(*s_db);
        // Our writer's boundaries are random letters around "=_": one could end in "x=" and be
        // found by the search for it. Fixed digits keep every searched word out of them.
        TIdMIMEBoundaryStrings::SetForTests(std::make_shared<TIdMIMEBoundaryStrings>(
            "2718281828=_4590452353", "a2718281828=_4590452353", "Ba2718281828=_4590452353"));
        for (const auto& line : tabLines(out / "manifest.txt")) {
            ASSERT_EQ(line.size(), 3u);
            store(conn.get(), orv::test::readFile(out / line[0]), {line[1], line[2]});
        }
        for (const auto& line : tabLines(out / "texts.txt")) {
            ASSERT_EQ(line.size(), 2u);
            store(conn.get(), writtenByUs(orv::text::utf8ToWin1252(line[1]), "windows-1252"),
                  {line[0], "orvanto_cp1252"});
            store(conn.get(), writtenByUs(line[1], "UTF-8"), {line[0], "orvanto_utf8"});
        }
        TIdMIMEBoundaryStrings::SetForTests(nullptr);
        s_made = true;
    }
    static void TearDownTestSuite()
    {
        TIdMIMEBoundaryStrings::SetForTests(nullptr);
        s_db.reset();
        s_home.reset();
        s_stored.clear();
        s_made = false;
        s_withoutPython = false;
    }
    void SetUp() override
    {
        if (s_withoutPython)
            ORV_SKIP_WITHOUT_TOOL("python3");
        ASSERT_TRUE(s_made) << "the stored messages could not be made";
        conn = orv::test::connectClient(*s_db);
    }

    // A new e-mail as the program writes it, `text` being in `charset` already.
    static AnsiString writtenByUs(const AnsiString& text, const AnsiString& charset)
    {
        TBFSMsg m;
        m.MsgFrom = "Anna <anna@example.it>";
        m.MsgTo = "mario@example.it";
        m.MsgSubject = "Prova";
        m.CharSet = charset;
        m.TextBody = text;
        m.HtmlBody = "<html><body><p>" + text + "</p></body></html>";
        TIdMessage idMsg;
        AnsiString warning;
        BFSMsgToIdMessage(idMsg, nullptr, 0, m, warning, false, {});
        EXPECT_EQ(warning, "");
        return m.Msg;
    }

    static void store(TMySQLClient* conn, const std::string& source, StoredForm what)
    {
        ASSERT_FALSE(source.empty()) << what.text << " " << what.form;
        const int id = static_cast<int>(s_stored.size()) + 1;
        BXMySQLExecuteWithBlobs(conn, "INSERT INTO MsgBlob (ID, Msg, MsgRawBody) VALUES (" + std::to_string(id) + ", ?, ?)",
                                {source, std::string_view()});
        BXMySQLQuery(conn, "INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgSubject, DTCreato, DTRxTx, IDMsgBlob,"
                           " Attachments, InElaborazione, IDAccount, RecvdSent, LumaqIDLQ) VALUES (" +
                               std::to_string(id) + ", 1, 'P', 'Prova', '2026-03-10 09:00:00', '2026-03-10 09:00:00', " +
                               std::to_string(id) + ", '', ' ', 1, 'R', '')");
        s_stored.emplace(id, std::move(what));
    }

    // What a search of `typed` in the stored sources finds, as "text/form", sorted.
    std::vector<std::string> found(const AnsiString& typed, TSearchTextMode mode)
    {
        TSearchCriteria c;
        c.AllFolders = true;
        c.Kind = TSearchKind::EMail;
        c.Virtual = TSearchVirtual::Exclude;
        c.Text = typed;
        c.TextMode = mode;
        const auto statements = BuildSearchWhere(c, {}, DefaultMsgListOrder, false, false);
        std::vector<std::string> out;
        if (!statements)
            return out;
        for (const TArIDMsgEle& e : ReadSearchResult(conn.get(), *statements, c.Virtual, -1).Rows) {
            const StoredForm& s = s_stored.at(e.ID);
            out.push_back(s.text + "/" + s.form);
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    // Every stored form of the texts `keys`, as "text/form", sorted; with `inMarkup`, also the forms
    // of those texts that Python wrote as HTML.
    static std::vector<std::string> everyFormOf(const std::vector<std::string>& keys,
                                                const std::vector<std::string>& inMarkup = {})
    {
        std::vector<std::string> out;
        const auto listed = [](const std::vector<std::string>& list, const std::string& key) {
            return std::find(list.begin(), list.end(), key) != list.end();
        };
        for (const auto& [id, s] : s_stored)
            if (listed(keys, s.text) || (listed(inMarkup, s.text) && s.form.starts_with("html_")))
                out.push_back(s.text + "/" + s.form);
        std::sort(out.begin(), out.end());
        return out;
    }

    std::unique_ptr<TMySQLClient> conn;

    static inline std::unique_ptr<orv::test::TempHome> s_home;
    static inline std::unique_ptr<orv::test::TestDatabase> s_db;
    static inline std::map<int, StoredForm> s_stored;
    static inline bool s_made = false;
    static inline bool s_withoutPython = false;
};

struct SourceSearchCase {
    const char* name;
    const char* typed;   // as the window gives it: Windows-1252
    TSearchTextMode mode;
    std::vector<std::string> texts;   // the keys of the texts found, each in every form
    std::vector<std::string> inMarkup = {};   // the keys of texts found in their HTML forms only
    friend void PrintTo(const SourceSearchCase& c, std::ostream* os) { *os << c.name; }
};

class SourceSearchCases : public SearchSourceForms, public ::testing::WithParamInterface<SourceSearchCase> {};

TEST_P(SourceSearchCases, FindsTheTextInEveryForm)
{
    const SourceSearchCase& c = GetParam();
    // Ten forms of Python's and two of ours: a text missing from the store would pass unnoticed.
    for (const std::string& text : c.texts)
        ASSERT_EQ(everyFormOf({text}).size(), 12u) << text;
    EXPECT_EQ(found(c.typed, c.mode), everyFormOf(c.texts, c.inMarkup));
}

constexpr auto exact = TSearchTextMode::Exact;
constexpr auto allWords = TSearchTextMode::AllWords;
constexpr auto anyWord = TSearchTextMode::AnyWord;

INSTANTIATE_TEST_SUITE_P(
    Words, SourceSearchCases,
    ::testing::Values(
        SourceSearchCase{"citta", "città", allWords, {"citta", "citta_maiuscolo"}},
        SourceSearchCase{"perche", "perché", allWords, {"perche"}},
        SourceSearchCase{"lunedi", "lunedì", allWords, {"lunedi"}},
        SourceSearchCase{"two_accents", "débâcle", allWords, {"debacle"}},
        SourceSearchCase{"capital_accent_typed", "CITTÀ", allWords, {"citta", "citta_maiuscolo"}},
        SourceSearchCase{"capital_accent_alone", "È", allWords, {"e_capitale"}},
        SourceSearchCase{"small_accent_finds_the_capital", "è", allWords, {"e_capitale"}},
        SourceSearchCase{"exact_phrase", "città di Roma", exact, {"citta"}},
        SourceSearchCase{"exact_phrase_with_a_capital_accent", "È arrivato il", exact, {"e_capitale"}},
        SourceSearchCase{"exact_phrase_in_other_case", "città di milano", exact, {"citta_maiuscolo"}},
        SourceSearchCase{"exact_phrase_not_as_written", "città Roma", exact, {}},
        SourceSearchCase{"all_words", "Roma\tcittà", allWords, {"citta"}},
        SourceSearchCase{"all_words_never_together", "lunedì perché", allWords, {}},
        SourceSearchCase{"any_word", "lunedì perché", anyWord, {"lunedi", "perche"}},
        SourceSearchCase{"any_word_one_missing", "débâcle mercoledì", anyWord, {"debacle"}},
        SourceSearchCase{"word_without_accents", "Paragrafo", allWords, {"paragrafo"}},
        SourceSearchCase{"word_without_accents_in_other_case", "PARAGRAFO", allWords, {"paragrafo"}},
        SourceSearchCase{"unaccented_spelling_is_another_word", "citta", allWords, {"senza_accenti"}},
        SourceSearchCase{"unaccented_perche_is_another_word", "perche", allWords, {"senza_accenti"}},
        SourceSearchCase{"accent_added_is_another_word", "papà", allWords, {}},
        SourceSearchCase{"other_accent_is_another_word", "cittá", allWords, {}},
        // Pattern syntax typed in a word is text: "." and "[àa]" would find "città".
        SourceSearchCase{"typed_dot_is_text", "cit.à", allWords, {}},
        SourceSearchCase{"typed_brackets_are_text", "citt[àa]", allWords, {}},
        // Words one of whose forms begins all the others: "&" ("&amp;" in HTML, where every
        // character reference holds one too), "&amp;" ("&amp;amp;"), "x=" ("x=3D").
        SourceSearchCase{"ampersand", "&", allWords, {"ditta", "entita"},
                         {"citta", "perche", "lunedi", "debacle", "e_capitale", "citta_maiuscolo"}},
        SourceSearchCase{"ampersand_reference", "&amp;", allWords, {"entita"}, {"ditta"}},
        SourceSearchCase{"equals_sign", "x=", allWords, {"formula"}},
        SourceSearchCase{"firm_name_all_words", "Rossi & Figli", allWords, {"ditta"}},
        SourceSearchCase{"firm_name_exact", "Rossi & Figli", exact, {"ditta"}},
        SourceSearchCase{"firm_name_in_other_case_exact", "ROSSI & FIGLI", exact, {"ditta"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A phrase of any length searches, whether its pattern is near the engine's bound on size (every
// letter accented) or past it (then one LIKE per form).
TEST_F(SearchSourceForms, LongAccentedPhrasesAreSearched)
{
    for (const AnsiString piece : {"àèìòùé", "La città di Roma è grande. "}) {
        AnsiString phrase;
        while (phrase.size() < 600) {
            phrase += piece;
            std::vector<std::string> rows;
            ASSERT_NO_THROW(rows = found(phrase, exact)) << phrase.size() << " characters";
            EXPECT_EQ(rows, std::vector<std::string>{});
        }
    }
}

// Every byte in a pattern finds what a LIKE of the stored source's collation finds for it: itself
// and the other case of its letter, nothing else; pattern syntax, blanks and NUL as themselves.
TEST_F(SearchSourceForms, PatternTakesEachByteAsTheCollationDoes)
{
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        const auto res = BXMySQLQuery(
            conn.get(),
            "SELECT IFNULL(GROUP_CONCAT(IF(CHAR(seq) REGEXP '" + EscapeSqlText(StoredSourcePattern({byte})) +
                "', seq, NULL) ORDER BY seq), '') AS ByPattern,"
                " IFNULL(GROUP_CONCAT(IF(CONVERT(CHAR(seq) USING latin1) COLLATE latin1_general_ci LIKE '" +
                EscapeSqlLikeText(byte) + "', seq, NULL) ORDER BY seq), '') AS ByLike FROM seq_0_to_255",
            KeepResult::Yes);
        ASSERT_FALSE(res->eof());
        EXPECT_NE(FieldAsString(res, "ByPattern"), "") << b;
        EXPECT_EQ(FieldAsString(res, "ByPattern"), FieldAsString(res, "ByLike")) << b;
    }
}

// A pattern of several forms finds a source when one LIKE of a form would.
struct PatternCase {
    const char* name;
    std::vector<AnsiString> forms;
    AnsiString source;
    bool found;
    friend void PrintTo(const PatternCase& c, std::ostream* os) { *os << c.name; }
};

class PatternCases : public SearchSourceForms, public ::testing::WithParamInterface<PatternCase> {};

TEST_P(PatternCases, FindsWhatTheLikesOfItsFormsFind)
{
    const PatternCase& c = GetParam();
    const AnsiString source = "CAST('" + EscapeSqlText(c.source) + "' AS BINARY)";
    AnsiString likes = "0";
    for (const AnsiString& form : c.forms)
        likes += " OR CONVERT(" + source + " USING latin1) COLLATE latin1_general_ci LIKE '%" +
                 EscapeSqlLikeText(form) + "%'";
    const auto res = BXMySQLQuery(conn.get(),
                                  "SELECT " + source + " REGEXP '" + EscapeSqlText(StoredSourcePattern(c.forms)) +
                                      "' AS ByPattern, (" + likes + ") AS ByLikes",
                                  KeepResult::Yes);
    ASSERT_FALSE(res->eof());
    EXPECT_EQ(FieldAsString(res, "ByLikes"), c.found ? "1" : "0");
    EXPECT_EQ(FieldAsString(res, "ByPattern"), FieldAsString(res, "ByLikes"));
}

// A word one of whose forms begins all the others is looked for by that form alone, which finds
// the same sources and gives the engine a byte to look for.
TEST(StoredSourcePattern, AFormThatBeginsTheOthersStandsForThem)
{
    for (const std::vector<AnsiString>& forms : std::vector<std::vector<AnsiString>>{
             {"&", "&amp;"}, {"&amp;", "&amp;amp;"}, {"x=", "x=3D"}, {"AB", "ab\xE0", "ab=E0"}})
        EXPECT_EQ(StoredSourcePattern(forms), StoredSourcePattern({forms.front()})) << forms.front();
}

const AnsiString longPhrase(300, 'a');

INSTANTIATE_TEST_SUITE_P(
    Sources, PatternCases,
    ::testing::Values(
        PatternCase{"shared_beginning_at_the_start", {"pi\xF9", "pi=F9", "pi&ugrave;"}, "PI=f9 e", true},
        PatternCase{"shared_beginning_without_a_form", {"pi\xF9", "pi=F9", "pi&ugrave;"}, "pi=G9 pi&ugrave piu", false},
        PatternCase{"form_apart_from_the_beginning", {"pi\xF9", "pi=F9"}, "pi =F9", false},
        PatternCase{"one_form_begins_another", {"ab", "ab\xE0"}, "xaBy", true},
        PatternCase{"ampersand_and_its_reference", {"&", "&amp;"}, "Rossi &AMP Figli", true},
        PatternCase{"equals_sign_and_its_escape", {"x=", "x=3D"}, "x =3D y=", false},
        PatternCase{"beginning_too_long_to_look_behind", {longPhrase + "\xE0", longPhrase + "&agrave;"},
                    "x" + longPhrase + "&AGRAVE;", true},
        PatternCase{"long_beginning_without_a_form", {longPhrase + "\xE0", longPhrase + "&agrave;"},
                    longPhrase.substr(1) + "\xE0", false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
