// Usage: picker_whole_book_bench [contacts] [runs]
// Needs the private test server (scripts/db.sh start; eval "$(scripts/db.sh env)").
//
// Fills book 1 with `contacts` contacts (20,000 by default) spread over 20 groups, each with a
// default fax number, opens the address book as the fax picker (offscreen) on that book and times
// "Aggiungi rubrica" from the click to the filled and painted result tree. The anchor is one joined
// statement reading the same contacts (the columns a recipient is made from) with their default or
// automatic fax numbers into a vector, in the same run. Target: within 2 x the anchor; the program exits with 1 when the ratio is missed or
// the tree holds another number of recipients. Absolute times are informative.
#include "ContactBook.h"
#include "CurrentUser.h"
#include "FolderTreeView.h"
#include "FormRubriche.h"
#include "InfoContatti.h"
#include "LocalSettings.h"
#include "MySqlLayer.h"
#include "TempHome.h"
#include "TestClient.h"
#include "TestDatabase.h"

#include <QApplication>
#include <QPushButton>
#include <QTreeWidget>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using orv::bench::Clock;
using orv::bench::median;
using orv::bench::msSince;
constexpr double targetRatio = 2.0;
constexpr int groups = 20;

void fillGroupedBook(orv::test::TestDatabase& db, int contacts)
{
    const std::string seq = "seq_1_to_" + std::to_string(contacts);
    db.exec("INSERT INTO Rubriche (ID, Nome) VALUES (1, 'Grande')");
    db.exec("INSERT INTO Gruppi (ID, IDRubrica, Nome) SELECT seq, 1, CONCAT('Gruppo ', LPAD(seq, 2, '0')) FROM seq_1_to_" +
            std::to_string(groups));
    db.exec("INSERT INTO Contatti (ID, IDRubrica, IDGruppo, TipoContatto, Nome, RagSoc, Via, CAP, Localita, Provincia) "
            "SELECT seq, 1, 1 + seq % " + std::to_string(groups) +
            ", ' ', CONCAT('Rossi ', seq), CONCAT('Rossi ', seq), CONCAT('Via Roma ', seq), '00100', 'Roma', 'RM' "
            "FROM " + seq);
    db.exec("INSERT INTO Recapiti (IDContatto, TipoContatto, Tipo, Recapito, Predefinito) "
            "SELECT seq, ' ', 1, CONCAT('06 9', seq), '1' FROM " + seq);
    db.exec("ANALYZE TABLE Contatti, Recapiti, Gruppi");
}

int countRecipients(QTreeWidgetItem* node)
{
    int n = NodeData(node) && NodeData(node)->Tipo == 3 ? 1 : 0;
    for (int i = 0; i < node->childCount(); ++i)
        n += countRecipients(node->child(i));
    return n;
}

// The anchor's row: the contact's columns a recipient is made from (name, group, company flags, the
// name block and postal address of the person and of the company) and the number.
struct Recipient {
    std::int32_t id;
    std::vector<std::string> texts;
};

double anchorOnce(TMySQLClient* conn, std::size_t& rows)
{
    const auto start = Clock::now();
    std::vector<Recipient> out;
    const auto res = BXMySQLQuery(
        conn,
        "SELECT Contatti.ID, Contatti.IDGruppo, Contatti.Nome, Contatti.UsaEmailDitta, Contatti.IDSocieta, "
        "Contatti.NomeSocieta, Contatti.PrefissoSoc, Contatti.ViaSoc, Contatti.CAPSoc, Contatti.LocalitaSoc, "
        "Contatti.ProvinciaSoc, Contatti.NazioneSoc, Contatti.Prefisso, Contatti.Titolo, Contatti.RagSoc, "
        "Contatti.PrimoNome, Contatti.SecondoNome, Contatti.Suffisso, Contatti.Via, Contatti.CAP, Contatti.Localita, "
        "Contatti.Provincia, Contatti.Nazione, Recapiti.TipoContatto, Recapiti.Recapito FROM Contatti INNER JOIN "
        "Recapiti ON Recapiti.IDContatto = Contatti.ID WHERE Contatti.IDRubrica = 1 AND Recapiti.Tipo = 1 AND "
        "Recapiti.Predefinito <= '2' ORDER BY CONCAT(Contatti.RagSoc, Contatti.Nome), Contatti.ID, "
        "Recapiti.Predefinito, Recapiti.ID_AUTO",
        KeepResult::Yes);
    out.reserve(res ? res->rowCount() : 0);
    const int columns = res ? static_cast<int>(res->fieldCount()) : 0;
    for (; res && !res->eof(); res->next()) {
        Recipient r{FieldIntegerAt(res.get(), 0), {}};
        r.texts.reserve(static_cast<std::size_t>(columns));
        for (int c = 1; c < columns; ++c)
            r.texts.push_back(FieldStringAt(res.get(), c));
        out.push_back(std::move(r));
    }
    const double ms = msSince(start);
    rows = out.size();
    return ms;
}

