#include "FormGeneric.h"

#include "AltLetters.h"
#include "EventWait.h"
#include "FileFilter.h"
#include "ScaleRule.h"
#include "ScreenFit.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <cmath>
#include <functional>

namespace {

// Runs `after` once the field has handled a mouse press itself (so the caret it placed can be
// moved), as the old mouse-down event did.
class AfterPressFilter : public QObject {
public:
    AfterPressFilter(QLineEdit* edit, std::function<void(QLineEdit*)> after)
        : QObject(edit), m_after(std::move(after))
    {
        edit->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const auto type = event->type();
        if (m_inside || (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick))
            return false;
        auto* edit = qobject_cast<QLineEdit*>(watched);
        if (!edit)
            return false;
        m_inside = true;
        QCoreApplication::sendEvent(edit, event);
        m_inside = false;
        m_after(edit);
        return true;
    }

private:
    std::function<void(QLineEdit*)> m_after;
    bool m_inside = false;
};

// The text as the field shows it, with the mask's blank character read as a blank.
QString shownText(const QLineEdit* edit)
{
    QString text = edit->displayText();
    const QString mask = edit->inputMask();
    if (mask.size() >= 2 && mask.at(mask.size() - 2) == QLatin1Char(';'))
        text.replace(mask.back(), QLatin1Char(' '));
    return text;
}

// Whether `w` is a window `owner` owns, directly or through windows in between.
bool ownedBy(const QWidget* w, const QWidget* owner)
{
    for (const QWidget* up = w->parentWidget(); up; up = up->parentWidget())
        if (up->window() == owner)
            return true;
    return false;
}

} // namespace

TFrmGeneric::TFrmGeneric(QWidget* AOwner) : QMainWindow(AOwner, Qt::Window)
{
    setWindowTitle(QStringLiteral("Form Generic"));
    orv::ui::keepAltLettersOutOfFields();
}

void TFrmGeneric::FormCreate()
{
    if (m_created)
        return;
    m_created = true;
    if (ScreenPixelsPerInch == 96)
        return;
    const auto scaled = orv::scale::scaleDesignSize(width(), height(), {ScaleNum, ScaleDen});
    ScaledWidth = scaled.width;
    ScaledHeight = scaled.height;
    resize(ScaledWidth, ScaledHeight);
    setMinimumSize(ScaledWidth, ScaledHeight);
}

bool TFrmGeneric::event(QEvent* event)
{
    // A deferred delete ends in the window's destructor: nothing of it may be read afterwards.
    if (event->type() == QEvent::DeferredDelete)
        return QMainWindow::event(event);
    // Qt makes a shown window anew when a child that draws through OpenGL first appears in it (the
    // HTML control does, a moment after start-up): the new window goes on top of the dialogs it
    // owns, which then stay hidden where no window manager keeps them above their owner.
    if (event->type() == QEvent::WinIdChange && internalWinId() != 0) {
        if (m_madeOnce) {
            QTimer::singleShot(0, this, [this] {
                if (!isVisible())
                    return;
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w != this && w->isVisible() && ownedBy(w, this))
                        w->raise();
                QWidget* modal = QApplication::activeModalWidget();
                if (modal && modal->isVisible() && ownedBy(modal, this)) {
                    modal->raise();
                    modal->activateWindow();
                }
            });
        }
        m_madeOnce = true;
    }
    const bool handled = QMainWindow::event(event);
    // As a dialog's finished: after the window's own closeEvent, which may refuse the close, and
    // once the window is off the screen (closing hides it next), so that what follows may show
    // another window or a message box.
    const auto endModal = [this] {
        m_modal = m_modalClosing = false;
        emit finished();
    };
    if (m_modal && !m_modalClosing && event->type() == QEvent::Close && event->isAccepted()) {
        if (isHidden())
            endModal();
        else
            m_modalClosing = true;
    } else if (m_modalClosing && event->type() == QEvent::Hide) {
        endModal();
    }
    return handled;
}

void TFrmGeneric::OpenModal()
{
    m_modal = true;
    setWindowModality(Qt::ApplicationModal);
    FormCreate();
    (void)orv::ui::fitWindowToScreen(*this);
    // Over its owner, as a dialog opens, and whole on the screen: its size was designed for a
    // larger screen (or scale), and an owner near the screen's edge would push it past the edge.
    orv::ui::placeOver(*this, parentWidget());
    show();
    raise();
    activateWindow();
}

void TFrmGeneric::ExecModal()
{
    orv::events::NestedWait wait(orv::events::UserInput::Delivered);
    wait.endOn(this, &TFrmGeneric::finished);
    OpenModal();
    // Leaving, the window's answer never comes: its caller does nothing with it.
    (void)orv::events::leaveIfLeaving(wait.run({}));
}

void TFrmGeneric::showEvent(QShowEvent* event)
{
    FormCreate();
    // A window is moved whole onto its screen: one that was larger than the screen, and one whose
    // layout made it larger on the way to the screen (after it was placed); one that fitted where
    // it was placed stays there.
    if (!event->spontaneous()) {
        (void)orv::ui::fitWindowToScreen(*this);
        orv::ui::keepOnScreen(*this);
    }
    QMainWindow::showEvent(event);
}

TFrmGenericDialog::TFrmGenericDialog(QWidget* AOwner)
    : QDialog(AOwner ? AOwner->window() : nullptr,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("FrmGenericDialog"));
    setSizeGripEnabled(false);
    orv::ui::keepAltLettersOutOfFields();
}

void TFrmGenericDialog::MaskEditMouseDown(QLineEdit* Sender)
{
    PlaceMaskEditCaret(Sender);
}

void TFrmGenericDialog::AssignMaskEditMouseDown(QLineEdit* edit)
{
    if (!edit)
        return;
    QPointer<TFrmGenericDialog> self(this);
    new AfterPressFilter(edit, [self](QLineEdit* e) {
        if (self)
            self->MaskEditMouseDown(e);
    });
}

void TFrmGenericDialog::showEvent(QShowEvent* event)
{
    if (!m_placed && !event->spontaneous()) {
        m_placed = true;
        // A dialog keeps the size it was designed (and laid out) with, as far as its screen has
        // room for it: on a smaller screen it gives way down to what its layout needs.
        (void)orv::ui::fitWindowToScreen(*this);
        if (minimumSize() != maximumSize())
            setFixedSize(size());
        const QWidget* over = parentWidget() ? parentWidget()->window() : nullptr;
        if (Position == TPosition::OwnerFormCenter && over && over->isVisible()) {
            orv::ui::placeOver(*this, over);
        } else if (QScreen* where = parentWidget() ? parentWidget()->screen() : screen()) {
            move(where->availableGeometry().center() - rect().center());
            orv::ui::keepOnScreen(*this);
        }
    }
    QDialog::showEvent(event);
}

void PlaceMaskEditCaret(QLineEdit* edit)
{
    if (edit)
        edit->setCursorPosition(orv::edit::maskEditCaretPosition(shownText(edit)));
}

void InitScreenScale()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    SetScaleValues(screen ? static_cast<int>(std::lround(screen->logicalDotsPerInch())) : 96);
}
