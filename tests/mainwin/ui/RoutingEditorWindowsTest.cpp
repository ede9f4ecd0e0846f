/*
 * Drives the routing, automatic-reply and move dialogs with clicks and keys against the office
 * database, then checks window state, message texts and the data left behind. The two rule editors
 * work on the caller's list and row index, where -1 asks for a new rule. The folder-rules window
 * instead edits a list of its own and writes it to the database on OK. Message boxes are answered
 * and recorded by the fixture's shared recorder, so an answer has to be set before the event that
 * raises the question. In the same way, the handler for a modal dialog is registered before the
 * click that opens it.
 */
#include "RoutingEditorsFixture.h"

#include "AppServices.h"
#include "BXRadioGroup.h"
#include "CaseText.h"
#include "TemplateEditor.h"
#include "LumaqLib.h"
#include "BXVLStringGrid.h"
#include "FakePrintQueues.h"
#include "FolderTreeView.h"
#include "FormDlScegliStampanteSpoolerLow.h"
#include "FormDlSpostaMsg.h"
#include "FormEdAutoResponses.h"
#include "FormEdInstradamenti.h"
#include "FormInstradamentiCartella.h"
#include "HeldRows.h"
#include "OrvantoMain.h"
#include "RoutingEditors.h"
#include "RoutingRuleEditors.h"
#include "SendDialogs.h"
#include "TemplateEditorDouble.h"
#include "TextQt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <string>
#include <vector>

namespace {

using orv::test::fill;
using orv::test::passesWindowCheck;
using orv::test::whenModal;
using orv::text::fromWin1252;
using orv::text::toWin1252;

// Makes the folder's node current, expanding its ancestors as a user would.
QTreeWidgetItem* selectFolder(QTreeWidget* tree, int folderID)
{
    // Each round searches the nodes present and then expands the closed ones, so one more level
    // can appear for the next search. Six rounds therefore reach at most five levels below what
    // was loaded at the start; a folder that is deeper or absent gives nullptr, which callers must
    // test.
    for (int round = 0; round < 6; ++round) {
        // Closed nodes are gathered first and expanded after the walk, because the iterator must
        // not run over a tree whose items are being replaced.
        std::vector<QTreeWidgetItem*> closed;
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            const TDataNode* data = NodeData(*it);
            if (data && data->ID == folderID) {
                tree->setCurrentItem(*it);
                return *it;
            }
            if (!(*it)->isExpanded())
                closed.push_back(*it);
        }
        // Expanding refills a node's children, so only nodes collected before are touched.
        for (QTreeWidgetItem* node : closed)
            node->setExpanded(true);
    }
    return nullptr;
}

// Sets the sender, the destination and Editable; the other members keep the defaults of
// TInstradamento, so a test that needs a subject, a copy flag or a ListIndex sets it afterwards.
TInstradamento storedRule(const char* from, std::int32_t folder)
{
    TInstradamento r;
    r.MsgFrom = from;
    r.IDCartella = folder;
    r.Editable = true;
    return r;
}

// Hides the subject and offers printing. The fax test depends on both: it expects the subject box
// to be invisible and the printer button to wake up once printing is ticked.
TInstradamentoEditRequest faxRequest()
{
    TInstradamentoEditRequest request;
    request.SourceFolder = 12;
    request.Kind = 'F';
    request.AccountID = 1;
    request.ShowSubject = false;
    request.ShowPrint = true;
    return request;
}

// --- Rule editor ----------------------------------------------------------------------------------

