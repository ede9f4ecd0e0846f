/*
 * Tests the reader of DBX mail stores: the folder list, the message index and the text of single
 * messages. DbxWriter builds a file image in memory, which is handed to the reader as a TDbxFile
 * or, in the StoreFolder tests, saved in a temporary folder and opened by name. Reading an index
 * fills a TDbxIndex, whose FirstBlock and Size values are then the input for reading a message.
 * Damage is made by patching positions the writer has already handed out, and the image must be
 * complete before a TDbxFile is built on it. Damaged content is expected to cost only the
 * unreadable part, while a file that cannot be opened raises EOrvanto.
 */
#include "OExpressLib.h"

#include "DbxWriter.h"
#include "FifoRelease.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace orv::mail;
using namespace dbxtest;

namespace {

// Returns exactly `length` bytes. A length below that of the mail header cuts the header itself,
// so message(1, 10) is just "From: a@b.".
std::string message(int n, std::size_t length)
{
    std::string text = "From: a@b.it\r\nSubject: prova " + std::to_string(n) + "\r\n\r\n";
    // The filler letter depends on its position. As 512 is not a multiple of 26, neighbouring
    // blocks differ at the same offset, and a swapped or repeated block shows up in a comparison.
    while (text.size() < length)
        text += static_cast<char>('a' + (text.size() % 26));
    text.resize(length);
    return text;
}

// A message record pointing at `firstBlock`, with the other fields set the common way.
std::vector<DbxAttr> messageAttrs(std::uint32_t index, std::uint32_t firstBlock, std::uint32_t size)
{
    // Ids with bit 0x80 set carry their value in the attribute itself; the others point into the
    // record's data area. The message file test below shows which field of Toe5_MessageInfo each
    // id ends up in.
    return {DbxAttr::direct(0x80, index), DbxAttr::direct(0x81, 0x81), DbxAttr::fileTime(0x02, 0x11223344, 0x01D2A3B4),
            DbxAttr::text(0x07, "<id" + std::to_string(index) + "@b.it>"), DbxAttr::text(0x08, "prova"),
            DbxAttr::fileTime(0x12, 0x55667788, 0x01D2A3B5), DbxAttr::u32(0x04, firstBlock),
            DbxAttr::direct(0x91, size)};
}

// A message file whose root node lists one record per text, each in its own blocks.
DbxWriter messageFile(const std::vector<std::string>& texts)
{
    DbxWriter w(DbxKind::Messages);
    std::vector<DbxEntry> entries;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // Rounds up to whole 512-byte blocks: 1300 bytes give 1811 / 512 = 3 blocks, 300 bytes
        // give 1.
        const std::uint32_t block = w.addBlocks(texts[i], std::vector<std::uint32_t>((texts[i].size() + 511) / 512, 512));
        entries.push_back({w.addRecord(messageAttrs(static_cast<std::uint32_t>(i), block,
                                                    static_cast<std::uint32_t>(texts[i].size()))), 0, 0});
    }
    // The node comes last because its entries need the record positions, just as the records
    // needed the positions of their first blocks.
    w.setRoot(w.addNode(0, 0, entries));
    w.setItemCount(static_cast<std::uint32_t>(texts.size()));
    return w;
}

// Keeps the order of the list, so comparing the result checks the reading order as well as which
// records were found.
std::vector<std::uint32_t> indexesOf(const TDbxIndex& list)
{
    std::vector<std::uint32_t> out;
    for (const Toe5_MessageInfo& m : list.Messages)
        out.push_back(m.Index);
    return out;
}

// Reads straight from the writer's bytes, so the tests of the file format need no folder on disk.
TDbxIndex readMessages(const DbxWriter& w)
{
    const TDbxFile file(w.bytes());
    TDbxIndex list;
    ReadDbxIndexFromFile(file, TDbxRecordKind::Messages, list);
    return list;
}

// Gives each test its own store, one level below the temporary home, which leaves room for files
// that lie outside the store. The members are initialised in the order they are declared and each
// uses the one before it, so that order must stay.
class StoreFolder : public ::testing::Test {
protected:
    orv::test::TempHome home;
    std::filesystem::path store = home.root() / "store";
    AnsiString storeName = store.string();

