/*
 * Checks the editor's text and state rules by passing plain values in and comparing what comes
 * back: quote lines cut and added, link addresses repaired, picture references resolved, and
 * button states, menu items, row places and paragraph commands worked out. In the table-driven
 * suites a case struct holds the input and the expected output, one test body compares them, and
 * the case's name becomes part of the test's name. The display tests start from editingBody, which
 * returns a fresh struct on each call, so a test can change its copy without touching another.
 * Several results are optionals, where an unset value means something other than false, and the
 * expectations keep the two apart.
 */
#include "EditorCommands.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace orv::mail;

namespace {

// --- Vertical lines ------------------------------------------------------------------------------

struct VLineCase {
    // The suite's name generator turns this into the test's suffix, so it must be unique within
    // the table and hold only letters, digits and underscores, as GoogleTest demands.
    const char* name;
    const char* body;
    // Unset when nothing is to be removed. That differs from an empty string, which would be a
    // changed body with no text left; a lone opening tag without its closing one also counts as
    // nothing to remove.
    std::optional<std::string> result;
};

class VerticalLinesRemoval : public ::testing::TestWithParam<VLineCase> {};

TEST_P(VerticalLinesRemoval, RemovesEveryLevelAndKeepsParagraphsApart)
{
    EXPECT_EQ(RemoveVerticalLines(GetParam().body), GetParam().result);
}

// In upper_case_nested each of the two opening tags leaves a spacer paragraph, giving R, spacer,
// 1, spacer, 2, while the two closing tags at the very end leave none. With text on both sides, as
// in no_divs_around, no spacer is added and the blanks next to the tags go too, so "Testo
// <blockquote>citato" becomes "Testocitato". The cases with raw bytes mix UTF-8 and single-byte
// letters in one body, so the removal must pass bytes through and not decode them.
INSTANTIATE_TEST_SUITE_P(
    Bodies, VerticalLinesRemoval,
    ::testing::Values(
        VLineCase{"none", "<div>Testo</div>", std::nullopt},
        VLineCase{"opening_only", "<div>a</div><blockquote>b", std::nullopt},
        VLineCase{"lower_case_between_divs",
                  "<div>Sopra</div>\r\n<blockquote style=\"x\"><div>Citato</div></blockquote>\r\n<div>Sotto</div>",
                  "<div>Sopra</div><DIV>&nbsp;</DIV><div>Citato</div><DIV>&nbsp;</DIV><div>Sotto</div>"},
        VLineCase{"upper_case_nested",
                  "<DIV>R</DIV><BLOCKQUOTE><DIV>1</DIV><BLOCKQUOTE><DIV>2</DIV></BLOCKQUOTE></BLOCKQUOTE>",
                  "<DIV>R</DIV><DIV>&nbsp;</DIV><DIV>1</DIV><DIV>&nbsp;</DIV><DIV>2</DIV>"},
        VLineCase{"no_divs_around", "Testo <blockquote>citato</blockquote> fine", "Testocitatofine"},
        VLineCase{"mixed_case_tags", "<Blockquote>a</BlockQuote>", "a"},
        // What only looks like a tag stays as it is: cutting it would end the attribute early and
        // turn the sheet written in it into one of the page.
        VLineCase{"tag_inside_an_attribute",
                  "<div>a</div><p title=\"<blockquote\" data-x='>\"><style>p{display:none}</style><x y='>x</p>"
                  "<blockquote><div>q</div></blockquote>",
                  "<div>a</div><p title=\"<blockquote\" data-x='>\"><style>p{display:none}</style><x y='>x</p>"
                  "<DIV>&nbsp;</DIV><div>q</div>"},
        VLineCase{"tags_inside_comments",
                  "<!-- </blockquote> </div> --><blockquote>q</blockquote>\r\n<!-- <div> -->",
                  "<!-- </blockquote> </div> -->q<!-- <div> -->"},
        VLineCase{"only_looks_like_a_line", "<p title=\"<blockquote>\">a</p><!-- </blockquote> -->", std::nullopt},
        VLineCase{"letters_of_any_charset",
                  "<div>citt\xE0</div><blockquote>\xC3\xA8 <div>\xE8</div></blockquote>",
                  "<div>citt\xE0</div><DIV>&nbsp;</DIV>\xC3\xA8 <div>\xE8</div>"},
        VLineCase{"tag_ended_by_a_form_feed", "<blockquote\f>a</blockquote\f>", "a"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VerticalLine, WrapsTextAndLeavesBlankAlone)
{
    // The wrapped text is expected byte for byte inside one BLOCKQUOTE, style included, so any
    // change to the style string has to be made here as well.
    EXPECT_EQ(WrapInVerticalLine("<div>a</div>"),
              "<BLOCKQUOTE style=\"BORDER-LEFT: #000000 2px solid; MARGIN-LEFT: 5px; MARGIN-RIGHT: 0px; "
              "PADDING-LEFT: 5px; PADDING-RIGHT: 0px\"><div>a</div></BLOCKQUOTE>");
    // Blanks and line ends alone count as no text: the answer is an empty string, not an empty
    // quote with a visible border.
    EXPECT_EQ(WrapInVerticalLine(" \r\n"), "");
    // What the wrap adds, the removal takes away again.
    EXPECT_EQ(RemoveVerticalLines(WrapInVerticalLine("testo")), "testo");
}

// --- Links ---------------------------------------------------------------------------------------

// Texts as UTF-16 literals: a link may hold letters no code page of the program has.
struct HrefCase {
    const char* name;
    const char16_t* html;
    // Empty when the selection has no href that is both quoted and closed.
    const char16_t* href;
};

class HrefOfSelection : public ::testing::TestWithParam<HrefCase> {};

TEST_P(HrefOfSelection, ReadsTheFirstQuotedHref)
{
    // fromUtf16 is given no length, so it reads up to the literal's terminating zero. A null and
    // an empty QString compare equal, so the cases expecting u"" accept either.
    EXPECT_EQ(HrefOfHtml(QString::fromUtf16(GetParam().html)), QString::fromUtf16(GetParam().href));
}

INSTANTIATE_TEST_SUITE_P(
    Selections, HrefOfSelection,
    ::testing::Values(HrefCase{"plain", u"<a href=\"http://esempio.it/a\">x</a>", u"http://esempio.it/a"},
                      HrefCase{"quoted_printable_and_amp", u"<A HREF=3D\" http://e.it/?a=1&AMP;b=2 \">x</A>",
                               u"http://e.it/?a=1&b=2"},
                      HrefCase{"first_of_two", u"<a href=\"uno\">1</a><a href=\"due\">2</a>", u"uno"},
                      HrefCase{"unquoted", u"<a href=uno>1</a>", u""},
                      HrefCase{"unterminated", u"<a href=\"uno", u""},
                      HrefCase{"none", u"<img src=\"a.png\">", u""},
                      // Letters outside every western code page are kept as written.
                      HrefCase{"cyrillic_and_cjk", u"<A href=3D\"https://пример.example/日本?q=日本&amp;n=3D1\">x</A>",
                               u"https://пример.example/日本?q=日本&n=1"}),
    [](const auto& info) { return std::string(info.param.name); });

// The href attribute as the page's parser holds it: quotes gone, character references decoded,
// except what a writer left quoted-printable. What the page decoded is not decoded again.
struct AttributeCase {
    const char* name;
    const char16_t* value;
    const char16_t* href;
};

class HrefOfLink : public ::testing::TestWithParam<AttributeCase> {};

TEST_P(HrefOfLink, RepairsTheAttributeAsWritten)
{
    // Unlike HrefOfHtml, which works on source text and decodes "&amp;", this function must leave
    // "&amp;" alone, because its input has already been decoded once.
    EXPECT_EQ(HrefOfAttribute(QString::fromUtf16(GetParam().value)), QString::fromUtf16(GetParam().href));
}

// In quoted_printable the leading 3D and the two quotes are dropped and each inner "=3D" becomes
// "=", so ?a=3D1&b=3D2 ends as ?a=1&b=2. The marker is matched in either case, and "=3D" is
// repaired even where the value has no 3D prefix. A value that opens with 3D and a quote but never
// closes it gives an empty address.
INSTANTIATE_TEST_SUITE_P(
    Attributes, HrefOfLink,
    ::testing::Values(AttributeCase{"absolute", u"http://esempio.it/a?b=1&c=2", u"http://esempio.it/a?b=1&c=2"},
                      AttributeCase{"relative", u"listino/prezzi.html", u"listino/prezzi.html"},
                      AttributeCase{"blanks_trimmed", u" mailto:anna@esempio.it ", u"mailto:anna@esempio.it"},
                      // href=3D"..." parses as the value 3D"...", quotes and all.
                      AttributeCase{"quoted_printable", u"3D\"http://esempio.it/?a=3D1&b=3D2\"", u"http://esempio.it/?a=1&b=2"},
                      AttributeCase{"quoted_printable_lower_case", u"3d\"http://esempio.it/?a=3d1\"", u"http://esempio.it/?a=1"},
                      AttributeCase{"quoted_printable_inside", u"http://esempio.it/?a=3D1", u"http://esempio.it/?a=1"},
                      // "&amp;amp;" written in the page reaches the attribute as "&amp;", which is the
                      // address's own.
                      AttributeCase{"amp", u"http://esempio.it/?a=1&amp;b=2", u"http://esempio.it/?a=1&amp;b=2"},
                      AttributeCase{"amp_upper_case", u"http://esempio.it/?a=1&AMP;b=2", u"http://esempio.it/?a=1&AMP;b=2"},
                      AttributeCase{"quoted_printable_amp", u"3D\"http://esempio.it/?a=3D1&amp;b=3D2\"",
                                    u"http://esempio.it/?a=1&amp;b=2"},
                      AttributeCase{"quoted_printable_unterminated", u"3D\"http://esempio.it/", u""},
                      AttributeCase{"empty", u"", u""},
                      AttributeCase{"cyrillic_and_cjk", u"https://пример.example/日本?q=Ελλάδα&amp;b=3D2",
                                    u"https://пример.example/日本?q=Ελλάδα&amp;b=2"},
                      AttributeCase{"quoted_printable_cyrillic", u"3D\"https://пример.example/?a=3D1\"",
                                    u"https://пример.example/?a=1"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Image references ----------------------------------------------------------------------------

struct ImageCase {
    const char* name;
    const char* html;
    const char* result;
    // Paths on disk, not URLs, in the order the references are met and without repeats.
    std::vector<std::string> files;
};

class InsertedImages : public ::testing::TestWithParam<ImageCase> {};

TEST_P(InsertedImages, RelativeReferencesInsideTheFolderBecomeFileUrls)
{
    // The test creates neither this folder nor any picture in it, so the expected results rest on
    // the text of the paths alone. The folder is passed with its closing slash.
    const auto out = MakeImageRefsAbsolute(GetParam().html, "/home/anna/doc/");
    EXPECT_EQ(out.Html, GetParam().result);
    std::vector<std::string> files;
    for (const auto& f : out.Files)
        files.push_back(f.string());
    // Comparing whole vectors checks order and count as well, which is what makes
    // twice_recorded_once fail if a file is listed two times.
    EXPECT_EQ(files, GetParam().files);
}

// The escaped name shows the two forms side by side: the URL keeps a%20b.gif, the recorded path
// has a real blank. Existing quotes are kept as they are, and an unquoted value gains double ones.
// In outside_the_folder_stays, a/.. cancels out and the two further steps up lead from
// /home/anna/doc to /home, so the target is /home/etc/passwd; being outside the folder, the
// reference is neither rewritten nor recorded.
INSTANTIATE_TEST_SUITE_P(
    References, InsertedImages,
    ::testing::Values(
        ImageCase{"double_quoted", "<img src=\"img/logo.png\">", "<img src=\"file:///home/anna/doc/img/logo.png\">",
                  {"/home/anna/doc/img/logo.png"}},
        ImageCase{"single_quoted_escaped", "<img src='a%20b.gif'>", "<img src='file:///home/anna/doc/a%20b.gif'>",
                  {"/home/anna/doc/a b.gif"}},
        ImageCase{"unquoted_gets_quotes", "<img src=foto.jpg>", "<img src=\"file:///home/anna/doc/foto.jpg\">",
                  {"/home/anna/doc/foto.jpg"}},
        ImageCase{"absolute_stays", "<img src=\"/etc/logo.png\"><img src=\"file:///tmp/x.png\">",
                  "<img src=\"/etc/logo.png\"><img src=\"file:///tmp/x.png\">", {}},
        ImageCase{"outside_the_folder_stays", "<img src=\"a/../../../etc/passwd\">",
                  "<img src=\"a/../../../etc/passwd\">", {}},
        ImageCase{"twice_recorded_once", "<img src=\"x.png\"><img src=\"x.png\">",
                  "<img src=\"file:///home/anna/doc/x.png\"><img src=\"file:///home/anna/doc/x.png\">",
                  {"/home/anna/doc/x.png"}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Display changes -----------------------------------------------------------------------------

TDisplayInput editingBody()
{
    // Baseline for the display tests: a focused body being edited with the format bar on. Fields
    // not set here keep the struct's defaults, and the tests below rely on that, for example for
    // HtmlChecked, ReadOnly and StylesEmpty.
    TDisplayInput in;
    in.FormatBarEnabled = true;
    in.BodyFocused = true;
    // The tests expect 3 to come out as true, and both 1 and 0 as false.
    in.EditStatus = {3, 1, 3, 3, 0};
    in.HyperlinkStatus = 3;
    // Entries of 7 are expected to show as pressed and entries of 3 as not pressed, position by
    // position.
    in.LatchStatus = {7, 3, 3, 7, 3, 3, 7, 3};
    in.FontName = "Arial";
    in.FontSize = 3;
    in.BlockFormat = "Normale";
    return in;
}

TEST(DisplayChange, TheBodyInEditingFollowsTheStatuses)
{
    const auto out = DescribeDisplayChange(editingBody());
    EXPECT_EQ(out.Edit[EditUndo], true);
    // The result is an optional, so comparing with false demands a definite false; an unset value
    // would fail here.
    EXPECT_EQ(out.Edit[EditRedo], false);
    EXPECT_EQ(out.Edit[EditPaste], false);
    EXPECT_EQ(out.Hyperlink, true);
    // Matches the 7s in LatchStatus, at positions 0, 3 and 6.
    const std::array<bool, LatchCount> pressed{true, false, false, true, false, false, true, false};
    for (std::size_t i = 0; i < LatchCount; ++i)
        EXPECT_EQ(out.Pressed[i], pressed[i]) << i;
    EXPECT_EQ(out.FontName, "Arial");
    // Sizes count from 1 and list positions from 0, so size 3 selects index 2.
    EXPECT_EQ(out.FontSizeIndex, 2);
    EXPECT_EQ(out.Style, "Normale");
    // Styles are filled in only when the input says the list is empty, which editingBody does not;
    // FirstDisplayFocus sets that flag and expects the opposite.
    EXPECT_FALSE(out.FillStyles);
}

TEST(DisplayChange, PlainTextOrAHeaderFocusLeavesItemsAlone)
{
    auto in = editingBody();
    in.HtmlChecked = false;
    // With HtmlChecked off the link command is switched off outright, although its status is still
    // 3. This is a definite false, unlike the unset values checked below.
    EXPECT_EQ(DescribeDisplayChange(in).Hyperlink, false);
    in.FormatBarEnabled = false;
    // A size of 9, with the format bar off, must not turn into a list index.
    in.FontSize = 9;
    const auto out = DescribeDisplayChange(in);
    EXPECT_FALSE(out.Edit[EditUndo].has_value());
    EXPECT_FALSE(out.Pressed[LatchBold].has_value());
    EXPECT_FALSE(out.FontSizeIndex.has_value());
}

TEST(DisplayChange, TheViewerOnlyFollowsCopyAndTheLink)
{
    auto in = editingBody();
    // Only this flag differs from the baseline, so the values that go missing below do so because
    // of it: the statuses for undo and the latches are still those of an editable body.
    in.ReadOnly = true;
    const auto out = DescribeDisplayChange(in);
    EXPECT_EQ(out.Edit[EditCopy], true);
    // Unset, not false: the viewer leaves the item as it stands instead of disabling it.
    EXPECT_FALSE(out.Edit[EditUndo].has_value());
    EXPECT_EQ(out.Hyperlink, true);
    EXPECT_FALSE(out.FontName.has_value());
    EXPECT_FALSE(out.Pressed[LatchBold].has_value());
}

struct FocusCase {
    const char* name;
    int templateMode;
    // The table fills these by position, so a new flag must not be put between them without
    // changing every row.
    bool fromEmpty, fromShown, toEmpty, toShown;
    TFirstFocus focus;
};

class FirstDisplayFocus : public ::testing::TestWithParam<FocusCase> {};

TEST_P(FirstDisplayFocus, MovesToTheFirstFieldToFill)
{
    auto in = editingBody();
    // Filling the styles and placing the focus are asked for in the same call, so both are checked
    // on one result.
    in.StylesEmpty = true;
    in.TemplateMode = GetParam().templateMode;
    in.FromEmpty = GetParam().fromEmpty;
    in.FromShown = GetParam().fromShown;
    in.ToEmpty = GetParam().toEmpty;
    in.ToShown = GetParam().toShown;
    const auto out = DescribeDisplayChange(in);
    EXPECT_TRUE(out.FillStyles);
    EXPECT_EQ(out.Focus, GetParam().focus);
}

// An empty From decides the matter alone. In from_hidden it is empty but not shown, and the focus
// stays put even though To is empty and shown. To is considered only once From is filled, as in
// to_empty, and it too must be shown. Template mode 2 keeps the focus where it is, with the same
// fields that move it to From in mode 0.
INSTANTIATE_TEST_SUITE_P(Fields, FirstDisplayFocus,
                         ::testing::Values(FocusCase{"from_empty", 0, true, true, true, true, TFirstFocus::From},
                                           FocusCase{"from_hidden", 0, true, false, true, true, TFirstFocus::Stay},
                                           FocusCase{"to_empty", 0, false, true, true, true, TFirstFocus::To},
                                           FocusCase{"to_hidden", 0, false, true, true, false, TFirstFocus::Stay},
                                           FocusCase{"all_filled", 0, false, true, false, true, TFirstFocus::Stay},
                                           FocusCase{"template", 2, true, true, true, true, TFirstFocus::Stay}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Edit commands and the context menu ----------------------------------------------------------

TEST(EditCommands, FollowTheFocusedControl)
{
    // For the body no states are returned at all; DescribeDisplayChange derives those from the
    // command statuses.
    EXPECT_FALSE(EditCommandStates(TFocusedControl::Body, false, true, true).has_value());
    // The star requires a value to be present. A header edit gives one, and reading an empty
    // optional would be undefined behaviour, not a failed expectation.
    const auto header = *EditCommandStates(TFocusedControl::HeaderEdit, false, true, false);
    EXPECT_EQ(header, (TEditStates{true, false, false, false, true}));
    // With the viewer flag set only one of the five states is decided and the rest stay unset, in
    // line with what the display change does for a read-only page.
    const auto viewer = *EditCommandStates(TFocusedControl::HeaderEdit, true, true, true);
    EXPECT_EQ(viewer, (TEditStates{std::nullopt, std::nullopt, std::nullopt, true, std::nullopt}));
    // Here all five are a definite false even with both trailing flags true, so the items are
    // disabled and not left in their last state.
    EXPECT_EQ(*EditCommandStates(TFocusedControl::AttachList, false, true, true),
              (TEditStates{false, false, false, false, false}));
}

TEST(ContextMenu, TheViewerOffersTheLinkUnderTheMouse)
{
    TContextMenuInput in;
    in.CopyStatus = 3;
    in.Viewer = true;
    // The link gets the same repair as in HrefOfLink: the 3D prefix and the quotes go, "=3D1"
    // becomes "=1", and "&amp;" stays because it was decoded before.
    in.MenuLink = QStringLiteral("3D\"http://esempio.it/?a=3D1&amp;b\"");
    const auto out = DescribeContextMenu(in);
    EXPECT_EQ(out.Url, QStringLiteral("http://esempio.it/?a=1&amp;b"));
    EXPECT_TRUE(out.Copy);
    EXPECT_FALSE(out.Cut);
    // Indents and properties need Editable, which this input leaves at its default.
    EXPECT_FALSE(out.Indent);
    EXPECT_FALSE(out.Properties);
}

TEST(ContextMenu, EditingEnablesIndentsAndPropertiesAndReadsNoLink)
{
    TContextMenuInput in;
    in.Editable = true;
    in.FormatBarEnabled = true;
    in.ControlSelected = true;
    // A link is supplied on purpose: since Viewer is not set, it must be ignored and Url must come
    // back empty.
    in.MenuLink = QStringLiteral("http://esempio.it/x");
    const auto out = DescribeContextMenu(in);
    EXPECT_TRUE(out.Indent);
    EXPECT_TRUE(out.Outdent);
    EXPECT_TRUE(out.Properties);
    EXPECT_EQ(out.Url, QString());
}

// --- Header rows ---------------------------------------------------------------------------------

struct PlaceCase {
    const char* name;
    std::size_t row;
    // One flag per header row, indexed by the Row constants. An empty initialiser means that no
    // row is shown.
    std::array<bool, RowCount> shown;
    bool attach, formatBar;
    TRowPlace::Kind where;
    // Meaningful only when where is Row; the other cases carry 0 as a filler that is never
    // compared.
    std::size_t rowIndex;
};

class HeaderRowPlace : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(HeaderRowPlace, GoesAboveTheNextShownRow)
{
    const auto& c = GetParam();
    const auto place = PlaceHeaderRow(c.row, c.shown, c.attach, c.formatBar);
    EXPECT_EQ(place.Where, c.where);
    // For the other kinds of place RowIndex is not part of the contract, so it is left unchecked.
    if (c.where == TRowPlace::Row) {
        EXPECT_EQ(place.RowIndex, c.rowIndex);
    }
}

// Hidden rows are skipped in the search downwards, and a shown row wins over the attachment list,
// as bcc_above_subject proves with attach set. The subject cases show no row at all and so expose
// the order of the fallbacks: the list first, then the format bar, then the body.
INSTANTIATE_TEST_SUITE_P(
    Rows, HeaderRowPlace,
    ::testing::Values(
        PlaceCase{"reply_to_above_to", RowReplyTo, {true, false, false, true, true, false, true}, false, true,
                  TRowPlace::Row, RowTo},
        PlaceCase{"bcc_above_subject", RowBcc, {true, false, false, true, true, false, true}, true, true,
                  TRowPlace::Row, RowSubject},
        PlaceCase{"subject_above_list", RowSubject, {}, true, true, TRowPlace::AttachList, 0},
        PlaceCase{"subject_above_toolbar", RowSubject, {}, false, true, TRowPlace::FormatBar, 0},
        PlaceCase{"subject_above_body", RowSubject, {}, false, false, TRowPlace::Body, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Paragraph -----------------------------------------------------------------------------------

TEST(Paragraph, StartsFromThePressedButtons)
{
    // The braces make every button start as not pressed; without them the array would hold
    // indeterminate values.
    std::array<bool, LatchCount> pressed{};
    // With nothing pressed, -1 stands for no alignment and 2 for no list.
    EXPECT_EQ(ParagraphFromButtons(pressed).Align, -1);
    EXPECT_EQ(ParagraphFromButtons(pressed).List, 2);
    pressed[LatchCenter] = pressed[LatchUnorderList] = true;
    EXPECT_EQ(ParagraphFromButtons(pressed).Align, 1);
    EXPECT_EQ(ParagraphFromButtons(pressed).List, 1);
}

struct ParagraphCase {
    const char* name;
    // Alignment, then list. Alignment is -1 for none, 0 left, 1 centre, 2 right; list is 0 for
    // numbers, 1 for bullets, 2 for none.
    TParagraphChoice chosen;
    bool orderPressed, unorderPressed;
    std::vector<TLatchButton> commands;
};

class ParagraphOk : public ::testing::TestWithParam<ParagraphCase> {};

TEST_P(ParagraphOk, RunsTheChosenCommands)
{
    std::array<bool, LatchCount> pressed{};
    pressed[LatchOrderList] = GetParam().orderPressed;
    pressed[LatchUnorderList] = GetParam().unorderPressed;
    // The commands must also come in this order, alignment before list.
    EXPECT_EQ(ParagraphCommands(GetParam().chosen, pressed), GetParam().commands);
}

// List commands act as switches, so what runs depends on what is already pressed. Choosing no list
// (2) while bullets are on runs the bullet command once more to turn them off; with no list
// pressed it runs nothing. In unchanged_list_kept numbers are chosen and already on, so only the
// centring runs, as a second list command would remove the numbering.
INSTANTIATE_TEST_SUITE_P(
    Choices, ParagraphOk,
    ::testing::Values(ParagraphCase{"right_numbered", {2, 0}, false, false, {LatchRight, LatchOrderList}},
                      ParagraphCase{"none_switches_bullets_off", {-1, 2}, false, true, {LatchUnorderList}},
                      ParagraphCase{"none_switches_numbers_off", {0, 2}, true, false, {LatchLeft, LatchOrderList}},
                      ParagraphCase{"none_without_list", {-1, 2}, false, false, {}},
                      ParagraphCase{"unchanged_list_kept", {1, 0}, true, false, {LatchCenter}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageColor, OnlySixHexDigitsPass)
{
    // The result drops the "#" and is upper-cased.
    EXPECT_EQ(ColorOfPage("#ff8000"), "FF8000");
    EXPECT_EQ(ColorOfPage(" #00AAbb "), "00AABB");
    // In turn: no text, three digits, no "#", a CSS function, letters that are not hex digits, and
    // one character too many.
    for (const char* bad : {"", "#fff", "ff8000", "rgb(1, 2, 3)", "#gg0000", "#ff80001"})
        EXPECT_FALSE(ColorOfPage(bad).has_value()) << bad;
}

} // namespace
