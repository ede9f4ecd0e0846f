// Usage: ext_descriptor_read_bench [sections] [runs]
// Anchor kind: a peer tool. Python's configparser (the standard library's INI reader) reading the
// same file, timed inside the child process (processor time, the interpreter's start left out).
//
// An external book's descriptor with `sections` numbered sections (default 10,000, a file of about
// 700 KB, under the settings-file limit): half CampoTel<n> sections with a table and join of their
// own, a quarter CampoEmail<n> sharing one table in orders of their own, a quarter ListaDistr<n>.
// The file is read as opening the book reads it (the file parsed, every section looked up and its
// keys read, the field tables formed), at a quarter of the sections and at all of them; `runs`
// runs each (default 9) after one untimed run, the median of this thread's processor time counting.
//
// Targets: the reading grows with the file, not faster: four times the sections cost at most
// eight times the time (a quadratic reading costs sixteen); and the whole file is read in no more time
// than configparser takes for it. Exits non-zero when a target is missed or the reading finds
// other sections than were written.
#include "BenchTiming.h"
#include "ExtRubriche.h"
#include "IniFile.h"
#include "RunProgram.h"
#include "TempHome.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using orv::bench::median;
using orv::bench::ThreadCpuClock;

// Four times the input costs four times the time when the work is linear and sixteen times when it
// grows with the square; the bound lies halfway between (geometrically), leaving room for caches
// that a larger input outgrows on a busy machine.
constexpr double growthTarget = 8.0;
constexpr double anchorTarget = 1.0;

struct Descriptor {
    std::string text;
    std::size_t tels = 0, emails = 0, lists = 0;
};

Descriptor descriptor(std::size_t sections)
{
    Descriptor d;
    d.tels = sections / 2;
    d.emails = sections / 4;
    d.lists = sections - d.tels - d.emails;
    d.text = "[ParametriGenerali]\r\nNomeRubrica=Anagrafe\r\nDriver=X\r\n"
             "[CampoNome]\r\nNomeCampo=RagSoc\r\nNomeTabella=Anag\r\nCampoIDMaster=ID\r\n";
    for (std::size_t i = 1; i <= d.tels; ++i) {
        const std::string n = std::to_string(i);
        d.text += "[CampoTel" + n + "]\r\nNomeTabella=T" + n + "\r\nCondJoin=T" + n + ".A=@@ID@@\r\nNomeCampo=N\r\n";
    }
    for (std::size_t i = 1; i <= d.emails; ++i) {
        const std::string n = std::to_string(i);
        d.text += "[CampoEmail" + n + "]\r\nNomeTabella=M\r\nCondJoin=M.A=@@ID@@\r\nstrOrderBy=O" + n +
                  "\r\nNomeCampo=E\r\n";
    }
    for (std::size_t i = 1; i <= d.lists; ++i) {
        const std::string n = std::to_string(i);
        d.text += "[ListaDistr" + n + "]\r\nNome=L" + n + "\r\nCondFiltro=G=" + n + "\r\n";
    }
    return d;
}

// Median processor time of reading `file` as a book's opening does; false when what was read
// differs from what was written.
bool timeOurs(const std::filesystem::path& file, const Descriptor& d, int runs, double& ms)
{
    std::vector<double> times;
    bool same = true;
    for (int run = 0; run <= runs; ++run) {
        const auto start = ThreadCpuClock::now();
        TExtRubEle e;
        ReadExtRubDescriptor(orv::ini::loadForReading(file), e);
        const double t = std::chrono::duration<double, std::milli>(ThreadCpuClock::now() - start).count();
        std::size_t fields = 0;
        for (const TExtRubQuery& q : e.Tabelle)
            fields += q.Campi.size();
        same = same && e.NomeRubrica == "Anagrafe" && fields == d.tels + d.emails &&
               e.Tabelle.size() == d.tels + d.emails && e.Liste.size() == d.lists;
        if (run > 0)
            times.push_back(t);
    }
    ms = median(times);
    return same;
}

// configparser's median processor time for the same file, or a negative figure when it failed or
// found another number of sections.
double timeConfigParser(const std::filesystem::path& file, std::size_t sections, int runs)
{
    static const char* script = R"(
import configparser, sys, time
times = []
for _ in range(int(sys.argv[2]) + 1):
    start = time.process_time()
    cp = configparser.ConfigParser(interpolation=None, strict=False)
    cp.optionxform = str
    cp.read(sys.argv[1], encoding="latin-1")
    found = sum(len(cp[s]) for s in cp.sections())
    times.append((time.process_time() - start) * 1000)
times = sorted(times[1:])
print("%.3f %d" % (times[len(times) // 2], len(cp.sections())))
)";
    const auto run = orv::proc::runProgram({"python3", "-c", script, file.string(), std::to_string(runs)},
                                           std::chrono::minutes(10), 4096, true);
    double ms = -1;
    std::size_t found = 0;
    if (!run.started || run.exitCode != 0 || std::sscanf(run.output.c_str(), "%lf %zu", &ms, &found) != 2) {
        std::fprintf(stderr, "configparser did not run: %s\n", run.errors.c_str());
        return -1;
    }
    if (found != sections + 2) {
        std::fprintf(stderr, "configparser found %zu sections, the file holds %zu\n", found, sections + 2);
        return -1;
    }
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t sections = argc > 1 ? static_cast<std::size_t>(std::max(8, std::atoi(argv[1]))) : 10'000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
    orv::test::TempHome home;

    bool ok = true;
    double ours[2] = {0, 0};
    double theirs[2] = {0, 0};
    const std::size_t sizes[2] = {sections / 4, sections};
    for (int k = 0; k < 2; ++k) {
        const Descriptor d = descriptor(sizes[k]);
        const auto file = home.root() / ("rubrica" + std::to_string(sizes[k]) + ".rub");
        std::ofstream(file, std::ios::binary) << d.text;
        if (!timeOurs(file, d, runs, ours[k])) {
            std::fprintf(stderr, "the descriptor of %zu sections was read wrong\n", sizes[k]);
            ok = false;
        }
        theirs[k] = timeConfigParser(file, sizes[k], runs);
        ok = ok && theirs[k] > 0;
        std::printf("%6zu sections, %7zu bytes: ours %8.2f ms   configparser %8.2f ms\n", sizes[k], d.text.size(),
                    ours[k], theirs[k]);
    }
    const double growth = ours[1] / ours[0];
    const double anchorGrowth = theirs[1] / theirs[0];
    std::printf("growth for 4x the sections: ours %.2f, configparser %.2f (target <= %.1f)\n", growth, anchorGrowth,
                growthTarget);
    ok = orv::bench::reportRatio("configparser, whole file", ours[1], theirs[1], anchorTarget) && ok;
    if (growth > growthTarget) {
        std::printf("the reading grows faster than the file: MISSED\n");
        ok = false;
    }
    return ok ? 0 : 1;
}
