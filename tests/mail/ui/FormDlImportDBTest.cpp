/*
 * Drives the dialog that imports a mail archive from another server by pressing its real buttons
 * against two test databases. The fixture gives the destination one folder and the source one
 * folder with fifteen messages, then builds the dialog on the destination folder. A test types in
 * the source, queues replies for the message boxes and clicks start. That click returns once the
 * run is over, so the checks on boxes, window state and destination rows can follow it directly.
 */
#include "FormDlImportDB.h"

#include "DialogChecks.h"
#include "FatalErrorRecorder.h"
#include "MessageBoxRecorder.h"
#include "ServerFixture.h"
#include "TempHome.h"
#include "WindowCheck.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

using namespace orv::test::maildialogs;
using orv::test::MessageBoxRecorder;

namespace {

// This installation (the fixture's database and server) and another one to import from.
class ArchiveDialog : public ServerFixture {
protected:
    void SetUp() override
    {
        orv::test::writeMachineAccount(home, srcDb.settings());
        conn = orv::test::connectClient(db);
        // The row names its own ID, so the LastID values are set by hand to stay above it, for
        // example 10 for folders against ID 1.
        db.exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES (1, 'Archivio', 0, ' ', '9');"
                "UPDATE Sistema SET LastID_Cartelle = 10, LastID_Msg = 100");
        // The source folder has ID 1 too, like 'Archivio' in the destination, so a copy has to be
        // looked up by name and parent, not by its source ID.
        srcDb.exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES (1, 'Vecchia posta', 0, ' ', '9')");
        std::string values;
        // Builds one INSERT list, with no comma before the first row: "(1, 1, 'S', 'testo'), (2,
        // 1, ...". The stop test needs more than ten messages, because the run pauses at every
        // tenth.
        for (int i = 1; i <= 15; ++i)
            values += std::string(values.empty() ? "" : ", ") + "(" + std::to_string(i) + ", 1, 'S', 'testo')";
        srcDb.exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, Attachments) VALUES " + values);
        // The 1 is the ID of 'Archivio'. The path is passed separately as text, which the label
        // and the questions show. The fixture keeps ownership of the client.
        dialog = std::make_unique<TFrmDlImportDB>(1, nullptr, "Studio\\Archivio", conn.get());
    }

    void type(const QString& address, const QString& port, const QString& name)
    {
        dialog->edSrvAddressSrc->setText(address);
        dialog->edSrvPortSrc->setText(port);
        dialog->edNomeDBSrc->setText(name);
    }

    QString sourcePort() const { return QString::number(srcSim.port()); }
    QString sourceName() const { return QString::fromStdString(srcDb.name()); }

    // Members are destroyed in reverse order, so the dialog goes before the client it was given.
    // srcSim is built from srcDb and must stay declared below it.
    orv::test::TempHome home;
    orv::test::TestDatabase srcDb;
    orv::sim::OrvSrvSim srcSim{simDatabase(srcDb)};
    std::unique_ptr<TMySQLClient> conn;
    MessageBoxRecorder boxes;
    std::unique_ptr<TFrmDlImportDB> dialog;
};

TEST_F(ArchiveDialog, PassesTheWindowCheck)
{
    showActive(*dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Importa archivi"));
    EXPECT_EQ(dialog->lbCartellaDestRoot->text(), QStringLiteral("Studio\\Archivio"));
    EXPECT_FALSE(dialog->btAnnullaImport->isVisible());
    EXPECT_TRUE(orv::test::passesWindowCheck(*dialog, {.firstFocus = QStringLiteral("edSrvAddressSrc"),
                                                       .defaultButton = QStringLiteral("btAvviaImport")}));
}

// One source entry and the reaction expected to it. An empty focus means that the focus is not
// checked.
struct RefusalCase {
    const char* name;
    const char* address;
    const char* port;       // "<same>": this installation's server; "<closed>": nothing listens
    const char* dbName;
    const char* text;       // the start of the error shown
    const char* focus;
};

class ArchiveDialogRefusals : public ArchiveDialog, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ArchiveDialogRefusals, StopBeforeAnythingIsWritten)
{
    const RefusalCase& c = GetParam();
    showActive(*dialog);
    QString port = QString::fromUtf8(c.port);
    // The marks are resolved here because the table of cases is built outside the fixture, where
    // its server's port is not available.
    if (port == u"<same>")
        port = QString::number(sim.port());
    else if (port == u"<closed>")
        port = QString::number(closedPort());
    type(QString::fromUtf8(c.address), port, QString::fromUtf8(c.dbName));
    dialog->btAvviaImport->click();
    // No reply is queued: a single box, checked below to be an error, shows that the run was
    // refused without asking for confirmation. The assertion also protects the lines below, which
    // read the last box.
    ASSERT_EQ(boxes.count(), 1u) << ::testing::PrintToString(boxes.textsUtf8());
    // With position 0, rfind looks at the start alone: it gives 0 if the message begins with
    // c.text and npos otherwise.
    EXPECT_EQ(boxes.lastText().rfind(c.text, 0), 0u) << boxes.lastText();
    EXPECT_EQ(boxes.shown().back().flags, MsgBoxFlags::Error);
    if (*c.focus) {
        EXPECT_EQ(nameOf(QApplication::focusWidget()), QString::fromUtf8(c.focus));
    }
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Cartelle"), "1");
}

