/*
 * Checks the functions that decide how the mail editor window looks: reading and writing the
 * stored layout text, captions, what each mode shows, charset items and attributes of the BODY
 * tag. Most groups are a table: a case struct, an empty fixture, a TEST_P body that runs once per
 * row, and an instantiation that supplies the rows. The view tests fill a TEditorViewInput with
 * mode, start, layout and content flags, pass it to DescribeEditorView and compare the resulting
 * flags. Tests share no mutable state, so they can run in any order.
 */
#include "EditorView.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// --- The stored layout ---------------------------------------------------------------------------

struct LayoutCase {
    // Becomes the suffix of the test's name through the lambda at the end of the instantiation, as
    // in the other case structs. GoogleTest needs it unique within the table and made of letters,
    // digits and underscores.
    const char* name;
    // Empty optional means nothing was stored, which is a different input from an empty string;
    // the table has a row for each, and both give the defaults.
    std::optional<std::string> value;
    bool maximized;
    // Expected result after limiting, not the number in the text. It is 0 when the text gives no
    // usable size: maximised, negative, not a number, or a wrong count of items.
    int height;
    int width;
    // Nine digits compared with flagsOf. For example "101001101" means main toolbar on, format
    // toolbar off, then rows 1001101.
    const char* flags;   // main toolbar, format toolbar, the seven rows
};

class EmailEditorLayoutRead : public ::testing::TestWithParam<LayoutCase> {};

// Flattens the flags into one string so that a failure prints the whole pattern at once. The digit
// order matches the order of the flags in the stored text, after the two sizes.
std::string flagsOf(const TEmailEditorLayout& l)
{
    std::string f;
    f += l.MainToolBar ? '1' : '0';
    f += l.FormatToolBar ? '1' : '0';
    for (bool row : l.Rows)
        f += row ? '1' : '0';
    return f;
}

TEST_P(EmailEditorLayoutRead, GivesSizeToolbarsAndRows)
{
    const LayoutCase& c = GetParam();
    // The view points into the string held by the test parameter, which outlives the call. The
    // limits are passed width first (1280, 900) although the text stores height first: "5000,700"
    // gives height 900 and width 700.
    const auto layout = ReadEmailEditorLayout(
        c.value ? std::optional<std::string_view>(*c.value) : std::nullopt, 1280, 900);
    EXPECT_EQ(layout.Maximized, c.maximized);
    EXPECT_EQ(layout.Height, c.height);
    EXPECT_EQ(layout.Width, c.width);
    EXPECT_EQ(flagsOf(layout), c.flags);
}

