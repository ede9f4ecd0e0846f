#include "DbxStoreCheck.h"
#include "SourcePath.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

using namespace orv::mail;

namespace {

using orv::test::readFile;

} // namespace

// Every seed (and every input the fuzzer ever found) is read again here, as the fuzz target does.
TEST(DbxStoreCorpus, EverySeedReadsWithinBounds)
{
    const std::filesystem::path folder = orv::test::sourcePath("tests/fuzz/dbx_store/corpus");
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++seeds;
        EXPECT_TRUE(dbxcheck::checkDbxStore(readFile(entry.path()))) << entry.path();
    }
    EXPECT_GT(seeds, 0);
}

// The seeds reach past the header: the sound ones read as what their generator wrote.
TEST(DbxStoreCorpus, SoundSeedsReadWhole)
{
    const std::filesystem::path folder = orv::test::sourcePath("tests/fuzz/dbx_store/corpus");
    const TDbxFile messages(readFile(folder / "sound_messages.dbx"));
    TDbxIndex list;
    ReadDbxIndexFromFile(messages, TDbxRecordKind::Messages, list);
    ASSERT_EQ(list.Messages.size(), 3u);
    std::map<std::uint32_t, std::size_t> sizes;
    for (const Toe5_MessageInfo& m : list.Messages)
        sizes[m.Index] = ReadDbxBlockChain(messages, m.FirstBlock, m.Size).size();
    EXPECT_EQ(sizes, (std::map<std::uint32_t, std::size_t>{{0, 100}, {1, 700}, {2, 1100}}));

    const TDbxFile folders(readFile(folder / "folders.dbx"));
    ReadDbxIndexFromFile(folders, TDbxRecordKind::Folders, list);
    ASSERT_EQ(list.Folders.size(), 2u);
    EXPECT_EQ(list.Folders[1].Name, "Perché");
}
