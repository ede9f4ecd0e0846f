/*
 * Drives the mail editor window TFrmDHTMLEd through its constructor arguments, its menu actions
 * and its dialogs, and checks what ends up in the record, the body and the stored settings. The
 * fixtures put a string-backed control behind the static factory MakeHtmlControl before a window
 * is built, so a test can read the body as text and see which commands reached it. Tests that need
 * real page behaviour set the factory to null first and get the web engine control. Records come
 * from receivedMail and editableMail, and a test changes a field or two before passing them on.
 * The factory, the shared connection, the current user and the local settings live outside the
 * fixtures, so a test has to set them before it builds a window.
 */
#include "FormDHTMLEd.h"

#include "BXOVEdit.h"
#include "BXTntEdit.h"
#include "CurrentUser.h"
#include "DialogChecks.h"
#include "EditorServices.h"
#include "FakeHtmlEditControl.h"
#include "FolderOffice.h"
#include "IMsgEditor.h"
#include "LocalSettings.h"
#include "MessageBoxRecorder.h"
#include "MySqlLayer.h"
#include "SharedHelpers.h"
#include "RealEditorPage.h"
#include "TempHome.h"
#include "TextQt.h"

#include "BXRadioGroup.h"
#include "FormBgImmagine.h"
#include "FormChangeTextFormat.h"
#include "FormDlInsertTextHTML.h"
#include "FormDlParagraph.h"
#include "FormViewRawEMail.h"
#include "HtmlEditCommands.h"
#include "Waits.h"
#include "WebEngineHtmlEditControl.h"
#include "WindowDriving.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QLabel>
#include <QLineEdit>
#include <QImage>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

using namespace orv::test::maildialogs;
using orv::test::FakeHtmlEditControl;
using orv::test::waitUntil;

namespace {

// The raw source a received mail carries. The empty line ends the headers and the CRLF line ends
// are part of the mail format. Tests look for "preventivo" in the body and for "Subject:
// Preventivo" in the raw view, so a change to this text reaches both.
const char* const PlainMail = "From: Anna <anna@esempio.it>\r\n"
                              "To: rossi@studio.it\r\n"
                              "Subject: Preventivo\r\n"
                              "MIME-Version: 1.0\r\n"
                              "Content-Type: text/plain; charset=windows-1252\r\n"
                              "\r\n"
                              "Buongiorno,\r\nin allegato il preventivo.\r\n";

// Every editor of these tests gets the string-backed control; the settings live in a fresh home.
class EditorWindow : public ::testing::Test {
protected:
    // The factory has to be in place before a window is constructed, because the tests use
    // DHTMLEdit1 as soon as the constructor returns. The home member already exists when SetUp
    // runs, so the settings file name is worked out with the temporary home in force.
    void SetUp() override
    {
        TFrmDHTMLEd::MakeHtmlControl = [](QWidget* parent) { return new FakeHtmlEditControl(parent); };
        InitIniFileName();
        SetEditorStartMode(TEditorStart::Normal);
    }
    // The factory is static and outlives the fixture. Resetting it keeps this fake from being used
    // by windows that later tests build.
    void TearDown() override { TFrmDHTMLEd::MakeHtmlControl = nullptr; }

    // The cast is unchecked. It holds only while the factory from SetUp is installed; a test that
    // sets MakeHtmlControl to null must go through DHTMLEdit1 itself or use a checked cast.
    static FakeHtmlEditControl& control(TFrmDHTMLEd& w) { return static_cast<FakeHtmlEditControl&>(*w.DHTMLEdit1); }
    // Shows the window with the keyboard in the body, where the format commands act.
    static void focusBody(TFrmDHTMLEd& w)
    {
        showActive(w);
        w.DHTMLEdit1->setFocus();
        // Focus may arrive only after events have been processed, hence the wait. A fatal
        // assertion in a helper leaves the helper only, so callers wrap this call in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_TRUE(waitUntil([&] { return w.DHTMLEdit1->hasFocus(); }));
    }

