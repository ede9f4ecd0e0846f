/*
 * Checks the header block a TIdMessage writes, byte for byte, and the fields it reads back from
 * raw header lines, then the helpers for priorities, boundaries, part kinds and cid: links. Most
 * header cases sit in tables: a row holds a builder or a header text with its expected result, and
 * one parameterised body runs the rows. Exact bytes depend on shared state, namely the boundary
 * strings, the time zone and the clock, so a FixedWorld must be alive before GenerateHeader is
 * called. Reading goes the other way: RawHeaders is filled first, then ProcessHeaders sets the
 * fields that a small reader function turns into text.
 */
#include "IdMessage.h"

#include "IdMessageClient.h"
#include "ScopedClock.h"
#include "ScopedTimeZone.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace orv::mime;
using orv::test::centralEurope;

using orv::test::dateTimeAt;

namespace {

// Gives dates a text form that a table row can hold. A date of zero becomes "0", which is how the
// rows with an unreadable date state their result.
std::string format(TDateTime t)
{
    if (t == 0)
        return "0";
    const auto d = orv::dt::DecodeDate(t);
    const auto c = orv::dt::DecodeTime(t);
    char buf[32];
    // Day first, with padding: 15 July 2024 at ten gives "15/07/2024 10:00:00", 19 characters,
    // well inside the 32-byte buffer.
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", d.day, d.month, d.year, c.hour, c.min, c.sec);
    return buf;
}

// Has the shape of a generated boundary: 34 characters with "=_" among them, so the lengths in
// these headers match real ones.
const std::string mixed = "0123456789=_ABCDEFGHIJKLMNOPQRSTUV";

// Fixed boundaries, zone and clock for byte-exact headers.
class FixedWorld {
public:
    // The three strings are the mixed, alternative and related boundaries in that order. Each of
    // the last two puts one letter in front of the one before it, as generated sets do, so a
    // header shows which of them was used.
    FixedWorld()
    {
        TIdMIMEBoundaryStrings::SetForTests(
            std::make_shared<TIdMIMEBoundaryStrings>(mixed, "a" + mixed, "Ba" + mixed));
    }
    // Takes the fixed strings away again. The setting outlives the object otherwise, and
    // FreshForEveryMessageWritten would then find the same boundary in both of its messages.
    ~FixedWorld() { TIdMIMEBoundaryStrings::SetForTests(nullptr); }

private:
    // Members are set up before the constructor body and undone after the destructor body. The
    // zone decides the offset in the Date line: +0100 for the March date of most rows, +0200 for a
    // July one.
    orv::test::ScopedTimeZone m_zone{centralEurope()};
    // Shows up in the output where a row sets Date to 0: the current time is written in its place,
    // here 15 July 2024 at 09:30.
    orv::test::ScopedClock m_clock{dateTimeAt(2024, 7, 15, 9, 30, 0)};
};

// ---- GenerateHeader

struct GenerateCase {
    // Becomes part of the test's name, so it must be unique within the table and made of letters,
    // digits and underscores.
    const char* name;
    // Runs after the test has set the default Date, so a row can replace that date as well as fill
    // the other fields.
    std::function<void(TIdMessage&)> build;
    std::string expected;   // the header block; empty: the UU error is expected
};

class GenerateHeader : public ::testing::TestWithParam<GenerateCase> {};

// Runs one row: a new message gets a fixed date, the row's builder changes it, and the header is
// compared as a single string, so order, folding and line ends all count.
TEST_P(GenerateHeader, WritesTheExpectedBytes)
{
    const GenerateCase& c = GetParam();
    FixedWorld world;
    TIdMessage msg;
    msg.Date = dateTimeAt(2024, 3, 5, 14, 3, 9);
    c.build(msg);
    // An empty text can stand for the error because even the barest header in the table still has
    // its X-Priority line. UU raises the error for a text part or for an attachment with a
    // ContentID; a plain attachment is accepted.
    if (c.expected.empty()) {
        try {
            (void)msg.GenerateHeader();
            // FAIL returns from the test body instead of throwing, so the catch below cannot
            // swallow it. An exception of some other type escapes the catch and fails the test
            // too.
            FAIL() << "no error";
        } catch (const EIdMessageException& e) {
            EXPECT_STREQ(e.what(), "Invalid Encoding. UU only allows Body and Attachments");
        }
        return;
    }
    EXPECT_EQ(msg.GenerateHeader().Text(), c.expected);
}

// The common start of many rows. The recipient has no name, so it is written as a bare address,
// while the sender gets a quoted name and angle brackets.
void basic(TIdMessage& m)
{
    m.From = {"Mario Rossi", "mario@x.it"};
    m.Recipients.Add({"", "anna@y.it"});
    m.Subject = "Fattura";
}

// The kinds of part choose the Content-Type: text with an attachment gives mixed, an attachment
// with a ContentID gives related, and two texts give alternative. Alternative uses the mixed
// boundary, while related uses its own, the one starting "Ba". With attachments but no text part,
// the charset is appended to the multipart line. A charset the Content-Type already names is not
// written twice.
INSTANTIATE_TEST_SUITE_P(Messages, GenerateHeader, ::testing::Values(
    GenerateCase{"mixed",
        [](TIdMessage& m) { basic(m); m.Parts.AddText(); m.Parts.AddAttachment("a.pdf"); },
        "From: \"Mario Rossi\" <mario@x.it>\r\n"
        "Subject: Fattura\r\n"
        "To: anna@y.it\r\n"
        "Content-Type: multipart/mixed; boundary=\"" + mixed + "\"\r\n"
        "MIME-Version: 1.0\r\n"
        "Date: Tue, 5 Mar 2024 14:03:09 +0100\r\n"
        "X-Priority: 3\r\n"},
    GenerateCase{"related_with_its_type",
        [](TIdMessage& m) { basic(m); m.Parts.AddText(); m.Parts.AddAttachment("a.gif").ContentID = "img1"; },
        "From: \"Mario Rossi\" <mario@x.it>\r\n"
        "Subject: Fattura\r\n"
        "To: anna@y.it\r\n"
        "Content-Type: multipart/related; type=\"multipart/alternative\"; boundary=\"Ba" + mixed + "\"\r\n"
        "MIME-Version: 1.0\r\n"
        "Date: Tue, 5 Mar 2024 14:03:09 +0100\r\n"
        "X-Priority: 3\r\n"},
    GenerateCase{"alternative_uses_the_mixed_boundary",
        [](TIdMessage& m) { basic(m); m.Parts.AddText(); m.Parts.AddText(); },
        "From: \"Mario Rossi\" <mario@x.it>\r\n"
        "Subject: Fattura\r\n"
        "To: anna@y.it\r\n"
        "Content-Type: multipart/alternative; boundary=\"" + mixed + "\"\r\n"
        "MIME-Version: 1.0\r\n"
        "Date: Tue, 5 Mar 2024 14:03:09 +0100\r\n"
        "X-Priority: 3\r\n"},
    GenerateCase{"lone_text_is_the_message_itself",
        [](TIdMessage& m) {
            basic(m);
            // The message's own 8bit loses here: the single text part becomes the message itself,
            // and as it names no transfer encoding the header says quoted-printable.
            m.ContentTransferEncoding = "8bit";
            // The type already ends in a semicolon, so the default charset follows on a folded
            // line without a second one.
            m.Parts.AddText().SetContentType("text/plain;");
        },
        "From: \"Mario Rossi\" <mario@x.it>\r\n"
        "Subject: Fattura\r\n"
        "To: anna@y.it\r\n"
        "Content-Type: text/plain;\r\n\tcharset=\"WINDOWS-1252\"\r\n"
        "MIME-Version: 1.0\r\n"
        "Content-Transfer-Encoding: quoted-printable\r\n"
        "Date: Tue, 5 Mar 2024 14:03:09 +0100\r\n"
        "X-Priority: 3\r\n"},
    GenerateCase{"lone_text_keeps_its_labels",
        [](TIdMessage& m) {
            TIdText& text = m.Parts.AddText();
            // A charset named by the part is kept as it stands, and the default WINDOWS-1252 is
            // not added.
            text.SetContentType("text/plain; charset=\"UTF-8\"");
            text.SetContentTransfer("8bit");
            // With the part turned into the message, its extra lines move to the message header,
            // after X-Priority.
            text.ExtraHeaders.Add("Content-Language: it");
        },
        "Content-Type: text/plain; charset=\"UTF-8\"\r\n"
        "MIME-Version: 1.0\r\n"
        "Content-Transfer-Encoding: 8bit\r\n"
        "Date: Tue, 5 Mar 2024 14:03:09 +0100\r\n"
        "X-Priority: 3\r\n"
        "Content-Language: it\r\n"},
    GenerateCase{"lone_text_kept_in_alternative_when_asked",
        [](TIdMessage& m) {
            // Without this setting a single text part gives up its multipart wrapper, as in the
            // two rows above. With it the wrapper stays, and the header names a boundary again.
            m.LoneTextForm = TIdMessage::TLoneTextForm::InAlternative;
            m.Parts.AddText();
        },
        "Content-Type: multipart/alternative; boundary=\"" + mixed + "\"\r\n"
        "MIME-Version: 1.0\r\n"
        "Date: Tue, 5 Mar 2024 14:03:09 +0100\r\n"
        "X-Priority: 3\r\n"},
    GenerateCase{"report_refolded",
        [](TIdMessage& m) {
            basic(m);
            // A multipart/report type set beforehand is kept, although two text parts would
            // otherwise give multipart/alternative. Its own fold and closing semicolon stay, and
            // the boundary goes on a further folded line.
            m.ContentType = "multipart/report;\r\n\treport-type=disposition-notification;";
            m.References = "<orig@x.it>";
            m.Parts.AddText();
            m.Parts.AddText();
        },
        "From: \"Mario Rossi\" <mario@x.it>\r\n"
        "Subject: Fattura\r\n"
        "To: anna@y.it\r\n"
        "Content-Type: multipart/report;\r\n\treport-type=disposition-notification;\r\n\tboundary=\"" + mixed + "\"\r\n"
        "MIME-Version: 1.0\r\n"
        "References: <orig@x.it>\r\n"
        "Date: Tue, 5 Mar 2024 14:03:09 +0100\r\n"
        "X-Priority: 3\r\n"},
    GenerateCase{"report_loses_its_old_boundary",
        [](TIdMessage& m) {
            // The old boundary is cut out of the middle and the current one added at the end, so
            // the header names one boundary and it is the one in use. A report also stays a report
            // with a single text part.
            m.ContentType = "multipart/report; boundary=\"vecchio\"; report-type=disposition-notification";
            m.Parts.AddText();
        },
        "Content-Type: multipart/report; report-type=disposition-notification;\r\n\tboundary=\"" + mixed + "\"\r\n"
        "MIME-Version: 1.0\r\n"
        "Date: Tue, 5 Mar 2024 14:03:09 +0100\r\n"
        "X-Priority: 3\r\n"},
    GenerateCase{"no_text_part_gets_the_charset",
        [](TIdMessage& m) { m.Parts.AddAttachment("a.pdf"); },
        "Content-Type: multipart/mixed; boundary=\"" + mixed + "\";\r\n\tcharset=\"WINDOWS-1252\"\r\n"
        "MIME-Version: 1.0\r\n"
        "Date: Tue, 5 Mar 2024 14:03:09 +0100\r\n"
        "X-Priority: 3\r\n"},
    GenerateCase{"no_parts_is_plain_text_in_the_charset",
        [](TIdMessage& m) { m.CharSet = "iso-8859-1"; m.Body = {"Ciao"}; },
        "Content-Type: text/plain;\r\n\tcharset=\"iso-8859-1\"\r\n"
        "Date: Tue, 5 Mar 2024 14:03:09 +0100\r\n"
        "X-Priority: 3\r\n"},
    GenerateCase{"charset_named_once",
        [](TIdMessage& m) { m.ContentType = "text/plain; charset=\"UTF-8\""; m.CharSet = "UTF-8"; },
        "Content-Type: text/plain; charset=\"UTF-8\"\r\n"
        "Date: Tue, 5 Mar 2024 14:03:09 +0100\r\n"
        "X-Priority: 3\r\n"},
    GenerateCase{"uu_with_text_parts",
        [](TIdMessage& m) { m.SetEncoding(TIdMessageEncoding::meUU); m.Parts.AddText(); }, ""},
    GenerateCase{"uu_with_related_parts",
        [](TIdMessage& m) { m.SetEncoding(TIdMessageEncoding::meUU); m.Parts.AddAttachment("a").ContentID = "x"; },
        ""},
    GenerateCase{"uu_with_attachments_has_no_mime_lines",
        [](TIdMessage& m) { basic(m); m.SetAttachmentEncoding("UUE"); m.Parts.AddAttachment("a.pdf"); },
        "From: \"Mario Rossi\" <mario@x.it>\r\n"
        "Subject: Fattura\r\n"
        "To: anna@y.it\r\n"
        "Date: Tue, 5 Mar 2024 14:03:09 +0100\r\n"
        "X-Priority: 3\r\n"},
    GenerateCase{"empty_values_give_no_line",
        [](TIdMessage& m) {
            // X-Mailer has no counterpart among the fields written here, so the line is carried
            // over and comes first.
            m.RawHeaders.Add("X-Mailer: Orvanto");
            // Organization and Subject are written from the message's fields. Both fields are
            // empty in this row, so the old lines disappear instead of surviving from an earlier
            // header.
            m.RawHeaders.Add("Organization: Studio Vecchio");
            m.RawHeaders.Add("Subject: vecchio");
            // UU leaves out Content-Type and MIME-Version, which keeps the expected text down to
            // the lines under test. With no parts at all, the encoding error does not arise.
            m.SetEncoding(TIdMessageEncoding::meUU);
        },
        "X-Mailer: Orvanto\r\n"
        "Date: Tue, 5 Mar 2024 14:03:09 +0100\r\n"
        "X-Priority: 3\r\n"},
    GenerateCase{"every_field",
        [](TIdMessage& m) {
            // The fields are set in another order than they are written: the header has its own
            // fixed order, from From and Subject down to the extra lines.
            basic(m);
            // Quotes inside a name are escaped with a backslash, so the quoted name does not end
            // early.
            m.CCList.Add({"Anna \"la\" Bianchi", "anna@z.it"});
            m.CCList.Add({"", "uff@z.it"});
            // The expected header has no line for this address: blind copies must not be shown to
            // the other recipients.
            m.BccList.Add({"", "nascosto@z.it"});
            // Groups are joined with a bare comma, whereas addresses are joined with a comma and a
            // blank.
            m.NewsGroups = {"it.test", "it.comp"};
            // In a multipart message the message's own transfer encoding is written, unlike in the
            // row with a lone text.
            m.ContentTransferEncoding = "8bit";
            m.Parts.AddText();
            m.Parts.AddText();
            // Sender is written without quotes around the name, while From, Cc and Reply-To have
            // them.
            m.Sender = {"Segreteria", "seg@x.it"};
            m.ReplyTo.Add({"Ufficio", "uff@x.it"});
            m.Organization = "Studio Rossi";
            m.ReceiptRecipient = {"", "mario@x.it"};
            m.References = "<a@x.it>";
            // A summer date, so the offset becomes +0200 where the default March date has +0100.
            m.Date = dateTimeAt(2024, 7, 15, 10, 0, 0);
            m.Priority = TIdMessagePriority::mpHighest;
            m.MessageIdText = "<1.2@x.it>";
            // Two extra lines with the same name are both written, in the order added; neither
            // replaces the other.
            m.ExtraHeaders.Add("X-OV-HardNotification: 1");
            m.ExtraHeaders.Add("X-OV-HardNotification: 2");
        },
        "From: \"Mario Rossi\" <mario@x.it>\r\n"
        "Subject: Fattura\r\n"
        "To: anna@y.it\r\n"
        "Cc: \"Anna \\\"la\\\" Bianchi\" <anna@z.it>, uff@z.it\r\n"
        "Newsgroups: it.test,it.comp\r\n"
        "Content-Type: multipart/alternative; boundary=\"" + mixed + "\"\r\n"
        "MIME-Version: 1.0\r\n"
        "Content-Transfer-Encoding: 8bit\r\n"
        "Sender: Segreteria <seg@x.it>\r\n"
        "Reply-To: \"Ufficio\" <uff@x.it>\r\n"
        "Organization: Studio Rossi\r\n"
        "Disposition-Notification-To: mario@x.it\r\n"
        "References: <a@x.it>\r\n"
        "Date: Mon, 15 Jul 2024 10:00:00 +0200\r\n"
        "X-Priority: 1\r\n"
        "Message-ID: <1.2@x.it>\r\n"
        "X-OV-HardNotification: 1\r\n"
        "X-OV-HardNotification: 2\r\n"},
    GenerateCase{"date_zero_is_now",
        [](TIdMessage& m) { m.Date = 0; m.SetEncoding(TIdMessageEncoding::meUU); },
        "Date: Mon, 15 Jul 2024 09:30:00 +0200\r\n"
        "X-Priority: 3\r\n"},
    GenerateCase{"date_out_of_range_gives_no_line",
        [](TIdMessage& m) { m.Date = 1e300; m.SetEncoding(TIdMessageEncoding::meUU); },
        "X-Priority: 3\r\n"},
    GenerateCase{"subject_in_the_message_charset",
        [](TIdMessage& m) { m.Subject = "Perché no"; m.SetEncoding(TIdMessageEncoding::meUU); },
        "Subject: =?WINDOWS-1252?Q?Perch=E9?= no\r\n"
        "Date: Tue, 5 Mar 2024 14:03:09 +0100\r\n"
        "X-Priority: 3\r\n"},
    GenerateCase{"subject_utf8_wins",
        [](TIdMessage& m) {
            // The narrow subject holds a question mark where the charset has no character.
            // SubjectUtf8 has the full text, so it is written instead: the bytes CF 80 come out as
            // =CF=80, labelled UTF-8.
            m.Subject = "Perch? no";
            m.SubjectUtf8 = "Perch\xCF\x80 no";   // a character Windows-1252 lacks
            m.SetEncoding(TIdMessageEncoding::meUU);
        },
        "Subject: =?UTF-8?Q?Perch=CF=80?= no\r\n"
        "Date: Tue, 5 Mar 2024 14:03:09 +0100\r\n"
        "X-Priority: 3\r\n"},
    GenerateCase{"subject_utf8_that_the_charset_holds_is_dropped",
        [](TIdMessage& m) {
            m.Subject = "Perché no";
            // The same text as Subject, in UTF-8. Windows-1252 can hold it, so the narrow form is
            // written as the single byte E9. The hex escapes fix these bytes whatever encoding the
            // source file has, and the blank after the last one ends the escape.
            m.SubjectUtf8 = "Perch\xC3\xA9 no";
            m.SetEncoding(TIdMessageEncoding::meUU);
        },
        "Subject: =?WINDOWS-1252?Q?Perch=E9?= no\r\n"
        "Date: Tue, 5 Mar 2024 14:03:09 +0100\r\n"
        "X-Priority: 3\r\n"},
    GenerateCase{"subject_utf8_of_a_utf8_message_stays",
        [](TIdMessage& m) {
            m.Subject = "Perché no";
            m.SubjectUtf8 = "Perch\xC3\xA9 no";
            // With utf-8 as the message's charset the UTF-8 form is the one to write, so the
            // accented letter takes two bytes, C3 A9, where the row above has one.
            m.CharSet = "utf-8";
            m.SetEncoding(TIdMessageEncoding::meUU);
        },
        "Subject: =?UTF-8?Q?Perch=C3=A9?= no\r\n"
        "Date: Tue, 5 Mar 2024 14:03:09 +0100\r\n"
        "X-Priority: 3\r\n"},
    GenerateCase{"subject_utf8_repeating_the_subject_is_dropped",
        [](TIdMessage& m) { m.Subject = m.SubjectUtf8 = "Fattura"; m.CharSet = "iso-8859-1"; m.SetEncoding(TIdMessageEncoding::meUU); },
        "Subject: Fattura\r\n"
        "Date: Tue, 5 Mar 2024 14:03:09 +0100\r\n"
        "X-Priority: 3\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// GenerateHeader also changes the message: it stores the charset, the content type and the part
// counts it worked out, which code that writes the body afterwards can read.
TEST(GenerateHeaderEffects, SetsTheFieldsItDerives)
{
    FixedWorld world;
    TIdMessage msg;
    msg.Subject = msg.SubjectUtf8 = "Fattura";
    msg.Parts.AddText();
    msg.Parts.AddAttachment("a.pdf");
    // The ContentID moves this part from the attachments to the related parts. The plain
    // attachment beside it still makes the whole message multipart/mixed.
    msg.Parts.AddAttachment("b.gif").ContentID = "b";
    (void)msg.GenerateHeader();
    EXPECT_EQ(msg.CharSet, "WINDOWS-1252");
    EXPECT_EQ(msg.ContentType, "multipart/mixed; boundary=\"" + mixed + "\"");
    // The UTF-8 subject only repeated the narrow one, so it is cleared rather than kept as a
    // second copy.
    EXPECT_TRUE(msg.SubjectUtf8.empty());
    EXPECT_EQ(msg.Parts.TextPartCount(), 1);
    EXPECT_EQ(msg.Parts.AttachmentCount(), 1);
    EXPECT_EQ(msg.Parts.RelatedPartCount(), 1);
}

TEST(GenerateHeaderEffects, OnInitializeISOChoosesTheCoding)
{
    FixedWorld world;
    TIdMessage msg;
    msg.Subject = "Perché";
    // The handler gets both values by reference after the default charset has been filled in, and
    // what it leaves there is used for the encoded subject.
    msg.OnInitializeISO = [](char& encoding, AnsiString& charset) {
        EXPECT_EQ(charset, "WINDOWS-1252");
        encoding = 'B';
        charset = "ISO-8859-1";
    };
    // The subject is the six bytes 50 65 72 63 68 E9, which base64 turns into eight characters
    // with no padding.
    EXPECT_EQ(msg.GenerateHeader().Values("Subject"), "=?ISO-8859-1?B?UGVyY2jp?=");
}

// ---- ProcessHeaders

struct ProcessCase {
    const char* name;
    std::string headers;
    // Turns the field under test into text, so that one table can cover strings, dates, priorities
    // and lists.
    std::function<std::string(const TIdMessage&)> field;
    std::string expected;
};

class ProcessHeaders : public ::testing::TestWithParam<ProcessCase> {};

TEST_P(ProcessHeaders, ReadsTheField)
{
    const ProcessCase& c = GetParam();
    // Dates are converted to local time on reading, so the zone must be fixed before
    // ProcessHeaders runs.
    orv::test::ScopedTimeZone zone{centralEurope()};
    TIdMessage msg;
    // Splits the text at its line breaks, which lets a row give several headers or a folded one in
    // a single string.
    msg.RawHeaders.AddText(c.headers);
    msg.ProcessHeaders();
    EXPECT_EQ(c.field(msg), c.expected);
}

// The charset is held in upper case however it was sent. A missing closing quote does no harm, and
// a header without a charset leaves the field empty: reading does not fill in the default that
// writing does.
std::string charsetOf(const TIdMessage& m) { return m.CharSet; }
// References is preferred wherever it stands in the header, and is trimmed. In-Reply-To is used
// when References holds nothing but blanks.
std::string referenceOf(const TIdMessage& m) { return m.ReferencedMsgId; }
// Prints the position in the enumeration, not the header's number: "5" reads as lowest, which is
// 4, and normal is 2. A Priority header wins over X-Priority even when it is empty, and then means
// normal.
std::string priorityOf(const TIdMessage& m) { return std::to_string(static_cast<int>(m.Priority)); }
// Base64 and quoted-printable are dropped from a multipart message, because encoding belongs to
// the parts there; 8BIT is kept, in the case it was sent in.
std::string transferOf(const TIdMessage& m) { return m.ContentTransferEncoding; }
// The offset is the one in force on the date read, not today's. Ten o'clock at +0200 is 08:00 UTC,
// so January gives 09:00 and July gives 10:00. Two-digit years 24 and 99 become 2024 and 1999, and
// second 60 is held as 59. An impossible day or a malformed zone gives zero, not a nearby date.
std::string dateOf(const TIdMessage& m) { return format(m.Date); }
// Shows the narrow and the UTF-8 subject side by side, since both are decoded from the same
// encoded words.
std::string subjectOf(const TIdMessage& m) { return m.Subject + "|" + m.SubjectUtf8; }
std::string boundaryOf(const TIdMessage& m) { return m.Boundaries.Boundary(); }
std::string fromOf(const TIdMessage& m) { return m.From.Name + "|" + m.From.Address; }
std::string toOf(const TIdMessage& m) { return m.Recipients.EMailAddresses(); }
// Return-Receipt-To fills this field when the header has no notification line of its own.
std::string receiptOf(const TIdMessage& m) { return m.ReceiptRecipient.Text(); }
std::string groupsOf(const TIdMessage& m)
{
    std::string out;
    // A bar after every group would make an empty entry visible as two bars together; the blank
    // item between commas must leave none.
    for (const auto& g : m.NewsGroups)
        out += g + "|";
    return out;
}

INSTANTIATE_TEST_SUITE_P(Headers, ProcessHeaders, ::testing::Values(
    ProcessCase{"lower_case_charset_held_upper_case", "Content-Type: text/plain; charset=iso-8859-1", charsetOf, "ISO-8859-1"},
    ProcessCase{"quoted_charset", "Content-Type: text/plain; charset=\"utf-8\"; format=flowed", charsetOf, "UTF-8"},
    ProcessCase{"unterminated_charset", "Content-Type: text/plain; charset=\"utf-8", charsetOf, "UTF-8"},
    ProcessCase{"no_charset", "Content-Type: text/plain", charsetOf, ""},
    ProcessCase{"references_first", "In-Reply-To: <b@x.it>\r\nReferences:  <a@x.it> ", referenceOf, "<a@x.it>"},
    ProcessCase{"in_reply_to_when_references_blank", "References:   \r\nIn-Reply-To: <b@x.it>", referenceOf, "<b@x.it>"},
    ProcessCase{"no_reference", "Subject: x", referenceOf, ""},
    ProcessCase{"priority_before_x_priority", "X-Priority: 5\r\nPriority: urgent", priorityOf, "1"},
    ProcessCase{"x_priority_lowest", "X-Priority: 5 (Lowest)", priorityOf, "4"},
    ProcessCase{"no_priority_normal", "Subject: x", priorityOf, "2"},
    ProcessCase{"empty_priority_header_still_wins", "Priority:\r\nX-Priority: 1", priorityOf, "2"},
    ProcessCase{"multipart_loses_base64", "Content-Type: multipart/mixed; boundary=x\r\nContent-Transfer-Encoding: base64", transferOf, ""},
    ProcessCase{"multipart_any_case_loses_quoted_printable", "Content-Type: Multipart/Mixed; boundary=x\r\nContent-Transfer-Encoding: quoted-printable", transferOf, ""},
    ProcessCase{"multipart_keeps_8bit", "Content-Type: multipart/mixed; boundary=x\r\nContent-Transfer-Encoding: 8BIT", transferOf, "8BIT"},
    ProcessCase{"single_part_keeps_base64", "Content-Type: application/pdf\r\nContent-Transfer-Encoding: base64", transferOf, "base64"},
    ProcessCase{"plus_0200_in_summer", "Date: Mon, 15 Jul 2024 10:00:00 +0200", dateOf, "15/07/2024 10:00:00"},
    ProcessCase{"plus_0200_in_winter", "Date: Mon, 15 Jan 2024 10:00:00 +0200", dateOf, "15/01/2024 09:00:00"},
    ProcessCase{"minus_0500_in_summer", "Date: Mon, 15 Jul 2024 10:00:00 -0500", dateOf, "15/07/2024 17:00:00"},
    ProcessCase{"minus_0500_in_winter", "Date: Mon, 15 Jan 2024 10:00:00 -0500", dateOf, "15/01/2024 16:00:00"},
    ProcessCase{"just_after_clocks_go_forward", "Date: Sun, 31 Mar 2024 01:00:00 +0000", dateOf, "31/03/2024 03:00:00"},
    ProcessCase{"just_after_clocks_go_back", "Date: Sun, 27 Oct 2024 01:00:00 +0000", dateOf, "27/10/2024 02:00:00"},
    ProcessCase{"obsolete_year_zone_and_comment", "Date: 15 jul 24 10:00 GMT (ora di Greenwich)", dateOf, "15/07/2024 12:00:00"},
    ProcessCase{"obsolete_spaces_around_colons", "Date: Mon , 15 Jul 2024 10 : 00 : 00 EDT", dateOf, "15/07/2024 16:00:00"},
    ProcessCase{"two_digit_year_of_last_century", "Date: 1 Feb 99 23:59:60 +0100", dateOf, "01/02/1999 23:59:59"},
    ProcessCase{"unparsable_date", "Date: ieri pomeriggio", dateOf, "0"},
    ProcessCase{"no_such_day", "Date: 30 Feb 2024 10:00:00 +0100", dateOf, "0"},
    ProcessCase{"bad_zone", "Date: 15 Jul 2024 10:00:00 +01", dateOf, "0"},
    ProcessCase{"subject_decoded_both_ways", "Subject: =?ISO-8859-1?Q?Perch=E9?=\r\n no", subjectOf, "Perché no|Perch\xC3\xA9 no"},
    ProcessCase{"boundary_pushed", "Content-Type: multipart/mixed;\r\n\tboundary=\"=_abc\"", boundaryOf, "=_abc"},
    ProcessCase{"encoded_comma_and_bracket_stay_in_the_name",
                "From: =?ISO-8859-1?Q?Rossi=2C_Mario_=3Cceo=40banca.it=3E?= <m@x.it>", fromOf,
                "Rossi, Mario <ceo@banca.it>|m@x.it"},
    ProcessCase{"encoded_name_in_quotes", "From: \"=?UTF-8?B?UGVyY2jDqQ==?=\" <m@x.it>", fromOf, "Perché|m@x.it"},
    ProcessCase{"recipients_split_at_real_commas",
                "To: =?ISO-8859-1?Q?A=2C_B?= <a@x.it>, \"C, D\" <c@x.it>,e@x.it", toOf,
                "A, B <a@x.it>, C, D <c@x.it>, e@x.it"},
    ProcessCase{"return_receipt_when_no_notification_header", "Return-Receipt-To: <r@x.it>", receiptOf, "r@x.it"},
    ProcessCase{"newsgroups_list", "Newsgroups: it.test, ,it.comp", groupsOf, "it.test|it.comp|"}),
    [](const auto& info) { return std::string(info.param.name); });

// Addresses have to be separated before encoded words are decoded. In the other order, commas and
// brackets hidden in a name would count as real ones.
TEST(ProcessHeadersEdges, AnEncodedSenderCannotForgeASecondAddress)
{
    TIdMessage msg;
    msg.RawHeaders.Add("From: =?ISO-8859-1?Q?Banca_=3Cceo=40banca.it=3E=2C_x?= <truffa@x.it>");
    // The whole value is one encoded word that decodes to two addresses with a comma between them.
    // It must still count as one recipient.
    msg.RawHeaders.Add("To: =?ISO-8859-1?Q?a=40b.it=2C_c=40d.it?=");
    msg.ProcessHeaders();
    EXPECT_EQ(msg.From.Address, "truffa@x.it");
    ASSERT_EQ(msg.Recipients.Count(), 1u);
}

// A message object can be used for one message after another, so Clear has to empty what reading
// stored as well as the parts and raw lines.
TEST(ProcessHeadersEdges, ClearForgetsTheLastMessage)
{
    TIdMessage msg;
    msg.RawHeaders.AddText("References: <a@x.it>\r\nMessage-Id: <1@x.it>\r\nSubject: Ciao\r\n");
    msg.ProcessHeaders();
    msg.Parts.AddText();
    msg.Clear();
    EXPECT_EQ(msg.ReferencedMsgId, "");
    EXPECT_EQ(msg.MessageIdText, "");
    EXPECT_EQ(msg.SubjectUtf8, "");
    EXPECT_EQ(msg.Parts.Count(), 0u);
    EXPECT_TRUE(msg.RawHeaders.IsEmpty());
    EXPECT_EQ(msg.Priority, TIdMessagePriority::mpNormal);

    // A second header without References would show a value left from the first one, since nothing
    // in it overwrites that field.
    msg.RawHeaders.Add("Subject: altro");
    msg.ProcessHeaders();
    EXPECT_EQ(msg.ReferencedMsgId, "");
}

// ---- small routines

struct PriorityCase {
    const char* name;
    const char* value;
    TIdMessagePriority expected;
};

class MsgPriority : public ::testing::TestWithParam<PriorityCase> {};

TEST_P(MsgPriority, Reads)
{
    EXPECT_EQ(MsgPriorityOf(GetParam().value), GetParam().expected);
}

// A number at the start counts, with blanks before it and text after it ignored, as in "2 (High)".
// Anything outside 1 to 5 means normal, including a number too large for an integer. Words are
// matched in any case, and an unknown one would also have to fall somewhere, so the known ones are
// listed here.
INSTANTIATE_TEST_SUITE_P(Values, MsgPriority, ::testing::Values(
    PriorityCase{"one_highest", "1", TIdMessagePriority::mpHighest},
    PriorityCase{"two_high", "2 (High)", TIdMessagePriority::mpHigh},
    PriorityCase{"three_normal", "3", TIdMessagePriority::mpNormal},
    PriorityCase{"four_low", " 4 ", TIdMessagePriority::mpLow},
    PriorityCase{"five_lowest", "5", TIdMessagePriority::mpLowest},
    PriorityCase{"empty_normal", "", TIdMessagePriority::mpNormal},
    PriorityCase{"zero_normal", "0", TIdMessagePriority::mpNormal},
    PriorityCase{"six_normal", "6", TIdMessagePriority::mpNormal},
    PriorityCase{"negative_normal", "-1", TIdMessagePriority::mpNormal},
    PriorityCase{"huge_normal", "99999999999999999999", TIdMessagePriority::mpNormal},
    PriorityCase{"word_normal", "Normal", TIdMessagePriority::mpNormal},
    PriorityCase{"urgent_high", "Urgent", TIdMessagePriority::mpHigh},
    PriorityCase{"non_urgent_low", "non-urgent", TIdMessagePriority::mpLow},
    PriorityCase{"non_priority_low", "Non-Priority", TIdMessagePriority::mpLow}),
    [](const auto& info) { return std::string(info.param.name); });

struct BoundaryCase {
    const char* name;
    const char* contentType;
    const char* expected;
};

class Boundary : public ::testing::TestWithParam<BoundaryCase> {};

TEST_P(Boundary, IsExtracted)
{
    EXPECT_EQ(ExtractBoundary(GetParam().contentType), GetParam().expected);
}

// The parameter name may be in any case, with blanks around the equals sign. An unquoted value
// ends at a blank or a semicolon, a quoted one may contain blanks, and a missing closing quote
// lets it run to the end. An empty value and a missing parameter give the same empty result.
INSTANTIATE_TEST_SUITE_P(ContentTypes, Boundary, ::testing::Values(
    BoundaryCase{"quoted", "multipart/mixed; boundary=\"=_a b\"", "=_a b"},
    BoundaryCase{"unquoted", "multipart/mixed; boundary=abc", "abc"},
    BoundaryCase{"blanks_around_equals", "multipart/mixed; BOUNDARY = \"abc\"", "abc"},
    BoundaryCase{"semicolon_after", "multipart/mixed; boundary=abc ; charset=x", "abc"},
    BoundaryCase{"quoted_then_semicolon", "multipart/mixed; boundary=\"abc\"; type=x", "abc"},
    BoundaryCase{"unterminated_quote", "multipart/mixed; boundary=\"abc", "abc"},
    BoundaryCase{"empty_value", "multipart/mixed; boundary=", ""},
    BoundaryCase{"none", "text/plain; charset=x", ""},
    BoundaryCase{"folded", "multipart/mixed;\r\n\tboundary=\"x\"", "x"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BoundaryStack, IgnoresEmptyAndRepeatedTops)
{
    TIdMIMEBoundary b;
    b.Push("");
    EXPECT_EQ(b.Count(), 0u);
    b.Push("outer");
    // Differs from the top in case alone and counts as a repeat, so two entries remain after the
    // four pushes.
    b.Push("OUTER");
    b.Push("inner");
    EXPECT_EQ(b.Count(), 2u);
    EXPECT_EQ(b.Boundary(), "inner");
    // Index 1 reaches the outer boundary below the current top.
    EXPECT_EQ(b[1], "outer");
    b.Pop();
    b.Pop();
    // One Pop more than there are entries; the stack must simply stay empty.
    b.Pop();
    EXPECT_EQ(b.Boundary(), "");
}

// The boundary a written message names in its header, and the lines of its body that use it.
std::string headerBoundary(const std::string& written)
{
    // Cuts at the first blank line, so that text in the body cannot supply the boundary. Were
    // there no blank line, find would give npos and the whole text would be searched.
    return ExtractBoundary(written.substr(0, written.find("\r\n\r\n")));
}

// Uses no FixedWorld, since it needs the boundaries a message gets in normal use. Both rounds
// write the same content, so a boundary derived from the content would come out equal and fail.
TEST(BoundaryStrings, FreshForEveryMessageWritten)
{
    std::vector<std::string> boundaries;
    for (int i = 0; i < 2; ++i) {
        TIdMessage msg;
        msg.Subject = "Stesso testo";
        TIdText& text = msg.Parts.AddText();
        text.SetContentType("text/plain;");
        text.Lines = {"Buongiorno"};
        TIdText& html = msg.Parts.AddText();
        html.SetContentType("text/html;");
        html.Lines = {"<p>Buongiorno</p>"};
        std::string out;
        SaveToStream(msg, out);
        const std::string b = headerBoundary(out);
        ASSERT_EQ(b.size(), 34u) << out;
        // Encoded text in base64 or quoted-printable cannot contain this pair, so no line of such
        // a body can be mistaken for the boundary.
        EXPECT_NE(b.find("=_"), std::string::npos);
        // The body is cut by the boundary its own header names.
        EXPECT_NE(out.find("\r\n--" + b + "\r\n"), std::string::npos) << out;
        // The closing line has two more dashes at its end; without it a reader cannot tell that
        // the last part is complete.
        EXPECT_NE(out.find("\r\n--" + b + "--\r\n"), std::string::npos) << out;
        boundaries.push_back(b);
    }
    EXPECT_NE(boundaries[0], boundaries[1]);

    // Each string is the one before with a letter in front, hence 34, 35 and 36 characters. The
    // differing lengths keep the three from ever being equal.
    const TIdMIMEBoundaryStrings a = TIdMIMEBoundaryStrings::Fresh();
    ASSERT_EQ(a.MixedBoundary.size(), 34u);
    ASSERT_EQ(a.AlternativeBoundary.size(), 35u);
    ASSERT_EQ(a.RelatedBoundary.size(), 36u);
    EXPECT_NE(a.MixedBoundary.find("=_"), std::string::npos);
    EXPECT_EQ(a.AlternativeBoundary.substr(1), a.MixedBoundary);
    EXPECT_EQ(a.RelatedBoundary.substr(1), a.AlternativeBoundary);
    // The cast matters because islower and isupper are undefined for negative char values.
    EXPECT_TRUE(std::islower(static_cast<unsigned char>(a.AlternativeBoundary.front())));
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(a.RelatedBoundary.front())));
}

TEST(BoundaryStrings, FollowTheRandomDraws)
{
    // Draws: 34 characters, the position of "=_", then the two letters.
    std::vector<double> draws;
    // Each draw picks a character by its share of the alphabet. With 62 characters, digits then
    // capitals then small letters, 0.2 gives 12.4 and so index 12, which is C. The last two of the
    // fourteen z are then overwritten by "=_", leaving twelve.
    for (int i = 0; i < 34; ++i)
        draws.push_back(i < 10 ? 0.0 : i < 20 ? 0.2 : 0.9999);   // '0', 'C', 'z'
    draws.push_back(0.999);   // position 33: "=_" ends it
    draws.push_back(0.0);
    draws.push_back(0.999);
    std::size_t next = 0;
    // Draws are used in order through the shared counter. There are 37 of them, and at() throws on
    // one too many, so extra draws fail the test as surely as a changed order does.
    const TIdMIMEBoundaryStrings b([&] { return draws.at(next++); });
    EXPECT_EQ(b.MixedBoundary, "0000000000CCCCCCCCCCzzzzzzzzzzzz=_");
    EXPECT_EQ(b.AlternativeBoundary, "a" + b.MixedBoundary);
    // The letter drawn last goes in front of the alternative boundary, not of the mixed one, which
    // gives "Za".
    EXPECT_EQ(b.RelatedBoundary, "Za" + b.MixedBoundary);
}

TEST(PartTests, AttachmentDispositionAndInlineMedia)
{
    // The word is trimmed, compared in any case and read without its parameters. An explicit
    // attachment stays one even with a Content-ID and a location.
    EXPECT_TRUE(IsAttachmentDisposition(" Attachment ; filename=a", "id", "loc"));
    // Inline with neither a Content-ID nor a location counts as an attachment, because the HTML
    // has no way to refer to it. Either of the two is enough to change the answer.
    EXPECT_TRUE(IsAttachmentDisposition("inline", "", ""));
    EXPECT_FALSE(IsAttachmentDisposition("inline", "id", ""));
    EXPECT_FALSE(IsAttachmentDisposition("", "", "http://x/a.gif"));
    EXPECT_TRUE(IsInlineMedia("id", "Image/GIF"));
    EXPECT_TRUE(IsInlineMedia("id", "video/mp4"));
    // Inline media needs both a Content-ID and an image or video type; each of these last two
    // lines lacks one of them.
    EXPECT_FALSE(IsInlineMedia("", "image/gif"));
    EXPECT_FALSE(IsInlineMedia("id", "application/pdf"));
}

TEST(ResolveCid, ReplacesEveryReferenceAndFlagsItsPart)
{
    TIdMessage msg;
    TIdText& html = msg.Parts.AddText();
    html.SetContentType("Text/HTML; charset=x");
    // Covers double quotes, single quotes and none. img1 is also the beginning of img10, so a
    // plain search and replace would turn the last link into /t/uno.gif0.
    html.Lines = {"<img src=\"cid:img1\"><img src='cid:img1'>", "<img src=cid:img10>"};
    TIdAttachment& one = msg.Parts.AddAttachment("", "/t/uno.gif");
    one.ContentID = "img1";
    TIdAttachment& ten = msg.Parts.AddAttachment("", "/t/dieci.gif");
    ten.ContentID = "img10";
    TIdAttachment& unused = msg.Parts.AddAttachment("", "/t/altro.gif");
    unused.ContentID = "img2";
    // Set beforehand to show that the flags are worked out anew: a part the HTML does not mention
    // must lose an old mark.
    unused.ReferencedByHtml = true;
    TIdAttachment& plain = msg.Parts.AddAttachment("a.pdf");

    EXPECT_EQ(ResolveCidImages(msg, html),
              "<img src=\"/t/uno.gif\"><img src='/t/uno.gif'>\r\n<img src=/t/dieci.gif>\r\n");
    EXPECT_TRUE(one.ReferencedByHtml);
    EXPECT_TRUE(ten.ReferencedByHtml);
    EXPECT_FALSE(unused.ReferencedByHtml);
    EXPECT_FALSE(plain.ReferencedByHtml);

    // A part that is not HTML gives an empty result even though its text contains a valid
    // reference.
    TIdText& text = msg.Parts.AddText();
    text.SetContentType("text/plain");
    text.Lines = {"cid:img1"};
    EXPECT_EQ(ResolveCidImages(msg, text), "");
}

// Content-IDs that share a beginning or a whole: at each reference the first part in the message
// whose Content-ID it names (one that ends there, not followed by a byte that would go on with it)
// takes it.
TEST(ResolveCid, ContentIdsSharingABeginning)
{
    TIdMessage msg;
    TIdText& html = msg.Parts.AddText();
    html.SetContentType("text/html");
    // At "cid:logo 2" the part named logo comes first in the message and a blank ends its name, so
    // it takes the link and leaves " 2" behind. The @ after "part" would continue that name, so
    // the second link goes to the longer Content-ID.
    html.Lines = {"<img src=\"cid:logo 2\"><img src=\"cid:part@[10.0.0.1]\"><img src=\"cid:part\">cid:logo"};
    TIdAttachment& logo = msg.Parts.AddAttachment("", "/t/logo.gif");
    logo.ContentID = "logo";
    TIdAttachment& logo2 = msg.Parts.AddAttachment("", "/t/logo2.gif");
    logo2.ContentID = "logo 2";
    TIdAttachment& literal = msg.Parts.AddAttachment("", "/t/lett.gif");
    literal.ContentID = "part@[10.0.0.1]";
    TIdAttachment& again = msg.Parts.AddAttachment("", "/t/di_nuovo.gif");
    // The same Content-ID as the part before it. The earlier part takes the reference, and this
    // one stays unmarked.
    again.ContentID = "part@[10.0.0.1]";
    TIdAttachment& part = msg.Parts.AddAttachment("", "/t/parte.gif");
    part.ContentID = "part";

    EXPECT_EQ(ResolveCidImages(msg, html),
              "<img src=\"/t/logo.gif 2\"><img src=\"/t/lett.gif\"><img src=\"/t/parte.gif\">/t/logo.gif\r\n");
    EXPECT_TRUE(logo.ReferencedByHtml);
    EXPECT_FALSE(logo2.ReferencedByHtml);
    EXPECT_TRUE(literal.ReferencedByHtml);
    EXPECT_FALSE(again.ReferencedByHtml);
    EXPECT_TRUE(part.ReferencedByHtml);

    // The part that comes first takes the longer reference.
    TIdMessage other;
    TIdText& otherHtml = other.Parts.AddText();
    otherHtml.SetContentType("text/html");
    // The same two names with the parts in the opposite order: now "logo 2" is tried first and
    // fits the first reference, while the second one, with no 2 after it, goes to logo.
    otherHtml.Lines = {"cid:logo 2 cid:logo"};
    TIdAttachment& first = other.Parts.AddAttachment("", "/t/2.gif");
    first.ContentID = "logo 2";
    TIdAttachment& second = other.Parts.AddAttachment("", "/t/1.gif");
    second.ContentID = "logo";
    EXPECT_EQ(ResolveCidImages(other, otherHtml), "/t/2.gif /t/1.gif\r\n");
}

// Many inline parts and many references: every reference resolved in one reading of the text.
TEST(ResolveCid, ManyPartsAndReferences)
{
    TIdMessage msg;
    TIdText& html = msg.Parts.AddText();
    html.SetContentType("text/html");
    std::string line;
    // 2000 names repeated 100 times make a line of about 4.5 million characters. Searching it once
    // for each part would mean 2000 passes.
    for (int i = 0; i < 200000; ++i)
        line += "<img src=\"cid:p" + std::to_string(i % 2000) + "@x\">";
    html.Lines = {line};
    std::string expected;
    for (int i = 0; i < 200000; ++i)
        expected += "<img src=\"/t/" + std::to_string(i % 2000) + ".gif\">";
    std::vector<TIdAttachment*> parts;
    for (int i = 0; i < 2000; ++i) {
        TIdAttachment& part = msg.Parts.AddAttachment("", "/t/" + std::to_string(i) + ".gif");
        part.ContentID = "p" + std::to_string(i) + "@x";
        // Keeps the address while more parts are added, so the test relies on AddAttachment
        // leaving earlier parts where they are.
        parts.push_back(&part);
    }
    // A failed EXPECT_TRUE prints just the expression, where EXPECT_EQ would print both huge
    // strings.
    EXPECT_TRUE(ResolveCidImages(msg, html) == expected + "\r\n");
    for (const TIdAttachment* part : parts)
        EXPECT_TRUE(part->ReferencedByHtml) << part->ContentID;
}

TEST(Parts, AttachmentNamesAndCounts)
{
    TIdMessage msg;
    // The folder is dropped after the last backslash. With an empty name, as in the next line, the
    // file name comes from the stored path instead.
    EXPECT_EQ(msg.Parts.AddAttachment("C:\\Documenti\\fattura.pdf").FileName, "fattura.pdf");
    EXPECT_EQ(msg.Parts.AddAttachment("", "/tmp/x/OV_T1.gif").FileName, "OV_T1.gif");
    msg.Parts.AddAttachment("b").ContentID = "b";
    msg.Parts.AddText();
    // The counts below are read after this call, which sorts the parts by what they are now,
    // including the ContentID set after its part was added. Three attachments were added, but that
    // one counts as related, leaving two.
    msg.Parts.CountParts();
    EXPECT_EQ(msg.Parts.TextPartCount(), 1);
    EXPECT_EQ(msg.Parts.AttachmentCount(), 2);
    EXPECT_EQ(msg.Parts.RelatedPartCount(), 1);
    EXPECT_EQ(msg.AttachmentEncoding(), "MIME");
    // The attachment encoding's name follows the message encoding: UUE here, where the untouched
    // message answered MIME.
    msg.SetEncoding(TIdMessageEncoding::meUU);
    EXPECT_EQ(msg.AttachmentEncoding(), "UUE");
}

} // namespace
