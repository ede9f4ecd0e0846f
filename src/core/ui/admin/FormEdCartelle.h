#pragma once

#include "FolderEditing.h"
#include "FormGeneric.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TMySQLClient;

// The folder editor: creates a folder under a parent (or at top level), renames a folder, or turns
// a user folder into an account folder. In new mode the caller's variable receives the new ID;
// when the edited folder is gone it receives -1 and the dialog ends as cancelled at once.
class TFrmEdCartelle : public TFrmGenericDialog {
    Q_OBJECT
public:
    // `IDParent` is the parent of a new folder (0 or less: top level); in edit mode `IDCartella`
    // names the folder to edit.
    TFrmEdCartelle(QWidget* AOwner, TFolderEditMode EditMode, int IDParent, int& IDCartella, TMySQLClient* conn);

    QLineEdit* edNome = nullptr;
    QGroupBox* rgTipo = nullptr;
    QLabel* lbCartellaParent = nullptr;
    QCheckBox* edEreditaPermessi = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btAnnulla = nullptr;

    // The chosen option of rgTipo (TFolderKindOption order); -1 when none.
    [[nodiscard]] int rgTipoItemIndex() const;
    void setRgTipoItemIndex(int index);
    [[nodiscard]] QRadioButton* rgTipoItem(TFolderKindOption option) const;

    // Ends at once, as cancelled, when the edited folder was gone on opening.
    int exec() override;
    // OK: checks the name, asks before converting, writes; the dialog stays open after a refusal.
    void btOKClick();
    // Cancel, Escape and the close button: after changes, asks first.
    void reject() override;

private:
    void confirmNew(const AnsiString& name);
    void confirmEdit(const AnsiString& name);

    TFolderEditMode m_mode;
    int m_parentId;
    int& m_folderId;
    TMySQLClient* m_conn;
    TFolderEditorView m_view;
    QButtonGroup* m_kinds = nullptr;
    bool m_gone = false;
    bool m_changed = false;
};
