/*
 * Drives the three property dialogs for text, line and picture elements through their widgets,
 * then looks at the TCampoMF they were opened on. Nearly every test follows one path: fill an
 * element, build the dialog on it, change fields, click btOK and compare the element. Values are
 * written back to the caller's element on OK, so the element has to outlive the dialog and is
 * declared before it. Input the dialog cannot use is expected to leave the element's old value in
 * place. Where a font or picture is refused, a MessageBoxRecorder collects the error box so that
 * the test can count and read it.
 */
#include "FormDlRprPropImage.h"
#include "FormDlRprPropLine.h"
#include "FormDlRprPropText.h"

#include "CoverFixtures.h"
#include "CoverPictures.h"
#include "MessageBoxRecorder.h"
#include "TempHome.h"
#include "WindowCheck.h"
#include "WindowDriving.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

using namespace orv::fax;
using orv::test::MessageBoxRecorder;
using orv::test::fill;
using orv::test::textElement;

namespace {

QString q(const std::filesystem::path& p)
{
    return QString::fromStdString(p.string());
}

// --- Text -----------------------------------------------------------------------------------------

TEST(PropText, AVariableGoesInAtTheCaret)
{
    // The trailing blank is there on purpose: it is still in the edit field after the insertion
    // and gone from Valore after OK.
    TCampoMF e = textElement(0, "Alla c.a. ");
    TFrmDlRprPropText dialog(e, nullptr);
    dialog.show();
    EXPECT_EQ(dialog.edVariabili->count(), 18);
    EXPECT_EQ(dialog.edVariabili->currentText(), QStringLiteral("ORGANIZZAZIONE"));
    EXPECT_TRUE(dialog.btAggiungiVariabile->isEnabled());
    dialog.edTesto->setCursorPosition(5);   // after "Alla "
    dialog.edVariabili->setCurrentIndex(2);
    QTest::mouseClick(dialog.btAggiungiVariabile, Qt::LeftButton);
    // The variable chosen by index 2 is wrapped as @@<...>@@ and pushes the rest of the text to
    // the right instead of replacing it.
    EXPECT_EQ(dialog.edTesto->text(), QStringLiteral("Alla @@<DESTINATARIO>@@c.a. "));
    // The caret moves behind the inserted text: "@@<DESTINATARIO>@@" is 2 + 1 + 12 + 1 + 2 = 18
    // characters, so it goes from 5 to 23.
    EXPECT_EQ(dialog.edTesto->cursorPosition(), 5 + 18);
    QTest::mouseClick(dialog.btOK, Qt::LeftButton);
    EXPECT_EQ(e.Valore, "Alla @@<DESTINATARIO>@@c.a.");   // trimmed
}

TEST(PropText, OkWritesWhatTheFieldsHold)
{
    TCampoMF e = textElement(0, "testo");
    // A blank Align is shown as left alignment; the third entry of the list, index 2, is written
    // back as 'R'.
    e.Align = ' ';
    e.Color = 0x00336699;
    TFrmDlRprPropText dialog(e, nullptr);
    EXPECT_EQ(dialog.edAllineamento->currentText(), QStringLiteral("a sinistra"));
    dialog.edAllineamento->setCurrentIndex(2);
    dialog.edEspandi->setChecked(true);
    // TakeFont is called directly with the font a user would have picked, so no font dialog has to
    // be opened. The last QFont argument asks for italic, which must come back as fsItalic.
    ASSERT_TRUE(dialog.TakeFont(QFont(QStringLiteral("Liberation Serif"), 14, QFont::Normal, true)));
    QTest::mouseClick(dialog.btOK, Qt::LeftButton);
    EXPECT_EQ(e.Align, 'R');
    EXPECT_EQ(e.WordWrap, 'S');
    EXPECT_EQ(e.Font.Name, "Liberation Serif");
    EXPECT_EQ(e.Font.Size, 14);
    EXPECT_EQ(e.Font.Style, fsItalic);
    EXPECT_EQ(e.Color, 0x00336699u);   // the font dialog has no colour
    EXPECT_EQ(e.Width, 1000);          // untouched fields keep their values
}

TEST(PropText, AFontNameOutsideTheCodePageIsRefused)
{
    MessageBoxRecorder boxes;
    TCampoMF e = textElement(0, "testo");
    TFrmDlRprPropText dialog(e, nullptr);
    // The name holds U+4E2D, a character the code page lacks. TakeFont must return false and keep
    // the font it had, so the OK further down writes "Arial" again.
    EXPECT_FALSE(dialog.TakeFont(QFont(QStringLiteral("Schrift \u4E2D"))));
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.shown()[0].flags, MsgBoxFlags::Error);
    QTest::mouseClick(dialog.btOK, Qt::LeftButton);
    EXPECT_EQ(e.Font.Name, "Arial");
}

