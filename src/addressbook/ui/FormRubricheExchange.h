#pragma once

// The "&Strumenti" menu of the address-book window and its commands: exports of a book or of the
// selected contacts as vCard or CSV files, imports into the selected stored book (LDIF, vCard and
// CSV files, the books of other mail programs), and the dynamic books of those programs. It owns
// the menu, the file and folder choices (which tests answer) and the progress delay; the tree's
// books, the grid's selection and the window's refreshes it reaches through
// IRubricheExchangeHost.

#include "AnsiString.h"

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TBXFileDialog;
class TBXVLStringGrid;
class TMySQLClient;
struct TArExtRub;
struct TImportResult;

// What the exchange commands ask of the window they sit in.
class IRubricheExchangeHost {
public:
    // The book node above `node` (or `node` itself) and its index among the external books (-1
    // for a stored book); null after an inconsistent tree was reported and the window closed.
    virtual QTreeWidgetItem* ExchangeBookNode(QTreeWidgetItem* node, int& extIndex) = 0;
    // The stored contacts of the grid's selected rows (the current row's when none).
    [[nodiscard]] virtual std::vector<std::int32_t> ExchangeSelectedContacts() = 0;
    // The external books the window holds open; null when none.
    [[nodiscard]] virtual TArExtRub* ExchangeExtBooks() const = 0;
    // Reads the contacts of `node` into the grid again.
    virtual void ExchangeRefreshContatti(QTreeWidgetItem* node) = 0;
    // Reads the whole tree again and selects the node of `kind` and `id`.
    virtual void ExchangeRefreshTree(int kind, int id) = 0;

protected:
    ~IRubricheExchangeHost() = default;
};

class TRubricheExchange : public QObject {
    Q_OBJECT
public:
    // Adds the menu to `menuBar`. `tree` and `grid` are the window's; `window` owns the dialogs
    // and message boxes.
    TRubricheExchange(IRubricheExchangeHost& host, QMenuBar* menuBar, QTreeWidget* tree, TBXVLStringGrid* grid,
                      TMySQLClient* conn, QWidget* window);

    QMenu* mnTools = nullptr;
    QMenu* mnvcExport = nullptr;                   // "Esporta contatti"
    QMenu* mnvcExportRub = nullptr;                // "Intera rubrica"
    QAction* mnvcExportRubAsVCard = nullptr;
    QAction* mnvcExportRubAsCSV = nullptr;
    QMenu* mnvcExportCtt = nullptr;                // "Contatti selezionati"
    QAction* mnvcExportCttAsVCard = nullptr;
    QAction* mnvcExportCttAsCSV = nullptr;
    QMenu* mnvcImport = nullptr;                   // "&Importa contatti"
    QAction* mnvcImportBatTextFile = nullptr;
    QMenu* mnvcImportOutlookExpress = nullptr;     // "Da Outlook &Express", shown with its source
    QAction* mnvcImportOEDefault = nullptr;        // "&Rubrica predefinita"
    QAction* mnvcImportOEBrowse = nullptr;         // "&Sfoglia..."
    QAction* mnvcImportOutlook = nullptr;          // "Da &Outlook", shown with its source
    QAction* mnvcImportVCardFile = nullptr;
    QAction* mnvcImportCSV = nullptr;
    QMenu* mnvcToolsExtRub = nullptr;              // "&Rubriche dinamiche"
    QMenu* mnvcExtRubMSOutlook = nullptr;
    QMenu* mnvcExtRubOExpress = nullptr;
    // The eight dynamic books by tag - 1 (tags 1-4 the system address book, 5-8 the mail program).
    std::array<QAction*, 8> mnvcExtRub{};
    // The Windows user name of the import's default book (the login name here).
    AnsiString UtenteWindows;
    // Long runs show their progress once they have lasted this long.
    int ExchangeProgressDelayMs = 400;
    // The file and folder choices of the commands; tests answer them. Empty: the standard dialogs.
    std::function<bool(TBXFileDialog&)> ExecFileDialog;
    std::function<QString()> ChooseExportFolder;

    void mnToolsClick();
    void mnvcExportRubAsVCardClick();
    void mnvcExportRubAsCSVClick();
    void mnvcExportCttAsVCardClick();
    void mnvcExportCttAsCSVClick();
    void mnvcImportBatTextFileClick();
    void mnvcImportOutlookExpressClick();
    // `item` one of mnvcImportOEDefault, mnvcImportOEBrowse, mnvcImportOutlook.
    void mnvcImportOutlookClick(QAction* item);
    void mnvcImportVCardFileClick();
    void mnvcImportCSVClick();
    void mnvcExtRubOutlookClick(QAction* item);
    // Exports stored contacts `ids` (extIndex -1) or rows `ids` of external book `extIndex`;
    // `name` proposes the file and, for a whole book, names it in the question.
    void ExportVCard(int extIndex, const std::vector<std::int32_t>& ids, const AnsiString& name, bool wholeBook);
    void ExportCSV(int extIndex, const std::vector<std::int32_t>& ids, const AnsiString& name, bool wholeBook);
    // Checks the dynamic books' items as their marker files say.
    void syncDynamicBookChecks();

private:
    void buildToolsMenu(QMenuBar* menuBar);
    bool execFileDialog(TBXFileDialog& dialog);
    // The contacts an export takes and the name it proposes; false (after the warning) when none.
    bool exportTaken(bool wholeBook, int& extIndex, std::vector<std::int32_t>& ids, AnsiString& name);
    void exportClick(bool wholeBook, bool csv);
    // The stored book the imports go to (the book of the selected node); null without one.
    QTreeWidgetItem* importTarget();
    // Asks to import `from` (the question's file part) into `book`, runs `run` with the book's ID
    // and shows the result.
    // Shows how an import ended: its error, else its warning (`always`: also when it only says that
    // the file held nothing or some records were unreadable).
    void showImportOutcome(const TImportResult& r, bool always);
    void importFiles(QTreeWidgetItem* book, const AnsiString& from,
                     const std::function<TImportResult(std::int32_t, const std::function<bool(int, int)>&)>& run);

    IRubricheExchangeHost& m_host;
    QTreeWidget* m_tree;
    TBXVLStringGrid* m_grid;
    TMySQLClient* m_conn;
    QWidget* m_window;
};
