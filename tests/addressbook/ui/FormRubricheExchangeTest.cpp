#include "FormRubriche.h"

#include "AddressBookOffice.h"
#include "BookTreeNodes.h"
#include "AppInfo.h"
#include "BXDialogs.h"
#include "ContattiGrid.h"
#include "CurrentUser.h"
#include "DataLayerFixture.h"
#include "ExchangeProgress.h"
#include "ExtBookDouble.h"
#include "ExtRubriche.h"
#include "FakeContactSources.h"
#include "FatalErrorRecorder.h"
#include "FolderTreeView.h"
#include "FormDlFiltraExtRub.h"
#include "FormDlRubExportCSV.h"
#include "FormDlRubImportCSVStep1.h"
#include "IniFile.h"
#include "LocalSettings.h"
#include "MessageBoxRecorder.h"
#include "RubricaExchange.h"
#include "RubricheTree.h"
#include "TempHome.h"
#include "Waits.h"
#include "Win1252.h"
#include "WindowCheck.h"
#include "WindowDriving.h"
#include "qt/TextQt.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace orv::test;
namespace fs = std::filesystem;

// One complete card with CRLF line ends. The name goes in as it is, without escaping, so a name
// holding a line break would split the card.
std::string vcard(const std::string& name)
{
    return "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:" + name + "\r\nEND:VCARD\r\n";
}

// External books listed from the marker files of the user's data folder, as the real provider
// lists the other mail programs' books.
class MarkerBooks : public ExtBookDouble {
public:
    // The first field of a usable entry is the position in list, not in usable: if list[0] is no
    // pseudo book and list[1] is one, usable gets a single entry numbered 1. The pointer returned
    // is to a member, so this object has to outlive whoever keeps it.
    TArExtRub* OpenExtRubriche(std::vector<TExtRubInfo>& usable, QWidget*) override
    {
        // Both lists start empty on every call, so a marker file deleted since the last call
        // leaves no entry behind.
        list.clear();
        usable.clear();
        ListExtRubFiles(list);
        for (std::size_t i = 0; i < list.size(); ++i)
            if (IsPseudoRubricaFile(list[i]))
                usable.push_back({static_cast<int>(i), list[i].NomeRubrica, list[i].FileName.filename().string(),
                                  list[i].Tipo, false, {}});
        return &list;
    }
    TArExtRub list;
};

// Book 1 "Clienti": Azzurri Carla, Bianchi Anna (group 50 Amici), "Conti: Bruno/Ugo"; list 60.
class ExchangeWindow : public DataLayer {
protected:
    // The base class goes first because the statements below already write through db. The
    // contacts are inserted in an order that differs from the alphabetical one: by ID they run
    // Bianchi, Conti, Azzurri, by name Azzurri (13), Bianchi (11), Conti (12). A test can
    // therefore tell sorted output from insertion order.
    void SetUp() override
    {
        DataLayer::SetUp();
        FatalErrorShown = false;
        // The exit is queued before exec because an exit called while no loop runs has no effect.
        // The timer fires as soon as the loop turns, so exec returns instead of blocking the test.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        InitIniFileName();
        // Settings and user are globals shared by the whole test program; they are set here and
        // put back in TearDown so that no test inherits the choices of another.
        ParametriLocali = TParametriLocali{};
        CurrUserID = "1";
        CurrUserIsAdmin = true;
        // The counters start well above the IDs written by hand below (11 to 13, 50 and 60), which
        // keeps numbers drawn from them clear of those rows.
        db.exec("UPDATE Sistema SET LastID_Contatti = 500, LastID_Gruppi = 500, LastID_Liste = 500");
        addBook(db, 1, "Clienti");
        addBook(db, 2, "Vuota");
        addGroup(db, 50, 1, "Amici");
        db.exec("INSERT INTO ListeDistr (ID, IDRubrica, Nome) VALUES (60, 1, 'Auguri')");
        addContact(db, {.id = 11, .group = 50, .nome = "Bianchi Anna", .ragSoc = "Bianchi"});
        // The colon and the slash are deliberate: neither can stand in a Windows file name, which
        // the test of the proposed name relies on.
        addContact(db, {.id = 12, .nome = "Conti: Bruno/Ugo", .ragSoc = "Conti"});
        addContact(db, {.id = 13, .nome = "Azzurri Carla", .ragSoc = "Azzurri"});
        folder = home.root() / "scambio";
        fs::create_directories(folder);
    }

