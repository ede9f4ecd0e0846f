/*
 * Drives the background picture dialog as a user would and checks when it lets a file name
 * through. A readable picture or an empty name closes it as accepted without a message. A name
 * whose file is missing, empty or not a picture brings one error box, and the dialog stays open
 * with the name kept. The fixture gives each test its own temporary folder for the files and a
 * recorder that takes the place of the message boxes, so the tests can read what would have been
 * shown.
 */
#include "FormBgImmagine.h"

#include "DialogChecks.h"
#include "MessageBoxRecorder.h"
#include "WindowDriving.h"
#include "TempHome.h"
#include "TextQt.h"

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <string>

using namespace orv::test::maildialogs;
using orv::test::waitUntil;

namespace {

TEST(FormBgImmagine, Window)
{
    checkDialog([] { return new TFrmBgImmagine; },
                {QStringLiteral("Immagine di sfondo"),
                 {QStringLiteral("edFileName"), QStringLiteral("btSfoglia"), QStringLiteral("btConferma"),
                  QStringLiteral("btAnnulla")},
                 "btConferma", {}});
}

class BackgroundPicture : public ::testing::Test {
protected:
    // Only builds the path under the temporary home. The file exists only if the test writes it,
    // which is what the missing picture case depends on.
    QString file(const char* name) const
    {
        return QString::fromStdString((home.root() / name).string());
    }

    orv::test::TempHome home;
    orv::test::MessageBoxRecorder boxes;
};

TEST_F(BackgroundPicture, TypedPictureIsAccepted)
{
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(file("sfondo.png")));
    TFrmBgImmagine dialog;
    showActive(dialog);
    orv::test::fill(dialog.edFileName, file("sfondo.png"));

    QTest::keyClick(dialog.edFileName, Qt::Key_Return);

    EXPECT_TRUE(waitUntil([&] { return !dialog.isVisible(); }));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.edFileName->text(), file("sfondo.png"));
    EXPECT_EQ(boxes.count(), 0u);
}

// An empty field means no picture, so confirming skips the reading check that refuses a name
// without a file.
TEST_F(BackgroundPicture, EmptyNamePasses)
{
    TFrmBgImmagine dialog;
    showActive(dialog);
    QTest::mouseClick(dialog.btConferma, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(boxes.count(), 0u);
}

struct JunkCase {
    const char* name;
    const char* fileName;
    const char* bytes;   // nullptr: no such file
};

class RefusedPictures : public BackgroundPicture, public ::testing::WithParamInterface<JunkCase> {};

TEST_P(RefusedPictures, AreRefusedWithTheirName)
{
    const JunkCase& c = GetParam();
    // Null and empty differ here: "vuoto.gif" has a non-null empty string and goes through
    // writeFile, while "mancante.bmp" has a null pointer and is never written.
    if (c.bytes)
        orv::test::writeFile(home.root() / c.fileName, c.bytes);
    TFrmBgImmagine dialog;
    showActive(dialog);
    orv::test::fill(dialog.edFileName, file(c.fileName));
    // The focus starts away from the name field, so the later focus check passes only if the
    // refusal moves it back there.
    dialog.btAnnulla->setFocus();

    QTest::mouseClick(dialog.btConferma, Qt::LeftButton);

    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.lastText(), "Impossibile leggere l'immagine \"" + orv::text::toWin1252(file(c.fileName)) +
                                    "\": formato non supportato o file danneggiato.");
    EXPECT_EQ(boxes.shown().back().flags, MsgBoxFlags::Error);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(QApplication::focusWidget(), dialog.edFileName);
    EXPECT_EQ(dialog.edFileName->text(), file(c.fileName));
}

INSTANTIATE_TEST_SUITE_P(FormBgImmagine, RefusedPictures,
                         ::testing::Values(JunkCase{"junk_jpg", "sfondo.jpg", "questo non è un JPEG"},
                                           JunkCase{"empty_gif", "vuoto.gif", ""},
                                           JunkCase{"missing", "mancante.bmp", nullptr},
                                           JunkCase{"metafile", "disegno.wmf", "\xD7\xCD\xC6\x9A junk"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BackgroundPicture, BrowseStartsFromTheTypedNameAndKeepsTheChoice)
{
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(file("logo.bmp")));
    ASSERT_TRUE(picture.save(file("altro.bmp")));
    TFrmBgImmagine dialog;
    showActive(dialog);
    orv::test::fill(dialog.edFileName, file("logo.bmp"));

    QString proposed;
    QStringList filters;
    // The handler has to be registered before the click, because the file dialog runs and closes
    // inside that click.
    orv::test::whenModal<QFileDialog>([&](QFileDialog& files) {
        // value(0) gives an empty string when nothing is selected, so a missing proposal fails the
        // comparison below instead of reading past the end of the list.
        proposed = files.selectedFiles().value(0);
        filters = files.nameFilters();
        orv::test::acceptFile(files, file("altro.bmp"));
    });
    QTest::mouseClick(dialog.btSfoglia, Qt::LeftButton);

    EXPECT_EQ(proposed, file("logo.bmp"));
    ASSERT_FALSE(filters.isEmpty());
    EXPECT_TRUE(filters.front().contains(QStringLiteral("*.emf"))) << filters.front().toStdString();
    EXPECT_TRUE(filters.front().contains(QStringLiteral("*.art")));
    EXPECT_EQ(dialog.edFileName->text(), file("altro.bmp"));
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == dialog.edFileName; }));
}

} // namespace
