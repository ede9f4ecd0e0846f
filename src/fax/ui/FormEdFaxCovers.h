#pragma once

#include "CoverPages.h"
#include "FormGeneric.h"

#include <QString>

class QLineEdit;
class QPushButton;
class TMySQLClient;

// The cover dialog: the name of one cover, the way into the designer and, for a new cover, the
// import of a ".fcv" file. OK writes the cover; `ID` is the cover edited (in) or the new cover's
// id (out), and comes back -1 when the edited cover no longer exists.
class TFrmEdFaxCovers : public TFrmGenericDialog {
    Q_OBJECT
public:
    // Longest name the table keeps.
    static constexpr int maxNameLength = 50;

    TFrmEdFaxCovers(QWidget* AOwner, bool Edit, int& ID, TMySQLClient* conn);

    // Makes the dialog a duplicate of cover `sourceID` named `sourceName`: a new cover with a copy
    // of the source's layout, under a name the user must change.
    void SetDuplicateOf(int sourceID, const AnsiString& sourceName);

    // False when the edited cover was gone at opening: the message was shown and the dialog must
    // not be run.
    [[nodiscard]] bool Opened() const noexcept { return m_opened; }
    [[nodiscard]] bool LayoutChanged() const noexcept { return m_layoutChanged; }
    [[nodiscard]] const orv::fax::TRprMetaFile& Layout() const noexcept { return m_layout; }

    QLineEdit* edNome = nullptr;
    QPushButton* btImporta = nullptr;
    QPushButton* btPersonalizza = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btAnnulla = nullptr;

    void btPersonalizzaClick();
    void btImportaClick();
    // Replaces the layout with the ".fcv" file `path`; false (message shown, layout kept) when it
    // cannot be read.
    bool ImportFile(const QString& path);
    void btOKClick();
    // Cancel, Escape and the close button: after a change of name or layout, asks first.
    void reject() override;

    int exec() override;

private:
    [[nodiscard]] bool nameAcceptable(const QString& typed, AnsiString& name);
    void save(const AnsiString& name);

    TMySQLClient* m_conn;
    int& m_id;
    bool m_edit;
    bool m_opened = true;
    int m_sourceID = -1;   // a duplicate's source
    orv::fax::TRprMetaFile m_layout;
    bool m_layoutChanged = false;
    QString m_initialName;
    QString m_importFolder;
};
