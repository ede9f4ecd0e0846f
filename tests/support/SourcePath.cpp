#include "SourcePath.h"

namespace orv::test {

// The checkout's folder is compiled into this file alone: as a definition on every test unit it
// made each checkout's units differ, so the compiler cache could not share them between checkouts.
std::filesystem::path sourcePath(const std::string& relative)
{
    return std::filesystem::path(ORV_SOURCE_DIR) / relative;
}

} // namespace orv::test
