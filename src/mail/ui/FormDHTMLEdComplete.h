#pragma once

// The e-mail editor's help for typing addresses: the completion lists under To, Cc and Bcc (the
// word typed looked up in the address books and the addresses mail was sent to) and the recipient
// picker on the Reply-To, To, Cc and Bcc rows. It owns the three lists, the books opened for
// completion and the lists the picker fills; the fields and rows are the window's, handed over at
// creation; whether they may change comes through IAddressHelpHost. What it puts in a field the
// field itself reports as a change.

#include "AddressCompletion.h"
#include "ExtRubriche.h"
#include "ResultLists.h"

#include <QObject>

#include <array>

class QKeyEvent;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;
class TBXOVEdit;

// What the address help asks of the editor it works in.
class IAddressHelpHost {
public:
    // The message can no longer be changed (the viewer).
    [[nodiscard]] virtual bool addressesReadOnly() const = 0;

protected:
    ~IAddressHelpHost() = default;
};

// The window's address fields, in the order of the picker's tabs (Reply-To, To, Cc, Bcc).
struct TAddressFields {
    QLineEdit* ReplyTo = nullptr;
    TBXOVEdit* To = nullptr;
    TBXOVEdit* Cc = nullptr;
    TBXOVEdit* BCc = nullptr;
    std::array<QWidget*, ResultListCount> Rows{};
    std::array<QPushButton*, ResultListCount> SearchButtons{};
};

class TAddressCompletion : public QObject {
    Q_OBJECT
public:
    // The lists are children of `window`, shown over it under their field.
    TAddressCompletion(IAddressHelpHost& host, QWidget* window, const TAddressFields& fields);

    // Completion runs in To, Cc and Bcc: on when a completion setting is and the message can be
    // changed.
    bool AutoComplete = false;
    QListWidget* cbTo = nullptr;
    QListWidget* cbCc = nullptr;
    QListWidget* cbCcn = nullptr;
    // The recipient lists the picker fills (Reply-To, To, Cc, Bcc).
    std::array<TArResultList, ResultListCount> ResultLists;

    // A key in an address field: searches and shows the candidates; never uses the key.
    void edEditKeyPress(TBXOVEdit* field, orv::mail::TCompletionKey key);
    // Down in an address field with candidates moves into the list; true when the key was used.
    bool edEditKeyDown(TBXOVEdit* field, int key);
    // The candidate chosen in `list` becomes the end of its field's text.
    void edComboClick(QListWidget* list);
    // Enter, Escape, F4 and Up in a completion list; true when the key was used.
    bool edComboKeyDown(QListWidget* list, int key);
    // The recipient picker on the four header lists, with the tab of `field` (a field or its button).
    void btCercaInRubricheClick(QWidget* field);
    void actCercaInRubricheExecute();

protected:
    // Routes the keys of the address fields and of their lists to the handlers above.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool keyPress(QObject* watched, QKeyEvent* e);
    [[nodiscard]] QListWidget* completionListOf(QObject* field) const;
    [[nodiscard]] TBXOVEdit* fieldOfList(QListWidget* list) const;
    void closeCompletion(QListWidget* list);

    IAddressHelpHost& m_host;
    QWidget* m_window;
    TAddressFields m_fields;
    TArExtRub m_completionBooks;
};
