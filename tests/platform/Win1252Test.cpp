#include "TextQt.h"
#include "Win1252.h"

#include <gtest/gtest.h>

using namespace orv::text;

TEST(Win1252, EveryByteRoundTripsThroughQString)
{
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        const QString text = fromWin1252(one);
        ASSERT_EQ(text.size(), 1) << b;
        EXPECT_EQ(toWin1252(text), one) << b;
        EXPECT_EQ(utf8ToWin1252(win1252ToUtf8(one)), one) << b;
    }
}

TEST(Win1252, MapsTheWindowsCharactersAndTheFiveHoles)
{
    EXPECT_EQ(fromWin1252("\x80").at(0).unicode(), 0x20AC);   // euro sign
    EXPECT_EQ(fromWin1252("\x9F").at(0).unicode(), 0x0178);
    for (const unsigned char hole : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
        EXPECT_EQ(fromWin1252(std::string(1, static_cast<char>(hole))).at(0).unicode(), hole);
    // Narrow literals of this code base are Windows-1252 bytes.
    EXPECT_EQ(std::string("è"), std::string("\xE8"));
    EXPECT_EQ(fromWin1252("Perché"), QStringLiteral("Perché"));
}

TEST(Win1252, CharactersTheCodePageLacksBecomeQuestionMarks)
{
    EXPECT_EQ(toWin1252(QStringLiteral(u"a\u4E2Db")), std::string("a?b"));
    EXPECT_EQ(toWin1252(QString::fromUcs4(U"\U0001F600")), std::string("?"));
    EXPECT_EQ(utf8ToWin1252("\xC3\xA8\xFF\xE2\x82\xAC"), std::string("\xE8?\x80"));
    EXPECT_EQ(utf8ToWin1252("\xE2\x82"), std::string("??"));   // cut sequence
}
