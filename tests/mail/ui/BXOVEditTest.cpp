/*
 * Checks that TBXOVEdit keeps its content on one line: breaks that arrive by paste, insertion or
 * SetText end up as spaces, and Enter and the vertical keys change nothing. The tests read the
 * text, the block count and the caret, and listen to Change, KeyDown and KeyPress, through which a
 * form can watch, alter or drop keys. Pastes go through the application clipboard, which has to be
 * filled before paste() is called.
 */
#include "BXOVEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>

#include <string>

namespace {

struct PasteCase {
    const char* name;
    QString pasted;
    QString expected;
};

class PastedAddresses : public ::testing::TestWithParam<PasteCase> {};

TEST_P(PastedAddresses, BecomeOneLineWithOneChange)
{
    const PasteCase& c = GetParam();
    TBXOVEdit edit;
    edit.SetText(QStringLiteral("x@z.it "));
    edit.moveCursor(QTextCursor::End);
    // Attached after SetText, so that the count covers the paste alone.
    QSignalSpy changes(&edit, &TBXOVEdit::Change);
    QApplication::clipboard()->setText(c.pasted);

    edit.paste();

    EXPECT_EQ(edit.Text(), QStringLiteral("x@z.it ") + c.expected);
    EXPECT_EQ(edit.document()->blockCount(), 1);
    // Folding must not show up as a second change: one paste gives one signal, even when its
    // breaks are replaced.
    EXPECT_EQ(changes.count(), 1);
}

// Every break becomes one space, and CR followed by LF counts as a single break. In cr_then_crlf,
// "a\r\r\nb" is a lone CR and then a CRLF, hence two spaces. Breaks at the end are replaced too,
// not trimmed.
INSTANTIATE_TEST_SUITE_P(
    BXOVEdit, PastedAddresses,
    ::testing::Values(
        PasteCase{"crlf", QStringLiteral("a@x.it\r\nb@y.it"), QStringLiteral("a@x.it b@y.it")},
        PasteCase{"lone_lf", QStringLiteral("a@x.it\nb@y.it"), QStringLiteral("a@x.it b@y.it")},
        PasteCase{"lone_cr", QStringLiteral("a@x.it\rb@y.it"), QStringLiteral("a@x.it b@y.it")},
        PasteCase{"two_crlf", QStringLiteral("\r\n\r\n"), QStringLiteral("  ")},
        PasteCase{"cr_then_crlf", QStringLiteral("a\r\r\nb"), QStringLiteral("a  b")},
        PasteCase{"trailing_break", QStringLiteral("a@x.it;\r\n"), QStringLiteral("a@x.it; ")},
        PasteCase{"paragraph_separator", QStringLiteral("a") + QChar(0x2029) + QStringLiteral("b"),
                  QStringLiteral("a b")},
        PasteCase{"line_separator", QStringLiteral("a") + QChar(0x2028) + QStringLiteral("b"), QStringLiteral("a b")},
        PasteCase{"no_break", QStringLiteral("a@x.it"), QStringLiteral("a@x.it")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BXOVEdit, AnyPastedTextStaysOneLine)
{
    TBXOVEdit edit;
    QString junk;
    // Codes 0 to 39 repeat 5000 times, so LF (10) and CR (13) each occur 5000 times, never side by
    // side. Only the one-line rule is checked here, not the exact text that remains.
    for (int i = 0; i < 200000; ++i)
        junk.append(QChar(static_cast<char16_t>(i % 40)));   // NUL, controls, CR and LF among them
    QApplication::clipboard()->setText(junk);

    edit.paste();

    EXPECT_EQ(edit.document()->blockCount(), 1);
    EXPECT_FALSE(edit.Text().contains(QLatin1Char('\n')));
    EXPECT_FALSE(edit.Text().contains(QLatin1Char('\r')));
}

TEST(BXOVEdit, TextSetWithBreaksIsFolded)
{
    TBXOVEdit edit;
    // This edit uses neither SetText nor paste(), so folding has to work for direct insertions as
    // well.
    edit.insertPlainText(QStringLiteral("a@x.it\nb@y.it"));
    EXPECT_EQ(edit.Text(), QStringLiteral("a@x.it b@y.it"));
    EXPECT_EQ(edit.document()->blockCount(), 1);
}

TEST(BXOVEdit, EnterDoesNothing)
{
    TBXOVEdit edit;
    edit.SetText(QStringLiteral("a@x.it"));
    edit.moveCursor(QTextCursor::End);
    QSignalSpy changes(&edit, &TBXOVEdit::Change);
    int pressed = 0;
    QObject::connect(&edit, &TBXOVEdit::KeyPress, [&](QChar&) { ++pressed; });

    QTest::keyClick(&edit, Qt::Key_Return);
    QTest::keyClick(&edit, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(&edit, Qt::Key_Return, Qt::ControlModifier);
    // Ctrl+J is the classic key combination for a line feed, so it is held to the same rule as
    // Enter.
    QTest::keyClick(&edit, Qt::Key_J, Qt::ControlModifier);

    EXPECT_EQ(edit.Text(), QStringLiteral("a@x.it"));
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(pressed, 0);   // the form never sees CR or LF
}

// The anchor and position expected after one key, starting from a caret at 5 with no selection.
// They differ only where the key should select text.
struct CaretCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    int anchor;
    int position;
};

class CaretKeys : public ::testing::TestWithParam<CaretCase> {};

TEST_P(CaretKeys, MoveWithinTheOneLine)
{
    const CaretCase& c = GetParam();
    TBXOVEdit edit;
    edit.SetText(QStringLiteral("a@x.it b@y.it"));
    QTextCursor cursor = edit.textCursor();
    cursor.setPosition(5);
    edit.setTextCursor(cursor);

    QTest::keyClick(&edit, c.key, c.mods);

    EXPECT_EQ(edit.textCursor().anchor(), c.anchor);
    EXPECT_EQ(edit.textCursor().position(), c.position);
    EXPECT_EQ(edit.Text(), QStringLiteral("a@x.it b@y.it"));
}

// The vertical keys leave the caret at 5, and Shift+Down selects nothing. The text has 13
// characters, so End gives 13, while Shift+Home keeps the anchor at 5 and moves the position to 0.
// With Alt added to Shift+Home the anchor moves as well, so nothing is selected.
INSTANTIATE_TEST_SUITE_P(
    BXOVEdit, CaretKeys,
    ::testing::Values(CaretCase{"up", Qt::Key_Up, Qt::NoModifier, 5, 5},
                      CaretCase{"down", Qt::Key_Down, Qt::NoModifier, 5, 5},
                      CaretCase{"page_up", Qt::Key_PageUp, Qt::NoModifier, 5, 5},
                      CaretCase{"page_down", Qt::Key_PageDown, Qt::NoModifier, 5, 5},
                      CaretCase{"shift_down", Qt::Key_Down, Qt::ShiftModifier, 5, 5},
                      CaretCase{"home", Qt::Key_Home, Qt::NoModifier, 0, 0},
                      CaretCase{"end", Qt::Key_End, Qt::NoModifier, 13, 13},
                      CaretCase{"shift_home", Qt::Key_Home, Qt::ShiftModifier, 5, 0},
                      CaretCase{"shift_end", Qt::Key_End, Qt::ShiftModifier, 5, 13},
                      CaretCase{"shift_alt_home", Qt::Key_Home, Qt::ShiftModifier | Qt::AltModifier, 0, 0},
                      CaretCase{"ctrl_end", Qt::Key_End, Qt::ControlModifier, 13, 13}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BXOVEdit, FormSeesKeysFirst)
{
    TBXOVEdit edit;
    edit.SetText(QStringLiteral("abc"));
    QTextCursor cursor = edit.textCursor();
    cursor.setPosition(1);
    edit.setTextCursor(cursor);
    std::vector<int> seen;
    // The key arrives by reference, and setting it to 0 drops it. If End still worked, the caret
    // would leave position 1 and the comma would land after "abc".
    QObject::connect(&edit, &TBXOVEdit::KeyDown, [&](int& key, Qt::KeyboardModifiers) {
        seen.push_back(key);
        if (key == Qt::Key_End)
            key = 0;   // the form keeps End for itself
    });
    // A null character drops the keystroke and any other value replaces it, so typing "x;" at
    // position 1 of "abc" inserts just a comma.
    QObject::connect(&edit, &TBXOVEdit::KeyPress, [](QChar& key) {
        if (key == u'x')
            key = QChar();
        else if (key == u';')
            key = u',';
    });

    QTest::keyClick(&edit, Qt::Key_Up);   // the form sees what the field then swallows
    QTest::keyClick(&edit, Qt::Key_End);
    QTest::keyClicks(&edit, QStringLiteral("x;"));

    // Stops the test before the indexing below could run past the end. The size is a minimum
    // because the typed characters may be recorded too.
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0], Qt::Key_Up);
    EXPECT_EQ(seen[1], Qt::Key_End);
    EXPECT_EQ(edit.Text(), QStringLiteral("a,bc"));
}

TEST(BXOVEdit, ChangeReachesTheFormBeforeFolding)
{
    TBXOVEdit edit;
    QStringList seen;
    // Reads the text while the signal is being delivered, so the first entry still has the line
    // break and the last has the space. A handler of Change must therefore cope with unfolded
    // text; how many signals come in between is left open.
    QObject::connect(&edit, &TBXOVEdit::Change, [&] { seen.append(edit.Text()); });
    edit.SetText(QStringLiteral("a\nb"));
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.front(), QStringLiteral("a\nb"));
    EXPECT_EQ(seen.back(), QStringLiteral("a b"));
}

} // namespace
