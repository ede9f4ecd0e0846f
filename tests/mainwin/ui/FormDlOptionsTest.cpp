/*
 * Opens the options dialog over a test database and checks how OK divides the entries between the
 * global ParametriLocali and the Sistema table. The dialog reads both while it is being built, so
 * a test has to set the globals and the row first. After OK the tests compare the settings, the
 * columns, the recorded message boxes and the SQL that was sent. The last tests leave the dialog
 * aside and edit the message templates held in Sistema, with a double in place of the editor.
 */
#include "AdminWindowsFixture.h"
#include "TemplateEditorDouble.h"

#include "BXRadioGroup.h"
#include "FormDlOptions.h"
#include "IdMessage.h"
#include "IdMessageClient.h"
#include "TextQt.h"
#include "Waits.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <array>
#include <optional>

namespace {

using orv::test::child;
using orv::test::fill;

class OptionsWindow : public AdminWindows {
protected:
    OptionsWindow()
    {
        // ParametriLocali is global and a confirmed dialog writes to it, so it is reset here to
        // keep one test's settings out of the next. The three hosts start equal, which matters
        // because the messaging address follows the server address only while the two are the
        // same.
        ParametriLocali = TParametriLocali{};
        ParametriLocali.ServerAddr = "192.168.1.10";
        ParametriLocali.DatabaseHost = "192.168.1.10";
        ParametriLocali.MsgServerAddr = "192.168.1.10";
    }

    void clickOK(TFrmDlOptions& dialog) { QTest::mouseClick(dialog.btOK, Qt::LeftButton); }

