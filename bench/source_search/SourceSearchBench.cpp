// Usage: source_search_bench [messages] [runs]
// Needs the private test server (scripts/db.sh start; eval "$(scripts/db.sh env)").
//
// Stores `messages` (default 2,000) e-mails of about 50 KB, each as mail programs write them: an
// Italian text of about 6 KB in quoted-printable (ISO-8859-1 or UTF-8) or 8-bit Windows-1252, the
// same text as HTML in ASCII with character references (decimal or hexadecimal), and a PDF
// attachment of 27 KB in base64. The text is drawn from common words, one in twenty accented; each
// of thirty accented words is put in about one message in twenty, and spelt without its accent (as
// people type it) in as many. One message in twenty-five names "Rossi & Figli" ("&amp;" in the
// HTML), one in forty holds "x=3" ("x=3D3" in quoted-printable) and one in thirty "rif. #12".
//
// Figures: "Testo contenuto" searched for "più" (the statement the search builds, read as the
// window reads it) and, as the anchor, "piu" searched with the statement a database engineer
// writes for a plain word: one LIKE over the source read as latin1 with its case-insensitive
// collation. Then the thirty accented words against their thirty plain spellings, one search
// each. A figure is the processor time of this process and of the database server together (a
// busy machine stretches the wall time, not the work), median of `runs` runs after one that
// warms; wall times are printed beside it. Targets: "più" within 1.5 times "piu", the thirty
// within 2 times. Every accented search must find exactly the messages whose text holds the word.
// Then words whose forms all begin with the word itself ("&", "&amp;", "x=", "=", and "#", which has
// one form), each against the same LIKE, and "Rossi & Figli" (every word) against one LIKE per word:
// each within 2 times, finding the messages its LIKE finds.
// Exits non-zero when a target is missed or a search finds other messages.
#include "BenchTiming.h"
#include "CurrentUser.h"
#include "MimeCoders.h"
#include "MsgListModel.h"
#include "MySqlBoundBlobs.h"
#include "MySqlLayer.h"
#include "SearchMsg.h"
#include "SqlLiterals.h"
#include "TestClient.h"
#include "TestDatabase.h"
#include "Win1252.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using orv::bench::Clock;
using orv::bench::median;
using orv::bench::msSince;
using orv::mainwin::TSearchCriteria;

constexpr double singleTarget = 1.5;
constexpr double thirtyTarget = 2.0;
constexpr double signTarget = 2.0;

// Words with signs, each searched "with every word" as typed.
const std::vector<std::string> withSigns = {"&", "&amp;", "x=", "=", "#", "Rossi & Figli"};

// The searched words (Windows-1252), and the same words as typed without accents.
const std::vector<std::string> accented = {
    "città",   "perché",  "già",       "più",         "è",      "lunedì",     "martedì", "mercoledì",
    "giovedì", "venerdì", "però",      "così",        "cioè",   "qualità",    "novità",  "società",
    "attività", "università", "possibilità", "perciò", "poiché", "affinché", "finché",   "caffè",
    "virtù",   "può",     "ciò",       "giù",         "età",    "verità"};

std::string withoutAccents(const std::string& word)
{
    static const std::string from = "àèéìòù";
    static const std::string to = "aeeiou";
    std::string out = word;
    for (char& c : out)
        if (const auto at = from.find(c); at != std::string::npos)
            c = to[at];
    return out;
}

// The words of every message; one in twenty is accented, about as often as in Italian prose, from
// words that no search looks for.
const std::vector<std::string> accentedCommon = {"sarà", "avrà", "dovrà", "potrà", "farà", "andrò",
                                                 "verrò", "là", "sì", "né", "tè", "ventitré"};
const std::vector<std::string> common = {
    "la", "il", "di", "che", "non", "per", "una", "con", "sono", "del", "della", "alla", "pratica", "cliente",
    "documento", "allegato", "studio", "avvocato", "udienza", "tribunale", "giorno", "settimana", "prossima",
    "rinvio", "sentenza", "ricorso", "termine", "deposito", "atto", "notifica", "firma", "contratto", "fattura",
    "pagamento", "saldo", "conto", "banca", "bonifico", "ufficio", "segreteria", "telefono", "riunione",
    "appuntamento", "domani", "mattina", "pomeriggio", "sera", "grazie", "cordiali", "saluti", "gentile",
    "egregio", "dottore", "signora", "data", "copia", "originale", "sede", "prego", "inviare", "ricevuta"};

