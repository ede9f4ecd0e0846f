// The memory stream parts and messages are kept in.

#include "BXMemoryStream.h"

#include "TempHome.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// The capacity grows in steps of 65,536 bytes: one byte takes a whole step, and 65,537 bytes take
// two. Shrinking to 1 byte also pulls the position back from 2 to 1, so the next read gives
// nothing.
TEST(MemoryStream, GrowsInSteps)
{
    TBXMemoryStream s;
    s.Write("a");
    EXPECT_EQ(s.Capacity(), 65536u);
    s.Write(std::string(65536, 'b'));
    EXPECT_EQ(s.Size(), 65537u);
    EXPECT_EQ(s.Capacity(), 131072u);
    s.SetPosition(0);
    char buf[4] = {};
    EXPECT_EQ(s.Read(buf, 2), 2u);
    EXPECT_EQ(std::string(buf, 2), "ab");
    s.SetSize(1);
    EXPECT_EQ(s.Bytes(), "a");
    EXPECT_EQ(s.Position(), 1u);
    EXPECT_EQ(s.Read(buf, 4), 0u);
    s.Clear();
    EXPECT_EQ(s.Capacity(), 0u);
    EXPECT_EQ(s.Bytes(), "");
}

TEST(MemoryStream, OutOfMemoryKeepsTheData)
{
    TBXMemoryStream s;
    s.Write("dati");
    try {
        s.SetSize(SIZE_MAX / 2);
        FAIL() << "no error";
    } catch (const EStreamError& e) {
        EXPECT_STREQ(e.what(), "Out of memory while expanding memory stream");
    }
    // Rounding this size up to a whole step would wrap round to a small number; it has to fail
    // like the other size, with the old bytes still there.
    EXPECT_THROW(s.SetSize(SIZE_MAX), EStreamError);
    EXPECT_EQ(s.Bytes(), "dati");
}

TEST(MemoryStream, FileRoundTrip)
{
    orv::test::TempHome home;
    TBXMemoryStream s;
    // The length is given because the text starts with a zero byte, which would otherwise end it
    // at once. The old content of the second stream is longer than the file, so a load that only
    // wrote over it would leave a tail.
    s.Write(std::string("\0\xFF\r\n", 4));
    s.SaveToFile(home.root() / "dati.bin");
    TBXMemoryStream t;
    t.Write("vecchio contenuto");
    t.LoadFromFile(home.root() / "dati.bin");
    EXPECT_EQ(t.Bytes(), std::string("\0\xFF\r\n", 4));
    EXPECT_EQ(t.Position(), 0u);
    EXPECT_THROW(t.LoadFromFile(home.root() / "manca.bin"), EOrvanto);
}

} // namespace
