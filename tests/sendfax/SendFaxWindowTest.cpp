// The send-fax window on the test database and the stand-in messaging server: its start-up (login,
// lines), its OK and its end, driven as a user drives it.
#include "FormSendFax.h"

#include "AppExceptionHandler.h"
#include "AppInfo.h"
#include "AppServices.h"
#include "CurrentUser.h"
#include "FormDlLogin.h"
#include "InstancePipe.h"
#include "MessageBoxRecorder.h"
#include "SendFaxMain.h"
#include "ServerFixture.h"
#include "SqlLiterals.h"
#include "TempHome.h"
#include "WindowCheck.h"
#include "WindowDriving.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using Kind = orv::sim::SimAnswer::Kind;

// Builds one scripted reply for the simulated server; without a text, the answer keeps the text it
// has by default.
orv::sim::SimScript simAnswer(Kind kind, const char* text = nullptr)
{
    orv::sim::SimScript s;
    s.answer.kind = kind;
    if (text)
        s.answer.text = AnsiString(text);
    return s;
}

// An office with four fax lines: "Verdi" (the default line, its outbox open to Giulia), "Bianchi"
// (no outbox), "Senza cartella" (no folder) and "Studio Rossi" (Giulia may not create on it).
class SendFaxWindow : public ServerFixture {
protected:
    void SetUp() override
    {
        // Folders of type 'O' are the outboxes, tied to their parent by IDParent: 14 belongs to
        // Rossi (11) and 31 to Verdi (30). Bianchi (20) has none, which is what keeps its line
        // from an ordinary user.
        db.exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo) VALUES (11, 'Rossi', 0, 'C'), "
                "(14, 'Posta in uscita', 11, 'O'), (20, 'Bianchi', 0, 'C'), (30, 'Verdi', 0, 'C'), "
                "(31, 'Posta in uscita', 30, 'O')");
        db.exec("INSERT INTO IndirizziFax (ID, IDCartella, Organization, Fax, RapportoInvioFax, StampaFaxInviato, "
                "Predefinito) VALUES (3, 11, 'Studio Rossi', '0612345', 'S', 's', ' '), "
                "(4, 20, 'Bianchi', '0699', ' ', ' ', ' '), (5, 30, 'Verdi', '0655', ' ', 'S', 'S'), "
                "(6, 0, 'Senza cartella', '0600', ' ', ' ', ' ')");
        db.exec("INSERT INTO Utenti (ID, Nome, Password, LumaqActive) VALUES (4, 'Giulia Bianchi', '', 'S'), "
                "(5, 'Mario Rossi', '', ' ')");
        // The encoded password goes into a quoted SQL literal, so it is escaped first.
        db.exec("UPDATE Utenti SET Password = '" + EscapeSqlText(EncodeUserPassword("segreta", "Mercurio")) +
                "' WHERE ID = 0");
        // Giulia (4) may create in both outboxes, 31 and 14. Mario (5) has a row only for folder
        // 11, without creation, so he ends up with no line at all.
        db.exec("INSERT INTO PermessiCartelle (ID, IDUtente, IDCartella, Lettura, Creazione) VALUES "
                "(1, 4, 31, 'S', 'S'), (2, 4, 14, 'S', 'S'), (3, 5, 11, 'S', ' ')");
        db.exec("INSERT INTO PermessiAccount (IDPermessiCartelle, TipoAccount, IDAccount, Lettura, Creazione) "
                "VALUES (2, 'F', 3, 'S', ' ')");
        db.exec("UPDATE Sistema SET LastID_Fax = 100, LastID_Msg = 200");
        orv::test::writeMachineAccount(home, db.settings());
        InitIniFileName();
        ParametriLocali.DatabaseHost = db.settings().host;
        ParametriLocali.DatabaseName = db.name();
        // The login state is global to the process; a user left by an earlier test would otherwise
        // still count as logged in here.
        CurrUserID.clear();
        CurrUserName.clear();
        CurrUserIsAdmin = false;
        CurrUserHasPermRows = false;
        FatalErrorShown = false;
        orv::app::setApplicationTitle("BXSendFax");
        folder = home.root() / "spool";
        fs::create_directories(folder);
        spool = folder / "FAX0000.PSD";
        orv::test::writeFile(spool, "%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%Page: 1 1\nshowpage\n%%EOF\n");
    }
    void TearDown() override
    {
        // Puts the process counter back only if this test replaced it; otherwise m_previousCounter
        // is empty and would overwrite the real one.
        if (m_counterSet)
            orv::pipe::setProcessCounter(m_previousCounter);
        FatalErrorShown = false;
        orv::app::setApplicationTitle("Orvanto");
        DisconnectDatabase(SharedMySQLClientSlot());
    }

    // Whether a main program runs, for the hand-off.
    void mainProgramsRunning(int count)
    {
        // setProcessCounter returns the counter it replaces. Only the first one is kept, since on
        // a second call the returned value would be this fixture's own lambda and not the one
        // TearDown must restore.
        auto previous = orv::pipe::setProcessCounter([count](const std::string&, int) { return count; });
        if (!m_counterSet)
            m_previousCounter = std::move(previous);
        m_counterSet = true;
    }

    // The window as the program opens it, started with the user of a running main program.
    std::unique_ptr<TFrmSendFax> openAs(int userID)
    {
        // A count of one makes the window look for a running main program, and the pipe server
        // below answers with userID. The server is local, so InitSendFax has to run before this
        // function returns.
        mainProgramsRunning(1);
        TPipeServer server(nullptr, [](const AnsiString&) {}, [userID] { return userID; });
        EXPECT_TRUE(server.start());
        auto w = std::make_unique<TFrmSendFax>(QStringLiteral("Offerta Rossi"), spool.string(), 1);
        w->show();
        w->InitSendFax();
        return w;
    }

    static QStringList lines(const TFrmSendFax& w)
    {
        QStringList items;
        for (int i = 0; i < w.edLineaFax->count(); ++i)
            items << w.edLineaFax->itemText(i);
        return items;
    }

    // Goes through the edit field and the button, as a user would, so the window's own handling of
    // a new number runs too.
    static void addNumber(TFrmSendFax& w, const char* number)
    {
        w.edFaxNumber->setText(QString::fromLatin1(number));
        w.btAddFaxNumber->click();
    }

    // Members are destroyed in reverse order: scoped goes before the services it refers to, and
    // the temporary home goes last.
    orv::test::TempHome home;
    orv::test::MessageBoxRecorder boxes;
    orv::services::AppServices services;
    orv::services::ScopedAppServices scoped{services};
    fs::path folder, spool;

