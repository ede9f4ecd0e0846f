/*
 * Checks how UnwrapCertifiedMail turns a certified mail envelope into the message it carries. Each
 * test holds the mail twice, as a TBFSMsg record with text and attachment list and as a parsed
 * TIdMessage, and the call changes both or neither. One table lists envelopes that must be
 * refused, with record and parsed message left as they were; another lists those that must be
 * opened. Further tests cover an envelope within an envelope, pictures in the inner HTML, and a
 * stored mail whose record has no text.
 */
#include "CertifiedMail.h"

#include "BFSMsg.h"
#include "CertifiedEnvelope.h"
#include "IdMessage.h"
#include "IdMessageClient.h"
#include "MailText.h"
#include "MessageStore.h"
#include "MySqlLayer.h"
#include "ServerFixture.h"
#include "TempHome.h"
#include "TestClient.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using orv::test::mail;
using namespace orv::test::certified;

namespace {

// The inner message as the envelope's part gives it back: the line break before the closing
// boundary belongs to the boundary.
const std::string innerSource = innerMail.substr(0, innerMail.size() - 2);

// A message the MIME reader refuses: more nested multiparts than it accepts.
std::string damagedMail()
{
    std::string text = "From: x@example.it\r\nSubject: Rotto\r\nContent-Type: multipart/mixed; boundary=\"b0\"\r\n\r\n";
    // Each round opens a multipart inside the previous one, b1 within b0 up to b120, and none is
    // closed, which makes 121 levels.
    for (int i = 1; i <= 120; ++i)
        text += "--b" + std::to_string(i - 1) + "\r\nContent-Type: multipart/mixed; boundary=\"b" + std::to_string(i) +
                "\"\r\n\r\n";
    return text + "testo\r\n";
}

// The ID of 42 and the envelope's subject and sender act as markers: a refused call must leave
// them, and a successful one must replace or clear them.
TBFSMsg envelopeRecord(const std::string& text, TAttachList list)
{
    TBFSMsg m;
    m.ID = 42;
    m.MsgTipo = "P";
    m.Msg = text;
    m.MsgSubject = "POSTA CERTIFICATA: Offerta 2027";
    m.MsgFrom = "posta-certificata@pec.provider.it";
    m.AttachList = std::move(list);
    return m;
}

std::vector<std::string> names(const TAttachList& list)
{
    std::vector<std::string> out;
    for (const auto& a : list)
        out.push_back(a.FileName);
    return out;
}

// The three names that must be in the attachment list before the text is searched for the inner
// message.
const TAttachList envelopeList = listOf({"daticert.xml", "postacert.eml", "smime.p7s"});

// --- Envelopes that are not unwrapped --------------------------------------------------------------

struct RefusedCase {
    const char* name;
    std::string text;
    // Given apart from the text, so that a case can have a list and a text that disagree.
    TAttachList list;
};

class RefusedEnvelopes : public ::testing::TestWithParam<RefusedCase> {
protected:
    orv::test::TempHome home;
};

TEST_P(RefusedEnvelopes, GiveFalseAndChangeNothing)
{
    const RefusedCase& c = GetParam();
    TBFSMsg record = envelopeRecord(c.text, c.list);
    TIdMessage src;
    // Parsed from a plain envelope instead of the case's own text, because the damaged texts would
    // not parse and the test needs a filled message to see that nothing in it changes.
    ASSERT_TRUE(IdMessageFromText(src, envelope({})));
    const AnsiString fromBefore = src.From.Text();
    const AnsiString toBefore = src.Recipients.EMailAddresses();
    const TDateTime dateBefore = src.Date;

    // Needs no connection, as the record carries its text.
    EXPECT_FALSE(UnwrapCertifiedMail(nullptr, src, record));

    EXPECT_EQ(record.ID, 42);
    EXPECT_EQ(record.Msg, c.text);
    EXPECT_EQ(record.MsgSubject, "POSTA CERTIFICATA: Offerta 2027");
    EXPECT_EQ(record.MsgFrom, "posta-certificata@pec.provider.it");
    EXPECT_EQ(names(record.AttachList), names(c.list));
    EXPECT_EQ(src.From.Text(), fromBefore);
    EXPECT_EQ(src.Recipients.EMailAddresses(), toBefore);
    EXPECT_EQ(src.Subject, "POSTA CERTIFICATA: Offerta 2027");
    EXPECT_DOUBLE_EQ(src.Date, dateBefore);
}

// Two kinds of refusal. Either the list lacks one of the required names, or the list is right and
// the text gives no usable inner message: no such part, a part with a Content-ID, a similar but
// longer name, blank content, or content that cannot be parsed. When the first of two matching
// parts is empty the second is not tried.
INSTANTIATE_TEST_SUITE_P(
    CertifiedMail, RefusedEnvelopes,
    ::testing::Values(
        RefusedCase{"no_daticert_in_list", envelope({part()}), listOf({"postacert.eml", "smime.p7s"})},
        RefusedCase{"no_signature_in_list", envelope({part()}), listOf({"postacert.eml", "daticert.xml"})},
        RefusedCase{"ordinary_mail", innerMail, listOf({"offerta.pdf"})},
        RefusedCase{"listed_but_no_part", envelope({}), envelopeList},
        RefusedCase{"inline_with_content_id",
                    envelope({withHeaders("Content-ID: <postacert@provider>\r\n")}), envelopeList},
        RefusedCase{"empty_inner", envelope({holding("")}), envelopeList},
        RefusedCase{"blank_inner", envelope({holding("\r\n\r\n")}), envelopeList},
        RefusedCase{"damaged_inner", envelope({holding(damagedMail())}), envelopeList},
        RefusedCase{"first_of_two_is_empty", envelope({holding(""), part()}), envelopeList},
        RefusedCase{"other_name_only", envelope({named("postacert.eml.txt")}), envelopeList},
        RefusedCase{"damaged_envelope", damagedMail(), envelopeList}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Envelopes that are unwrapped ----------------------------------------------------------------

struct UnwrapCase {
    const char* name;
    std::string text;
    TAttachList list;
};

class UnwrappedEnvelopes : public ::testing::TestWithParam<UnwrapCase> {
protected:
    orv::test::TempHome home;
};

TEST_P(UnwrappedEnvelopes, TakeTheInnerMessage)
{
    const UnwrapCase& c = GetParam();
    TBFSMsg record = envelopeRecord(c.text, c.list);
    TIdMessage src;
    // Here the envelope itself is parsed, since its own Message-ID and subject are checked after
    // the call.
    ASSERT_TRUE(IdMessageFromText(src, c.text));

    ASSERT_TRUE(UnwrapCertifiedMail(nullptr, src, record));

    // The record is the inner message now.
    EXPECT_EQ(record.ID, 0);
    EXPECT_EQ(record.Msg, innerSource);
    EXPECT_EQ(record.MsgSubject, "Offerta 2027");
    // The envelope's sender is cleared from the record; the inner sender is found in src.From
    // instead.
    EXPECT_EQ(record.MsgFrom, "");
    EXPECT_NE(record.TextBody.find("Testo interno"), std::string::npos);
    EXPECT_EQ(names(record.AttachList), std::vector<std::string>{"offerta.pdf"});
    EXPECT_EQ(record.ReplyTo, "segreteria@pec.example.it");
    EXPECT_EQ(record.DTCreato.substr(0, 10), "10-11-2026");

    // The parsed message answers the inner sender and recipients, and keeps its own identity.
    EXPECT_EQ(src.From.Address, "anna@pec.example.it");
    EXPECT_EQ(src.From.Name, "Anna Bianchi");
    ASSERT_EQ(src.Recipients.Count(), 1u);
    EXPECT_EQ(src.Recipients[0].Address, "mario@pec.example.it");
    ASSERT_EQ(src.CCList.Count(), 1u);
    EXPECT_EQ(src.CCList[0].Address, "ufficio@pec.example.it");
    ASSERT_EQ(src.ReplyTo.Count(), 1u);
    EXPECT_EQ(src.ReplyTo[0].Address, "segreteria@pec.example.it");
    // The expected date comes from parsing the inner mail with the same reader, so the check does
    // not rest on how a date header becomes a TDateTime.
    TIdMessage innerParsed;
    ASSERT_TRUE(IdMessageFromText(innerParsed, innerMail));
    EXPECT_DOUBLE_EQ(src.Date, innerParsed.Date);
    // Identity stays with the envelope: src keeps its Message-ID and subject although sender,
    // recipients and date now come from the inner message, and although the record shows the inner
    // subject.
    EXPECT_EQ(src.MessageIdText, "<opec.envelope.1@pec.provider.it>");
    EXPECT_EQ(src.Subject, "POSTA CERTIFICATA: Offerta 2027");
}

// The three names are recognised in any of these mixtures of capitals, in the list and in the text
// alike. An attachment disposition does not prevent opening, and of two inner messages the first
// is taken, not the one with the subject "Secondo".
INSTANTIATE_TEST_SUITE_P(
    CertifiedMail, UnwrappedEnvelopes,
    ::testing::Values(
        UnwrapCase{"lower_case", envelope({part()}), envelopeList},
        UnwrapCase{"capitals", envelope({named("POSTACERT.EML")}, "DATICERT.XML", "SMIME.P7S"),
                   listOf({"DATICERT.XML", "POSTACERT.EML", "SMIME.P7S"})},
        UnwrapCase{"mixed_case", envelope({named("PostaCert.Eml")}, "DatiCert.xml", "Smime.P7s"),
                   listOf({"DatiCert.xml", "PostaCert.Eml", "Smime.P7s"})},
        UnwrapCase{"attachment_disposition", envelope({disposed("attachment")}), envelopeList},
        UnwrapCase{"first_of_two_counts",
                   envelope({part(), holding(mail({"From: altro@example.it", "Subject: Secondo", "", "x"}))}),
                   envelopeList}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CertifiedMail, OpensOneLevelOnly)
{
    orv::test::TempHome home;
    // A provider's envelope inside another, with boundaries of its own.
    std::string nested = envelope({part()});
    // Renames the boundaries of the inner envelope, once in quotes where the header declares them
    // and once after "--" where they are used. With equal names, the closing line of the inner
    // envelope would end the outer one too early.
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"\"sig\"", "\"sig2\""}, {"--sig", "--sig2"},
                                   {"\"mix\"", "\"mix2\""}, {"--mix", "--mix2"}}) {
        // The search goes on behind the replacement. "--sig2" still contains "--sig", so starting
        // again at the same place would never end.
        for (auto at = nested.find(from); at != std::string::npos; at = nested.find(from, at + to.size()))
            nested.replace(at, from.size(), to);
    }
    const std::string outer = envelope({holding(nested)});
    TBFSMsg record = envelopeRecord(outer, envelopeList);
    TIdMessage src;
    ASSERT_TRUE(IdMessageFromText(src, outer));

    ASSERT_TRUE(UnwrapCertifiedMail(nullptr, src, record));

    // The inner envelope becomes the record, less its last line break, which belongs to the outer
    // boundary.
    EXPECT_EQ(record.Msg, nested.substr(0, nested.size() - 2));
    EXPECT_EQ(record.MsgSubject, "POSTA CERTIFICATA: Offerta 2027");
    // The innermost message is still an attachment of the new record, which shows that it was
    // listed and not opened.
    EXPECT_GE(FindAttachment("postacert.eml", record.AttachList), 0);
}

TEST(CertifiedMail, PicturesOfTheInnerHtmlStayWithTheCallersMessage)
{
    orv::test::TempHome home;
    const std::string withPicture = mail({
        "From: anna@pec.example.it",
        "To: mario@pec.example.it",
        "Subject: Con logo",
        "MIME-Version: 1.0",
        "Content-Type: multipart/related; boundary=\"rel\"",
        "",
        "--rel",
        "Content-Type: text/html; charset=\"windows-1252\"",
        "",
        "<html><body><img src=\"cid:logo01\">Testo HTML</body></html>",
        "--rel",
        "Content-Type: image/gif; name=\"logo.gif\"",
        "Content-Transfer-Encoding: base64",
        "Content-ID: <logo01>",
        "Content-Disposition: inline; filename=\"logo.gif\"",
        "",
        "R0lGODlhAQABAIAAAP///wAAACwAAAAAAQABAAACAkQBADs=",
        "--rel--",
    });
    // The list is the usual one of an envelope; the picture is not in it, as it belongs to the
    // inner message.
    TBFSMsg record = envelopeRecord(envelope({holding(withPicture)}), envelopeList);
    TIdMessage src;
    TIdMessage inner;
    ASSERT_TRUE(IdMessageFromText(src, record.Msg));

    // The optional last argument receives the parsed inner message. The HTML in the record points
    // to files of its parts, so the caller holds on to it while the HTML is in use.
    ASSERT_TRUE(UnwrapCertifiedMail(nullptr, src, record, &inner));

    EXPECT_EQ(record.HtmlBody.find("cid:logo01"), std::string::npos);
    bool found = false;
    for (std::size_t i = 0; i < inner.Parts.Count(); ++i) {
        // Parts that are not attachments, such as the HTML text, give a null pointer and are
        // skipped.
        const auto* picture = dynamic_cast<const TIdAttachment*>(&inner.Parts[i]);
        // The ID is compared without the angle brackets that surround it in the header.
        if (!picture || picture->ContentID != "logo01")
            continue;
        found = true;
        const std::filesystem::path file(picture->StoredPath());
        EXPECT_TRUE(std::filesystem::exists(file));
        // Looks for the file name alone, so the check holds however the HTML writes the path
        // before it.
        EXPECT_NE(record.HtmlBody.find(file.filename().string()), std::string::npos) << record.HtmlBody;
    }
    // Without this the test would pass even if no part carried the ID and the checks in the loop
    // never ran.
    EXPECT_TRUE(found);
}

// --- A stored envelope ---------------------------------------------------------------------------

class StoredEnvelope : public ServerFixture {
protected:
    // Connects a client to the fixture's database and creates folder 1, where the test stores its
    // envelope.
    void SetUp() override
    {
        conn = orv::test::connectClient(db);
        db.exec("INSERT INTO Cartelle (ID, Nome) VALUES (1, 'Posta certificata')");
    }