    orv::test::TempHome home;
    orv::test::MessageBoxRecorder boxes;
};

// A mail that has been stored already, so its ID is positive, unlike the -1 of a new message.
// HtmlBody and TextBody stay empty, so the editor has to take its text from the raw source in Msg.
// ReadOnly is not set here: a test that wants the viewer sets it, and the rights tests leave the
// decision to the window.
TBFSMsg receivedMail()
{
    TBFSMsg msg;
    msg.ID = 500;
    msg.MsgTipo = "P";
    msg.IDAccount = 1;
    msg.Msg = PlainMail;
    msg.MsgFrom = "anna@esempio.it";
    msg.MsgTo = "rossi@studio.it";
    msg.MsgSubject = "Preventivo";
    msg.DTRxTx = "05-03-2024 10:20:00";
    return msg;
}

// --- Rights and modes --------------------------------------------------------------------------------

class EditorRights : public orv::test::FolderOffice {
protected:
    // The base SetUp must run first, since conn is handed on from it. The connection is moved into
    // the shared slot, where code outside the fixture finds it, so conn must not be used until
    // TearDown has moved it back.
    void SetUp() override
    {
        FolderOffice::SetUp();
        TFrmDHTMLEd::MakeHtmlControl = [](QWidget* parent) { return new FakeHtmlEditControl(parent); };
        SharedMySQLClientSlot() = std::move(conn);
        CurrUserID = "1";
        CurrUserHasPermRows = true;
    }
    void TearDown() override
    {
        // Takes the connection back out of the shared slot, so that the fixture owns it again and
        // nothing is left there for the next test. The user globals are cleared for the same
        // reason: the EditorWindow tests do not set them and would otherwise run as user 1.
        conn = std::move(SharedMySQLClientSlot());
        CurrUserID.clear();
        CurrUserHasPermRows = false;
        TFrmDHTMLEd::MakeHtmlControl = nullptr;
    }
    orv::test::TempHome home;
    orv::test::MessageBoxRecorder boxes;
};

TEST_F(EditorRights, WithoutModificaTheMailOpensInTheViewerAndTheCallersRecordTurnsReadOnly)
{
    // Folder 13 grants user 1 "Modifica", but account 2 only reads there.
    TBFSMsg caller = receivedMail();
    caller.IDAccount = 2;
    TFrmDHTMLEd window(1, 13, caller, 0, caller.ID, &caller, 0, true, nullptr);
    // The window works on its own record, EditMsg, and was also given the address of the caller's.
    // Both must carry the flag, or the code that opened the mail would go on treating it as
    // editable.
    EXPECT_TRUE(caller.ReadOnly);
    EXPECT_TRUE(window.EditMsg.ReadOnly);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Preventivo"));
    EXPECT_TRUE(window.edTo->isReadOnly());
    EXPECT_TRUE(window.edSubject->isReadOnly());
    // The window has not been shown yet, so isVisible would be false for each of its widgets.
    // isVisibleTo asks whether the widget would appear once the window does. Menu items are
    // actions and not widgets, so their isVisible can be asked directly.
    EXPECT_FALSE(window.MainToolBar->isVisibleTo(&window));
    EXPECT_TRUE(window.mnvcViewRawEMail->isVisible());
    EXPECT_TRUE(window.pnData->isVisibleTo(&window));
    EXPECT_EQ(window.lbData->text(), QStringLiteral("05-03-2024 10:20:00"));
    EXPECT_TRUE(static_cast<FakeHtmlEditControl&>(*window.DHTMLEdit1).browse);
    EXPECT_TRUE(static_cast<FakeHtmlEditControl&>(*window.DHTMLEdit1).html.contains(QStringLiteral("preventivo")));
    showActive(window);
    EXPECT_TRUE(passesWindowCheck(window, {.firstFocus = QStringLiteral("DHTMLEdit1")}));
}

// The counterpart of the test above: same folder 13 and same user, but the record keeps account 1.
// The account alone turns the viewer into an editor, which shows in the "Modifica: " prefix of the
// title and in the caller's record staying writable.
TEST_F(EditorRights, WithModificaTheMailIsEdited)
{
    TBFSMsg caller = receivedMail();
    TFrmDHTMLEd window(1, 13, caller, 0, caller.ID, &caller, 0, true, nullptr);
    EXPECT_FALSE(caller.ReadOnly);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Modifica: Preventivo"));
    EXPECT_FALSE(window.edTo->isReadOnly());
    EXPECT_FALSE(static_cast<FakeHtmlEditControl&>(*window.DHTMLEdit1).browse);
}

TEST_F(EditorWindow, ANewDraftHidesTheAddressRowsAndTheSendCommands)
{
    TBFSMsg draft;
    // A new message has the ID -1, and the window gets 0 as its first argument and no caller's
    // record to write back to. The 5 in the seventh place goes with the draft; the new e-mail in
    // the bars tests passes 1 there.
    draft.ID = -1;
    draft.HtmlBody = "<HTML><BODY><DIV></BODY></HTML>";
    TFrmDHTMLEd window(0, 12, draft, 0, 0, nullptr, 5, true, nullptr);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Nuova bozza"));
    for (QWidget* row : {window.pnFrom, window.pnReplyTo, window.pnOrganization, window.pnTo, window.pnCc,
                         window.pnBCc})
        EXPECT_FALSE(row->isVisibleTo(&window)) << row->objectName().toStdString();
    // The subject is the one header row that stays, so a draft can still be given a title.
    EXPECT_TRUE(window.pnSubject->isVisibleTo(&window));
    EXPECT_FALSE(window.mnvcFileSend->isVisible());
    EXPECT_FALSE(window.mnvcFileSendLater->isVisible());
    EXPECT_FALSE(window.btTBSend->isVisible());
    EXPECT_FALSE(window.mnvcViewFields[RowTo]->isVisible());
    showActive(window);
    // A draft has no address to fill: the writing starts in the body.
    EXPECT_TRUE(passesWindowCheck(window, {.firstFocus = QStringLiteral("DHTMLEdit1")}));
}

TEST_F(EditorWindow, AnSmsShowsFromToWithTheNameAndSubject)
{
    TBFSMsg sms;
    sms.ID = 7;
    sms.MsgTipo = "S";
    sms.ReadOnly = true;
    sms.MsgFrom = "3330000000";
    sms.MsgTo = "3331234567";
    // In an SMS record the blind copy field carries the recipient's name. The window joins it with
    // the number in the To field, so the field itself gets no row of its own.
    sms.MsgBCc = "Mario Rossi";
    sms.MsgSubject = "Promemoria";
    sms.TextBody = "Domani alle 9";
    TFrmDHTMLEd window(1, 21, sms, 0, 7, &sms, 0, true, nullptr);
    EXPECT_TRUE(window.windowTitle().endsWith(QStringLiteral(" SMS")));
    // The record's strings are Windows-1252 and the edit holds Unicode, so the expected text is
    // converted before the comparison.
    EXPECT_EQ(window.edTo->Text(), orv::text::fromWin1252(FormatNumberWithName("3331234567", "Mario Rossi")));
    // One flag for each header row, in the order of pnRows. The rows at 0, 3 and 6 are shown:
    // From, To and Subject. A new row placed in between shifts the flags after it.
    const std::array<bool, RowCount> shown{true, false, false, true, false, false, true};
    for (std::size_t row = 0; row < RowCount; ++row)
        EXPECT_EQ(window.pnRows[row]->isVisibleTo(&window), shown[row]) << row;
    // The action of a menu stands for its entry in the menu bar. Asking the QMenu itself would
    // only tell whether the menu is open at that moment, which it is not in any case.
    EXPECT_FALSE(window.mnView->menuAction()->isVisible());
    EXPECT_FALSE(window.mnFormat->menuAction()->isVisible());
    EXPECT_FALSE(window.mnOptions->menuAction()->isVisible());
    showActive(window);
    EXPECT_TRUE(passesWindowCheck(window, {.firstFocus = QStringLiteral("DHTMLEdit1")}));
}

// One case of the charset menu test. The name becomes part of the test's name, so it may hold only
// letters, digits and underscores.
struct CharsetRow {
    const char* name;
    const char* charset;
    const char* checked;   // caption of the checked item; empty: none
};

class EditorCharsetMenu : public EditorWindow, public ::testing::WithParamInterface<CharsetRow> {};

TEST_P(EditorCharsetMenu, ChecksTheRecordsCharset)
{
    TBFSMsg msg = receivedMail();
    msg.ReadOnly = true;
    msg.CharSet = GetParam().charset;
    TFrmDHTMLEd window(1, 12, msg, 0, 0, &msg, 0, true, nullptr);
    // The captions of all ticked items are joined, so two ticks give a text that matches no
    // expected caption, and an empty text proves that nothing is ticked.
    QString checked;
    for (QAction* a : window.mnvcCharsets)
        if (a->isChecked())
            checked += a->text();
    EXPECT_EQ(checked, QString::fromUtf8(GetParam().checked));
    // The record keeps its charset even when the menu has no item for it. ISO-8859-3 ticks nothing
    // and must still be there afterwards, or opening a mail would change how it is read.
    EXPECT_EQ(window.EditMsg.CharSet, GetParam().charset);
}

// The three cases are a charset without a menu item, one with its own item, and the empty charset,
// which stands for the program's own code page and ticks the Windows item.
INSTANTIATE_TEST_SUITE_P(Charsets, EditorCharsetMenu,
                         ::testing::Values(CharsetRow{"latin3_checks_nothing", "ISO-8859-3", ""},
                                           CharsetRow{"latin9", "ISO-8859-15", "Latino 9 (ISO)"},
                                           CharsetRow{"system", "", "Europa occidentale (Windows)"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditorWindow, TheCursorMarkerLeavesTheCaretWhereItStoodAndGoes)
{
    TBFSMsg msg;
    msg.ID = -1;
    msg.MsgTipo = "P";
    // The marker stands alone in its DIV. Taking it out must leave that DIV in place, empty,
    // because it is the line the user goes on writing in: "<DIV>@@_CURSORE_@@</DIV>" becomes
    // "<DIV></DIV>", directly before "Saluti".
    msg.HtmlBody = "<HTML><BODY><DIV>Gentile cliente,</DIV><DIV>@@_CURSORE_@@</DIV><DIV>Saluti</DIV></BODY></HTML>";
    TFrmDHTMLEd window(0, 13, msg, 0, 0, nullptr, 0, true, nullptr);
    const FakeHtmlEditControl& fake = control(window);
    EXPECT_FALSE(fake.html.contains(QStringLiteral("@@_CURSORE_@@")));
    EXPECT_TRUE(fake.html.contains(QStringLiteral("<DIV></DIV><DIV>Saluti")));
    // The document was written to the process's work file and listed for deletion.
    ASSERT_EQ(fake.savedFiles.size(), 1);
    // The file's path is the key in the section of temporary files, written in Windows-1252 as the
    // settings are. The default is an empty string, so a result that is not empty proves that the
    // key exists.
    EXPECT_NE(LocalIniFile().ReadString(TLocalIniFile::SectionTempFiles,
                                        orv::text::toWin1252(fake.savedFiles.front()), ""),
              "");
    // Removing the marker is the window's own work and must not count as a change by the user.
    EXPECT_FALSE(window.Modified);
}

TEST_F(EditorWindow, PlainTextShowsAsDivsInItsFontInTheWebEngineControl)
{
    // Must come before the constructor. With no factory the window makes its web engine control,
    // and the checks below then look at what a real page holds. That page gives its tags back in
    // lower case, so the expected texts differ from the upper case ones used with the fake.
    TFrmDHTMLEd::MakeHtmlControl = nullptr;
    TBFSMsg msg = receivedMail();
    msg.ReadOnly = true;
    // Msg is still filled, yet this text is the one that shows: a TextBody in the record goes
    // before the raw source. The angle brackets of the third line must come out as "&lt;riga&gt;",
    // or the page would take the word for a tag and show nothing.
    msg.TextBody = "Prima riga\r\n\r\nTerza <riga>";
    TFrmDHTMLEd window(1, 12, msg, 0, 0, &msg, 0, true, nullptr);
    const QString html = window.DHTMLEdit1->documentHtml();
    EXPECT_TRUE(html.contains(QStringLiteral("<div>Prima riga</div>"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("<div>Terza &lt;riga&gt;</div>"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("face=\"Courier New\""))) << html.toStdString();
    EXPECT_TRUE(window.mnvcFormatText->isChecked());
    EXPECT_TRUE(window.DHTMLEdit1->browseMode());
}

// --- Closing -------------------------------------------------------------------------------------

class ReportCatcher : public QWidget {
public:
    int result = -1;
    QObject* editor = nullptr;

protected:
    void customEvent(QEvent* event) override
    {
        // The cast picks out the closing report by its class, so other custom events pass by
        // without touching the result.
        if (auto* closed = dynamic_cast<orv::services::TEditorClosedEvent*>(event)) {
            result = closed->ModalResult;
            editor = closed->Editor;
        }
    }
};

TEST_F(EditorWindow, ClosingReportsResultAndWindowToTheOwner)
{
    ReportCatcher owner;
    TBFSMsg msg = receivedMail();
    msg.ReadOnly = true;
    auto* window = new TFrmDHTMLEd(1, 12, msg, 0, 0, &msg, 0, true, &owner);
    showActive(*window);
    // The key goes to the widget that has the focus, as it would from a keyboard. Esc must
    // therefore close the viewer even while the focus is inside it and not on the window itself.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return owner.result >= 0; }));
    EXPECT_EQ(owner.result, TFrmDHTMLEd::mrCancel);
    EXPECT_EQ(owner.editor, window);
    // Closing does not delete the window: it is still there to be deleted after the report. It
    // goes before the owner, which is declared first and is destroyed at the end of the test.
    delete window;
}

TEST_F(EditorWindow, TheLayoutIsWrittenWhenAMessageWindowCloses)
{
    // The stored layout is one line of eleven numbers. The tenth is 0 here, and it is the one that
    // the blind copy row turns to 1 below.
    LocalIniFile().WriteString(TLocalIniFile::SectionParametri, "EmailEditor", "400,600,1,0,1,0,0,1,1,0,1");
    {
        // The block makes the window's destructor run before the settings are read back. Without
        // it the stored line would still be the one written at the start.
        TBFSMsg msg = receivedMail();
        TFrmDHTMLEd window(1, 12, msg, 0, 0, &msg, 0, true, nullptr);
        EXPECT_FALSE(window.mnvcViewFormatBar->isChecked());
        window.mnvcViewFields[RowBcc]->trigger();
        EXPECT_TRUE(window.pnBCc->isVisibleTo(&window));
    }
    const AnsiString stored = LocalIniFile().ReadString(TLocalIniFile::SectionParametri, "EmailEditor", "");
    // Skips the first two numbers and compares the rest. In "400,600,1,0,..." the first comma is
    // at 3 and the search from 4 finds the second at 7, so the compared part starts at 8. Of the
    // nine numbers left only the eighth differs from the start: 0 has become 1, for the row that
    // was switched on.
    EXPECT_EQ(stored.substr(stored.find(',', stored.find(',') + 1) + 1), "1,0,1,0,0,1,1,1,1");
}

// Each kind of editor shows its own bars, whatever the editor closed before it wrote into the one
// stored layout: plain text hides the formatting bar and the viewer both bars, without unticking
// them, so the next HTML editor still has its font, size and style bar.
enum class EditorKind { Html, Plain, Viewer, HtmlTurnedPlain };

struct BarsCase {
    const char* name;
    EditorKind first;    // opened and closed first
    EditorKind second;   // then this one is checked
};

// Runs one pair of editors per case. Both share the same settings file, since the temporary home
// lasts for the whole test, and that is how the first editor can influence the second. The office
// data from the base gives new messages an account with a template.
class EditorBarsAfterAnother : public orv::test::FolderOffice, public ::testing::WithParamInterface<BarsCase> {
protected:
    // This static function hides the one of the base, and gtest calls only this one, so the base
    // has to be called by hand. It must come first because the templates go into its database. It
    // runs once for all cases of the suite.
    static void SetUpTestSuite()
    {
        FolderOffice::SetUpTestSuite();
        // The account's new-message template, as an office has one: the message starts from it.
        orv::test::insertOfficeTemplates(
            *s_db, "Content-Type: multipart/alternative; boundary=\"=_t1\"\r\nMIME-Version: 1.0\r\n\r\n"
                   "--=_t1\r\nContent-Type: text/html;\r\n\r\n"
                   "<HTML><BODY><DIV>@@&lt;CURSORE&gt;@@</DIV><DIV>Studio Rossi</DIV></BODY></HTML>\r\n"
                   "--=_t1--\r\n");
    }
    void SetUp() override
    {
        FolderOffice::SetUp();
        TFrmDHTMLEd::MakeHtmlControl = [](QWidget* parent) { return new FakeHtmlEditControl(parent); };
        SharedMySQLClientSlot() = std::move(conn);
        InitIniFileName();
        SetEditorStartMode(TEditorStart::Normal);
        // open changes this process-wide setting to choose the format of a new message. The value
        // is kept here and put back in TearDown, so that the cases do not influence each other or
        // other suites.
        m_savedFormat = ParametriLocali.EmailTextFormatPlain;
    }
    void TearDown() override
    {
        ParametriLocali.EmailTextFormatPlain = m_savedFormat;
        conn = std::move(SharedMySQLClientSlot());
        TFrmDHTMLEd::MakeHtmlControl = nullptr;
    }

    // An editor of `kind` as the main window opens it: a new e-mail of account 1 in the format the
    // settings give, or a received mail in the viewer. Shown, and checked as a keyboard user meets it.
    static std::unique_ptr<TFrmDHTMLEd> open(EditorKind kind, QWidget& owner)
    {
        std::unique_ptr<TFrmDHTMLEd> window;
        if (kind == EditorKind::Viewer) {
            TBFSMsg msg = receivedMail();
            msg.ReadOnly = true;
            window = std::make_unique<TFrmDHTMLEd>(1, 12, msg, 0, 0, &msg, 0, true, &owner);
        } else {
            // Set before the window is built, since a new message takes its format at
            // construction. HtmlTurnedPlain is not Plain, so it starts as HTML here and is
            // switched through the menu further down.
            ParametriLocali.EmailTextFormatPlain = kind == EditorKind::Plain;
            TBFSMsg msg;
            msg.ID = -1;
            msg.IDAccount = 1;
            window = std::make_unique<TFrmDHTMLEd>(0, 13, msg, 0, 0, nullptr, 1, true, &owner);
        }
        showActive(*window);
        // The viewer starts in the body; a new message at its first header field.
        EXPECT_TRUE(passesWindowCheck(
            *window, {.firstFocus = kind == EditorKind::Viewer ? QStringLiteral("DHTMLEdit1") : QString()}));
        if (kind == EditorKind::HtmlTurnedPlain) {
            // The handler has to be registered before the action is triggered. The action opens a
            // modal dialog and does not return until that dialog is closed, so code after it would
            // come too late to press the button.
            orv::test::whenModal<TFrmChangeTextFormat>([](TFrmChangeTextFormat& d) { d.btConferma->click(); });
            window->mnvcFormatText->trigger();
            EXPECT_TRUE(window->mnvcFormatText->isChecked());
        }
        return window;
    }

    orv::test::TempHome home;
    orv::test::MessageBoxRecorder boxes;

private:
    bool m_savedFormat = false;
};

TEST_P(EditorBarsAfterAnother, ShowItsOwnBars)
{
    const BarsCase& c = GetParam();
    ReportCatcher owner;
    {
        auto first = open(c.first, owner);
        first->mnvcFileExit->trigger();
        // The report is awaited before the window is destroyed. Only then has the first editor
        // been through its whole closing, and the second one meets the settings as a user would
        // leave them.
        ASSERT_TRUE(waitUntil([&] { return owner.result >= 0; }));
    }   // gone: its layout is written
    auto second = open(c.second, owner);
    const bool html = c.second == EditorKind::Html;
    // If the second editor did not open in the intended format, the checks on its bars would mean
    // nothing, so the test stops here.
    ASSERT_EQ(second->mnvcFormatHTML->isChecked(), html);
    // Holds for each of the cases because none of them has the viewer as its second editor. The
    // viewer hides this bar, so a case ending with it would need another expectation.
    EXPECT_TRUE(second->MainToolBar->isVisibleTo(second.get()));
    EXPECT_TRUE(second->mnvcViewStdButtons->isChecked());
    EXPECT_EQ(second->DHTMLEdToolBar->isVisibleTo(second.get()), html);
    EXPECT_EQ(second->mnvcViewFormatBar->isVisible(), html);
    // Read as "if HTML, then ticked". In plain text the item is hidden, and its tick is left out
    // of the check.
    EXPECT_TRUE(!html || second->mnvcViewFormatBar->isChecked());
    // Comparing with an empty list, and not just counting, makes a failure print the text of the
    // message box that came up.
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, EditorBarsAfterAnother,
    ::testing::Values(BarsCase{"plain_then_html", EditorKind::Plain, EditorKind::Html},
                      BarsCase{"html_then_plain", EditorKind::Html, EditorKind::Plain},
                      BarsCase{"html_turned_plain_then_html", EditorKind::HtmlTurnedPlain, EditorKind::Html},
                      BarsCase{"viewer_then_html", EditorKind::Viewer, EditorKind::Html},
                      BarsCase{"viewer_then_plain", EditorKind::Viewer, EditorKind::Plain}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Template mode ---------------------------------------------------------------------------------

TEST_F(EditorWindow, TheAutomaticReplyGivesItsSubjectAndTextBack)
{
    TTemplateEditorService service;
    TBFSMsg msg;
    msg.MsgTipo = "P";
    msg.CharSet = "Windows-1252";
    msg.MsgRawBody = "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=windows-1252\r\n\r\nSono assente.\r\n";
    // The handler's checks count only if it runs. This flag starts as false and is set inside it,
    // so a window that never opened fails the test and does not pass unnoticed.
    bool checked = false;
    orv::test::whenModal<TFrmDHTMLEd>([&](TFrmDHTMLEd& w) {
        // For the automatic reply the title is the window's own and not the caption handed to
        // EditTemplate. The cancelled template below shows the other case, where title and caption
        // are the same.
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Risposta automatica"));
        EXPECT_FALSE(w.pnTo->isVisibleTo(&w));
        EXPECT_TRUE(w.pnSubject->isVisibleTo(&w));
        EXPECT_EQ(w.mnvcFileSaveTemplate->text(), QStringLiteral("&Salva"));
        checked = passesWindowCheck(w, {.firstFocus = QStringLiteral("DHTMLEdit1")});
        w.edSubject->setFocus();
        // Types 120 characters into an empty subject. Only 100 may come back, so the limit has to
        // hold while typing and the result must be cut and not refused.
        QTest::keyClicks(w.edSubject, QString(120, u'x'));
        w.mnvcFileSaveTemplate->trigger();
    });
    const auto result = service.EditTemplate(7, msg, "Oggetto e testo risposta", nullptr);
    EXPECT_TRUE(checked);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->SubjectUtf8, std::string(100, 'x'));
    EXPECT_NE(result->TextBody.find("Sono assente."), std::string::npos);
    // A plain text template comes back in TextBody alone. An HTML body beside it would leave the
    // caller with two texts to choose from.
    EXPECT_TRUE(result->HtmlBody.empty());
}

TEST_F(EditorWindow, CancellingATemplateGivesNothing)
{
    TTemplateEditorService service;
    TBFSMsg msg;
    msg.MsgRawBody = "MIME-Version: 1.0\r\nContent-Type: text/html\r\n\r\n<html><body>Testo</body></html>\r\n";
    orv::test::whenModal<TFrmDHTMLEd>([&](TFrmDHTMLEd& w) {
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Modello per risposte"));
        w.mnvcFileExit->trigger();
    });
    // Leaving without saving gives no value at all, which a caller can tell apart from a template
    // saved with an empty text.
    EXPECT_FALSE(service.EditTemplate(2, msg, "Modello per risposte", nullptr).has_value());
}

// --- The service -----------------------------------------------------------------------------------

TEST_F(EditorWindow, TheServiceComposesANewMessageAndClosesItsEditorsWithAbort)
{
    TMsgEditorService service;
    ReportCatcher owner;
    orv::services::TMsgEditorRequest request;
    request.Opened = false;
    request.FolderID = 12;
    request.EditKind = 1;
    request.Msg.ID = -1;
    service.OpenModeless(request, &owner);
    // OpenModeless hands back no window, so the test looks for it among the top-level widgets. The
    // visibility test leaves out editors that exist but are not on screen.
    TFrmDHTMLEd* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* editor = qobject_cast<TFrmDHTMLEd*>(w); editor && editor->isVisible())
            window = editor;
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(boxes.textsUtf8().empty());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Nuovo messaggio"));
    EXPECT_FALSE(window->EditMsg.ReadOnly);
    EXPECT_TRUE(window->mnvcFileSend->isEnabled());
    service.CloseEditors();
    ASSERT_TRUE(waitUntil([&] { return owner.result >= 0; }));
    // Closing by the service reports mrAbort, where Esc in the test above reports mrCancel. An
    // owner can therefore tell a forced closing from one the user chose.
    EXPECT_EQ(owner.result, TFrmDHTMLEd::mrAbort);
    EXPECT_EQ(owner.editor, window);
    delete window;
}

// Editors opened at once lie one below the other, each whole on the screen: the third one no
// longer runs past the screen's bottom edge.
TEST_F(EditorWindow, EditorsOpenedAtOnceCascadeInsideTheScreen)
{
    LocalIniFile().WriteString(TLocalIniFile::SectionParametri, "EmailEditor", "450,520,1,0,1,0,0,1,1,0,1");
    TMsgEditorService service;
    ReportCatcher owner;
    // QPointer turns null by itself when its window is destroyed, so the waiting and the deleting
    // at the end work whether or not closing an editor has already removed it.
    std::vector<QPointer<TFrmDHTMLEd>> open;
    for (int i = 0; i < 4; ++i) {
        orv::services::TMsgEditorRequest request;
        request.Opened = false;
        request.FolderID = 12;
        request.EditKind = 1;
        request.Msg.ID = -1;
        service.OpenModeless(request, &owner);
        // Takes in only the editor that is not in the list yet, so the list follows the order of
        // opening and open[i - 1] is the window opened just before open[i].
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* editor = qobject_cast<TFrmDHTMLEd*>(w); editor && editor->isVisible()
                && std::find(open.begin(), open.end(), editor) == open.end())
                open.emplace_back(editor);
    }
    ASSERT_EQ(open.size(), 4u);
    const QRect screen = open[0]->screen()->availableGeometry();
    const QSize one = open[0]->frameGeometry().size();
    for (std::size_t i = 0; i < open.size(); ++i) {
        const QRect at = open[i]->frameGeometry();
        EXPECT_TRUE(screen.contains(at)) << "editor " << i << " at " << at.x() << "," << at.y() << " " << at.width()
                                         << "x" << at.height() << " on " << screen.width() << "x" << screen.height();
    }
    // Where the screen has room for it, the second one lies below and to the right of the first,
    // its title bar in sight, and none covers the one before it exactly.
    if (screen.width() - one.width() >= 48 && screen.height() - one.height() >= 48) {
        // The offset is tested only where it can exist. A frame of 520 by 450 on a screen of 800
        // by 600 leaves 280 and 150, both at least 48, so the second window must lie lower and
        // further right. On a smaller screen staying inside it is all that is asked.
        EXPECT_GT(open[1]->frameGeometry().top(), open[0]->frameGeometry().top());
        EXPECT_GT(open[1]->frameGeometry().left(), open[0]->frameGeometry().left());
        // Only neighbours are compared. The cascade may start again from the top when it runs out
        // of room, so a later editor may share its place with one opened well before it.
        for (std::size_t i = 1; i < open.size(); ++i)
            EXPECT_NE(open[i]->frameGeometry().topLeft(), open[i - 1]->frameGeometry().topLeft()) << "editor " << i;
    }
    service.CloseEditors();
    // A closed editor may be hidden or already gone, and either will do. The null test must come
    // first, because the second half uses the pointer.
    EXPECT_TRUE(waitUntil([&] { return std::all_of(open.begin(), open.end(), [](const auto& e) { return e.isNull() || !e->isVisible(); }); }));
    for (const auto& e : open)
        delete e.data();
}

// --- Commands --------------------------------------------------------------------------------------

TBFSMsg editableMail()
{
    TBFSMsg msg = receivedMail();
    msg.HtmlBody = "<HTML><BODY><DIV><B>Buongiorno</B> a tutti</DIV></BODY></HTML>";
    return msg;
}

TEST_F(EditorWindow, ACharsetItemLeavesItselfCheckedAndSetsTheRecordsCharset)
{
    TBFSMsg msg = editableMail();
    TFrmDHTMLEd window(1, 12, msg, 0, 0, &msg, 0, true, nullptr);
    const auto itemOf = [&](const char* caption) -> QAction* {
        for (QAction* a : window.mnvcCharsets)
            if (a->text() == QString::fromUtf8(caption))
                return a;
        return nullptr;
    };
    QAction* latin9 = itemOf("Latino 9 (ISO)");
    QAction* western = itemOf("Europa occidentale (Windows)");
    // itemOf gives null when a caption is not in the menu. Both are checked here, before they are
    // used below.
    ASSERT_TRUE(latin9 && western);
    // The record comes without a charset, and that ticks the Windows item.
    ASSERT_TRUE(western->isChecked());
    latin9->trigger();
    // Counting the ticks shows that the earlier item was unticked. Looking at the new item alone
    // would not reveal two at once.
    int checked = 0;
    for (QAction* a : window.mnvcCharsets)
        checked += a->isChecked() ? 1 : 0;
    EXPECT_EQ(checked, 1);
    EXPECT_TRUE(latin9->isChecked());
    EXPECT_EQ(window.EditMsg.CharSet, "ISO-8859-15");
    EXPECT_TRUE(window.Modified);
    western->trigger();
    // Choosing the Windows item stores an empty charset and not its name, the same value that
    // ticks the item when a mail is opened.
    EXPECT_EQ(window.EditMsg.CharSet, "");
}

TEST_F(EditorWindow, PlainTextKeepsOnlyTheTextInThePlainTextFont)
{
    TBFSMsg msg = editableMail();
    TFrmDHTMLEd window(1, 12, msg, 0, 0, &msg, 0, true, nullptr);
    orv::test::whenModal<TFrmChangeTextFormat>([](TFrmChangeTextFormat& d) {
        EXPECT_EQ(d.lbMsg1->text(), QStringLiteral("Si è scelto il testo del messaggio in formato normale."));
        d.btConferma->click();
    });
    window.mnvcFormatText->trigger();
    const QString html = control(window).html;
    EXPECT_TRUE(window.mnvcFormatText->isChecked());
    // The tag must be gone, while "Buongiorno a tutti" in one piece shows that the text on both
    // sides of it was joined with its space. The font tag checked next comes from the switch to
    // plain text and is not a leftover.
    EXPECT_FALSE(html.contains(QStringLiteral("<B>"), Qt::CaseInsensitive)) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("Buongiorno a tutti"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("FACE=\"Courier New\""))) << html.toStdString();
    EXPECT_FALSE(window.DHTMLEdToolBar->isVisibleTo(&window));
    EXPECT_FALSE(window.mnvcInsertImage->isEnabled());
    EXPECT_FALSE(window.mnvcEditAddVLine->isVisible());
}

// The question about the format opens over the editor it concerns, not in the middle of the screen.
TEST_F(EditorWindow, TheFormatQuestionOpensOverItsEditor)
{
    TBFSMsg msg = editableMail();
    TFrmDHTMLEd window(1, 12, msg, 0, 0, &msg, 0, true, nullptr);
    const QRect screen = window.screen()->availableGeometry();
    // Makes the window small, but not under its minimum size, and the next step puts it in the
    // corner. The centres of editor and screen then lie apart, and the position of the dialog can
    // tell which of them it follows.
    window.resize(window.minimumSizeHint().expandedTo(QSize(300, 200)));
    window.move(screen.topLeft());
    showActive(window);
    ASSERT_NE(window.frameGeometry().center(), screen.center()) << "the editor takes the whole screen";
    QPoint asked;
    orv::test::whenModal<TFrmChangeTextFormat>([&](TFrmChangeTextFormat& d) {
        // Read while the dialog is open; the object is not available after the trigger returns.
        asked = d.frameGeometry().center();
        d.btAnnulla->click();
    });
    window.mnvcFormatText->trigger();
    // Its centre is the editor's, as far as the screen allows.
    const QPoint editor = window.frameGeometry().center();
    // Compares two distances instead of asking for an exact position, because the dialog may have
    // been pushed back inside the screen. With the editor's centre at 150,100, the screen's at
    // 400,300 and the dialog's at 160,100, the distances are 10 and 440, and the check passes.
    EXPECT_LE((asked - editor).manhattanLength(), (asked - screen.center()).manhattanLength())
        << asked.x() << "," << asked.y() << " editor " << editor.x() << "," << editor.y();
    EXPECT_NE(asked, screen.center());
}

TEST_F(EditorWindow, CancellingTheFormatChangeKeepsTheBody)
{
    TBFSMsg msg = editableMail();
    TFrmDHTMLEd window(1, 12, msg, 0, 0, &msg, 0, true, nullptr);
    // The whole document is kept and compared, so a conversion that was started before the
    // question was answered would show.
    const QString before = control(window).html;
    orv::test::whenModal<TFrmChangeTextFormat>([](TFrmChangeTextFormat& d) { d.btAnnulla->click(); });
    window.mnvcFormatText->trigger();
    EXPECT_TRUE(window.mnvcFormatHTML->isChecked());
    EXPECT_EQ(control(window).html, before);
}

TEST_F(EditorWindow, SplitMessagesWarnsWhenSwitchedOn)
{
    TBFSMsg msg = editableMail();
    TFrmDHTMLEd window(1, 12, msg, 0, 0, &msg, 0, true, nullptr);
    window.mnvcFormatSplitMsg->trigger();
    EXPECT_TRUE(window.EditMsg.SplitMsg);
    EXPECT_TRUE(window.mnvcFormatSplitMsg->isChecked());
    EXPECT_TRUE(window.Modified);
    ASSERT_EQ(boxes.textsUtf8().size(), 1u);
    // Both texts are Windows-1252, as the program's literals are.
    EXPECT_EQ(boxes.lastText(),
              "Nel caso fallisca l'invio ad uno o più destinatari questi rimarranno presenti nel campo \"A\" del "
              "messaggio contenuto nella cartella \"In uscita\".");
    // Switching off is the same item again. It clears the flag without asking or warning, so the
    // count of message boxes stays at one.
    window.mnvcFormatSplitMsg->trigger();
    EXPECT_FALSE(window.EditMsg.SplitMsg);
    EXPECT_EQ(boxes.textsUtf8().size(), 1u);
}

TEST_F(EditorWindow, PriorityAndReceiptSetTheRecord)
{
    TBFSMsg msg = editableMail();
    TFrmDHTMLEd window(1, 12, msg, 0, 0, &msg, 0, true, nullptr);
    // Opening alone must not mark the mail as changed. Were the flag set already, the check after
    // the first command would prove nothing.
    ASSERT_FALSE(window.Modified);
    window.mnvcPriorityHigh->trigger();
    EXPECT_EQ(window.EditMsg.Priority, "A");
    EXPECT_TRUE(window.Modified);
    window.mnvcPriorityLow->trigger();
    EXPECT_EQ(window.EditMsg.Priority, "B");
    // Normal priority is stored as an empty string, so going back to it leaves no trace of the
    // earlier choice. The receipt item below is a switch instead: the first use stores "C" and the
    // second empties the field.
    window.mnvcPriorityNormal->trigger();
    EXPECT_EQ(window.EditMsg.Priority, "");
    window.mnvcReadReceipt->trigger();
    EXPECT_EQ(window.EditMsg.ConfermaLettura, "C");
    window.mnvcReadReceipt->trigger();
    EXPECT_EQ(window.EditMsg.ConfermaLettura, "");
}

TEST_F(EditorWindow, VariablesGoIntoTheBodyEscapedAndIntoTheSubjectPlain)
{
    TBFSMsg msg;
    msg.MsgTipo = "P";
    msg.MsgRawBody = "MIME-Version: 1.0\r\nContent-Type: text/html\r\n\r\n<html><body><div>Testo</div></body></html>\r\n";
    // Folder 0 with a 1 as the fourth argument opens a template and not a mail, and the items for
    // the variables come with it.
    TFrmDHTMLEd window(1, 0, msg, 1, 0, &msg, 0, true, nullptr);
    showActive(window);
    QAction* sender = window.findChild<QAction*>(QStringLiteral("mnvcTemplateVar0"));
    ASSERT_NE(sender, nullptr);
    window.DHTMLEdit1->setFocus();
    ASSERT_TRUE(waitUntil([&] { return window.DHTMLEdit1->hasFocus(); }));
    // The same item is used twice and the focus decides where its text goes. In the body the angle
    // brackets must be escaped, or the page would read the name of the variable as a tag. The
    // subject is plain text and gets them as they are.
    sender->trigger();
    EXPECT_TRUE(control(window).html.contains(QStringLiteral("@@&lt;NOMEMITTENTE&gt;@@"))) << control(window).html.toStdString();
    window.edSubject->setFocus();
    ASSERT_TRUE(waitUntil([&] { return window.edSubject->hasFocus(); }));
    // setText leaves the cursor at the end, so the variable is added after "Offerta " and does not
    // replace it.
    window.edSubject->setText(QStringLiteral("Offerta "));
    sender->trigger();
    EXPECT_EQ(window.edSubject->text(), QStringLiteral("Offerta @@<NOMEMITTENTE>@@"));
}

TEST_F(EditorWindow, EditCommandsReachAFocusedHeaderEdit)
{
    TBFSMsg msg = editableMail();
    TFrmDHTMLEd window(1, 12, msg, 0, 0, &msg, 0, true, nullptr);
    showActive(window);
    window.edSubject->setFocus();
    ASSERT_TRUE(waitUntil([&] { return window.edSubject->hasFocus(); }));
    window.edSubject->selectAll();
    // Refreshes the state of the edit commands for the widget that has the focus now. The checks
    // right after it rely on this call.
    window.UpdateEditCommands();
    EXPECT_TRUE(window.mnvcEditCut->isEnabled());
    EXPECT_TRUE(window.btTBCopy->isEnabled());
    EXPECT_FALSE(window.mnvcEditRedo->isEnabled());
    window.mnvcEditCopy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Preventivo"));
    // Copy left the selection in place, so cut has something to take. The clipboard then holds
    // "Preventivo": two pastes give the word twice, and one undo takes back only the second paste.
    window.mnvcEditCut->trigger();
    EXPECT_EQ(window.edSubject->text(), QString());
    EXPECT_TRUE(window.mnvcEditUndo->isEnabled());
    window.mnvcEditPaste->trigger();
    window.mnvcEditPaste->trigger();
    EXPECT_EQ(window.edSubject->text(), QStringLiteral("PreventivoPreventivo"));
    window.mnvcEditUndo->trigger();
    EXPECT_EQ(window.edSubject->text(), QStringLiteral("Preventivo"));
    // Nothing reached the body.
    EXPECT_TRUE(control(window).commands.empty());
}

TEST_F(EditorWindow, TheBodyRunsCommandsOnlyWhenLoadedAndEnabled)
{
    TBFSMsg msg = editableMail();
    TFrmDHTMLEd window(1, 12, msg, 0, 0, &msg, 0, true, nullptr);
    auto& fake = control(window);
    // Supported but not enabled: the control knows the command and cannot run it at this point.
    // The window must then refuse, and say so by returning false, without passing the command on.
    fake.statuses[orv::htmledit::cmdBold] = orv::htmledit::statusSupported;
    EXPECT_FALSE(window.ExecEditorCommand(orv::htmledit::cmdBold));
    EXPECT_TRUE(fake.commands.empty());
    // With the document not loaded, even a command the control would run is refused. The same
    // command goes through once the flag is set again, so it was the flag that held it back.
    window.DocumentLoaded = false;
    EXPECT_FALSE(window.ExecEditorCommand(orv::htmledit::cmdItalic));
    window.DocumentLoaded = true;
    EXPECT_TRUE(window.ExecEditorCommand(orv::htmledit::cmdItalic, orv::htmledit::execDontPrompt));
    // Exactly one command shows that neither of the refused ones was kept and run later.
    ASSERT_EQ(fake.commands.size(), 1u);
    EXPECT_EQ(fake.commands.front().option, orv::htmledit::execDontPrompt);
}

TEST_F(EditorWindow, TheDisplayPressesButtonsAndSelectsTheCombos)
{
    TBFSMsg msg = editableMail();
    TFrmDHTMLEd window(1, 12, msg, 0, 0, &msg, 0, true, nullptr);
    // The edit commands follow the focused widget, so the state of undo and redo comes from the
    // fake only while the body has the focus.
    ASSERT_NO_FATAL_FAILURE(focusBody(window));
    auto& fake = control(window);
    fake.statuses[orv::htmledit::cmdBold] = orv::htmledit::statusLatched;
    fake.statuses[orv::htmledit::cmdRedo] = orv::htmledit::statusSupported;
    fake.values[orv::htmledit::docFontSize] = 5;
    fake.values[orv::htmledit::docBlockFormats] = QStringList{QStringLiteral("Normale"), QStringLiteral("Titolo 1")};
    fake.values[orv::htmledit::docBlockFormat] = QStringLiteral("Titolo 1");
    // The values set above do nothing by themselves. This tells the window that the display has
    // changed, and the window then asks the control for each status and value.
    fake.changeDisplay();
    EXPECT_TRUE(window.BoldBtn->isChecked());
    EXPECT_FALSE(window.ItalicBtn->isChecked());
    // No status was set for undo, and the fake counts a command without one as enabled.
    EXPECT_TRUE(window.mnvcEditUndo->isEnabled());
    EXPECT_FALSE(window.mnvcEditRedo->isEnabled());
    EXPECT_EQ(window.edFontSizeBox->currentText(), QStringLiteral("5"));
    EXPECT_EQ(window.edStylesBox->currentText(), QStringLiteral("Titolo 1"));
    // Setting the combos ran nothing; the user's choice does.
    EXPECT_TRUE(fake.commands.empty());
    window.BoldBtn->click();
    ASSERT_EQ(fake.commands.size(), 1u);
    EXPECT_EQ(fake.commands.back().command, orv::htmledit::cmdBold);
}

TEST_F(EditorWindow, RemovingVerticalLinesKeepsTheQuotedText)
{
    TBFSMsg msg = editableMail();
    msg.HtmlBody = "<HTML><BODY><DIV>Risposta</DIV><BLOCKQUOTE><DIV>Citato</DIV></BLOCKQUOTE></BODY></HTML>";
    TFrmDHTMLEd window(1, 12, msg, 0, 0, &msg, 0, true, nullptr);
    // The quote's frame goes and its contents stay. An extra line with a non-breaking space takes
    // the place of the opening tag, so the reply and the quoted text remain visibly apart.
    window.mnvcEditRemoveVLines->trigger();
    EXPECT_TRUE(control(window).bodyHtml().contains(QStringLiteral("<DIV>Risposta</DIV><DIV>&nbsp;</DIV><DIV>Citato</DIV>")))
        << control(window).html.toStdString();
    EXPECT_TRUE(window.Modified);
}

TEST_F(EditorWindow, AnInsertedHtmlFileGetsItsImagesAndAMissingOneAnError)
{
    TBFSMsg msg = editableMail();
    TFrmDHTMLEd window(1, 12, msg, 0, 0, &msg, 0, true, nullptr);
    const std::filesystem::path folder = home.root() / "doc";
    std::filesystem::create_directories(folder);
    {
        std::ofstream f(folder / "firma.html", std::ios::binary);
        f << "<html><body><div>Firma</div><img src=\"logo.png\"><img src=\"/etc/x.png\"></body></html>";
    }
    // The page lies elsewhere than the inserted file, so "logo.png" is completed with the folder
    // of that file. "/etc/x.png" is a full path already and stays as written. Only the completed
    // one is listed among the inserted files.
    window.Inserts->InsertTextFile(folder / "firma.html");
    const QString html = control(window).html;
    EXPECT_TRUE(html.contains(QStringLiteral("src=\"file://") + QString::fromStdString((folder / "logo.png").string())))
        << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("src=\"/etc/x.png\""))) << html.toStdString();
    ASSERT_EQ(control(window).inserted.size(), 1u);
    EXPECT_EQ(control(window).inserted.front(), folder / "logo.png");
    const QString before = control(window).html;
    // A file that cannot be read leaves the body exactly as it was, and the one message names it
    // so that the user knows which file is meant.
    window.Inserts->InsertTextFile(folder / "manca.html");
    EXPECT_EQ(control(window).html, before);
    ASSERT_EQ(boxes.textsUtf8().size(), 1u);
    EXPECT_NE(boxes.textsUtf8().front().find("manca.html"), std::string::npos);
}

// The link is copied whole, whatever its letters: the repairs of a mailer's leftovers apply to the
// text as the page holds it, never to a copy squeezed into a code page.
TEST_F(EditorWindow, InTheViewerARightClickOnALinkedImageOffersItsUrl)
{
    TFrmDHTMLEd::MakeHtmlControl = nullptr;
    TBFSMsg msg = receivedMail();
    msg.ReadOnly = true;
    msg.CharSet = "UTF-8";
    // Written as a mailer that forgot to decode its quoted-printable HTML left it. The second
    // address holds a literal "&amp;" (written "&amp;amp;"), which the page has decoded once already.
    msg.HtmlBody = QStringLiteral(
        "<HTML><BODY style=\"margin:0\"><A href=3D\"http://esempio.it/offerta?a=3D1&amp;b=3D2\">"
        "<IMG style=\"display:block\" width=80 height=60 src=\"\"></A>"
        "<A href=\"https://пример.example/日本?q=日本&amp;amp;c=3D3\">"
        "<IMG style=\"display:block\" width=80 height=60 src=\"\"></A><DIV>Testo</DIV></BODY></HTML>")
                       .toUtf8()
                       .toStdString();
    TFrmDHTMLEd window(1, 12, msg, 0, 0, &msg, 0, true, nullptr);
    showActive(window);
    auto& page = dynamic_cast<orv::htmledit::WebEngineHtmlEditControl&>(*window.DHTMLEdit1);
    // The widget that takes the mouse is created by the web engine at its own time, so it is
    // awaited before the first click.
    ASSERT_TRUE(orv::test::waitUntil([&] { return page.inputWidget() != nullptr; }));
    // Right-clicks, as the user makes them: the menu comes with what the page found there.
    const auto rightClick = [&](QPoint at) {
        QTest::mouseClick(page.inputWidget(), Qt::RightButton, {}, at);
        return orv::test::waitUntil([&] { return window.PopupMenuDHTMLEd->isVisible(); });
    };
    // The body has no margin and the pictures are blocks 60 high, so the first covers 0 to 60, the
    // second 60 to 120, and the text follows below. The heights 20, 80 and 130 hit one of these
    // each.
    const struct {
        QPoint at;
        QString url;   // empty: on the text below the pictures there is no link
    } clicks[] = {{QPoint(20, 20), QStringLiteral("http://esempio.it/offerta?a=1&b=2")},
                  {QPoint(20, 80), QStringLiteral("https://пример.example/日本?q=日本&amp;c=3")},
                  {QPoint(20, 130), QString()}};
    for (const auto& click : clicks) {
        ASSERT_TRUE(rightClick(click.at)) << click.at.y();
        EXPECT_EQ(window.pmCopyUrl->isEnabled(), !click.url.isEmpty()) << click.at.y();
        EXPECT_FALSE(window.pmIndent->isEnabled());
        // Closed before the next click. Otherwise the wait in rightClick would be satisfied by the
        // menu that is still open, with the data of the earlier click.
        window.PopupMenuDHTMLEd->close();
        if (click.url.isEmpty())
            continue;
        // Emptied first, so that an address left from the click before cannot pass for the result
        // of this one.
        QApplication::clipboard()->clear();
        window.pmCopyUrl->trigger();
        EXPECT_EQ(QApplication::clipboard()->text(), click.url) << click.at.y();
    }
}

// --- Commands that ask through a dialog -----------------------------------------------------------

TEST_F(EditorWindow, TheParagraphDialogOpensOnThePressedButtonsAndRunsWhatChanged)
{
    TBFSMsg msg = editableMail();
    TFrmDHTMLEd window(1, 12, msg, 0, 0, &msg, 0, true, nullptr);
    ASSERT_NO_FATAL_FAILURE(focusBody(window));
    auto& fake = control(window);
    fake.statuses[orv::htmledit::cmdJustifyCenter] = orv::htmledit::statusLatched;
    fake.statuses[orv::htmledit::cmdUnorderList] = orv::htmledit::statusLatched;
    fake.changeDisplay();
    // The dialog opens on the state of the buttons, so the display must have reached them before
    // it is asked for. The recorded commands are then cleared, and only what the dialog runs is
    // counted.
    ASSERT_TRUE(window.UnorderListBtn->isChecked());
    fake.commands.clear();

    // Confirmed as it opened, the bulleted list stays: only the alignment runs again.
    bool shown = false;
    orv::test::whenModal<TFrmDlParagraph>([&](TFrmDlParagraph& d) {
        shown = true;
        // Position 1 is centred in the one box and the bulleted list in the other. The second
        // round picks position 2 in both, which means right aligned and no list.
        EXPECT_EQ(d.edAlign->ItemIndex(), 1);
        EXPECT_EQ(d.edElenchi->ItemIndex(), 1);
        d.btConferma->click();
    });
    window.mnvcFormatParagraph->trigger();
    ASSERT_TRUE(shown);
    ASSERT_EQ(fake.commands.size(), 1u);
    EXPECT_EQ(fake.commands[0].command, orv::htmledit::cmdJustifyCenter);

    // Right and no list: the pressed list's own command switches it off.
    fake.commands.clear();
    orv::test::whenModal<TFrmDlParagraph>([](TFrmDlParagraph& d) {
        d.edAlign->SetItemIndex(2);
        d.edElenchi->SetItemIndex(2);
        d.btConferma->click();
    });
    window.mnvcFormatParagraph->trigger();
    // The alignment comes first and the list second. A list command works as a switch, so running
    // it for a list that had not changed would remove it. That is why it runs only when the choice
    // differs from the button.
    ASSERT_EQ(fake.commands.size(), 2u);
    EXPECT_EQ(fake.commands[0].command, orv::htmledit::cmdJustifyRight);
    EXPECT_EQ(fake.commands[1].command, orv::htmledit::cmdUnorderList);
    for (const auto& c : fake.commands)
        EXPECT_EQ(c.option, orv::htmledit::execDontPrompt);

    // Cancelled: nothing runs.
    fake.commands.clear();
    orv::test::whenModal<TFrmDlParagraph>([](TFrmDlParagraph& d) { d.btAnnulla->click(); });
    window.mnvcFormatParagraph->trigger();
    EXPECT_TRUE(fake.commands.empty());
}

TEST_F(EditorWindow, TheColourDialogStartsFromThePageAndTheCommandGetsRRGGBB)
{
    TBFSMsg msg = editableMail();
    TFrmDHTMLEd window(1, 12, msg, 0, 0, &msg, 0, true, nullptr);
    auto& fake = control(window);
    fake.values[orv::htmledit::cmdGetForeColor] = QStringLiteral("#1a2b3c");
    QColor preset;
    orv::test::whenModal<QColorDialog>([&](QColorDialog& d) {
        // The starting colour is taken before a new one is set, as this is the only moment at
        // which it can be seen.
        preset = d.currentColor();
        d.setCurrentColor(QColor(0xC0, 0x10, 0x0A));
        d.accept();
    });
    window.mnvcFormatColor->trigger();
    EXPECT_EQ(preset, QColor(0x1A, 0x2B, 0x3C));
    ASSERT_EQ(fake.commands.size(), 1u);
    EXPECT_EQ(fake.commands[0].command, orv::htmledit::cmdSetForeColor);
    // Red comes first and there is no leading "#". Each part has two digits, so 0A keeps its zero:
    // C0, 10 and 0A give C0100A. The background below is stored with the "#".
    EXPECT_EQ(fake.commands[0].input.toString(), QStringLiteral("C0100A"));

    // The page's background: the dialog starts from it and the page takes the choice.
    fake.background = QStringLiteral("#FFFFF0");
    orv::test::whenModal<QColorDialog>([&](QColorDialog& d) {
        preset = d.currentColor();
        d.setCurrentColor(QColor(0x00, 0x80, 0x40));
        d.accept();
    });
    // The background is a property of the page and not a command, so the result is read from the
    // fake's field and Modified is checked in place of a recorded command.
    window.mnvcFormatBgColor->trigger();
    EXPECT_EQ(preset, QColor(0xFF, 0xFF, 0xF0));
    EXPECT_EQ(fake.background, QStringLiteral("#008040"));
    EXPECT_TRUE(window.Modified);

    // A cancelled dialog changes nothing.
    fake.commands.clear();
    orv::test::whenModal<QColorDialog>([](QColorDialog& d) { d.reject(); });
    window.mnvcFormatColor->trigger();
    EXPECT_TRUE(fake.commands.empty());
}

TEST_F(EditorWindow, ABackgroundPictureIsRecordedAndShownAsAFileUrl)
{
    TBFSMsg msg = editableMail();
    TFrmDHTMLEd window(1, 12, msg, 0, 0, &msg, 0, true, nullptr);
    // The name holds a space on purpose. The record keeps the path as it is on the disk, while the
    // address given to the page must carry it as %20.
    const std::filesystem::path picture = home.root() / "sfondo carta.png";
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::white);
    ASSERT_TRUE(image.save(QString::fromStdString(picture.string())));
    orv::test::whenModal<TFrmBgImmagine>([&](TFrmBgImmagine& d) {
        EXPECT_TRUE(d.edFileName->text().isEmpty());
        d.edFileName->setText(QString::fromStdString(picture.string()));
        d.btConferma->click();
    });
    window.mnvcFormatBgImage->trigger();
    EXPECT_EQ(window.BackgroundImage, picture.string());
    EXPECT_EQ(control(window).bodyBackgroundUrl,
              QStringLiteral("file://") + QString::fromStdString((home.root() / "sfondo%20carta.png").string()));
    // The picture is listed with the inserted files under its disk path, not under its address.
    // The size is checked first because front on an empty list is undefined.
    ASSERT_EQ(control(window).inserted.size(), 1u);
    EXPECT_EQ(control(window).inserted.front(), picture);
    EXPECT_TRUE(window.Modified);

