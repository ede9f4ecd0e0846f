// Usage: address_completion_bench [contacts] [runs]
// Needs the private test server (scripts/db.sh start; eval "$(scripts/db.sh env)").
//
// Fills one book with `contacts` contacts (an e-mail address each, the address-book benchmarks'
// generator) and the current user's 20,000 sent addresses, opens the e-mail editor offscreen and
// times, warm, the third letter typed in To up to the completion list shown. The anchor is the
// same statements run through the data layer alone and read until 20 candidates, from the same
// run. Exits non-zero when the list takes more than 1.3 times the anchor or shows nothing.
#include "ContactBook.h"
#include "AddressCompletion.h"
#include "BXOVEdit.h"
#include "CurrentUser.h"
#include "EditorServices.h"
#include "FakeHtmlEditControl.h"
#include "FormDHTMLEd.h"
#include "LocalSettings.h"
#include "MySqlLayer.h"
#include "SqlLiterals.h"
#include "TestClient.h"
#include "TestDatabase.h"

#include <QApplication>
#include <QListWidget>
#include <QTest>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using orv::bench::Clock;
using orv::bench::median;
using orv::bench::msSince;
constexpr double targetRatio = 1.3;
constexpr int userId = 7;

// The statements of a completion for `word`, page by page until 20 rows have an address.
int anchorRun(TMySQLClient* conn, const std::string& word)
{
    const std::string like = "'%" + EscapeSqlLikeText(word) + "%'";
    const std::string books = "SELECT Contatti.ID, Contatti.Nome, Recapiti.Recapito FROM Contatti, Recapiti"
                              " WHERE Contatti.Nome LIKE " + like +
                              " AND Recapiti.IDContatto = Contatti.ID AND Recapiti.Tipo = '5'"
                              " ORDER BY CONCAT(Contatti.RagSoc, Contatti.Nome), Contatti.ID, Recapiti.Predefinito";
    const std::string sent = "SELECT Indirizzo FROM EMailSentAddresses WHERE IDUtente = " + std::to_string(userId) +
                             " AND Indirizzo LIKE " + like + " ORDER BY ID_AUTO DESC";
    int found = 0;
    for (const std::string& sql : {books, sent})
        for (int offset = 0; found < orv::mail::MaxCompletionCandidates; offset += orv::mail::CompletionPageRows) {
            const auto res = BXMySQLQuery(conn, sql + " LIMIT " + std::to_string(orv::mail::CompletionPageRows) +
                                                    " OFFSET " + std::to_string(offset), KeepResult::Yes);
            int n = 0;
            for (; !res->eof() && found < orv::mail::MaxCompletionCandidates; res->next(), ++n)
                if (!FieldAsString(res.get(), res->fieldCount() == 1 ? "Indirizzo" : "Recapito").empty())
                    ++found;
            if (n < orv::mail::CompletionPageRows)
                break;
        }
    return found;
}

} // namespace

int main(int argc, char** argv)
{
    const orv::bench::ContactBenchArgs args = orv::bench::contactBenchArgs(argc, argv);
    QApplication app(argc, argv);
    orv::test::TestDatabase db;
    std::printf("filling %d contacts and 20000 sent addresses...\n", args.contacts);
    const auto fillStart = Clock::now();
    orv::bench::fillContactBook(db, args.contacts, false);
    db.exec("INSERT INTO EMailSentAddresses (IDUtente, Indirizzo) SELECT " + std::to_string(userId) +
            ", CONCAT('inviato', seq, '@destinatario.it') FROM seq_1_to_20000");
    db.exec("ANALYZE TABLE EMailSentAddresses");
    std::printf("filled in %.1f s\n", msSince(fillStart) / 1000.0);

    SharedMySQLClientSlot() = orv::test::connectClient(db);
    CurrUserID = std::to_string(userId);
    TFrmDHTMLEd::MakeHtmlControl = [](QWidget* parent) { return new orv::test::FakeHtmlEditControl(parent); };
    InitIniFileName();
    SetEditorStartMode(TEditorStart::Normal);
    TBFSMsg msg;
    msg.ID = -1;
    TFrmDHTMLEd editor(0, 13, msg, 0, 0, nullptr, 1, true, nullptr);
    editor.show();
    editor.activateWindow();
    QApplication::processEvents();

    // "Ver" is in a seventh of the names: the database statement stops at its first page.
    std::vector<double> shown, anchor;
    int shownCount = 0;
    for (int run = 0; run <= args.runs; ++run) {
        editor.edTo->SetText(QStringLiteral("Ve"));
        editor.edTo->setFocus();
        editor.edTo->moveCursor(QTextCursor::End);
        const auto t = Clock::now();
        QTest::keyClick(editor.edTo, Qt::Key_R);
        const double ms = msSince(t);
        shownCount = editor.AddressHelp->cbTo->isVisible() ? editor.AddressHelp->cbTo->count() : 0;
        const auto a = Clock::now();
        const int found = anchorRun(SharedMySQLClient(), "Ver");
        const double ams = msSince(a);
        if (run > 0) {   // the first run warms caches
            shown.push_back(ms);
            anchor.push_back(ams);
        }
        (void)found;
    }
    const double m = median(shown);
    const double an = median(anchor);
    const double ratio = an > 0 ? m / an : 0.0;
    std::printf("key to completion list shown      %9.2f ms (%d candidates)\n", m, shownCount);
    std::printf("anchor: statements alone          %9.2f ms\n", an);
    std::printf("ratio                             %9.2f (target %.1f)\n", ratio, targetRatio);
    SharedMySQLClientSlot().reset();
    if (shownCount == 0) {
        std::fprintf(stderr, "no completion list was shown\n");
        return 1;
    }
    return ratio <= targetRatio ? 0 : 1;
}
