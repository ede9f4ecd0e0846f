// A reader that is not ours (undbx) extracts the messages of a file our test writer produced, and
// they must equal what our reader gives: this checks the writer against the real format, so the
// other tests' fixtures mean what they say.
#include "OExpressLib.h"

#include "DbxWriter.h"
#include "RunProgram.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

using namespace orv::mail;
using namespace dbxtest;

namespace {

using orv::test::readFile;

// Headers and body together are filled up to bodyLength, and n goes into both the subject and the
// Message-ID, so no two messages of a test are alike.
std::string mimeMessage(int n, std::size_t bodyLength)
{
    std::string text = "From: \"Ufficio\" <ufficio@studio.it>\r\nTo: cliente@esempio.it\r\nSubject: Pratica "
                       + std::to_string(n) + "\r\nMessage-ID: <m" + std::to_string(n)
                       + "@studio.it>\r\nMIME-Version: 1.0\r\nContent-Type: text/plain\r\n\r\n";
    // Every 70th step adds a line end, so a full line holds 69 letters. A line end is two bytes,
    // so the text can pass the wanted length by one.
    for (std::size_t i = 0; text.size() < bodyLength; ++i)
        text += (i % 70 == 69) ? std::string("\r\n") : std::string(1, static_cast<char>('a' + i % 26));
    return text;
}

} // namespace

// The expected texts are known beforehand, so our reader is held to them first and undbx is then
// held to our reader.
TEST(UndbxCrossCheck, ExtractsTheSameMessagesAsOurReader)
{
    orv::test::TempHome home;
    const std::filesystem::path store = home.root() / "store";
    const std::filesystem::path out = home.root() / "out";
    std::filesystem::create_directories(out);

    const std::vector<std::string> texts{mimeMessage(1, 200), mimeMessage(2, 1500), mimeMessage(3, 513)};
    DbxWriter w(DbxKind::Messages);
    std::vector<DbxEntry> entries;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // The division rounds up: 200 bytes take one block, 1500 take three, and 513 take two, the
        // second for a single byte.
        const std::uint32_t first = w.addBlocks(texts[i], std::vector<std::uint32_t>((texts[i].size() + 511) / 512, 512));
        const auto index = static_cast<std::uint32_t>(i + 1);
        entries.push_back({w.addRecord({DbxAttr::direct(0x80, index), DbxAttr::direct(0x81, 0x81),
                                        DbxAttr::fileTime(0x02, 0xD53E8000, 0x01D9A1B2),
                                        DbxAttr::text(0x07, "<m" + std::to_string(index) + "@studio.it>"),
                                        DbxAttr::text(0x08, "Pratica " + std::to_string(index)),
                                        DbxAttr::fileTime(0x12, 0xD53E8000, 0x01D9A1B2),
                                        DbxAttr::u32(0x04, first),
                                        DbxAttr::direct(0x91, static_cast<std::uint32_t>(texts[i].size()))}),
                           0, 0});
    }
    // Two levels, so both readers follow a child link: the root holds the first and last
    // messages, the second hangs below the first entry.
    const std::uint32_t root = w.allocNode(2);
    // Root and child refer to each other, so the root is reserved first to give the child its
    // parent's number, and is filled once the child's number is known.
    const std::uint32_t below = w.addNode(0, root, {entries[1]});
    w.setNode(root, 0, 0, {{entries[0].record, below}, entries[2]});
    w.setRoot(root);
    w.setItemCount(static_cast<std::uint32_t>(texts.size()));
    orv::test::writeFile(store / "Posta in arrivo.dbx", w.bytes());

    const auto run = orv::proc::runProgram({"undbx", "-v", "0", (store / "Posta in arrivo.dbx").string(), out.string()},
                                           std::chrono::seconds(120));
    // A missing undbx fails the test instead of skipping it, so the cross-check cannot drop out
    // unnoticed.
    ASSERT_TRUE(run.started) << "undbx is missing: scripts/deps.sh installs it";
    ASSERT_EQ(run.exitCode, 0) << run.output;

    // A multiset ignores the names and the order in which undbx writes its files, yet still
    // notices a message extracted twice.
    std::multiset<std::string> theirs;
    for (const auto& e : std::filesystem::recursive_directory_iterator(out))
        if (e.is_regular_file())
            theirs.insert(readFile(e.path()));

    AnsiString folder = store.string();
    TDbxIndex list;
    ReadDbxIndex(folder, "Posta in arrivo.dbx", list);
    std::multiset<std::string> ours;
    for (const Toe5_MessageInfo& m : list.Messages)
        ours.insert(ReadDbxMessage(folder, "Posta in arrivo.dbx", m.FirstBlock, m.Size));

    ASSERT_EQ(list.Messages.size(), 3u);
    // The second message lives in the child node below the first entry, so finding it at index 1
    // shows that the index is listed in tree order.
    EXPECT_EQ(list.Messages[1].Texts[1], "Pratica 2");
    EXPECT_EQ(ours, std::multiset<std::string>(texts.begin(), texts.end()));
    EXPECT_EQ(theirs, ours);
}