    void SetUp() override { std::filesystem::create_directories(store); }
    void write(const std::string& name, const DbxWriter& w) { orv::test::writeFile(store / name, w.bytes()); }
};

} // namespace

TEST_F(StoreFolder, FolderListInLowerCaseListsFoldersWithAFileOnly)
{
    DbxWriter w(DbxKind::Folders);
    const std::uint32_t inbox = w.addRecord({DbxAttr::direct(0x80, 2), DbxAttr::direct(0x81, 1),
                                             DbxAttr::text(0x02, "Posta in arrivo"),
                                             DbxAttr::text(0x03, "Posta in arrivo.dbx"), DbxAttr::direct(0x87, 3)});
    // Has a name but neither a file (0x03) nor the 0x06 attribute, and is the one record of the
    // four that is left out of the list.
    const std::uint32_t noFile = w.addRecord({DbxAttr::text(0x02, "Cartelle locali"), DbxAttr::direct(0x80, 1),
                                              DbxAttr::direct(0x81, 0), DbxAttr::direct(0x87, 0)});
    // A file name that points out of the store is still listed as it stands; it is refused only
    // when a file is to be opened by it.
    const std::uint32_t outside = w.addRecord({DbxAttr::direct(0x80, 3), DbxAttr::direct(0x81, 1),
                                               DbxAttr::text(0x02, "Perché"), DbxAttr::text(0x03, "..\\x.dbx")});
    // Listed through its 0x06 attribute alone. The fields it lacks come out as zero or empty text.
    const std::uint32_t newsOnly = w.addRecord({DbxAttr::direct(0x80, 4), DbxAttr::text(0x06, "news")});
    w.setRoot(w.addNode(0, 0, {{inbox}, {noFile}, {outside}, {newsOnly}}));
    w.setItemCount(4);
    write("folders.dbx", w);

    TDbxIndex list;
    // The case differs from the name on disk on purpose: the lookup has to find "folders.dbx" on a
    // file system that tells the two apart.
    ReadDbxIndex(storeName, "FOLDERS.DBX", list);
    EXPECT_TRUE(list.Messages.empty());
    ASSERT_EQ(list.Folders.size(), 3u);
    EXPECT_EQ(list.Folders[0], (Toe5_FolderInfo{2, 1, "Posta in arrivo", "Posta in arrivo.dbx", 3}));
    EXPECT_EQ(list.Folders[1], (Toe5_FolderInfo{3, 1, "Perché", "..\\x.dbx", 0}));
    EXPECT_EQ(list.Folders[2], (Toe5_FolderInfo{4, 0, "", "", 0}));
}

TEST_F(StoreFolder, MessageFileIsFoundCaseBlindAndReadWhole)
{
    // The first text needs three blocks and the second fits in one, so both a chain and a single
    // block are read back.
    const std::vector<std::string> texts{message(1, 1300), message(2, 300)};
    write("Posta In Arrivo.DBX", messageFile(texts));

    TDbxIndex list;
    ReadDbxIndex(storeName, "Posta in arrivo.dbx", list);
    ASSERT_EQ(list.Messages.size(), 2u);
    const Toe5_MessageInfo& m = list.Messages[0];
    EXPECT_EQ(m.Index, 0u);
    EXPECT_EQ(m.Flags, 0x81u);
    EXPECT_EQ(m.Texts[0], "<id0@b.it>");
    EXPECT_EQ(m.Texts[1], "prova");
    EXPECT_EQ(m.WrittenLow, 0x11223344u);
    EXPECT_EQ(m.WrittenHigh, 0x01D2A3B4u);
    EXPECT_EQ(m.ReceivedLow, 0x55667788u);
    EXPECT_EQ(m.ReceivedHigh, 0x01D2A3B5u);
    EXPECT_EQ(m.Size, 1300u);
    // Uses the positions and sizes just read from the index, and a third spelling of the file
    // name.
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(ReadDbxMessage(storeName, "posta in arrivo.dbx", list.Messages[i].FirstBlock, list.Messages[i].Size),
                  texts[i]);
}