TEST_F(RoutingOffice, NewFaxRuleWithPrinterIsAppended)
{
    // The fake queue has to exist before the printer dialog opens, since the handler further down
    // picks "Laser" by its text.
    orv::test::ScopedFakePrinting printing;
    orv::fax::TPrinterCaps caps;
    caps.Papers = {{"iso_a4_210x297mm", orv::fax::a4Paper()}};
    caps.DefaultPaper = "iso_a4_210x297mm";
    printing.addQueue("Laser", caps);
    // Declared before the registration that points to it. Locals are destroyed in reverse order,
    // so the service is still alive when the registration ends.
    TPrinterChoiceService printers;
    orv::services::AppServices services;
    services.PrinterChoice = &printers;
    const orv::services::ScopedAppServices registered(services);

    // One rule is already there, so the new one must land at index 1 and the row must change from
    // -1 to 1.
    TArInstradamenti rules{storedRule("0698765", 18)};
    int row = -1;
    TFrmEdInstradamenti editor(nullptr, faxRequest(), rules, row, conn.get());
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("Instradamenti: inserimento"));
    EXPECT_TRUE(passesWindowCheck(editor, {.defaultButton = QStringLiteral("btConferma")}));
    editor.show();
    EXPECT_FALSE(editor.edMsgSubject->isVisible());
    EXPECT_FALSE(editor.btScegliStampante->isEnabled());   // until printing is asked for

    // The outer blanks must go and the inner one must stay: the rule is expected to hold "06
    // 1234567".
    fill(editor.edMsgFrom, QStringLiteral("  06 1234567  "));
    // The folder must be current before the button is clicked, because the button turns the tree's
    // current node into the destination.
    ASSERT_NE(selectFolder(editor.treeCartelle, 17), nullptr);
    QTest::mouseClick(editor.btAssegnaCartella, Qt::LeftButton);
    EXPECT_EQ(editor.Destination(), 17);
    QTest::mouseClick(editor.edStampa, Qt::LeftButton);
    ASSERT_TRUE(editor.btScegliStampante->isEnabled());
    fill(editor.edComputerSpooler, QStringLiteral("PC-SEGRETERIA"));
    whenModal<TFrmDlScegliStampanteSpoolerLow>([](TFrmDlScegliStampanteSpoolerLow& dialog) {
        // If the queue were missing, findText would give -1 and the combo box would end up with no
        // selection, so the printer name check at the end would fail.
        dialog.edStampante->setCurrentIndex(dialog.edStampante->findText(QStringLiteral("Laser")));
        QTest::mouseClick(dialog.btConferma, Qt::LeftButton);
    });
    QTest::mouseClick(editor.btScegliStampante, Qt::LeftButton);
    QTest::mouseClick(editor.btConferma, Qt::LeftButton);

    // Comparing the texts rather than a count makes a failure print the message that was shown.
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{});
    ASSERT_EQ(editor.result(), QDialog::Accepted);
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(row, 1);
    const TInstradamento& rule = rules[1];
    EXPECT_EQ(rule.MsgFrom, "06 1234567");
    EXPECT_EQ(rule.IDCartella, 17);
    // No path was typed: the editor works it out from the chosen folder 17.
    EXPECT_EQ(rule.CartellaPath, "Studio\\Rossi\\Archivio");
    EXPECT_TRUE(rule.Stampa);
    EXPECT_EQ(rule.ComputerSpooler, "PC-SEGRETERIA");
    // The printer settings are kept in the rule in encoded form, so they are parsed back before
    // the name can be compared.
    EXPECT_EQ(StrToParamsStampante({}, rule.ParamsStampante).NomeStampante, "Laser");
    // -1 marks a rule that has no counterpart yet in the full list. An edited rule keeps its
    // number, as the next test shows with 5.
    EXPECT_EQ(rule.ListIndex, -1);
    EXPECT_TRUE(rule.Editable);
}

TEST_F(RoutingOffice, EditOverwritesTheRuleAtTheRowIndex)
{
    // The edited rule sits between two others, so a write to a wrong index would show up in a
    // neighbour.
    TArInstradamenti rules{storedRule("a@x.it", 18), storedRule("b@x.it", 17), storedRule("c@x.it", 18)};
    rules[1].MsgSubject = "Fattura";
    rules[1].Copia = true;
    rules[1].ListIndex = 5;
    int row = 1;
    TInstradamentoEditRequest request;
    request.SourceFolder = 12;
    request.Edit = true;
    TFrmEdInstradamenti editor(nullptr, request, rules, row, conn.get());
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("Instradamenti: modifica"));
    EXPECT_EQ(editor.edMsgSubject->text(), QStringLiteral("Fattura"));
    // Copia was set above, and the group shows it as item 1.
    EXPECT_EQ(editor.rgTipoInstrada->ItemIndex(), 1);
    // The window is not shown yet, and isVisible would be false for every child of a hidden
    // window. isVisibleTo tells whether the box would appear once the editor is shown.
    EXPECT_FALSE(editor.edStampa->isVisibleTo(&editor));
    editor.show();
    editor.edMsgFrom->setText(QStringLiteral("nuovo@x.it\r\nseconda riga"));   // a paste keeps its first line
    QTest::mouseClick(editor.btConferma, Qt::LeftButton);
    ASSERT_EQ(editor.result(), QDialog::Accepted);
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(rules[1].MsgFrom, "nuovo@x.it");
    // Subject, copy flag and ListIndex were not touched in the editor, so they have to survive the
    // overwrite along with the new sender.
    EXPECT_EQ(rules[1].MsgSubject, "Fattura");
    EXPECT_TRUE(rules[1].Copia);
    EXPECT_EQ(rules[1].ListIndex, 5);
    EXPECT_EQ(rules[0].MsgFrom, "a@x.it");
    EXPECT_EQ(rules[2].MsgFrom, "c@x.it");
}