    // Reads without a WHERE clause, so it counts on Sistema having a single row. The argument is
    // pasted into the SQL as it stands, which lets a caller pass an expression such as
    // REPLACE(...) as well as a column name.
    std::string sistema(const char* column) { return db.scalar(std::string("SELECT ") + column + " FROM Sistema"); }
};

// --- Confirming ------------------------------------------------------------------------------------

struct ConfirmCase {
    const char* name;
    // The settings as read: ServerAddr, ServerURL, MsgServerAddr, MsgServerURL.
    std::array<const char*, 4> before;
    std::array<QString, 4> parts;   // typed
    QString url;
    QString backup;
    QString ore;
    QString minuti;
    bool refused;                   // "Indirizzo TCP/IP non valido."
    std::array<const char*, 4> after;
    // Null means that the confirmation must take nothing: the column stays "0" and the chosen font
    // is dropped too. A text "0" means that OK went through and stored zero.
    const char* backupStored;
    // Null expects the column to read "0".
    const char* fetchStored;
    bool restartWarning;
};

// OptionsWindow is already a test fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second Test base.
class OptionsConfirm : public OptionsWindow, public ::testing::WithParamInterface<ConfirmCase> {};

TEST_P(OptionsConfirm, StoresWhatTheUserTyped)
{
    const ConfirmCase& c = GetParam();
    ParametriLocali.ServerAddr = c.before[0];
    ParametriLocali.ServerURL = c.before[1];
    // The test looks at the first character, so an empty address falls back to the host name: {"",
    // "old.studio.local"} gives the database host old.studio.local.
    ParametriLocali.DatabaseHost = *c.before[0] ? c.before[0] : c.before[1];
    ParametriLocali.MsgServerAddr = c.before[2];
    ParametriLocali.MsgServerURL = c.before[3];
    // Kept from before the dialog opens, to tell a font that was taken from one that was left
    // alone.
    const AnsiString fontBefore = ParametriLocali.FontNameTextFormat;

    TFrmDlOptions dialog(nullptr, conn.get());
    dialog.show();
    for (std::size_t i = 0; i < 4; ++i)
        fill(dialog.edTCPIP[i], c.parts[i]);
    fill(dialog.edServerURL, c.url);
    fill(dialog.edMinAfterMidnightBackup, c.backup);
    fill(dialog.edAutoFetchOre, c.ore);
    fill(dialog.edAutoFetchMinuti, c.minuti);
    // Another font, to see whether anything local is taken.
    dialog.edFontNameBox->setCurrentIndex(dialog.edFontNameBox->currentIndex() == 0 ? 1 : 0);
    // The combo box holds Unicode and the setting holds Windows-1252 text, so the choice is
    // converted before the two are compared.
    const AnsiString fontChosen = orv::text::toWin1252(dialog.edFontNameBox->currentText());
    // Leaves the first tab on purpose: after a refusal the test can then see that the dialog
    // itself went back to tab 0, where the address is.
    dialog.pcOptions->setCurrentIndex(1);
    // Drops the statements sent while the dialog opened, so that a later search for UPDATE sees
    // just what OK caused.
    sent.clear();
    clickOK(dialog);

    // A refusal must come before anything is stored: the settings, the font and the table are all
    // checked for being untouched.
    if (c.refused) {
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.lastText(), "Indirizzo TCP/IP non valido.");
        EXPECT_EQ(boxes.shown()[0].flags, MsgBoxFlags::Error);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.pcOptions->currentIndex(), 0);
        EXPECT_EQ(dialog.focusWidget(), dialog.edTCPIP[0]);
        EXPECT_EQ(ParametriLocali.ServerAddr, c.before[0]);
        EXPECT_EQ(ParametriLocali.FontNameTextFormat, fontBefore);
        EXPECT_FALSE(sentStartingWith("UPDATE"));
        return;
    }
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(ParametriLocali.ServerAddr, c.after[0]);
    EXPECT_EQ(ParametriLocali.ServerURL, c.after[1]);
    EXPECT_EQ(ParametriLocali.MsgServerAddr, c.after[2]);
    EXPECT_EQ(ParametriLocali.MsgServerURL, c.after[3]);
    // The font shows whether the local settings were taken at all. It changes in each accepted
    // case except the one where both address and host name are empty, which closes the dialog but
    // keeps the old font.
    EXPECT_EQ(ParametriLocali.FontNameTextFormat, c.backupStored ? fontChosen : fontBefore);
    EXPECT_EQ(sistema("MinAfterMidnightBackup"), c.backupStored ? c.backupStored : "0");
    EXPECT_EQ(sistema("AutoFetchInterval"), c.fetchStored ? c.fetchStored : "0");
    EXPECT_EQ(boxes.count(), c.restartWarning ? 1u : 0u);
    if (c.restartWarning) {
        EXPECT_EQ(boxes.lastText(), "Per rendere effettive le modifiche apportate è necessario uscire e rientrare nel "
                                    "programma Orvanto.");
    }
}

// The parts of the address in standard, typed again: a case using them leaves the server as it was
// and so expects no restart warning.
const std::array<QString, 4> same{QStringLiteral("192"), QStringLiteral("168"), QStringLiteral("1"),
                                  QStringLiteral("10")};
const std::array<QString, 4> none{};
// Serves both as the settings before and as the expected settings after, for cases where the
// server must not change.
constexpr std::array<const char*, 4> standard{"192.168.1.10", "", "192.168.1.10", ""};

