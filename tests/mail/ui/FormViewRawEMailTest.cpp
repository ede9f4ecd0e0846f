/*
 * Checks the read-only viewer for the raw source of an e-mail, built directly and through its
 * service. The source is a byte string, converted through Windows-1252 for display, and no byte in
 * it may cut the text short. The taskbar option decides whether the window keeps the given owner
 * as its parent. A viewer opened by the service has no parent and is deleted once closed.
 */
#include "FormViewRawEMail.h"

#include "DialogChecks.h"
#include "TextQt.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <string>

using namespace orv::test::maildialogs;
using orv::test::waitUntil;

namespace {

TEST(FormViewRawEMail, ShowsALargeSourceWholeAndClosesOnEscape)
{
    AnsiString source;
    for (int i = 0; source.size() < 100000; ++i)
        source += "X-Riga-" + std::to_string(i) + ": àèìòù €\r\n";
    // The loop stops at or past the limit and this trims to exactly 100000 bytes, wherever in a
    // line that falls. The expected text is made from the same bytes, so a partial last line does
    // no harm.
    source.resize(100000);
    auto* owner = new QWidget;
    owner->setAttribute(Qt::WA_DeleteOnClose);
    TFrmViewRawEMail viewer(source, owner, TFrmViewRawEMail::TTaskbar::Owner);
    showActive(viewer);

    QString expected = orv::text::fromWin1252(source);
    // The editor keeps line breaks as separate blocks, and toPlainText() joins them with a single
    // \n.
    expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    EXPECT_EQ(viewer.edMsg->toPlainText(), expected);
    EXPECT_TRUE(viewer.edMsg->isReadOnly());
    EXPECT_EQ(viewer.windowTitle(), QStringLiteral("Visualizza e-mail"));
    EXPECT_EQ(viewer.parentWidget(), owner);
    EXPECT_EQ(QApplication::focusWidget(), viewer.edMsg);

    QTest::keyClick(viewer.edMsg, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !viewer.isVisible(); }));
    // Closing the owner deletes it together with its children. The viewer is on the stack, so it
    // must be detached first or it would be destroyed twice.
    viewer.setParent(nullptr);
    owner->close();
}

TEST(FormViewRawEMail, PassesTheWindowCheck)
{
    TFrmViewRawEMail viewer("Subject: prova\r\n\r\ntesto", nullptr, TFrmViewRawEMail::TTaskbar::AppWindow);
    EXPECT_TRUE(passesWindowCheck(viewer));
}

TEST(FormViewRawEMail, OwnTaskbarEntryHasNoParentAndEsciCloses)
{
    QWidget owner;
    TFrmViewRawEMail viewer("Subject: prova\r\n\r\ntesto", &owner, TFrmViewRawEMail::TTaskbar::AppWindow);
    EXPECT_EQ(viewer.parentWidget(), nullptr);
    showActive(viewer);
    QTest::mouseClick(viewer.btEsci, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !viewer.isVisible(); }));
}

TEST(FormViewRawEMail, TheServiceShowsTheSourceOnItsOwnAndItGoesOnceClosed)
{
    QWidget owner;
    TMsgSourceViewerService service;
    // ShowMsgSource() hands back no pointer, so the viewer is found as the top-level widget
    // missing from this earlier list.
    const auto before = QApplication::topLevelWidgets();
    service.ShowMsgSource("Subject: prova\r\n\r\ntesto", &owner);
    // A QPointer becomes null when its object is deleted, which lets the last check tell deletion
    // from mere hiding.
    QPointer<TFrmViewRawEMail> viewer;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!before.contains(w))
            viewer = qobject_cast<TFrmViewRawEMail*>(w);
    ASSERT_TRUE(viewer);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->parentWidget(), nullptr);
    EXPECT_EQ(viewer->edMsg->toPlainText(), QStringLiteral("Subject: prova\n\ntesto"));
    viewer->btEsci->click();
    EXPECT_TRUE(waitUntil([&] { return viewer.isNull(); }));
}

TEST(FormViewRawEMail, NulAndEveryByteNeverCutTheText)
{
    AnsiString source = "Subject: binario\r\n\r\n";
    // Appends the byte values 0 to 255 in turn. Byte 0 must show as the visible symbol U+2400, and
    // FINE must still follow at the end.
    for (int b = 0; b < 256; ++b)
        source += static_cast<char>(b);
    source += "FINE";
    TFrmViewRawEMail viewer(source, nullptr, TFrmViewRawEMail::TTaskbar::AppWindow);
    const QString shown = viewer.edMsg->toPlainText();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("FINE")));
    EXPECT_TRUE(shown.contains(QChar(0x2400)));
    EXPECT_TRUE(shown.contains(QChar(0x20AC)));   // byte 0x80 through the code page
}

} // namespace