// Corrects one mistake at a time, which also fixes the order of the checks: a missing sender and
// subject is reported before bad characters, and bad characters before the missing destination.
// The list must stay empty until a confirm succeeds, and here none does.
TEST_F(RoutingOffice, RuleEditorRefusalsKeepItOpenAndCancelAsks)
{
    TArInstradamenti rules;
    int row = -1;
    TInstradamentoEditRequest request;
    request.SourceFolder = 12;
    request.Kind = 'S';
    // The label changes the messages too: the first refusal speaks of "il contenuto" instead of
    // the subject, and the second names the field "Contenuto".
    request.SubjectLabel = "Contenuto";
    TFrmEdInstradamenti editor(nullptr, request, rules, row, conn.get());
    editor.show();
    QTest::mouseClick(editor.btConferma, Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), "Il mittente o il contenuto deve essere specificato.");
    EXPECT_EQ(boxes.shown().back().flags, MsgBoxFlags::Error);
    EXPECT_TRUE(editor.isVisible());
    // focusWidget gives the child that would receive the focus when the window is activated, so
    // the check holds even if the test window is not the active one.
    EXPECT_EQ(editor.focusWidget(), editor.edMsgFrom);

    // The check mark is outside the Latin letters, digits and symbols that the message allows.
    fill(editor.edMsgSubject, QStringLiteral("STOP ✓"));
    QTest::mouseClick(editor.btConferma, Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), "Il campo \"Contenuto\" contiene caratteri non consentiti: usare solo lettere, cifre "
                                "e simboli dell'alfabeto latino.");

    fill(editor.edMsgSubject, QStringLiteral("STOP"));
    // Folder 11 is the account's own folder, and only folders below it can receive messages. The
    // refused assignment leaves the destination at 0, so the next confirm complains that no folder
    // was given.
    ASSERT_NE(selectFolder(editor.treeCartelle, 11), nullptr);
    QTest::mouseClick(editor.btAssegnaCartella, Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), "Selezionare una sottocartella di \"Rossi\".");
    EXPECT_EQ(editor.Destination(), 0);
    QTest::mouseClick(editor.btConferma, Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), "La cartella di instradamento deve essere specificata.");
    EXPECT_TRUE(rules.empty());

    // The question is asked while the key event is being handled, so the answer must be in place
    // first. "No" keeps the editor open; the same question is then raised by the cancel button and
    // answered with "Yes".
    boxes.answer(MsgBoxAnswer::IDNO);
    QTest::keyClick(&editor, Qt::Key_Escape);
    EXPECT_EQ(boxes.lastText(), "Annullare le modifiche?");
    EXPECT_TRUE(editor.isVisible());
    boxes.answer(MsgBoxAnswer::IDYES);
    QTest::mouseClick(editor.btAnnulla, Qt::LeftButton);
    EXPECT_EQ(editor.result(), QDialog::Rejected);
    EXPECT_FALSE(editor.isVisible());
    EXPECT_TRUE(rules.empty());
}

// --- Automatic-reply editor -----------------------------------------------------------------------

