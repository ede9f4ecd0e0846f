// Usage: contact_exchange_bench [contacts] [runs]
// Needs the private test server (scripts/db.sh start; eval "$(scripts/db.sh env)").
//
// Fills book 1 with `contacts` contacts (10,000 by default, three delivery addresses each). Times
// the exchange runs: the whole book exported to one ".vcf" file and to a CSV file with every field,
// and that ".vcf" file imported into book 2.
//
// Import anchor (independent): the same records, parsed beforehand, stored as a database engineer
// would store them: on a connection of the client library alone, the ID range reserved in the
// counter, then prepared multi-row inserts of the contacts and their delivery addresses, in one
// transaction. Target: the whole import (reading, cutting, parsing, storing) within 2 times it.
// The per-contact StoreImportedContatto loop over the same records is printed for information.
//
// Export anchors (ours, by design): LoadContattoExp with the card or row writer, concatenated and
// written once. An export is those very routines plus the run around them; no outside program
// writes our card and row formats, so the anchor measures what the run adds (target 1.2).
//
// Each figure is the median of `runs` runs (5 by default) after one warm-up, ours and the anchor
// alternated; the program exits non-zero when a target is missed or a run gave the wrong count.
#include "ContactBook.h"
#include "FileHelpers.h"
#include "Msvcard.h"
#include "MySqlLayer.h"
#include "RubricaExchange.h"
#include "TestClient.h"
#include "TestDatabase.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <mysql.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using orv::bench::Clock;
using orv::bench::median;
using orv::bench::msSince;
namespace fs = std::filesystem;
constexpr double exportTarget = 1.2;
constexpr double importTarget = 2.0;

void emptyBook2(orv::test::TestDatabase& db)
{
    db.exec("DELETE Recapiti FROM Recapiti JOIN Contatti ON Contatti.ID = Recapiti.IDContatto "
            "WHERE Contatti.IDRubrica = 2");
    db.exec("DELETE FROM Contatti WHERE IDRubrica = 2");
}

struct Figure {
    const char* name;
    double target;
    std::vector<double> ours, anchor;
};

// The client library alone: a connection to the test database, prepared statements, bound texts.
class BareConnection {
public:
    explicit BareConnection(const orv::test::TestDatabase& db) : m_conn(mysql_init(nullptr))
    {
        const orv::test::DbSettings& s = db.settings();
        mysql_options(m_conn, MYSQL_SET_CHARSET_NAME, "latin1");
        if (!mysql_real_connect(m_conn, s.host.c_str(), s.user.c_str(), s.password.c_str(), db.name().c_str(), s.port,
                                s.socket.empty() ? nullptr : s.socket.c_str(), 0))
            fail("connect");
    }
    ~BareConnection() { mysql_close(m_conn); }
    BareConnection(const BareConnection&) = delete;
    BareConnection& operator=(const BareConnection&) = delete;

    void query(const std::string& sql)
    {
        if (mysql_real_query(m_conn, sql.data(), sql.size()) != 0)
            fail(sql.substr(0, 60));
        if (MYSQL_RES* r = mysql_store_result(m_conn))
            mysql_free_result(r);
    }
    long long scalar(const std::string& sql)
    {
        if (mysql_real_query(m_conn, sql.data(), sql.size()) != 0)
            fail(sql.substr(0, 60));
        MYSQL_RES* r = mysql_store_result(m_conn);
        MYSQL_ROW row = r ? mysql_fetch_row(r) : nullptr;
        const long long v = row && row[0] ? std::atoll(row[0]) : 0;
        if (r)
            mysql_free_result(r);
        return v;
    }