INSTANTIATE_TEST_SUITE_P(Options, OptionsConfirm, ::testing::Values(
    ConfirmCase{"both_empty_changes_nothing", standard, none, {}, QStringLiteral("30"), {}, {}, false, standard,
                nullptr, nullptr, false},
    ConfirmCase{"url_empties_the_address", standard, same, QStringLiteral("srv.studio.local"), {}, {}, {}, false,
                {"", "srv.studio.local", "", "srv.studio.local"}, "0", nullptr, true},
    ConfirmCase{"address_empties_the_server_host_name", {"", "old.studio.local", "", "old.studio.local"},
                {QStringLiteral("10"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("2")}, {}, {}, {}, {},
                false, {"10.0.0.2", "", "10.0.0.2", ""}, "0", nullptr, true},
    ConfirmCase{"separate_messaging_server_survives", {"192.168.1.10", "", "192.168.1.99", ""},
                {QStringLiteral("10"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("2")}, {}, {}, {}, {},
                false, {"10.0.0.2", "", "192.168.1.99", ""}, "0", nullptr, true},
    ConfirmCase{"part_256", standard, {QStringLiteral("10"), QStringLiteral("256"), QStringLiteral("0"),
                QStringLiteral("1")}, {}, {}, {}, {}, true, standard, nullptr, nullptr, false},
    ConfirmCase{"part_empty", standard, {QStringLiteral("10"), {}, QStringLiteral("0"), QStringLiteral("1")}, {}, {},
                {}, {}, true, standard, nullptr, nullptr, false},
    ConfirmCase{"part_letters", standard, {QStringLiteral("10"), QStringLiteral("ab"), QStringLiteral("0"),
                QStringLiteral("1")}, {}, {}, {}, {}, true, standard, nullptr, nullptr, false},
    ConfirmCase{"backup_2000_is_held", standard, same, {}, QStringLiteral("2000"), {}, {}, false, standard, "1439",
                nullptr, false},
    ConfirmCase{"backup_empty_is_zero", standard, same, {}, {}, {}, {}, false, standard, "0", nullptr, false},
    ConfirmCase{"two_hours_five_minutes", standard, same, {}, {}, QStringLiteral("2"), QStringLiteral("5"), false,
                standard, "0", "125", false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Opening -----------------------------------------------------------------------------------------

TEST_F(OptionsWindow, OpensOnTheStoredValuesAndWritesThemBackUnchanged)
{
    // The doubled backslash leaves \r for MySQL to turn into a carriage return, so the prefix
    // column holds two entries, vuoto and 0. The values are picked to be awkward for the fields: X
    // matches no radio button, and the backup date is the zero date.
    db.exec("UPDATE Sistema SET AutoFetchInterval = 125, FaxPrefissoCentr = 'vuoto\\r0', DaysServerStoreMsg = 123456, "
            "PrefixSMSText = 'X', LastBackupDate = '0000-00-00 00:00:00', ScanEMailVirus = 'S'");
    ParametriLocali.FontNameTextFormat = "Courier New";
    ParametriLocali.FontSizeTextFormat = 9;
    TFrmDlOptions dialog(nullptr, conn.get());
    EXPECT_TRUE(orv::test::passesWindowCheck(dialog));
    EXPECT_EQ(dialog.edAutoFetchOre->text(), QStringLiteral("2"));
    EXPECT_EQ(dialog.edAutoFetchMinuti->text(), QStringLiteral("5"));
    // The field shows the first entry of the list; the rest has to be remembered elsewhere until
    // OK.
    EXPECT_EQ(dialog.edFaxPrefissoCentr->text(), QStringLiteral("vuoto"));
    EXPECT_EQ(dialog.edDaysServerStoreMsg->text(), QStringLiteral("123456"));
    // No button is selected for the unknown X, yet OK must write X back rather than an empty or
    // default choice.
    EXPECT_EQ(dialog.edPrefixSMSText->ItemIndex(), -1);
    EXPECT_TRUE(dialog.edScanEMailVirus->isChecked());
    EXPECT_TRUE(dialog.lbLastBackupDate->text().isEmpty());
    EXPECT_FALSE(dialog.lbServerDateTime->text().isEmpty());
    EXPECT_EQ(dialog.edTCPIP[3]->text(), QStringLiteral("10"));
    EXPECT_EQ(dialog.edFontNameBox->currentText(), QStringLiteral("Courier New"));
    EXPECT_EQ(dialog.edFontSizeBox->currentText(), QStringLiteral("9"));
    EXPECT_TRUE(dialog.edMaxSizeEMailMsg->isEnabled());
    // isHidden() tells whether the button itself was hidden. isVisible() would be false for every
    // widget here, because the dialog has not been shown yet.
    EXPECT_TRUE(dialog.btTemplateDDT->isHidden());

    dialog.show();
    clickOK(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(ParametriLocali.FontNameTextFormat, "Courier New");
    EXPECT_EQ(ParametriLocali.FontSizeTextFormat, 9);
    EXPECT_EQ(sistema("AutoFetchInterval"), "125");
    EXPECT_EQ(sistema("DaysServerStoreMsg"), "123456");
    EXPECT_EQ(sistema("PrefixSMSText"), "X");
    // The carriage return is swapped for a slash to make the comparison readable. The result
    // vuoto/0 proves that the entry not shown in the field survived the round trip.
    EXPECT_EQ(sistema("REPLACE(FaxPrefissoCentr, '\\r', '/')"), "vuoto/0");
    EXPECT_EQ(boxes.count(), 0u);   // the host did not change
}

// The external SMTP option is one check box: its whole caption ticks it, no loose label beside it.
TEST_F(OptionsWindow, TheExternalSmtpOptionIsOneCheckBox)
{
    TFrmDlOptions dialog(nullptr, conn.get());
    EXPECT_EQ(dialog.edAlwaysExtEMailTransport->text(),
              QStringLiteral("Invia sempre e-mail a server SMTP esterno\nanche con &messaggi di utenti interni"));
    // Looks through the labels of the whole dialog, so a leftover caption is found on whichever
    // tab it sits.
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains(QStringLiteral("SMTP esterno"))) << label->text().toStdString();
    dialog.show();
    ASSERT_TRUE(orv::test::waitUntil([&] { return dialog.isVisible(); }));
    auto* tabs = dialog.findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    // A widget on a tab that is not current is not visible and cannot be clicked. The page is
    // found by ancestry, so the test does not depend on the order of the tabs or on how deeply the
    // box is nested.
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->widget(i)->isAncestorOf(dialog.edAlwaysExtEMailTransport))
            tabs->setCurrentIndex(i);
    ASSERT_TRUE(orv::test::waitUntil([&] { return dialog.edAlwaysExtEMailTransport->isVisible(); }));
    const bool before = dialog.edAlwaysExtEMailTransport->isChecked();
    // A quarter of the width across and near the top, the point falls on the first line of the
    // caption instead of on the tick square, which is what shows that the words belong to the
    // check box.
    QTest::mouseClick(dialog.edAlwaysExtEMailTransport, Qt::LeftButton, {},
                      QPoint(dialog.edAlwaysExtEMailTransport->width() / 4, 4));
    // Compared with the earlier state, since the starting tick comes from the stored settings.
    EXPECT_NE(dialog.edAlwaysExtEMailTransport->isChecked(), before);

    // Each check box of the tab begins at the left, where the captions of the fields do, and
    // is no wider than its caption and box: the box stands right after its words.
    const QWidget* page = dialog.edAlwaysExtEMailTransport->parentWidget();
    // x() is relative to each box's own parent, so comparing it with the width of page holds as
    // long as these boxes share that parent.
    for (const QCheckBox* box : {dialog.edAlwaysExtEMailTransport, dialog.edNoPasswdLoginSendFax,
                                 dialog.edNoPasswdLoginMailto, dialog.edScanEMailVirus, dialog.edSetReadToDeletedMsg}) {
        EXPECT_LT(box->x(), page->width() / 4) << box->objectName().toStdString();
        EXPECT_LE(box->width(), box->sizeHint().width()) << box->objectName().toStdString();
    }
}

TEST_F(OptionsWindow, AUserOtherThanTheAdministratorChangesOnlyTheLocalTab)
{
    // Set before the dialog is built, because the constructor is what disables the global fields;
    // the checks below run before show().
    CurrUserIsAdmin = false;
    CurrUserID = "3";
    TFrmDlOptions dialog(nullptr, conn.get());
    EXPECT_FALSE(dialog.edMaxSizeEMailMsg->isEnabled());
    EXPECT_FALSE(dialog.btTemplatesNewMsg->isEnabled());
    EXPECT_FALSE(dialog.btServerDateTime->isEnabled());
    EXPECT_FALSE(dialog.edPrefixSMSText->isEnabled());
    dialog.show();
    // Gives OK a local change to take, so the test can tell a local-only confirmation from one
    // that did nothing.
    dialog.edShowAppInTaskbar->setChecked(true);
    sent.clear();
    clickOK(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(ParametriLocali.ShowAppInTaskbar);
    EXPECT_FALSE(sentStartingWith("UPDATE"));
}

TEST_F(OptionsWindow, WithoutTheSistemaRowTheGlobalTabIsOffAndOkIsFatal)
{
    db.exec("DELETE FROM Sistema");
    TFrmDlOptions dialog(nullptr, conn.get());
    EXPECT_FALSE(dialog.edMaxSizeEMailMsg->isEnabled());
    EXPECT_FALSE(dialog.btFaxPrefissoCentr->isEnabled());
    // ConfirmOptions is called directly rather than through a click, because Qt does not support
    // exceptions passing through its event handling, and the test has to catch this one.
    try {
        (void)dialog.ConfirmOptions();
        // Reached only when the call returns normally, which would mean the missing row went
        // unnoticed.
        ADD_FAILURE() << "no exception";
    } catch (const EOrvanto& e) {
        EXPECT_STREQ(e.what(), "Nessuna record nella tabella Sistema: impossibile continuare.");
    }
}

TEST_F(OptionsWindow, WithoutADatabaseOnlyTheLocalSettingsAreTaken)
{
    TFrmDlOptions dialog(nullptr, nullptr);
    EXPECT_FALSE(dialog.edMaxSizeEMailMsg->isEnabled());
    dialog.show();
    fill(dialog.edServerURL, QStringLiteral("srv.studio.local"));
    clickOK(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(ParametriLocali.ServerURL, "srv.studio.local");
}

TEST_F(OptionsWindow, CustomerButtonsShowOnlyInTheirMode)
{
    SaldoriaMode = true;
    // The double has to exist before the dialog is built: with the same mode and no editor, the
    // template buttons are disabled.
    TemplateEditorDouble editor;
    TFrmDlOptions dialog(nullptr, conn.get());
    EXPECT_FALSE(dialog.btTemplateDDT->isHidden());
    EXPECT_FALSE(dialog.btSaldoriaFornitori->isHidden());
    EXPECT_TRUE(dialog.btTemplateFattura->isEnabled());
    // Both captions use D as their shortcut key, so this pair is excused from the window check.
    // With the button for the second one hidden, as in the normal mode, the check passes without
    // the exception.
    EXPECT_TRUE(orv::test::passesWindowCheck(
        dialog, {.allowedClashes = {{QStringLiteral("Mo&delli e-mail"), QStringLiteral("Modello &ddt")}}}));
}

TEST_F(OptionsWindow, WithoutAnEditorTheSistemaTemplatesCannotBeEdited)
{
    SaldoriaMode = true;
    TFrmDlOptions dialog(nullptr, conn.get());
    EXPECT_FALSE(dialog.btTemplateDDT->isEnabled());
    EXPECT_FALSE(dialog.btTemplateFattura->isEnabled());
}

TEST_F(OptionsWindow, RemovingTheOnlyPrefixEmptiesTheField)
{
    db.exec("UPDATE Sistema SET FaxPrefissoCentr = '0'");
    TFrmDlOptions dialog(nullptr, conn.get());
    dialog.show();
    // Has to be set up before the handler below is called, since that call does not return until
    // the prefix window is closed. Nothing is selected before the remove click, so the single
    // prefix must already be the current entry.
    orv::test::whenModal<QDialog>([](QDialog& prefixes) {
        QTest::mouseClick(child<QPushButton>(prefixes, "btRimuovi"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(prefixes, "btOK"), Qt::LeftButton);
    });
    dialog.btFaxPrefissoCentrClick();
    EXPECT_TRUE(dialog.edFaxPrefissoCentr->text().isEmpty());
    clickOK(dialog);
    // Removing the last prefix must store an empty text, not leave the old 0 in the column.
    EXPECT_EQ(sistema("FaxPrefissoCentr"), "");
}

// --- Templates kept in Sistema -------------------------------------------------------------------

class SistemaTemplate : public OptionsWindow {
protected:
    SistemaTemplate() { SharedMySQLClientSlot() = orv::test::connectClient(db); }
    // The slot is shared by the whole program, so the connection is closed here to keep it from
    // reaching the next test. The base class part is still alive while this body runs.
    ~SistemaTemplate() override { DisconnectDatabase(SharedMySQLClientSlot()); }

    // Without an answer set, the double behaves like an editor that was cancelled, which is what
    // the cancel test relies on.
    TemplateEditorDouble editor;
};

TEST_F(SistemaTemplate, AnEmptyColumnOpensTheSkeletonAndOkStoresTheMessage)
{
    TTemplateEditorResult result;
    result.To = " ufficio@studio.it ";
    result.SubjectUtf8 = "Fattura n. [numero]";
    result.HtmlBody = "<HTML><BODY>Gentile cliente</BODY></HTML>";
    result.TextBody = "Gentile cliente";
    result.CharSet = "ISO-8859-1";
    editor.answer = result;

    // Read before the edit, while the column is still empty; afterwards the same call would find
    // the stored message instead of the skeleton.
    const AnsiString skeleton = orv::options::LeggiSistemaTemplate(conn.get(), orv::options::TSistemaTemplate::Fattura);
    EXPECT_TRUE(EditSistemaTemplate(conn.get(), orv::options::TSistemaTemplate::Fattura, nullptr));
    ASSERT_EQ(editor.calls.size(), 1u);
    // Fattura opens the editor with kind 9 and DDT with kind 8.
    EXPECT_EQ(editor.calls[0].editKind, 9);
    EXPECT_EQ(editor.calls[0].rawBody, skeleton);
    EXPECT_NE(editor.calls[0].rawBody.find("<HTML><BODY><DIV></DIV></BODY></HTML>"), AnsiString::npos);

    const std::string stored = sistema("TemplateFattura");
    TIdMessage msg;
    // The column must hold a complete message that can be parsed again, not just the body. The
    // assertion stops the test here, as the subject means nothing if parsing failed.
    ASSERT_TRUE(IdMessageFromText(msg, stored));
    EXPECT_EQ(msg.Subject, "Fattura n. [numero]");
    EXPECT_NE(stored.find("ufficio@studio.it"), std::string::npos);
    EXPECT_NE(stored.find("Gentile cliente"), std::string::npos);
    // The neighbouring template must stay empty, which shows that the write went to the chosen
    // column.
    EXPECT_EQ(sistema("TemplateDDT"), "");
}

TEST_F(SistemaTemplate, CancelWritesNothing)
{
    db.exec("UPDATE Sistema SET TemplateDDT = 'Subject: vecchio\\r\\n\\r\\ncorpo\\r\\n'");
    sent.clear();
    EXPECT_FALSE(EditSistemaTemplate(conn.get(), orv::options::TSistemaTemplate::DDT, nullptr));
    ASSERT_EQ(editor.calls.size(), 1u);
    EXPECT_EQ(editor.calls[0].editKind, 8);
    // MySQL has turned the escapes into real line ends, and the editor must receive the stored
    // text exactly, without the skeleton.
    EXPECT_EQ(editor.calls[0].rawBody, "Subject: vecchio\r\n\r\ncorpo\r\n");
    EXPECT_FALSE(sentStartingWith("UPDATE"));
}

} // namespace