TEST_F(StoreFolder, NamesThatLeaveTheStoreAreNotOpened)
{
    const DbxWriter w = messageFile({message(1, 100)});
    orv::test::writeFile(home.root() / "x.dbx", w.bytes());   // just outside the store
    // The backslash is an ordinary character in a POSIX file name, so this file lies inside the
    // store under that very name. The refusal therefore cannot come from the file being absent.
    write("..\\x.dbx", w);
    for (const AnsiString name : {"..\\x.dbx", "../x.dbx", "..", ".", "", "a\tb.dbx", "sub/x.dbx"}) {
        TDbxIndex list;
        try {
            ReadDbxIndex(storeName, name, list);
            ADD_FAILURE() << "opened " << name;
        } catch (const EOrvanto& e) {
            // The message quotes the name as it was asked for, even when that name is empty or
            // holds a tab.
            EXPECT_EQ(e.message(), "Impossibile aprire il file " + storeName + "/" + name);
        }
        EXPECT_TRUE(list.Messages.empty());
    }
}

TEST_F(StoreFolder, MissingFileOrBlankFolderRaisesTheOpenError)
{
    TDbxIndex list;
    try {
        ReadDbxIndex(storeName, "Posta inviata.dbx", list);
        ADD_FAILURE();
    } catch (const EOrvanto& e) {
        EXPECT_EQ(e.message(), "Impossibile aprire il file " + storeName + "/Posta inviata.dbx");
    }
    // Must be a variable, because the call writes back to the folder string it is given. The
    // message read further down starts from the string as the first call left it.
    AnsiString blank = "  ";
    EXPECT_THROW(ReadDbxIndex(blank, "Folders.dbx", list), EOrvanto);
    EXPECT_EQ(blank, "");   // replaced by the (empty) store root, also for the caller
    EXPECT_THROW((void)ReadDbxMessage(blank, "Folders.dbx", 0x24BC, 10), EOrvanto);
}

// A FIFO in place of a store file is refused at once: opening it must not wait for a writer.
TEST_F(StoreFolder, FifoInPlaceOfTheFileIsRefusedWithoutWaiting)
{
    const std::filesystem::path fifo = store / "Posta in arrivo.dbx";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Stays empty if the read returns without throwing, so the comparison at the end also fails
    // when no error was raised.
    std::string error;
    EXPECT_TRUE(orv::test::endsWithoutAWriter(fifo, [&] {
        try {
            TDbxIndex list;
            ReadDbxIndex(storeName, "Posta in arrivo.dbx", list);
        } catch (const EOrvanto& e) {
            error = e.message();
        }
    }));
    EXPECT_EQ(error, "Impossibile aprire il file " + storeName + "/Posta in arrivo.dbx");
}

TEST(DbxIndex, ChildLinkingBackToItsParentReadsEveryRecordOnceInIndexOrder)
{
    DbxWriter w(DbxKind::Messages);
    std::vector<std::uint32_t> rec;
    for (std::uint32_t i = 0; i < 5; ++i)
        rec.push_back(w.addRecord(messageAttrs(i, 0, 0)));
    // Root and child are reserved before they are filled, because the three nodes name one another
    // and their positions must be known first.
    const std::uint32_t root = w.allocNode(2);
    const std::uint32_t child = w.allocNode(2);
    const std::uint32_t grandChild = w.addNode(root, child, {{rec[3], root}});
    // A node's own child is read before its entries, and each entry's record before that entry's
    // child. Root gives record 0, then goes down to child; its second link to child finds it
    // already visited, so only record 4 is added.
    w.setNode(root, 0, 0, {{rec[0], child}, {rec[4], child}});
    // The child names the root as its parent, its first entry's child and its own child loops too.
    w.setNode(child, grandChild, root, {{rec[1], root}, {rec[2], child}});
    w.setRoot(root);
    w.setItemCount(5);
    // child: parent visited, then its child (record 3), then records 1 and 2.
    EXPECT_EQ(indexesOf(readMessages(w)), (std::vector<std::uint32_t>{0, 3, 1, 2, 4}));
}