private:
    orv::pipe::ProcessCounter m_previousCounter;
    bool m_counterSet = false;
};

TEST_F(SendFaxWindow, HandOffLogsInWithoutDialogReadsTheCaseLinkAndOffersOnlyTheLinesOfTheUser)
{
    auto w = openAs(4);
    EXPECT_EQ(CurrUserID, "4");
    EXPECT_TRUE(w->LumaqActive);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("BXSendFax 1.8.3 D - Utente: Giulia Bianchi"));
    EXPECT_EQ(w->lbNomeDoc->text(), QStringLiteral("Offerta Rossi"));
    EXPECT_EQ(w->lbNumPages->text(), QStringLiteral("1"));
    // Bianchi has no outbox and "Senza cartella" no folder: left out without a word.
    EXPECT_EQ(lines(*w), (QStringList{QStringLiteral("Verdi - 0655")}));
    EXPECT_EQ(boxes.count(), 0u) << ::testing::PrintToString(boxes.textsUtf8());
    EXPECT_TRUE(w->btConferma->isEnabled());
}

TEST_F(SendFaxWindow, TheAdministratorSeesEveryLineAndAChosenLineSetsBothFlags)
{
    auto w = openAs(0);
    EXPECT_FALSE(w->LumaqActive);
    // The default line comes first although its ID is 5; the other three follow in order of name,
    // not of ID.
    EXPECT_EQ(lines(*w), (QStringList{QStringLiteral("Verdi - 0655"), QStringLiteral("Bianchi - 0699"),
                                      QStringLiteral("Senza cartella - 0600"), QStringLiteral("Studio Rossi - 0612345")}));
    // The first line is applied at start, the dialog still unchanged.
    EXPECT_FALSE(w->edRapportoInvioFax->isChecked());
    EXPECT_TRUE(w->edStampaFaxInviato->isChecked());
    EXPECT_FALSE(w->Modified);

    // setCurrentIndex does not emit Qt's activated signal, which is kept for a choice by the user,
    // so the handler is called directly. Index 3 is Studio Rossi, with flags 'S' and 's'.
    w->edLineaFax->setCurrentIndex(3);
    w->edLineaFaxClick();
    // 'S' is on; any other letter, 's' included, is off.
    EXPECT_TRUE(w->edRapportoInvioFax->isChecked());
    EXPECT_FALSE(w->edStampaFaxInviato->isChecked());
    EXPECT_TRUE(w->Modified);
}

