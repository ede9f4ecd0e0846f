// orvsrv-sim: the stand-in messaging server as a program, for local runs (scripts/run.sh).

#include "OrvSrvSim.h"
#include "Paths.h"

#include <QCoreApplication>
#include <QHostAddress>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace {

const char* const usage =
    "Usage: orvsrv-sim [options]\n"
    "Stand-in messaging server for tests and local runs of Orvanto (not a product).\n"
    "\n"
    "  --listen ADDR          address to listen on (default 127.0.0.1)\n"
    "  --port N               port to listen on (default 47110; 0 = any free port)\n"
    "  --db-host HOST         database host (default $ORV_DB_HOST, else 127.0.0.1)\n"
    "  --db-port N            database port (default $ORV_DB_PORT, else 3306)\n"
    "  --db-socket PATH       database unix socket (default $ORV_DB_SOCKET)\n"
    "  --db-user USER         database account (default $ORV_DB_USER, else OrvantoUser)\n"
    "  --db-password-file F   file holding the account's password (default $ORV_DB_PASSWORD_FILE)\n"
    "  --db-name NAME         database whose MsgBlob table is used (default Orvanto)\n"
    "  --reply CMD=SPEC       answer every request CMD this way (repeatable); SPEC is one of\n"
    "                         ok, ok:TEXT, err:TEXT, silence, drop, delay:MS\n"
    "  --help                 this text\n"
    "\n"
    "Lines on standard input:\n"
    "  push NAME P1 P2 [TEXT] sends that message to every persistent client\n"
    "  requests               lists the requests received so far\n";

// Ends the process with status 2, so callers need no error path of their own. Because it never
// returns, number() can finish on this call without a return value. std::exit does not unwind the
// stack, so destructors of the callers' local objects do not run.
[[noreturn]] void fail(const std::string& text)
{
    std::cerr << "orvsrv-sim: " << text << "\n" << usage;
    std::exit(2);
}

// A variable that is set but empty counts as unset and gives the fallback.
std::string env(const char* name, const std::string& fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : fallback;
}

// Accepts the text only if std::stoi consumed it all: "3306" passes, while "33x" stops after two
// of three characters and falls through to fail(). Empty and overflowing text make stoi throw and
// end in the same message. Negative numbers pass, so a caller that needs a range must check it.
int number(const std::string& text, const char* option)
{
    try {
        std::size_t used = 0;
        const int n = std::stoi(text, &used);
        if (used == text.size())
            return n;
    } catch (const std::exception&) {
    }
    fail(std::string("not a number for ") + option + ": " + text);
}

// Only the first line counts, without its newline, so a file ending in a line break gives the bare
// password. No file name means an empty password; a file that cannot be opened ends the program.
std::string readPassword(const std::string& file)
{
    if (file.empty())
        return {};
    std::ifstream in(file);
    if (!in)
        fail("cannot read the password file " + file);
    std::string line;
    std::getline(in, line);
    return line;
}

orv::sim::SimScript parseReply(const std::string& rule)
{
    orv::sim::SimScript s;
    using Kind = orv::sim::SimAnswer::Kind;
    // Nothing to set: a default SimAnswer is already Ok with its text unset, which leaves the
    // payload to the command. "ok:" with nothing after it differs, since it sets an empty text.
    if (rule == "ok") {
    } else if (rule.rfind("ok:", 0) == 0) {
        s.answer.text = rule.substr(3);
    } else if (rule.rfind("err:", 0) == 0) {
        s.answer.kind = Kind::Error;
        s.answer.text = rule.substr(4);
    } else if (rule == "silence") {
        s.answer.kind = Kind::Silence;
    } else if (rule == "drop") {
        s.answer.kind = Kind::Drop;
    } else if (rule.rfind("delay:", 0) == 0) {
        // The kind stays Ok, so "delay:500" gives the normal answer after 500 ms.
        s.answer.delayMs = number(rule.substr(6), "--reply delay");
    } else {
        fail("unknown reply " + rule);
    }
    return s;
}