INSTANTIATE_TEST_SUITE_P(Sources, ArchiveDialogRefusals, ::testing::Values(
    RefusalCase{"no_address", " ", "47110", "Orvanto", "Specificare l'indirizzo IP del server", "edSrvAddressSrc"},
    RefusalCase{"no_port", "127.0.0.1", "", "Orvanto", "Specificare la porta del server", "edSrvPortSrc"},
    RefusalCase{"no_database", "127.0.0.1", "47110", "", "Specificare il nome del database da cui importare",
                "edNomeDBSrc"},
    RefusalCase{"same_server", "localhost", "<same>", "Orvanto",
                "Server relativo all'archivio sorgente coincidente con quello destinazione", ""},
    RefusalCase{"unreachable", "127.0.0.1", "<closed>", "Orvanto", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ArchiveDialog, RunCopiesTheArchiveAndCloses)
{
    showActive(*dialog);
    type(QStringLiteral("127.0.0.1"), sourcePort(), sourceName());
    boxes.answer(MsgBoxAnswer::IDYES);
    dialog->btAvviaImport->click();
    ASSERT_EQ(boxes.count(), 2u) << ::testing::PrintToString(boxes.textsUtf8());
    EXPECT_EQ(boxes.shown()[0].text, "Confermare importazione archivi nella cartella \"Studio\\Archivio\"?");
    EXPECT_EQ(boxes.shown()[1].text, "Importazione archivi completata con successo");
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // In the destination ID 1 is 'Archivio', so a message still carrying its source folder ID
    // would join to that and drop out of the count. Getting 15 shows that all were moved to the
    // new folder's ID.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Messaggi m JOIN Cartelle c ON c.ID = m.IDCartella "
                        "WHERE c.Nome = 'Vecchia posta' AND c.IDParent = 1"),
              "15");
}

TEST_F(ArchiveDialog, WrongVersionIsRefusedAndTheWindowRestored)
{
    srcDb.exec("UPDATE Sistema SET VersioneDBServer = '1.7.0'");
    showActive(*dialog);
    type(QStringLiteral("127.0.0.1"), sourcePort(), sourceName());
    boxes.answer(MsgBoxAnswer::IDYES);
    dialog->btAvviaImport->click();
    EXPECT_EQ(boxes.lastText(), "Versione del database lato server (1.7.0) differente da quella prevista (1.8.3): "
                                "impossibile continuare.");
    // After the refusal the dialog must be ready for another attempt: open, start enabled, stop
    // hidden and no run marked as going.
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->btAvviaImport->isEnabled());
    EXPECT_FALSE(dialog->btAnnullaImport->isVisible());
    EXPECT_FALSE(dialog->Running());
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Cartelle"), "1");
}

TEST_F(ArchiveDialog, StopQuestionEndsTheRunAtTheNextTurn)
{
    showActive(*dialog);
    type(QStringLiteral("127.0.0.1"), sourcePort(), sourceName());
    // Yes to the start, Yes to the stop question asked while the run goes.
    boxes.answer({MsgBoxAnswer::IDYES, MsgBoxAnswer::IDYES});
    // The run lets the window act every tenth message: the first turn asks to stop, the next ends it.
    QTimer stopper;
    stopper.setInterval(1);
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        // The click on start blocks until the run ends, so this fires when the run lets events
        // through. The timer is stopped before the click because Running() may still hold while
        // the question is handled, and another tick would press the button again.
        if (dialog->Running() && dialog->btAnnullaImport->isVisible()) {
            stopper.stop();
            dialog->btAnnullaImport->click();
        }
    });
    stopper.start();
    dialog->btAvviaImport->click();
    ASSERT_EQ(boxes.count(), 3u) << ::testing::PrintToString(boxes.textsUtf8());
    EXPECT_EQ(boxes.shown()[1].text, "Annullare importazione archivi nella cartella \"Studio\\Archivio\"?");
    EXPECT_EQ(boxes.shown()[2].text, "Importazione archivi annullata da utente");
    EXPECT_EQ(boxes.shown()[2].flags, MsgBoxFlags::Warning);
    EXPECT_TRUE(dialog->isVisible());
    // The destination began with no messages, so these are nine of the fifteen: a stop keeps what
    // was already copied.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Messaggi"), "9");
}

TEST_F(ArchiveDialog, AFailingSourceDatabaseIsShownInTheDialog)
{
    // An installation whose database lacks a table the run reads at its end.
    srcDb.exec("DROP TABLE MsgVirtualFolders");
    orv::test::FatalErrorRecorder fatal;
    showActive(*dialog);
    type(QStringLiteral("127.0.0.1"), sourcePort(), sourceName());
    boxes.answer(MsgBoxAnswer::IDYES);
    dialog->btAvviaImport->click();
    EXPECT_FALSE(fatal.reached()) << fatal.textUtf8();
    ASSERT_EQ(boxes.count(), 2u) << ::testing::PrintToString(boxes.textsUtf8());
    // Only the beginning is compared, since the database's own error text follows it.
    EXPECT_TRUE(boxes.lastText().starts_with("Importazione archivi interrotta da un errore: i messaggi già importati "
                                             "restano nella cartella \"Studio\\Archivio\".\r\n\r\nMySQL Fatal Error"))
        << boxes.textsUtf8()[1];
    EXPECT_EQ(boxes.shown()[1].flags, MsgBoxFlags::Error);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->btAvviaImport->isEnabled());
    EXPECT_FALSE(dialog->Running());
    // All fifteen are there because the missing table is read after the messages are copied.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Messaggi"), "15");
}

} // namespace