struct SizeCase {
    const char* name;
    QString typed;
    // Width of the element after OK; 1000 is the width textElement starts with, so it stands for
    // "not changed".
    std::int32_t expected;
};

class PropSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(PropSizes, AreReadWhenTheyAreNumbers)
{
    const SizeCase& c = GetParam();
    TCampoMF e = textElement(0, "testo");
    TFrmDlRprPropText dialog(e, nullptr);
    dialog.show();
    fill(dialog.edLarghezza, c.typed);
    QTest::mouseClick(dialog.btOK, Qt::LeftButton);
    EXPECT_EQ(e.Width, c.expected);
}

// The mask takes four digits and passes over letters: "123456" stops at 1234 and "12a4" becomes
// 124. An emptied field is no number, so the width stays at 1000 instead of turning into 0.
INSTANTIATE_TEST_SUITE_P(Typed, PropSizes, ::testing::Values(
    SizeCase{"number", QStringLiteral("1234"), 1234},
    SizeCase{"four_digits_at_most", QStringLiteral("123456"), 1234},
    SizeCase{"letter_refused_by_the_mask", QStringLiteral("12a4"), 124},
    SizeCase{"emptied", QString(), 1000}),
    [](const auto& info) { return std::string(info.param.name); });

// Plain TEST under the fixture's name: it runs once without a parameter, beside the parameterised
// Typed/PropSizes tests.
TEST(PropSizes, AGapInTheMaskLeavesTheValue)
{
    TCampoMF e = textElement(0, "testo");
    TFrmDlRprPropText dialog(e, nullptr);
    dialog.show();
    fill(dialog.edLarghezza, QStringLiteral("12"));
    QTest::keyClick(dialog.edLarghezza, Qt::Key_Right);   // a digit left out
    QTest::keyClick(dialog.edLarghezza, Qt::Key_4);
    // After "12" the caret stands at 2, Right moves it to 3 and the 4 lands there, leaving
    // position 2 blank. Checking this first proves that the gap exists before OK is tried.
    ASSERT_EQ(dialog.edLarghezza->displayText().trimmed(), QStringLiteral("12 4"));
    QTest::mouseClick(dialog.btOK, Qt::LeftButton);
    // "12 4" is neither read as 12 nor closed up to 124; the old width remains.
    EXPECT_EQ(e.Width, 1000);
}

TEST(PropSizes, AClickPutsTheCaretAfterTheNumber)
{
    TCampoMF e = textElement(0, "testo");
    e.Width = 12;
    TFrmDlRprPropText dialog(e, nullptr);
    dialog.show();
    // The click lands 4 pixels from the right edge, far behind the two digits. The caret must
    // still go to 2, right after "12", and not to an empty place in the mask where typing would
    // leave a gap.
    QTest::mouseClick(dialog.edLarghezza, Qt::LeftButton, {}, QPoint(dialog.edLarghezza->width() - 4, 5));
    EXPECT_EQ(dialog.edLarghezza->cursorPosition(), 2);
}

// --- Lines and rectangles -------------------------------------------------------------------------

struct LineCase {
    const char* name;
    char tipo;
    // Full label text including the & of its keyboard shortcut. It differs for rectangles, where
    // the field is a width and not a length.
    const char* lengthLabel;
    bool heightShown;
    std::int32_t width, height;   // after typing 300 into the first size field and 150 into the second
};

