#include "ContattoEditWidgets.h"

#include "AppMessageBox.h"
#include "qt/TextQt.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextCursor>

namespace orv::addressbook {

void limitLength(QPlainTextEdit* edit, int max)
{
    QObject::connect(edit->document(), &QTextDocument::contentsChange, edit, [edit, max](int, int, int added) {
        if (added <= 0 || edit->document()->characterCount() - 1 <= max)
            return;
        // Undoes the part of the change that went past the limit, where the caret is.
        QTextCursor cursor = edit->textCursor();
        const int excess = edit->document()->characterCount() - 1 - max;
        cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor, excess);
        cursor.removeSelectedText();
        edit->setTextCursor(cursor);
    });
}

QString fieldText(const QWidget* field)
{
    if (const auto* e = qobject_cast<const QLineEdit*>(field))
        return e->text();
    if (const auto* c = qobject_cast<const QComboBox*>(field))
        return c->currentText();
    if (const auto* p = qobject_cast<const QPlainTextEdit*>(field))
        return p->toPlainText();
    return {};
}

namespace {

QString labelOf(QWidget* field, QWidget* owner)
{
    for (const QLabel* label : owner->findChildren<QLabel*>()) {
        if (label->buddy() == field) {
            QString text = label->text();
            text.remove(u'&');
            return text;
        }
    }
    return {};
}

void showPage(QWidget* field)
{
    for (QWidget* w = field; w && w->parentWidget(); w = w->parentWidget()) {
        auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget());
        if (auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr)
            tabs->setCurrentWidget(w);
    }
}

} // namespace

bool checkWin1252(const std::vector<QWidget*>& fields, QWidget* owner)
{
    for (QWidget* field : fields) {
        if (orv::text::fitsWin1252(fieldText(field)))
            continue;
        const QString label = labelOf(field, owner);
        const AnsiString what = label.isEmpty() ? AnsiString("Il testo")
                                                : "Il campo \"" + orv::text::toWin1252(label) + "\"";
        AppMessageBox(what + " contiene caratteri non consentiti: usare solo lettere, cifre e simboli dell'alfabeto "
                             "latino.",
                      MsgBoxFlags::Error, owner);
        showPage(field);
        field->setFocus();
        return false;
    }
    return true;
}

} // namespace orv::addressbook