    // `rows` of `columns` texts each inserted by "head VALUES (?, ...), ..." statements of up to
    // `perStatement` rows, each statement prepared once and executed with the rows bound.
    void insertRows(const std::string& head, std::size_t columns, const std::vector<std::string>& values,
                    std::size_t perStatement)
    {
        const std::size_t rows = values.size() / columns;
        std::string row = "(";
        for (std::size_t c = 0; c < columns; ++c)
            row += c ? ", ?" : "?";
        row += ")";
        MYSQL_STMT* full = nullptr;
        for (std::size_t done = 0; done < rows;) {
            const std::size_t n = std::min(perStatement, rows - done);
            MYSQL_STMT* stmt = n == perStatement && full ? full : prepare(head, row, n);
            if (n == perStatement)
                full = stmt;
            std::vector<MYSQL_BIND> binds(n * columns);
            std::vector<unsigned long> lengths(n * columns);
            for (std::size_t i = 0; i < n * columns; ++i) {
                const std::string& v = values[done * columns + i];
                lengths[i] = v.size();
                binds[i].buffer_type = MYSQL_TYPE_STRING;
                binds[i].buffer = const_cast<char*>(v.data());
                binds[i].buffer_length = v.size();
                binds[i].length = &lengths[i];
            }
            if (mysql_stmt_bind_param(stmt, binds.data()) != 0 || mysql_stmt_execute(stmt) != 0)
                throw std::runtime_error(std::string("anchor insert: ") + mysql_stmt_error(stmt));
            if (stmt != full)
                mysql_stmt_close(stmt);
            done += n;
        }
        if (full)
            mysql_stmt_close(full);
    }

private:
    MYSQL_STMT* prepare(const std::string& head, const std::string& row, std::size_t n)
    {
        std::string sql = head + " VALUES ";
        for (std::size_t i = 0; i < n; ++i)
            sql += (i ? ", " : "") + row;
        MYSQL_STMT* stmt = mysql_stmt_init(m_conn);
        if (!stmt || mysql_stmt_prepare(stmt, sql.data(), sql.size()) != 0)
            fail("prepare");
        return stmt;
    }
    [[noreturn]] void fail(const std::string& what)
    {
        throw std::runtime_error("anchor " + what + ": " + mysql_error(m_conn));
    }
    MYSQL* m_conn;
};

std::string joinedAliases(const TVLArrayString& aliases)
{
    std::string out;
    for (const AnsiString& a : aliases)
        out += (out.empty() ? "" : " - ") + a;
    return out;
}

bool blank(const std::string& s)
{
    return s.find_first_not_of(" \t\r\n") == std::string::npos;
}