    // An empty name takes the picture away; the dialog shows the one in use.
    orv::test::whenModal<TFrmBgImmagine>([&](TFrmBgImmagine& d) {
        EXPECT_EQ(d.edFileName->text(), QString::fromStdString(picture.string()));
        d.edFileName->clear();
        d.btConferma->click();
    });
    // The second opening shows the stored path again, and confirming an empty field clears both
    // the record and the address on the page. Clearing one alone would leave the two in
    // disagreement.
    window.mnvcFormatBgImage->trigger();
    EXPECT_TRUE(window.BackgroundImage.empty());
    EXPECT_TRUE(control(window).bodyBackgroundUrl.isEmpty());
}

TEST_F(EditorWindow, TypedHtmlIsInsertedWithoutItsScripts)
{
    TBFSMsg msg = editableMail();
    TFrmDHTMLEd window(1, 12, msg, 0, 0, &msg, 0, true, nullptr);
    orv::test::whenModal<TFrmDlInsertTextHTML>([](TFrmDlInsertTextHTML& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Inserisci testo HTML"));
        // The script sits inside the inserted block, between text that has to stay, so removing it
        // must not take the rest of the block along.
        d.edHTML->setPlainText(QStringLiteral("<div>Saluti <b>cordiali</b><script>alert(1)</script></div>"));
        d.edRemoveTagScript->setChecked(true);
        d.btConferma->click();
    });
    window.mnvcInsertTextHTML->trigger();
    const QString body = control(window).bodyHtml();
    EXPECT_TRUE(body.contains(QStringLiteral("cordiali"))) << body.toStdString();
    EXPECT_FALSE(body.contains(QStringLiteral("script"), Qt::CaseInsensitive)) << body.toStdString();
    EXPECT_TRUE(window.Modified);

    // Cancelled: the body stays as it was.
    const QString before = control(window).html;
    orv::test::whenModal<TFrmDlInsertTextHTML>([](TFrmDlInsertTextHTML& d) {
        d.edHTML->setPlainText(QStringLiteral("<div>altro</div>"));
        d.btAnnulla->click();
    });
    window.mnvcInsertTextHTML->trigger();
    EXPECT_EQ(control(window).html, before);
}

