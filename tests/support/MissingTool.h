#pragma once

// A test that needs an outside tool (a Debian package the dependency lists name) and finds it
// missing: skipped on a developer's machine, failed in CI, where the lists promise every tool and
// a silent skip would hide a test that never runs.

#include <gtest/gtest.h>

#include <cstdlib>

namespace orv::test {

// Whether the tests run in CI: the variable CI is set and not empty.
[[nodiscard]] inline bool inCI()
{
    const char* value = std::getenv("CI");
    return value && *value;
}

} // namespace orv::test

// Ends the current test (or fixture set-up) for the missing `tool`, a text naming its package.
#define ORV_SKIP_WITHOUT_TOOL(tool)                                                                  \
    do {                                                                                             \
        if (orv::test::inCI()) {                                                                     \
            GTEST_FAIL() << (tool) << " is not installed, and CI must run this test";                \
        } else {                                                                                     \
            GTEST_SKIP() << (tool) << " is not installed";                                           \
        }                                                                                            \
    } while (false)
