#include "ToolBarIcons.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QStyleFactory>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

QImage pictureOf(const QIcon& icon)
{
    return icon.pixmap(QSize(16, 16)).toImage();
}

struct StandardCase {
    const char* name;
    QStyle::StandardPixmap pixmap;
};
class StandardIconOfStyle : public ::testing::TestWithParam<StandardCase> {};

// The picture is the one the style draws, and it is read once: asked again, the same icon comes
// back rather than a new one decoded from the files.
TEST_P(StandardIconOfStyle, IsTheStylesPictureReadOnce)
{
    const QStyle::StandardPixmap pixmap = GetParam().pixmap;
    const QIcon first = orv::ui::StandardIcon(pixmap);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(pictureOf(first), pictureOf(QApplication::style()->standardIcon(pixmap)));
    EXPECT_EQ(orv::ui::StandardIcon(pixmap).cacheKey(), first.cacheKey());
    EXPECT_NE(QApplication::style()->standardIcon(pixmap).cacheKey(), first.cacheKey());
}

INSTANTIATE_TEST_SUITE_P(Pictures, StandardIconOfStyle,
                         ::testing::Values(StandardCase{"file", QStyle::SP_FileIcon},
                                           StandardCase{"folder", QStyle::SP_DirClosedIcon},
                                           StandardCase{"trash", QStyle::SP_TrashIcon},
                                           StandardCase{"search", QStyle::SP_FileDialogContentsView}),
                         [](const auto& info) { return std::string(info.param.name); });

// A widget with a style of its own gets that style's pictures; a style that went takes its
// pictures with it, so a later style never gets them.
TEST(StandardIconOfStyle, FollowsTheWidgetsStyle)
{
    const QIcon ofApplication = orv::ui::StandardIcon(QStyle::SP_TrashIcon);
    std::unique_ptr<QStyle> own(QStyleFactory::create(QStringLiteral("Windows")));
    ASSERT_NE(own, nullptr);
    QWidget widget;
    widget.setStyle(own.get());
    const QIcon ofWidget = orv::ui::StandardIcon(QStyle::SP_TrashIcon, &widget);
    EXPECT_NE(ofWidget.cacheKey(), ofApplication.cacheKey());
    EXPECT_EQ(pictureOf(ofWidget), pictureOf(own->standardIcon(QStyle::SP_TrashIcon)));
    EXPECT_EQ(orv::ui::StandardIcon(QStyle::SP_TrashIcon, &widget).cacheKey(), ofWidget.cacheKey());
    EXPECT_EQ(orv::ui::StandardIcon(QStyle::SP_TrashIcon).cacheKey(), ofApplication.cacheKey());

    widget.setStyle(nullptr);
    own.reset(QStyleFactory::create(QStringLiteral("Windows")));
    widget.setStyle(own.get());
    EXPECT_NE(orv::ui::StandardIcon(QStyle::SP_TrashIcon, &widget).cacheKey(), ofWidget.cacheKey());
    widget.setStyle(nullptr);
}

// A change of layout direction asks the style again: some pictures (arrows) turn with it.
TEST(StandardIconOfStyle, FollowsTheLayoutDirection)
{
    const QIcon leftToRight = orv::ui::StandardIcon(QStyle::SP_ArrowBack);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    const QIcon rightToLeft = orv::ui::StandardIcon(QStyle::SP_ArrowBack);
    EXPECT_EQ(pictureOf(rightToLeft), pictureOf(QApplication::style()->standardIcon(QStyle::SP_ArrowBack)));
    QApplication::setLayoutDirection(Qt::LeftToRight);
    EXPECT_NE(rightToLeft.cacheKey(), leftToRight.cacheKey());
    EXPECT_EQ(pictureOf(orv::ui::StandardIcon(QStyle::SP_ArrowBack)), pictureOf(leftToRight));
}

} // namespace
