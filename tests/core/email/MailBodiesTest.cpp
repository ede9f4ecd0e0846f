/*
 * Checks how a raw mail is turned into the bodies, charset, attachment list and header fields of a
 * message record, and how single attachments are fetched and written to disk. Most tests hand over
 * the mail text directly and pass a null connection; a few store it in a test database and let the
 * code read it by message ID. Files go to a temporary home, and message boxes are recorded so that
 * a refusal can be told from a silent return. The remaining tests cover the mail header text, the
 * SMS text file and the fax print queue.
 */
#include "MailBodies.h"

#include "BFSMsg.h"
#include "IdMessage.h"
#include "MailText.h"
#include "MessageBoxRecorder.h"
#include "MimeFiles.h"
#include "MySqlLayer.h"
#include "PrintQueueRows.h"
#include "ScopedTimeZone.h"
#include "SmsTextFile.h"
#include "TempHome.h"
#include "TestClient.h"
#include "TestDatabase.h"
#include "Win1252.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using orv::test::MessageBoxRecorder;
using orv::test::readFile;
using orv::test::writeFile;

using orv::test::mail;

namespace {

// Plain and HTML text, the image the HTML shows, a PDF attachment and an image sent as an
// attachment that also carries a Content-ID.
const std::string withParts = orv::test::mailSample("offerta.eml");

// Decoded content of the PDF attachment, 15 bytes; the attachment size and the saved file are
// compared with it.
const std::string pdfBytes = "%PDF-1.4\n%%EOF\n";
const std::string pngBytes = "\x89PNG\r\n\x1a\n";

// The accented letter is the single ISO-8859-1 byte E9. A hex escape in a C++ literal runs on as
// long as hex digits follow, so it matters that a blank comes next.
const std::string htmlOnly = mail({
    "From: anna@example.it",
    "Subject: Solo HTML",
    "Date: Mon, 15 Jan 2024 10:00:00 +0000",
    "Content-Type: text/html; charset=\"iso-8859-1\"",
    "",
    "<html><body><p>Perch\xE9 no</p></body></html>",
});

class DecodeMailBodyTest : public ::testing::Test {
protected:
    orv::test::TempHome home;
    // The expected creation dates are local times; with the zone fixed they do not depend on the
    // machine running the tests.
    orv::test::ScopedTimeZone zone{orv::test::centralEurope()};
    TIdMessage idMsg;
    // Starts with a text so that a successful decode can be seen to clear it.
    AnsiString tidyError = "stale";
};

TEST_F(DecodeMailBodyTest, BodiesCharsetAndAttachmentsProper)
{
    TBFSMsg msg;
    msg.Msg = withParts;
    DecodeMailBody(idMsg, msg, tidyError);

    EXPECT_EQ(msg.TextBody, "Testo semplice\r\n");
    // Plain text in Windows-1252 beside HTML in ISO-8859-1: each is turned into UTF-8.
    EXPECT_EQ(msg.CharSet, "UTF-8");
    EXPECT_EQ(tidyError, "");
    // The image is shown from the file of its part; the script is gone.
    ASSERT_EQ(idMsg.Parts.Count(), 5u);
    // The index counts all five parts of the mail, the two texts first. The cast relies on this
    // part being the image the HTML refers to.
    const auto& logo = static_cast<const TIdAttachment&>(idMsg.Parts[2]);
    ASSERT_FALSE(logo.StoredPath().empty());
    // The cid: reference has been replaced by the quoted path of the stored part, so the body can
    // be shown without the mail.
    EXPECT_NE(msg.HtmlBody.find("\"" + logo.StoredPath() + "\""), std::string::npos) << msg.HtmlBody;
    EXPECT_EQ(msg.HtmlBody.find("cid:"), std::string::npos);
    EXPECT_EQ(msg.HtmlBody.find("alert"), std::string::npos);
    EXPECT_NE(msg.HtmlBody.find("Testo HTML"), std::string::npos);

    // The related image is not listed; the attachments proper are, numbered among themselves.
    ASSERT_EQ(msg.AttachList.size(), 2u);
    EXPECT_EQ(msg.AttachList[0].FileName, "offerta.pdf");
    EXPECT_EQ(msg.AttachList[0].SourcePath, "offerta.pdf");
    // The size is that of the decoded bytes, not of the encoded text in the mail.
    EXPECT_EQ(msg.AttachList[0].Size, static_cast<int>(pdfBytes.size()));
    // PartIndex is the number that the attachment functions below take. It skips the texts and the
    // related image, so the PDF is 0 here and not its position in Parts.
    EXPECT_EQ(msg.AttachList[0].PartIndex, 0);
    EXPECT_EQ(msg.AttachList[1].FileName, "foto.png");
    // This image has a Content-ID as well, yet counts as an attachment proper because it was sent
    // as one.
    EXPECT_EQ(msg.AttachList[1].PartIndex, 1);

    EXPECT_EQ(msg.ReplyTo, "Segreteria <seg@example.it>, altro@example.it");
    EXPECT_EQ(msg.Organization, "Studio Rossi");
    EXPECT_EQ(msg.Priority, "A");
    // 10:00 UTC in July is 12:00 in Central European summer time.
    EXPECT_EQ(msg.DTCreato, "15-07-2024 12:00:00");
}

// Each text part is read in its own charset: plain ISO-8859-1 beside HTML in UTF-8 (as common mail
// programs send) becomes UTF-8 throughout; parts that agree keep their bytes and charset.
struct PartCharsetCase {
    const char* name;
    const char* plainCharset;
    std::string plain;
    const char* htmlCharset;
    std::string html;
    const char* charSet;
    std::string textBody;
    std::string htmlWord;
};

class PartCharsets : public ::testing::TestWithParam<PartCharsetCase> {
protected:
    orv::test::TempHome home;
};

TEST_P(PartCharsets, EachPartIsReadInItsOwnCharset)
{
    const PartCharsetCase& c = GetParam();
    TBFSMsg msg;
    // The 8bit encoding leaves the bytes of each part as they are given, so what changes in the
    // result comes from the charset handling alone.
    msg.Msg = mail({"From: anna@example.it", "Subject: Charset", "MIME-Version: 1.0",
                    "Content-Type: multipart/alternative; boundary=\"alt\"", "",
                    "--alt", std::string("Content-Type: text/plain; charset=") + c.plainCharset,
                    "Content-Transfer-Encoding: 8bit", "", c.plain,
                    "--alt", std::string("Content-Type: text/html; charset=") + c.htmlCharset,
                    "Content-Transfer-Encoding: 8bit", "", "<html><body><p>" + c.html + "</p></body></html>",
                    "--alt--"});
    TIdMessage idMsg;
    AnsiString tidyError;
    DecodeMailBody(idMsg, msg, tidyError);
    EXPECT_EQ(msg.CharSet, c.charSet);
    EXPECT_EQ(msg.TextBody, c.textBody);
    // Only the word is looked for, because the HTML around it may be rewritten while decoding.
    EXPECT_NE(msg.HtmlBody.find(c.htmlWord), std::string::npos) << msg.HtmlBody;
}

// Where the charsets differ, E9 becomes C3 A9, while the HTML that is UTF-8 already keeps C3 A0.
// In the last case the names differ in quotes and case only and count as the same, so E9 and E0
// stay single bytes and the charset is reported as ISO-8859-1.
INSTANTIATE_TEST_SUITE_P(Mail, PartCharsets, ::testing::Values(
    PartCharsetCase{"latin1_plain_beside_utf8_html",
        "iso-8859-1", "Perch\xE9 no", "utf-8", "citt\xC3\xA0",
        "UTF-8", "Perch\xC3\xA9 no\r\n", "citt\xC3\xA0"},
    PartCharsetCase{"unknown_charset_counts_as_latin1",
        "x-sconosciuto", "Perch\xE9 no", "utf-8", "citt\xC3\xA0",
        "UTF-8", "Perch\xC3\xA9 no\r\n", "citt\xC3\xA0"},
    PartCharsetCase{"agreeing_parts_keep_their_bytes",
        "\"iso-8859-1\"", "Perch\xE9 no", "ISO-8859-1", "citt\xE0",
        "ISO-8859-1", "Perch\xE9 no\r\n", "citt\xE0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DecodeMailBodyTest, HtmlOnlyBodyLeavesTheTextBodyEmpty)
{
    TBFSMsg msg;
    msg.MsgRawBody = htmlOnly;  // read when Msg is empty
    // An HTML mail has no plain text to put here, so the old value must be cleared and not left
    // standing.
    msg.TextBody = "stale";
    DecodeMailBody(idMsg, msg, tidyError);
    EXPECT_EQ(msg.TextBody, "");
    EXPECT_NE(msg.HtmlBody.find("<p>Perch\xE9 no</p>"), std::string::npos) << msg.HtmlBody;
    EXPECT_EQ(msg.CharSet, "ISO-8859-1");
    EXPECT_TRUE(msg.AttachList.empty());
    EXPECT_EQ(msg.Priority, "");
    // 10:00 UTC in January is 11:00 in Central European time.
    EXPECT_EQ(msg.DTCreato, "15-01-2024 11:00:00");
}

TEST_F(DecodeMailBodyTest, HtmlWithoutContentTypeIsRecognised)
{
    TBFSMsg msg;
    // Without a Content-Type a mail counts as plain text by the standard; here the leading tag
    // decides, and the text goes to HtmlBody alone.
    msg.Msg = mail({"From: a@x.it", "", "<HTML><body>ciao</body></HTML>"});
    DecodeMailBody(idMsg, msg, tidyError);
    EXPECT_EQ(msg.TextBody, "");
    EXPECT_NE(msg.HtmlBody.find("ciao"), std::string::npos);
}

TEST_F(DecodeMailBodyTest, StoredAttachmentTextAndDateWin)
{
    TBFSMsg msg;
    msg.Msg = withParts;
    // The stored list is text: the size, right-aligned in the ten characters before the name, then
    // the name directly behind it. When present it takes precedence over the two attachments in
    // the mail.
    msg.Attachments = "        12nota.txt\r\n";
    // A stored date is kept and not replaced by the one in the mail header.
    msg.DTCreato = "01-02-2023 08:30:00";
    DecodeMailBody(idMsg, msg, tidyError);
    ASSERT_EQ(msg.AttachList.size(), 1u);
    EXPECT_EQ(msg.AttachList[0].FileName, "nota.txt");
    EXPECT_EQ(msg.AttachList[0].Size, 12);
    EXPECT_EQ(msg.DTCreato, "01-02-2023 08:30:00");
    TDateTime expected = 0;
    ASSERT_TRUE(orv::dt::TryEncodeDateTime(2023, 2, 1, 8, 30, 0, 0, expected));
    // The stored date also reaches the decoded message. It is read as day, month, year, so 01-02
    // is the first of February, and no zone shift is applied.
    EXPECT_DOUBLE_EQ(idMsg.Date, expected);
}

TEST_F(DecodeMailBodyTest, TextThatDoesNotDecodeEmptiesBodiesCharsetAndList)
{
    // Neither Msg nor MsgRawBody is set, so there is nothing to decode. What would come from the
    // bodies is emptied, while subject and date stay.
    TBFSMsg msg;
    msg.TextBody = "t";
    msg.HtmlBody = "h";
    msg.CharSet = "UTF-8";
    msg.AttachList = {{"a", "a", 1, 0, false}};
    msg.MsgSubject = "Resta";
    msg.DTCreato = "resta";
    DecodeMailBody(idMsg, msg, tidyError);
    EXPECT_EQ(msg.TextBody, "");
    EXPECT_EQ(msg.HtmlBody, "");
    EXPECT_EQ(msg.CharSet, "");
    EXPECT_TRUE(msg.AttachList.empty());
    EXPECT_EQ(msg.MsgSubject, "Resta");
    EXPECT_EQ(msg.DTCreato, "resta");
}

// --- Single attachments ----------------------------------------------------------------------------

class AttachmentFiles : public ::testing::Test {
protected:
    // Converts a path to Windows-1252, the form in which the file names are passed to the
    // functions under test.
    static AnsiString ansi(const fs::path& p) { return orv::text::utf8ToWin1252(p.string()); }

    // Must stay above target, whose initializer uses it: members are initialized in the order they
    // are declared.
    orv::test::TempHome home;
    MessageBoxRecorder boxes;
    fs::path target = home.root() / "salvato";
};

TEST_F(AttachmentFiles, GetMailAttachmentCountsOnlyAttachmentsProper)
{
    TIdMessage idMsg;
    // With the mail text passed in, the null connection is not needed. The two images and the PDF
    // make two attachments, since the one shown in the HTML is not counted.
    const TIdAttachment* first = GetMailAttachment(nullptr, idMsg, 7, 0, nullptr, withParts);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->FileName, "offerta.pdf");
    const TIdAttachment* second = GetMailAttachment(nullptr, idMsg, 7, 1, nullptr, withParts);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->FileName, "foto.png");
    // An index past the last attachment gives null without a message box; it is the saving
    // function that reports it to the user.
    EXPECT_EQ(GetMailAttachment(nullptr, idMsg, 7, 2, nullptr, withParts), nullptr);
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(AttachmentFiles, AnOrdinaryAttachmentOverwrites)
{
    // The old content is longer than the new, so a file that was overwritten but not cut short
    // would show.
    writeFile(target, "vecchio contenuto, più lungo del nuovo");
    EXPECT_TRUE(SaveMailAttachment(nullptr, 7, 0, ansi(target), nullptr, withParts));
    EXPECT_EQ(readFile(target), pdfBytes);
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(AttachmentFiles, AStoredImageNeverReplacesAFile)
{
    // Index 1 is the image. It is written while the name is free; once a file is there the same
    // call fails.
    EXPECT_TRUE(SaveMailAttachment(nullptr, 7, 1, ansi(target), nullptr, withParts));
    EXPECT_EQ(readFile(target), pngBytes);

    writeFile(target, "mio");
    EXPECT_FALSE(SaveMailAttachment(nullptr, 7, 1, ansi(target), nullptr, withParts));
    EXPECT_EQ(readFile(target), "mio");
    ASSERT_EQ(boxes.count(), 1u);
    // The refusal is shown as an error box with the name in Windows-1252, and the file keeps its
    // content.
    EXPECT_EQ(boxes.lastText(), "Error saving attachment. \"" + ansi(target) + "\"");
    EXPECT_EQ(boxes.shown()[0].flags, MsgBoxFlags::Error);
}

// The chosen name may be a link to a file elsewhere, or to a name not yet taken: the link is
// replaced by the attachment, or (a stored image) left alone, and nothing is written where it
// points.
TEST_F(AttachmentFiles, ALinkAtTheChosenNameIsNeverWrittenThrough)
{
    const fs::path elsewhere = home.root() / "altrove";
    writeFile(elsewhere / "importante", "da non perdere");
    fs::create_symlink(elsewhere / "importante", target);
    EXPECT_TRUE(SaveMailAttachment(nullptr, 7, 0, ansi(target), nullptr, withParts));
    EXPECT_EQ(readFile(elsewhere / "importante"), "da non perdere");
    // symlink_status looks at the name itself and not at what it points to, so a regular file here
    // means that the link is gone.
    EXPECT_EQ(fs::symlink_status(target).type(), fs::file_type::regular);
    EXPECT_EQ(readFile(target), pdfBytes);

    const fs::path dangling = home.root() / "immagine";
    // The link points to a name that does not exist. A check that follows links would take the
    // place for free and create the file behind it.
    fs::create_symlink(elsewhere / "nuova", dangling);
    EXPECT_FALSE(SaveMailAttachment(nullptr, 7, 1, ansi(dangling), nullptr, withParts));
    EXPECT_FALSE(fs::exists(fs::symlink_status(elsewhere / "nuova")));
    EXPECT_EQ(fs::symlink_status(dangling).type(), fs::file_type::symlink);
    // The one box comes from the refused image; replacing the first link was silent.
    EXPECT_EQ(boxes.count(), 1u);
}

TEST_F(AttachmentFiles, MissingAttachmentAndUnreadableMessage)
{
    EXPECT_FALSE(SaveMailAttachment(nullptr, 7, 2, ansi(target), nullptr, withParts));
    EXPECT_EQ(boxes.lastText(), "Impossibile trovare l'allegato richiesto.");
    TIdMessage idMsg;
    // A message without any text reads as nothing at all.
    orv::test::TestDatabase db;
    // Message 99 is not in the fresh database, so its text is empty and gives a message of its
    // own, different from that for a missing attachment.
    const auto conn = orv::test::connectClient(db);
    EXPECT_EQ(GetMailAttachment(conn.get(), idMsg, 99, 0, nullptr), nullptr);
    EXPECT_EQ(boxes.lastText(), "Impossibile leggere gli allegati del messaggio selezionato.");
    EXPECT_FALSE(SaveMailAttachment(conn.get(), 99, 0, ansi(target), nullptr));
    EXPECT_EQ(boxes.lastText(), "Impossibile leggere gli allegati del messaggio selezionato.");
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(AttachmentFiles, AReadOnlyRecordWithAStaleListTakesTheMessagesList)
{
    TBFSMsg record;
    record.ReadOnly = true;
    // One outdated entry against the two attachments in the mail: index 0 would mean another file
    // than the one the user saw.
    record.AttachList = {{"", "vecchio.pdf", 3, 0, false}};
    bool changed = false;
    // The call reports failure, sets changed and brings the record up to date instead of saving,
    // so that the caller can show the new list first. No box appears.
    EXPECT_FALSE(SaveMailAttachmentLow(nullptr, 7, 0, ansi(target), nullptr, changed, &record, withParts));
    EXPECT_TRUE(changed);
    EXPECT_FALSE(fs::exists(target));
    ASSERT_EQ(record.AttachList.size(), 2u);
    // The list and its text form are renewed together and must agree.
    EXPECT_EQ(record.Attachments, AttachListToText(record.AttachList));
    EXPECT_NE(record.Attachments.find("offerta.pdf"), std::string::npos);

    // Once the list matches, the attachment is saved.
    EXPECT_TRUE(SaveMailAttachmentLow(nullptr, 7, 0, ansi(target), nullptr, changed, &record, withParts));
    EXPECT_FALSE(changed);
    EXPECT_EQ(readFile(target), pdfBytes);
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(AttachmentFiles, FromAStoredMessage)
{
    orv::test::TestDatabase db;
    const auto conn = orv::test::connectClient(db);
    // The text has to be escaped because it goes into the statement between single quotes.
    db.exec("INSERT INTO MsgBlob (ID, Msg) VALUES (3, '" + EscapeSqlText(withParts) + "')");
    // The message row leads to its text through IDMsgBlob, so message 5 is read from blob 3.
    db.exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, IDMsgBlob) VALUES (5, 1, 'P', 3)");
    EXPECT_TRUE(SaveMailAttachment(conn.get(), 5, 0, ansi(target), nullptr));
    EXPECT_EQ(readFile(target), pdfBytes);
}

// --- Small records and files -----------------------------------------------------------------------

TEST(ParamsEMailHeader, RoundTrip)
{
    TParamsEMailHeader h{"0001a", "Mon, 15 Jul 2024 10:00:00 +0200", "anna@example.it", "Offerta n. 3", "20480"};
    const AnsiString text = ParamsEMailHeaderToText(h);
    EXPECT_EQ(text, "UIDL=0001a\r\nDATE=Mon, 15 Jul 2024 10:00:00 +0200\r\nFROM=anna@example.it\r\n"
                    "SUBJECT=Offerta n. 3\r\nSIZE=20480");
    // Each field starts with a filler, so one that was not read back would show.
    TParamsEMailHeader back{"x", "x", "x", "x", "x"};
    ParamsEMailHeaderFromText(text, back);
    EXPECT_EQ(back.UIDL, h.UIDL);
    EXPECT_EQ(back.DATE, h.DATE);
    EXPECT_EQ(back.FROM, h.FROM);
    EXPECT_EQ(back.SUBJECT, h.SUBJECT);
    EXPECT_EQ(back.SIZE, h.SIZE);
}

TEST(ParamsEMailHeader, EmptyUidlGivesEmptyText)
{
    // Without a UIDL the whole text is empty, whatever the other fields hold; other empty fields
    // just lose their line.
    EXPECT_EQ(ParamsEMailHeaderToText({"", "d", "f", "s", "1"}), "");
    EXPECT_EQ(ParamsEMailHeaderToText({"u", "", "", "Oggetto", ""}), "UIDL=u\r\nSUBJECT=Oggetto");
}

TEST(ParamsEMailHeader, FromTextTrimsIgnoresAndLetsTheLastLineWin)
{
    TParamsEMailHeader h{"x", "x", "x", "x", "x"};
    // The text mixes the three kinds of line end. Keys are matched with regard to case, so uidl=b
    // does not replace a, while the second SUBJECT does replace the first. Unknown keys are passed
    // over, and fields without a line, such as DATE, are emptied.
    ParamsEMailHeaderFromText("  UIDL=a  \nuidl=b\r\nALTRO=1\rSUBJECT=uno\r\nSUBJECT=due\r\nSIZE=", h);
    EXPECT_EQ(h.UIDL, "a");
    EXPECT_EQ(h.DATE, "");
    EXPECT_EQ(h.FROM, "");
    EXPECT_EQ(h.SUBJECT, "due");
    EXPECT_EQ(h.SIZE, "");
}

TEST(SaveSMSToTextFile, WritesTheStoredBytes)
{
    orv::test::TempHome home;
    const fs::path file = home.root() / "sms.txt";
    // Longer than the new text, so leftovers at the end would show.
    writeFile(file, "un contenuto precedente molto più lungo di quello nuovo, da sostituire");
    TBFSMsg sms;
    sms.DTRxTx = "15-07-2024 12:00:00";
    sms.MsgFrom = "+393331234567";
    sms.MsgTo = "3339876543";
    sms.MsgSubject = "Promemoria";
    sms.Priority = "S";
    sms.TextBody = "Domani alle 9:00.\r\nGrazie, è tutto.";
    EXPECT_TRUE(SaveSMSToTextFile(sms, file));
    // The accented letters are expected as single bytes, EC and E8. Priority S gives the yes in
    // the Flash line; the empty priority below gives No.
    EXPECT_EQ(readFile(file), "Data:    15-07-2024 12:00:00\r\nDa:      +393331234567\r\nA:       3339876543\r\n"
                              "Oggetto: Promemoria\r\nFlash:   S\xEC\r\n\r\nDomani alle 9:00.\r\nGrazie, \xE8 tutto.");

    // When MsgFromEx is filled it is written in place of the number in MsgFrom.
    sms.MsgFromEx = "Anna Rossi";
    sms.Priority = "";
    sms.TextBody.clear();
    EXPECT_TRUE(SaveSMSToTextFile(sms, file));
    EXPECT_EQ(readFile(file), "Data:    15-07-2024 12:00:00\r\nDa:      Anna Rossi\r\nA:       3339876543\r\n"
                              "Oggetto: Promemoria\r\nFlash:   No\r\n\r\n");
    // A folder that does not exist raises an exception; it is not reported through the return
    // value.
    EXPECT_THROW(SaveSMSToTextFile(sms, home.root() / "manca" / "sms.txt"), EOrvanto);
}

TEST(AppendCodaFax, QueuesAPrintJob)
{
    orv::test::TestDatabase db;
    const auto conn = orv::test::connectClient(db);
    // The quotes and the line break in the printer settings must reach the column unchanged.
    AppendCodaFax(conn.get(), 42, "R", "F", "TERM01", "Stampante=HP 'Ufficio'\r\nCopie=2", 0);
    AppendCodaFax(conn.get(), 43, "R", "F", "TERM02", "", 3);
    // The brackets make an empty Stampato visible as []. A NULL would make the inner CONCAT NULL,
    // and CONCAT_WS would then skip the field. The last item is 1 if the creation time lies within
    // the past minute by the server's clock.
    EXPECT_EQ(db.scalar("SELECT CONCAT_WS('|', ID, IDMsg, Stato, CONCAT('[', Stampato, ']'), CodTerminale, "
                        "ParamsStampante, Tipo, NumPages, DTCreato > NOW() - INTERVAL 1 MINUTE) FROM CodaFax WHERE ID = 1"),
              "1|42|R|[]|TERM01|Stampante=HP 'Ufficio'\r\nCopie=2|F|0|1");
    EXPECT_EQ(db.scalar("SELECT CONCAT_WS('|', ID, IDMsg, CodTerminale, NumPages) FROM CodaFax WHERE ID = 2"),
              "2|43|TERM02|3");
    // The highest ID given out is also kept in Sistema, so after two jobs it stands at 2.
    EXPECT_EQ(db.scalar("SELECT LastID_CodaFax FROM Sistema"), "2");
}

} // namespace
