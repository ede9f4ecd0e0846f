#pragma once

#include "ContattoEdit.h"
#include "FormGeneric.h"

#include <QSet>

#include <array>
#include <cstdint>
#include <map>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QVBoxLayout;
class TBXRadioGroup;
class TMySQLClient;

// The editor of one contact of a shared address book, a person or a company: name parts and
// display name, postal addresses, delivery addresses in six lists, the company a person works
// for, notes and dates. Nothing is written before OK; the caller's contact ID then holds the
// contact's ID (the new one for an insert), and -1 when the contact was deleted by another user
// before it opened.
class TFrmEdContatto : public TFrmGenericDialog {
    Q_OBJECT
public:
    // `mode` 0 insert (into book `bookID`, group `groupID`, of kind `kind`), 1 edit contact
    // `contactID`. `conn` defaults to the program's connection.
    TFrmEdContatto(int mode, QWidget* AOwner, std::int32_t groupID, std::int32_t bookID, std::int32_t& contactID,
                   char kind, TMySQLClient* conn = nullptr);

    // Before ShowModal: appends a delivery address (empty note, not automatic) to the list of its
    // side (' ' own, else the company's) and kind, and marks the addresses changed.
    void AddRecapito(char side, int tipo, bool predefinito, const AnsiString& recapito);

    QLabel* lbParent = nullptr;
    QTabWidget* pcContatto = nullptr;

    // "Nominativo"
    QComboBox* edPrefisso = nullptr;
    QComboBox* edTitolo = nullptr;
    QLabel* lbRagSoc = nullptr;
    QLineEdit* edRagSoc = nullptr;
    QLineEdit* edPrimoNome = nullptr;
    QLineEdit* edSecondoNome = nullptr;
    QLineEdit* edIniziali = nullptr;
    QComboBox* edSuffisso = nullptr;
    QLineEdit* edAlias = nullptr;
    QLineEdit* edNome = nullptr;
    QComboBox* edMostraComeTipo = nullptr;
    QCheckBox* edUsaEmailDitta = nullptr;
    TBXRadioGroup* edTipoContatto = nullptr;

    // "Recapiti"
    QLineEdit* edVia = nullptr;
    QLineEdit* edCAP = nullptr;
    QLineEdit* edLocalita = nullptr;
    QLineEdit* edProvincia = nullptr;
    QComboBox* cbProvincia = nullptr;
    QLineEdit* edNazione = nullptr;
    QListWidget* ListBoxTelefoni = nullptr;
    QListWidget* ListBoxEmails = nullptr;
    QListWidget* ListBoxWebs = nullptr;

    // "Società"
    QComboBox* edPrefissoSoc = nullptr;
    QLineEdit* edNomeSocieta = nullptr;
    QCheckBox* edUsaContattoEsistente = nullptr;
    QPushButton* btCercaSocieta = nullptr;
    QLineEdit* edDipartimento = nullptr;
    QLineEdit* edUfficio = nullptr;
    QLineEdit* edPosizione = nullptr;
    QLineEdit* edProfessione = nullptr;
    QLineEdit* edViaSoc = nullptr;
    QLineEdit* edCAPSoc = nullptr;
    QLineEdit* edLocalitaSoc = nullptr;
    QLineEdit* edProvinciaSoc = nullptr;
    QComboBox* cbProvinciaSoc = nullptr;
    QLineEdit* edNazioneSoc = nullptr;
    QListWidget* ListBoxTelefoniSoc = nullptr;
    QListWidget* ListBoxEmailsSoc = nullptr;
    QListWidget* ListBoxWebsSoc = nullptr;

    // "Generali"
    QPlainTextEdit* edNote = nullptr;
    QLineEdit* edConiuge = nullptr;
    QPlainTextEdit* edFigli = nullptr;
    TBXRadioGroup* edSesso = nullptr;
    QCheckBox* cbCompleanno = nullptr;
    QDateEdit* edCompleanno = nullptr;
    QCheckBox* cbAnniversario = nullptr;
    QDateEdit* edAnniversario = nullptr;

    QPushButton* btOK = nullptr;
    QPushButton* btAnnulla = nullptr;