TEST_F(EditorWindow, InTheViewerTheHyperlinkItemOnlyShowsTheTarget)
{
    TBFSMsg msg = receivedMail();
    msg.ReadOnly = true;
    msg.HtmlBody = "<HTML><BODY><A HREF=\"http://esempio.it/listino?a=1&amp;b=2\">listino</A></BODY></HTML>";
    TFrmDHTMLEd window(1, 12, msg, 0, 0, &msg, 0, true, nullptr);
    auto& fake = control(window);
    // The fake gives back as selection what a test puts here. The target is written with the 3D
    // left over from quoted-printable and with &amp;; the dialog must show it repaired and decoded
    // once, as a=1&b=2.
    fake.selection = QStringLiteral("<A href=3D\"http://esempio.it/listino?a=1&amp;b=2\">listino</A>");
    QString shown;
    orv::test::whenModal<TFrmDlInsertTextHTML>([&](TFrmDlInsertTextHTML& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Collegamento ipertestuale"));
        EXPECT_TRUE(d.edHTML->isReadOnly());
        // With nothing to confirm, the one button left is the cancel button, now labelled
        // "Chiudi". The same dialog class serves for typing HTML, so these settings have to be
        // made for each use.
        EXPECT_FALSE(d.btConferma->isVisibleTo(&d));
        EXPECT_FALSE(d.edRemoveTagScript->isVisibleTo(&d));
        EXPECT_EQ(d.btAnnulla->text(), QStringLiteral("Chiudi"));
        shown = d.edHTML->toPlainText();
        d.btAnnulla->click();
    });
    window.Inserts->mnvcEditHyperlinkClick();
    EXPECT_EQ(shown, QStringLiteral("http://esempio.it/listino?a=1&b=2"));
    // Nothing was run on the page, nothing remote let in.
    EXPECT_TRUE(fake.commands.empty());
    EXPECT_FALSE(fake.remote);
}

