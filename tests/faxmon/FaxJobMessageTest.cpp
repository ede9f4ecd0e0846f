/*
 * Checks the formats that backend and agent share, as plain function calls without either process.
 * A job request is encoded into a frame, read back and decoded, and damaged frames, requests and
 * replies must be turned down. Further tables pin how a title becomes a document name, which spool
 * file names count as valid and how faxmon.conf is parsed. Only the tests at the end touch the
 * disk: they read a settings file from a temporary folder and expect defaults when it is missing
 * or may not be relied on.
 */
#include "FaxJobMessage.h"
#include "FaxMonSettings.h"
#include "SpoolFiles.h"

#include "TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fm = orv::faxmon;

// The page count is 2^32 - 1, the largest that is accepted, and the name holds a character of more
// than one byte. The extra text after the frame must not disturb it: the reported size covers the
// frame alone.
TEST(FaxJobMessage, RequestRoundTripsThroughAFrame)
{
    const fm::FaxJobRequest request{"Offerta à Rossi", "/var/spool/orvanto-fax/1000/FAX002A.PSD", 4294967295u};
    const std::string bytes = fm::encodeFaxJobRequest(request);
    const std::string received = bytes + "trailing";
    const fm::FrameRead frame = fm::readFrame(received);
    ASSERT_EQ(frame.state, fm::FrameRead::State::Complete);
    EXPECT_EQ(frame.size, bytes.size());
    const auto decoded = fm::decodeFaxJobRequest(frame.body);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->documentName, request.documentName);
    EXPECT_EQ(decoded->spoolPath, request.spoolPath);
    EXPECT_EQ(decoded->pages, request.pages);
    // Every shorter prefix, the empty one included, must ask for more data and not be called
    // invalid, because a stream socket may deliver a frame in pieces.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut)
        EXPECT_EQ(fm::readFrame(std::string_view(bytes).substr(0, cut)).state, fm::FrameRead::State::Incomplete);
}

// A body of exactly maxFrameBody still passes. The second input is four bytes with no body behind
// them, so an excessive length is refused at once and nobody waits for the data. The explicit 4 is
// needed because the literal contains zero bytes, at which the string would otherwise end.
TEST(FaxJobMessage, RefusesAFrameLongerThanTheLimit)
{
    EXPECT_EQ(fm::readFrame(fm::encodeFrame(std::string(fm::maxFrameBody, 'x'))).state, fm::FrameRead::State::Complete);
    EXPECT_EQ(fm::readFrame(std::string("\x01\x20\x00\x00", 4)).state, fm::FrameRead::State::Invalid);
}

struct BadRequestCase {
    const char* name;
    std::string body;
};

class FaxJobBadRequest : public ::testing::TestWithParam<BadRequestCase> {};

TEST_P(FaxJobBadRequest, IsRefused)
{
    EXPECT_FALSE(fm::decodeFaxJobRequest(GetParam().body).has_value());
}

// Joins the fields with a zero byte between them. Testing only for empty output would lose the
// separator after an empty first field: for {"", "x"} the output is still empty at "x", and it is
// the address comparison that adds the zero.
std::string body(std::initializer_list<std::string> fields)
{
    std::string out;
    for (const auto& f : fields) {
        if (!out.empty() || &f != fields.begin())
            out.push_back('\0');
        out += f;
    }
    return out;
}

// Each body departs in one point from the valid BXFAX1, Doc, /s/FAX0000.PSD, 1. An extra field
// counts even when it is empty. 4294967296 is 2^32, one more than fits, and "01" is refused so
// that each number has a single spelling.
INSTANTIATE_TEST_SUITE_P(Bodies, FaxJobBadRequest, ::testing::Values(
    BadRequestCase{"wrong_tag", body({"BXFAX2", "Doc", "/s/FAX0000.PSD", "1"})},
    BadRequestCase{"too_few_fields", body({"BXFAX1", "Doc", "/s/FAX0000.PSD"})},
    BadRequestCase{"too_many_fields", body({"BXFAX1", "Doc", "/s/FAX0000.PSD", "1", ""})},
    BadRequestCase{"relative_path", body({"BXFAX1", "Doc", "s/FAX0000.PSD", "1"})},
    BadRequestCase{"empty_path", body({"BXFAX1", "Doc", "", "1"})},
    BadRequestCase{"control_in_name", body({"BXFAX1", "Doc\nERROR: x", "/s/FAX0000.PSD", "1"})},
    BadRequestCase{"name_too_long", body({"BXFAX1", std::string(fm::maxDocumentName + 1, 'a'), "/s/FAX0000.PSD", "1"})},
    BadRequestCase{"pages_negative", body({"BXFAX1", "Doc", "/s/FAX0000.PSD", "-1"})},
    BadRequestCase{"pages_beyond_32_bits", body({"BXFAX1", "Doc", "/s/FAX0000.PSD", "4294967296"})},
    BadRequestCase{"pages_leading_zero", body({"BXFAX1", "Doc", "/s/FAX0000.PSD", "01"})},
    BadRequestCase{"pages_empty", body({"BXFAX1", "Doc", "/s/FAX0000.PSD", ""})}),
    [](const auto& info) { return std::string(info.param.name); });

