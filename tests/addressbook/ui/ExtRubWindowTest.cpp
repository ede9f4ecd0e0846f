/*
 * Opens the address-book window on an external book kept in a CSV file and checks the rows shown
 * for the book and for its distribution list. The fixture writes the data and a definition file
 * that maps columns to contact fields, then registers the real provider before any window is made.
 * Selecting a tree node loads the grid, whose cells are awaited before they are compared. User,
 * settings and provider are global state, so they are set before each test and put back after it.
 */
#include "FormRubriche.h"

#include "AddressBookOffice.h"
#include "ContattiGrid.h"
#include "CurrentUser.h"
#include "DataLayerFixture.h"
#include "ExtRubProvider.h"
#include "FolderTreeView.h"
#include "LocalSettings.h"
#include "MessageBoxRecorder.h"
#include "TempHome.h"
#include "Waits.h"
#include "WindowCheck.h"
#include "qt/TextQt.h"

#include <QTreeWidget>

#include <memory>

namespace {

using namespace orv::test;

// The address-book window over a CSV book read through the program's own provider.
class ExtBookWindow : public DataLayer {
protected:
    void SetUp() override
    {
        DataLayer::SetUp();
        InitIniFileName();
        // The settings are reset here as well as in TearDown, so the test does not depend on what
        // ran before.
        ParametriLocali = TParametriLocali{};
        CurrUserID = "1";
        CurrUserIsAdmin = true;
        const auto data = home.root() / "dati";
        // The third member has no mail address, which gives the e-mail column one cell that is
        // rightly empty.
        writeFile(data / "soci.csv", "ID;Cognome;Citta;Mail\r\n1;Rossi Mario;Roma;mario@rossi.it\r\n"
                                     "2;Bianchi Anna;Milano;anna@bianchi.it\r\n3;Verdi Luca;Roma;\r\n");
        // The definition names the folder in DBPath and the file as table "soci#csv", which stands
        // for soci.csv. The list "Romani" has no members of its own, just a filter on the town.
        writeFile(GetAppDataFolder() / "soci.rub",
                  "[ParametriGenerali]\r\nNomeRubrica=Soci esterni\r\nProviderADO=Microsoft.Jet.OLEDB.4.0\r\n"
                  "DBPath=" + data.string() + "\r\nExProps=text;HDR=Yes;FMT=Delimited(;)\r\n"
                  "[CampoNome]\r\nNomeCampo=Cognome\r\nNomeTabella=soci#csv\r\n"
                  "[CampoEmail1]\r\nNomeTabella=soci#csv\r\nNomeCampo=Mail\r\n"
                  "[CampoLocalita1]\r\nNomeTabella=soci#csv\r\nNomeCampo=Citta\r\n"
                  "[ListaDistr1]\r\nNome=Romani\r\nCondFiltro=Citta = 'Roma'\r\n");
        SetExtBookProvider(&provider);
    }

    void TearDown() override
    {
        // The window goes first, while the provider is still registered and the user and settings
        // it was opened with still hold.
        window.reset();
        // The registration is a plain pointer to a fixture member, so it must be cleared before
        // that member is destroyed.
        SetExtBookProvider(nullptr);
        CurrUserID.clear();
        CurrUserIsAdmin = false;
        ParametriLocali = TParametriLocali{};
    }

    // Looks at the top-level nodes and their direct children, no deeper, and gives null when
    // caption and kind do not both match.
    QTreeWidgetItem* node(const QString& caption, int kind)
    {
        QTreeWidget* tree = window->TreeRubriche;
        std::vector<QTreeWidgetItem*> all;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            all.push_back(tree->topLevelItem(i));
            for (int c = 0; c < tree->topLevelItem(i)->childCount(); ++c)
                all.push_back(tree->topLevelItem(i)->child(c));
        }
        for (QTreeWidgetItem* n : all)
            if (n->text(0).trimmed() == caption && NodeData(n) && NodeData(n)->Tipo == kind)
                return n;
        return nullptr;
    }

    // Row texts of column `col`, once filled.
    QStringList cells(int col)
    {
        // The wait watches the name column whatever column is asked for, because other columns may
        // be empty for good, such as the missing mail. If it times out, the texts found so far are
        // returned and the caller's comparison fails.
        TBXVLStringGrid* grid = window->grContatti;
        QStringList out;
        (void)waitUntil([&] {
            for (int row = 1; row <= grid->RecordCount(); ++row)
                if (grid->GetCellID(ContattiCol::Nome, row).isEmpty())
                    return false;
            return true;
        });
        for (int row = 1; row <= grid->RecordCount(); ++row)
            out << grid->GetCellID(col, row);
        return out;
    }

    TempHome home;
    MessageBoxRecorder boxes;
    TExtRubProvider provider{nullptr};
    QWidget owner;
    std::unique_ptr<TFrmRubriche> window;
};

TEST_F(ExtBookWindow, ListsTheBooksRowsAndItsList)
{
    window = std::make_unique<TFrmRubriche>(0, &owner, conn.get());
    window->show();
    QTreeWidgetItem* book = node(QStringLiteral("Soci esterni"), 4);
    ASSERT_NE(book, nullptr);
    window->TreeRubriche->setCurrentItem(book);
    // The rows come sorted by name, whereas the file has Rossi before Bianchi.
    EXPECT_EQ(cells(ContattiCol::Nome), (QStringList{QStringLiteral("Bianchi Anna"), QStringLiteral("Rossi Mario"),
                                                     QStringLiteral("Verdi Luca")}));
    EXPECT_EQ(cells(ContattiCol::EMail),
              (QStringList{QStringLiteral("anna@bianchi.it"), QStringLiteral("mario@rossi.it"), QString()}));
    EXPECT_EQ(cells(ContattiCol::Indirizzo),
              (QStringList{QStringLiteral("Milano"), QStringLiteral("Roma"), QStringLiteral("Roma")}));

    QTreeWidgetItem* list = node(QStringLiteral("Romani"), 5);
    ASSERT_NE(list, nullptr);
    window->TreeRubriche->setCurrentItem(list);
    // The filter on Roma drops Bianchi from Milano and keeps the other two.
    EXPECT_EQ(cells(ContattiCol::Nome), (QStringList{QStringLiteral("Rossi Mario"), QStringLiteral("Verdi Luca")}));
    // On failure the texts of the recorded boxes are printed, which usually tell what the provider
    // complained about.
    EXPECT_EQ(boxes.count(), 0u) << ::testing::PrintToString(boxes.textsUtf8());
    EXPECT_TRUE(passesWindowCheck(*window));
}

} // namespace