    void TearDown() override
    {
        // The window closes while the user and the settings it was opened with are still in place;
        // clearing them first would let its closing code see an empty user.
        window.reset();
        CurrUserID.clear();
        CurrUserIsAdmin = false;
        ParametriLocali = TParametriLocali{};
    }

    // The reference is valid until TearDown or the next open(), since the fixture's unique_ptr
    // holds the window. Anything the window should find at start, such as external books, has to
    // be set up before this call.
    TFrmRubriche& open()
    {
        window = std::make_unique<TFrmRubriche>(0, &owner, conn.get());
        // Without a delay the progress window does not depend on how fast the test machine gets
        // through a few rows.
        window->Exchange->ExchangeProgressDelayMs = 0;
        window->show();
        window->activateWindow();
        return *window;
    }

    // Finds the node by caption and kind together and makes it current, which is what the menu
    // commands then act on. A failed ASSERT leaves this helper but not the calling test: the
    // failure is recorded and the test goes on with the previous selection.
    void select(const QString& caption, int kind)
    {
        QTreeWidgetItem* n = bookTreeNode(window->TreeRubriche, caption, kind);
        ASSERT_NE(n, nullptr) << caption.toStdString();
        window->TreeRubriche->setCurrentItem(n);
    }

    // Waits until every row of the grid is filled; the names in grid order.
    QStringList rows()
    {
        // The grid fills its rows late, so the wait polls until no name is empty, reading
        // RecordCount afresh on each pass. An empty grid passes at once and gives an empty list.
        // If the wait runs out, its result is ignored on purpose: the unfilled names come back as
        // empty strings and the caller's comparison shows them.
        TBXVLStringGrid* grid = window->grContatti;
        (void)waitUntil([&] {
            for (int row = 1; row <= grid->RecordCount(); ++row)
                if (grid->GetCellID(ContattiCol::Nome, row).isEmpty())
                    return false;
            return true;
        });
        QStringList out;
        for (int row = 1; row <= grid->RecordCount(); ++row)
            out << grid->GetCellID(ContattiCol::Nome, row);
        return out;
    }

    // The file dialogs answer with these files (none: cancelled); what they proposed is kept.
    void answerFiles(const std::vector<fs::path>& files)
    {
        // The files are captured by value because the handler runs later, when the caller's
        // temporary vector is gone. It stays installed for further dialogs until the next
        // answerFiles.
        window->Exchange->ExecFileDialog = [this, files](TBXFileDialog& d) {
            // The proposal has to be read before FileName is overwritten with the answer below.
            proposed = d.FileName;
            titles << d.Title;
            if (files.empty())
                return false;
            d.Files.clear();
            for (const fs::path& f : files)
                d.Files << QString::fromStdString(f.string());
            // front() relies on the early return above, which has already dealt with the empty
            // list.
            d.FileName = d.Files.front();
            return true;
        };
    }

    // Counts in the database itself, so the result does not depend on what the grid has loaded or
    // refreshed.
    int storedIn(int book)
    {
        return std::stoi(db.scalar("SELECT COUNT(*) FROM Contatti WHERE IDRubrica = " + std::to_string(book)));
    }

    // Members are destroyed in reverse order, so even without TearDown the window would go before
    // the box recorder, its owner and the temporary home.
    TempHome home;
    QWidget owner;
    MessageBoxRecorder boxes;
    std::unique_ptr<TFrmRubriche> window;
    fs::path folder;
    // Holds the proposal of the latest dialog, while titles gathers one entry per dialog and so
    // also tells how often one was opened.
    QString proposed;
    QStringList titles;
};

