#pragma once

// The name of a parameterised test case: its table row's `name` member, for
// INSTANTIATE_TEST_SUITE_P(..., caseName).

#include <string>

namespace orv::test {

inline constexpr auto caseName = [](const auto& info) { return std::string(info.param.name); };

} // namespace orv::test
