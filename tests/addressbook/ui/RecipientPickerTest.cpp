/*
 * Tests TFrmRubriche as a recipient picker, in which contacts, groups or whole books chosen on the
 * address book side are collected in a tree of results. The Picker fixture seeds the books and
 * opens the window directly; addWhole() and addContacts() select something and press Add, and
 * pickedOutline() turns the result tree into indented lines to compare. The result tree is the
 * working copy, and TreeToResultList() must run before ResultLists is read. PickerService goes
 * through the service registry instead, where the call blocks in a modal loop, so the steps to
 * perform are armed before the call.
 */
#include "FormRubriche.h"

#include "AddressBookOffice.h"
#include "AppServices.h"
#include "IRecipientPicker.h"
#include "CurrentUser.h"
#include "DataLayerFixture.h"
#include "EventLoopChecks.h"
#include "ExtBookDouble.h"
#include "FolderTreeView.h"
#include "FormScegliRecapitoContatto.h"
#include "IniFile.h"
#include "LocalSettings.h"
#include "MessageBoxRecorder.h"
#include "TempHome.h"
#include "Waits.h"
#include "WindowCheck.h"
#include "WindowDriving.h"
#include "qt/TextQt.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <string>

namespace {

using namespace orv::test;

// The captions of a tree, trimmed, each indented by its depth.
QStringList pickedOutline(QTreeWidget* tree)
{
    QStringList out;
    // The depth is handed down with each call: a recipient in a group of a book is at depth 2 and
    // gets two leading spaces.
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* n, int depth) {
        out << QString(depth, u' ') + n->text(0).trimmed();
        for (int i = 0; i < n->childCount(); ++i)
            walk(n->child(i), depth + 1);
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i), 0);
    return out;
}

