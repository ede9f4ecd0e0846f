// Linked into every benchmark program: before main() builds its Qt application, a session without
// a runtime folder (ssh, cron, CI) gets a private one instead of Qt's warning in the output.
#include "Paths.h"

namespace {

[[maybe_unused]] const bool runtimeFolderReady = [] {
    orv::paths::ensureRuntimeFolder();
    return true;
}();

} // namespace
