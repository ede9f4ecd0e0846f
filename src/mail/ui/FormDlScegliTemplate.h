#pragma once

#include "EMailTemplates.h"
#include "EditorPrepare.h"
#include "FormGeneric.h"

class QComboBox;
class QLabel;
class QPushButton;

// Chooses the template of a new message, reply or forward. After OK the caller reads the index
// of edTemplate in the list it gave.
class TFrmDlScegliTemplate : public TFrmGenericDialog {
    Q_OBJECT
public:
    // `EditKind`: 1 new message, 2 reply, 3 reply to all, 4 forward; others say only "Modello".
    TFrmDlScegliTemplate(int EditKind, QWidget* AOwner, const TArEMailTemplate& Templates);

    QLabel* lbTemplate = nullptr;
    QComboBox* edTemplate = nullptr;
    QPushButton* btConferma = nullptr;
    QPushButton* btAnnulla = nullptr;

    // OK only with a template chosen.
    void btConfermaClick();

    // "Modello per \"<kind>\"", or "Modello" for a kind without a name.
    [[nodiscard]] static QString TemplateLabel(int EditKind);
};

// The template choice of the message the editor prepares: this dialog, over the editor's window.
class TScegliTemplateChooser final : public TTemplateChooser {
public:
    explicit TScegliTemplateChooser(QWidget* owner) : m_owner(owner) {}
    [[nodiscard]] std::optional<std::size_t> choose(int editKind, const TArEMailTemplate& templates) override;

private:
    QWidget* m_owner;
};
