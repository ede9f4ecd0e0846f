/*
 * Offers completions while addresses are typed and writes the recipient picker's results into the
 * header fields. An event filter on the fields and lists sees their keys first: a typed character
 * goes to edEditKeyPress, which searches for the word and shows the list under the field, and Down
 * moves the focus into it. Enter or a click writes the choice back through edComboClick. The list
 * and its field are paired by completionListOf and fieldOfList. Field text is converted to
 * Windows-1252 for the search and back to Qt's strings for display.
 */
#include "FormDHTMLEdComplete.h"

#include "AppServices.h"
#include "IRecipientPicker.h"
#include "BXOVEdit.h"
#include "CurrentUser.h"
#include "ExtRubAutoComplete.h"
#include "HourglassCursor.h"
#include "LocalSettings.h"
#include "MySqlLayer.h"
#include "TextQt.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextCursor>

using orv::text::fromWin1252;
using orv::text::toWin1252;

// The object has no QObject parent, so its creator must destroy it, and `host` and `window` must
// outlive it. The field and button pointers are used here without a null check, so they must be
// set before the call.
TAddressCompletion::TAddressCompletion(IAddressHelpHost& host, QWidget* window, const TAddressFields& fields)
    : m_host(host), m_window(window), m_fields(fields)
{
    const auto list = [this](const char* name, const QString& accessible) {
        auto* l = new QListWidget(m_window);
        l->setObjectName(QString::fromLatin1(name));
        l->setAccessibleName(accessible);
        l->setVisible(false);
        l->setSelectionMode(QAbstractItemView::SingleSelection);
        l->installEventFilter(this);
        connect(l, &QListWidget::itemClicked, this, [this, l] { edComboClick(l); });
        return l;
    };
    cbTo = list("cbTo", QStringLiteral("Indirizzi proposti per A"));
    cbCc = list("cbCc", QStringLiteral("Indirizzi proposti per Cc"));
    cbCcn = list("cbCcn", QStringLiteral("Indirizzi proposti per Ccn"));
    // Reply-To has no completion list but is filtered too, because keyPress also handles Ctrl+R
    // for the picker there.
    for (QWidget* f : std::initializer_list<QWidget*>{m_fields.ReplyTo, m_fields.To, m_fields.Cc, m_fields.BCc})
        f->installEventFilter(this);
    const bool picker = orv::services::appServices().RecipientPicker != nullptr;
    for (QPushButton* b : m_fields.SearchButtons) {
        b->setEnabled(picker);
        // The button passes itself as the field; btCercaInRubricheClick finds the tab from the row
        // that contains it.
        connect(b, &QPushButton::clicked, this, [this, b] { btCercaInRubricheClick(b); });
    }
    const TParametriLocali& p = ParametriLocali;
    // Decided once, at creation. Read-only is asked again at each search, and the two settings are
    // read again there to choose the sources.
    AutoComplete = (p.AutoCompleteAddr_Rubriche || p.AutoCompleteAddr_SentEMail) && !m_host.addressesReadOnly();
    if (AutoComplete && p.AutoCompleteAddr_Rubriche)
        OpenExtRubAutoComplete(m_window, m_completionBooks);
}

bool TAddressCompletion::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress)
        return keyPress(watched, static_cast<QKeyEvent*>(event));
    // The list's keys are its own while it has the focus, not the window's shortcuts (Esc).
    if (event->type() == QEvent::ShortcutOverride && qobject_cast<QListWidget*>(watched)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Accepting the override makes Qt send the key as an ordinary KeyPress, which then reaches
        // edComboKeyDown instead of triggering a shortcut.
        if (key == Qt::Key_Escape || key == Qt::Key_F4 || key == Qt::Key_Return || key == Qt::Key_Enter) {
            event->accept();
            return true;
        }
    }
    // The list shows while its field or the list itself has the focus.
    if (event->type() == QEvent::FocusOut) {
        // Qt has already moved the focus when FocusOut arrives, so this is the widget receiving
        // it, or null when the window loses it. Moving between a field and its own list keeps the
        // list open; any other move closes it.
        QWidget* now = QApplication::focusWidget();
        if (QListWidget* list = completionListOf(watched); list && now != list)
            closeCompletion(list);
        if (auto* list = qobject_cast<QListWidget*>(watched); list && now != fieldOfList(list))
            closeCompletion(list);
    }
    return false;
}