TEST_F(RoutingOffice, NewMailReplyGoesThroughTheHtmlEditor)
{
    // Has to exist before the dialog, because without a template editor the reply button is
    // disabled, as the next test shows. It hands back the prepared answer and records what it was
    // called with.
    TemplateEditorDouble htmlEditor;
    TTemplateEditorResult answer;
    // The subject is padded to show that it is trimmed on return, while the line break that ends
    // the body has to be stored untouched.
    answer.SubjectUtf8 = QStringLiteral("  Risposta però  ").toStdString();
    answer.TextBody = "Grazie, risponderemo presto.\r\n";
    answer.CharSet = "Windows-1252";
    htmlEditor.answer = answer;

    // Starts with one default rule, so the new reply is expected at index 1.
    TArAutoResponses rules(1);
    int row = -1;
    TAutoResponseEditRequest request;
    request.AccountFolder = 11;
    request.Kind = 'P';
    TFrmEdAutoResponses editor(nullptr, request, rules, row, conn.get());
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("Risposte automatiche: inserimento"));
    // The default sent folder in the label is found from account folder 11; the request carries no
    // path.
    EXPECT_EQ(editor.lbCartellaSent->text(), QStringLiteral("&Sposta e-mail inviate in (default: Studio\\Rossi\\Inviati)"));
    EXPECT_TRUE(passesWindowCheck(editor, {.defaultButton = QStringLiteral("btConferma")}));
    editor.show();
    // A new rule opens with the default subject and text already filled in, so it could be
    // confirmed without visiting the HTML editor.
    EXPECT_EQ(editor.OggettoRisposta(), "Re: @@<OGGETTO>@@");
    EXPECT_EQ(editor.TestoRisposta(), orv::routing::DefaultReplyText);
    // Button 2 is forwarding by e-mail, which is not offered for rules on e-mail messages (kind
    // 'P').
    EXPECT_FALSE(editor.edTipoRisposta->Button(2)->isEnabled());
    EXPECT_FALSE(editor.edAccountEMailSend->isVisible());
    EXPECT_FALSE(editor.edInoltraTo->isVisible());

    QTest::mouseClick(editor.btTestoRisposta, Qt::LeftButton);
    ASSERT_EQ(htmlEditor.calls.size(), 1u);
    EXPECT_EQ(htmlEditor.calls[0].editKind, 7);
    // The HTML editor does not receive the bare text but a MIME message built around it.
    EXPECT_EQ(htmlEditor.calls[0].rawBody, orv::routing::AutoResponseEditorBody(orv::routing::DefaultReplyText));
    EXPECT_EQ(editor.OggettoRisposta(), "Risposta però");
    fill(editor.edMsgFrom, QStringLiteral("_NOT_cliente@esempio.it"));
    QTest::mouseClick(editor.btConferma, Qt::LeftButton);
    ASSERT_EQ(editor.result(), QDialog::Accepted);
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(row, 1);
    const TAutoResponse& rule = rules[1];
    EXPECT_TRUE(rule.Enabled);
    // 'R' is the stored letter of a reply; both kinds of forwarding are stored as 'I'.
    EXPECT_EQ(rule.TipoRisposta, 'R');
    EXPECT_EQ(rule.MsgFrom, "_NOT_cliente@esempio.it");
    EXPECT_EQ(rule.OggettoRisposta, "Risposta però");
    EXPECT_EQ(rule.TestoRisposta, "Grazie, risponderemo presto.\r\n");
    // No sent folder was chosen, and that is stored as 0.
    EXPECT_EQ(rule.IDCartellaSent, 0);

    // Editing hands the stored text on as it is, final line break and all.
    htmlEditor.answer.reset();
    // Index 1 is the rule stored just above, so this dialog starts from saved text instead of the
    // defaults.
    int again = 1;
    request.Edit = true;
    TFrmEdAutoResponses second(nullptr, request, rules, again, conn.get());
    // click() needs no visible window, which suits a dialog that is never shown.
    second.btTestoRisposta->click();
    ASSERT_EQ(htmlEditor.calls.size(), 2u);
    EXPECT_EQ(htmlEditor.calls[1].rawBody, orv::routing::AutoResponseEditorBody("Grazie, risponderemo presto.\r\n"));
}

TEST_F(RoutingOffice, ReplyEditorRefusesAForeignSubjectAndNeedsAnEditor)
{
    TArAutoResponses rules;
    int row = -1;
    TAutoResponseEditRequest request;
    request.AccountFolder = 11;
    {
        // The block destroys this dialog before the double below is created, so it is built with
        // no editor available.
        TFrmEdAutoResponses noEditor(nullptr, request, rules, row, conn.get());
        EXPECT_FALSE(noEditor.btTestoRisposta->isEnabled());
    }
    TemplateEditorDouble htmlEditor;
    TTemplateEditorResult answer;
    answer.SubjectUtf8 = QStringLiteral("Grazie ✓").toStdString();
    answer.TextBody = "Nuovo testo";
    htmlEditor.answer = answer;
    TFrmEdAutoResponses editor(nullptr, request, rules, row, conn.get());
    QTest::mouseClick(editor.btTestoRisposta, Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), "Il campo \"Oggetto risposta\" contiene caratteri non consentiti: usare solo lettere, "
                                "cifre e simboli dell'alfabeto latino.");
    // The answer is taken in part: the subject with the check mark is refused and the default
    // stays, while the new body is accepted.
    EXPECT_EQ(editor.OggettoRisposta(), "Re: @@<OGGETTO>@@");
    EXPECT_EQ(editor.TestoRisposta(), "Nuovo testo");
}

