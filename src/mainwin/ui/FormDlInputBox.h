#pragma once

#include "Errors.h"
#include "FormGeneric.h"

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

// A one-line value asked of the user (a sender's new name, a fax's description): the caption, the
// prompt above the field and the value it starts with. OK keeps the dialog open, with the field named
// in the message, while the value is longer than allowed or holds characters Windows-1252 lacks; the
// value is its first line, trimmed.
class TFrmDlInputBox : public TFrmGenericDialog {
    Q_OBJECT
public:
    TFrmDlInputBox(QWidget* AOwner, const AnsiString& caption, const AnsiString& prompt, const AnsiString& value,
                   int maxChars);

    QLabel* lbPrompt = nullptr;
    QLineEdit* edValue = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btAnnulla = nullptr;

    // The accepted value.
    [[nodiscard]] const AnsiString& Value() const noexcept { return m_value; }
    // OK: false (the dialog stays, the user told) when the value is refused.
    bool FormCloseQuery();

private:
    QString m_fieldName;
    int m_maxChars;
    AnsiString m_value;
};

// Shows the dialog modally over `owner`; the value typed, none when cancelled.
[[nodiscard]] std::optional<AnsiString> InputBox(QWidget* owner, const AnsiString& caption, const AnsiString& prompt,
                                                 const AnsiString& value, int maxChars);