TEST_F(ExchangeWindow, MenuFollowsTheSelectedNode)
{
    TFrmRubriche& w = open();
    struct Case {
        const char* caption;
        int kind;
        // Expected enabled state of the export menu, of its whole-book submenu and of the import
        // menu.
        bool esporta, intera, importa;
    };
    // The order of the cases matters. The list "Auguri" appears twice with different expectations
    // for the whole-book submenu: false after the group, true after the book, because selecting a
    // list leaves that state as the previous node set it.
    const Case cases[] = {
        {"Clienti", NodoRubrica::Rubrica, true, true, true},
        {"Amici", NodoRubrica::Gruppo, true, false, false},
        {"Auguri", NodoRubrica::Lista, false, false, false},   // "Intera rubrica" kept from the group
        {"Clienti", NodoRubrica::Rubrica, true, true, true},
        {"Auguri", NodoRubrica::Lista, false, true, false},
    };
    for (const Case& c : cases) {
        select(QString::fromUtf8(c.caption), c.kind);
        // Called directly in place of opening the menu, so that the states are brought up to date
        // for the node just selected.
        w.Exchange->mnToolsClick();
        EXPECT_EQ(w.Exchange->mnvcExport->menuAction()->isEnabled(), c.esporta) << c.caption;
        EXPECT_EQ(w.Exchange->mnvcExportRub->menuAction()->isEnabled(), c.intera) << c.caption;
        EXPECT_EQ(w.Exchange->mnvcImport->menuAction()->isEnabled(), c.importa) << c.caption;
    }
    // Without the other mail programs their commands and books stay hidden.
    EXPECT_FALSE(w.Exchange->mnvcImportOutlookExpress->menuAction()->isVisible());
    EXPECT_FALSE(w.Exchange->mnvcImportOutlook->isVisible());
    EXPECT_FALSE(w.Exchange->mnvcToolsExtRub->menuAction()->isVisible());
    EXPECT_TRUE(w.Exchange->mnvcImportVCardFile->isVisible());
    EXPECT_TRUE(passesWindowCheck(w));
}

// Import and export are walked from the keyboard: Alt+S, then a letter for each step down to the
// command, every letter its own within its menu.
TEST_F(ExchangeWindow, EveryImportAndExportCommandHasItsOwnLetter)
{
    TFrmRubriche& w = open();
    // Checks one menu and calls itself for each submenu; a lambda can't name itself, hence the
    // std::function captured by reference. Visibility is not looked at, so commands hidden for
    // want of a mail program are held to the same rule. A failed ASSERT ends the check of that
    // menu only.
    const std::function<void(const QMenu*, const QString&)> walk = [&walk](const QMenu* menu, const QString& path) {
        // Local to each call, so a submenu may use a letter again that its parent menu has taken.
        QStringList letters;
        for (const QAction* a : menu->actions()) {
            if (a->isSeparator())
                continue;
            const QString text = a->text();
            const qsizetype at = text.indexOf(u'&');
            // Rejects a text without "&" and one where it is the last character and no letter
            // follows. "&Strumenti" has it at 0 and yields "s"; lower case makes "&S" and "&s"
            // count as a clash.
            ASSERT_TRUE(at >= 0 && at + 1 < text.size()) << (path + u" > "_qs + text).toStdString();
            const QString letter = text.mid(at + 1, 1).toLower();
            EXPECT_FALSE(letters.contains(letter)) << (path + u" > "_qs + text).toStdString();
            letters.append(letter);
            if (a->menu())
                walk(a->menu(), path + u" > "_qs + text);
        }
    };
    walk(w.Exchange->mnvcExport, w.Exchange->mnvcExport->menuAction()->text());
    walk(w.Exchange->mnvcImport, w.Exchange->mnvcImport->menuAction()->text());
    walk(w.Exchange->mnvcToolsExtRub, w.Exchange->mnvcToolsExtRub->menuAction()->text());
    walk(w.Exchange->mnTools, QStringLiteral("&Strumenti"));
}

TEST_F(ExchangeWindow, WholeBookToAFolderWithOneContactGoneMeanwhile)
{
    TFrmRubriche& w = open();
    select(QStringLiteral("Clienti"), NodoRubrica::Rubrica);
    // No to the single file leads to the folder choice, Yes confirms it. The third box, the
    // result, has no queued answer.
    boxes.answer({MsgBoxAnswer::IDNO, MsgBoxAnswer::IDYES});
    w.Exchange->ChooseExportFolder = [this] {
        // Bianchi Anna, second in the book's order, goes while the folder is chosen.
        db.exec("DELETE FROM Contatti WHERE ID = 11");
        return QString::fromStdString(folder.string());
    };
    w.Exchange->mnvcExportRubAsVCard->trigger();
    // The recorded texts are in Windows-1252, so the UTF-8 path is converted before it is compared
    // with them.
    const std::string shown = orv::text::utf8ToWin1252(folder.string());
    ASSERT_EQ(boxes.count(), 3u) << ::testing::PrintToString(boxes.textsUtf8());
    EXPECT_EQ(boxes.shown()[0].text, "Esportare i contatti in un unico file?");
    EXPECT_EQ(boxes.shown()[1].text,
              "Confermare esportazione dei contatti dalla rubrica \"Clienti\" nella cartella \"" + shown +
                  "\"?\r\n\r\nATTENZIONE: i nomi dei files sono generati automaticamente nella forma 0000x.vcf ed "
                  "eventuali files con stesso nome già presenti saranno sovrascritti.");
    EXPECT_EQ(boxes.lastText(), "Esportati 2 contatti nella cartella \"" + shown +
                                    "\".\r\n1 contatto non esportato perché non più presente o non leggibile.");
    // File numbers follow the position in the book as it stood before the deletion: Azzurri 1,
    // Bianchi 2, Conti 3. The vanished contact leaves a gap at 000002 instead of moving Conti up.
    EXPECT_NE(readFile(folder / "000001.vcf").find("Azzurri Carla"), std::string::npos);
    EXPECT_FALSE(fs::exists(folder / "000002.vcf"));
    EXPECT_NE(readFile(folder / "000003.vcf").find("Conti: Bruno/Ugo"), std::string::npos);
}