// The input is 20 bytes long, counting the zero after NO. The line feed in the reason becomes a
// space, so a reason cannot start a second line that reads as an ERROR message of its own. OK must
// match exactly, which is why "OK!" is no reply at all.
TEST(FaxJobMessage, ReplyReasonLosesControlBytes)
{
    const auto reply = fm::decodeFaxJobReply(std::string("NO\0bad\nERROR: forged", 20));
    ASSERT_TRUE(reply.has_value());
    EXPECT_FALSE(reply->accepted);
    EXPECT_EQ(reply->reason, "bad ERROR: forged");
    EXPECT_FALSE(fm::decodeFaxJobReply("OK!").has_value());
    EXPECT_TRUE(fm::decodeFaxJobReply("OK")->accepted);
}

struct TitleCase {
    const char* name;
    std::string title;
    std::string documentName;
};

class DocumentName : public ::testing::TestWithParam<TitleCase> {};

TEST_P(DocumentName, OfTitle)
{
    EXPECT_EQ(fm::documentNameOfTitle(GetParam().title), GetParam().documentName);
}

// Quotes and control bytes are replaced one for one, so \r\n gives two spaces and a final \x7f
// leaves a trailing one. The limit of 1024 counts bytes: after 1023 letters a two-byte character
// would end at 1025 and is dropped whole, leaving 1023; after 1022 it ends exactly at 1024 and
// stays.
INSTANTIATE_TEST_SUITE_P(Titles, DocumentName, ::testing::Values(
    TitleCase{"plain", "Offerta Rossi", "Offerta Rossi"},
    TitleCase{"quotes", "Il \"nuovo\" listino", "Il  nuovo  listino"},
    TitleCase{"controls", "riga\r\nseconda\tterza\x7f", "riga  seconda terza "},
    TitleCase{"exact_limit", std::string(1024, 'a'), std::string(1024, 'a')},
    TitleCase{"cut", std::string(1030, 'a'), std::string(1024, 'a')},
    // "è" in UTF-8 is two bytes; the one that would be split at the limit goes whole.
    TitleCase{"cut_before_a_split_character", std::string(1023, 'a') + "\xC3\xA8z", std::string(1023, 'a')},
    TitleCase{"cut_after_a_whole_character", std::string(1022, 'a') + "\xC3\xA8z", std::string(1022, 'a') + "\xC3\xA8"}),
    [](const auto& info) { return std::string(info.param.name); });

struct SpoolNameCase {
    const char* name;
    std::string file;
    bool valid;
};

class SpoolName : public ::testing::TestWithParam<SpoolNameCase> {};

TEST_P(SpoolName, IsRecognised)
{
    EXPECT_EQ(fm::isSpoolFileName(GetParam().file), GetParam().valid);
}