bool TAddressCompletion::keyPress(QObject* watched, QKeyEvent* e)
{
    if (auto* list = qobject_cast<QListWidget*>(watched))
        return edComboKeyDown(list, e->key());
    // Tested before the cast to TBXOVEdit, which fails for Reply-To and would end the method. The
    // key counts as used even when the picker does not open.
    if (e->key() == Qt::Key_R && e->modifiers() == Qt::ControlModifier && !m_host.addressesReadOnly()) {
        btCercaInRubricheClick(static_cast<QWidget*>(watched));
        return true;
    }
    auto* field = qobject_cast<TBXOVEdit*>(watched);
    if (!field)
        return false;
    if (edEditKeyDown(field, e->key()))
        return true;
    if (!AutoComplete)
        return false;
    orv::mail::TCompletionKey key;
    // Backspace and Delete are tested first, since their text can be a single control character
    // that the one-byte test below would take for typing.
    if (e->key() == Qt::Key_Backspace) {
        key.kind = orv::mail::TCompletionKey::Kind::Backspace;
    } else if (e->key() == Qt::Key_Delete) {
        key.kind = orv::mail::TCompletionKey::Kind::Delete;
    } else {
        const AnsiString typed = toWin1252(e->text());
        // Keys without text, such as the arrows, and input longer than one byte start no search;
        // they close the list, whose candidates may no longer fit the caret.
        if (typed.size() != 1) {
            closeCompletion(completionListOf(field));
            return false;
        }
        key.ch = typed.front();
    }
    edEditKeyPress(field, key);
    return false;   // the field still takes the key
}

QListWidget* TAddressCompletion::completionListOf(QObject* field) const
{
    if (field == m_fields.To)
        return cbTo;
    if (field == m_fields.Cc)
        return cbCc;
    if (field == m_fields.BCc)
        return cbCcn;
    return nullptr;
}

TBXOVEdit* TAddressCompletion::fieldOfList(QListWidget* list) const
{
    if (list == cbTo)
        return m_fields.To;
    if (list == cbCc)
        return m_fields.Cc;
    if (list == cbCcn)
        return m_fields.BCc;
    return nullptr;
}

void TAddressCompletion::closeCompletion(QListWidget* list)
{
    if (!list)
        return;
    list->setVisible(false);
    list->clear();
}

void TAddressCompletion::edEditKeyPress(TBXOVEdit* field, orv::mail::TCompletionKey key)
{
    QListWidget* list = completionListOf(field);
    if (!list || !AutoComplete || m_host.addressesReadOnly())
        return;
    // Closed before anything else, so that each early return below leaves no candidates from the
    // previous word on view.
    closeCompletion(list);
    const QTextCursor cursor = field->textCursor();
    // The filter runs before the field handles the key, so the field's text is still the old one
    // and the word has to be worked out as it will be afterwards. The selection goes as start and
    // length: from position 3 to 5 it is 3 and 2, and without a selection the length is 0.
    const auto edit = orv::mail::CompletionAfterKey(toWin1252(field->toPlainText()),
                                                    static_cast<std::size_t>(cursor.selectionStart()),
                                                    static_cast<std::size_t>(cursor.selectionEnd() - cursor.selectionStart()),
                                                    key);
    if (!edit || edit->word.empty())
        return;
    TVLArrayString candidates;
    {
        // The inner block ends the hourglass with the search, before the list is filled and shown.
        HourglassCursor hourglass;
        orv::mail::TCompletionSources sources;
        sources.books = ParametriLocali.AutoCompleteAddr_Rubriche;
        sources.sent = ParametriLocali.AutoCompleteAddr_SentEMail;
        sources.extBooks = &m_completionBooks;
        sources.userId = UserIDFromText(CurrUserID);
        try {
            candidates = orv::mail::CollectCompletionCandidates(SharedMySQLClient(), edit->word, sources);
        } catch (const EOrvanto&) {
            return;   // completion never interrupts typing with a message
        }
    }
    if (candidates.empty())
        return;
    for (const AnsiString& c : candidates)
        list->addItem(fromWin1252(c));
    // Under the field, as wide as it, all candidates in view as far as the window allows.
    const QPoint at = field->mapTo(m_window, QPoint(0, field->height()));
    // The height is that of all rows plus the frame, cut at the window's lower edge. Five rows of
    // 18 with a frame of 1 need 92; with the field's bottom at 350 in a window 400 high, the list
    // gets 50. The minimum of 1 covers a field at or below the edge, where the difference is zero
    // or negative.
    const int rows = list->sizeHintForRow(0) * list->count() + 2 * list->frameWidth();
    list->setGeometry(at.x(), at.y(), field->width(), std::max(1, std::min(rows, m_window->height() - at.y())));
    list->setVisible(true);
    list->raise();
}

bool TAddressCompletion::edEditKeyDown(TBXOVEdit* field, int key)
{
    QListWidget* list = completionListOf(field);
    if (key != Qt::Key_Down || !list || !list->isVisible() || list->count() == 0)
        return false;
    // The field's FocusOut finds the focus on its own list and so leaves it open. Row 0 is made
    // current so that Enter has an item to take.
    list->setFocus(Qt::OtherFocusReason);
    list->setCurrentRow(0);
    return true;
}

