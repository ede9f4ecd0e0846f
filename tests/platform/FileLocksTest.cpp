// The failures of the byte-range locks name the file and the system's reason after the sentence.

#include "FileLocks.h"

#include "Errors.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>

namespace {

// Returns "" when nothing is thrown, so a missing failure shows up as a wrong text. Other
// exception types pass through.
std::string failureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EOrvanto& e) {
        return e.what();
    }
    return {};
}

TEST(FileLocks, FailuresNameTheFileAndTheReason)
{
    orv::test::TempHome home;
    const std::filesystem::path file = home.root() / "ARCHIVIO.DBF";
    std::ofstream(file) << "dati";
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The messages hold the resolved path, which differs from `file` if the temporary folder lies
    // behind a link.
    const std::string name = std::filesystem::canonical(file).string();
    // A range of zero bytes is refused.
    EXPECT_EQ(failureOf([&] { (void)orv::filelock::tryLock(fd, 0, 0); }),
              "Errore di sistema durante LockFile. File \"" + name + "\": Invalid argument");
    EXPECT_EQ(failureOf([&] { orv::filelock::unlock(fd, 0, 1); }),
              "Errore di sistema durante UnlockFile File \"" + name + "\": nessun blocco su questo intervallo");
    // Comes before close, because the system may give the same number to the next file opened.
    orv::filelock::forgetDescriptor(fd);
    ::close(fd);
}

} // namespace