TEST_F(EditorWindow, TheRawViewShowsTheSourceInAWindowOfItsOwn)
{
    TBFSMsg msg = receivedMail();
    msg.ReadOnly = true;
    TFrmDHTMLEd window(1, 12, msg, 0, 0, &msg, 0, true, nullptr);
    showActive(window);
    // The handler writes to this variable and may still run after the trigger has returned. The
    // wait at the end therefore also keeps the handler from outliving it.
    bool seen = false;
    orv::test::whenModal<TFrmViewRawEMail>([&](TFrmViewRawEMail& raw) {
        seen = true;
        EXPECT_EQ(raw.parentWidget(), nullptr);
        EXPECT_TRUE(raw.edMsg->isReadOnly());
        EXPECT_TRUE(raw.edMsg->toPlainText().contains(QStringLiteral("Subject: Preventivo")));
        EXPECT_TRUE(raw.edMsg->toPlainText().contains(QStringLiteral("in allegato il preventivo.")));
        // Esc is the window's shortcut: it takes effect once the window has the keyboard.
        showActive(raw);
        QTest::keyClick(&raw, Qt::Key_Escape);
    });
    window.mnvcViewRawEMail->trigger();
    // The viewer is left to the user: the command does not wait for it.
    EXPECT_TRUE(orv::test::waitUntil([&] { return seen && !QApplication::activeModalWidget(); }));
    EXPECT_TRUE(window.isVisible());
}