// The number is four upper-case hex digits up to 03E7, which is 999; 03E8 is 1000 and already too
// high. SPI names are not accepted here, although such a file does block its number for new jobs.
INSTANTIATE_TEST_SUITE_P(Names, SpoolName, ::testing::Values(
    SpoolNameCase{"first", "FAX0000.PSD", true},
    SpoolNameCase{"last", "FAX03E7.PSD", true},
    SpoolNameCase{"beyond_999", "FAX03E8.PSD", false},
    SpoolNameCase{"lower_case_hex", "FAX002a.PSD", false},
    SpoolNameCase{"lower_case_extension", "FAX0000.psd", false},
    SpoolNameCase{"spi", "FAX0000.SPI", false},
    SpoolNameCase{"with_folder", "x/FAX0000.PSD", false},
    SpoolNameCase{"longer", "FAX00000.PSD", false},
    SpoolNameCase{"empty", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// 42 is 2A in hex, padded to four digits. joinFolder drops surplus slashes at the end of the
// folder but must keep the root folder "/" as it is.
TEST(SpoolName, IsWrittenInUpperCaseHex)
{
    EXPECT_EQ(fm::spoolFileName(42, "PSD"), "FAX002A.PSD");
    EXPECT_EQ(fm::spoolFileName(999, "SPI"), "FAX03E7.SPI");
    EXPECT_EQ(fm::joinFolder("/var/spool/x//", "12").string(), "/var/spool/x/12");
    EXPECT_EQ(fm::joinFolder("/", "12").string(), "/12");
}

struct SettingsCase {
    const char* name;
    std::string text;
    std::string extAppName;
    std::string spool;
    unsigned strangeChar;
    std::string runtime;
};

class FaxMonSettingsText : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(FaxMonSettingsText, Parses)
{
    const SettingsCase& c = GetParam();
    const fm::FaxMonSettings s = fm::parseFaxMonSettings(c.text);
    EXPECT_EQ(s.ExtAppName, c.extAppName);
    EXPECT_EQ(s.SpoolPathName.string(), c.spool);
    EXPECT_EQ(s.StrangeChar, c.strangeChar);
    EXPECT_EQ(s.RuntimeRoot.string(), c.runtime);
}

// Line ends may be \r\n, blanks around key and value are dropped, and so are quotes around a
// value. Keys ignore case, and the first of two equal keys wins. StrangeChar also takes hex, 0x41
// being 65; anything outside 0 to 255 or not a number gives 20. Folders that are empty or relative
// leave the default in place.
INSTANTIATE_TEST_SUITE_P(Files, FaxMonSettingsText, ::testing::Values(
    SettingsCase{"empty", "", "", "/var/spool/orvanto-fax", 20, "/run/user"},
    SettingsCase{"all", "ExtAppName=/usr/bin/BXSendFax\r\nSpoolPathName = /srv/fax/ \r\nStrangeChar=0\r\nRuntimeRoot=/run/u\r\n",
                 "/usr/bin/BXSendFax", "/srv/fax/", 0, "/run/u"},
    SettingsCase{"case_blind_keys_first_wins", "[faxmon]\nextappname=\"/a b/c\"\nEXTAPPNAME=/d\n", "/a b/c",
                 "/var/spool/orvanto-fax", 20, "/run/user"},
    SettingsCase{"comments_and_unknown_keys", "# note\n; note\nColour=blue\nnot a line\nStrangeChar=0x41\n", "",
                 "/var/spool/orvanto-fax", 65, "/run/user"},
    SettingsCase{"strange_char_too_large", "StrangeChar=256\n", "", "/var/spool/orvanto-fax", 20, "/run/user"},
    SettingsCase{"strange_char_negative", "StrangeChar=-1\n", "", "/var/spool/orvanto-fax", 20, "/run/user"},
    SettingsCase{"strange_char_text", "StrangeChar=venti\n", "", "/var/spool/orvanto-fax", 20, "/run/user"},
    SettingsCase{"relative_folders_ignored", "SpoolPathName=spool\nRuntimeRoot=\n", "", "/var/spool/orvanto-fax", 20,
                 "/run/user"}),
    [](const auto& info) { return std::string(info.param.name); });

struct TrustCase {
    const char* name;
    mode_t mode;
    bool otherOwner;  // owned by "nobody" (tests run as root)
    bool trusted;
};

class FaxMonSettingsFile : public ::testing::TestWithParam<TrustCase> {};

// The file names a program to be started, so its contents count only if no one but its owner can
// write it and that owner is acceptable. A refused file is treated like a missing one: ExtAppName
// stays empty.
TEST_P(FaxMonSettingsFile, IsReadOnlyWhenNobodyElseMayWriteIt)
{
    const TrustCase& c = GetParam();
    if (c.otherOwner && ::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    orv::test::TempHome home;
    const auto file = home.etc() / "faxmon.conf";
    orv::test::writeFile(file, "ExtAppName=/usr/bin/BXSendFax\n");
    // The mode is set after writing, since the umask could take bits away from a mode given at
    // creation.
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    if (c.otherOwner) {
        ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    }
    EXPECT_EQ(fm::readFaxMonSettings(home.etc()).ExtAppName, c.trusted ? "/usr/bin/BXSendFax" : "");
}

// 0664 and 0646 each add a single write bit, for the group and for others. The last case has the
// harmless mode 0644, so only the owner can be the cause of its refusal.
INSTANTIATE_TEST_SUITE_P(Files, FaxMonSettingsFile, ::testing::Values(
    TrustCase{"owner_only", 0600, false, true},
    TrustCase{"readable_by_all", 0644, false, true},
    TrustCase{"group_writable", 0664, false, false},
    TrustCase{"world_writable", 0646, false, false},
    TrustCase{"another_users", 0644, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FaxMonSettingsFile, MissingGivesDefaults)
{
    orv::test::TempHome home;
    const fm::FaxMonSettings s = fm::readFaxMonSettings(home.etc());
    EXPECT_EQ(s.ExtAppName, "");
    EXPECT_EQ(s.StrangeChar, 20u);
    EXPECT_EQ(s.SpoolPathName, "/var/spool/orvanto-fax");
}

} // namespace