// The anchor: the parsed records stored in book 2 as a database engineer would write it.
void storeByPreparedInserts(BareConnection& bare, const std::vector<TArContattiEle>& records)
{
    const auto n = static_cast<long long>(records.size());
    bare.query("START TRANSACTION");
    bare.query("UPDATE Sistema SET LastID_Contatti = LAST_INSERT_ID(LastID_Contatti + " + std::to_string(n) + ")");
    const long long first = bare.scalar("SELECT LAST_INSERT_ID()") - n + 1;
    std::vector<std::string> contatti;
    std::vector<std::string> recapiti;
    contatti.reserve(records.size() * 38);
    recapiti.reserve(records.size() * 3 * 6);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const TArContattiEle& r = records[i];
        const std::string id = std::to_string(first + static_cast<long long>(i));
        std::string note = r.Note;
        if (!blank(r.CodiceFiscale))
            note += (note.empty() ? "" : "\r\n") + std::string("Codice fiscale/Partita IVA: ") + r.CodiceFiscale;
        const std::string name = blank(r.Nome) && !r.EMail.empty() ? r.EMail.front() : r.Nome;
        for (std::string v : {id, std::string("2"), std::string("0"), std::string(" "), r.Prefisso, r.Titolo, r.RagSoc,
                              r.PrimoNome, r.SecondoNome, r.Iniziali, r.Suffisso, joinedAliases(r.Alias),
                              std::string("0"), name, note, r.Coniuge, r.Figli, std::string(1, r.Sesso), r.Compleanno,
                              r.Anniversario, r.Via, r.CAP, r.Localita, r.Provincia, r.Nazione, r.ViaSoc, r.CAPSoc,
                              r.LocalitaSoc, r.ProvinciaSoc, r.NazioneSoc, std::string(r.UsaEmailDitta ? "S" : " "),
                              std::string("0"), r.NomeSocieta, r.Dipartimento, r.Ufficio, r.Posizione, r.Professione,
                              std::to_string(first)})
            contatti.push_back(std::move(v));
        const std::pair<const TVLArrayString*, const char*> lists[] = {
            {&r.Telefoni, " 3"}, {&r.TelefoniSoc, "X0"}, {&r.Fax, " 1"}, {&r.FaxSoc, "X1"}, {&r.EMail, " 5"},
            {&r.EMailSoc, "X5"}, {&r.Web, " 6"}, {&r.WebSoc, "X6"}, {&r.Cellulari, " 2"}, {&r.CellulariSoc, "X2"}};
        for (const auto& [list, kind] : lists) {
            bool firstValue = true;
            for (const AnsiString& v : *list) {
                if (blank(v))
                    continue;
                for (std::string f : {id, std::string(1, kind[0]), std::string(1, kind[1]), std::string(v),
                                      std::string(firstValue ? "1" : "3"), std::string()})
                    recapiti.push_back(std::move(f));
                firstValue = false;
            }
        }
    }
    bare.insertRows("INSERT INTO Contatti (ID, IDRubrica, IDGruppo, TipoContatto, Prefisso, Titolo, RagSoc, PrimoNome, "
                    "SecondoNome, Iniziali, Suffisso, Alias, MostraComeTipo, Nome, Note, Coniuge, Figli, Sesso, "
                    "Compleanno, Anniversario, Via, CAP, Localita, Provincia, Nazione, ViaSoc, CAPSoc, LocalitaSoc, "
                    "ProvinciaSoc, NazioneSoc, UsaEmailDitta, IDSocieta, NomeSocieta, Dipartimento, Ufficio, "
                    "Posizione, Professione, IDImportazione)",
                    38, contatti, 100);
    bare.insertRows("INSERT INTO Recapiti (IDContatto, TipoContatto, Tipo, Recapito, Predefinito, Note)", 6, recapiti,
                    500);
    bare.query("COMMIT");
}

} // namespace

int main(int argc, char** argv)
{
    auto args = orv::bench::contactBenchArgs(argc, argv);
    if (argc < 2)
        args.contacts = 10'000;
    if (argc < 3)
        args.runs = 5;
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
    Figure vcardOut{"export vCard", exportTarget, {}, {}}, csvOut{"export CSV", exportTarget, {}, {}},
        vcardIn{"import vCard", importTarget, {}, {}};
    double oneByOne = 0;
    bool wrong = false;
    const fs::path vcf = folder / "rubrica.vcf";
    BareConnection bare(db);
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
        storeByPreparedInserts(bare, parsed);
        const double anchorImport = msSince(t);
        wrong = wrong || db.scalar("SELECT COUNT(*) FROM Contatti WHERE IDRubrica = 2") != std::to_string(args.contacts);
        emptyBook2(db);
        if (run == args.runs) {   // once: it takes a minute
            t = Clock::now();
            std::int32_t first = 0;
            for (const TArContattiEle& rec : parsed)
                (void)StoreImportedContatto(conn.get(), rec, ' ', 2, first, 0);
            oneByOne = msSince(t);
            emptyBook2(db);
        }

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
                    a > 0 ? o / a : 0.0, f->target);
        met = met && o <= f->target * a;
    }
    std::printf("  (information, one run) the same records stored by one StoreImportedContatto call each: "
                "%.1f ms\n",
                oneByOne);
    if (wrong) {
        std::fprintf(stderr, "a run gave the wrong count\n");
        return 1;
    }
    return met ? 0 : 1;
}