// Searches by caption alone, each branch to its end before the next, and returns the first match
// or null. The captions it is used with have to be unique in the tree.
QTreeWidgetItem* bookNode(QTreeWidget* tree, const QString& caption)
{
    // The return type is spelled out because the lambda returns both node pointers and nullptr,
    // from which no common type can be deduced.
    std::function<QTreeWidgetItem*(QTreeWidgetItem*)> find = [&](QTreeWidgetItem* n) -> QTreeWidgetItem* {
        if (n->text(0).trimmed() == caption)
            return n;
        for (int i = 0; i < n->childCount(); ++i)
            if (QTreeWidgetItem* f = find(n->child(i)))
                return f;
        return nullptr;
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (QTreeWidgetItem* f = find(tree->topLevelItem(i)))
            return f;
    return nullptr;
}

//   book 1 "Clienti": group 50 "Amici" with Rossi Mario (11: faxes 011 1 default, 011 2 automatic)
//   and Neri Ada (13: fax 011 3); outside groups Verdi Luca (12: faxes 06 1 default, 06 2) and Blu
//   Ivo (16: fax 06 6), and Gialli Eva (14: no fax). Book 2 "Fornitori" is empty.
class Picker : public DataLayer {
protected:
    void SetUp() override
    {
        DataLayer::SetUp();
        InitIniFileName();
        ParametriLocali = TParametriLocali{};
        CurrUserID = "1";
        CurrUserIsAdmin = true;
        addBook(db, 1, "Clienti");
        addBook(db, 2, "Fornitori");
        addGroup(db, 50, 1, "Amici");
        addContact(db, {.id = 11, .group = 50, .nome = "Rossi Mario", .ragSoc = "Rossi"});
        addContact(db, {.id = 13, .group = 50, .nome = "Neri Ada", .ragSoc = "Neri"});
        addContact(db, {.id = 12, .nome = "Verdi Luca", .ragSoc = "Verdi"});
        addContact(db, {.id = 16, .nome = "Blu Ivo", .ragSoc = "Blu"});
        addContact(db, {.id = 14, .nome = "Gialli Eva", .ragSoc = "Gialli"});
        // The number after the blank is the kind of address: 1 fax, 2 mobile, 5 e-mail. The last
        // character is its role: '1' the default, '2' automatic, and '3' neither, so "06 2" is
        // used only when someone picks it.
        addRecapito(db, 11, ' ', 1, "011 1", '1');
        addRecapito(db, 11, ' ', 1, "011 2", '2');
        addRecapito(db, 13, ' ', 1, "011 3", '1');
        addRecapito(db, 12, ' ', 1, "06 1", '1');
        addRecapito(db, 12, ' ', 1, "06 2", '3');
        addRecapito(db, 16, ' ', 1, "06 6", '1');
        addRecapito(db, 11, ' ', 5, "mario@rossi.it", '1');
    }

    void TearDown() override
    {
        // The window goes first, while the globals it works with still hold this test's values.
        window.reset();
        CurrUserID.clear();
        CurrUserIsAdmin = false;
        ParametriLocali = TParametriLocali{};
    }

    // The mode is 1 for e-mail, 2 for fax and 3 for mobile numbers. `first` is the list shown on
    // the first tab; null starts with an empty one.
    TFrmRubriche& open(int modo, const TArResultList* first = nullptr)
    {
        window = std::make_unique<TFrmRubriche>(modo, first, nullptr, nullptr, nullptr, &owner, conn.get());
        window->show();
        return *window;
    }

    // The tree node `caption` selected and added whole.
    void addWhole(const QString& caption)
    {
        // The ASSERTs in this helper and the next leave only the helper, so the test goes on after
        // a failure.
        QTreeWidgetItem* node = bookNode(window->TreeRubriche, caption);
        ASSERT_NE(node, nullptr) << caption.toStdString();
        window->TreeRubriche->setCurrentItem(node);
        // Called directly, since setting the current item does not move the focus. It makes the
        // tree the source of Add; addContacts() calls the grid's counterpart for the same reason.
        window->TreeRubricheEnter();
        ASSERT_TRUE(window->ResultList->btResultListAdd->isEnabled());
        window->ResultList->btResultListAddClick();
    }

    // The rows of contacts `ids` of the node `caption` selected in the grid, then added.
    void addContacts(const QString& caption, std::initializer_list<int> ids)
    {
        window->TreeRubriche->setCurrentItem(bookNode(window->TreeRubriche, caption));
        window->grContattiEnter();
        // Removes any row selected beforehand, which would otherwise be added along with the
        // requested ones.
        window->grContatti->ClearSelection();
        for (const int id : ids) {
            // IDContatti follows the order of the grid but counts from 0, while rows count from 1.
            // In "Clienti" it holds 16, 14, 12, so contact 12 is at index 2 and in row 3. The
            // order of `ids` therefore has no effect on the order in which contacts are added.
            const auto at = std::find(window->IDContatti.begin(), window->IDContatti.end(), id);
            ASSERT_NE(at, window->IDContatti.end()) << id;
            window->grContatti->ToggleRowSelection(static_cast<int>(at - window->IDContatti.begin()) + 1);
        }
        ASSERT_TRUE(window->ResultList->btResultListAdd->isEnabled());
        window->ResultList->btResultListAddClick();
    }

    TempHome home;
    QWidget owner;
    std::unique_ptr<TFrmRubriche> window;
};

TEST_F(Picker, AddingAGroupTwiceKeepsOneCopyWithEveryAutomaticNumber)
{
    TFrmRubriche& w = open(2);
    addWhole(QStringLiteral("Amici"));
    EXPECT_EQ(w.ResultList->btResultListAdd->text(), QStringLiteral("Aggi&ungi gruppo"));
    addWhole(QStringLiteral("Amici"));
    // Rossi has two lines because adding a group takes the default number and each automatic one.
    // The second addition leaves no duplicates.
    EXPECT_EQ(pickedOutline(w.ResultList->TreeReplyTo),
              (QStringList{QStringLiteral("Clienti"), QStringLiteral(" Amici"),
                           QStringLiteral("  \"Neri Ada\" <011 3>"), QStringLiteral("  \"Rossi Mario\" <011 1>"),
                           QStringLiteral("  \"Rossi Mario\" <011 2>")}));
    EXPECT_TRUE(w.ResultList->btResultListDelete->isEnabled());
    EXPECT_TRUE(w.ResultList->TreeReplyTo->isVisible());

    // The whole book: its groups, then its contacts outside groups; a contact without a fax gives none.
    addWhole(QStringLiteral("Clienti"));
    EXPECT_EQ(w.ResultList->btResultListAdd->text(), QStringLiteral("Aggi&ungi rubrica"));
    // The five lines already there stay as they were. Verdi's "06 2" is left out, being neither
    // default nor automatic, and Gialli has no fax to give.
    EXPECT_EQ(pickedOutline(w.ResultList->TreeReplyTo).mid(5),
              (QStringList{QStringLiteral(" \"Blu Ivo\" <06 6>"), QStringLiteral(" \"Verdi Luca\" <06 1>")}));
}

TEST_F(Picker, SelectedContactAlreadyListedIsUpdated)
{
    TFrmRubriche& w = open(2);
    // Contact 16 has a single fax number, so it is added without the address dialog that contact
    // 12 would open.
    addContacts(QStringLiteral("Clienti"), {16});
    db.exec("UPDATE Recapiti SET Recapito = '06 66' WHERE IDContatto = 16");
    db.exec("UPDATE Contatti SET Nome = 'Blu Ivo Srl' WHERE ID = 16");
    addContacts(QStringLiteral("Clienti"), {16});
    // Both the name and the number differ from the first time, yet one entry remains: the contact
    // is recognised by its ID and not by its text.
    EXPECT_EQ(pickedOutline(w.ResultList->TreeReplyTo),
              (QStringList{QStringLiteral("Clienti"), QStringLiteral(" \"Blu Ivo Srl\" <06 66>")}));
    EXPECT_EQ(w.ResultList->TreeReplyTo->currentItem()->text(0).trimmed(), QStringLiteral("\"Blu Ivo Srl\" <06 66>"));
}

TEST_F(Picker, SeveralContactsWithTheDefaultOpenNoAddressDialog)
{
    MessageBoxRecorder boxes;
    boxes.answer(MsgBoxAnswer::IDYES);
    TFrmRubriche& w = open(2);
    // Contact 12 has two numbers, so without the Yes to the question it would open the dialog.
    addContacts(QStringLiteral("Clienti"), {12, 16});
    EXPECT_EQ(boxes.textsUtf8(),
              (std::vector<std::string>{"Utilizzare il recapito predefinito per tutti i contatti selezionati?"}));
    EXPECT_EQ(boxes.shown().front().flags, MsgBoxFlags::YesNo);
    EXPECT_EQ(pickedOutline(w.ResultList->TreeReplyTo),
              (QStringList{QStringLiteral("Clienti"), QStringLiteral(" \"Blu Ivo\" <06 6>"),
                           QStringLiteral(" \"Verdi Luca\" <06 1>")}));
}

TEST_F(Picker, RefusedAddressDialogStopsAndKeepsWhatWasAdded)
{
    MessageBoxRecorder boxes;
    // No to the common default means that a contact with several numbers is asked about on its
    // own.
    boxes.answer(MsgBoxAnswer::IDNO);
    TFrmRubriche& w = open(2);
    bool asked = false;
    // Armed beforehand, because the dialog blocks addContacts() until it is closed.
    whenModal<TFrmScegliRecapitoContatto>([&](TFrmScegliRecapitoContatto& d) {
        asked = true;
        EXPECT_TRUE(d.windowTitle().endsWith(QStringLiteral(" \"Verdi Luca\"")));
        EXPECT_TRUE(d.edUseRecapPredef->isVisible());
        d.btAnnulla->click();
    });
    addContacts(QStringLiteral("Clienti"), {12, 16});
    // Without this flag the test could pass with the dialog never shown and its checks never run.
    EXPECT_TRUE(asked);
    // Blu comes first in the grid and stays; the refusal at Verdi ends the command.
    EXPECT_EQ(pickedOutline(w.ResultList->TreeReplyTo),
              (QStringList{QStringLiteral("Clienti"), QStringLiteral(" \"Blu Ivo\" <06 6>")}));
}

TEST_F(Picker, ImpostaRecapitoChangesTheAddress)
{
    TFrmRubriche& w = open(2);
    whenModal<TFrmScegliRecapitoContatto>([](TFrmScegliRecapitoContatto& d) {
        // The offer to use the default for the others makes sense only with several contacts, so
        // it is hidden for a single one.
        EXPECT_FALSE(d.edUseRecapPredef->isVisible());
        d.btConfermaClick();   // the default, preselected
    });
    addContacts(QStringLiteral("Clienti"), {12});
    // value(1) is the line below the book; if it is missing the result is an empty string and the
    // comparison fails without a crash.
    ASSERT_EQ(pickedOutline(w.ResultList->TreeReplyTo).value(1), QStringLiteral(" \"Verdi Luca\" <06 1>"));
    EXPECT_TRUE(w.ResultList->btResultListVaria->isEnabled());

    whenModal<TFrmScegliRecapitoContatto>([](TFrmScegliRecapitoContatto& d) {
        // Row 2 is the second number, "06 2", which is not added by itself.
        d.grEmail->GoToRow(2, 1);
        d.btConfermaClick();
    });
    w.ResultList->btResultListVaria->click();
    EXPECT_EQ(pickedOutline(w.ResultList->TreeReplyTo).value(1), QStringLiteral(" \"Verdi Luca\" <06 2>"));
    // Copies the first tab's tree into ResultLists[0], which is not read before this. The book is
    // then Elementi[0] and the contact its first child.
    w.ResultList->TreeToResultList(0);
    ASSERT_EQ(w.ResultList->ResultLists[0].Elementi.size(), 1u);
    EXPECT_EQ(w.ResultList->ResultLists[0].Elementi[0].Figli.at(0).Recapito, "06 2");
}

TEST_F(Picker, ContactDeletedMeanwhileStopsTheCommand)
{
    MessageBoxRecorder boxes;
    TFrmRubriche& w = open(2);
    // Loads the grid while contact 16 still exists. addContacts() then sets the same node again,
    // which is no change of the current item, so the deleted contact's row is still there to be
    // selected.
    w.TreeRubriche->setCurrentItem(bookNode(w.TreeRubriche, QStringLiteral("Clienti")));
    db.exec("DELETE FROM Contatti WHERE ID = 16");
    addContacts(QStringLiteral("Clienti"), {16});
    EXPECT_EQ(boxes.lastText(), "Il contatto selezionato è stato eliminato.");
    EXPECT_EQ(boxes.shown().back().flags, MsgBoxFlags::Error);
    // The book's node may or may not have been created before the failure; what matters is that no
    // recipient is below it.
    EXPECT_TRUE(pickedOutline(w.ResultList->TreeReplyTo).size() <= 1);
    EXPECT_TRUE(w.ResultList->TreeReplyTo->isVisible());
}

TEST_F(Picker, RimuoviOnATopNodeEmptiesTheList)
{
    TFrmRubriche& w = open(3);
    // The seed has no mobile numbers. This one can be stored after open(), because addresses are
    // read when a contact is added.
    addRecapito(db, 11, ' ', 2, "333 1", '1');
    addWhole(QStringLiteral("Amici"));
    // The book, the group and Rossi Mario; Neri Ada has no mobile number and is left out.
    ASSERT_EQ(pickedOutline(w.ResultList->TreeReplyTo).size(), 3);
    w.ResultList->TreeReplyTo->setCurrentItem(w.ResultList->TreeReplyTo->topLevelItem(0));
    w.ResultList->btResultListDelete->click();
    EXPECT_EQ(w.ResultList->TreeReplyTo->topLevelItemCount(), 0);
    EXPECT_FALSE(w.ResultList->btResultListDelete->isEnabled());
    EXPECT_FALSE(w.ResultList->btResultListVaria->isEnabled());
}

// One picker mode with what it must show: `tipo` is the kind of address collected, which is not
// the mode's own number (mode 1 collects kind 5, mode 2 kind 1, mode 3 kind 2).
struct ModeCase {
    const char* name;
    int modo;
    const char* firstTab;
    int visibleTabs;
    int tipo;
};
class PickerModes : public Picker, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(PickerModes, TabsAndWindowCheck)
{
    const ModeCase& c = GetParam();
    TFrmRubriche& w = open(c.modo);
    int visible = 0;
    // The tabs a mode does not use are hidden and not removed, so count() alone would give the
    // wrong number.
    for (int i = 0; i < w.ResultList->tbpResultList->count(); ++i)
        visible += w.ResultList->tbpResultList->isTabVisible(i) ? 1 : 0;
    EXPECT_EQ(visible, c.visibleTabs);
    EXPECT_EQ(w.ResultList->tbpResultList->tabText(0), QString::fromUtf8(c.firstTab));
    EXPECT_EQ(w.ResultList->TipoRecapito, c.tipo);
    EXPECT_TRUE(w.ResultList->pnResultList->isVisible());
    EXPECT_FALSE(w.ResultList->btResultListDelete->isEnabled());
    EXPECT_TRUE(passesWindowCheck(w));
}

INSTANTIATE_TEST_SUITE_P(Modes, PickerModes, ::testing::Values(
    ModeCase{"email", 1, "R&ispondi a", 4, 5},
    ModeCase{"fax", 2, "Fax", 1, 1},
    ModeCase{"sms", 3, "Cellulare", 1, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Picker, ListShownAndReadBackUnchanged)
{
    const auto ele = [](int tipo, int id, const std::string& descrizione) {
        TNodoEle e;
        e.Tipo = tipo;
        e.ID = id;
        e.Descrizione = descrizione;
        return e;
    };
    TArResultList given;
    TNodoEle book = ele(0, 1, "Clienti");
    // A node of an unknown type has to survive the trip through the tree with its key intact.
    TNodoEle odd = ele(42, 7, "Di tipo ignoto");
    odd.Chiave = "k";
    TNodoEle group = ele(2, 50, "Amici");
    // Copied while the group has no children yet, so the innermost node is an empty "Amici". Each
    // pass wraps the chain in one more group, ending with "Livello 5" outside and "Livello 0" next
    // to "Amici", seven nodes below the book.
    TNodoEle deep = group;
    for (int i = 0; i < 6; ++i) {
        TNodoEle level = ele(2, 100 + i, "Livello " + std::to_string(i));
        level.Figli.push_back(deep);
        deep = level;
    }
    TNodoEle r = ele(3, 11, "\"Rossi\" <r@x.it>");
    r.Recapito = "\"Rossi\" <r@x.it>";
    r.Intestazione = "Rossi\r\nVia Po";
    r.AllaAttenzione = "Ada";
    // The same recipient twice: a list that is given must come back as it was, unlike repeated
    // additions, which are merged.
    group.Figli = {r, r};
    book.Figli = {group, odd, deep};
    given.Elementi = {book};
    // Taken before the window sees the list, to show at the end that the caller's copy was not
    // touched.
    const TArResultList before = given;

    TFrmRubriche& w = open(1, &given);
    EXPECT_TRUE(w.ResultList->TreeReplyTo->topLevelItem(0)->isExpanded());
    EXPECT_EQ(w.ResultList->TreeReplyTo->currentItem(), w.ResultList->TreeReplyTo->topLevelItem(0));
    w.ResultList->TreeToResultList(0);
    EXPECT_EQ(w.ResultList->ResultLists[0].Elementi, before.Elementi);
    // The text names the repeated recipient once, and the groups and the unknown node add nothing
    // to it.
    EXPECT_EQ(w.ResultList->ResultLists[0].Testo, "\"Rossi\" <r@x.it>");
    EXPECT_EQ(given, before);
}

// A descriptor book of two records with fax numbers and keys; in the e-mail picker the accounts
// book comes first.
class PickerBooks : public ExtBookDouble {
public:
    // Both records have a fax number and an e-mail address, as Recipient() takes the front of the
    // list without testing for an empty one.
    PickerBooks()
    {
        rows.resize(2);
        rows[0].nome = "Esterno Uno";
        rows[0].liste[ListaExtRub::Fax] = recapiti({"055 1"});
        rows[0].liste[ListaExtRub::EMail] = recapiti({"uno@esterno.it"});
        rows[1].nome = "Esterno Due";
        rows[1].liste[ListaExtRub::Fax] = recapiti({"055 2"});
        rows[1].liste[ListaExtRub::EMail] = recapiti({"due@esterno.it"});
    }
    TArExtRub* OpenExtRubriche(std::vector<TExtRubInfo>& usable, QWidget*) override
    {
        TExtRubInfo book;
        book.Index = 0;
        book.Nome = "Clienti esterni";
        book.File = "clienti.rub";
        book.HasConnection = true;
        usable = {book};
        return reinterpret_cast<TArExtRub*>(&token);
    }
    // The accounts book takes index 0 and the first place, so the descriptor book moves from index
    // 0 to 1. Its index is changed before the insertion, while it is still at the front.
    TArExtRub* OpenExtRubricheConAccount(std::vector<TExtRubInfo>& usable, QWidget* owner) override
    {
        (void)OpenExtRubriche(usable, owner);
        usable[0].Index = 1;
        TExtRubInfo accounts;
        accounts.Index = 0;
        accounts.Nome = "Orvanto";
        accounts.Tipo = 9;
        usable.insert(usable.begin(), accounts);
        return reinterpret_cast<TArExtRub*>(&token);
    }
    // The key follows the record that the double is on, which gives "K2" for the second one.
    AnsiString ExtRubIDMaster(TArExtRub*, int) override { return "K" + std::to_string(current); }
    TRecapitoContatto Recipient(TArExtRub*, int, int row, int kind) override
    {
        TRecapitoContatto r;
        const auto& list = rowAt(row).liste[kind == 1 ? ListaExtRub::Fax : ListaExtRub::EMail];
        r.Primo = list.front().Recapito;
        r.Tutti = {r.Primo};
        r.Nominativo = rowAt(row).nome;
        return r;
    }
    int token = 0;
};

TEST_F(Picker, WholeExternalBookAfterTheQuestion)
{
    PickerBooks external;
    ExtBookScope scope(&external);
    MessageBoxRecorder boxes;
    // Answers are used in order: the first attempt is refused, the second accepted.
    boxes.answer({MsgBoxAnswer::IDNO, MsgBoxAnswer::IDYES});
    TFrmRubriche& w = open(2);
    addWhole(QStringLiteral("Clienti esterni"));
    EXPECT_EQ(boxes.lastText(), "Aggiunta dell'intera rubrica esterna \"Clienti esterni\":\r\nquesta operazione può "
                                "richiedere un certo tempo per il suo completamento. Proseguire comunque?");
    EXPECT_EQ(boxes.shown().back().flags, MsgBoxFlags::YesNo);
    // After the refusal the book's node is there but without recipients; the second attempt fills
    // that same node and does not add another.
    EXPECT_EQ(pickedOutline(w.ResultList->TreeReplyTo), (QStringList{QStringLiteral("Clienti esterni")}));
    addWhole(QStringLiteral("Clienti esterni"));
    EXPECT_EQ(pickedOutline(w.ResultList->TreeReplyTo),
              (QStringList{QStringLiteral("Clienti esterni"), QStringLiteral(" \"Esterno Uno\" <055 1>"),
                           QStringLiteral(" \"Esterno Due\" <055 2>")}));
    w.ResultList->TreeToResultList(0);
    const TNodoEle& book = w.ResultList->ResultLists[0].Elementi.at(0);
    EXPECT_EQ(book.Tipo, 4);
    // Recipients of an external book are identified by a text key, where stored contacts have a
    // numeric ID.
    EXPECT_EQ(book.Figli.at(1).Chiave, "K2");
    EXPECT_EQ(book.Figli.at(1).Recapito, "055 2");
    EXPECT_EQ(book.Figli.at(1).Intestazione, "Esterno Due");
}

TEST_F(Picker, EmailPickerOffersTheAccountsBookFirstAndCollectsTheText)
{
    PickerBooks external;
    ExtBookScope scope(&external);
    MessageBoxRecorder boxes;
    TFrmRubriche& w = open(1);
    QTreeWidgetItem* firstExternal = nullptr;
    // Stops at the first external node, so the checks below cover the order of the books as well
    // as their presence.
    for (int i = 0; i < w.TreeRubriche->topLevelItemCount() && !firstExternal; ++i)
        if (NodeData(w.TreeRubriche->topLevelItem(i))->Tipo == NodoRubrica::RubricaEsterna)
            firstExternal = w.TreeRubriche->topLevelItem(i);
    ASSERT_NE(firstExternal, nullptr);
    EXPECT_EQ(firstExternal->text(0).trimmed(), QStringLiteral("Orvanto"));
    EXPECT_EQ(NodeData(firstExternal)->ID, 0);
    // The accounts book is added without the question.
    addWhole(QStringLiteral("Orvanto"));
    EXPECT_EQ(boxes.count(), 0u);
    // Additions go to the tab in front, so from here on they land in the second list, read below
    // as ResultLists[1] and TreeTo.
    w.ResultList->tbpResultList->setCurrentIndex(1);
    addContacts(QStringLiteral("Amici"), {11, 13});
    w.ResultList->TreeToResultList(1);
    // Neri Ada has no e-mail address and so leaves no trace in the text.
    EXPECT_EQ(w.ResultList->ResultLists[1].Testo, "\"Rossi Mario\" <mario@rossi.it>");
    EXPECT_EQ(w.ResultList->TreeTo->topLevelItem(0)->text(0).trimmed(), QStringLiteral("Clienti"));
}

// The picker as the composers reach it: through the registry, modal, the lists copied back on OK
// only.
class PickerService : public Picker {
protected:
    // The service creates the window itself, so the test has to look for it among the top-level
    // widgets. Null means that it is not up yet.
    TFrmRubriche* shownPicker()
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<TFrmRubriche*>(top); p && p->isVisible())
                return p;
        return nullptr;
    }

    // Runs the picker in fax mode on `list`, performs `act` on it once it is visible, and returns
    // what PickRecipients() reports: true after Conferma, false when the picker is dismissed.
    // `act` must close the window, or the modal call does not return.
    bool pick(TArResultList& list, const std::function<void(TFrmRubriche&)>& act)
    {
        TRecipientPickerService service(conn.get());
        orv::services::AppServices services;
        services.RecipientPicker = &service;
        // Declared after the service and the table that points to it, so the registry is restored
        // before either of them is destroyed.
        const orv::services::ScopedAppServices scope(services);
        EXPECT_TRUE(orv::services::hasService(orv::services::TService::RecipientPicker));
        // Must be set up before PickRecipients(), which blocks. The function returns false while
        // the picker is not shown yet, which tells the helper that there is more to wait for.
        orv::test::whenWindow(
            [this, act] {
                TFrmRubriche* p = shownPicker();
                if (p)
                    orv::test::checkClosing(*p, [&] { act(*p); });
                return p != nullptr;
            },
            "the recipient picker", orv::test::WhenLate::ModalWindows);
        orv::services::TRecipientPickerRequest request;
        request.Modo = 2;
        request.Lists[0] = &list;
        return orv::services::appServices().RecipientPicker->PickRecipients(request, &owner);
    }
};

// Opened from a window at the screen's bottom right corner, the picker lies whole on the screen.
TEST_F(PickerService, OpensWholeOnTheScreen)
{
    const QRect room = owner.screen()->availableGeometry();
    owner.resize(300, 200);
    // Places the owner's top left corner 300 by 200 pixels from the screen's corner, so a picker
    // merely centred on it would stick out.
    owner.move(room.bottomRight() - QPoint(300, 200));
    owner.show();
    TArResultList list;
    QRect placed;
    QSize least;
    pick(list, [&](TFrmRubriche& p) {
        // Measured while the picker is open, since the window is gone once pick() returns.
        placed = p.frameGeometry();
        least = p.minimumSizeHint();
        p.ResultList->btAnnulla->click();
    });
    // Stays invalid if the callback never ran, so the test stops here instead of comparing empty
    // rectangles.
    ASSERT_TRUE(placed.isValid());
    EXPECT_TRUE(placed.intersects(owner.frameGeometry()));   // over its owner, as a dialog
    EXPECT_TRUE(room.contains(placed.topLeft())) << placed.x() << "," << placed.y();
    // On a screen smaller than the picker's own minimum only the top left corner can be required
    // to be on it.
    if (least.width() <= room.width() && least.height() <= room.height()) {
        EXPECT_TRUE(room.contains(placed)) << placed.width() << "x" << placed.height() << " on "
                                           << room.width() << "x" << room.height();
    }
}

// Opened from the fax window left of the screen's centre (at x = 207 of 1,600 pixels), the picker
// is moved whole onto the screen once its layout has grown it, and its buttons are within reach.
TEST_F(PickerService, FromAWindowLeftOfCentreItOpensInsideTheScreen)
{
    const QRect room = owner.screen()->availableGeometry();
    owner.resize(room.width() / 2, room.height() / 2);
    // Keeps the proportion on other screens. Multiplying before dividing matters with integers: at
    // 800 pixels, 800 * 207 / 1600 gives 103, whereas 207 / 1600 alone would be 0.
    owner.move(room.left() + room.width() * 207 / 1600, room.top() + room.height() / 8);
    owner.show();
    TArResultList list;
    pick(list, [&](TFrmRubriche& p) {
        EXPECT_TRUE(passesWindowCheck(p));
        EXPECT_TRUE(partsOffScreen(p).isEmpty() || p.minimumSizeHint().width() > room.width()
                    || p.minimumSizeHint().height() > room.height())
            << partsOffScreen(p).join(u',').toStdString();
        p.ResultList->btAnnulla->click();
    });
}

TEST_F(PickerService, ConfermaReturnsTheListAnnullaLeavesItAlone)
{
    TArResultList list;
    // addWhole() cannot be used here, because it works on the fixture's own window and that one is
    // not opened in this test.
    const auto addAmici = [](TFrmRubriche& p) {
        p.TreeRubriche->setCurrentItem(bookNode(p.TreeRubriche, QStringLiteral("Amici")));
        p.TreeRubricheEnter();
        p.ResultList->btResultListAddClick();
    };
    EXPECT_TRUE(pick(list, [&](TFrmRubriche& p) {
        EXPECT_TRUE(p.isModal());
        addAmici(p);
        p.ResultList->btConferma->click();
    }));
    ASSERT_EQ(list.Elementi.size(), 1u);
    EXPECT_EQ(list.Elementi[0].Descrizione, "Clienti");
    // One number for Neri Ada and two for Rossi Mario, inside the group inside the book.
    EXPECT_EQ(list.Elementi[0].Figli.at(0).Figli.size(), 3u);
    EXPECT_TRUE(list.Testo.empty());

    const TArResultList kept = list;
    EXPECT_FALSE(pick(list, [&](TFrmRubriche& p) {
        // The picker starts from the list confirmed above, so there is a top node to remove. The
        // removal is a real change, which Annulla and then the close box must both discard.
        p.ResultList->TreeReplyTo->setCurrentItem(p.ResultList->TreeReplyTo->topLevelItem(0));
        p.ResultList->btResultListDelete->click();
        p.ResultList->btAnnulla->click();
    }));
    EXPECT_EQ(list, kept);
    EXPECT_FALSE(pick(list, [&](TFrmRubriche& p) {
        p.ResultList->TreeReplyTo->setCurrentItem(p.ResultList->TreeReplyTo->topLevelItem(0));
        p.ResultList->btResultListDelete->click();
        p.close();   // the close box
    }));
    EXPECT_EQ(list, kept);
}

} // namespace
