#include "BXOVEdit.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMimeData>
#include <QScopedValueRollback>
#include <QTextCursor>

namespace {

// Characters that start a new line or paragraph in a text document besides CR and LF. They are
// folded too, so that no pasted text can make the field show a second line.
bool isOtherBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x0B:      // vertical tab
    case 0x0C:      // form feed
    case 0x85:      // next line
    case 0x2028:    // line separator
    case 0x2029:    // paragraph separator
    case 0xFDD0:    // the document's own frame marks
    case 0xFDD1:
        return true;
    default:
        return false;
    }
}

bool hasBreak(const QString& text)
{
    for (const QChar c : text)
        if (c == u'\r' || c == u'\n' || isOtherBreak(c))
            return true;
    return false;
}

} // namespace

TBXOVEdit::TBXOVEdit(QWidget* parent) : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setWordWrapMode(QTextOption::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QPlainTextEdit::textChanged, this, &TBXOVEdit::foldLineBreaks);
}

void TBXOVEdit::SetText(const QString& text)
{
    setPlainText(text);
}

QString TBXOVEdit::OneLine(const QString& text)
{
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar& c : out)
        if (c == u'\r' || c == u'\n' || isOtherBreak(c))
            c = u' ';
    return out;
}

QSize TBXOVEdit::sizeHint() const
{
    const QMargins frame = contentsMargins();
    const int line = fontMetrics().lineSpacing();
    const int margin = static_cast<int>(document()->documentMargin() * 2);
    return {QPlainTextEdit::sizeHint().width(), line + margin + frame.top() + frame.bottom()};
}

QSize TBXOVEdit::minimumSizeHint() const
{
    return {QPlainTextEdit::minimumSizeHint().width(), sizeHint().height()};
}

void TBXOVEdit::keyPressEvent(QKeyEvent* event)
{
    int key = event->key();
    emit KeyDown(key, event->modifiers());
    if (key == 0) {
        event->accept();
        return;
    }

    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // The field never scrolls to another line.
        event->accept();
        return;
    case Qt::Key_Home:
    case Qt::Key_End:
        if (!(mods & Qt::ControlModifier)) {
            QTextCursor cursor = textCursor();
            const auto to = key == Qt::Key_Home ? QTextCursor::Start : QTextCursor::End;
            cursor.movePosition(to, mods == Qt::ShiftModifier ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
            setTextCursor(cursor);
            event->accept();
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        return;
    default:
        break;
    }

    // Ctrl+M and Ctrl+J type CR and LF on every keyboard, whatever text the platform reports.
    const bool control = (mods & Qt::ControlModifier) && !(mods & Qt::AltModifier);
    if (event->text() == u"\r" || event->text() == u"\n" || (control && (key == Qt::Key_M || key == Qt::Key_J))) {
        event->accept();
        return;
    }
    if (!control && !event->text().isEmpty() && event->text().at(0).isPrint()) {
        typeCharacters(event);
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TBXOVEdit::typeCharacters(QKeyEvent* event)
{
    // The form sees each typed character first and may drop or replace it.
    QString text;
    for (QChar c : event->text()) {
        if (c == u'\r' || c == u'\n')
            continue;
        emit KeyPress(c);
        if (!c.isNull())
            text.append(c);
    }
    event->accept();
    if (text.isEmpty())
        return;
    if (text == event->text()) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    QKeyEvent replaced(event->type(), event->key(), event->modifiers(), text, event->isAutoRepeat(),
                       static_cast<ushort>(event->count()));
    QPlainTextEdit::keyPressEvent(&replaced);
}

void TBXOVEdit::insertFromMimeData(const QMimeData* source)
{
    if (!source || !source->hasText())
        return;
    // A text document turns a pasted CR LF into one paragraph break, so the blanks are put in
    // before the text arrives: one blank per line break, and one change.
    insertPlainText(OneLine(source->text()));
}

void TBXOVEdit::foldLineBreaks()
{
    emit Change();
    if (m_reentry)
        return;
    const QString text = toPlainText();
    if (!hasBreak(text) && document()->blockCount() <= 1)
        return;
    const QScopedValueRollback guard(m_reentry, true);
    setPlainText(OneLine(text));
    moveCursor(QTextCursor::End);
}
