#include "MainWindowFixture.h"

namespace {

// --- The window at its own size and narrower ---------------------------------------------------------

class MainWindowSize : public MainWindowStart {};

// Restored to its own size, and at 800 pixels, the window shows every column title and folder
// name whole and the splitter beside the tree moves both ways; maximized, "Oggetto" takes the room.
TEST_F(MainWindowSize, AtItsOwnSizeAndAt800PixelsEverythingShowsAndTheSplitterMoves)
{
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 2));
        // The window manager's maximizing comes after the request.
        ASSERT_TRUE(waitUntil([&] { return w.width() >= w.screen()->availableGeometry().width() - 20; }));
        QApplication::processEvents();
        QHeaderView* titles = w.List->grListMsg->horizontalHeader();
        const int subject = colOf(w, MsgListCol::Subject);
        const int created = colOf(w, MsgListCol::DTCreato);
        int others = 0;
        for (int c = 0; c < w.List->grListMsg->ColCount(); ++c)
            others += c == subject ? 0 : titles->sectionSize(c);
        EXPECT_EQ(titles->sectionSize(subject), w.List->grListMsg->viewport()->width() - others);
        // With room beyond the design widths, the others keep theirs and "Oggetto" takes the rest.
        if (titles->sectionSize(subject) > w.List->grListMsg->ColWidths(subject)) {
            EXPECT_EQ(titles->sectionSize(created),
                      std::max(w.List->grListMsg->ColWidths(created), titles->sectionSizeHint(created)));
        } else {
            EXPECT_LT(w.screen()->availableGeometry().width(), 1200);   // only a small screen leaves none
        }

        w.showNormal();
        ASSERT_TRUE(waitUntil([&] { return !w.isMaximized(); }));
        for (const int width : {w.width(), 800}) {
            w.resize(width, 600);
            ASSERT_TRUE(waitUntil([&] { return w.width() == width; })) << w.width();
            QApplication::processEvents();
            EXPECT_TRUE(orv::test::passesWindowCheck(w, {.firstFocus = QStringLiteral("treeCartelle"), .programWindow = true})) << width;
            const QList<int> sizes = w.pnMain->sizes();
            EXPECT_GE(sizes.value(0), 200) << width;
            w.pnMain->setSizes({sizes.value(0) + 60, sizes.value(1) - 60});
            EXPECT_EQ(w.pnMain->sizes().value(0), sizes.value(0) + 60) << width;
            w.pnMain->setSizes({sizes.value(0) - 60, sizes.value(1) + 60});
            EXPECT_EQ(w.pnMain->sizes().value(0), sizes.value(0) - 60) << width;
            w.pnMain->setSizes(sizes);
        }
        w.showMaximized();
        ASSERT_TRUE(waitUntil([&] { return w.isMaximized(); }));
    });
}

// Panel sizes stored on a larger screen (or at half the scale) leave the preview its header
// fields and the list its rows on this one.
TEST_F(MainWindowSize, StoredPanelSizesAreFittedToTheScreen)
{
    fs::create_directories(userSettings().parent_path());
    orv::test::writeFile(userSettings(), orv::test::readFile(home.etc() / "Orvanto.ini") +
                                             "FormMain_pnUpHeight=5000\r\nFormMain_pnTreeWidth=5000\r\n");
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        // The window manager's maximizing comes after the request.
        ASSERT_TRUE(waitUntil([&] { return w.width() >= w.screen()->availableGeometry().width() - 20; }));
        QApplication::processEvents();
        const int line = w.fontMetrics().lineSpacing();
        for (QLineEdit* field : {w.Preview->edHeaderFrom, w.Preview->edHeaderTo, w.Preview->edHeaderSubject}) {
            EXPECT_GE(field->height(), field->sizeHint().height()) << field->objectName().toStdString();
            EXPECT_LE(field->mapTo(w.Preview, QPoint(0, field->height())).y(), w.Preview->height());
        }
        EXPECT_GE(w.List->grListMsg->height(), 2 * line);
        EXPECT_GE(w.pnMain->sizes().value(1), 10 * line);
    });
}

// Each tool button shows a picture, with its caption as its hint.
TEST_F(MainWindowSize, ToolButtonsShowPictures)
{
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        int buttons = 0;
        for (QAction* a : w.ToolBar1->actions()) {
            if (a->isSeparator())
                continue;
            ++buttons;
            EXPECT_FALSE(a->icon().isNull()) << a->objectName().toStdString();
            EXPECT_FALSE(a->toolTip().isEmpty()) << a->objectName().toStdString();
        }
        EXPECT_GE(buttons, 12);
        EXPECT_EQ(w.ToolBar1->toolButtonStyle(), Qt::ToolButtonIconOnly);
    });
}

} // namespace
