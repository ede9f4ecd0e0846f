/*
 * Runs windowProblems and passesWindowCheck on small windows built in place and compares the
 * problem texts with the expected ones. SampleDialog supplies a dialog that passes, and each
 * BrokenCase changes it so that a given message must appear. The other tests build further windows
 * for tab pages, menus, trees, small screens and the maximized state; several of them provoke a
 * problem, repair it and check again, so the order of their steps matters.
 */
#include "WindowCheck.h"

#include "ListViewItems.h"
#include "NamedControls.h"
#include "Waits.h"

#include <QCheckBox>
#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QHeaderView>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using orv::test::WindowCheckOptions;
using orv::test::passesWindowCheck;
using orv::test::windowProblems;

// A small dialog built the way the program's dialogs are: labelled fields, a check box, a grid,
// OK and Annulla; `spoil` then breaks one thing on it.
struct SampleDialog {
    // Owns the widgets that the pointers below name, so nothing here deletes them.
    QDialog dialog;
    QLineEdit* edNome = nullptr;
    QLineEdit* edCodice = nullptr;
    QCheckBox* cbAttivo = nullptr;
    QTableView* grid = nullptr;
    QLabel* lbNome = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btAnnulla = nullptr;
    // The view does not take ownership of its model. Being declared after the dialog, the model is
    // destroyed first, and the view lets go of a model that is destroyed.
    QStandardItemModel model{2, 2};

    SampleDialog()
    {
        dialog.setWindowTitle(QStringLiteral("Prova"));
        auto* form = new QFormLayout;
        edNome = new QLineEdit(&dialog);
        edNome->setObjectName(QStringLiteral("edNome"));
        edCodice = new QLineEdit(&dialog);
        edCodice->setObjectName(QStringLiteral("edCodice"));
        // The only field here with a length limit; the code_field_squeezed case narrows this one.
        edCodice->setMaxLength(8);
        lbNome = new QLabel(QStringLiteral("&Nome"), &dialog);
        lbNome->setObjectName(QStringLiteral("lbNome"));
        // A QLabel turns "&N" into an underlined letter only while it has a buddy. The
        // literal_ampersand case takes the buddy away, and the "&" shows as text.
        lbNome->setBuddy(edNome);
        form->addRow(lbNome, edNome);
        // Given a string, addRow creates the label and makes the field its buddy, so Alt+O belongs
        // to edCodice. Two tests below clash with that letter on purpose.
        form->addRow(QStringLiteral("C&odice"), edCodice);
        cbAttivo = orv::ui::namedCheckBox(&dialog, "cbAttivo", QStringLiteral("&Attivo"));
        grid = new QTableView(&dialog);
        grid->setObjectName(QStringLiteral("grid"));
        model.setHorizontalHeaderLabels({QStringLiteral("Account"), QStringLiteral("Eliminazione")});
        grid->setModel(&model);
        // The last column takes up the remaining width, so the sound dialog has neither a cut last
        // title nor a sideways scroll bar.
        grid->horizontalHeader()->setStretchLastSection(true);
        // By default a table view uses Tab to go from cell to cell. With that off, Tab leaves the
        // grid and reaches the buttons.
        grid->setTabKeyNavigation(false);
        auto [ok, cancel] = orv::ui::okCancelButtons(&dialog);
        btOK = ok;
        btAnnulla = cancel;
        // Without setTabOrder, Tab follows the order in which the widgets were created, which has
        // to agree with the order laid out here from top to bottom. A control added to only one of
        // the two places would make the sound dialog fail.
        auto* all = new QVBoxLayout(&dialog);
        all->addLayout(form);
        all->addWidget(cbAttivo);
        all->addWidget(grid);
        all->addLayout(orv::ui::buttonRow({}, {btOK, btAnnulla}));
        // At least 500x300, and larger in a direction where the layout asks for more.
        dialog.resize(dialog.sizeHint().expandedTo(QSize(500, 300)));
    }
};

// One way to spoil the sample. The name becomes part of the test's name, so it must be unique and
// hold only letters, digits and underscores.
struct BrokenCase {
    const char* name;
    // Runs on a fresh SampleDialog before the check, so no case sees the changes of another.
    std::function<void(SampleDialog&)> spoil;
    const char* expected; // a part of the problem reported
};

class WindowCheckFindsFaults : public ::testing::TestWithParam<BrokenCase> {};