TEST_F(ExchangeWindow, OneSelectedContactToOneFileProposesItsCleanedName)
{
    TFrmRubriche& w = open();
    select(QStringLiteral("Clienti"), NodoRubrica::Rubrica);
    const QStringList names = rows();
    // Grid rows count from 1 and list positions from 0, so position 2 becomes row 3. A name not
    // found gives -1 + 1 = 0, which the check below catches.
    const int row = static_cast<int>(names.indexOf(QStringLiteral("Conti: Bruno/Ugo"))) + 1;
    ASSERT_GT(row, 0) << names.join(u',').toStdString();
    w.grContatti->GoToRow(row, -1);
    const fs::path file = folder / "conti.vcf";
    answerFiles({file});
    boxes.answer({MsgBoxAnswer::IDYES, MsgBoxAnswer::IDYES});
    w.Exchange->mnvcExportCttAsVCard->trigger();
    // The colon becomes an underscore and the slash a hyphen. The cleaning touches the file name
    // alone: the card inside still carries the original name, as the last check shows.
    EXPECT_EQ(proposed, QStringLiteral("Conti_ Bruno-Ugo"));
    ASSERT_EQ(boxes.count(), 3u) << ::testing::PrintToString(boxes.textsUtf8());
    const std::string shown = orv::text::utf8ToWin1252(file.string());
    EXPECT_EQ(boxes.shown()[1].text, "Confermare esportazione dei contatti selezionati nel file \"" + shown + "\"?");
    EXPECT_EQ(boxes.lastText(), "Esportato 1 contatto nel file \"" + shown + "\"");
    EXPECT_NE(readFile(file).find("Conti: Bruno/Ugo"), std::string::npos);
}

TEST_F(ExchangeWindow, RefusalsEndTheCommandBeforeAnythingIsWritten)
{
    TFrmRubriche& w = open();
    select(QStringLiteral("Clienti"), NodoRubrica::Rubrica);
    const fs::path file = folder / "no.vcf";
    answerFiles({file});
    // The first run stops at the first question, the second at the confirmation. Without a clear
    // in between the boxes add up: 1 + 2 = 3, so neither run got as far as a result message.
    boxes.answer({MsgBoxAnswer::IDCANCEL});
    w.Exchange->mnvcExportRubAsVCard->trigger();
    boxes.answer({MsgBoxAnswer::IDYES, MsgBoxAnswer::IDNO});
    w.Exchange->mnvcExportRubAsVCard->trigger();
    EXPECT_EQ(boxes.count(), 3u);
    EXPECT_FALSE(fs::exists(file));
    // An empty book has nothing to export.
    select(QStringLiteral("Vuota"), NodoRubrica::Rubrica);
    // Without this the three earlier texts would still be in the list compared below.
    boxes.clear();
    w.Exchange->mnvcExportRubAsVCard->trigger();
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{"Nessun contatto da esportare"});
}

TEST_F(ExchangeWindow, CsvExportThroughItsOptionsDialog)
{
    TFrmRubriche& w = open();
    select(QStringLiteral("Clienti"), NodoRubrica::Rubrica);
    const fs::path file = folder / "clienti.csv";
    answerFiles({file});
    boxes.answer({MsgBoxAnswer::IDYES});
    // Has to be registered before the trigger, which does not return while the options dialog is
    // open.
    whenModal<TFrmDlRubExportCSV>([](TFrmDlRubExportCSV& dlg) {
        EXPECT_TRUE(passesWindowCheck(dlg));
        dlg.btOK->click();
    });
    w.Exchange->mnvcExportRubAsCSV->trigger();
    // A whole-book export proposes the name of the book, where a single contact proposes its own.
    EXPECT_EQ(proposed, QStringLiteral("Clienti"));
    EXPECT_EQ(boxes.lastText(), "Esportati 3 contatti nel file \"" + orv::text::utf8ToWin1252(file.string()) + "\"");
    const std::string text = readFile(file);
    // Four lines give three line breaks, because the last row ends without one.
    const auto lines = std::count(text.begin(), text.end(), '\n');
    EXPECT_EQ(lines, 3) << text;   // the header line and three rows
    EXPECT_LT(text.find("Azzurri Carla"), text.find("Bianchi Anna"));
}

