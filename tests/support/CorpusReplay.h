#pragma once

// Every input of a fuzz target's corpus (its seeds and every crash a fuzzer found) run again in the
// ordinary build, so that a regression fails the tests even where no fuzzing compiler is at hand.
// orv_replay_fuzz (cmake) compiles the target's entry point into a library's test program under a
// name of its own and registers a test that calls replayCorpus with it.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orv::test {

using FuzzEntry = int (*)(const std::uint8_t* data, std::size_t size);

// Runs `entry` on each file of tests/fuzz/<name>/corpus: each must come back with 0, and the
// corpus must not be empty.
void replayCorpus(std::string_view name, FuzzEntry entry);

} // namespace orv::test