struct Message {
    std::string text;     // Windows-1252
    std::string source;   // as stored
};

std::string htmlOf(const std::string& text, bool hex)
{
    std::string out = "<html><body><p>";
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '\n') {
            out += "</p>\r\n<p>";
        } else if (c == '&') {
            out += "&amp;";
        } else if (b < 0x80) {
            out += c;
        } else {
            char ref[16];
            const auto code = static_cast<unsigned>(orv::text::win1252ToUnicode(b));
            std::snprintf(ref, sizeof ref, hex ? "&#x%X;" : "&#%u;", code);
            out += ref;
        }
    }
    return out + "</p></body></html>\r\n";
}

Message makeMessage(int n, std::mt19937& random)
{
    const auto pick = [&](const std::vector<std::string>& words) {
        return words[std::uniform_int_distribution<std::size_t>(0, words.size() - 1)(random)];
    };
    std::vector<std::string> words;
    while (words.size() < 850)
        words.push_back(random() % 20 == 0 ? pick(accentedCommon) : pick(common));
    // One searched word in about one message in twenty, each spelling: three of thirty here.
    for (int k = 0; k < 3; ++k) {
        const std::string word = pick(accented);
        words[std::uniform_int_distribution<std::size_t>(0, words.size() - 1)(random)] =
            k < 2 ? word : withoutAccents(word);
    }
    // Words with signs, at fixed places of some messages.
    if (n % 25 == 0)
        words.insert(words.begin() + 100, {"Rossi", "&", "Figli"});
    if (n % 40 == 0)
        words.insert(words.begin() + 200, {"Poni", "x=3"});
    if (n % 30 == 0)
        words.insert(words.begin() + 300, {"rif.", "#12"});
    Message m;
    std::size_t line = 0;
    for (const std::string& word : words) {
        if (line + word.size() > 70) {
            m.text += '\n';
            line = 0;
        } else if (line > 0) {
            m.text += ' ';
            ++line;
        }
        m.text += word;
        line += word.size();
    }
    std::string crlf;
    for (const char c : m.text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);

    std::string body;
    const char* charset = "iso-8859-1";
    const char* coding = "quoted-printable";
    switch (n % 3) {
    case 0:
        body = orv::mime::EncodeQuotedPrintable(crlf);
        break;
    case 1:
        charset = "utf-8";
        body = orv::mime::EncodeQuotedPrintable(orv::text::win1252ToUtf8(crlf));
        break;
    default:
        charset = "windows-1252";
        coding = "8bit";
        body = crlf;
        break;
    }
    std::string pdf(27 * 1024, '\0');
    for (char& c : pdf)
        c = static_cast<char>(random());
    std::string attachment;
    orv::mime::AppendBase64Lines(attachment, pdf);

    const std::string outer = "----=_Part_" + std::to_string(n) + "_0";
    const std::string inner = "----=_Part_" + std::to_string(n) + "_1";
    m.source = "From: Studio Rossi <segreteria@studiorossi.it>\r\nTo: cliente" + std::to_string(n) +
               "@esempio.it\r\nSubject: Pratica " + std::to_string(n) +
               "\r\nDate: Tue, 05 Mar 2024 14:00:00 +0100\r\nMIME-Version: 1.0\r\n"
               "Content-Type: multipart/mixed; boundary=\"" + outer + "\"\r\n\r\n--" + outer +
               "\r\nContent-Type: multipart/alternative; boundary=\"" + inner + "\"\r\n\r\n--" + inner +
               "\r\nContent-Type: text/plain; charset=" + charset + "\r\nContent-Transfer-Encoding: " + coding +
               "\r\n\r\n" + body + "\r\n--" + inner +
               "\r\nContent-Type: text/html; charset=us-ascii\r\nContent-Transfer-Encoding: 7bit\r\n\r\n" +
               htmlOf(m.text, n % 2 == 1) + "--" + inner + "--\r\n--" + outer +
               "\r\nContent-Type: application/pdf; name=\"atto.pdf\"\r\nContent-Transfer-Encoding: base64\r\n"
               "Content-Disposition: attachment; filename=\"atto.pdf\"\r\n\r\n" + attachment + "--" + outer +
               "--\r\n";
    return m;
}