// The baseline for the cases below: since the untouched sample has no problems, whatever they
// report comes from their own change.
TEST(WindowCheck, SoundDialogPasses)
{
    SampleDialog sample;
    EXPECT_TRUE(passesWindowCheck(sample.dialog));
}

TEST_P(WindowCheckFindsFaults, NamesTheControl)
{
    const BrokenCase& c = GetParam();
    SampleDialog sample;
    c.spoil(sample);
    const QStringList problems = windowProblems(sample.dialog);
    // Must stop the test here, because first() below needs a list that is not empty.
    ASSERT_FALSE(problems.isEmpty()) << "no fault found";
    // Searches all the problems joined together, because one change may bring about more than one
    // and their order is not what is tested.
    EXPECT_TRUE(problems.join(u'\n').contains(QString::fromUtf8(c.expected))) << problems.join(u'\n').toStdString();
    EXPECT_TRUE(problems.first().startsWith(QStringLiteral("window \"Prova\""))) << problems.first().toStdString();
}

// In the first case setTabOrder moves edNome behind cbAttivo, so Tab goes edCodice, cbAttivo,
// edNome although edNome is at the top. In accelerator_twice the check box gets the letter O that
// "C&odice" already has.
INSTANTIATE_TEST_SUITE_P(
    Broken, WindowCheckFindsFaults,
    ::testing::Values(
        BrokenCase{"field_out_of_order",
                   [](SampleDialog& s) { QWidget::setTabOrder(s.cbAttivo, s.edNome); },
                   "Tab reaches edNome after edCodice, which comes later on screen"},
        BrokenCase{"closing_button_before_field",
                   [](SampleDialog& s) {
                       // Together the two calls give the order edNome, edCodice, btAnnulla,
                       // cbAttivo, with a closing button in the midst of the input controls.
                       QWidget::setTabOrder(s.edCodice, s.btAnnulla);
                       QWidget::setTabOrder(s.btAnnulla, s.cbAttivo);
                   },
                   "(closing buttons come last)"},
        BrokenCase{"focus_on_check_box", [](SampleDialog& s) { s.cbAttivo->setFocus(); },
                   "opens with the focus on cbAttivo \"&Attivo\" instead of edNome"},
        BrokenCase{"literal_ampersand", [](SampleDialog& s) { s.lbNome->setBuddy(nullptr); },
                   "shows a literal \"&\""},
        BrokenCase{"accelerator_twice", [](SampleDialog& s) { s.cbAttivo->setText(QStringLiteral("N&on attivo")); },
                   "Alt+O belongs to both"},
        BrokenCase{"label_cut", [](SampleDialog& s) { s.lbNome->setFixedWidth(8); }, "lbNome \"&Nome\" is cut: 8 px wide"},
        BrokenCase{"check_box_cut", [](SampleDialog& s) { s.cbAttivo->setFixedWidth(20); }, "cbAttivo \"&Attivo\" is cut"},
        BrokenCase{"code_field_squeezed", [](SampleDialog& s) { s.edCodice->setFixedWidth(30); },
                   "edCodice is too narrow"},
        BrokenCase{"column_title_cut",
                   [](SampleDialog& s) {
                       // Stretching goes off first: a stretched last section gets its width from
                       // the header and would not stay at 20 px.
                       s.grid->horizontalHeader()->setStretchLastSection(false);
                       s.grid->horizontalHeader()->resizeSection(1, 20);
                   },
                   "column \"Eliminazione\" is cut"},
        BrokenCase{"picture_title_cut",
                   [](SampleDialog& s) {
                       QPixmap clip(16, 16);
                       clip.fill(Qt::darkBlue);
                       // Replaces the title "Account" with a picture and an empty text, so the
                       // report has no caption to quote and calls the column "(picture 0)".
                       s.model.setHorizontalHeaderItem(0, new QStandardItem(QIcon(clip), QString()));
                       // resizeSection never goes below the minimum section size, which could keep
                       // the column wider than the 12 px wanted. The picture is 16 px wide, so 4
                       // px of it are lost.
                       s.grid->horizontalHeader()->setMinimumSectionSize(0);
                       s.grid->horizontalHeader()->resizeSection(0, 12);
                   },
                   "column \"(picture 0)\" is cut (12 px wide"},
        BrokenCase{"sideways_scroll",
                   [](SampleDialog& s) { s.grid->horizontalHeader()->resizeSection(0, 2000); },
                   "needs a sideways scroll bar"},
        BrokenCase{"taller_than_a_laptop", [](SampleDialog& s) { s.grid->setMinimumHeight(600); },
                   "on a laptop screen of 960x540 the window needs"},
        BrokenCase{"past_the_screens_right_edge",
                   [](SampleDialog& s) {
                       const QRect free = s.dialog.screen()->availableGeometry();
                       // A dialog 500 px wide starts 250 px before the right edge, so about half
                       // of it lies outside. The top stays inside, which leaves the right edge as
                       // the only one crossed.
                       s.dialog.move(free.right() - s.dialog.width() / 2, free.top());
                   },
                   "outside the free area of its screen"},
        BrokenCase{"above_the_screen",
                   [](SampleDialog& s) {
                       const QRect free = s.dialog.screen()->availableGeometry();
                       // Only the top edge is crossed, by 40 px.
                       s.dialog.move(free.left(), free.top() - 40);
                   },
                   "outside the free area of its screen"},
        BrokenCase{"title_cut",
                   [](SampleDialog& s) { s.dialog.setFixedWidth(100); },
                   "the title is cut: the window is"},
        BrokenCase{"ok_not_default", [](SampleDialog& s) { s.btOK->setDefault(false); },
                   "btOK \"OK\" is not the default button"},
        BrokenCase{"other_default", [](SampleDialog& s) { s.btAnnulla->setDefault(true); },
                   "btAnnulla \"Annulla\" is the default button instead"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WindowCheck, DesignedClashFirstFocusAndDefaultAreAccepted)
{
    // Three departures from the defaults follow: a shared letter O, the focus on Annulla and
    // Annulla as the default button. Each has a spoiled case of its kind above, and here each is
    // covered by one option.
    SampleDialog sample;
    sample.cbAttivo->setText(QStringLiteral("N&on attivo"));
    sample.btAnnulla->setFocus();
    sample.btOK->setDefault(false);
    sample.btAnnulla->setDefault(true);
    EXPECT_TRUE(passesWindowCheck(sample.dialog, {.allowedClashes = {{QStringLiteral("C&odice"), QStringLiteral("N&on attivo")}},
                                                  .firstFocus = QStringLiteral("btAnnulla"),
                                                  .defaultButton = QStringLiteral("btAnnulla")}));
    // Only the pair given is allowed: a third caption on the same letter is still reported.
    auto* third = orv::ui::namedCheckBox(&sample.dialog, "cbTerzo", QStringLiteral("N&on stampare"));
    sample.dialog.layout()->addWidget(third);
    // Created last, the new box would come after the closing buttons in the Tab order. Placing it
    // behind the grid keeps those buttons last, so the order adds no problem of its own.
    QWidget::setTabOrder(sample.grid, third);
    // The options are the same as before. The new caption shares O with both captions of the
    // allowed pair, and neither of those combinations is listed.
    EXPECT_FALSE(passesWindowCheck(sample.dialog, {.allowedClashes = {{QStringLiteral("C&odice"), QStringLiteral("N&on attivo")}},
                                                   .firstFocus = QStringLiteral("btAnnulla"),
                                                   .defaultButton = QStringLiteral("btAnnulla")}));
}

TEST(WindowCheck, EveryTabPageIsChecked)
{
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Schede"));
    auto* tabs = new QTabWidget(&dialog);
    auto* first = new QWidget;
    auto* firstField = new QLineEdit(first);
    (new QVBoxLayout(first))->addWidget(firstField);
    auto* second = new QWidget;
    auto* cut = new QLabel(QStringLiteral("Testo della firma"), second);
    // Far too narrow for the text, and on the page that is not showing, so the problem is found
    // only if the check goes beyond the current page.
    cut->setFixedWidth(10);
    (new QVBoxLayout(second))->addWidget(cut);
    tabs->addTab(first, QStringLiteral("&Dati generali"));
    tabs->addTab(second, QStringLiteral("&Firma"));
    (new QVBoxLayout(&dialog))->addWidget(tabs);
    // Puts the focus in the first page's field rather than on the tab bar, so that the cut label
    // remains the only problem.
    firstField->setFocus();
    const QStringList problems = windowProblems(dialog);
    ASSERT_EQ(problems.size(), 1) << problems.join(u'\n').toStdString();
    EXPECT_TRUE(problems.first().startsWith(QStringLiteral("window \"Schede\", tab \"&Firma\": "))) << problems.first().toStdString();
    // The first page is still the current one afterwards, though the second was reported on.
    EXPECT_EQ(tabs->currentIndex(), 0);
}

TEST(WindowCheck, MainWindowNeedsEscape)
{
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Elenco"));
    auto* central = new QWidget(&window);
    auto* close = orv::ui::namedButton(central, "btEsci", QStringLiteral("E&sci"));
    (new QVBoxLayout(central))->addWidget(close);
    window.setCentralWidget(central);
    // contains on a string list compares whole entries, so the message must match to the letter,
    // unlike the searches in joined text elsewhere. A QMainWindow, unlike a QDialog, does not
    // close on Esc by itself.
    EXPECT_TRUE(windowProblems(window).contains(QStringLiteral("window \"Elenco\": Esc does not close the window")));
    // Setting a shortcut replaces the Alt+S taken from the caption, so Esc now clicks the button.
    close->setShortcut(QKeySequence(Qt::Key_Escape));
    EXPECT_TRUE(passesWindowCheck(window));
}

// Names in a tree without titles are shown whole or reached by scrolling, never cut short.
TEST(WindowCheck, CutNamesOfATreeAreFound)
{
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Cartelle"));
    auto* tree = new QTreeWidget(&dialog);
    tree->setObjectName(QStringLiteral("treeCartelle"));
    tree->setHeaderHidden(true);
    // Fixed, so the layout cannot widen the tree to make room for the long name.
    tree->setFixedWidth(90);
    auto* top = new QTreeWidgetItem(tree, {QStringLiteral("Amministrazione")});
    new QTreeWidgetItem(top, {QStringLiteral("Fatture dei fornitori del secondo semestre")});
    // A child's row is laid out only while its parent is expanded; collapsed, the long name would
    // not be on show at all.
    top->setExpanded(true);
    (new QVBoxLayout(&dialog))->addWidget(tree);
    const QStringList problems = windowProblems(dialog);
    EXPECT_TRUE(problems.join(u'\n').contains(
        QStringLiteral("treeCartelle: item \"Fatture dei fornitori del secondo semestre\" is cut")))
        << problems.join(u'\n').toStdString();
    // The width stays at 90 px, so the name is not made to fit by a wider tree; after this call
    // the same dialog passes.
    ShowWholeItemTexts(tree);
    EXPECT_TRUE(passesWindowCheck(dialog));
}

// Several pages: each one is reached by an Alt letter of its own.
TEST(WindowCheck, EveryTabHasAnAltLetter)
{
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Schede"));
    auto* tabs = new QTabWidget(&dialog);
    tabs->addTab(new QWidget, QStringLiteral("&Dati generali"));
    tabs->addTab(new QWidget, QStringLiteral("Reparto"));
    (new QVBoxLayout(&dialog))->addWidget(tabs);
    EXPECT_TRUE(windowProblems(dialog).contains(QStringLiteral("window \"Schede\": tab \"Reparto\" has no Alt letter")));
    // E differs from the D of the first tab, so each page now has a letter and none is shared.
    tabs->setTabText(1, QStringLiteral("R&eparto"));
    EXPECT_TRUE(passesWindowCheck(dialog));
}

// Alt on a tab's letter turns the page: a button with the same letter is never reached, whatever
// the design allows.
TEST(WindowCheck, ATabsLetterIsSharedWithNoButton)
{
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Destinatari"));
    auto* tabs = new QTabWidget(&dialog);
    auto* first = new QWidget;
    auto* field = new QLineEdit(first);
    (new QVBoxLayout(first))->addWidget(field);
    tabs->addTab(first, QStringLiteral("&A"));
    tabs->addTab(new QWidget, QStringLiteral("&Cc"));
    auto* ok = orv::ui::namedButton(&dialog, "btConferma", QStringLiteral("&Conferma"));
    // Makes this the default button in place of the OK button that the sample dialog has, so the
    // default adds no problem.
    ok->setDefault(true);
    auto* cancel = orv::ui::namedButton(&dialog, "btAnnulla", QStringLiteral("Annu&lla"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(tabs);
    layout->addWidget(ok);
    layout->addWidget(cancel);
    // Wide enough for its title bar, as the program fits its windows.
    dialog.resize(320, dialog.sizeHint().height());
    field->setFocus();
    // Allows exactly the pair that clashes. The report is expected all the same, which sets tabs
    // apart from the clash between two controls accepted above.
    const WindowCheckOptions allowing{.allowedClashes = {{QStringLiteral("&Cc"), QStringLiteral("&Conferma")}}};
    EXPECT_TRUE(windowProblems(dialog, allowing)
                    .contains(QStringLiteral("window \"Destinatari\": Alt+C belongs to both tab \"&Cc\" and btConferma "
                                             "\"&Conferma\"")))
        << windowProblems(dialog, allowing).join(u'\n').toStdString();
    // The letters are now A, C, O and L, all different, so the dialog passes without any options.
    ok->setText(QStringLiteral("C&onferma"));
    EXPECT_TRUE(passesWindowCheck(dialog));
}

// Every window but the program's own closes with Esc, menu or not; the items of a menu have
// letters of their own.
TEST(WindowCheck, AWindowWithAMenuClosesWithEscAndItsItemsHaveTheirOwnLetters)
{
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Rubrica"));
    QMenu* file = window.menuBar()->addMenu(QStringLiteral("&File"));
    // Shares S with "E&sci" below, the clash that the second expectation looks for.
    file->addAction(QStringLiteral("&Sposta Contatto"));
    QAction* exit = file->addAction(QStringLiteral("E&sci"));
    auto* central = new QLineEdit(&window);
    window.setCentralWidget(central);
    central->setFocus();
    const QStringList problems = windowProblems(window);
    EXPECT_TRUE(problems.contains(QStringLiteral("window \"Rubrica\": Esc does not close the window")))
        << problems.join(u'\n').toStdString();
    EXPECT_TRUE(problems.contains(QStringLiteral(
        "window \"Rubrica\": Alt+S belongs to both \"&Sposta Contatto\" and \"E&sci\" of the menu &File")))
        << problems.join(u'\n').toStdString();
    // Moves the letter to O, which leaves S to "E&sci" alone.
    file->actions().first()->setText(QStringLiteral("Sp&osta Contatto"));
    // The menu still has no Esc shortcut. With programWindow set that is accepted, so the list
    // must be empty.
    EXPECT_EQ(windowProblems(window, {.programWindow = true}), QStringList());
    // A sub-menu has a letter: Alt then walks the menus by letters. A command may go without, and a
    // plain list of names without any letter passes.
    QMenu* exchange = file->addMenu(QStringLiteral("Esporta contatti"));
    // One lettered and one unlettered command stand side by side here, and the other sub-menu has
    // no letters inside at all. Neither may be reported: the list compared below holds just the
    // missing letter of "Esporta contatti" itself.
    exchange->addAction(QStringLiteral("formato &VCard"));
    exchange->addAction(QStringLiteral("formato CSV"));
    QMenu* charsets = file->addMenu(QStringLiteral("Co&difica"));
    charsets->addAction(QStringLiteral("Europa occidentale (Windows)"));
    charsets->addAction(QStringLiteral("Unicode (UTF-8)"));
    const QStringList unlettered = windowProblems(window, {.programWindow = true});
    EXPECT_EQ(unlettered, QStringList(QStringLiteral(
                              "window \"Rubrica\": the sub-menu \"Esporta contatti\" of the menu &File has no Alt letter")));
    // The File menu now uses O, S, P and D, each once.
    exchange->menuAction()->setText(QStringLiteral("Es&porta contatti"));
    EXPECT_EQ(windowProblems(window, {.programWindow = true}), QStringList());
    // With Esc on the menu's command the window passes without programWindow, so a shortcut on an
    // action counts as well as one on a button.
    exit->setShortcut(QKeySequence(Qt::Key_Escape));
    EXPECT_TRUE(passesWindowCheck(window));
}

// On a laptop at 200 % (960x540 logical pixels) the window, fitted to the screen down to what its
// layout needs, keeps each button and field on the screen: a page too tall for it scrolls.
TEST(WindowCheck, ALaptopScreenReachesEveryButtonAndField)
{
    {
        // Opened larger than the screen, with a layout that fits it.
        SampleDialog sample;
        sample.dialog.resize(1400, 900);
        EXPECT_TRUE(passesWindowCheck(sample.dialog));
        // Whatever size the check tries, the window has its own size back afterwards.
        EXPECT_EQ(sample.dialog.size(), QSize(1400, 900));
    }
    {
        // The tall part in a scrolling page.
        SampleDialog sample;
        auto* page = new QScrollArea(&sample.dialog);
        page->setWidgetResizable(true);
        auto* tall = new QLineEdit;
        tall->setObjectName(QStringLiteral("edAlto"));
        // Taller than the 540 px of the laptop screen on its own, so it can be reached there only
        // inside something that scrolls.
        tall->setMinimumHeight(900);
        page->setWidget(tall);
        // A scroll area takes the focus by default and would be one more Tab stop between the
        // check box and the field.
        page->setFocusPolicy(Qt::NoFocus);
        // The layout holds the form at 0, the check box at 1 and the grid at 2, so the page goes
        // between the check box and the grid. The Tab order set next follows the same places.
        static_cast<QVBoxLayout*>(sample.dialog.layout())->insertWidget(2, page);
        QWidget::setTabOrder(sample.cbAttivo, tall);
        QWidget::setTabOrder(tall, sample.grid);
        EXPECT_TRUE(passesWindowCheck(sample.dialog));
        // Must come before the delete: the scroll area owns its widget and would destroy the field
        // with it. Deleting the page also takes it out of the layout, so index 2 is free for the
        // field itself.
        tall->setParent(nullptr);
        delete page;
        static_cast<QVBoxLayout*>(sample.dialog.layout())->insertWidget(2, tall);
        QWidget::setTabOrder(sample.cbAttivo, tall);
        QWidget::setTabOrder(tall, sample.grid);
        const QStringList problems = windowProblems(sample.dialog);
        // A single problem names all the controls out of reach: the tall field and the two buttons
        // it pushes down. edNome lies above the field and must not be among them.
        ASSERT_EQ(problems.size(), 1) << problems.join(u'\n').toStdString();
        EXPECT_TRUE(problems.first().contains(QStringLiteral("out of reach: "))) << problems.first().toStdString();
        for (const char* name : {"edAlto", "btOK \"OK\"", "btAnnulla \"Annulla\""})
            EXPECT_TRUE(problems.first().contains(QString::fromUtf8(name))) << name;
        EXPECT_FALSE(problems.first().contains(QStringLiteral("edNome"))) << problems.first().toStdString();
    }
    {
        // Placed by hand, with nothing to make room: the button at the right stays out.
        QDialog dialog;
        dialog.setWindowTitle(QStringLiteral("Prova"));
        auto* name = new QLineEdit(&dialog);
        name->setGeometry(10, 10, 200, 24);
        auto* far = new QPushButton(QStringLiteral("Chiudi"), &dialog);
        far->setObjectName(QStringLiteral("btChiudi"));
        // Spans x from 1000 to 1120, wholly beyond a width of 960, while the field ends at 210.
        // The dialog has no layout that could move the button when the window gets smaller.
        far->setGeometry(1000, 10, 120, 30);
        dialog.resize(1140, 60);
        const QStringList problems = windowProblems(dialog);
        EXPECT_TRUE(problems.join(u'\n').contains(QStringLiteral("out of reach: btChiudi"))) << problems.join(u'\n').toStdString();
    }
}

// A maximized window is also checked at the size it has once restored.
TEST(WindowCheck, AMaximizedWindowIsAlsoCheckedAtItsOwnSize)
{
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Elenco"));
    window.menuBar()->addMenu(QStringLiteral("&File"));
    auto* label = new QLabel(QStringLiteral("Un testo lungo"), &window);
    label->setObjectName(QStringLiteral("lbTesto"));
    // Ignored lets the label become narrower than its text. Otherwise the layout's minimum width
    // could keep the window from being 60 px wide.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    window.setCentralWidget(label);
    // Set before maximizing, so this is the size the window returns to and the one quoted in the
    // expected message.
    window.resize(60, 120);
    window.showMaximized();
    // Maximizing may take effect only after events are processed. A width above 200 shows that the
    // new geometry has arrived, not just the state flag; checking earlier could measure the 60 px
    // window.
    ASSERT_TRUE(orv::test::waitUntil([&] { return window.isMaximized() && window.width() > 200; }));
    const QStringList problems = windowProblems(window, {.programWindow = true});
    // Maximized, the label has room for its text, so the one problem comes from the restored size.
    ASSERT_EQ(problems.size(), 1) << problems.join(u'\n').toStdString();
    EXPECT_TRUE(problems.first().startsWith(QStringLiteral("window \"Elenco\" at its own size 60x120: lbTesto")))
        << problems.first().toStdString();
    // The check must leave the window maximized, as it found it.
    EXPECT_TRUE(window.isMaximized());
}

} // namespace