// Informative: the store's read of the same recipients, without the tree.
double readsOnce(TMySQLClient* conn)
{
    const auto start = Clock::now();
    const std::size_t n = LoadInfoContatti(conn, {TFiltroContatti::Kind::Rubrica, 1}, 1, true).size();
    const double ms = msSince(start);
    return n > 0 ? ms : 0;
}

double pickerOnce(TMySQLClient* conn, int& recipients)
{
    ParametriLocali.IDCurrRubrica = 1;
    ParametriLocali.TipoCurrRubrica = 0;
    QWidget owner;
    TFrmRubriche window(2, nullptr, nullptr, nullptr, nullptr, &owner, conn);
    window.show();
    QApplication::processEvents();
    window.TreeRubriche->setCurrentItem(window.TreeRubriche->topLevelItem(0));
    window.TreeRubricheEnter();
    const QTreeWidget* picked = window.ResultList->TreeReplyTo;
    const auto start = Clock::now();
    window.ResultList->btResultListAddClick();
    const QPixmap shot = picked->viewport()->grab();
    const double ms = msSince(start);
    recipients = picked->topLevelItemCount() ? countRecipients(picked->topLevelItem(0)) : 0;
    if (shot.isNull())
        recipients = -1;
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    orv::bench::ContactBenchArgs args = orv::bench::contactBenchArgs(argc, argv);
    if (argc <= 1)
        args.contacts = 20'000;
    QApplication app(argc, argv);

    orv::test::TempHome home;
    InitIniFileName();
    orv::test::TestDatabase db;
    std::printf("filling %d contacts in %d groups...\n", args.contacts, groups);
    std::fflush(stdout);
    fillGroupedBook(db, args.contacts);

    auto conn = orv::test::connectClient(db);
    CurrUserID = "1";
    CurrUserIsAdmin = true;
    std::vector<double> picker, anchor, reads;
    bool wrong = false;
    for (int i = 0; i <= args.runs; ++i) {   // the first run warms up
        int recipients = 0;
        std::size_t rows = 0;
        const double p = pickerOnce(conn.get(), recipients);
        const double a = anchorOnce(conn.get(), rows);
        const double r = readsOnce(conn.get());
        if (recipients != args.contacts || rows != static_cast<std::size_t>(args.contacts))
            wrong = true;
        if (i > 0) {
            picker.push_back(p);
            anchor.push_back(a);
            reads.push_back(r);
        }
    }
    const double p = median(picker);
    const double a = median(anchor);
    const double ratio = a > 0 ? p / a : 0.0;
    std::printf("whole book added to the painted tree   %9.2f ms\n", p);
    std::printf("anchor: one joined statement to vector %9.2f ms\n", a);
    std::printf("of which the store's reads (informative) %9.2f ms\n", median(reads));
    std::printf("ratio picker / anchor                  %9.2f (target %.1f)\n", ratio, targetRatio);
    if (wrong) {
        std::fprintf(stderr, "the tree or the anchor did not hold every contact\n");
        return 1;
    }
    if (ratio > targetRatio) {
        std::fprintf(stderr, "target missed: adding the whole book took %.2f x the anchor\n", ratio);
        return 1;
    }
    return 0;
}