std::vector<Message> fill(orv::test::TestDatabase& db, TMySQLClient* conn, int messages)
{
    std::mt19937 random(20240305);
    std::vector<Message> stored;
    std::size_t bytes = 0;
    for (int n = 1; n <= messages; ++n) {
        Message m = makeMessage(n, random);
        BXMySQLExecuteWithBlobs(conn, "INSERT INTO MsgBlob (ID, Msg, MsgRawBody) VALUES (" + std::to_string(n) + ", ?, ?)",
                                {m.source, std::string_view()});
        bytes += m.source.size();
        stored.push_back(std::move(m));
    }
    db.exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES (1, 'Posta', 0, ' ', '9')");
    db.exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgSubject, DTCreato, DTRxTx, IDMsgBlob, Attachments,"
            " InElaborazione, IDAccount, RecvdSent, LumaqIDLQ) SELECT seq, 1, 'P', CONCAT('Pratica ', seq),"
            " TIMESTAMP('2024-01-01') + INTERVAL seq MINUTE, TIMESTAMP('2024-01-01') + INTERVAL seq MINUTE, seq,"
            " 'atto.pdf', ' ', 1, 'R', '' FROM seq_1_to_" + std::to_string(messages));
    db.exec("ANALYZE TABLE Messaggi, MsgBlob");
    std::printf("%d messages, %.1f KB each on average\n", messages,
                static_cast<double>(bytes) / 1024.0 / static_cast<double>(messages));
    return stored;
}

struct Timed {
    double work = 0;   // processor ms, this process and the server
    double wall = 0;   // ms
};

class Searches {
public:
    Searches(TMySQLClient* conn, long serverPid) : m_conn(conn), m_serverPid(serverPid) {}

    // "Testo contenuto" for `word` as the search window runs it: the messages found.
    std::set<int> ours(const std::string& word, Timed& t)
    {
        TSearchCriteria c;
        c.AllFolders = true;
        c.Kind = orv::mainwin::TSearchKind::EMail;
        c.Virtual = orv::mainwin::TSearchVirtual::Exclude;
        c.ExcludeTrash = false;
        c.Text = word;
        const auto statements = orv::mainwin::BuildSearchWhere(c, {}, DefaultMsgListOrder, false, false);
        if (!statements)
            throw std::runtime_error("no statement for " + word);
        std::set<int> found;
        time(t, [&] {
            for (const TArIDMsgEle& e : orv::mainwin::ReadSearchResult(m_conn, *statements, c.Virtual, -1).Rows)
                found.insert(e.ID);
        });
        return found;
    }

    // The plain words as a database engineer searches them: one LIKE each over the source read as
    // latin1, case-insensitive; the same tables, kinds and order as the window's statement. The
    // messages found.
    std::set<int> anchor(const std::vector<std::string>& words, Timed& t)
    {
        std::string sql = "SELECT Messaggi.ID FROM Messaggi INNER JOIN MsgBlob ON Messaggi.IDMsgBlob = MsgBlob.ID"
                          " WHERE Messaggi.MsgTipo IN ('P', 'B')";
        for (const std::string& word : words)
            sql += " AND CONVERT(MsgBlob.Msg USING latin1) COLLATE latin1_general_ci LIKE '%" +
                   EscapeSqlLikeText(word) + "%'";
        sql += " ORDER BY " + std::string(DefaultMsgListOrder);
        std::set<int> found;
        time(t, [&] {
            const auto res = BXMySQLQuery(m_conn, sql, KeepResult::Yes);
            for (; !res->eof(); res->next())
                found.insert(FieldAsInteger(res, "ID"));
        });
        return found;
    }
    std::set<int> anchor(const std::string& word, Timed& t) { return anchor(std::vector<std::string>{word}, t); }

private:
    template <class F>
    void time(Timed& t, F&& step)
    {
        const double work = orv::bench::workMs(m_serverPid);
        const auto wall = Clock::now();
        step();
        t.wall += msSince(wall);
        t.work += orv::bench::workMs(m_serverPid) - work;
    }

    TMySQLClient* m_conn;
    long m_serverPid;
};

// The messages whose text holds `word`.
std::set<int> holding(const std::vector<Message>& stored, const std::string& word)
{
    std::set<int> out;
    for (std::size_t i = 0; i < stored.size(); ++i)
        if (stored[i].text.find(word) != std::string::npos)
            out.insert(static_cast<int>(i) + 1);
    return out;
}