void TAddressCompletion::edComboClick(QListWidget* list)
{
    TBXOVEdit* field = fieldOfList(list);
    QListWidgetItem* chosen = list->currentItem();
    if (!field || !chosen)
        return;
    std::size_t start = 0;
    const QString text = fromWin1252(
        orv::mail::CompletionChosenText(toWin1252(field->toPlainText()), toWin1252(chosen->text()), &start));
    // The item's text has been read by now; closeCompletion clears the list and deletes the item,
    // so it must come later.
    field->setPlainText(text);
    QTextCursor c = field->textCursor();
    // The anchor goes to `start` and the caret to the end, leaving that part selected. With a text
    // of 20 characters and a start of 6, the last 14 are selected.
    c.setPosition(static_cast<int>(start));
    c.setPosition(static_cast<int>(text.size()), QTextCursor::KeepAnchor);
    field->setTextCursor(c);
    // Hidden first and the field focused after, so the focus ends in the field wherever Qt puts it
    // while hiding the list.
    closeCompletion(list);
    field->setFocus(Qt::OtherFocusReason);
}

bool TAddressCompletion::edComboKeyDown(QListWidget* list, int key)
{
    TBXOVEdit* field = fieldOfList(list);
    if (!field)
        return false;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        edComboClick(list);
        return true;
    case Qt::Key_Escape:
    // Leaves the list without taking a candidate: the text stays as typed and the caret goes to
    // its end.
    case Qt::Key_F4: {
        closeCompletion(list);
        field->setFocus(Qt::OtherFocusReason);
        QTextCursor c = field->textCursor();
        c.movePosition(QTextCursor::End);
        field->setTextCursor(c);
        return true;
    }
    case Qt::Key_Up:
        // Up on the first row, or with no current row (-1), returns to the field. The list stays
        // open, so Down can enter it again; on lower rows the list moves by itself.
        if (list->currentRow() <= 0) {
            field->setFocus(Qt::OtherFocusReason);
            return true;
        }
        return false;
    default:
        return false;
    }
}

void TAddressCompletion::actCercaInRubricheExecute()
{
    // Works on the field that has the focus; with the focus anywhere else nothing opens.
    QWidget* focused = QApplication::focusWidget();
    for (QWidget* f : std::initializer_list<QWidget*>{m_fields.ReplyTo, m_fields.To, m_fields.Cc, m_fields.BCc})
        if (f == focused) {
            btCercaInRubricheClick(f);
            return;
        }
}

void TAddressCompletion::btCercaInRubricheClick(QWidget* field)
{
    orv::services::IRecipientPicker* picker = orv::services::appServices().RecipientPicker;
    if (!picker || m_host.addressesReadOnly())
        return;
    orv::services::TRecipientPickerRequest request;
    request.Modo = 1;
    // The picker gets pointers to the members, not copies, so what it writes is read from
    // ResultLists below and is still there at the next opening.
    for (int i = 0; i < ResultListCount; ++i)
        request.Lists[static_cast<std::size_t>(i)] = &ResultLists[static_cast<std::size_t>(i)];
    for (int i = 0; i < ResultListCount; ++i) {
        QWidget* row = m_fields.Rows[static_cast<std::size_t>(i)];
        // The tabs follow the rows shown in the window. A field and its button share a row, so
        // either one selects the tab; if no row contains `field`, ActiveTab keeps its default.
        request.TabsShown[static_cast<std::size_t>(i)] = row->isVisibleTo(m_window);
        if (row->isAncestorOf(field))
            request.ActiveTab = static_cast<TResultListTab>(i);
    }
    if (!picker->PickRecipients(request, m_window))
        return;
    const auto setText = [](QWidget* f, const AnsiString& text) {
        if (auto* line = qobject_cast<QLineEdit*>(f))
            line->setText(fromWin1252(text));
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(f))
            plain->setPlainText(fromWin1252(text));
    };
    // Must keep the order of ResultLists and Rows, since one index serves all three.
    const std::array<QWidget*, ResultListCount> fields{m_fields.ReplyTo, m_fields.To, m_fields.Cc, m_fields.BCc};
    for (int i = 0; i < ResultListCount; ++i) {
        const TArResultList& l = ResultLists[static_cast<std::size_t>(i)];
        // An empty list leaves its field untouched instead of clearing it: if only list 1 has
        // elements, only To is rewritten.
        if (!l.Elementi.empty())
            setText(fields[static_cast<std::size_t>(i)], l.Testo);
    }
}
