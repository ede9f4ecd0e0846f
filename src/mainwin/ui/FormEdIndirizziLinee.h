#pragma once

#include "AccountLists.h"
#include "FormGeneric.h"

#include <cstdint>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TAccountRulesPanel;
class TMySQLClient;

// What the fax and SMS line editors share: the tabs "&Dati generali", "&Instradamenti" and
// "In&oltri auto", opening (the row, its rules, the kind, the user's rights), OK (the line and its
// rule lists in one transaction; a refusal or failure keeps the dialog open with its values) and
// cancelling. Only the administrator sees the line's own fields.
class TFrmEdLinea : public TFrmGenericDialog {
    Q_OBJECT
public:
    QTabWidget* pcPagine = nullptr;
    QWidget* tsDatiGenerali = nullptr;
    QWidget* tsInstradamenti = nullptr;
    QWidget* tsAutoResp = nullptr;
    TAccountRulesPanel* pnInstrada = nullptr;
    TAccountRulesPanel* pnAutoResp = nullptr;
    QPushButton* btConferma = nullptr;
    QPushButton* btAnnulla = nullptr;

    // OK: checks, then writes everything; false keeps the dialog open.
    bool FormCloseQuery();
    // Cancel, Esc and the close button: after a change, asks first.
    void reject() override;
    [[nodiscard]] bool Changed() const noexcept { return m_changed; }

protected:
    // `kind` 'F' or 'S'; the other arguments as the editors' constructors take them.
    TFrmEdLinea(char kind, const QString& caption, char interno, QWidget* AOwner, std::int32_t folderID,
                std::int32_t& lineID, bool edit, std::int32_t masterID, TMySQLClient* conn);

    // The tabs and buttons around the general page, which the editor has filled.
    void buildFrame();
    // Reads the line (edit) or starts a new one; run once the editor is built.
    void open();

    // Edit: fills the fields from the stored row and returns its folder; nothing when it is gone.
    virtual std::optional<std::int32_t> loadLine() = 0;
    // A redirected line: the master's fields shown, disabled.
    virtual void showMaster() = 0;
    // A line of another kind than redirected.
    virtual void showOwnKind() {}
    // The text fields whose editing asks before cancelling.
    [[nodiscard]] virtual std::vector<QLineEdit*> watchedFields() const = 0;
    // Takes the typed values into the row to write; false (the user told, the focus on the field)
    // when a text cannot be kept.
    virtual bool readFields() = 0;
    // Writes; `save` is filled but for the row, which the editor supplies.
    virtual orv::accounts::TLineSaveOutcome saveLine(bool general, std::optional<TArInstradamenti> rules,
                                                     std::optional<TArAutoResponses> replies,
                                                     std::int32_t& savedID) = 0;
    [[nodiscard]] virtual QLineEdit* fieldOf(orv::accounts::TLineField field) const = 0;
    [[nodiscard]] virtual QWidget* firstField() const = 0;

    // The save of `row` as this dialog was opened (new: its folder, kind and master).
    template <typename Row>
    orv::accounts::TLineSaveOutcome writeLine(const Row& row, bool general, std::optional<TArInstradamenti> rules,
                                              std::optional<TArAutoResponses> replies, std::int32_t& savedID,
                                              orv::accounts::TLineSaveOutcome (*salva)(TMySQLClient*,
                                                                                      orv::accounts::TLineSave<Row>&));
    // A typed one-line text of `edit` into `value`; false after telling the user.
    bool readText(QLineEdit* edit, const QString& name, int length, AnsiString& value);

    TMySQLClient* m_conn;
    char m_kindLetter;
    char m_interno;
    bool m_edit;
    std::int32_t* m_lineID;
    std::int32_t m_folder = 0;
    std::int32_t m_master = 0;
    bool m_changed = false;

private:
    QString m_caption;
};

// "Linee Fax:": one fax line of a folder with its routing rules and automatic forwards.
class TFrmEdIndirizziFax : public TFrmEdLinea {
    Q_OBJECT
public:
    // `interno` ' ', 'S' or 'I' (redirected onto `masterID`); `folderID` the folder of a new line;
    // `lineID` the line to change (`edit`), afterwards the ID written, or -1 when it was deleted by
    // someone else.
    TFrmEdIndirizziFax(char interno, QWidget* AOwner, std::int32_t folderID, std::int32_t& lineID, bool edit,
                       std::int32_t masterID, TMySQLClient* conn);

    QLineEdit* edOrganization = nullptr;
    QLabel* lbAlterFax = nullptr;
    QLineEdit* edAlterFax = nullptr;
    QLabel* lbFax = nullptr;
    QLineEdit* edFax = nullptr;
    QLabel* lbTelefono = nullptr;
    QLineEdit* edTelefono = nullptr;
    QCheckBox* edRapportoInvioFax = nullptr;
    QCheckBox* edStampaFaxInviato = nullptr;
    QCheckBox* edStampaFaxRicevuto = nullptr;
    QLabel* lbComputerSpoolerRecv = nullptr;
    QLineEdit* edComputerSpoolerRecv = nullptr;
    QPushButton* btScegliStampante = nullptr;

    // The received-fax printer as its key=value text.
    [[nodiscard]] const AnsiString& ParamsStampanteRecv() const noexcept { return m_row.ParamsStampanteRecv; }
    void btScegliStampanteClick();

protected:
    std::optional<std::int32_t> loadLine() override;
    void showMaster() override;
    void showOwnKind() override;
    [[nodiscard]] std::vector<QLineEdit*> watchedFields() const override;
    bool readFields() override;
    orv::accounts::TLineSaveOutcome saveLine(bool general, std::optional<TArInstradamenti> rules,
                                             std::optional<TArAutoResponses> replies,
                                             std::int32_t& savedID) override;
    [[nodiscard]] QLineEdit* fieldOf(orv::accounts::TLineField field) const override;
    [[nodiscard]] QWidget* firstField() const override;

private:
    void showRow(const orv::accounts::TIndirizzoFax& row);

    orv::accounts::TIndirizzoFax m_row;
};

// "Linee per l'invio di SMS:": one SMS line of a folder with its routing rules and automatic
// forwards.
class TFrmEdIndirizziSMS : public TFrmEdLinea {
    Q_OBJECT
public:
    TFrmEdIndirizziSMS(char interno, QWidget* AOwner, std::int32_t folderID, std::int32_t& lineID, bool edit,
                       std::int32_t masterID, TMySQLClient* conn);

    QLineEdit* edOrganization = nullptr;
    QLabel* lbSMS = nullptr;
    QLineEdit* edSMS = nullptr;
    QLabel* lbModemName = nullptr;
    QLineEdit* edModemName = nullptr;

protected:
    std::optional<std::int32_t> loadLine() override;
    void showMaster() override;
    [[nodiscard]] std::vector<QLineEdit*> watchedFields() const override;
    bool readFields() override;
    orv::accounts::TLineSaveOutcome saveLine(bool general, std::optional<TArInstradamenti> rules,
                                             std::optional<TArAutoResponses> replies,
                                             std::int32_t& savedID) override;
    [[nodiscard]] QLineEdit* fieldOf(orv::accounts::TLineField field) const override;
    [[nodiscard]] QWidget* firstField() const override;

private:
    orv::accounts::TIndirizzoSMS m_row;
};