    // The list box of list `lista` (ListaRecapiti) and its three buttons.
    [[nodiscard]] QListWidget* ListBox(int lista) const { return m_lists[lista].box; }
    [[nodiscard]] QPushButton* ButtonNuovo(int lista) const { return m_lists[lista].nuovo; }
    [[nodiscard]] QPushButton* ButtonVaria(int lista) const { return m_lists[lista].varia; }
    [[nodiscard]] QPushButton* ButtonElimina(int lista) const { return m_lists[lista].elimina; }
    // The addresses of list `lista` as they are now.
    [[nodiscard]] const TArRecapito& Recapiti(int lista) const { return m_liste[static_cast<std::size_t>(lista)]; }
    [[nodiscard]] char TipoContatto() const noexcept { return m_kind; }
    [[nodiscard]] std::int32_t IDSocieta() const noexcept { return m_idSocieta; }

    // The list commands.
    void NuovoRecapito(int lista);
    void VariaRecapito(int lista);
    void EliminaRecapito(int lista);
    void btCercaSocietaClick();
    void btOKClick();
    // Cancel, Escape and the close button: after a change, asks first.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct ListControls {
        QListWidget* box = nullptr;
        QPushButton* nuovo = nullptr;
        QPushButton* varia = nullptr;
        QPushButton* elimina = nullptr;
    };

    void buildNominativo(QWidget* page);
    void buildRecapiti(QWidget* page);
    void buildSocieta(QWidget* page);
    void buildGenerali(QWidget* page);
    QWidget* buildList(QWidget* page, int lista, const QString& caption);
    // The three lists of one side, from list `first` on.
    void buildLists(QVBoxLayout* layout, QWidget* page, int first, const std::array<QString, 3>& captions);
    // A province list beside `edit`, its entries named with their codes or without.
    QComboBox* buildProvince(QWidget* page, const char* name, QLineEdit* edit, bool withCodes);
    void connectChanges();

    void load(const TContattoDati& d);
    void setText(QWidget* field, const AnsiString& value);
    [[nodiscard]] AnsiString textOf(QWidget* field) const;
    void fieldEdited(QWidget* field);
    [[nodiscard]] std::vector<QWidget*> textFields() const;
    // Every text control with the column it shows.
    [[nodiscard]] std::vector<std::pair<QWidget*, AnsiString TContattoDati::*>> textColumns() const;

    void RiempiLista(int lista, int selected);
    void listItemChanged(int lista, int row);
    void openRecapito(int lista, bool edit);
    [[nodiscard]] bool restricted(const TRecapito& r) const;

    void fillMostraCome(char listKind);
    void recomputeNome();
    void applyKindLayout();
    void restoreCompanyLink();
    void tipoContattoClick(int item);
    void usaContattoEsistenteChanged();
    void showProvinceList(QLineEdit* edit, QComboBox* combo);

    [[nodiscard]] TContattoDati collect() const;

    TMySQLClient* m_conn;
    int m_mode;
    std::int32_t m_groupID;
    std::int32_t m_bookID;
    std::int32_t& m_contactID;
    char m_kind;
    char m_listKind;               // which naming list edMostraComeTipo holds
    std::int32_t m_idSocieta = 0;
    TListeRecapiti m_liste;
    ListControls m_lists[ListaRecapiti::Count];
    bool m_fieldsChanged = false;
    bool m_recapitiChanged = false;
    bool m_textModified = false;
    bool m_loading = false;
    bool m_filling = false;
    bool m_restrictMobile = false;
    AnsiString m_loadedNome;
    // The stored values as opened: a value the controls cannot hold (longer than its field, a
    // date that does not parse, an unknown letter) is written back as it was unless edited.
    std::map<const QWidget*, AnsiString> m_original;
    QSet<const QWidget*> m_touched;
    TContattoDati m_loaded;
    bool m_vanished = false;       // the contact was deleted before the editor opened
    QString m_modeText;            // " modifica" or " inserimento"

    QGridLayout* m_nameGrid = nullptr;
    QLabel* m_lbAlias = nullptr;
    QList<QWidget*> m_personOnly;
};
