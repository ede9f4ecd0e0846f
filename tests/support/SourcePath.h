#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace orv::test {

// sql/schema.sql, sql/demo.sql, test data, fuzz corpora and other files of the source tree.
[[nodiscard]] std::filesystem::path sourcePath(const std::string& relative);

// A file the build made (a program the tests run, a unit file it wrote), given relative to the build
// folder, as the test programs' definitions name them.
[[nodiscard]] std::string buildPath(std::string_view relative);

} // namespace orv::test