TEST(DbxIndex, RecordNamedByTwoEntriesIsListedOnce)
{
    DbxWriter w(DbxKind::Messages);
    const std::uint32_t a = w.addRecord(messageAttrs(1, 0, 0));
    const std::uint32_t b = w.addRecord(messageAttrs(2, 0, 0));
    const std::uint32_t child = w.addNode(0, 0, {{a}, {b}});
    // The walk meets a, then a and b in the child, then b again. Repeats are recognised by record
    // position, so the four entries give two messages.
    w.setRoot(w.addNode(0, 0, {{a, child}, {b}}));
    w.setItemCount(2);
    EXPECT_EQ(indexesOf(readMessages(w)), (std::vector<std::uint32_t>{1, 2}));
}

TEST(DbxIndex, OverlappingRecordsCannotHoldMoreTextThanTheFile)
{
    // Forty records whose data areas all reach one long text at the end of the file, each
    // pointing its last text at it: read naively, 40 copies of it.
    constexpr std::uint32_t records = 40;
    constexpr std::uint32_t attrCount = 2;
    DbxWriter w(DbxKind::Messages);
    std::vector<DbxEntry> entries;
    // Reserves 12 header bytes and two empty attributes per record. The values can be filled in
    // only once the shared text has a position.
    for (std::uint32_t i = 0; i < records; ++i)
        entries.push_back({w.addRawRecord(0, attrCount, std::string(4 * attrCount, '\0'))});
    w.setRoot(w.addNode(0, 0, entries));
    w.setItemCount(records);
    const std::uint32_t shared = w.append(std::string(20000, 'x') + std::string(1, '\0'));
    for (std::uint32_t i = 0; i < records; ++i) {
        const std::uint32_t pos = entries[i].record;
        const std::uint32_t area = pos + 12 + 4 * attrCount;
        // Stretches the record's body to the end of the file. The length field does not count the
        // 12 header bytes.
        w.put(pos + 4, w.size() - pos - 12);
        w.put(pos + 12, 0x80 | (i << 8));
        // The offset in the upper 24 bits counts from the record's data area, which begins 20
        // bytes after the record, so it differs for each record though the target is the same.
        w.put(pos + 16, dbxMessageTextIds[9] | ((shared - area) << 8));
    }
    const TDbxIndex list = readMessages(w);
    std::size_t held = 0;
    for (const Toe5_MessageInfo& m : list.Messages)
        for (const AnsiString& t : m.Texts)
            held += t.size();
    // Forty copies would be 800,000 characters from a file that stores the text once.
    EXPECT_LE(held, w.size());
    ASSERT_FALSE(list.Messages.empty());   // the first records are still listed, whole
    EXPECT_EQ(list.Messages[0].Texts[9], std::string(20000, 'x'));
}

// One header variant, applied to a file that really holds two messages.
struct IndexCase {
    const char* name;
    std::uint32_t itemCount;
    std::int64_t rootShift;   // added to the true root position
    std::size_t expected;
};
class DbxIndexHeader : public ::testing::TestWithParam<IndexCase> {};

TEST_P(DbxIndexHeader, CountAndRootDecideWhetherAnythingIsRead)
{
    const IndexCase& c = GetParam();
    DbxWriter w = messageFile({message(1, 10), message(2, 20)});
    std::uint32_t root = 0;
    // Takes the true root position from the header, so that the shift is relative to a root known
    // to work.
    ASSERT_TRUE(TDbxFile(w.bytes()).readU32(0x30, root));
    w.setRoot(static_cast<std::uint32_t>(root + c.rootShift));
    w.setItemCount(c.itemCount);
    EXPECT_EQ(readMessages(w).Messages.size(), c.expected);
}

