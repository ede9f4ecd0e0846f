/*
 * Checks reading and writing of XDG desktop files against exact expected texts. Exec values go
 * through quoting, escaping, unescaping and splitting, and the path has to come out as it went in;
 * a second table holds command lines that splitting must accept or refuse. Key files are parsed,
 * changed and serialized, and the full text is compared so that a lost foreign line shows. The
 * last test sets the environment through a temporary home before it asks for the mimeapps.list
 * files, because their order follows from those variables.
 */
#include "XdgFiles.h"

#include "TempHome.h"

#include <gtest/gtest.h>

namespace {

using orv::xdg::KeyFile;

struct ExecCase {
    const char* name;
    const char* path;
    const char* stored;   // the Exec value as it stands in the file
};
class ExecQuoting : public ::testing::TestWithParam<ExecCase> {};

// The stored form is checked byte for byte, and a launcher's reading of it must give the path back
// as one argument followed by the switch.
TEST_P(ExecQuoting, PathStaysOneArgument)
{
    const ExecCase& c = GetParam();
    // Two layers are applied in this order: quoting for the command line, then escaping for the
    // key file. A backslash in the path is therefore doubled twice: a\b becomes a\\b and then
    // a\\\\b. Reading has to undo them in the opposite order.
    const std::string stored = orv::xdg::escapeValue(orv::xdg::quoteExecArgument(c.path) + " /mailurl:%u");
    EXPECT_EQ(stored, c.stored);
    const auto args = orv::xdg::splitExec(orv::xdg::unescapeValue(stored));
    // Stops the case when the line is refused, since dereferencing an empty optional below is
    // undefined.
    ASSERT_TRUE(args.has_value());
    EXPECT_EQ(*args, (std::vector<std::string>{c.path, "/mailurl:%u"}));
}

// In the percent case the %u inside the path is written %%u, which splitting turns back into a
// literal %u, while the %u of the switch is left as it is. The tab becomes \t in the escaping
// step; the leading blank needs no escape because the value begins with the quote.
INSTANTIATE_TEST_SUITE_P(Paths, ExecQuoting, ::testing::Values(
    ExecCase{"plain", "/usr/lib/orvanto/Orvanto", R"("/usr/lib/orvanto/Orvanto" /mailurl:%u)"},
    ExecCase{"blank", "/opt/Orvanto Fax/Orvanto", R"("/opt/Orvanto Fax/Orvanto" /mailurl:%u)"},
    ExecCase{"double_quote", "/opt/a\"b/Orvanto", R"("/opt/a\\"b/Orvanto" /mailurl:%u)"},
    ExecCase{"dollar_and_backtick", "/opt/$HOME`id`/Orvanto", R"("/opt/\\$HOME\\`id\\`/Orvanto" /mailurl:%u)"},
    ExecCase{"backslash", "/opt/a\\b/Orvanto", R"("/opt/a\\\\b/Orvanto" /mailurl:%u)"},
    ExecCase{"percent", "/opt/100%u/Orvanto", R"("/opt/100%%u/Orvanto" /mailurl:%u)"},
    ExecCase{"single_quote_and_semicolon", "/opt/it's;x/Orvanto", R"("/opt/it's;x/Orvanto" /mailurl:%u)"},
    ExecCase{"leading_blank_and_tab", " /opt/a\tb", R"(" /opt/a\tb" /mailurl:%u)"}),
    [](const auto& info) { return std::string(info.param.name); });

struct SplitCase {
    const char* name;
    const char* exec;
    bool valid;
};
class ExecSplitting : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ExecSplitting, RefusesWhatALauncherCouldNotRead)
{
    const SplitCase& c = GetParam();
    EXPECT_EQ(orv::xdg::splitExec(c.exec).has_value(), c.valid);
}

// A refused line gives an empty optional, not the arguments read up to the fault. A blank is
// accepted inside quotes, and a run of blanks between arguments is no error.
INSTANTIATE_TEST_SUITE_P(Lines, ExecSplitting, ::testing::Values(
    SplitCase{"two_blanks_between", "prog  %u", true},
    SplitCase{"unclosed_quote", "\"/opt/a b %u", false},
    SplitCase{"dollar_unquoted", "/opt/$x %u", false},
    SplitCase{"blank_unquoted_inside_quotes_ok", "\"/opt/a b\" %f", true},
    SplitCase{"lone_percent_at_end", "prog %", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeyFile, KeepsOthersLinesAndChangesOnlyItsKey)
{
    // The group under test holds a line without an equals sign and the same key twice, and the key
    // stands again in [Altro], so a change that reaches too far shows in the output.
    const std::string text =
        "# scelte dell'utente\n"
        "[Added Associations]\n"
        "text/plain=gedit.desktop;\n"
        "\n"
        "[Default Applications]\n"
        "riga senza uguale\n"
        "text/html=firefox.desktop;\n"
        "x-scheme-handler/mailto=a.desktop;\n"
        "x-scheme-handler/mailto=b.desktop;\n"
        "\n"
        "[Altro]\n"
        "x-scheme-handler/mailto=non-toccare.desktop;\n";
    KeyFile doc = KeyFile::parse(text);
    // Of two lines with the same key the first one counts.
    EXPECT_EQ(doc.value("Default Applications", "x-scheme-handler/mailto"), "a.desktop;");
    EXPECT_EQ(doc.value("Default Applications", "message/rfc822"), std::nullopt);

    // A duplicated key is rewritten at its first line and the later line goes: b.desktop is absent
    // from the expected text.
    doc.setValue("Default Applications", "x-scheme-handler/mailto", "Orvanto-mailto.desktop;");
    // A new key goes behind the group's last entry, before the blank line that separates it from
    // [Altro].
    doc.setValue("Default Applications", "message/rfc822", "Orvanto-eml.desktop;");
    // The group does not exist yet, so it is added at the end of the text after a blank line.
    doc.setValue("Removed Associations", "message/rfc822", "x.desktop;");
    EXPECT_EQ(doc.serialize(),
              "# scelte dell'utente\n"
              "[Added Associations]\n"
              "text/plain=gedit.desktop;\n"
              "\n"
              "[Default Applications]\n"
              "riga senza uguale\n"
              "text/html=firefox.desktop;\n"
              "x-scheme-handler/mailto=Orvanto-mailto.desktop;\n"
              "message/rfc822=Orvanto-eml.desktop;\n"
              "\n"
              "[Altro]\n"
              "x-scheme-handler/mailto=non-toccare.desktop;\n"
              "\n"
              "[Removed Associations]\n"
              "message/rfc822=x.desktop;\n");

    EXPECT_TRUE(doc.removeKey("Default Applications", "x-scheme-handler/mailto"));
    // The second removal finds nothing and reports false; the same key in another group is still
    // there.
    EXPECT_FALSE(doc.removeKey("Default Applications", "x-scheme-handler/mailto"));
    EXPECT_EQ(doc.value("Altro", "x-scheme-handler/mailto"), "non-toccare.desktop;");
}

TEST(KeyFile, ReadsCrLfAndBlanksAroundTheEqualsSign)
{
    const KeyFile doc = KeyFile::parse("[Default Applications]\r\n  text/html = firefox.desktop; \r\n");
    EXPECT_EQ(doc.value("Default Applications", "text/html"), "firefox.desktop;");
    // Items are trimmed, a blank item is dropped, and the last one counts without a closing
    // semicolon.
    EXPECT_EQ(orv::xdg::splitList(" a.desktop; ;b.desktop"), (std::vector<std::string>{"a.desktop", "b.desktop"}));
}

TEST(XdgFolders, MimeAppsListsInTheDesktopsOrder)
{
    orv::test::TempHome home;
    // The relative entry and the empty ones between the colons yield no files; /sys/conf alone
    // remains.
    home.setEnv("XDG_CONFIG_DIRS", "relativa/ignorata:/sys/conf::");
    home.setEnv("XDG_DATA_DIRS", std::nullopt);
    // The desktop name is lower-cased for the file prefix. The entry ../x, which would lead out of
    // the folder, and the empty one give no file.
    home.setEnv("XDG_CURRENT_DESKTOP", "KDE:../x:");
    std::vector<std::string> files;
    // The prefix puts the user flag into the compared text, so one comparison covers order, path
    // and flag.
    for (const auto& f : orv::xdg::mimeAppsFiles())
        files.push_back((f.user ? "U " : "S ") + f.file.string());
    const std::string config = home.configHome().string();
    const std::string data = home.dataHome().string();
    EXPECT_EQ(files, (std::vector<std::string>{
                         "U " + config + "/kde-mimeapps.list",
                         "U " + config + "/mimeapps.list",
                         "S /sys/conf/kde-mimeapps.list",
                         "S /sys/conf/mimeapps.list",
                         "U " + data + "/applications/kde-mimeapps.list",
                         "U " + data + "/applications/mimeapps.list",
                         "S /usr/local/share/applications/kde-mimeapps.list",
                         "S /usr/local/share/applications/mimeapps.list",
                         "S /usr/share/applications/kde-mimeapps.list",
                         "S /usr/share/applications/mimeapps.list"}));
}

} // namespace
