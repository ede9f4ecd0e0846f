/*
 * Pins the text form of an attachment list: one CR LF line per entry, with the size right-aligned
 * in ten characters and the file name right after it, without its folder. Lists are written to
 * text, read back, compared with damaged input and searched by name. Size and name are what the
 * text carries; reading replaces the target list and numbers the parts by position.
 */
#include "AttachList.h"

#include <gtest/gtest.h>

namespace {

TEST(AttachList, TextHasTenCharacterSizesAndNamesWithoutFolder)
{
    TAttachList list(3);
    list[0].FileName = "a.pdf";
    list[0].Size = 2048;
    list[1].FileName = "/home/mario/doc/big.tif";
    list[1].Size = 2147483647;
    // A CR or LF inside a name would split the entry in two, so each becomes an underscore.
    list[2].FileName = "riga\r\nfinta.txt";
    list[2].Size = 5;
    EXPECT_EQ(AttachListToText(list),
              "      2048a.pdf\r\n"
              "2147483647big.tif\r\n"
              "         5riga__finta.txt\r\n");
}

TEST(AttachList, TextRoundTrips)
{
    TAttachList list(3);
    list[0] = {"/tmp/x", "Fattura è.pdf", 1234567890, -1, true};
    list[1] = {"", "b.txt", 0, 7, false};
    // The literal is split because a hex escape swallows following hex digits, and the c of
    // "controlli" is one.
    list[2] = {"", "nome\rcon\x7F" "controlli", 9, 3, false};
    TAttachList back{{"stale", "stale", 1, 1, true}};
    AttachListFromText(AttachListToText(list), back);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0].FileName, "Fattura è.pdf");
    EXPECT_EQ(back[0].Size, 1234567890);
    EXPECT_EQ(back[2].FileName, "nome_con_controlli");
    for (std::size_t i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i].PartIndex, static_cast<int>(i));
        EXPECT_EQ(back[i].SourcePath, "");
        EXPECT_FALSE(back[i].DeleteAfterUse);
    }
}

TEST(AttachList, BadLinesNeverRaise)
{
    TAttachList list;
    AttachListFromText("   12\r\nxxxxxxxxxxname.doc\r\n9999999999big\r\n        -3neg\r\nlast", list);
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0].Size, 12);  // a short line: the size reads, the name is empty
    EXPECT_EQ(list[0].FileName, "");
    EXPECT_EQ(list[1].Size, 0);
    EXPECT_EQ(list[1].FileName, "name.doc");
    EXPECT_EQ(list[2].Size, 0);  // beyond 32 bits
    EXPECT_EQ(list[2].FileName, "big");
    EXPECT_EQ(list[3].Size, -3);
    EXPECT_EQ(list[4].FileName, "");
    EXPECT_EQ(list[4].Size, 0);
}

TEST(AttachList, HasEntriesAgreesWithTheReading)
{
    for (const std::string_view text : {"", "\r\n", "\n", " ", "x", "       120a.pdf\r\n", "\r\n\r\n"}) {
        TAttachList list;
        AttachListFromText(text, list);
        EXPECT_EQ(AttachListHasEntries(text), !list.empty()) << '"' << text << '"';
    }
}

TEST(AttachList, FindIgnoresCase)
{
    TAttachList list(2);
    list[0].FileName = "uno.PDF";
    list[1].FileName = "Perché.txt";
    EXPECT_EQ(FindAttachment("UNO.pdf", list), 0);
    // Case folding has to reach accented letters, not just ASCII.
    EXPECT_EQ(FindAttachment("PERCHÉ.TXT", list), 1);
    EXPECT_EQ(FindAttachment("due.pdf", list), -1);
}

} // namespace