// Runs the same typing against the three kinds of element the line dialog edits.
class PropLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(PropLine, WritesTheLengthWhereTheKindKeepsIt)
{
    const LineCase& c = GetParam();
    TCampoMF e;
    e.Tipo = c.tipo;
    // Width and height start at values that are never typed, so a field written by mistake shows
    // up in the comparison.
    e.Width = 200;
    e.Height = 40;
    // For these elements the stroke thickness lives in Font.Size, and edTratto edits it: 2 becomes
    // 6 below.
    e.Font.Size = 2;
    TFrmDlRprPropLine dialog(e, nullptr);
    dialog.show();
    EXPECT_EQ(dialog.lbLarghezza->text(), QString::fromUtf8(c.lengthLabel));
    EXPECT_EQ(dialog.edAltezza->isVisible(), c.heightShown);
    fill(dialog.edTratto, QStringLiteral("6"));
    fill(dialog.edLarghezza, QStringLiteral("300"));
    if (c.heightShown)
        fill(dialog.edAltezza, QStringLiteral("150"));
    QTest::mouseClick(dialog.btOK, Qt::LeftButton);
    EXPECT_EQ(e.Font.Size, 6);
    EXPECT_EQ(e.Width, c.width);
    EXPECT_EQ(e.Height, c.height);
}