TEST_F(SendFaxWindow, PassesTheWindowCheck)
{
    auto w = openAs(0);
    EXPECT_TRUE(orv::test::passesWindowCheck(
        *w, {.firstFocus = QStringLiteral("edFaxNumber"), .defaultButton = QStringLiteral("btAddFaxNumber")}));
}

TEST_F(SendFaxWindow, WithoutANoPasswordLoginAnOrdinaryUserPassesAndTheAdministratorStillNeedsHis)
{
    db.exec("UPDATE Sistema SET NoPasswdLoginSendFax = 'S'");
    // Mario gets a password that the test never types, so his login can pass only through the
    // setting above.
    db.exec("UPDATE Utenti SET Password = '" + EscapeSqlText(EncodeUserPassword("altra", "Mercurio")) + "' WHERE ID = 5");
    mainProgramsRunning(0);
    bool adminRefused = false;
    // Registered before InitSendFax, because the modal login blocks that call until this callback
    // ends it. The administrator is tried first with no password typed; the dialog must stay open,
    // so the same callback can go on with Mario. If no dialog came up, adminRefused would stay
    // false and the test would fail.
    orv::test::whenModal<TFrmDlLogin>([&](TFrmDlLogin& d) {
        d.edUtente->setCurrentIndex(d.edUtente->findText(QStringLiteral("Amministratore")));
        d.btConferma->click();
        adminRefused = d.isVisible() && boxes.lastText() == "Password non corretta.";
        d.edUtente->setCurrentIndex(d.edUtente->findText(QStringLiteral("Mario Rossi")));
        d.btConferma->click();
    });
    TFrmSendFax w(QStringLiteral("Offerta"), spool.string(), 1);
    w.show();
    w.InitSendFax();
    EXPECT_TRUE(adminRefused);
    EXPECT_EQ(CurrUserID, "5");
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("BXSendFax 1.8.3 D - Utente: Mario Rossi"));
    // Mario may create on no outbox.
    EXPECT_EQ(w.edLineaFax->count(), 0);
}

TEST_F(SendFaxWindow, ACancelledLoginClosesTheWindowAndDeletesTheSpoolFile)
{
    mainProgramsRunning(0);
    // The callback must be in place before InitSendFax opens the login, or nothing would press the
    // cancel button.
    orv::test::whenModal<TFrmDlLogin>([](TFrmDlLogin& d) { d.btAnnulla->click(); });
    {
        // The inner block destroys the window before the spool file is looked for, since the file
        // is only expected to be gone once the window is.
        TFrmSendFax w(QStringLiteral("Offerta"), spool.string(), 1);
        w.show();
        w.InitSendFax();
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(boxes.count(), 0u);
    }
    EXPECT_FALSE(fs::exists(spool));
}

