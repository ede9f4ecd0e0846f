/*
 * Feeds the bytes of each regular file in a corpus folder to a fuzz entry point and expects 0
 * back.
 */
#include "CorpusReplay.h"

#include "SourcePath.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace orv::test {

void replayCorpus(std::string_view name, FuzzEntry entry)
{
    const std::filesystem::path folder = sourcePath("tests/fuzz") / name / "corpus";
    // A missing folder ends the replay here, before directory_iterator would throw on it.
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    std::vector<std::filesystem::path> files;
    for (const auto& entryInFolder : std::filesystem::directory_iterator(folder))
        if (entryInFolder.is_regular_file())
            files.push_back(entryInFolder.path());
    // directory_iterator gives no fixed order, so sorting keeps runs repeatable.
    std::sort(files.begin(), files.end());
    EXPECT_FALSE(files.empty()) << folder;
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        const std::string bytes = readFile(file);
        EXPECT_EQ(entry(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
    }
}

} // namespace orv::test
