#include "MySqlLayer.h"

#include "DataLayerFixture.h"

namespace {

// What the server makes of a pattern built around EscapeSqlLikeText: the searched text must match
// itself and nothing that merely fits the wildcards it contains.
struct LikeCase {
    const char* name;
    const char* stored;
    const char* searched;
    bool matches;
};

// The patterns need no tables: one empty database serves every case.
class LikeText : public ::testing::TestWithParam<LikeCase> {
protected:
    static void SetUpTestSuite()
    {
        db = std::make_unique<orv::test::TestDatabase>(orv::test::TestDatabase::Content::Empty);
        conn = orv::test::connectClient(*db);
    }
    static void TearDownTestSuite()
    {
        conn.reset();
        db.reset();
    }

    static inline std::unique_ptr<orv::test::TestDatabase> db;
    static inline std::unique_ptr<TMySQLClient> conn;
};

TEST_P(LikeText, MatchesTheTextLiterally)
{
    const LikeCase& c = GetParam();
    const AnsiString sql = "SELECT 1 AS Hit FROM DUAL WHERE " + sqlText(c.stored) + " LIKE '%" +
                           EscapeSqlLikeText(c.searched) + "%'";
    EXPECT_EQ(CountRows(conn.get(), sql), c.matches ? 1 : 0) << sql;
}

INSTANTIATE_TEST_SUITE_P(Texts, LikeText, ::testing::Values(
    LikeCase{"plain", "Mario Rossi", "ross", true},
    LikeCase{"percent_is_a_percent", "sconto 10%", "10%", true},
    LikeCase{"percent_matches_no_run", "sconto 100", "10%0", false},
    LikeCase{"underscore_is_an_underscore", "a_b", "a_b", true},
    LikeCase{"underscore_matches_no_letter", "axb", "a_b", false},
    LikeCase{"backslash_is_a_backslash", "C:\\dati", "C:\\d", true},
    LikeCase{"backslash_escapes_nothing", "C%dati", "C\\%", false},
    LikeCase{"apostrophe", "D'Amico", "d'am", true},
    LikeCase{"double_quote", "ditta \"Alfa\"", "\"alfa\"", true},
    LikeCase{"empty_matches_all", "qualunque", "", true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