TEST_F(ExchangeWindow, VCardImportOfTwoFilesRefreshesTheBookAndWarnsOnce)
{
    // The second card of a.vcf has no END:VCARD and has to be counted as unreadable without
    // costing the good card before it or the file after it.
    writeFile(folder / "a.vcf", vcard("Uno Ugo") + "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Rotto\r\n");
    writeFile(folder / "b.vcf", vcard("Due Dora"));
    TFrmRubriche& w = open();
    select(QStringLiteral("Vuota"), NodoRubrica::Rubrica);
    answerFiles({folder / "a.vcf", folder / "b.vcf"});
    boxes.answer({MsgBoxAnswer::IDYES});
    w.Exchange->mnvcImportVCardFile->trigger();
    // One confirmation and one warning for both files together, not a pair for each file.
    ASSERT_EQ(boxes.count(), 2u) << ::testing::PrintToString(boxes.textsUtf8());
    EXPECT_EQ(titles, QStringList{QStringLiteral("Selezionare i files da cui importare")});
    EXPECT_EQ(boxes.shown()[0].text,
              "Confermare importazione contatti dai files selezionati nella rubrica \"Vuota\"?");
    EXPECT_EQ(boxes.lastText(), "1 contatto non importato perché non leggibile o senza nome.");
    // The grid shows the names sorted, not in the order of the files.
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("Due Dora"), QStringLiteral("Uno Ugo")}));
    // Both files belong to one import: their contacts carry the same IDImportazione.
    EXPECT_EQ(db.scalar("SELECT COUNT(DISTINCT IDImportazione) FROM Contatti WHERE IDRubrica = 2"), "1");
}

TEST_F(ExchangeWindow, LdifAndCsvImportsGoToTheBookOfTheSelectedGroup)
{
    writeFile(folder / "r.ldif", "dn: cn=Rossi Ugo\r\nobjectclass: person\r\ncn: Rossi Ugo\r\n");
    writeFile(folder / "r.csv", "Nome e cognome;Posta elettronica\r\nNeri Ada;ada@neri.it\r\n");
    TFrmRubriche& w = open();
    select(QStringLiteral("Amici"), NodoRubrica::Gruppo);
    answerFiles({folder / "r.ldif"});
    boxes.answer({MsgBoxAnswer::IDYES});
    w.Exchange->mnvcImportBatTextFile->trigger();
    // These texts are already UTF-8, so the path goes in without conversion.
    EXPECT_EQ(boxes.textsUtf8(),
              std::vector<std::string>{"Confermare importazione contatti dal file \"" + (folder / "r.ldif").string() +
                                       "\" nella rubrica \"Clienti\"?"});
    // The book's node is selected afterwards.
    EXPECT_EQ(w.TreeRubriche->currentItem()->text(0).trimmed(), QStringLiteral("Clienti"));
    // The group picks the target book but not the target group: the new contact is stored with
    // group 0.
    EXPECT_EQ(db.scalar("SELECT IDGruppo FROM Contatti WHERE Nome = 'Rossi Ugo' AND IDRubrica = 1"), "0");

    answerFiles({folder / "r.csv"});
    // The log is emptied before the new answer is queued, so the count below covers the CSV import
    // alone.
    boxes.clear();
    boxes.answer({MsgBoxAnswer::IDYES});
    whenModal<TFrmDlRubImportCSVStep1>([](TFrmDlRubImportCSVStep1& dlg) { dlg.btConferma->click(); });
    w.Exchange->mnvcImportCSV->trigger();
    // Just the confirmation: an import without losses ends with no message of its own.
    EXPECT_EQ(boxes.count(), 1u) << ::testing::PrintToString(boxes.textsUtf8());
    EXPECT_TRUE(rows().contains(QStringLiteral("Neri Ada")));
    // The three contacts of the fixture plus one from each file.
    EXPECT_EQ(storedIn(1), 5);
}