TEST_F(SendFaxWindow, AnotherDatabaseVersionEndsTheProgramWithALogLine)
{
    db.exec("UPDATE Sistema SET VersioneDBServer = '1.8.2'");
    // This test goes through RunSendFax, the program's own entry, so the server address, port and
    // database name are given in an ini file.
    orv::test::writeFile(home.etc() / "Orvanto.ini",
                         "[ParametriGenerali]\r\nServerAddr=" + db.settings().host + "\r\nOrvantoSocketPort=" +
                             std::to_string(sim.port()) + "\r\nOrvantoNomeDB=" + db.name() + "\r\n");
    // The stored server version 1.8.2 differs from the expected 1.8.3, so the run must end with
    // code 1, one box and the same text in the log.
    EXPECT_EQ(RunSendFax({"Offerta", spool.string(), 1}), 1);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.lastText(), "Versione del database lato server (1.8.2) differente da quella prevista (1.8.3): "
                                "impossibile continuare.");
    const std::string log = orv::test::readFile(home.stateHome() / "Orvanto" / "OrvantoLogErr.txt");
    EXPECT_NE(log.find("BXSendFax (Versione 1.8.3 D) Versione del database lato server (1.8.2)"), std::string::npos)
        << log;
}

TEST_F(SendFaxWindow, OkWithoutALineAsksForOneAndStays)
{
    // Mario has no line to choose, so with a number already entered the line is the one thing
    // missing. The empty request list shows that the check comes before any sending.
    auto w = openAs(5);
    addNumber(*w, "0611");
    w->btConferma->click();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(boxes.lastText(), "Selezionare una linea fax valida.");
    EXPECT_EQ(QApplication::focusWidget(), w->edLineaFax);
    EXPECT_TRUE(sim.requests("FAXJOB_NEW").empty());
}

TEST_F(SendFaxWindow, OkSendsOneJobPerNumberOnItsOwnConnectionAndTheSpoolFileGoesWithTheWindow)
{
    auto w = openAs(0);
    addNumber(*w, "0611");
    addNumber(*w, "0622");
    w->btConferma->click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(boxes.count(), 0u) << ::testing::PrintToString(boxes.textsUtf8());
    const auto jobs = sim.requests("FAXJOB_NEW");
    // One request for each number, 0611 and 0622; the window is already hidden by now, but its
    // object still exists and can be examined.
    ASSERT_EQ(jobs.size(), 2u);
    // The default line, Verdi (5), with its print flag.
    EXPECT_EQ(jobs[0].param(5), 5);
    // Hiding the window does not close its connection; this must be read before reset destroys the
    // object.
    EXPECT_TRUE(w->Connection().isConnected());
    EXPECT_EQ(w->MainDoc.Kind, 2);
    // Destroying the window, not pressing OK, is the step after which the spool file must be gone.
    w.reset();
    EXPECT_FALSE(fs::exists(spool));
}

TEST_F(SendFaxWindow, ASpoolFileDeletedBeforeOkIsToldAndNothingIsSent)
{
    auto w = openAs(0);
    addNumber(*w, "0611");
    // The file is there when the window opens and goes only afterwards, so the loss has to be
    // noticed at OK. The window then closes, as there is nothing left to send.
    fs::remove(spool);
    w->btConferma->click();
    EXPECT_EQ(boxes.lastText(), "File di spooling inesistente: impossibile inviare il fax.");
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(sim.requests("FAXJOB_NEW").empty());
}

TEST_F(SendFaxWindow, EveryRefusedNumberGetsItsOwnBox)
{
    // The three answers are used in the order they were queued: 0611 is refused, 0622 accepted and
    // 0633 refused. A refusal must therefore not stop the numbers after it, and the two boxes
    // appear in the order of the numbers.
    sim.scriptOnce("FAXJOB_NEW", simAnswer(Kind::Error, "Numero occupato"));
    sim.scriptOnce("FAXJOB_NEW", simAnswer(Kind::Ok));
    sim.scriptOnce("FAXJOB_NEW", simAnswer(Kind::Error, "Linea guasta"));
    auto w = openAs(0);
    addNumber(*w, "0611");
    addNumber(*w, "0622");
    addNumber(*w, "0633");
    w->btConferma->click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(boxes.textsUtf8(),
              (std::vector<std::string>{"Fax per 0611:\r\nNumero occupato", "Fax per 0633:\r\nLinea guasta"}));
}

} // namespace
