#include "BXVLStringGrid.h"
#include "FileIcons.h"
#include "MsgListGrid.h"
#include "MsgListModel.h"

#include <QBackingStore>
#include <QImage>
#include <QPixmap>
#include <QTest>
#include <gtest/gtest.h>

#include <ostream>

namespace {

// Rows that give every kind of icon cell: each kind and fax state, unread and awaiting a receipt,
// with and without attachments, failed (the cross), in the bin (the lines), of high, low and flash
// priority (the frames).
TArIDMsg iconCellRows(int count)
{
    static constexpr char kinds[] = {'P', 'B', 'F', 'S', 'U', 'F', 'F', 'F'};
    static constexpr char jobs[] = {'\0', '\0', 'B', '\0', '\0', 'P', 'R', '\0'};
    TArIDMsg list(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        TArIDMsgEle& e = list[static_cast<std::size_t>(i)];
        InitIDMsgEle(e, i + 1);
        e.Loaded = true;
        e.MsgTipo = kinds[i % 8];
        e.JobStatus = jobs[i % 8];
        e.Priority = i % 5 == 0 ? 'A' : i % 7 == 0 ? 'B' : i % 11 == 0 ? 'S' : ' ';
        e.Unread = i % 3 == 0;
        e.ReceiptAwaited = i % 4 == 1;
        e.HasAttachments = i % 2 == 0;
        e.Failed = i % 9 == 4;
        e.InTrash = i % 6 == 5;
    }
    return list;
}

struct IconCellCase {
    const char* name;
    int rowHeight;   // 0: the grid's own
    int iconColumnWidth;
    char folderKind;
};

void PrintTo(const IconCellCase& c, std::ostream* out)
{
    *out << c.name;
}

class MsgListIconCells : public ::testing::TestWithParam<IconCellCase> {};

// The icon cells of a message list copied from pictures look as the cells filled and the icons
// blended on them: current, selected and plain rows, cells lower and narrower than the icons, on
// images of both 32-bit formats (where pictures are used) against the list painted on a pixmap
// (where the owner draws every cell itself), at 1x and at the window's scale, and in the window
// itself after its repaints.
TEST_P(MsgListIconCells, LookAsTheIconsBlendedOnTheFilledCells)
{
    const IconCellCase& c = GetParam();
    QWidget host;
    host.resize(760, 520);
    auto* grid = new TBXVLStringGrid(&host);
    grid->setGeometry(3, 9, 740, 500);
    grid->SetColCount(MsgListCol::Count);
    for (int col = 0; col < MsgListCol::Count; ++col)
        grid->SetColWidths(col, col <= MsgListCol::Attachment ? c.iconColumnWidth : 90);
    if (c.rowHeight > 0)
        grid->SetDefaultRowHeight(c.rowHeight);
    TImageList kinds;
    TImageList states;
    InitImageListMsgTipo(kinds);
    InitImageListgrListMsg(states);
    TArIDMsg list = iconCellRows(300);
    grid->OnLoadPage = [](TBXVLStringGrid* g, int first, int last) {
        for (int r = first; r <= last; ++r)
            for (int col = MsgListCol::DTRxTx; col < g->ColCount(); ++col)
                g->SetCells(col, r, QStringLiteral("messaggio %1").arg(r));
    };
    grid->OnDrawCell = [&](TBXVLStringGrid* g, int col, int row, QPainter& canvas, const QRect& rect, bool selected) {
        DrawMsgListCell(g, col, row, kinds, states, c.folderKind, list, canvas, rect, selected);
    };
    grid->OnCellDrawn = [&](TBXVLStringGrid* g, int col, int row, bool selected) {
        return MsgListCellDrawn(g, col, row, c.folderKind, list, selected);
    };
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    grid->SetRecordCount(static_cast<int>(list.size()), 1, true);
    grid->GoToRow(4, 1);
    grid->ToggleRowSelection(4);
    grid->ToggleRowSelection(7);
    grid->ToggleRowSelection(8);
    QCoreApplication::processEvents();

    QWidget* port = grid->viewport();
    const auto rendered = [&](qreal scale, QImage::Format format) {
        QImage image((QSizeF(port->size()) * scale).toSize(), format);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::black);
        port->render(&image);
        return image.convertToFormat(QImage::Format_RGB32);
    };
    // On a pixmap the owner draws its icon cells afresh.
    const auto drawn = [&](qreal scale) {
        QPixmap pixmap((QSizeF(port->size()) * scale).toSize());
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::black);
        port->render(&pixmap);
        return pixmap.toImage().convertToFormat(QImage::Format_RGB32);
    };
    // The window's image, asked for anew after each paint (at a scale, each paint has its own).
    const auto store = [&] { return dynamic_cast<QImage*>(host.backingStore()->paintDevice()); };
    ASSERT_NE(store(), nullptr);
    const qreal ratio = store()->devicePixelRatio();
    const QRect area(port->mapTo(&host, QPoint(0, 0)) * ratio, port->size() * ratio);
    for (const int top : {1, 2, 37}) {
        grid->SetTopRow(top);
        for (const qreal scale : {1.0, ratio}) {
            const QImage fresh = drawn(scale);
            for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied})
                EXPECT_TRUE(rendered(scale, format) == fresh) << "top " << top << " scale " << scale << " format " << format;
        }
        port->repaint();
        const QImage copied = store()->copy(area).convertToFormat(QImage::Format_RGB32);
        EXPECT_TRUE(copied == drawn(ratio)) << "window, top " << top;
    }
}

INSTANTIATE_TEST_SUITE_P(Lists, MsgListIconCells, ::testing::Values(
    IconCellCase{"Inbox", 0, 20, 'I'},
    IconCellCase{"Outbox", 0, 20, 'O'},
    IconCellCase{"Bin", 0, 27, 'T'},
    IconCellCase{"SearchLowRows", 11, 20, ' '},
    IconCellCase{"TinyRows", 7, 20, 'I'},
    IconCellCase{"NarrowIconColumns", 0, 9, 'I'},
    IconCellCase{"TallRows", 25, 16, 'I'}),
    [](const ::testing::TestParamInfo<IconCellCase>& info) { return std::string(info.param.name); });

} // namespace