TEST_F(ExchangeWindow, AFieldPastTheServersPacketIsCutAndTheUserIsTold)
{
    // One field longer than a statement of the test server can carry (its limit asked), after
    // 600 ordinary rows.
    const std::size_t packet = std::stoull(db.scalar("SELECT @@max_allowed_packet"));
    // At least 22 MiB, and 1 MiB over the packet if that is more: a packet of 16 MiB gives 22 MiB,
    // one of 64 MiB gives 65 MiB. The field thus exceeds the limit whatever the server's setting.
    const std::size_t length = std::max(std::size_t{22} << 20, packet + (std::size_t{1} << 20));
    // The 64 KiB leave room for the rest of the file: an ordinary row has at most 19 bytes, so 600
    // of them stay below 12 KB. A server with too large a packet skips the test instead of failing
    // it.
    if (length + 64 * 1024 > MaxCsvFileBytes)
        GTEST_SKIP() << "the test server's max_allowed_packet leaves no room under the CSV file limit";
    std::string text = "Nome e cognome;Note\r\n";
    for (int i = 1; i <= 600; ++i)
        text += "Contatto " + std::to_string(i) + ";nota\r\n";
    text += "Lungo;" + std::string(length, 'x') + "\r\n";
    writeFile(folder / "lungo.csv", text);
    // clear() alone keeps the memory; the request to shrink lets tens of megabytes go before the
    // import reads the file again.
    text.clear();
    text.shrink_to_fit();

    FatalErrorRecorder fatal;
    TFrmRubriche& w = open();
    select(QStringLiteral("Vuota"), NodoRubrica::Rubrica);
    answerFiles({folder / "lungo.csv"});
    boxes.answer({MsgBoxAnswer::IDYES});
    whenModal<TFrmDlRubImportCSVStep1>([](TFrmDlRubImportCSVStep1& dlg) { dlg.btConferma->click(); });
    w.Exchange->mnvcImportCSV->trigger();
    EXPECT_FALSE(fatal.reached()) << fatal.textUtf8();
    // The 600 ordinary rows and the long one: it is stored shortened, not dropped, and the rows
    // before it are unaffected.
    EXPECT_EQ(storedIn(2), 601);
    ASSERT_EQ(boxes.count(), 2u) << ::testing::PrintToString(boxes.textsUtf8());
    EXPECT_EQ(boxes.lastText(), "1 contatto importato con dati accorciati perché troppo lunghi: \"Lungo\".");
    EXPECT_EQ(boxes.shown().back().flags, MsgBoxFlags::Warning);
}

TEST_F(ExchangeWindow, AFileThatCannotBeReadOrADatabaseErrorIsShownInTheWindow)
{
    // The ldif file is a folder; then contact 700 of 1,000 meets a database error.
    db.exec("CREATE TRIGGER guasto BEFORE INSERT ON Contatti FOR EACH ROW "
            "IF NEW.Nome = 'Contatto 700' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'guasto'; END IF");
    // The trigger above makes the server refuse one particular name, so the failure strikes in the
    // middle of a running import. The blank line after each entry is what separates LDIF records.
    std::string text;
    for (int i = 1; i <= 1000; ++i)
        text += "dn: cn=Contatto " + std::to_string(i) + "\r\nobjectclass: person\r\ncn: Contatto " +
                std::to_string(i) + "\r\n\r\n";
    writeFile(folder / "mille.ldif", text);
    fs::create_directories(folder / "cartella.ldif");

    FatalErrorRecorder fatal;
    TFrmRubriche& w = open();
    select(QStringLiteral("Vuota"), NodoRubrica::Rubrica);
    // The folder bears the extension of a text file, so the command gets as far as the
    // confirmation and fails only on reading.
    answerFiles({folder / "cartella.ldif"});
    boxes.answer({MsgBoxAnswer::IDYES});
    w.Exchange->mnvcImportBatTextFile->trigger();
    ASSERT_EQ(boxes.count(), 2u) << ::testing::PrintToString(boxes.textsUtf8());
    EXPECT_EQ(boxes.lastText(), "Impossibile leggere il file \"" + orv::text::utf8ToWin1252((folder / "cartella.ldif").string()) +
                                    "\": non è un file regolare o non esiste.");
    EXPECT_EQ(boxes.shown().back().flags, MsgBoxFlags::Error);

    boxes.clear();
    answerFiles({folder / "mille.ldif"});
    boxes.answer({MsgBoxAnswer::IDYES});
    w.Exchange->mnvcImportBatTextFile->trigger();
    EXPECT_FALSE(fatal.reached()) << fatal.textUtf8();
    ASSERT_EQ(boxes.count(), 2u) << ::testing::PrintToString(boxes.textsUtf8());
    const AnsiString shown = boxes.lastText();
    // Only the start and the trigger's own word are compared, since the wording of the database
    // message between them is not this program's.
    EXPECT_TRUE(shown.starts_with("Importazione interrotta da un errore: importati 500 contatti.\r\n\r\nMySQL Fatal Error"))
        << orv::text::win1252ToUtf8(shown);
    EXPECT_NE(shown.find("guasto"), std::string::npos);
    EXPECT_EQ(boxes.shown().back().flags, MsgBoxFlags::Error);
    // Contacts 501 to 699 were valid but are not stored: rows are kept in whole blocks, and the
    // one holding contact 700 is lost entirely. The message and the table must agree on 500.
    EXPECT_EQ(storedIn(2), 500);
    // The grid reads only the rows that show: it counts the 500 without filling them all.
    EXPECT_TRUE(waitUntil([&] { return w.grContatti->RecordCount() == 500; })) << w.grContatti->RecordCount();
}

