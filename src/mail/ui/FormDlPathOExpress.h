#pragma once

#include "FormGeneric.h"

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class TBXRadioGroup;

// "Percorso archivi di Outlook Express": where the store to import from lies. There is no
// registered store on this system, so the folder always comes from the user: the first choice
// stays disabled. After OK, Path() is the chosen folder with a trailing "/".
class TFrmDlPathOExpress : public TFrmGenericDialog {
    Q_OBJECT
public:
    // Asks for a folder, starting at the given one; an empty result changes nothing.
    using FolderChooser = std::function<QString(QWidget* owner, const QString& start)>;

    explicit TFrmDlPathOExpress(QWidget* AOwner = nullptr, FolderChooser chooser = {});

    [[nodiscard]] QString Path() const { return m_path; }

    TBXRadioGroup* rgTipoPath = nullptr;
    QLineEdit* edOE_Directory = nullptr;
    QPushButton* btSfoglia = nullptr;
    QLabel* lbNota = nullptr;
    QPushButton* btConferma = nullptr;
    QPushButton* btAnnulla = nullptr;

private:
    void btConfermaClick();
    void btSfogliaClick();
    void rgTipoPathClick();

    FolderChooser m_chooser;
    QString m_path;
};