TEST_F(EditorWindow, TheFormatChangeSavedAsDefaultWritesTheLocalSetting)
{
    TBFSMsg msg = editableMail();
    TFrmDHTMLEd window(1, 12, msg, 0, 0, &msg, 0, true, nullptr);
    // Reads the settings file anew on each call, so both checks see what was really stored and not
    // a value kept from before.
    const auto stored = [] {
        return LocalIniFile().ReadString(TLocalIniFile::SectionParametri, "EmailTextFormat", "");
    };
    orv::test::whenModal<TFrmChangeTextFormat>([](TFrmChangeTextFormat& d) {
        EXPECT_TRUE(d.edSaveAsDefault->isVisible());
        d.edSaveAsDefault->setChecked(true);
        d.btConferma->click();
    });
    window.mnvcFormatText->trigger();
    EXPECT_EQ(stored(), "T");
    // The choice must reach the file and the setting in memory. With only the first, the next
    // message opened in this run would still use the old format.
    EXPECT_TRUE(ParametriLocali.EmailTextFormatPlain);

    orv::test::whenModal<TFrmChangeTextFormat>([](TFrmChangeTextFormat& d) {
        EXPECT_EQ(d.lbMsg1->text(), QStringLiteral("Si è scelto il testo del messaggio in formato HTML."));
        d.edSaveAsDefault->setChecked(true);
        d.btConferma->click();
    });
    window.mnvcFormatHTML->trigger();
    EXPECT_EQ(stored(), "H");
    // The fixture does not restore this setting. The test ends with it false, after the second
    // change, and a new step added here should leave it so.
    EXPECT_FALSE(ParametriLocali.EmailTextFormatPlain);
    EXPECT_TRUE(window.DHTMLEdToolBar->isVisibleTo(&window));
}