// A valid text has exactly 11 items: height, width, two toolbars, seven rows. With 4 or 12 items
// the whole text is dropped, sizes included, while a bad size alone leaves the flags in force.
// Flags are trimmed before the comparison with 1, so " 1 " is on but "yes", "2" and "on" are off.
// In the last row the first 25 bytes are a full layout and the extra ",1" comes after 300 spaces,
// past the 256 bytes read; if it counted, there would be 12 items and the size would come back as
// 0.
INSTANTIATE_TEST_SUITE_P(
    Values, EmailEditorLayoutRead,
    ::testing::Values(
        LayoutCase{"absent_gives_defaults", std::nullopt, false, 0, 0, "111001101"},
        LayoutCase{"maximised_with_chosen_rows", "MAX,0,1,0,1,0,0,1,1,0,1", true, 0, 0, "101001101"},
        LayoutCase{"max_in_any_case", "max,MAX,1,1,1,1,1,1,1,1,1", true, 0, 0, "111111111"},
        LayoutCase{"ordinary_size", "500,700,0,0,0,0,0,1,0,0,1", false, 500, 700, "000001001"},
        LayoutCase{"height_over_screen_cut", "5000,700,1,1,1,0,0,1,1,0,1", false, 900, 700, "111001101"},
        LayoutCase{"width_over_screen_cut", "500,99999999999,1,1,1,0,0,1,1,0,1", false, 500, 1280, "111001101"},
        LayoutCase{"negative_sizes_keep_design", "-5,-7,1,1,1,0,0,1,1,0,1", false, 0, 0, "111001101"},
        LayoutCase{"junk_size_keeps_design", "abc,12x,1,1,1,0,0,1,1,0,1", false, 0, 0, "111001101"},
        LayoutCase{"anything_but_1_is_off", "500,700,yes,2,1, 1 ,0,1,1,0,on", false, 500, 700, "001101100"},
        LayoutCase{"too_few_items_defaults", "500,700,1,0", false, 0, 0, "111001101"},
        LayoutCase{"too_many_items_defaults", "500,700,1,1,1,1,1,1,1,1,1,1", false, 0, 0, "111001101"},
        LayoutCase{"empty_value_defaults", "", false, 0, 0, "111001101"},
        LayoutCase{"only_256_bytes_read", "500,700,1,1,1,0,0,1,1,0,1" + std::string(300, ' ') + ",1",
                   false, 500, 700, "111001101"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EmailEditorLayoutWrite, ReadsBackAsWritten)
{
    TEmailEditorLayout layout;
    layout.Height = 480;
    layout.Width = 640;
    layout.FormatToolBar = false;
    // An uneven pattern, so that swapped or reversed rows would change the text. MainToolBar is
    // left at its default, which the expected text shows as 1.
    layout.Rows = {true, true, false, true, false, false, true};
    const AnsiString text = WriteEmailEditorLayout(layout);
    EXPECT_EQ(text, "480,640,1,0,1,1,0,1,0,0,1");
    const auto back = ReadEmailEditorLayout(text, 1280, 900);
    EXPECT_EQ(back.Height, 480);
    EXPECT_EQ(back.Width, 640);
    EXPECT_EQ(flagsOf(back), flagsOf(layout));

    // Height and Width still hold 480 and 640 here, yet the text has MAX in both places: a
    // maximised layout does not keep its ordinary size when stored.
    layout.Maximized = true;
    EXPECT_EQ(WriteEmailEditorLayout(layout), "MAX,MAX,1,0,1,1,0,1,0,0,1");
    EXPECT_TRUE(ReadEmailEditorLayout(WriteEmailEditorLayout(layout), 1280, 900).Maximized);
}

// --- Captions --------------------------------------------------------------------------------------

struct CaptionCase {
    const char* name;
    bool opened;
    bool readOnly;
    int templateMode;
    int editKind;
    char tipo;
    const char* caption;
};

class EditorCaptions : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(EditorCaptions, NameTheMode)
{
    const CaptionCase& c = GetParam();
    // Filled by position. The two bools and the two ints are neighbours, so swapping either pair
    // would still compile and only show up as wrong captions.
    TEditorMode mode{c.opened, c.readOnly, c.templateMode, c.editKind, c.tipo};
    EXPECT_EQ(EditorCaption(mode), c.caption);
}

// The rows also fix which property wins. Read-only beats the draft type: 'B' gives "Visualizza
// messaggio" when read-only and "Modifica bozza" when not. Template modes 7, 8 and 9 have captions
// of their own, while mode 2 falls back to the ordinary editing caption.
INSTANTIATE_TEST_SUITE_P(
    Modes, EditorCaptions,
    ::testing::Values(CaptionCase{"viewer", true, true, 0, 0, 'P', "Visualizza messaggio"},
                      CaptionCase{"editing", true, false, 0, 0, 'P', "Modifica messaggio"},
                      CaptionCase{"new_message", false, false, 0, 1, 'P', "Nuovo messaggio"},
                      CaptionCase{"new_draft", false, false, 0, 5, 'B', "Nuova bozza"},
                      CaptionCase{"opened_draft", true, false, 0, 0, 'B', "Modifica bozza"},
                      CaptionCase{"draft_read_only_is_viewer", true, true, 0, 0, 'B', "Visualizza messaggio"},
                      CaptionCase{"sms_viewer", true, true, 0, 0, 'S', "Visualizza messaggio SMS"},
                      CaptionCase{"automatic_reply", true, false, 7, 0, 'P', "Risposta automatica"},
                      CaptionCase{"ddt_template", true, false, 8, 0, 'P', "Modello ddt"},
                      CaptionCase{"invoice_template", true, false, 9, 0, 'P', "Modello fattura"},
                      CaptionCase{"reply_template", true, false, 2, 0, 'P', "Modifica messaggio"}),
    [](const auto& info) { return std::string(info.param.name); });

// A subject that is empty after trimming gives the plain mode caption, so no bare "Modifica: "
// prefix appears. The viewer shows the subject without a prefix. The cut at 200 characters is
// checked for the viewer only, where 250 characters come back as 200.
TEST(EditorSubjectCaption, FollowsTheSubjectTrimmedAndCut)
{
    const TEditorMode viewer{true, true, 0, 0, 'P'};
    const TEditorMode editing{true, false, 0, 0, 'P'};
    const TEditorMode composing{false, false, 0, 1, 'P'};
    EXPECT_EQ(SubjectCaption(viewer, "  Offerta  "), "Offerta");
    EXPECT_EQ(SubjectCaption(viewer, "   "), "Visualizza messaggio");
    EXPECT_EQ(SubjectCaption(editing, "Offerta"), "Modifica: Offerta");
    EXPECT_EQ(SubjectCaption(editing, ""), "Modifica messaggio");
    EXPECT_EQ(SubjectCaption(composing, "Offerta"), "Nuovo: Offerta");
    EXPECT_EQ(SubjectCaption(composing, ""), "Nuovo messaggio");
    EXPECT_EQ(SubjectCaption(viewer, std::string(250, 'x')).size(), 200u);
}

// --- What each mode shows ------------------------------------------------------------------------

std::string rowsOf(const std::array<bool, RowCount>& rows)
{
    std::string r;
    for (bool row : rows)
        r += row ? '1' : '0';
    return r;
}

// Cc and Bcc are both filled, so the fifth and sixth digits are on. The same mode opened with
// ShowEml in the table below leaves Bcc off even when it is filled.
TEST(EditorViewRows, ViewerOfAReceivedMailAddsCcAndBccWhenFilled)
{
    TEditorViewInput in;
    in.Mode = {true, true, 0, 0, 'P'};
    in.CcBlank = false;
    in.BccBlank = false;
    in.HasDate = true;
    const TEditorView v = DescribeEditorView(in);
    EXPECT_EQ(rowsOf(v.Rows), "1001111");
    EXPECT_FALSE(v.EditingEnabled);
    EXPECT_FALSE(v.MainToolBar);
    EXPECT_FALSE(v.FormatToolBar);
    EXPECT_FALSE(v.InsertMenu);
    EXPECT_FALSE(v.ToolbarsMenu);
    EXPECT_TRUE(v.RawItem);
    EXPECT_TRUE(v.DataRow);
    EXPECT_TRUE(v.SaveAttachItem);
}

struct RowsCase {
    const char* name;
    TEditorMode mode;
    TEditorStart start;
    bool ccBlank;
    bool bccBlank;
    const char* rows;
    bool send;
};

class EditorViewByMode : public ::testing::TestWithParam<RowsCase> {};

TEST_P(EditorViewByMode, ShowsTheRowsAndSendCommandsOfTheMode)
{
    const RowsCase& c = GetParam();
    TEditorViewInput in;
    in.Mode = c.mode;
    in.Start = c.start;
    in.CcBlank = c.ccBlank;
    in.BccBlank = c.bccBlank;
    // All stored rows are off, so a 1 in the result must come from the mode, the start or a filled
    // address field, not from the layout.
    in.Layout.Rows = {false, false, false, false, false, false, false};
    const TEditorView v = DescribeEditorView(in);
    EXPECT_EQ(rowsOf(v.Rows), c.rows);
    EXPECT_EQ(v.SendItems, c.send);
}

// Start matters as well as mode: the eml row has the mode of a plain viewer yet offers the send
// commands. Filled addresses are not enough by themselves, since the SMS row has Cc and Bcc filled
// and shows neither. Templates 1 and 9 show Cc although it is blank.
INSTANTIATE_TEST_SUITE_P(
    Modes, EditorViewByMode,
    ::testing::Values(
        RowsCase{"new_draft_hides_addresses", {false, false, 0, 5, 'B'}, TEditorStart::Normal, true, true, "0000000",
                 false},
        RowsCase{"sms_shows_from_to_subject", {true, true, 0, 0, 'S'}, TEditorStart::Normal, false, false,
                 "1001001", false},
        RowsCase{"eml_file_from_to_subject_cc", {true, true, 0, 0, 'P'}, TEditorStart::ShowEml, false, false,
                 "1001101", true},
        RowsCase{"compose_start_cc_and_bcc", {false, false, 0, 1, 'P'}, TEditorStart::Compose, false, false,
                 "1001111", true},
        RowsCase{"template_new_message", {true, false, 1, 0, 'P'}, TEditorStart::Normal, true, true, "0001101",
                 false},
        RowsCase{"template_reply_subject_hidden", {true, false, 2, 0, 'P'}, TEditorStart::Normal, true, true,
                 "0000000", false},
        RowsCase{"automatic_reply_subject_only", {true, false, 7, 0, 'P'}, TEditorStart::Normal, true, true,
                 "0000001", false},
        RowsCase{"invoice_template", {true, false, 9, 0, 'P'}, TEditorStart::Normal, true, true, "0001101",
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EditorViewTemplates, OfferSaveTemplateAndVariablesOnly)
{
    TEditorViewInput in;
    in.Mode = {true, false, 7, 0, 'P'};
    // Set so that the AttachList check below means something: a template hides the list even when
    // there are attachments.
    in.HasAttachments = true;
    const TEditorView v = DescribeEditorView(in);
    EXPECT_TRUE(v.SaveTemplateItem);
    EXPECT_TRUE(v.VariableMenu);
    // One check over six flags: it fails if a single one is on, but the message does not say
    // which.
    EXPECT_FALSE(v.SaveItem || v.SaveAsItem || v.PrintItem || v.OptionsMenu || v.FieldsMenu || v.AttachList);
    EXPECT_FALSE(v.FormatItems);
    EXPECT_EQ(v.SubjectMaxLength, 100);
    // The variables on offer depend on the template number. OGGETTO is offered for 7 but not for
    // 1, and NUMEROFATTURA for 9 but not for 8, so the pairs catch a list that ignores the number.
    EXPECT_FALSE(TemplateVarOffered(7, "CURSORE"));
    EXPECT_TRUE(TemplateVarOffered(7, "OGGETTO"));
    EXPECT_FALSE(TemplateVarOffered(1, "OGGETTO"));
    EXPECT_FALSE(TemplateVarOffered(8, "NUMEROFATTURA"));
    EXPECT_TRUE(TemplateVarOffered(9, "NUMEROFATTURA"));
    EXPECT_FALSE(TemplateVarOffered(9, "DATADDT"));
}

TEST(EditorViewPlainText, HidesTheFormattingParts)
{
    TEditorViewInput in;
    in.Mode = {false, false, 0, 1, 'P'};
    in.PlainText = true;
    const TEditorView v = DescribeEditorView(in);
    EXPECT_FALSE(v.FormatToolBar);
    EXPECT_FALSE(v.FormatToolBarItemShown);
    EXPECT_FALSE(v.VerticalLineItems);
    EXPECT_FALSE(v.HtmlItemsEnabled);
    EXPECT_TRUE(v.WritingCharsetsOnly);
}

// The bars a mode shows, and the check marks the window writes back on closing: a mode that hides
// a bar keeps the stored mark, so the next window of another kind still shows its bars.
struct ToolbarCase {
    const char* name;
    TEditorMode mode;
    bool plainText;
    bool storedMain, storedFormat;   // the layout's two flags
    bool shownMain, shownFormat;     // the bars shown
    // Expected marks, which may differ from the bars shown. Plain text with both flags stored on
    // shows bars (on, off) but keeps marks (on, on). An HTML template with the format flag stored
    // off shows that bar and also turns its mark on.
    bool itemMain, itemFormat;       // "Pulsanti standard", "Barra di formattazione" checked
};

class EditorViewToolbars : public ::testing::TestWithParam<ToolbarCase> {};

TEST_P(EditorViewToolbars, ShowTheModesBarsAndKeepTheStoredMarks)
{
    const ToolbarCase& c = GetParam();
    TEditorViewInput in;
    in.Mode = c.mode;
    in.PlainText = c.plainText;
    // Kept opposite to PlainText, so no row describes a plain text message that also has an HTML
    // body.
    in.HasHtmlBody = !c.plainText;
    in.Layout.MainToolBar = c.storedMain;
    in.Layout.FormatToolBar = c.storedFormat;
    const TEditorView v = DescribeEditorView(in);
    EXPECT_EQ(v.MainToolBar, c.shownMain);
    EXPECT_EQ(v.FormatToolBar, c.shownFormat);
    EXPECT_EQ(v.MainToolBarItem, c.itemMain);
    EXPECT_EQ(v.FormatToolBarItem, c.itemFormat);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, EditorViewToolbars,
    ::testing::Values(
        ToolbarCase{"html_as_stored", {false, false, 0, 1, 'P'}, false, true, true, true, true, true, true},
        ToolbarCase{"html_format_bar_off", {false, false, 0, 1, 'P'}, false, true, false, true, false, true, false},
        ToolbarCase{"plain_text_hides_the_bar_keeps_its_mark", {false, false, 0, 1, 'P'}, true, true, true, true,
                    false, true, true},
        ToolbarCase{"plain_text_keeps_an_unchecked_mark", {false, false, 0, 1, 'P'}, true, true, false, true, false,
                    true, false},
        ToolbarCase{"viewer_hides_both_keeps_both_marks", {true, true, 0, 0, 'P'}, false, true, true, false, false,
                    true, true},
        ToolbarCase{"sms_hides_both_keeps_both_marks", {true, true, 0, 0, 'S'}, true, true, true, false, false, true,
                    true},
        ToolbarCase{"html_template_shows_its_bar", {true, false, 2, 0, 'P'}, false, true, false, true, true, true,
                    true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Charsets --------------------------------------------------------------------------------------

struct CharsetCase {
    const char* name;
    const char* charset;
    int item;   // -1: none
};

class EditorCharsetItemOf : public ::testing::TestWithParam<CharsetCase> {};

TEST_P(EditorCharsetItemOf, ChecksTheMatchingItem)
{
    const CharsetCase& c = GetParam();
    const auto item = EditorCharsetItem(c.charset);
    // The -1 must be handled before the cast, because converted to size_t it would turn into a
    // huge index.
    if (c.item < 0)
        EXPECT_FALSE(item.has_value());
    else
        EXPECT_EQ(item, static_cast<std::size_t>(c.item));
}

// An unrecognised name falls back to item 1, while ISO-8859-3 gives no item at all; callers have
// to handle both results. Item 21 is the last of the 22.
INSTANTIATE_TEST_SUITE_P(Charsets, EditorCharsetItemOf,
                         ::testing::Values(CharsetCase{"empty_is_windows_1252", "", 0},
                                           CharsetCase{"alias_of_1252", "cp1252", 0},
                                           CharsetCase{"latin9", "iso-8859-15", 2},
                                           CharsetCase{"utf8", "UTF-8", 6},
                                           CharsetCase{"hz_without_table_entry", "hz", 12},
                                           CharsetCase{"turkish_last", "windows-1254", 21},
                                           CharsetCase{"unknown_reads_as_latin1", "x-klingon", 1},
                                           CharsetCase{"latin3_has_no_item", "ISO-8859-3", -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The size check is an ASSERT because the indexes below rely on it. Item 0 is stored as an empty
// string, which EditorCharsetItem maps back to 0. An index out of range, such as 99, also gives an
// empty string, so the result alone cannot tell the two apart.
TEST(EditorCharsetItems, TwentyTwoItemsAndTheSystemCharsetStoredEmpty)
{
    ASSERT_EQ(EditorCharsetItems().size(), 22u);
    EXPECT_EQ(EditorItemCharset(0), "");
    EXPECT_EQ(EditorItemCharset(2), "ISO-8859-15");
    EXPECT_EQ(EditorItemCharset(99), "");
}

// --- The BODY tag ------------------------------------------------------------------------------------

TEST(EditorBodyTagAttribute, TakesTheValueUpToItsEnd)
{
    // Tag and attribute names match in any case, and the value keeps its own case. A value may
    // stand in double quotes, single quotes or none; without quotes it ends at a space or at the
    // closing bracket.
    EXPECT_EQ(BodyTagAttribute("<html><BODY bgcolor=\"#FFEEDD\" background='sfondo.gif'>x", "BACKGROUND"),
              "sfondo.gif");
    EXPECT_EQ(BodyTagAttribute("<body BGCOLOR=#ffeedd text=black>", "bgcolor"), "#ffeedd");
    EXPECT_EQ(BodyTagAttribute("<body background=a.gif>", "background"), "a.gif");
    // The whole attribute name must match, not just its ending, and an attribute on an earlier tag
    // does not count for BODY.
    EXPECT_EQ(BodyTagAttribute("<body xbackground=a.gif>", "background"), "");
    EXPECT_EQ(BodyTagAttribute("<p background=a.gif><body>", "background"), "");
    // A quote that is never closed takes the rest of the text as the value.
    EXPECT_EQ(BodyTagAttribute("<body background=\"open", "background"), "open");
    EXPECT_EQ(BodyTagAttribute("no body here", "background"), "");
}

} // namespace
