/*
 * Pins the byte layout of the records exchanged with the server by building them in memory and
 * reading them back at fixed offsets. A request is 88 bytes plus payload: a length-prefixed name,
 * seventeen 32-bit parameters and the payload length. A server header is 32 bytes: a name, two
 * numbers and a payload length.
 */
#include "ServerRecords.h"

#include <gtest/gtest.h>

namespace {

std::int32_t at(const AnsiString& bytes, std::size_t offset)
{
    return orv::srv::readInt32(bytes.data() + offset);
}

TEST(ServerRequestRecord, WithoutPayloadIs88ZeroFilledBytes)
{
    const AnsiString wire = TSrvRequest("OV_KILL").toWire();
    ASSERT_EQ(wire.size(), 88u);
    EXPECT_EQ(wire[0], 7);
    EXPECT_EQ(wire.substr(1, 7), "OV_KILL");
    EXPECT_EQ(wire.substr(8), AnsiString(80, '\0'));
}

TEST(ServerRequestRecord, PayloadFollowsWithItsLengthAtOffset84)
{
    TSrvRequest r("SETDATE_SERVER");
    r.setParam(1, 0x01020304);
    // Parameter n sits at 16 + 4 * (n - 1), so 17 lands at 80, just before the length at 84.
    r.setParam(17, -2);
    const AnsiString wire = r.toWire("0123456789");
    ASSERT_EQ(wire.size(), 98u);
    EXPECT_EQ(at(wire, 84), 10);
    EXPECT_EQ(wire.substr(88), "0123456789");
    EXPECT_EQ(wire.substr(16, 4), AnsiString("\x04\x03\x02\x01", 4));
    EXPECT_EQ(at(wire, 80), -2);
    EXPECT_EQ(at(wire, 20), 0);
}

TEST(ServerRequestRecord, FifteenCharacterNameFillsItsField)
{
    const AnsiString wire = TSrvRequest("ABCDEFGHIJKLMNO").toWire();
    EXPECT_EQ(wire[0], 15);
    EXPECT_EQ(wire.substr(1, 15), "ABCDEFGHIJKLMNO");
    EXPECT_EQ(at(wire, 16), 0);
}

TEST(ServerRequestRecord, RefusesNamesAndParametersOutOfRange)
{
    EXPECT_THROW(TSrvRequest(""), EOrvanto);
    EXPECT_THROW(TSrvRequest("ABCDEFGHIJKLMNOP"), EOrvanto);
    TSrvRequest r("SCAN_MSG");
    EXPECT_THROW(r.setParam(0, 1), EOrvanto);
    EXPECT_THROW(r.setParam(18, 1), EOrvanto);
}

TEST(ServerRequestRecord, ReadsBackFromTheWire)
{
    TSrvRequest r("UPLOAD_FILE");
    r.setParam(3, 32769);
    // Only the 88-byte record is passed on, so the length 3 must come from its own field.
    const TSrvRequest back = TSrvRequest::fromWire(std::string_view(r.toWire("abc")).substr(0, 88));
    EXPECT_EQ(back.command(), "UPLOAD_FILE");
    EXPECT_EQ(back.param(3), 32769);
    EXPECT_EQ(back.payloadLength(), 3);
}

TEST(ServerHeader, ParsesFieldsLittleEndian)
{
    const AnsiString bytes = EncodeServerMessage("REFRESH", 123456, -7, "ciao");
    ASSERT_EQ(bytes.size(), 36u);
    const TSrvHeader h = TSrvHeader::parse(std::string_view(bytes).substr(0, 32));
    EXPECT_TRUE(h.is("REFRESH"));
    EXPECT_EQ(h.p1, 123456);
    EXPECT_EQ(h.p2, -7);
    EXPECT_EQ(h.payloadLength, 4);
    EXPECT_EQ(bytes.substr(32), "ciao");
}

TEST(ServerHeader, NamesCompareByLengthByteAndCase)
{
    AnsiString bytes = EncodeServerHeader("RETURN_OK", 1, 0, 0);
    EXPECT_FALSE(TSrvHeader::parse(EncodeServerHeader("return_ok", 1, 0, 0)).is("RETURN_OK"));
    bytes[0] = 10;  // the same characters and a zero byte after them
    EXPECT_FALSE(TSrvHeader::parse(bytes).is("RETURN_OK"));
    // 200 exceeds the 15-character field: parse must stop the name at 15 and not read into the
    // numbers behind it.
    bytes[0] = static_cast<char>(200);
    const TSrvHeader h = TSrvHeader::parse(bytes);
    EXPECT_EQ(h.name.size(), 15u);
    EXPECT_FALSE(h.is("RETURN_OK"));
}

} // namespace