bool report(const char* what, const std::vector<Timed>& ours, const std::vector<Timed>& anchor, double target)
{
    std::vector<double> work, anchorWork, wall, anchorWall;
    for (const Timed& t : ours) {
        work.push_back(t.work);
        wall.push_back(t.wall);
    }
    for (const Timed& t : anchor) {
        anchorWork.push_back(t.work);
        anchorWall.push_back(t.wall);
    }
    std::printf("%s, median of %zu runs\n", orv::text::win1252ToUtf8(what).c_str(), ours.size());
    std::printf("  ours, processor %9.2f ms (wall %9.2f ms)\n", median(work), median(wall));
    std::printf("  wall-time ratio %.2f, for information\n", median(wall) / median(anchorWall));
    return orv::bench::reportRatio("plain words, one LIKE each: processor", median(work), median(anchorWork), target);
}

} // namespace

int main(int argc, char** argv)
{
    const int messages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    try {
        orv::test::TestDatabase db;
        const auto conn = orv::test::connectClient(db, 30000);
        SetCurrentUser(conn.get(), 0, "Amministratore");
        const std::vector<Message> stored = fill(db, conn.get(), messages);
        const long serverPid = orv::bench::pidFromFile(db.scalar("SELECT @@pid_file"));
        if (serverPid <= 0)
            throw std::runtime_error("the database server's process number cannot be read");
        Searches searches(conn.get(), serverPid);

        bool sameMatches = true;
        const auto check = [&](const std::string& word, const std::set<int>& found) {
            const std::set<int> expected = holding(stored, word);
            if (found != expected) {
                std::fprintf(stderr, "\"%s\": found %zu messages, its text is in %zu\n",
                             orv::text::win1252ToUtf8(word).c_str(), found.size(), expected.size());
                sameMatches = false;
            }
        };

        // The words of a text as the window splits it.
        const auto wordsOf = [](const std::string& text) {
            std::vector<std::string> out;
            for (const AnsiString& w : orv::mainwin::SearchWords(text))
                out.emplace_back(w);
            return out;
        };
        std::vector<Timed> single, singleAnchor, thirty, thirtyAnchor;
        std::vector<std::vector<Timed>> signs(withSigns.size()), signsAnchor(withSigns.size());
        for (int r = 0; r <= runs; ++r) {
            Timed ours, anchor;
            check("più", searches.ours("più", ours));
            searches.anchor("piu", anchor);
            Timed all, allAnchor;
            for (const std::string& word : accented) {
                check(word, searches.ours(word, all));
                searches.anchor(withoutAccents(word), allAnchor);
            }
            if (r > 0) {
                single.push_back(ours);
                singleAnchor.push_back(anchor);
                thirty.push_back(all);
                thirtyAnchor.push_back(allAnchor);
            }
            for (std::size_t w = 0; w < withSigns.size(); ++w) {
                Timed withSign, withSignAnchor;
                const std::set<int> found = searches.ours(withSigns[w], withSign);
                const std::set<int> expected = searches.anchor(wordsOf(withSigns[w]), withSignAnchor);
                if (found != expected)
                    sameMatches = false;
                if (r == 0 || found != expected)
                    std::printf("\"%s\": found %zu messages, its LIKE %zu\n", withSigns[w].c_str(), found.size(),
                                expected.size());
                if (r > 0) {
                    signs[w].push_back(withSign);
                    signsAnchor[w].push_back(withSignAnchor);
                }
            }
        }
        const bool singleMet = report("\"più\" against \"piu\"", single, singleAnchor, singleTarget);
        const bool thirtyMet = report("30 accented words against their plain spellings", thirty, thirtyAnchor,
                                      thirtyTarget);
        bool signsMet = true;
        for (std::size_t w = 0; w < withSigns.size(); ++w) {
            const std::string what = "\"" + withSigns[w] + "\" against its plain LIKE";
            signsMet = report(what.c_str(), signs[w], signsAnchor[w], signTarget) && signsMet;
        }
        std::printf("matches: %s\n", sameMatches ? "every search found the messages holding its word" : "WRONG");
        return singleMet && thirtyMet && signsMet && sameMatches ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "source_search_bench: %s\n", e.what());
        return 1;
    }
}
