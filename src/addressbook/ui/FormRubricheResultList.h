#pragma once

// The result lists of the address-book window's recipient picker (modes 1-3): the panel below the
// grid with one tree per list (Reply-To, To, Cc, Bcc) and the buttons that add, change and remove
// recipients and confirm or cancel the choice. It owns those widgets, the lists they are read from
// and written back to, and the kind of address the picker hands out. The book tree, the grid and the
// search field it reads; the window's external books, its grid rows and its closing it reaches
// through IResultListHost.

#include "AnsiString.h"
#include "InfoContatti.h"
#include "VLArrays.h"

#include <QObject>

#include <array>
#include <cstdint>

class QLineEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TBXVLStringGrid;
class TMySQLClient;
struct TComandiRubrica;

// What the result lists ask of the window they sit in.
class IResultListHost {
public:
    // The book node above `node` (or `node` itself) and its index among the external books (-1
    // for a stored book); null after an inconsistent tree was reported and the window closed.
    virtual QTreeWidgetItem* ResultBookNode(QTreeWidgetItem* node, int& extIndex) = 0;
    // The usable external book of index `extIndex`; null for a stored book.
    [[nodiscard]] virtual const TExtRubInfo* ResultExtInfo(int extIndex) const = 0;
    // The external books the window holds open; null when none.
    [[nodiscard]] virtual TArExtRub* ResultExtBooks() const = 0;
    // Whether the grid has read external book `extIndex` once (its records are open).
    [[nodiscard]] virtual bool ResultExtBookRead(int extIndex) const = 0;
    // A result path was taken through external book `extIndex`: the grid reads its rows from it.
    virtual void ResultExtBookUsed(int extIndex) = 0;
    // The stored contacts of the grid's rows, row 1 first.
    [[nodiscard]] virtual const TVLArrayInteger& ResultGridContacts() const = 0;
    // Whether the book tree rather than the grid had the focus last: an add then takes the node.
    [[nodiscard]] virtual bool ResultTreeFocused() const = 0;
    // Closes the picker, confirmed or cancelled.
    virtual void ResultListClose(bool confirmed) = 0;

protected:
    ~IResultListHost() = default;
};

class TRubricheResultList : public QObject {
    Q_OBJECT
public:
    // Builds the panel into `parent`, hidden in mode 0. `books`, `grid` and `search` are the
    // window's; `window` owns the dialogs and message boxes.
    TRubricheResultList(IResultListHost& host, int modo, QWidget* parent, QTreeWidget* books, TBXVLStringGrid* grid,
                        QLineEdit* search, TMySQLClient* conn, QWidget* window);

    // The lists by tab; after "&Conferma" they hold the trees the user left.
    std::array<TArResultList, ResultListCount> ResultLists;
    // The kind of address handed out: e-mail, fax (mode 2) or mobile (mode 3).
    int TipoRecapito = 5;

    QWidget* pnResultList = nullptr;
    QTabWidget* tbpResultList = nullptr;
    QWidget* tabReplyTo = nullptr;
    QWidget* tabTo = nullptr;
    QWidget* tabCc = nullptr;
    QWidget* tabBCc = nullptr;
    QTreeWidget* TreeReplyTo = nullptr;
    QTreeWidget* TreeTo = nullptr;
    QTreeWidget* TreeCc = nullptr;
    QTreeWidget* TreeBCc = nullptr;
    QWidget* pnResultListButton = nullptr;
    QPushButton* btResultListAdd = nullptr;
    QPushButton* btResultListVaria = nullptr;
    QPushButton* btResultListDelete = nullptr;
    QPushButton* btConferma = nullptr;
    QPushButton* btAnnulla = nullptr;

    void btResultListAddClick();
    void btResultListVariaClick();
    void btResultListDeleteClick();
    void TreeResultListChange();
    void tbpResultListChange();

    // The list of the active tab (page 0 Reply-To, 1 To, 2 Cc, any other Bcc).
    [[nodiscard]] int GetCurrResultList() const;
    [[nodiscard]] QTreeWidget* ResultTree(int list) const;
    void ResultListToTree(int list);
    void TreeToResultList(int list);
    // The node of result list `list` that stands for `bookNode` of the book tree, created with the
    // levels above it when missing.
    QTreeWidgetItem* GetResultPathNode(int list, QTreeWidgetItem* bookNode);
    // A new node under `parent` (top level when null) with its kind, ID and texts.
    QTreeWidgetItem* AddNodoTree(int list, QTreeWidgetItem* parent, std::int32_t ID, const AnsiString& chiave,
                                 const AnsiString& allaAttenzione, const AnsiString& intestazione,
                                 const AnsiString& recapito, const AnsiString& descrizione, int kind);
    // One recipient node per address of `info` under `parent`; the last one added, or null.
    QTreeWidgetItem* AddRecipientNodes(QTreeWidgetItem* parent, const TArInfoContattiEle& info);
    void UpdateRecipientNode(QTreeWidgetItem* node, const TArInfoContattiEle& info);
    // The recipient of the same contact directly below `parent` (with `address` given, only one
    // with that delivery text); null when none.
    QTreeWidgetItem* FindResultNode(QTreeWidgetItem* parent, const TArInfoContattiEle& info,
                                    const AnsiString& address) const;
    // Stored contact `id` (extIndex -1) or record `id` of external book `extIndex`.
    [[nodiscard]] TArInfoContatti LoadInfoContatti(int extIndex, std::int32_t id);
    [[nodiscard]] bool HasMoreRecapiti(int extIndex, std::int32_t id, int tipo);
    // The single-address choice for one contact; false when refused (or the contact is gone).
    bool ScegliRecapito(std::int32_t id, int extIndex, bool several, AnsiString& nome, AnsiString& recapito,
                        bool& useDefaultForOthers);

    // Shows ResultLists in the trees and sets the tabs and the kind of address for the mode.
    void Setup();
    // The add button's caption, hint and state as the window's commands last left them.
    void applyAddButton(const TComandiRubrica& cmd);
    // Reads every tree back into its list (on "&Conferma").
    void TreesToResultLists();

private:
    void buildPanel(QWidget* parent);
    void addWholeNode(QTreeWidgetItem* node, int list);
    void addSelectedContacts(QTreeWidgetItem* node, int list);
    QTreeWidgetItem* addInfoNodes(QTreeWidgetItem* parent, const TArInfoContatti& infos);
    void addExternalRows(QTreeWidgetItem* parent, int ext, int count, bool byGroup);
    [[nodiscard]] int resultExtIndex(QTreeWidgetItem* node) const;

    IResultListHost& m_host;
    int m_modo;
    QTreeWidget* m_books;
    TBXVLStringGrid* m_grid;
    QLineEdit* m_search;
    TMySQLClient* m_conn;
    QWidget* m_window;
};
