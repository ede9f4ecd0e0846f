/*
 * Builds the program's message boxes with QMessageBox, runs them and reads their answers. Once
 * installQtMessageBox has registered the handler, its show() takes a box from createMessageBox,
 * runs it and has answerOf turn the clicked button into a MsgBoxAnswer. Title and text arrive in
 * Windows-1252 and are converted for Qt.
 */
#include "AppMessageBoxQt.h"

#include "AppInfo.h"
#include "TextQt.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace orv::ui {

std::unique_ptr<QMessageBox> createMessageBox(const AnsiString& text, MsgBoxFlags flags, QWidget* owner)
{
    auto box = std::make_unique<QMessageBox>(owner);
    box->setWindowTitle(orv::text::fromWin1252(orv::app::applicationTitle()));
    box->setText(orv::text::fromWin1252(text));
    // Without an owner the box belongs to the application and blocks all of it, as the owner-less
    // Windows box did; with one it blocks that window.
    box->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);

    switch (flags) {
    case MsgBoxFlags::Error:
        box->setIcon(QMessageBox::Critical);
        box->setStandardButtons(QMessageBox::Ok);
        box->setDefaultButton(QMessageBox::Ok);
        break;
    case MsgBoxFlags::Warning:
        box->setIcon(QMessageBox::Warning);
        box->setStandardButtons(QMessageBox::Ok);
        box->setDefaultButton(QMessageBox::Ok);
        break;
    case MsgBoxFlags::Information:
        box->setIcon(QMessageBox::Information);
        box->setStandardButtons(QMessageBox::Ok);
        box->setDefaultButton(QMessageBox::Ok);
        break;
    case MsgBoxFlags::YesNo:
        box->setIcon(QMessageBox::Warning);
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // No is both the default and the escape button, so a hasty Enter or Escape does not
        // confirm the question.
        box->setDefaultButton(QMessageBox::No);
        box->setEscapeButton(QMessageBox::No);
        break;
    case MsgBoxFlags::YesNoCancel:
        box->setIcon(QMessageBox::Warning);
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        // Here Cancel takes that part, so Enter or Escape chooses neither Yes nor No.
        box->setDefaultButton(QMessageBox::Cancel);
        box->setEscapeButton(QMessageBox::Cancel);
        break;
    }
    // Italian captions whatever translation Qt has loaded.
    if (auto* b = box->button(QMessageBox::Ok))
        b->setText(QStringLiteral("OK"));
    // button() returns null for a button the box does not have, so each caption is set only where
    // the flags asked for its button.
    if (auto* b = box->button(QMessageBox::Yes))
        b->setText(QStringLiteral("&Sì"));
    if (auto* b = box->button(QMessageBox::No))
        b->setText(QStringLiteral("&No"));
    if (auto* b = box->button(QMessageBox::Cancel))
        b->setText(QStringLiteral("Annulla"));
    return box;
}

MsgBoxAnswer answerOf(const QMessageBox& box, MsgBoxFlags flags)
{
    // When the box ended without a clicked button, standardButton() gives NoButton, which falls to
    // the default case; there the flags decide the answer.
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok:
        return MsgBoxAnswer::IDOK;
    case QMessageBox::Yes:
        return MsgBoxAnswer::IDYES;
    case QMessageBox::No:
        return MsgBoxAnswer::IDNO;
    case QMessageBox::Cancel:
        return MsgBoxAnswer::IDCANCEL;
    default:
        return defaultAnswer(flags);
    }
}

void installQtMessageBox()
{
    // Static, because the handler's address is handed over and must stay valid after this function
    // returns.
    static TQtMessageBoxHandler handler;
    orv::setMessageBoxHandler(&handler);
}

} // namespace orv::ui

MsgBoxAnswer TQtMessageBoxHandler::show(const AnsiString& text, MsgBoxFlags flags, QWidget* owner)
{
    auto box = orv::ui::createMessageBox(text, flags, owner);
    // Brought to the front even when another program has the focus.
    box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Shown only after the window flag is set, since changing a flag hides a window that is
    // already visible. Raising and activating need a shown window, and exec() then waits for the
    // user.
    box->show();
    box->raise();
    box->activateWindow();
    box->exec();
    // Read while the box still exists: the unique_ptr deletes it, buttons included, on return.
    return orv::ui::answerOf(*box, flags);
}