    orv::test::TempHome home;
    std::unique_ptr<TMySQLClient> conn;
};

TEST_F(StoredEnvelope, UnwrappedByItsIDWithoutText)
{
    TBFSMsg stored = envelopeRecord(envelope({part()}), envelopeList);
    // The marker ID is removed before storing; the ID that counts is the one AppendMail returns.
    stored.ID = 0;
    stored.ReadOnly = true;
    stored.RecvdSent = "R";
    TIdMessage scratch;
    const std::int32_t id = AppendMail(conn.get(), 1, "P", stored, scratch);
    ASSERT_GT(id, 0);

    // What the editor has of a message picked in the list: its row and attachment list, no text.
    TBFSMsg record;
    record.ID = id;
    // The list comes from the stored row, so the test also depends on the three names surviving
    // the trip through the database.
    AttachListFromText(db.scalar("SELECT Attachments FROM Messaggi WHERE ID = " + std::to_string(id)),
                       record.AttachList);
    TIdMessage src;
    ASSERT_TRUE(IdMessageFromMail(conn.get(), id, src));

    // The record has an ID but no text, so the envelope has to be read through the connection. The
    // other tests can pass a null connection because their records carry the text.
    ASSERT_TRUE(UnwrapCertifiedMail(conn.get(), src, record));

    EXPECT_EQ(record.Msg, innerSource);
    EXPECT_EQ(record.MsgSubject, "Offerta 2027");
    EXPECT_EQ(names(record.AttachList), std::vector<std::string>{"offerta.pdf"});
    EXPECT_EQ(src.From.Address, "anna@pec.example.it");
    // As with an envelope held in memory, the parsed message keeps the envelope's Message-ID.
    EXPECT_EQ(src.MessageIdText, "<opec.envelope.1@pec.provider.it>");
}

} // namespace