TEST_F(RoutingOffice, SmsForwardByMailOffersTheAccountsTheUserMaySendFrom)
{
    // The accounts on offer depend on the current user, so the login comes before the dialog is
    // built.
    loginAs(1);
    TArAutoResponses rules;
    int row = -1;
    TAutoResponseEditRequest request;
    request.AccountFolder = 11;
    request.Kind = 'S';
    TFrmEdAutoResponses editor(nullptr, request, rules, row, conn.get());
    EXPECT_TRUE(passesWindowCheck(editor, {.defaultButton = QStringLiteral("btConferma")}));
    editor.show();
    EXPECT_EQ(editor.lbMsgSubject->text(), QStringLiteral("C&ontenuto"));
    EXPECT_TRUE(editor.edTestoRispostaSMS->isVisible());
    EXPECT_FALSE(editor.btTestoRisposta->isVisible());
    EXPECT_FALSE(editor.edAccountEMailSend->isVisible());
    // Forwarding by e-mail swaps the fields: the SMS text disappears, and the sending account and
    // the split option take its place.
    editor.edTipoRisposta->Button(2)->click();
    EXPECT_TRUE(editor.edAccountEMailSend->isVisible());
    EXPECT_TRUE(editor.edSplitMsg->isVisible());
    EXPECT_FALSE(editor.edTestoRispostaSMS->isVisible());
    ASSERT_EQ(editor.edAccountEMailSend->count(), 1);   // account 2 only reads in the outbox
    EXPECT_EQ(editor.edAccountEMailSend->itemText(0), QStringLiteral("rossi@studio.it (Studio\\Rossi)"));

    fill(editor.edInoltraTo, QStringLiteral("ufficio@studio.it"));
    QTest::mouseClick(editor.btConferma, Qt::LeftButton);
    // An account is not preselected even when the list holds just one, so confirming is refused
    // until index 0 is chosen.
    EXPECT_EQ(boxes.lastText(), "L'account e-mail mittente deve essere specificato.");
    editor.edAccountEMailSend->setCurrentIndex(0);
    editor.edSplitMsg->setChecked(true);
    QTest::mouseClick(editor.btConferma, Qt::LeftButton);
    ASSERT_EQ(editor.result(), QDialog::Accepted);
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].TipoRisposta, 'I');
    // The rule stores the account's ID, 1, and not its position in the combo box, which was 0.
    EXPECT_EQ(rules[0].IDAccountEMailSend, 1);
    EXPECT_TRUE(rules[0].SplitMsg);
    EXPECT_EQ(rules[0].InoltraTo, "ufficio@studio.it");
    // The reply text is dropped because a forward does not use it.
    EXPECT_TRUE(rules[0].TestoRisposta.empty());
}

// --- Move dialog ----------------------------------------------------------------------------------

TEST_F(RoutingOffice, RouteByHandChecksUsers)
{
    TFrmDlSpostaMsg dialog(orv::routing::TMoveMode::RouteCopy, nullptr, 0, 12, conn.get());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Instrada in copia"));
    EXPECT_TRUE(passesWindowCheck(dialog, {.firstFocus = QStringLiteral("ChListBoxUtenti"),
                                           .defaultButton = QStringLiteral("btConferma")}));
    dialog.show();
    EXPECT_FALSE(dialog.treeCartelle->isVisible());
    ASSERT_EQ(dialog.ChListBoxUtenti->count(), 5);
    EXPECT_EQ(dialog.ChListBoxUtenti->item(0)->text(), QStringLiteral("Amministratore"));
    QTest::mouseClick(dialog.btConferma, Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), "Selezionare un utente a cui instradare i messaggi.");
    QTest::mouseClick(dialog.btSelectAll, Qt::LeftButton);
    QTest::mouseClick(dialog.btConferma, Qt::LeftButton);
    // With everyone ticked, the users are tried in list order. Amministratore has folder 17 and
    // Bianchi 18, so the first one without a usable folder is Neri, whose folder 99 no longer
    // exists. Verdi, who has none either, comes later and is not named.
    EXPECT_EQ(boxes.lastText(), "Cartella di instradamento manuale non definita per l'utente \"Neri\".");
    QTest::mouseClick(dialog.btDeselectAll, Qt::LeftButton);
    dialog.ChListBoxUtenti->item(1)->setCheckState(Qt::Checked);   // Bianchi
    dialog.ChListBoxUtenti->item(3)->setCheckState(Qt::Checked);   // Rossi
    QTest::mouseClick(dialog.btConferma, Qt::LeftButton);
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    // Both users route to folder 18, and it is returned once, so the messages are not copied there
    // twice.
    EXPECT_EQ(dialog.ChosenFolders, (std::vector<std::int32_t>{18}));
}

