/*
 * Checks that a message box is built from its flags with the right icon, buttons, default button,
 * title and owner, and that showing it returns the button pressed. The parameterised test only
 * builds boxes and inspects them. The test that shows them has to arrange the click beforehand, as
 * show returns only once the box is answered.
 */
#include "AppInfo.h"
#include "AppMessageBoxQt.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include "WindowDriving.h"

#include <QTimer>
#include <gtest/gtest.h>

namespace {

struct BoxCase {
    const char* name;
    MsgBoxFlags flags;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton;
};
class QtBox : public ::testing::TestWithParam<BoxCase> {};

TEST_P(QtBox, HasTheButtonsIconAndDefaultOfItsFlags)
{
    const BoxCase& c = GetParam();
    const auto box = orv::ui::createMessageBox("Perché?", c.flags, nullptr);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Orvanto"));
    EXPECT_EQ(box->text(), QStringLiteral("Perché?"));
    EXPECT_EQ(box->icon(), c.icon);
    EXPECT_EQ(box->standardButtons(), c.buttons);
    // The next line passes this pointer on, so a box without a default button stops here.
    ASSERT_NE(box->defaultButton(), nullptr);
    EXPECT_EQ(box->standardButton(box->defaultButton()), c.defaultButton);
}

INSTANTIATE_TEST_SUITE_P(Flags, QtBox, ::testing::Values(
    BoxCase{"error_16", MsgBoxFlags::Error, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok},
    BoxCase{"warning_48", MsgBoxFlags::Warning, QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok},
    BoxCase{"information_64", MsgBoxFlags::Information, QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok},
    BoxCase{"yes_no_308", MsgBoxFlags::YesNo, QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No,
            QMessageBox::No},
    BoxCase{"yes_no_cancel_563", MsgBoxFlags::YesNoCancel, QMessageBox::Warning,
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel}),
    [](const auto& info) { return std::string(info.param.name); });

// Clicks `button` of the message box that becomes active next.
void clickWhenShown(QMessageBox::StandardButton button)
{
    // Must be called before show, which blocks. The button has to be one the box contains, since
    // button() returns null for others.
    orv::test::whenModal<QMessageBox>([button](QMessageBox& box) { box.button(button)->click(); });
}

TEST(QtBox, ShowReturnsThePressedButtonAndOwnsTheBoxByTheWindow)
{
    TQtMessageBoxHandler handler;
    clickWhenShown(QMessageBox::Yes);
    EXPECT_EQ(handler.show("Confermare eliminazione?", MsgBoxFlags::YesNoCancel, nullptr), MsgBoxAnswer::IDYES);
    clickWhenShown(QMessageBox::Cancel);
    EXPECT_EQ(handler.show("Salvare?", MsgBoxFlags::YesNoCancel, nullptr), MsgBoxAnswer::IDCANCEL);

    QWidget owner;
    // Never shown, so no click is arranged. With an owner the box blocks only that window.
    const auto box = orv::ui::createMessageBox("x", MsgBoxFlags::Warning, &owner);
    EXPECT_EQ(box->parentWidget(), &owner);
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
}

TEST(QtBox, TitleFollowsTheProgram)
{
    orv::app::setApplicationTitle("Invio fax");
    const auto box = orv::ui::createMessageBox("x", MsgBoxFlags::Error, nullptr);
    // The box took its title when it was created, so restoring the global title here leaves "Invio
    // fax" on it and the other tests unaffected.
    orv::app::setApplicationTitle("Orvanto");
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Invio fax"));
}

} // namespace