TEST_F(EditorWindow, ATemplateNeverOffersToSaveTheFormatAsDefault)
{
    TBFSMsg msg;
    msg.MsgTipo = "P";
    msg.MsgRawBody = "MIME-Version: 1.0\r\nContent-Type: text/html\r\n\r\n<html><body><div>Testo</div></body></html>\r\n";
    TFrmDHTMLEd window(1, 0, msg, 1, 0, &msg, 0, true, nullptr);
    orv::test::whenModal<TFrmChangeTextFormat>([](TFrmChangeTextFormat& d) {
        EXPECT_FALSE(d.edSaveAsDefault->isVisible());
        EXPECT_FALSE(d.edSaveAsDefault->isChecked());
        d.btConferma->click();
    });
    window.mnvcFormatText->trigger();
    // The default "-" can only come back if the key is missing. An empty default could not be told
    // from a key stored empty.
    EXPECT_EQ(LocalIniFile().ReadString(TLocalIniFile::SectionParametri, "EmailTextFormat", "-"), "-");
}

TEST_F(EditorWindow, ATextFileChosenInTheFileDialogGoesInInThePlainTextFont)
{
    TBFSMsg msg = editableMail();
    TFrmDHTMLEd window(1, 12, msg, 0, 0, &msg, 0, true, nullptr);
    const std::filesystem::path file = home.root() / "appunti.txt";
    {
        std::ofstream out(file, std::ios::binary);
        out << "Riga uno\r\nRiga <due> & tre\r\n";
    }
    // Handles the file dialog, which blocks the trigger until it is closed. The second filter must
    // be selected, because the files offered first are HTML ones. value gives an empty string for
    // a missing entry, so a short list fails the checks without a crash.
    orv::test::whenModal<QFileDialog>([&](QFileDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Inserisci testo da file"));
        // An HTML message offers HTML files first, then text files.
        EXPECT_EQ(d.nameFilters().size(), 2);
        d.selectNameFilter(d.nameFilters().value(1));
        orv::test::acceptFile(d, QString::fromStdString(file.string()));
    });
    window.mnvcInsertTextFile->trigger();
    const QString body = control(window).bodyHtml();
    EXPECT_TRUE(body.contains(QStringLiteral("Riga uno"))) << body.toStdString();
    // A text file is not HTML, so its special characters are escaped on the way in. Without that
    // "<due>" would vanish from the page as an unknown tag.
    EXPECT_TRUE(body.contains(QStringLiteral("Riga &lt;due&gt; &amp; tre"))) << body.toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral("FACE=\"Courier New\""))) << body.toStdString();
    EXPECT_TRUE(window.Modified);
    EXPECT_EQ(boxes.count(), 0u);
}

