#pragma once

#include <filesystem>
#include <string>

namespace orv::test {

// sql/schema.sql, sql/demo.sql, test data, fuzz corpora and other files of the source tree.
[[nodiscard]] std::filesystem::path sourcePath(const std::string& relative);

} // namespace orv::test
