#pragma once

// The address-book window "Rubrica": the books the user may see (stored and external) in a tree,
// the contacts of the selected book, group or list in a grid, and the search over them. Opened
// from the main window in browse mode (one window, modeless, with its own taskbar button); in
// modes 1 (e-mail), 2 (fax) and 3 (SMS) it is the modal recipient picker, whose result lists show
// as trees below the grid. The "&Strumenti" menu with its exports and imports (TRubricheExchange),
// the drag of contacts onto the tree (TBookTreeDrop) and the picker's result lists
// (TRubricheResultList) are parts of their own.

#include "IAddressBook.h"
#include "IRecipientPicker.h"
#include "BXVLStringGrid.h"
#include "ExtBookProvider.h"
#include "FormGeneric.h"
#include "FormRubricheExchange.h"
#include "FormRubricheResultList.h"
#include "FormRubricheTreeDrop.h"
#include "ResultLists.h"
#include "RubricheComandi.h"

#include <QPoint>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QKeyEvent;
class QLineEdit;
class QMenu;
class QMenuBar;
class QSplitter;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TMySQLClient;

class TFrmRubriche : public TFrmGeneric, private IRubricheExchangeHost, private IBookDropHost,
                     private IResultListHost {
    Q_OBJECT
public:
    // `Modo` 0 (browse). `conn` is the database connection the window reads from.
    TFrmRubriche(int AModo, QWidget* AOwner, TMySQLClient* conn);
    // Any mode; in modes 1-3 the given lists (Reply-To, To, Cc, Bcc; null ones absent) are copied
    // into the result lists and shown. The caller's lists are never written by the window.
    TFrmRubriche(int AModo, const TArResultList* AReplyTo, const TArResultList* ATo, const TArResultList* ACc,
                 const TArResultList* ABCc, QWidget* AOwner, TMySQLClient* conn);
    ~TFrmRubriche() override;

    // --- The recipient picker (modes 1-3) ---
    enum { mrNone = 0, mrOk = 1, mrCancel = 2 };
    int ModalResult = mrCancel;
    // Shows the picker modally; the modal result once it closed.
    int ShowModal();
    // The result lists below the grid, their buttons and the lists the picker hands back.
    TRubricheResultList* ResultList = nullptr;

    // Window state.
    int Modo = 0;
    TArExtRub* ExtRubriche = nullptr;
    int CurrExtRub = -1;
    TVLArrayInteger IDContatti;
    bool TreeFocused = false;

    // Controls.
    QWidget* pnTool = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QToolButton* btNuovaRubrica = nullptr;
    QToolButton* btNuovoContatto = nullptr;
    QToolButton* btNuovoGruppo = nullptr;
    QToolButton* btNuovaLista = nullptr;
    QToolButton* btProprieta = nullptr;
    QToolButton* btSpostaContatto = nullptr;
    QToolButton* btElimina = nullptr;
    QWidget* pnCerca = nullptr;
    QLabel* lbCerca = nullptr;
    QLineEdit* edCerca = nullptr;
    QToolButton* btCerca = nullptr;
    QLabel* lbCercaSu = nullptr;
    QComboBox* edCercaSu = nullptr;
    QSplitter* splitter = nullptr;
    QWidget* pnRubriche = nullptr;
    QTreeWidget* TreeRubriche = nullptr;
    QWidget* pnContatti = nullptr;
    TBXVLStringGrid* grContatti = nullptr;
    QSplitter* SplitterPanels = nullptr;
    QMenuBar* menuRubriche = nullptr;
    QMenu* mnFile = nullptr;
    QAction* mnvcFileNuovaRubrica = nullptr;
    QMenu* mnvcFileNuovoContatto = nullptr;
    QAction* mnvcFileNuovoContattoPersona = nullptr;
    QAction* mnvcFileNuovoContattoSocieta = nullptr;
    QAction* mnvcFileNuovoContattoDaLista = nullptr;
    QAction* mnvcFileNuovoGruppo = nullptr;
    QAction* mnvcFileNuovaLista = nullptr;
    QAction* mnvcFileProprieta = nullptr;
    QAction* mnvcFileSpostaContatto = nullptr;
    QAction* mnvcFileElimina = nullptr;
    QAction* mnvcFileAggiorna = nullptr;
    QAction* mnvcFileEsci = nullptr;
    // The "&Strumenti" menu and its exports and imports.
    TRubricheExchange* Exchange = nullptr;
    // Contacts dragged from the grid onto the tree.
    TBookTreeDrop* TreeDrop = nullptr;

    // Rebuilds the whole tree (`node` null) or the children of `node`, then selects the node of
    // `kindToSelect` and `idToSelect` (for kinds 5 and 6 `idToSelect` is a position in the tree;
    // -1 selects nothing; no match selects the first node).
    void RefreshTreeRubriche(QTreeWidgetItem* node, bool expandAll, int kindToSelect, int idToSelect);
    // Reloads the grid for `node` (null empties it), selecting the row of contact `idToSelect`.
    void RefreshContatti(QTreeWidgetItem* node, int idToSelect);
    // The book node above `node` (or `node` itself) and its index in ExtRubriche (-1 for a stored
    // book). Null after an inconsistent tree was reported and the window closed.
    QTreeWidgetItem* GetRubricaNode(QTreeWidgetItem* node, int& extIndex);
    // Enables the commands for the selected node, in tree or grid mode.
    void AbilitaMenu(bool treeMode, QTreeWidgetItem* node);

    // The usable external books shown in the tree.
    [[nodiscard]] const std::vector<TExtRubInfo>& ExtRubricheInfo() const noexcept { return m_extInfo; }
    // The commands as the rules last left them.
    [[nodiscard]] const TComandiRubrica& Comandi() const noexcept { return m_cmd; }

    // Handlers.
    void TreeRubricheChange(QTreeWidgetItem* node);
    void TreeRubricheExpanding(QTreeWidgetItem* node);
    void TreeRubricheEnter();
    void grContattiEnter();
    void grContattiRowSelection();
    void edCercaKeyDown(QKeyEvent* event, bool& handled);
    void btCercaClick();
    void edCercaSuChange();
    void mnvcFileAggiornaClick();
    void mnvcFileEsciClick();

    // Commands that change the stored books. `Nuovo` comes from the "new" button or menu item,
    // `Proprieta` from "&Proprietà" on the node or the contact.
    enum class TOrigine { Nuovo, Proprieta };
    void EditingRubricaClick(TOrigine from);
    void EditingListaClick(TOrigine from);
    void EditingGruppoClick(TOrigine from);
    // `kind` ' ' a person, 'X' a company (new contacts only).
    void EditingContattoClick(TOrigine from, char kind = ' ');
    void AddContattiToLista(QTreeWidgetItem* list);
    void mnvcFileNuovoContattoClick();
    void mnvcFileNuovoContattoDaListaClick();
    void mnvcFileProprietaClick();
    void mnvcFileSpostaContattoClick();
    void mnvcFileEliminaClick();
    void TreeRubricheKeyDown(QKeyEvent* event, bool& handled);
    void grContattiKeyDown(QKeyEvent* event, bool& handled);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildForm();
    void FormCreate();
    // Once the window is first laid out, the book tree is widened to show its longest name whole,
    // up to two fifths of the window.
    void fitTreeToNames();
    void applyTreeWidth();
    void FormDestroy();
    // Reads the children of one node: a book's groups then its lists, a list's groups.
    void refreshNode(QTreeWidgetItem* node, bool expandAll);
    void addExternalBooks();
    void selectAfterRefresh(int kindToSelect, int idToSelect);
    [[nodiscard]] const TExtRubInfo* extInfo(int index) const;
    [[nodiscard]] bool groupInList(QTreeWidgetItem* node) const;
    void applyCommands();
    // The editing commands (in FormRubricheComandi.cpp).
    void wireCommands();
    [[nodiscard]] bool treeHasFocus() const;
    // Refreshes `node` (the whole tree when null) with expandAll and selects it again.
    void refreshSelecting(QTreeWidgetItem* node);
    // The contacts of the selected rows (the current row when none) and the contact to keep
    // current after they leave the grid (-1 when none).
    [[nodiscard]] std::vector<std::int32_t> selectedContacts(std::int32_t& keepId) const;
    [[nodiscard]] std::int32_t currentContact() const;
    // Asks a node whose parent must exist for its parent; raises `assertion` when it has none.
    QTreeWidgetItem* parentOf(QTreeWidgetItem* node, const char* assertion) const;
    void moveContacts(QTreeWidgetItem* node, const std::vector<std::int32_t>& ids, std::int32_t keepId);
    void deleteTreeNode(QTreeWidgetItem* node);
    void deleteContacts(QTreeWidgetItem* node);
    // The keys of the commands; true when taken.
    bool commandEvent(QObject* watched, QEvent* event);
    // Runs a row or page fill of the grid; a failure other than the database's shows its text and
    // closes the window.
    void fillRows(const std::function<void()>& fill);
    // Shows an internal inconsistency or a failure with the error icon and closes the window.
    void failAndClose(const AnsiString& text);
    [[nodiscard]] bool gridHasFocus() const;

    void FormCloseQuery();

    // What the parts ask of the window.
    QTreeWidgetItem* ExchangeBookNode(QTreeWidgetItem* node, int& extIndex) override;
    [[nodiscard]] std::vector<std::int32_t> ExchangeSelectedContacts() override;
    [[nodiscard]] TArExtRub* ExchangeExtBooks() const override;
    void ExchangeRefreshContatti(QTreeWidgetItem* node) override;
    void ExchangeRefreshTree(int kind, int id) override;
    [[nodiscard]] bool CanMoveContacts() const override;
    void MoveDroppedContacts() override;
    QTreeWidgetItem* ResultBookNode(QTreeWidgetItem* node, int& extIndex) override;
    [[nodiscard]] const TExtRubInfo* ResultExtInfo(int extIndex) const override;
    [[nodiscard]] TArExtRub* ResultExtBooks() const override;
    [[nodiscard]] bool ResultExtBookRead(int extIndex) const override;
    void ResultExtBookUsed(int extIndex) override;
    [[nodiscard]] const TVLArrayInteger& ResultGridContacts() const override;
    [[nodiscard]] bool ResultTreeFocused() const override;
    void ResultListClose(bool confirmed) override;

    std::set<int> m_extSearched;   // external books the grid has searched (loaded) once

    TMySQLClient* m_conn;
    QPointer<QWidget> m_owner;
    std::vector<TExtRubInfo> m_extInfo;
    TComandiRubrica m_cmd;
    bool m_expandingOn = true;
    bool m_changeOn = true;
    bool m_closing = false;
    bool m_destroyed = false;
    bool m_treeFitted = false;
    int m_treeWanted = 0;   // the tree's width while the window grows to m_treeTarget
    int m_treeTarget = 0;
    QTreeWidgetItem* m_shown = nullptr;
};

// The address book of the main window: one browse window, created when none exists, freed when it
// reports its closing (EvAddressBookClosed to its owner), at a new login and when the owner goes.
class TRubricheService : public QObject, public orv::services::IAddressBook {
    Q_OBJECT
public:
    explicit TRubricheService(TMySQLClient* conn = nullptr);
    ~TRubricheService() override;
    void OpenAddressBook(QWidget* owner) override;
    void CloseAddressBook() override;
    // The window open now; null when none.
    [[nodiscard]] TFrmRubriche* window() const noexcept { return m_window; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TMySQLClient* m_conn;
    QPointer<TFrmRubriche> m_window;
    QPointer<QWidget> m_owner;
};

// The address book as the modal recipient picker of the e-mail editor and the fax and SMS
// composers.
class TRecipientPickerService : public orv::services::IRecipientPicker {
public:
    explicit TRecipientPickerService(TMySQLClient* conn = nullptr) : m_conn(conn) {}
    bool PickRecipients(const orv::services::TRecipientPickerRequest& request, QWidget* owner) override;

private:
    TMySQLClient* m_conn;
};