// One length field serves two members. Typing 300 gives a horizontal line Width 300 and leaves
// Height at 40, while a vertical line keeps Width 200 and gets Height 300. A rectangle shows the
// second field too and takes 300 and 150.
INSTANTIATE_TEST_SUITE_P(Kinds, PropLine, ::testing::Values(
    LineCase{"horizontal", 'O', "&Lunghezza (0.1 mm)", false, 300, 40},
    LineCase{"vertical", 'V', "&Lunghezza (0.1 mm)", false, 200, 300},
    LineCase{"rectangle", 'R', "&Larghezza (0.1 mm)", true, 300, 150}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Pictures -------------------------------------------------------------------------------------

class PropImage : public ::testing::Test {
protected:
    // A picture element whose Valore is the plain word "stored". It does not decode as a picture,
    // so the preview starts empty, and it is easy to recognise when a test checks that the old
    // bytes survived.
    TCampoMF picture()
    {
        TCampoMF e;
        e.Tipo = 'G';
        e.Width = 240;
        e.Height = 180;
        e.Align = 'S';
        e.Valore = "stored";
        return e;
    }

    orv::test::TempHome home;
    MessageBoxRecorder boxes;
};

TEST_F(PropImage, AJpegBecomesBitmapBytesOfTheSameSize)
{
    // The picture is 2:1 while the element is 4:3, so the two shapes cannot be mistaken for each
    // other. JPEG is lossy, which is why sizes are compared and not colours.
    QImage image(64, 32, QImage::Format_RGB32);
    image.fill(QColor(200, 20, 20));
    const auto file = home.root() / "firma.jpg";
    ASSERT_TRUE(image.save(q(file), "JPEG"));
    TCampoMF e = picture();
    TFrmDlRprPropImage dialog(e, nullptr);
    ASSERT_TRUE(dialog.LoadPictureFile(q(file)));
    EXPECT_EQ(boxes.count(), 0u);
    ASSERT_FALSE(dialog.imAnteprima->pixmap().isNull());
    // The preview follows the shape of the element, not that of the picture: 105 × 180 / 240 =
    // 78.75, cut to 78.
    EXPECT_EQ(dialog.imAnteprima->pixmap().size(), QSize(105, 78));   // 240 × 180
    QTest::mouseClick(dialog.btOK, Qt::LeftButton);
    ASSERT_GE(e.Valore.size(), 2u);
    // "BM" opens every Windows bitmap, so the JPEG was converted and not stored as it was read.
    EXPECT_EQ(e.Valore.substr(0, 2), "BM");
    QImage back;
    // LoadPictureFromString answers with an error text, so an empty answer means the stored bytes
    // decoded. The picture keeps its own 64 × 32 pixels whatever the size of the element.
    ASSERT_TRUE(LoadPictureFromString(back, 'G', e.Valore).empty());
    EXPECT_EQ(back.size(), QSize(64, 32));
}

struct BadPicture {
    const char* name;
    std::string bytes;   // empty: no file at all
    // A part of the expected message, searched for inside the whole text.
    const char* says;
};

std::string hugeBmpHeader()
{
    // A bitmap header claiming 12000 × 12000 pixels, with no pixels behind it.
    std::string h = "BM";
    // Bitmap numbers are stored low byte first: 12000 is 0x2EE0 and goes out as E0 2E 00 00.
    const auto put32 = [&h](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            h.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    const auto put16 = [&h](std::uint16_t v) {
        h.push_back(static_cast<char>(v & 0xFF));
        h.push_back(static_cast<char>(v >> 8));
    };
    // File header after "BM": file size, reserved, offset of the pixels. With the 40 bytes of the
    // information header that follows, 14 + 40 gives the 54 used for both size and offset.
    put32(54);
    put32(0);
    put32(54);
    put32(40);
    // Width and height: 12000 × 12000 is 144 million pixels, above the limit of 100 million that
    // the case is named for. The refusal has to come from these two numbers, as no pixel data
    // follows.
    put32(12000);
    put32(12000);
    put16(1);
    put16(24);
    // Six empty 32-bit fields complete the 40-byte information header.
    for (int i = 0; i < 6; ++i)
        put32(0);
    return h;
}

// PropImage is already a gtest Test, so just the parameter interface is added; TestWithParam would
// bring in a second Test base.
class PropImageErrors : public PropImage, public ::testing::WithParamInterface<BadPicture> {};

TEST_P(PropImageErrors, ShowTheReasonAndLeaveTheElement)
{
    const BadPicture& c = GetParam();
    const auto file = home.root() / "immagine.bmp";
    if (!c.bytes.empty())
        orv::test::writeFile(file, c.bytes);
    TCampoMF e = picture();
    TFrmDlRprPropImage dialog(e, nullptr);
    EXPECT_FALSE(dialog.LoadPictureFile(q(file)));
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.shown()[0].flags, MsgBoxFlags::Error);
    EXPECT_NE(boxes.lastText().find(c.says), std::string::npos) << boxes.textsUtf8().front();
    EXPECT_TRUE(dialog.imAnteprima->pixmap().isNull());
    // OK is still possible after a failed load, and it must not store an empty picture over the
    // old bytes.
    QTest::mouseClick(dialog.btOK, Qt::LeftButton);
    EXPECT_EQ(e.Valore, "stored");
}

// The damaged bitmap needs its length of 18 spelled out, since a plain C string would end at the
// first zero byte. Those 18 bytes stop just before the width, so the signature is right but the
// header is cut short.
INSTANTIATE_TEST_SUITE_P(Files, PropImageErrors, ::testing::Values(
    BadPicture{"missing", "", "Impossibile aprire il file"},
    BadPicture{"not_an_image", "Questo non è un'immagine.\n", "non contiene un'immagine bitmap o JPEG"},
    BadPicture{"damaged_bitmap", std::string("BM\x36\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00\x28\x00\x00\x00", 18),
               "il file è danneggiato"},
    BadPicture{"over_100_megapixels", hugeBmpHeader(), "troppo grande"}),
    [](const auto& info) { return std::string(info.param.name); });

// Opening the dialog on bytes it cannot show and changing another field must not lose them: Width
// goes from 240 to 500 while Valore stays as it was.
TEST_F(PropImage, AStoredPictureThatDoesNotDecodeKeepsItsBytes)
{
    TCampoMF e = picture();
    TFrmDlRprPropImage dialog(e, nullptr);
    fill(dialog.edLarghezza, QStringLiteral("500"));
    QTest::mouseClick(dialog.btOK, Qt::LeftButton);
    EXPECT_EQ(e.Valore, "stored");
    EXPECT_EQ(e.Width, 500);
}

// --- Keyboard and layout --------------------------------------------------------------------------

TEST(PropDialogs, PassTheWindowCheck)
{
    TCampoMF text = textElement(0, "testo");
    TFrmDlRprPropText textDialog(text, nullptr);
    EXPECT_TRUE(orv::test::passesWindowCheck(textDialog));
    // 'R' has the height field and 'O' hides it, so both layouts of the line dialog are checked.
    for (const char tipo : {'R', 'O'}) {
        TCampoMF line;
        line.Tipo = tipo;
        TFrmDlRprPropLine lineDialog(line, nullptr);
        EXPECT_TRUE(orv::test::passesWindowCheck(lineDialog)) << tipo;
    }
    TCampoMF picture;
    picture.Tipo = 'G';
    TFrmDlRprPropImage imageDialog(picture, nullptr);
    EXPECT_TRUE(orv::test::passesWindowCheck(imageDialog));
}

} // namespace
