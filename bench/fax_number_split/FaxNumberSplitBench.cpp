// Usage: fax_number_split_bench [megabytes] [runs]
// Anchor kind: the bare library call. std::getline splitting the same text at ";" out of a string
// stream, each piece trimmed with find_first_not_of / find_last_not_of and kept when not empty.
//
// A list of fax numbers as a user pastes it ("+39 (02) 1234567 ; 06 7654321;..."), of a quarter
// of `megabytes` (default 4) and of all of it, split as adding a fax destination splits it
// (separator ";", numbers normalised); `runs` runs each (default 7) after one untimed run, the median
// of this thread's processor time counting.
//
// Targets: four times the text costs at most eight times the time (splitting that copied the rest at
// every separator grew with the square), and the whole list is split within 4 times the anchor.
// Exits non-zero when a target is missed or another number of pieces comes back.
#include "BenchTiming.h"
#include "FaxNumbers.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using orv::bench::median;
using orv::bench::ThreadCpuClock;

// Four times the input costs four times the time when the work is linear and sixteen times when it
// grows with the square; the bound lies halfway between (geometrically), leaving room for caches
// that a larger input outgrows on a busy machine.
constexpr double growthTarget = 8.0;
constexpr double anchorTarget = 4.0;

std::string numberList(std::size_t bytes, std::size_t& numbers)
{
    std::string text;
    numbers = 0;
    for (int i = 0; text.size() < bytes; ++i, ++numbers)
        text += i % 2 ? " +39 (02) " + std::to_string(1000000 + i) + " ;" : "06 " + std::to_string(7000000 + i) + ";";
    return text;
}

template <typename Fn>
double medianMs(int runs, Fn fn)
{
    std::vector<double> times;
    for (int run = 0; run <= runs; ++run) {
        const auto start = ThreadCpuClock::now();
        fn();
        const double t = std::chrono::duration<double, std::milli>(ThreadCpuClock::now() - start).count();
        if (run > 0)
            times.push_back(t);
    }
    return median(times);
}

std::size_t anchorSplit(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string piece; std::getline(in, piece, ';');) {
        const auto first = piece.find_first_not_of(" \t\r\n");
        if (first == std::string::npos)
            continue;
        out.push_back(piece.substr(first, piece.find_last_not_of(" \t\r\n") - first + 1));
    }
    return out.size();
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t megabytes = argc > 1 ? static_cast<std::size_t>(std::max(1, std::atoi(argv[1]))) : 4;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    bool ok = true;
    double ours[2] = {0, 0};
    double anchor = 0;
    const std::size_t sizes[2] = {(megabytes << 20) / 4, megabytes << 20};
    for (int k = 0; k < 2; ++k) {
        std::size_t expected = 0;
        const std::string text = numberList(sizes[k], expected);
        std::size_t got = 0;
        ours[k] = medianMs(runs, [&] {
            TArFaxNumbers numbers;
            SplitFaxNumbers(text, ";", true, numbers);
            got = numbers.size();
        });
        std::size_t anchorGot = 0;
        const double a = medianMs(runs, [&] { anchorGot = anchorSplit(text); });
        if (got != expected || anchorGot != expected) {
            std::fprintf(stderr, "%zu numbers written, %zu split, %zu by the anchor\n", expected, got, anchorGot);
            ok = false;
        }
        std::printf("%8zu bytes, %7zu numbers: ours %8.2f ms   std::getline %8.2f ms\n", text.size(), expected, ours[k],
                    a);
        anchor = a;
    }
    const double growth = ours[1] / ours[0];
    std::printf("growth for 4x the text: %.2f (target <= %.1f)\n", growth, growthTarget);
    ok = orv::bench::reportRatio("std::getline, whole list", ours[1], anchor, anchorTarget) && ok;
    if (growth > growthTarget) {
        std::printf("the split grows faster than the text: MISSED\n");
        ok = false;
    }
    return ok ? 0 : 1;
}