TEST_F(ExchangeWindow, MailProgramImportAndDynamicBooksWithItsSource)
{
    // The source offers a main folder with Rossi and a subfolder "Lavoro" with Verdi, so the
    // import has to descend one level to find both.
    FakeOutlookSource src;
    src.contacts = src.folder("Contatti", "C0");
    auto rossi = src.item(contactRow("R", "Rossi", "r@x.it"), TOutlookObject::Interface::ContactItem, "R");
    src.contacts->items.push_back(rossi);
    auto work = src.folder("Lavoro", "C1");
    work->items.push_back(src.item(contactRow("V", "Verdi"), TOutlookObject::Interface::ContactItem, "V"));
    src.contacts->folders = {work};
    // Both scopes come before open(), so the window finds the source and the provider from the
    // start.
    OutlookSourceScope scope(&src);
    MarkerBooks books;
    ExtBookScope provider(&books);

    TFrmRubriche& w = open();
    select(QStringLiteral("Vuota"), NodoRubrica::Rubrica);
    w.Exchange->mnToolsClick();
    EXPECT_TRUE(w.Exchange->mnvcImportOutlook->isVisible());
    // Just the Outlook source is supplied, so the Outlook Express entries must stay hidden.
    EXPECT_FALSE(w.Exchange->mnvcImportOutlookExpress->menuAction()->isVisible());
    EXPECT_TRUE(w.Exchange->mnvcToolsExtRub->menuAction()->isVisible());
    EXPECT_TRUE(w.Exchange->mnvcExtRubMSOutlook->menuAction()->isVisible());
    EXPECT_FALSE(w.Exchange->mnvcExtRubOExpress->menuAction()->isVisible());

    boxes.answer({MsgBoxAnswer::IDYES});
    whenModal<TFrmDlFiltraExtRub>([](TFrmDlFiltraExtRub& dlg) {
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Filtra rubrica Outlook"));
        dlg.btConferma->click();
    });
    w.Exchange->mnvcImportOutlook->trigger();
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{
                                     "Confermare importazione contatti dalla rubrica di \"Outlook\" nella rubrica \"Vuota\"?"});
    EXPECT_EQ(storedIn(2), 2);
    // The subfolder has become a group of the same name, with its contact inside; the tree must
    // show the new group without a manual refresh.
    EXPECT_EQ(db.scalar("SELECT G.Nome FROM Contatti C JOIN Gruppi G ON G.ID = C.IDGruppo WHERE C.Nome = 'Verdi'"),
              "Lavoro");
    ASSERT_NE(bookTreeNode(w.TreeRubriche, QStringLiteral("Lavoro"), NodoRubrica::Gruppo), nullptr);

    // "Outlook fax" switched on: its empty marker file and its node; off: both gone.
    QAction* fax = w.findChild<QAction*>(QStringLiteral("mnvcExtRubMSOutlookFax"));
    ASSERT_NE(fax, nullptr);
    const fs::path marker = CartellaRubricheEsterne() / "Outlook fax.rub";
    // The action works as a switch: one trigger creates the marker and the node, the next removes
    // both. The tree changes meanwhile, yet the selected book has to stay selected.
    fax->trigger();
    EXPECT_TRUE(fs::exists(marker));
    EXPECT_EQ(fs::file_size(marker), 0u);
    EXPECT_NE(bookTreeNode(w.TreeRubriche, QStringLiteral("Outlook fax"), NodoRubrica::RubricaEsterna), nullptr);
    EXPECT_EQ(w.TreeRubriche->currentItem()->text(0).trimmed(), QStringLiteral("Vuota"));
    fax->trigger();
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_EQ(bookTreeNode(w.TreeRubriche, QStringLiteral("Outlook fax"), NodoRubrica::RubricaEsterna), nullptr);
    // The check marks follow the files.
    writeFile(CartellaRubricheEsterne() / "OUTLOOK SMS.RUB", "");
    // The marker was written behind the window's back, so the refresh command has to pick it up.
    // Its name in capitals checks that case makes no difference.
    w.mnvcFileAggiorna->trigger();
    EXPECT_TRUE(w.findChild<QAction*>(QStringLiteral("mnvcExtRubMSOutlookSMS"))->isChecked());
    EXPECT_FALSE(fax->isChecked());
}