TEST_F(RoutingOffice, MoveDialogChoosesOneFolder)
{
    TFrmDlSpostaMsg dialog(orv::routing::TMoveMode::Move, nullptr, 12, 12, conn.get());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Sposta messaggio nella cartella"));
    EXPECT_TRUE(passesWindowCheck(dialog, {.firstFocus = QStringLiteral("treeCartelle"),
                                           .defaultButton = QStringLiteral("btConferma")}));
    dialog.show();
    EXPECT_FALSE(dialog.ChListBoxUtenti->isVisible());
    // The tree opens on folder 12, which is also the source, so confirming at once is refused.
    QTest::mouseClick(dialog.btConferma, Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), "Cartella di destinazione coincidente con la cartella di provenienza.");
    // Clearing the current item is the way to reach the check for no selection, since the dialog
    // starts with a folder selected.
    dialog.treeCartelle->setCurrentItem(nullptr);
    QTest::mouseClick(dialog.btConferma, Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), "Selezionare la cartella di destinazione.");
    ASSERT_NE(selectFolder(dialog.treeCartelle, 11), nullptr);
    QTest::mouseClick(dialog.btConferma, Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), "Selezionare una sottocartella di \"Rossi\".");
    EXPECT_TRUE(dialog.isVisible());

    // A click on a user jumps to the user's routing folder.
    dialog.ListBoxUtenti->setCurrentRow(0);
    // Setting the current row from code emits no click signal, so the handler is called directly.
    // Row 0 is Amministratore, whose routing folder is 17.
    dialog.ListBoxUtentiClick();
    const TDataNode* data = NodeData(dialog.treeCartelle->currentItem());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->ID, 17);
    QTest::mouseClick(dialog.btConferma, Qt::LeftButton);
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.ChosenFolders, (std::vector<std::int32_t>{17}));
}

// --- Folder rules ---------------------------------------------------------------------------------

// Rule editors that answer from a script: a new rule gets `from`, a change appends " (v)".
class ScriptedRuleEditors : public IRoutingRuleEditors {
public:
    // Installs itself and remembers the editors it replaces; the destructor puts them back.
    // Instances must therefore be nested, with the last one created destroyed first.
    ScriptedRuleEditors() : m_previous(orv::routing::setRuleEditors(this)) {}
    ~ScriptedRuleEditors() override { orv::routing::setRuleEditors(m_previous); }
    // A copy would restore the previous editors a second time, at the wrong moment.
    ScriptedRuleEditors(const ScriptedRuleEditors&) = delete;
    ScriptedRuleEditors& operator=(const ScriptedRuleEditors&) = delete;

    bool editInstradamento(QWidget*, const TInstradamentoEditRequest& request, TArInstradamenti& rules,
                           int& rowIndex) override
    {
        requests.push_back(request);
        // The rule is copied out of the list, because storing may enlarge the vector and a
        // reference into it would then dangle. Row -1 starts from a fresh rule to folder 18.
        TInstradamento rule = rowIndex >= 0 ? rules[static_cast<std::size_t>(rowIndex)] : storedRule(from, 18);
        if (rowIndex >= 0)
            rule.MsgFrom += " (v)";
        // On an append this also moves rowIndex to the new rule, which lets the window make it the
        // current row.
        orv::routing::StoreInstradamento(rules, rowIndex, rule);
        return true;
    }
    bool editAutoResponse(QWidget*, const TAutoResponseEditRequest&, TArAutoResponses&, int&) override
    {
        // Replies are not scripted here: false reports that nothing was changed.
        return false;
    }

    const char* from = "nuovo@x.it";
    std::vector<TInstradamentoEditRequest> requests;

private:
    IRoutingRuleEditors* m_previous;
};

// Adds three e-mail rules and one fax rule to folder 17. The senders go in as c, b, a, so a result
// in that order proves that rows keep their insertion order and are not sorted by name.
class FolderRules : public RoutingOffice {
protected:
    FolderRules()
    {
        db.exec("INSERT INTO Instradamenti (TipoAccount, IDAccount, IDCartellaOrig, MsgFrom, MsgSubject, IDCartella,"
                " Copia, Stampa) VALUES ('P', 0, 17, 'c@x.it', '', 18, ' ', ' '), ('P', 0, 17, 'b@x.it', '', 16, 'S', ' '),"
                " ('P', 0, 17, 'a@x.it', '', 18, ' ', ' '), ('F', 0, 17, '0612345', '', 18, ' ', ' ')");
    }

