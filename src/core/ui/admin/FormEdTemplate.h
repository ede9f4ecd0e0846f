#pragma once

#include "EMailTemplates.h"
#include "FormGeneric.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The template dialog: name, subject rule (new-message templates only) and body of one template of
// a list. OK checks the name and writes the entry into the caller's list; a new entry is appended
// and its position comes back in the caller's index.
class TFrmEdTemplate : public TFrmGenericDialog {
    Q_OBJECT
public:
    TFrmEdTemplate(QWidget* AOwner, orv::templates::TEditMode EditMode, int& Index, TArEMailTemplate& Templates,
                   int TipoTemplate);

    QLineEdit* edNome = nullptr;
    QLabel* lbTipoConcatSubject = nullptr;
    QComboBox* edTipoConcatSubject = nullptr;
    QPushButton* btPersonalizza = nullptr;
    QPushButton* btConferma = nullptr;
    QPushButton* btAnnulla = nullptr;

    // The body as the dialog holds it now.
    [[nodiscard]] const AnsiString& Body() const noexcept { return m_body; }

    void btPersonalizzaClick();
    void btConfermaClick();
    // Cancel, Escape and the close button: after changes, asks first.
    void reject() override;

private:
    orv::templates::TEditMode m_mode;
    int& m_index;
    TArEMailTemplate& m_templates;
    int m_kind;
    AnsiString m_body;
    bool m_nameEdited = false;
    bool m_changed = false;
};