TEST_F(ExchangeWindow, ExternalBookExportsItsRows)
{
    ExtBookDouble book;
    book.rows.push_back({"Rossi Ugo", "", "", false, {}});
    book.rows.push_back({"Verdi Ada", "", "", false, {}});
    // Offers one fixed book whatever files exist. The list stays empty: it is there so that the
    // caller gets a valid pointer.
    struct OneBook : ExtBookDouble {
        TArExtRub* OpenExtRubriche(std::vector<TExtRubInfo>& usable, QWidget*) override
        {
            usable = {{0, "Esterna", "esterna.rub", 0, true, {}}};
            return &list;
        }
        TArExtRub list;
    } provider;
    // The rows are copied, so the provider no longer depends on book.
    provider.rows = book.rows;
    ExtBookScope scope(&provider);
    TFrmRubriche& w = open();
    select(QStringLiteral("Esterna"), NodoRubrica::RubricaEsterna);
    ASSERT_EQ(rows().size(), 2);
    w.Exchange->mnToolsClick();
    EXPECT_FALSE(w.Exchange->mnvcImport->menuAction()->isEnabled());
    const fs::path file = folder / "esterna.vcf";
    answerFiles({file});
    boxes.answer({MsgBoxAnswer::IDYES, MsgBoxAnswer::IDYES});
    w.Exchange->mnvcExportRubAsVCard->trigger();
    EXPECT_EQ(boxes.shown()[1].text, "Confermare esportazione dei contatti dalla rubrica \"Esterna\" nel file \"" +
                                         orv::text::utf8ToWin1252(file.string()) + "\"?");
    const std::string text = readFile(file);
    EXPECT_LT(text.find("Rossi Ugo"), text.find("Verdi Ada"));

    // The book fails while read: its error in the window, the file as it was.
    FatalErrorRecorder fatal;
    // Set after the first export has succeeded, so the same open book now fails while it is read.
    // A new file name makes the check at the end meaningful, as esterna.vcf already exists.
    provider.failText = "Connessione persa.";
    boxes.clear();
    answerFiles({folder / "fallita.vcf"});
    boxes.answer({MsgBoxAnswer::IDYES, MsgBoxAnswer::IDYES});
    w.Exchange->mnvcExportRubAsVCard->trigger();
    EXPECT_FALSE(fatal.reached()) << fatal.textUtf8();
    ASSERT_EQ(boxes.count(), 3u) << ::testing::PrintToString(boxes.textsUtf8());
    // The name in the message comes from the book that was opened, not from the caption "Esterna"
    // in the tree.
    EXPECT_EQ(boxes.lastText(), "Rubrica esterna \"Rubrica di prova\":\r\nConnessione persa.");
    EXPECT_EQ(boxes.shown().back().flags, MsgBoxFlags::Error);
    EXPECT_FALSE(fs::exists(folder / "fallita.vcf"));
}

// With a delay of 0 the first Step already shows the window. Step answers whether the work may go
// on, so a loop calling it must stop at false; after the click on btAnnulla the next call returns
// false and Interrotto() tells that the user ended it.
TEST(ExchangeProgressWindow, ShowsAndStopsOnAnnulla)
{
    TFrmProgressoRubrica p(QStringLiteral("Importazione contatti"), 0, nullptr);
    EXPECT_TRUE(p.Step(1, 10));
    EXPECT_TRUE(p.isVisible());
    EXPECT_TRUE(passesWindowCheck(p));
    p.btAnnulla->click();
    EXPECT_FALSE(p.Step(2, 10));
    EXPECT_TRUE(p.Interrotto());
}

} // namespace