    std::string stored(char kind)
    {
        return db.scalar(std::string("SELECT IFNULL(GROUP_CONCAT(CONCAT(MsgFrom, '>', IDCartella) ORDER BY ID_AUTO "
                                     "SEPARATOR '|'), '') FROM Instradamenti WHERE IDCartellaOrig = 17 AND "
                                     "TipoAccount = '") + kind + "'");
    }
};

TEST_F(FolderRules, NewEditDeleteThenOkStoresTheRowsInOrder)
{
    ScriptedRuleEditors editors;
    TFrmEdInstradamentiCartella window('P', 17, "Archivio", nullptr, conn.get());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Instradamenti e-mail di \"Archivio\""));
    EXPECT_TRUE(passesWindowCheck(window, {.firstFocus = QStringLiteral("grInstrada"),
                                           .defaultButton = QStringLiteral("btConferma")}));
    window.show();
    EXPECT_EQ(window.grInstrada->Cells(1, 0), QStringLiteral("Mittente messaggio"));
    EXPECT_EQ(window.grInstrada->Cells(1, 1), QStringLiteral("c@x.it"));
    EXPECT_EQ(window.grInstrada->Cells(3, 2), QStringLiteral("Studio\\Rossi\\In entrata\\Pratiche"));

    QTest::mouseClick(window.btNuovo, Qt::LeftButton);
    ASSERT_EQ(editors.requests.size(), 1u);
    EXPECT_EQ(editors.requests[0].SourceFolder, 17);
    EXPECT_EQ(editors.requests[0].AccountID, 0);
    EXPECT_FALSE(editors.requests[0].Edit);
    // Three rules were loaded, so the new one is the fourth; with the title row at 0, its grid row
    // is 4.
    EXPECT_EQ(window.grInstrada->Row(), 4);   // the new rule is current

    window.grInstrada->GoToRow(2, 1);
    QTest::mouseClick(window.btVaria, Qt::LeftButton);
    window.grInstrada->GoToRow(3, 1);
    window.grInstrada->setFocus();
    boxes.answer(MsgBoxAnswer::IDYES);
    QTest::keyClick(window.grInstrada, Qt::Key_Delete);
    EXPECT_EQ(boxes.lastText(), "Confermare eliminazione della riga selezionata?");
    EXPECT_EQ(window.grInstrada->RecordCount(), 3);

    EXPECT_EQ(stored('P'), "c@x.it>18|b@x.it>16|a@x.it>18");   // nothing stored before OK
    QTest::mouseClick(window.btConferma, Qt::LeftButton);
    ASSERT_EQ(window.result(), QDialog::Accepted);
    // The list went from c, b, a to c, b, a, nuovo; then row 2 was changed and row 3 deleted. What
    // is left is written in that order.
    EXPECT_EQ(stored('P'), "c@x.it>18|b@x.it (v)>16|nuovo@x.it>18");
    EXPECT_EQ(stored('F'), "0612345>18");   // the other kinds stay
}

TEST_F(FolderRules, AFailedSaveKeepsTheDialogAndTheOldRows)
{
    ScriptedRuleEditors editors;
    TFrmEdInstradamentiCartella window('P', 17, "Archivio", nullptr, conn.get());
    window.show();
    QTest::mouseClick(window.btNuovo, Qt::LeftButton);
    // The trigger makes every insert into the table fail, so the save breaks off at the first row
    // it tries to write. The old rows must still be there afterwards, which means the save is kept
    // or undone as a whole.
    db.exec("CREATE TRIGGER RifiutaInstradamenti BEFORE INSERT ON Instradamenti FOR EACH ROW "
            "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Disco pieno'");
    QTest::mouseClick(window.btConferma, Qt::LeftButton);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_NE(boxes.lastText().find("Disco pieno"), std::string::npos) << boxes.lastText();
    EXPECT_TRUE(window.isVisible());
    // The new rule is still in the window's list, so once the trigger is gone a second click saves
    // it without any retyping.
    EXPECT_EQ(window.EditList().size(), 4u);
    EXPECT_EQ(stored('P'), "c@x.it>18|b@x.it>16|a@x.it>18");
    db.exec("DROP TRIGGER RifiutaInstradamenti");
    QTest::mouseClick(window.btConferma, Qt::LeftButton);
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(stored('P'), "c@x.it>18|b@x.it>16|a@x.it>18|nuovo@x.it>18");
}