// The names become part of the test names, so googletest needs them unique and made of letters,
// digits and underscores. A count with the top bit set is negative as a signed number and reads as
// empty, like zero.
INSTANTIATE_TEST_SUITE_P(Cases, DbxIndexHeader, ::testing::Values(
    IndexCase{"ordinary", 2, 0, 2},
    IndexCase{"count_zero", 0, 0, 0},
    IndexCase{"count_negative", 0x80000000u, 0, 0},
    IndexCase{"count_below_entries", 1, 0, 2},   // the count only says whether the file is empty
    IndexCase{"root_beyond_file", 2, 1 << 20, 0},
    IndexCase{"root_off_by_four", 2, 4, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DbxIndex, ChainOfHundredThousandNodesIsWalkedWithoutExhaustingTheStack)
{
    constexpr std::uint32_t depth = 100000;
    DbxWriter w(DbxKind::Messages);
    const std::uint32_t first = w.size();
    // A 24-byte node header and a single 12-byte entry. With 100,000 nodes that makes 3,600,000
    // bytes.
    const std::uint32_t nodeSize = 24 + 12;
    const std::uint32_t record = w.addRecord(messageAttrs(7, 0, 0));
    const std::uint32_t nodes = w.size();
    // Grows the image once and then writes the nodes in place, so that the position of the next
    // node is known while the current one is written.
    w.bytes().resize(nodes + depth * nodeSize, '\0');
    for (std::uint32_t i = 0; i < depth; ++i) {
        const std::uint32_t pos = nodes + i * nodeSize;
        w.put(pos, pos);
        // Only the last node names a record; the others hold 0 there and lead on to the next node.
        // Finding record 7 thus proves that the walk reached the end of the chain.
        w.setNode(pos, 0, i == 0 ? 0 : pos - nodeSize, {{i + 1 == depth ? record : 0, i + 1 == depth ? 0 : pos + nodeSize}});
    }
    (void)first;
    w.setRoot(nodes);
    w.setItemCount(1);
    EXPECT_EQ(indexesOf(readMessages(w)), (std::vector<std::uint32_t>{7}));
}

// One damaged record and what should remain of it. The expected fields count only when `listed` is
// true.
struct RecordCase {
    const char* name;
    // Bytes of a damaged record given its position, and whether it still counts as a record.
    std::string (*build)(DbxWriter& w);
    bool listed;
    bool selfLies;
    std::uint32_t firstBlock;   // of the damaged record when listed
    std::uint32_t flags;
    const char* text0;
};
class DamagedRecord : public ::testing::TestWithParam<RecordCase> {};

// Builds the 12 bytes in front of the attributes. `length` covers the attributes and the data
// behind them; the position field stays 0 until the test knows where the record lies.
std::string header(std::uint32_t length, std::uint8_t count)
{
    std::string h = DbxAttr::le(0, 4) + DbxAttr::le(length, 4) + std::string(2, '\0');
    h.push_back(static_cast<char>(count));
    h.push_back('\0');
    return h;
}

TEST_P(DamagedRecord, IsSkippedAndTheRestRead)
{
    const RecordCase& c = GetParam();
    DbxWriter w(DbxKind::Messages);
    const std::uint32_t before = w.addRecord(messageAttrs(1, 0, 0));
    const std::uint32_t after = w.addRecord(messageAttrs(3, 0, 0));
    // Taken before the bytes are appended, since this is where the damaged record will start.
    const std::uint32_t damaged = w.size();
    w.bytes() += c.build(w);
    // A record must begin with its own position; a value 12 too high is enough to have it
    // rejected.
    w.put(damaged, c.selfLies ? damaged + 12 : damaged);
    // The damaged record stands between two sound ones, which shows that reading goes on after it.
    // Being written behind it, the node also supplies foreign bytes that a read past the record's
    // end would pick up.
    w.setRoot(w.addNode(0, 0, {{before}, {damaged}, {after}}));
    w.setItemCount(3);
    const TDbxIndex list = readMessages(w);
    if (!c.listed) {
        EXPECT_EQ(indexesOf(list), (std::vector<std::uint32_t>{1, 3}));
        return;
    }
    ASSERT_EQ(indexesOf(list), (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_EQ(list.Messages[1].FirstBlock, c.firstBlock);
    EXPECT_EQ(list.Messages[1].Flags, c.flags);
    EXPECT_EQ(list.Messages[1].Texts[0], c.text0);
    EXPECT_EQ(list.Messages[1].Position, damaged);
}

// Packs each attribute as four little-endian bytes, with the id in the low byte and the value or
// offset above it: 0x280 is id 0x80 with value 2, the index of the damaged record.
std::string attrs(std::initializer_list<std::uint32_t> values)
{
    std::string out;
    for (std::uint32_t v : values)
        out += DbxAttr::le(v, 4);
    return out;
}

// The first three cases lose the whole record: two attributes need 8 bytes where the body has 4,
// the length runs past the file, or the position is wrong. The later ones lose single fields at
// most.
INSTANTIATE_TEST_SUITE_P(Cases, DamagedRecord, ::testing::Values(
    RecordCase{"attributes_longer_than_body", [](DbxWriter&) { return header(4, 2) + attrs({0x280, 0x80}); }, false, false, 0, 0, ""},
    RecordCase{"length_past_file", [](DbxWriter&) { return header(0x7FFFFFF0, 1) + attrs({0x280}); }, false, false, 0, 0, ""},
    RecordCase{"self_position_lies", [](DbxWriter&) { return header(4, 1) + attrs({0x280}); }, false, true, 0, 0, ""},
    RecordCase{"offset_past_area", [](DbxWriter&) {
        // The data area is 3 bytes long. Offset 100 lies beyond it and offset 3 exactly at its
        // end, so the number stays 0 and the text empty.
        return header(12 + 3, 3) + attrs({0x280, 0x04 | (100u << 8), 0x07 | (3u << 8)}) + "abc";
    }, true, false, 0, 0, ""},
    RecordCase{"text_without_nul", [](DbxWriter&) {
        // Without a closing NUL the text ends with the data area: offset 2 in "xxabcd" gives
        // "abcd".
        return header(8 + 6, 2) + attrs({0x280, 0x07 | (2u << 8)}) + "xxabcd";
    }, true, false, 0, 0, "abcd"},
    RecordCase{"three_bytes_at_area_end", [](DbxWriter&) {
        // Offset 4 leaves two bytes, too few for a number, so Flags stays 0. Offset 0 has four
        // bytes and gives 0x40302010, low byte first.
        return header(12 + 6, 3) + attrs({0x280, 0x01 | (4u << 8), 0x04}) + "\x10\x20\x30\x40" "\x05\x06";
    }, true, false, 0x40302010u, 0, ""},
    RecordCase{"later_attribute_wins", [](DbxWriter&) {
        // Attribute 0x04 first yields 0x40302010, then 0x84 sets the same field directly to
        // 0x12345. Three bytes are left at offset 4, which is enough to read 0x070605.
        return header(16 + 7, 4) + attrs({0x280, 0x04, 0x1234584, 0x01 | (4u << 8)}) + "\x10\x20\x30\x40" "\x05\x06\x07";
    }, true, false, 0x12345u, 0x070605u, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct ChainCase {
    const char* name;
    // Writes the blocks and returns the first one's position and the text expected back.
    std::pair<std::uint32_t, std::string> (*build)(DbxWriter& w);
    std::uint32_t size;
};
class BlockChain : public ::testing::TestWithParam<ChainCase> {};

TEST_P(BlockChain, GivesTheUsedBytesInChainOrder)
{
    const ChainCase& c = GetParam();
    DbxWriter w(DbxKind::Messages);
    const auto [first, expected] = c.build(w);
    w.setItemCount(1);
    const TDbxFile file(w.bytes());
    const AnsiString text = ReadDbxBlockChain(file, first, c.size);
    // "?" stands for a chain whose exact text is left open; only its length is limited.
    if (expected == "?")
        EXPECT_LE(text.size(), w.size());
    else
        EXPECT_EQ(text, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, BlockChain, ::testing::Values(
    ChainCase{"three_blocks", [](DbxWriter& w) {
        const std::string t = message(1, 1200);
        return std::pair{w.addBlocks(t, {512, 512, 0}), t};
    }, 1200},
    ChainCase{"used_300", [](DbxWriter& w) {
        const std::string t = message(1, 300);
        return std::pair{w.addBlocks(t, {0}), t};
    }, 300},
    ChainCase{"used_600_cut_to_512", [](DbxWriter& w) {
        const std::string t = message(1, 512);
        const std::uint32_t first = w.addBlocks(t, {0});
        // Offset 8 of a block holds its used length. The claimed 600 exceeds the 512 data bytes,
        // so the 88 extra ones would come from the next block.
        w.put(first + 8, 600);
        w.addBlocks(message(2, 512), {0});   // the bytes after the block must not leak in
        return std::pair{first, t};
    }, 600},
    ChainCase{"loop_back_to_first", [](DbxWriter& w) {
        const std::string t = message(1, 700);
        const std::uint32_t first = w.addBlocks(t, {512, 0});
        // A block takes 16 + 512 = 528 bytes and its link is at offset 12, so this sets the link
        // of the second block.
        w.put(first + 512 + 16 + 12, first);
        return std::pair{first, t};
    }, 700},
    ChainCase{"block_points_to_itself", [](DbxWriter& w) {
        const std::string t = message(1, 100);
        const std::uint32_t first = w.addBlocks(t, {0});
        w.put(first + 12, first);
        return std::pair{first, t};
    }, 100},
    ChainCase{"size_larger_than_file", [](DbxWriter& w) {
        const std::string t = message(1, 900);
        // The size passed in is only a claim: with 0xFFFFFFFF the result is still the 900 bytes
        // the chain holds.
        return std::pair{w.addBlocks(t, {512, 0}), t};
    }, 0xFFFFFFFFu},
    ChainCase{"next_beyond_file", [](DbxWriter& w) {
        const std::string t = message(1, 600);
        const std::uint32_t first = w.addBlocks(t, {512, 0});
        // The link leads nowhere, so the 512 bytes already read are kept and the rest is dropped
        // without an error.
        w.put(first + 12, 0x7FFFFFF0);
        return std::pair{first, t.substr(0, 512)};
    }, 600},
    ChainCase{"second_block_lies", [](DbxWriter& w) {
        const std::string t = message(1, 600);
        const std::uint32_t first = w.addBlocks(t, {512, 0});
        // Overwrites the second block's own position, which ends the chain before any of its data
        // is used.
        w.put(first + 528, 4);
        return std::pair{first, t.substr(0, 512)};
    }, 600},
    ChainCase{"overlapping_blocks_stop_at_file_size", [](DbxWriter& w) {
        // A block every 16 bytes, each one's header inside the data of the one before.
        const std::uint32_t first = w.size();
        constexpr std::uint32_t count = 64;
        // The last block starts at 63 * 16 = 1008, and its header and data end at 1536, exactly
        // the space added here. Followed blindly, the chain would give 64 * 512 = 32,768 bytes.
        w.bytes().resize(first + count * 16 + 512, 'z');
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t pos = first + 16 * i;
            w.put(pos, pos);
            w.put(pos + 4, 0x200);
            w.put(pos + 8, 512);
            w.put(pos + 12, i + 1 == count ? 0 : pos + 16);
        }
        return std::pair{first, std::string("?")};
    }, 0},
    ChainCase{"first_block_zero", [](DbxWriter& w) {
        w.addBlocks(message(1, 10), {0});
        // The types are spelled out because a lambda converts to the `build` pointer only if its
        // return type matches exactly; a bare 0 and "" would make a different pair.
        return std::pair{std::uint32_t{0}, std::string()};
    }, 10}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreFolder, MessageOfAFileWithoutItemsIsEmpty)
{
    DbxWriter w = messageFile({message(1, 100)});
    // Read while the count is still 1, to get a valid block position. After that only the count
    // changes, so the empty result is due to it and not to missing blocks.
    const TDbxIndex full = readMessages(w);
    ASSERT_EQ(full.Messages.size(), 1u);
    w.setItemCount(0);
    write("Bozze.dbx", w);
    EXPECT_EQ(ReadDbxMessage(storeName, "Bozze.dbx", full.Messages[0].FirstBlock, 100), "");
}
