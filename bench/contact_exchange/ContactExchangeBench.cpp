// Usage: contact_exchange_bench [contacts] [runs]
// Needs the private test server (scripts/db.sh start; eval "$(scripts/db.sh env)").
//
// Fills book 1 with `contacts` contacts (10,000 by default, three delivery addresses each). Times
// the exchange runs: the whole book exported to one ".vcf" file and to a CSV file with every field,
// and that ".vcf" file imported into book 2. Anchors, in the same run on the same rows: LoadContattoExp
// with the card or row writer, concatenated and written once; the same records, parsed beforehand,
// stored by a bare StoreImportedContatto loop. Each figure is the median of `runs` runs after one
// warm-up; the target is 1.2 times each anchor, and the program exits non-zero when one is missed
// or a run gave the wrong count.
#include "ContactBook.h"
#include "FileHelpers.h"
#include "Msvcard.h"
#include "MySqlLayer.h"
#include "RubricaExchange.h"
#include "TestClient.h"
#include "TestDatabase.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using orv::bench::Clock;
using orv::bench::median;
using orv::bench::msSince;
namespace fs = std::filesystem;
constexpr double target = 1.2;

void emptyBook2(orv::test::TestDatabase& db)
{
    db.exec("DELETE Recapiti FROM Recapiti JOIN Contatti ON Contatti.ID = Recapiti.IDContatto "
            "WHERE Contatti.IDRubrica = 2");
    db.exec("DELETE FROM Contatti WHERE IDRubrica = 2");
}

struct Figure {
    const char* name;
    std::vector<double> ours, anchor;
};

} // namespace

int main(int argc, char** argv)
{
    auto args = orv::bench::contactBenchArgs(argc, argv);
    if (argc < 2)
        args.contacts = 10'000;
    if (argc < 3)
        args.runs = 3;
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const fs::path folder(dir.path().toStdString());
    orv::test::TestDatabase db;
    auto conn = orv::test::connectClient(db);
    for (const char* table : {"Rubriche", "Contatti", "Recapiti"})
        db.exec(std::string("TRUNCATE TABLE ") + table);
    orv::bench::fillContactBook(db, args.contacts, false);
    db.exec("INSERT INTO Rubriche (ID, Nome) VALUES (2, 'Importati')");
    db.exec("UPDATE Sistema SET LastID_Contatti = " + std::to_string(args.contacts + 10));

    TCsvExport csv;
    for (int f = 0; f < CsvCampiCount; ++f)
        csv.Campi.push_back(f);
    Figure vcardOut{"export vCard", {}, {}}, csvOut{"export CSV", {}, {}}, vcardIn{"import vCard", {}, {}};
    bool wrong = false;
    const fs::path vcf = folder / "rubrica.vcf";
    for (int run = 0; run <= args.runs; ++run) {   // run 0 warms up
        // Export to one vCard file: ours takes the book as the command does.
        auto t = Clock::now();
        const TContattiDaEsportare what{-1, nullptr, ContattiRubricaExp(conn.get(), 1)};
        const TExportResult r1 = ExportVCard(conn.get(), what, vcf);
        const double ourVcf = msSince(t);
        wrong = wrong || r1.Esportati != args.contacts;

        t = Clock::now();
        {
            AnsiString text;
            TArContattiEle rec;
            TArExpRecapiti recapiti;
            for (const std::int32_t id : what.IDs)
                if (LoadContattoExp(conn.get(), id, rec, recapiti))
                    text += ContattoToVCard(rec, recapiti);
            SaveStringToFile(text, folder / "anchor.vcf");
        }
        const double anchorVcf = msSince(t);

        // Export to CSV.
        t = Clock::now();
        const TExportResult r2 = ExportCSV(conn.get(), what, csv, folder / "rubrica.csv");
        const double ourCsv = msSince(t);
        wrong = wrong || r2.Esportati != args.contacts;
        t = Clock::now();
        {
            std::vector<std::optional<TArContattiEle>> records;
            TArContattiEle rec;
            TArExpRecapiti recapiti;
            for (const std::int32_t id : what.IDs)
                if (LoadContattoExp(conn.get(), id, rec, recapiti))
                    records.emplace_back(rec);
            SaveStringToFile(CsvExportText(records, csv), folder / "anchor.csv");
        }
        const double anchorCsv = msSince(t);

        // Import from the vCard file: ours reads, cuts, parses and stores; the anchor stores the
        // same records parsed beforehand.
        emptyBook2(db);
        t = Clock::now();
        const TImportResult r3 = ImportVCardFiles(conn.get(), {vcf}, 2);
        const double ourImport = msSince(t);
        wrong = wrong || r3.Importati != args.contacts;
        emptyBook2(db);
        std::vector<TArContattiEle> parsed;
        for (const AnsiString& card : SplitVCards(ReadExchangeFile(vcf))) {
            parsed.emplace_back();
            VCardToContatto(card, parsed.back());
        }
        t = Clock::now();
        std::int32_t first = 0;
        for (const TArContattiEle& rec : parsed)
            (void)StoreImportedContatto(conn.get(), rec, ' ', 2, first, 0);
        const double anchorImport = msSince(t);
        emptyBook2(db);

        if (run == 0)
            continue;
        vcardOut.ours.push_back(ourVcf);
        vcardOut.anchor.push_back(anchorVcf);
        csvOut.ours.push_back(ourCsv);
        csvOut.anchor.push_back(anchorCsv);
        vcardIn.ours.push_back(ourImport);
        vcardIn.anchor.push_back(anchorImport);
    }

    std::printf("%d contacts, median of %d runs\n", args.contacts, args.runs);
    bool met = true;
    for (const Figure* f : {&vcardOut, &csvOut, &vcardIn}) {
        const double o = median(f->ours), a = median(f->anchor);
        std::printf("  %-13s ours %9.1f ms  anchor %9.1f ms  ratio %.2f (target %.1f)\n", f->name, o, a,
                    a > 0 ? o / a : 0.0, target);
        met = met && o <= target * a;
    }
    if (wrong) {
        std::fprintf(stderr, "a run gave the wrong count\n");
        return 1;
    }
    return met ? 0 : 1;
}