ORV_TERMINAL_ROUTINE(HoldFolderRules)
{
    // The condition names the kind, account and folder that the window below saves, so the locks
    // cover the very rows its save has to change.
    orv::test::holdRowsUntilReleased(terminal, "Instradamenti", "ID_AUTO",
                                     "TipoAccount = 'P' AND IDAccount = 0 AND IDCartellaOrig = 17");
}

// Another workstation holds the folder's rules longer than this one waits: the refusal is told
// with the global handler's words, and the window keeps the change to try again.
TEST_F(FolderRules, RulesHeldElsewhereAreToldAsARefusal)
{
    // Set on the connection the window uses, because the setting belongs to one session. It makes
    // the blocked save give up after about a second.
    BXMySQLQuery(conn.get(), "SET SESSION innodb_lock_wait_timeout = 1");
    TFrmEdInstradamentiCartella window('P', 17, "Archivio", nullptr, conn.get());
    window.show();
    window.grInstrada->GoToRow(1, 1);
    window.grInstrada->setFocus();
    boxes.answer(MsgBoxAnswer::IDYES);
    QTest::keyClick(window.grInstrada, Qt::Key_Delete);
    // Removes the deletion question from the record, so the count below covers the refusal alone.
    boxes.clear();
    orv::test::whileRowsHeld(db, "HoldFolderRules", [&] { QTest::mouseClick(window.btConferma, Qt::LeftButton); });
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.shown()[0].flags, MsgBoxFlags::Error);
    EXPECT_EQ(boxes.lastText(), ModificaNonFatta);
    EXPECT_TRUE(window.isVisible());
    // The list has two rules left after the deletion, while the database still has all three.
    EXPECT_EQ(window.EditList().size(), 2u);
    EXPECT_EQ(stored('P'), "c@x.it>18|b@x.it>16|a@x.it>18");
}

TEST_F(FolderRules, PropertiesOpenTheRulesOfEachKind)
{
    TFrmInstradamentiCartella window(17, nullptr, "Archivio", conn.get());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Proprietà di \"Archivio\""));
    EXPECT_TRUE(passesWindowCheck(window, {.firstFocus = QStringLiteral("btInstradaEMail"),
                                           .defaultButton = QStringLiteral("btChiudi")}));
    window.show();
    whenModal<TFrmEdInstradamentiCartella>([](TFrmEdInstradamentiCartella& rules) {
        EXPECT_EQ(rules.windowTitle(), QStringLiteral("Instradamenti fax di \"Archivio\""));
        EXPECT_EQ(rules.grInstrada->Cells(4, 0), QStringLiteral("Nome stampante"));
        // The folder also has three e-mail rules; the count of 1 shows that the window loads one
        // kind only.
        EXPECT_EQ(rules.grInstrada->RecordCount(), 1);
        QTest::mouseClick(rules.btAnnulla, Qt::LeftButton);
    });
    window.pcTipi->setCurrentIndex(1);
    QTest::mouseClick(window.btInstradaFax, Qt::LeftButton);
    // Cancelling an unchanged list closes it without asking for confirmation.
    EXPECT_EQ(boxes.count(), 0u);
}

TEST(StartUp, RegistersTheRuleEditorsAndTheFolderRulesWindow)
{
    const orv::test::TempHome home;
    RefreshArchiviList();
    // The services, the rule editors, the template editor and the send dialogs are all emptied
    // first, so whatever is found after RegisterServices was put there by that call.
    const orv::services::ScopedAppServices none{orv::services::AppServices{}};
    IRoutingRuleEditors* previous = orv::routing::setRuleEditors(nullptr);
    ITemplateEditor* previousTemplates = orv::templates::setTemplateEditor(nullptr);
    orv::fax::ISendDialogs* previousDialogs = orv::fax::SetSendDialogs(nullptr);
    RegisterServices();
    // These two are restored at once because they are not examined. The rule editors are put back
    // only after the check on them; a failed EXPECT does not leave the test, so that step still
    // runs.
    orv::fax::SetSendDialogs(previousDialogs);
    orv::templates::setTemplateEditor(previousTemplates);
    EXPECT_TRUE(orv::services::hasService(orv::services::TService::FolderRules));
    // The cast gives null both when nothing is registered and when the object is of another class,
    // so one check covers both.
    EXPECT_NE(dynamic_cast<TRoutingRuleEditors*>(orv::routing::ruleEditors()), nullptr);
    orv::routing::setRuleEditors(previous);
    SetCaseTextSource(nullptr);
    RefreshArchiviList();
}

} // namespace
