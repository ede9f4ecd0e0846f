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

// Texts are converted in blocks of bytes: whatever their length and wherever a Windows character
// (0x80..0x9F) lies among ASCII and accented letters, each byte gives its own character, whether
// the text is new or written over one whose storage is reused.
TEST(Win1252, TextsOfEveryLengthConvertByteByByte)
{
    QString reused;
    for (std::size_t size = 0; size <= 40; ++size) {
        for (std::size_t at = 0; at <= size; ++at) {   // at == size: no Windows character
            for (const unsigned char special : {0x80, 0x81, 0x9F, 0xA0, 0xE8, 0x7F}) {
                std::string bytes;
                for (std::size_t i = 0; i < size; ++i)
                    bytes += static_cast<char>(i % 2 ? 'a' + i % 26 : 0xA0 + i * 7 % 96);
                if (at < size)
                    bytes[at] = static_cast<char>(special);
                QString expected;
                for (const char c : bytes)
                    expected += QChar(static_cast<char16_t>(win1252ToUnicode(static_cast<unsigned char>(c))));
                ASSERT_EQ(fromWin1252(bytes), expected) << size << ' ' << at << ' ' << int(special);
                assignFromWin1252(reused, bytes);
                ASSERT_EQ(reused, expected) << size << ' ' << at << ' ' << int(special);
            }
        }
    }
}

TEST(Win1252, AssigningReusesOnlyStorageNothingElseHolds)
{
    // Held alone and larger than needed: the storage is reused and holds exactly the new text.
    QString text = fromWin1252("una riga piuttosto lunga \x80 con l'euro");
    assignFromWin1252(text, "breve \x80");
    EXPECT_EQ(text, QStringLiteral(u"breve \u20AC"));
    // Held by another too: that one keeps its text.
    const QString kept = text;
    assignFromWin1252(text, "perch\xE8");
    EXPECT_EQ(text, QStringLiteral(u"perch\u00E8"));
    EXPECT_EQ(kept, QStringLiteral(u"breve \u20AC"));
    assignFromWin1252(text, "");
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(text.isNull(), fromWin1252("").isNull());
}

TEST(Win1252, CharactersTheCodePageLacksBecomeQuestionMarks)
{
    EXPECT_EQ(toWin1252(QStringLiteral(u"a\u4E2Db")), std::string("a?b"));
    EXPECT_EQ(toWin1252(QString::fromUcs4(U"\U0001F600")), std::string("?"));
    EXPECT_EQ(utf8ToWin1252("\xC3\xA8\xFF\xE2\x82\xAC"), std::string("\xE8?\x80"));
    EXPECT_EQ(utf8ToWin1252("\xE2\x82"), std::string("??"));   // cut sequence
}

TEST(QtTexts, LineEndsBecomeCrLf)
{
    EXPECT_EQ(withCrLf(QStringLiteral("uno\ndue\r\ntre\rquattro\n")), QStringLiteral("uno\r\ndue\r\ntre\r\nquattro\r\n"));
    EXPECT_EQ(withCrLf(QString()), QString());
}