// Find, font and picture use the control's own dialogs: the items ask the control to prompt.
TEST_F(EditorWindow, FindFontAndPictureLetTheControlAsk)
{
    TBFSMsg msg = editableMail();
    TFrmDHTMLEd window(1, 12, msg, 0, 0, &msg, 0, true, nullptr);
    auto& fake = control(window);
    for (const auto& [item, command] : {std::pair{window.mnvcEditFind, orv::htmledit::cmdFind},
                                        std::pair{window.mnvcFormatFont, orv::htmledit::cmdFont},
                                        std::pair{window.mnvcInsertImage, orv::htmledit::cmdImage}}) {
        // Cleared for each item, so the count of one and the first entry below belong to the item
        // just triggered.
        fake.commands.clear();
        // A disabled action ignores trigger, and the failure would then look like a lost command.
        // Checking this first names the real reason.
        ASSERT_TRUE(item->isEnabled()) << item->objectName().toStdString();
        item->trigger();
        ASSERT_EQ(fake.commands.size(), 1u) << item->objectName().toStdString();
        EXPECT_EQ(fake.commands[0].command, command);
        EXPECT_EQ(fake.commands[0].option, orv::htmledit::execPrompt);
    }
}

// An inserted HTML file is turned from the charset its META names into the message's; a name no
// table knows is read as ISO-8859-1. Byte A4 is the euro sign in ISO-8859-15, the currency sign in
// ISO-8859-1.
struct MetaCharsetRow {
    const char* name;
    const char* meta;
    const char16_t* expected;
};

class EditorMetaCharset : public EditorWindow, public ::testing::WithParamInterface<MetaCharsetRow> {};

TEST_P(EditorMetaCharset, InsertedHtmlIsReadInItsMetaCharset)
{
    TBFSMsg msg = editableMail();
    msg.CharSet = "UTF-8";
    TFrmDHTMLEd window(1, 12, msg, 0, 0, &msg, 0, true, nullptr);
    // The charset of the message must still be UTF-8 after opening; it is the one the inserted
    // text is turned into.
    ASSERT_EQ(window.EditMsg.CharSet, "UTF-8");
    const std::filesystem::path file = home.root() / "prezzi.html";
    {
        // Binary mode and the escaped byte put a bare A4 into the file, whatever the encoding of
        // this source. The escape takes in as many hex digits as follow it, and it ends here
        // because "<" is none. A letter from a to f right after it would become part of it.
        std::ofstream out(file, std::ios::binary);
        out << "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=" << GetParam().meta
            << "\"></head><body><div>Prezzo 10 \xA4</div></body></html>";
    }
    window.Inserts->InsertTextFile(file);
    // A charset name that is not known is handled without bothering the user, so no message box
    // may appear in either case.
    EXPECT_EQ(boxes.count(), 0u) << ::testing::PrintToString(boxes.textsUtf8());
    const QString body = control(window).bodyHtml();
    EXPECT_TRUE(body.contains(QStringLiteral("Prezzo 10 ") + QString::fromUtf16(GetParam().expected)))
        << body.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Meta, EditorMetaCharset,
                         ::testing::Values(MetaCharsetRow{"known", "ISO-8859-15", u"\u20AC"},
                                           MetaCharsetRow{"unknown", "x-sconosciuto", u"\u00A4"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