// Runs on its own thread because reading standard input blocks. End of input ends only this loop;
// the server keeps running.
void readCommands(orv::sim::OrvSrvSim* sim)
{
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string verb;
        words >> verb;
        if (verb == "push") {
            orv::sim::SimMessage m;
            if (!(words >> m.name >> m.p1 >> m.p2)) {
                std::cerr << "orvsrv-sim: usage: push NAME P1 P2 [TEXT] (P1 and P2 are numbers)\n";
                continue;
            }
            // std::ws drops the blanks after P2 and the rest of the line is kept whole: "push
            // REFRESH 1 0 two words" gives the payload "two words". Without a text the read fails
            // and the payload stays empty.
            std::getline(words >> std::ws, m.payload);
            try {
                // An exception leaving this thread's function would terminate the whole program,
                // so it is caught and reported here.
                sim->push(m);
            } catch (const std::exception& e) {
                std::cerr << "orvsrv-sim: " << e.what() << "\n";
            }
        } else if (verb == "requests") {
            const auto requests = sim->requests();
            if (requests.empty())
                std::cout << "nessuna richiesta\n";
            for (const auto& r : requests)
                std::cout << r.connection << (r.blocking ? " blocking " : " persistent ") << r.command << " "
                          << r.param(1) << " " << r.param(2) << " " << r.param(3) << " (" << r.payload.size()
                          << " bytes)\n";
            // Output to a pipe is buffered, so without the flush a reading script could wait for
            // the list.
            std::cout.flush();
        } else if (!verb.empty()) {
            std::cerr << "orvsrv-sim: unknown command " << verb << " (push NAME P1 P2 [TEXT], requests)\n";
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    orv::paths::ensureRuntimeFolder();
    QCoreApplication app(argc, argv);
    orv::sim::SimDatabase db;
    db.host = env("ORV_DB_HOST", "127.0.0.1");
    db.account.port = static_cast<unsigned>(number(env("ORV_DB_PORT", "3306"), "ORV_DB_PORT"));
    db.account.socket = env("ORV_DB_SOCKET", "");
    db.account.user = env("ORV_DB_USER", "OrvantoUser");
    std::string passwordFile = env("ORV_DB_PASSWORD_FILE", "");
    db.name = "Orvanto";
    std::string listen = "127.0.0.1";
    int port = 47110;
    std::vector<std::pair<std::string, orv::sim::SimScript>> replies;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << usage;
            return 0;
        }
        static const std::set<std::string> options = {"--listen", "--port", "--db-host", "--db-port",
            "--db-socket", "--db-user", "--db-password-file", "--db-name", "--reply"};
        // Tested before the value is looked for, so a mistyped last option is reported as unknown,
        // not as lacking a value. Every option in the set takes one.
        if (!options.count(arg))
            fail("unknown option " + arg);
        if (i + 1 >= argc)
            fail("missing value for " + arg);
        const std::string value = argv[++i];
        if (arg == "--listen")
            listen = value;
        else if (arg == "--port")
            port = number(value, "--port");
        else if (arg == "--db-host")
            db.host = value;
        else if (arg == "--db-port")
            db.account.port = static_cast<unsigned>(number(value, "--db-port"));
        else if (arg == "--db-socket")
            db.account.socket = value;
        else if (arg == "--db-user")
            db.account.user = value;
        else if (arg == "--db-password-file")
            passwordFile = value;
        else if (arg == "--db-name")
            db.name = value;
        else if (arg == "--reply") {
            // Splits at the first '=', so the answer text may contain more: "MSGDELETE=err:a=b"
            // scripts MSGDELETE with the error text "a=b".
            const auto eq = value.find('=');
            if (eq == std::string::npos || eq == 0)
                fail("--reply needs CMD=SPEC");
            replies.emplace_back(value.substr(0, eq), parseReply(value.substr(eq + 1)));
        }
    }
    // Must precede the cast to 16 bits below, which would turn 65536 into 0, meaning any free
    // port.
    if (port < 0 || port > 65535)
        fail("port out of range");
    QHostAddress address;
    if (!address.setAddress(QString::fromStdString(listen)))
        fail("not an address: " + listen);
    // Read only after the loop, since --db-password-file may replace the path from the
    // environment.
    db.account.password = readPassword(passwordFile);

    // An empty --db-name means running without a database, so there is nothing to probe.
    if (!db.name.empty()) {
        // Say at once when the database cannot be reached, not at the first transfer.
        std::unique_ptr<TMySQLClient> probe;
        AnsiString error;
        const bool reached = ConnectDatabase(probe, 10000, db.host, db.account, db.name, error);
        DisconnectDatabase(probe);
        if (!reached) {
            std::cerr << "orvsrv-sim: cannot reach the database " << db.name << " on " << db.host << ":"
                      << db.account.port << " (start it with scripts/db.sh start, then eval \"$(scripts/db.sh env)\";"
                      << " scripts/run.sh creates the database Orvanto): "
                      << error << "\n";
            return 1;
        }
    }

    try {
        orv::sim::OrvSrvSim sim(db, static_cast<std::uint16_t>(port), address);
        for (const auto& [command, script] : replies)
            sim.script(command, script);
        // Prints sim.port() because with port 0 the real number is known only now. The scripts are
        // already set, so a client that waits for this line meets them, and std::endl flushes it
        // at once.
        std::cout << "orvsrv-sim: listening on " << listen << ":" << sim.port() << ", database " << db.name
                  << std::endl;
        // Detached because the thread may sit in a blocking read that a join would wait on. It
        // uses sim by pointer, which stays in scope while app.exec() runs.
        std::thread(readCommands, &sim).detach();
        return app.exec();
    } catch (const std::exception& e) {
        std::cerr << "orvsrv-sim: " << e.what() << "\n";
        return 1;
    }
}
