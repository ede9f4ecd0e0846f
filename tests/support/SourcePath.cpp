#include "SourcePath.h"

namespace orv::test {

// The checkout's and the build's folders are compiled into this file alone: as definitions on every
// test unit they made each checkout's units differ, so the compiler cache could not share them
// between checkouts.
std::filesystem::path sourcePath(const std::string& relative)
{
    return std::filesystem::path(ORV_SOURCE_DIR) / relative;
}

std::string buildPath(std::string_view relative)
{
    return (std::filesystem::path(ORV_BUILD_DIR) / relative).string();
}

} // namespace orv::test
