// The main window's rebuild of the remembered e-mail addresses, its progress in the status bar.

#include "SentAddressesProgress.h"

#include "CurrentUser.h"
#include "TestClient.h"
#include "TestDatabase.h"

#include <QStatusBar>
#include <gtest/gtest.h>

namespace {

TEST(SentAddressesProgressBar, ShowsEachMessageInTheStatusBar)
{
    orv::test::TestDatabase db;
    auto conn = orv::test::connectClient(db);
    // Two sent messages from 2020 with different recipients, so a full rebuild should store two
    // addresses.
    db.exec("INSERT INTO Utenti (ID, Nome) VALUES (6, 'Libero');"
            "INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES (1, 'Inviati', 0, 'S', '3');"
            "INSERT INTO Messaggi (ID, IDCartella, IDAccount, MsgTipo, RecvdSent, DTRxTx, MsgTo) VALUES"
            " (1, 1, 1, 'P', 'S', '2020-01-01 10:00:00', 'a@x.it'), (2, 1, 1, 'P', 'S', '2020-01-02 10:00:00', 'b@x.it')");
    SetCurrentUser(conn.get(), 6, "Libero");
    QStatusBar bar;
    bar.show();
    // The last argument is 0 here, and both messages are taken.
    EXPECT_TRUE(RebuildEMailSentAddresses(conn.get(), &bar, 0));
    // A later message replaces the earlier one in the bar, so what can be read after the call is
    // the last step, 2 of 2.
    EXPECT_EQ(bar.currentMessage(), QStringLiteral("elaborazione messaggio 2 di 2 per l'utente \"Libero\" in corso..."));
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM EMailSentAddresses WHERE IDUtente = 6"), "2");
    // With 2021 neither message counts, and the two addresses stored before must be gone too. The
    // null bar shows that the rebuild runs without a progress display.
    EXPECT_TRUE(RebuildEMailSentAddresses(conn.get(), nullptr, 2021));
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM EMailSentAddresses WHERE IDUtente = 6"), "0");
}

} // namespace
