/*
 * Reads raw mail text into TIdMessage and writes messages back to text, comparing exact bytes
 * where the form matters. The reading tests are tables whose rows pair a text with a check; a
 * check normally compares kinds() first, since that string of T and A proves the indexes and casts
 * that follow. The writing tests fix the boundary strings through a shared static setting that
 * their fixture sets and clears, so the output can be compared literally, and they usually read
 * the result back as well. Two tests also hand the written files to Python's email module as an
 * independent reader. Accented literals must be Windows-1252 bytes in the compiled program,
 * because the expected escapes are computed from those bytes.
 */
#include "Charsets.h"
#include "IdMessage.h"
#include "IdMessageClient.h"
#include "MailText.h"
#include "MimeCoders.h"
#include "MissingTool.h"
#include "Paths.h"
#include "RunProgram.h"
#include "TempHome.h"
#include "TestDatabase.h"
#include "TextChars.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace orv::mime;

using orv::test::mail;

namespace {

using orv::test::allBytes;

// The encoded text ends with a line end of its own, so a caller can append a delimiter straight
// after it, as in base64Lines(gif) + "--R1--".
std::string base64Lines(const std::string& data)
{
    std::string out;
    AppendBase64Lines(out, data);
    return out;
}

// Casting to a reference throws std::bad_cast when part i is an attachment, so a wrong kind fails
// the test instead of reading through the wrong type. The index counts from 0 over texts and
// attachments together.
const TIdText& textPart(const TIdMessage& msg, std::size_t i)
{
    return dynamic_cast<const TIdText&>(msg.Parts[i]);
}

// Uses the same throwing cast as textPart, with the same shared index: in a message of kinds "TA"
// the attachment is part 1, not 0.
const TIdAttachment& attachmentPart(const TIdMessage& msg, std::size_t i)
{
    return dynamic_cast<const TIdAttachment&>(msg.Parts[i]);
}

// Gives one letter per part in reading order, for example "TTAA" for two texts and two files.
// Multipart containers get no letter. An empty result means that the message has no parts and its
// text, if it has one, is in Body.
std::string kinds(const TIdMessage& msg)
{
    std::string out;
    for (std::size_t i = 0; i < msg.Parts.Count(); ++i)
        out += msg.Parts[i].PartKind() == TIdMessagePart::Kind::Text ? 'T' : 'A';
    return out;
}

// Drops trailing CRLF pairs from a copy, because how many line ends follow a text depends on how
// the writer separates parts. Empty lines that really end the text are lost too, so a test that
// cares about them must compare Lines instead.
std::string textOf(const TIdText& part)
{
    std::string text = part.Text();
    while (text.ends_with("\r\n"))
        text.resize(text.size() - 2);
    return text;
}

// The length 13 is needed because the data holds zero bytes: built from the literal alone, the
// string would stop after "GIF89a" and one more byte.
const std::string gif = std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13);

// One row of a reading table. The name becomes part of the test's name, so it may hold only
// letters, digits and underscores and must be unique within its suite.
struct ReadCase {
    const char* name;
    std::string text;
    // Takes the message as non-const because a check may change it, as the call to CountParts in
    // the first case does.
    std::function<void(TIdMessage&)> check;
};

// Runs both tables, Corpus and Received. The temporary home is there for checks that ask an image
// part for its stored file, which puts a file on disk.
class MimeReading : public ::testing::TestWithParam<ReadCase> {
protected:
    orv::test::TempHome home;
};

TEST_P(MimeReading, GivesTheExpectedParts)
{
    TIdMessage msg;
    // A failed load stops the test here, so a check does not run on a message that was not read.
    ASSERT_TRUE(IdMessageFromText(msg, GetParam().text));
    // An ASSERT inside a check returns only from that lambda, not from the test. The check
    // therefore has to stay the last step.
    GetParam().check(msg);
}

// Ends after its third line without the empty line that closes a header section, so each case can
// add more header lines and must supply the empty line itself.
const std::string header = "From: Anna <anna@example.it>\r\nSubject: Prova\r\nMIME-Version: 1.0\r\n";

INSTANTIATE_TEST_SUITE_P(Corpus, MimeReading, ::testing::Values(
    ReadCase{"inline_gif_is_a_related_part",
        header + mail({"Content-Type: multipart/related; boundary=\"R1\"", "",
                       "--R1", "Content-Type: text/html", "", "<img src=\"cid:logo@x\">",
                       "--R1", "Content-Type: image/gif", "Content-Disposition: inline",
                       "Content-ID: <logo@x>", "Content-Transfer-Encoding: base64", "",
                       base64Lines(gif) + "--R1--"}),
        [](TIdMessage& msg) {
            ASSERT_EQ(kinds(msg), "TA");
            const TIdAttachment& image = attachmentPart(msg, 1);
            // The angle brackets of the header are gone: "<logo@x>" is kept as "logo@x", the form
            // that the HTML uses after "cid:".
            EXPECT_EQ(image.ContentID, "logo@x");
            // An inline image with a Content-ID keeps an empty name, unlike the unnamed PDF parts
            // below, which are given a numbered one.
            EXPECT_EQ(image.FileName, "");
            // Already true before StoredPath() is called, so it does not mean that the file exists
            // yet.
            EXPECT_TRUE(image.OwnsStoredFile);
            const std::filesystem::path file(image.StoredPath());
            EXPECT_TRUE(file.filename().string().starts_with("OV_T")) << image.StoredPath();
            // The part has no file name to take an extension from, so ".gif" follows from its
            // type, image/gif.
            EXPECT_EQ(file.extension(), ".gif");
            EXPECT_EQ(orv::test::readFile(file), gif);
            // The counts below are read after this call. The image is an attachment by kind, "A",
            // yet it counts as a related part and not as an attachment.
            msg.Parts.CountParts();
            EXPECT_EQ(msg.Parts.AttachmentCount(), 0);
            EXPECT_EQ(msg.Parts.RelatedPartCount(), 1);
        }},
    ReadCase{"third_unnamed_pdf_is_numbered_3",
        header + mail({"Content-Type: multipart/mixed; boundary=M", "",
                       "--M", "Content-Type: text/plain", "", "Testo",
                       "--M", "Content-Type: application/pdf", "Content-Transfer-Encoding: base64", "", "JVBERg==",
                       "--M", "Content-Type: application/zip; name=\"archivio.zip\"", "", "PK",
                       "--M", "Content-Type: application/pdf", "Content-Disposition: attachment", "", "%PDF",
                       "--M--"}),
        [](TIdMessage& msg) {
            ASSERT_EQ(kinds(msg), "TAAA");
            // The number is the part's place among the attachments, named ones included: this PDF
            // is 1, the zip takes 2 without showing it, and the last PDF is 3. The text part is
            // not counted, and the extension comes from the type.
            EXPECT_EQ(attachmentPart(msg, 1).FileName, "AllegatoSenzaNome1.pdf");
            // "JVBERg==" decodes to these four bytes: "JVBE" gives "%PD" and "Rg==" gives "F".
            EXPECT_EQ(attachmentPart(msg, 1).DataStream.Bytes(), "%PDF");
            EXPECT_EQ(attachmentPart(msg, 2).FileName, "archivio.zip");
            EXPECT_EQ(attachmentPart(msg, 3).FileName, "AllegatoSenzaNome3.pdf");
        }},
    // A part of data is never shown as text, even as the first part.
    ReadCase{"octet_stream_is_an_attachment_first_too",
        header + mail({"Content-Type: multipart/mixed; boundary=M", "",
                       "--M", "Content-Type: application/octet-stream", "", "prima",
                       "--M", "Content-Type: application/octet-stream", "", "seconda",
                       "--M--"}),
        [](TIdMessage& msg) {
            ASSERT_EQ(kinds(msg), "AA");
            EXPECT_EQ(attachmentPart(msg, 0).DataStream.Bytes(), "prima");
            // No extension is added here, because application/octet-stream tells nothing about the
            // kind of file.
            EXPECT_EQ(attachmentPart(msg, 0).FileName, "AllegatoSenzaNome1");
            EXPECT_EQ(attachmentPart(msg, 1).DataStream.Bytes(), "seconda");
            EXPECT_EQ(attachmentPart(msg, 1).FileName, "AllegatoSenzaNome2");
        }},
    ReadCase{"read_receipt_names_the_original",
        header + mail({"Content-Type: multipart/report; report-type=disposition-notification;",
                       "\tboundary=\"RR\"", "",
                       "--RR", "Content-Type: text/plain", "", "Il messaggio è stato letto.",
                       "--RR", "Content-Type: message/disposition-notification", "",
                       "Reporting-UA: client", "Original-Message-ID: <abc123@example.it>",
                       "Disposition: manual-action/MDN-sent-manually; displayed", "--RR--"}),
        [](TIdMessage& msg) {
            // The notification part reads as text, not as an attachment, although its type is
            // message/disposition-notification.
            ASSERT_EQ(kinds(msg), "TT");
            // Keeps its angle brackets, unlike ContentID, so it can be compared with a Message-ID
            // header as that was written.
            EXPECT_EQ(msg.ReferencedMsgId, "<abc123@example.it>");
        }},
    ReadCase{"message_that_is_one_base64_attachment",
        header + mail({"Content-Type: application/octet-stream",
                       "Content-Disposition: attachment; filename=\"dati.bin\"",
                       "Content-Transfer-Encoding: base64", ""}) + base64Lines(allBytes()),
        [](TIdMessage& msg) {
            ASSERT_EQ(kinds(msg), "A");
            // The whole message is one file, so its content goes to the attachment and must not
            // appear in Body as well.
            EXPECT_TRUE(msg.Body.empty());
            EXPECT_EQ(attachmentPart(msg, 0).FileName, "dati.bin");
            EXPECT_EQ(attachmentPart(msg, 0).DataStream.Bytes(), allBytes());
        }},
    ReadCase{"message_that_is_a_forwarded_message",
        mail({"Subject: Inoltro", "Content-Type: message/rfc822", "",
              "Subject: Originale", "", "corpo", "."}),
        [](TIdMessage& msg) {
            ASSERT_EQ(kinds(msg), "A");
            EXPECT_TRUE(msg.Body.empty());
            // The inner message has no file name, so its own Subject plus ".eml" names it. The
            // outer subject, "Inoltro", plays no part.
            EXPECT_EQ(attachmentPart(msg, 0).FileName, "Originale.eml");
            // The inner headers stay in the data, and the lone "." at the end is taken as the end
            // marker of the stored text: it is removed together with the line end before it.
            EXPECT_EQ(attachmentPart(msg, 0).DataStream.Bytes(), "Subject: Originale\r\n\r\ncorpo");
        }},
    ReadCase{"attached_message_named_after_its_subject",
        header + mail({"Content-Type: multipart/mixed; boundary=M", "",
                       "--M", "Content-Type: text/plain", "", "vedi allegato",
                       "--M", "Content-Type: message/rfc822", "",
                       "From: b@example.it", "Subject: =?ISO-8859-1?Q?Verbale:_riunione/ottobre_=E8?=", "",
                       "testo", "--M--"}),
        [](TIdMessage& msg) {
            ASSERT_EQ(kinds(msg), "TA");
            // The name is built from the decoded subject, "Verbale: riunione/ottobre è". The colon
            // becomes "_" and the slash becomes "-"; the slash is not treated as a path separator
            // here, which would have left only "ottobre è".
            EXPECT_EQ(attachmentPart(msg, 1).FileName, "Verbale_ riunione-ottobre è.eml");
        }},
    ReadCase{"quoted_printable_body_keeps_dot_lines",
        header + mail({"Content-Type: text/plain; charset=iso-8859-1",
                       "Content-Transfer-Encoding: quoted-printable", "",
                       "uno", ".", "perch=E9 lun=", "go", ".", "fine"}),
        [](TIdMessage& msg) {
            ASSERT_EQ(kinds(msg), "T");
            // "lun=" ends in a soft line break, so it joins with "go" to form "lungo", and =E9 is
            // the é of ISO-8859-1. The two lone dots are ordinary lines, since more text follows
            // them.
            EXPECT_EQ(textPart(msg, 0).Lines,
                      (std::vector<AnsiString>{"uno", ".", "perché lungo", ".", "fine"}));
            // Charset names are kept in upper case, whatever case the header used.
            EXPECT_EQ(textPart(msg, 0).PartCharSet, "ISO-8859-1");
        }},
    ReadCase{"plain_body_keeps_dot_lines",
        header + mail({"Content-Type: text/plain", "", "uno", ".", "due", "", ".", "tre"}),
        [](TIdMessage& msg) {
            // A plain text message with no transfer encoding fills Body and makes no part, while
            // the quoted-printable message of the case above becomes a single "T" part. Code that
            // looks for the text must handle both.
            EXPECT_EQ(kinds(msg), "");
            EXPECT_EQ(msg.Body, (std::vector<AnsiString>{"uno", ".", "due", "", ".", "tre"}));
        }},
    ReadCase{"stored_end_marker_is_not_text",
        header + mail({"", "uno", ".", "due", "."}),
        [](TIdMessage& msg) {
            // Only the dot on the last line is the end marker. The one between "uno" and "due"
            // stays in the text.
            EXPECT_EQ(msg.Body, (std::vector<AnsiString>{"uno", ".", "due"}));
        }},
    ReadCase{"last_line_without_line_end_is_kept_whole",
        header + "\r\nuno\r\ndue",
        [](TIdMessage& msg) {
            // The text stops right after "due", so the reader must hand over a last line that has
            // no line end. The leading CRLF in the case is the empty line that ends the headers.
            EXPECT_EQ(msg.Body, (std::vector<AnsiString>{"uno", "due"}));
        }},
    ReadCase{"missing_closing_boundary_keeps_the_parts",
        header + mail({"Content-Type: multipart/mixed; boundary=M", "",
                       "--M", "Content-Type: text/plain", "", "Testo",
                       "--M", "Content-Type: application/pdf; name=a.pdf", "Content-Transfer-Encoding: base64", "",
                       "JVBERi0x"}),
        [](TIdMessage& msg) {
            ASSERT_EQ(kinds(msg), "TA");
            EXPECT_EQ(attachmentPart(msg, 1).FileName, "a.pdf");
            // The data runs up to the end of the text when no closing line comes, and the part is
            // kept: "JVBE" gives "%PD" and "Ri0x" gives "F-1".
            EXPECT_EQ(attachmentPart(msg, 1).DataStream.Bytes(), "%PDF-1");
        }},
    ReadCase{"mixed_related_alternative",
        header + mail({"Content-Type: multipart/mixed; boundary=\"B1\"", "",
                       "This is a multi-part message in MIME format", "",
                       "--B1", "Content-Type: multipart/related; type=\"multipart/alternative\";",
                       "   boundary=\"B3\"", "",
                       "--B3", "Content-Type: multipart/alternative; boundary=\"B2\"", "",
                       "--B2", "Content-Type: text/plain; charset=utf-8", "Content-Transfer-Encoding: 8bit", "",
                       "Ciao", "",
                       "--B2", "Content-Type: text/html", "", "<p>Ciao<img src=\"cid:i1\"></p>",
                       "--B2--", "",
                       "--B3", "Content-Type: image/png", "Content-ID: <i1>", "Content-Transfer-Encoding: base64", "",
                       "iVBORw0KGgo=",
                       "--B3--", "",
                       "--B1", "Content-Type: application/pdf", "Content-Disposition: attachment; filename=\"r.pdf\"",
                       "Content-Transfer-Encoding: base64", "", "JVBERg==", "",
                       "--B1--", "epilogo"}),
        [](TIdMessage& msg) {
            // The tree is flattened in the order of the text: both alternatives, then the related
            // image, then the PDF of the outer level. The preamble and the epilogue make no parts.
            ASSERT_EQ(kinds(msg), "TTAA");
            // The empty line before "--B2" adds no line to the text, since the line end just
            // before a delimiter belongs to the delimiter.
            EXPECT_EQ(textPart(msg, 0).Lines, (std::vector<AnsiString>{"Ciao"}));
            EXPECT_EQ(textPart(msg, 0).PartCharSet, "UTF-8");
            EXPECT_EQ(textOf(textPart(msg, 1)), "<p>Ciao<img src=\"cid:i1\"></p>");
            EXPECT_EQ(attachmentPart(msg, 2).ContentID, "i1");
            EXPECT_EQ(attachmentPart(msg, 2).DataStream.Bytes(), "\x89PNG\r\n\x1A\n");
            EXPECT_EQ(attachmentPart(msg, 3).FileName, "r.pdf");
            EXPECT_EQ(attachmentPart(msg, 3).DataStream.Bytes(), "%PDF");
            // Each nested level that was opened has been closed again, so no boundary is left open
            // after the last line.
            EXPECT_EQ(msg.Boundaries.Count(), 0u);
        }},
    ReadCase{"uuencoded_block_in_plain_body",
        header + mail({"", "Ecco il file:", "", "begin 644 gatto.txt", "#0V%T", "`", "end", "Saluti"}),
        [](TIdMessage& msg) {
            ASSERT_EQ(kinds(msg), "A");
            EXPECT_EQ(attachmentPart(msg, 0).FileName, "gatto.txt");
            // "#" gives the length of the line, 3 bytes, and the four characters "0V%T" unpack to
            // "Cat". The line "`" has length 0 and ends the data.
            EXPECT_EQ(attachmentPart(msg, 0).DataStream.Bytes(), "Cat");
            // The block is cut out from its "begin" to its "end" line, and the text before and
            // after it closes up, with the empty line above the block kept.
            EXPECT_EQ(msg.Body, (std::vector<AnsiString>{"Ecco il file:", "", "Saluti"}));
        }},
    ReadCase{"xxencoded_block_in_plain_body",
        header + mail({"", "begin 0600 ../gatto.txt", "1Eq3o", "+", "end"}),
        [](TIdMessage& msg) {
            ASSERT_EQ(kinds(msg), "A");
            EXPECT_EQ(attachmentPart(msg, 0).FileName, "gatto.txt");
            // The same three bytes in the other alphabet: "1" is the length 3, "Eq3o" unpacks to
            // "Cat", and "+" is the line of length 0. The path in front of the name is dropped as
            // well.
            EXPECT_EQ(attachmentPart(msg, 0).DataStream.Bytes(), "Cat");
        }},
    ReadCase{"names_lose_paths_and_unsafe_characters",
        header + mail({"Content-Type: multipart/mixed; boundary=M", "",
                       "--M", "Content-Type: text/plain", "", "Testo",
                       "--M", "Content-Type: text/plain", "Content-Disposition: attachment; filename=\"../../etc/passwd\"",
                       "", "x",
                       "--M", "Content-Type: text/plain; name=\"a\x01" "b\x7F" "c:d.txt\"", "", "x",
                       "--M", "Content-Type: application/pdf", "Content-Disposition: attachment; filename=\"..\"",
                       "", "x",
                       "--M", "Content-Type: application/pdf", "Content-Disposition: attachment; filename=\"C:\\tmp\\..\"",
                       "", "x",
                       "--M", "Content-Type: text/plain", "Content-Disposition: attachment; filename==?UTF-8?Q?a=2F..=2Fb.txt?=",
                       "", "x",
                       "--M--"}),
        [](TIdMessage& msg) {
            ASSERT_EQ(kinds(msg), "TAAAAA");
            EXPECT_EQ(attachmentPart(msg, 1).FileName, "passwd");
            // The control characters 01 and 7F and the colon each become "_". The literal in the
            // case is split in pieces because "\x01b" would be read as one escape.
            EXPECT_EQ(attachmentPart(msg, 2).FileName, "a_b_c_d.txt");
            // A name that is only ".." counts as no name, so the part gets its numbered one: it is
            // the third attachment.
            EXPECT_EQ(attachmentPart(msg, 3).FileName, "AllegatoSenzaNome3.pdf");
            // Backslashes separate paths too, so "C:\tmp\.." leaves ".." and ends in the same way.
            EXPECT_EQ(attachmentPart(msg, 4).FileName, "AllegatoSenzaNome4.pdf");
            // The encoded word is decoded before the path is cut. "a=2F..=2Fb.txt" becomes
            // "a/../b.txt" and then "b.txt"; in the opposite order the hidden slashes would stay
            // in the name.
            EXPECT_EQ(attachmentPart(msg, 5).FileName, "b.txt");
        }},
    ReadCase{"base64_with_foreign_characters_and_short_group",
        header + mail({"Content-Type: application/pdf; name=x.pdf", "Content-Transfer-Encoding: base64", "",
                       "JVB!ER*i0", "xL"}),
        [](TIdMessage& msg) {
            ASSERT_EQ(kinds(msg), "A");
            // "!" and "*" are skipped and the line break does not matter, which leaves
            // "JVBERi0xL". The first eight characters give "%PDF-1"; the lone "L" holds six bits,
            // too few for a byte, and is dropped.
            EXPECT_EQ(attachmentPart(msg, 0).DataStream.Bytes(), "%PDF-1");
        }}),
    [](const auto& info) { return std::string(info.param.name); });

// Mail as common mail programs and standard libraries write it: extended parameters, parts of
// data without a name, parts without a type, damaged header sections.
const std::string pdf = "%PDF-1.4 città";

// Wraps the given lines as one part of a multipart/mixed message with boundary M: first the part's
// headers, then an empty line, then its content. A caller may pass another "--M" line to start a
// second part.
std::string mixedWith(std::initializer_list<std::string> partLines)
{
    std::string out = header + mail({"Content-Type: multipart/mixed; boundary=\"M\"", ""});
    out += mail({"--M"}) + mail(partLines) + mail({"--M--"});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Received, MimeReading, ::testing::Values(
    // A type without a subtype, or one that cannot be read, is plain text: the message shows it.
    ReadCase{"type_without_subtype_reads_as_text",
        header + mail({"Content-Type: text", "", "Buongiorno"}),
        [](TIdMessage& msg) {
            // At the level of the message, text goes to Body and makes no part. The same fallback
            // inside a multipart, in the next two cases, gives a "T" part.
            EXPECT_EQ(kinds(msg), "");
            EXPECT_EQ(msg.Body, std::vector<AnsiString>{"Buongiorno"});
        }},
    ReadCase{"a_part_with_an_empty_subtype_reads_as_text",
        mixedWith({"Content-Type: text/", "", "Primo"}),
        [](TIdMessage& msg) {
            ASSERT_EQ(kinds(msg), "T");
            EXPECT_EQ(textOf(textPart(msg, 0)), "Primo");
        }},
    ReadCase{"a_part_with_only_parameters_reads_as_text",
        mixedWith({"Content-Type: ; charset=us-ascii", "", "Secondo"}),
        [](TIdMessage& msg) {
            ASSERT_EQ(kinds(msg), "T");
            EXPECT_EQ(textOf(textPart(msg, 0)), "Secondo");
        }},
    ReadCase{"a_named_part_of_an_unreadable_type_stays_an_attachment",
        mixedWith({"Content-Type: application; name=\"preventivo.pdf\"", "", "%PDF"}),
        [](TIdMessage& msg) {
            // "application" without a subtype cannot be read as a type either, but the name is
            // enough to keep the part from being shown as text.
            ASSERT_EQ(kinds(msg), "A");
            EXPECT_EQ(attachmentPart(msg, 0).FileName, "preventivo.pdf");
        }},
    ReadCase{"a_well_formed_unknown_type_stays_an_attachment",
        mixedWith({"Content-Type: application/x-orvanto", "", "dati"}),
        [](TIdMessage& msg) { EXPECT_EQ(kinds(msg), "A"); }},
    ReadCase{"filename_star_utf8_with_accent",
        mixedWith({"Content-Type: application/pdf", "Content-Transfer-Encoding: base64",
                   "Content-Disposition: attachment; filename*=utf-8''preventivo%20citt%C3%A0.pdf", "",
                   base64Lines(pdf)}),
        [](TIdMessage& msg) {
            ASSERT_EQ(kinds(msg), "A");
            // The percent escapes are first turned into bytes, then converted from UTF-8 to the
            // program's Windows-1252: %C3%A0 is the single character à.
            EXPECT_EQ(attachmentPart(msg, 0).FileName, "preventivo città.pdf");
            EXPECT_EQ(attachmentPart(msg, 0).DataStream.Bytes(), pdf);
        }},
    ReadCase{"filename_continuations_out_of_order",
        mixedWith({"Content-Type: application/pdf", "Content-Transfer-Encoding: base64",
                   "Content-Disposition: attachment;", "\tfilename*1*=citt%C3%A0;",
                   "\tfilename*0*=UTF-8'it'relazione%20;", "\tfilename*2=\".pdf\"", "",
                   base64Lines(pdf)}),
        [](TIdMessage& msg) {
            ASSERT_EQ(kinds(msg), "A");
            // The pieces are put in order by number, not by place. Piece 0 names the charset for
            // the others, pieces marked with a final "*" have their escapes decoded, and the
            // quoted piece 2 is taken as it stands.
            EXPECT_EQ(attachmentPart(msg, 0).FileName, "relazione città.pdf");
        }},
    ReadCase{"name_star_in_the_content_type",
        mixedWith({"Content-Type: text/plain; name*=iso-8859-1''nota%E8.txt", "", "testo"}),
        [](TIdMessage& msg) {
            // A text part that has a name is an attachment, even without a Content-Disposition.
            ASSERT_EQ(kinds(msg), "A");
            EXPECT_EQ(attachmentPart(msg, 0).FileName, "notaè.txt");
            EXPECT_EQ(attachmentPart(msg, 0).DataStream.Bytes(), "testo");
        }},
    // Messages stored before names went out encoded carry their bytes in quotes.
    ReadCase{"stored_name_in_raw_bytes_reads_as_before",
        mixedWith({"Content-Type: text/csv;", "        name=\"Listino prezzi è.csv\"",
                   "Content-Disposition: attachment;", "        filename=\"Listino prezzi è.csv\"", "", "a;b"}),
        [](TIdMessage& msg) {
            ASSERT_EQ(kinds(msg), "A");
            // Raw bytes in quotes carry no charset, so they are taken over unchanged.
            EXPECT_EQ(attachmentPart(msg, 0).FileName, "Listino prezzi è.csv");
        }},
    ReadCase{"both_forms_the_extended_one_wins",
        mixedWith({"Content-Type: application/pdf; name=\"vecchio.pdf\"; name*=utf-8''nuovo%C3%A8.pdf",
                   "Content-Disposition: attachment; filename=\"vecchio.pdf\"; filename*=utf-8''nuovo%C3%A8.pdf",
                   "", "%PDF"}),
        [](TIdMessage& msg) {
            ASSERT_EQ(kinds(msg), "A");
            // Both headers carry an old and an extended form that disagree, so the result shows
            // which of the two is preferred.
            EXPECT_EQ(attachmentPart(msg, 0).FileName, "nuovoè.pdf");
        }},
    ReadCase{"characters_windows_1252_lacks_become_safe",
        mixedWith({"Content-Type: text/plain",
                   "Content-Disposition: attachment; filename*=utf-8''%E2%82%AC%E2%98%83%3A.txt", "", "x"}),
        [](TIdMessage& msg) {
            ASSERT_EQ(kinds(msg), "A");
            // The euro sign exists in Windows-1252; the snowman becomes "?", and "?" and ":" then "_".
            EXPECT_EQ(attachmentPart(msg, 0).FileName, "€__.txt");
        }},
    ReadCase{"bad_escape_unknown_charset_and_a_missing_piece",
        mixedWith({"Content-Type: text/plain; name*0*=x-ignoto''a%ZZ%E8; name*2=dopo.txt",
                   "Content-Disposition: attachment", "", "x"}),
        [](TIdMessage& msg) {
            ASSERT_EQ(kinds(msg), "A");
            // An unknown charset counts as ISO-8859-1; what follows the missing piece is not used.
            EXPECT_EQ(attachmentPart(msg, 0).FileName, "a%ZZè");
        }},
    ReadCase{"boundary_star",
        header + mail({"Content-Type: multipart/mixed; boundary*=''conf%3D%3D1", "",
                       "--conf==1", "Content-Type: text/plain", "", "Testo",
                       "--conf==1", "Content-Type: application/pdf; name=a.pdf", "", "%PDF",
                       "--conf==1--"}),
        [](TIdMessage& msg) {
            // The escapes must be decoded before the boundary is used: %3D%3D is "==", so the
            // delimiter lines read "--conf==1". The empty charset in front of the two quotes is
            // accepted.
            ASSERT_EQ(kinds(msg), "TA");
            EXPECT_EQ(textOf(textPart(msg, 0)), "Testo");
            EXPECT_EQ(attachmentPart(msg, 1).DataStream.Bytes(), "%PDF");
            EXPECT_TRUE(msg.Body.empty());
        }},
    ReadCase{"charset_star",
        header + mail({"Content-Type: text/plain; charset*=''iso-8859-15", "", "x"}),
        [](TIdMessage& msg) { EXPECT_EQ(msg.CharSet, "ISO-8859-15"); }},
    ReadCase{"lone_unnamed_pdf_part_is_an_attachment",
        mixedWith({"Content-Type: application/pdf", "Content-Transfer-Encoding: base64", "", base64Lines(pdf)}),
        [](TIdMessage& msg) {
            ASSERT_EQ(kinds(msg), "A");
            // The number is given even when the part is the only attachment.
            EXPECT_EQ(attachmentPart(msg, 0).FileName, "AllegatoSenzaNome1.pdf");
            EXPECT_EQ(attachmentPart(msg, 0).DataStream.Bytes(), pdf);
        }},
    ReadCase{"message_of_pdf_type_is_its_attachment",
        header + mail({"Content-Type: application/pdf", "Content-Transfer-Encoding: base64", ""}) + base64Lines(pdf),
        [](TIdMessage& msg) {
            ASSERT_EQ(kinds(msg), "A");
            // A data type is enough to make the message its own attachment, even when no
            // Content-Disposition says so, as the earlier base64 case did.
            EXPECT_TRUE(msg.Body.empty());
            EXPECT_EQ(attachmentPart(msg, 0).FileName, "AllegatoSenzaNome1.pdf");
            EXPECT_EQ(attachmentPart(msg, 0).DataStream.Bytes(), pdf);
        }},
    ReadCase{"message_of_data_type_in_8bit_is_its_attachment",
        header + mail({"Content-Type: application/octet-stream", "Content-Transfer-Encoding: 8bit", "", "dati"}),
        [](TIdMessage& msg) {
            // The same holds without base64: the type decides, not the transfer encoding.
            ASSERT_EQ(kinds(msg), "A");
            EXPECT_TRUE(msg.Body.empty());
            EXPECT_EQ(attachmentPart(msg, 0).DataStream.Bytes(), "dati");
        }},
    ReadCase{"part_without_type_is_plain_text",
        mixedWith({"Content-Type: text/plain", "", "prima", "--M", "", "seconda"}),
        [](TIdMessage& msg) {
            // The second part starts with an empty line, so it has no headers at all and takes the
            // default type, plain text.
            ASSERT_EQ(kinds(msg), "TT");
            EXPECT_EQ(textOf(textPart(msg, 1)), "seconda");
        }},
    ReadCase{"part_without_type_in_a_digest_is_a_message",
        header + mail({"Content-Type: multipart/digest; boundary=D", "",
                       "--D", "", "From: b@example.it", "Subject: Verbale", "", "corpo",
                       "--D", "Content-Type: text/plain", "", "nota",
                       "--D--"}),
        [](TIdMessage& msg) {
            // Inside multipart/digest the default type is message/rfc822 instead of plain text.
            // The default applies only to the part without a type: the second one names text/plain
            // and stays a text.
            ASSERT_EQ(kinds(msg), "AT");
            EXPECT_EQ(attachmentPart(msg, 0).FileName, "Verbale.eml");
            // The default is stored on the part as if the header had been there, so later code
            // finds a type.
            EXPECT_EQ(attachmentPart(msg, 0).ContentType(), "message/rfc822");
            EXPECT_EQ(attachmentPart(msg, 0).DataStream.Bytes(), "From: b@example.it\r\nSubject: Verbale\r\n\r\ncorpo");
            EXPECT_EQ(textOf(textPart(msg, 1)), "nota");
        }},
    ReadCase{"header_line_without_colon_starts_the_body",
        mail({"From: anna@example.it", "Subject: Prova", "Gentile cliente,", "le scrivo per la pratica.",
              "", "Saluti"}),
        [](TIdMessage& msg) {
            EXPECT_EQ(msg.Subject, "Prova");
            // The line that ends the headers is itself the first line of the body. If the reader
            // only stopped there and went on with the next line, the greeting would be lost.
            EXPECT_EQ(msg.Body, (std::vector<AnsiString>{"Gentile cliente,", "le scrivo per la pratica.", "",
                                                         "Saluti"}));
        }},
    ReadCase{"part_header_line_without_colon_starts_its_body",
        mixedWith({"Content-Type: text/plain; charset=iso-8859-1", "Buongiorno,", "ecco il testo."}),
        [](TIdMessage& msg) {
            ASSERT_EQ(kinds(msg), "T");
            EXPECT_EQ(textPart(msg, 0).Lines, (std::vector<AnsiString>{"Buongiorno,", "ecco il testo."}));
            // The header before the damaged line still counts, so the charset is kept for the text
            // that follows.
            EXPECT_EQ(textPart(msg, 0).PartCharSet, "ISO-8859-1");
        }},
    ReadCase{"bare_line_feeds_end_lines",
        "From: anna@example.it\nSubject: LF\nContent-Type: multipart/mixed; boundary=M\n\n"
        "--M\nContent-Type: text/plain\n\nuno\ndue\n--M\nContent-Type: application/pdf; name=a.pdf\n\n%PDF\n--M--\n",
        [](TIdMessage& msg) {
            ASSERT_EQ(kinds(msg), "TA");
            EXPECT_EQ(msg.Subject, "LF");
            // A bare line feed separates lines just as CRLF does, and no empty line is left where
            // the text meets the delimiter.
            EXPECT_EQ(textPart(msg, 0).Lines, (std::vector<AnsiString>{"uno", "due"}));
            // The line feed before "--M--" belongs to the delimiter and is not part of the file's
            // data.
            EXPECT_EQ(attachmentPart(msg, 1).DataStream.Bytes(), "%PDF");
        }},
    ReadCase{"header_section_without_end_is_all_header",
        mail({"From: anna@example.it", "Subject: Solo intestazioni", "X-Altro: valore"}),
        [](TIdMessage& msg) {
            EXPECT_EQ(msg.Subject, "Solo intestazioni");
            EXPECT_EQ(msg.RawHeaders.Values("X-Altro"), "valore");
            // The text ends inside the header section, so no line is taken as body, and the last
            // header is still stored.
            EXPECT_TRUE(msg.Body.empty());
        }}),
    [](const auto& info) { return std::string(info.param.name); });

// Telling a boundary line from text costs the same however deep the parts nest: a message with many
// lines starting with "--" deep inside is read with a few boundary look-ups per line.
class BoundaryLookups : public ::testing::TestWithParam<int> {};

// Builds a message whose innermost text consists of lines that look like delimiters, then checks
// how many boundary comparisons the reader needed for it.
TEST_P(BoundaryLookups, StayWithinAFewPerLineWhateverTheNesting)
{
    const int depth = GetParam();
    std::string text = header + mail({"Content-Type: multipart/mixed; boundary=\"L0\"", ""});
    // Each step opens a multipart inside the previous one, using the delimiter of the level above.
    // With depth 1 the loop does not run and L0 is the only boundary.
    for (int level = 1; level < depth; ++level)
        text += mail({"--L" + std::to_string(level - 1),
                      "Content-Type: multipart/mixed; boundary=\"L" + std::to_string(level) + "\"", ""});
    text += mail({"--L" + std::to_string(depth - 1), "Content-Type: text/plain", ""});
    // Adds three lines per round that start with "--" but are text. The last one is the hardest:
    // it begins with the innermost delimiter and differs only in its final "x".
    for (int i = 0; i < 2000; ++i)
        text += mail({"-- firma " + std::to_string(i), "--------", "--L" + std::to_string(depth - 1) + "x"});
    // Closes from the innermost level outwards, since a closing line of an outer level would end
    // the inner ones too.
    for (int level = depth - 1; level >= 0; --level)
        text += mail({"--L" + std::to_string(level) + "--"});
    std::size_t lines = 0;
    for (const char c : text)
        lines += c == '\n' ? 1 : 0;

    TIdMessage msg;
    ASSERT_TRUE(IdMessageFromText(msg, text));
    ASSERT_EQ(kinds(msg), "T");
    // 2000 rounds of three lines: if one had been taken for a delimiter, the text would be
    // shorter.
    EXPECT_EQ(textPart(msg, 0).Lines.size(), 6000u);
    // At depth 90 the message has 6365 lines, so the limit is 12730 comparisons. Trying each open
    // boundary on each of the 6000 text lines would need 540000.
    EXPECT_LE(msg.Boundaries.Comparisons(), 2 * lines) << "depth " << depth;
}

// Depth 90 stays under the reader's limit of 100 nested levels, which would otherwise refuse the
// message.
INSTANTIATE_TEST_SUITE_P(Depths, BoundaryLookups, ::testing::Values(1, 2, 90));

// Reading writes no file: the file of an image part is made when something asks for it, and goes
// with the message.
TEST(PartFiles, AreMadeOnlyWhenAskedForAndGoWithTheMessage)
{
    orv::test::TempHome home;
    const auto folder = orv::paths::privateTempFolder();
    // Lists the folder afresh on each call, so the same lambda can be compared before and after a
    // file is made.
    const auto files = [&] {
        return std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator());
    };
    // Declared outside the block so that the path can still be checked once the message is gone.
    AnsiString path;
    {
        TIdMessage msg;
        ASSERT_TRUE(IdMessageFromText(msg, header + mail({"Content-Type: multipart/related; boundary=\"R1\"", "",
                       "--R1", "Content-Type: text/html", "", "<img src=\"cid:logo@x\">",
                       "--R1", "Content-Type: image/gif", "Content-ID: <logo@x>",
                       "Content-Transfer-Encoding: base64", "", base64Lines(gif) + "--R1--"})));
        EXPECT_EQ(files(), 0);
        const TIdAttachment& image = attachmentPart(msg, 1);
        // True although the folder is still empty: it tells that a file can be asked for, not that
        // it has been written.
        EXPECT_TRUE(image.HasStoredFile());
        path = image.StoredPath();
        // A second call must return the same path and, as the count below shows, leave the folder
        // with one file. Otherwise each view of an image would add another.
        EXPECT_EQ(image.StoredPath(), path);
        EXPECT_EQ(files(), 1);
        EXPECT_EQ(orv::test::readFile(std::filesystem::path(path)), gif);
    }
    // The message was destroyed at the end of the block, and its part's file went with it.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(path)));
    EXPECT_EQ(files(), 0);
}

// The seeds and finds of the reader's fuzz target, read as the target reads them, in every build.
TEST(MimeFuzzCorpus, EveryFileReadsAndWritesBackWithoutHarm)
{
    orv::test::TempHome home;
    const auto folder = orv::test::sourcePath("tests/fuzz/mime_read/corpus");
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // Names the corpus file in a failure message, since the loop runs many files through the
        // same checks.
        SCOPED_TRACE(entry.path().filename().string());
        ++files;
        TIdMessage msg;
        // A file that the reader refuses is a good result here. What would fail the test is an
        // exception that leaves the call, or a crash.
        if (!IdMessageFromText(msg, orv::test::readFile(entry.path())))
            continue;
        std::string out;
        try {
            SaveToStream(msg, out);
        } catch (const EOrvanto&) {
            continue;   // a part read without a type cannot be written again: refused, as it should be
        }
        TIdMessage again;
        // The written text need not equal the original, but the reader must accept what the writer
        // made of it.
        EXPECT_TRUE(IdMessageFromText(again, out));
    }
    // Without this an empty folder would pass with nothing tested.
    EXPECT_GT(files, 0u);
}

TEST(MimeReadingFailures, EmptyTextDoesNotLoad)
{
    TIdMessage msg;
    // An old value is set first, to show that a failed load clears the message instead of leaving
    // stale data in it.
    msg.Subject = "vecchio";
    EXPECT_FALSE(IdMessageFromText(msg, ""));
    EXPECT_EQ(msg.Subject, "");
}

TEST(MimeReadingFailures, HeadersOnlyStopsAtTheBody)
{
    TIdMessage msg;
    LoadFromStream(msg, header + mail({"Content-Type: text/plain", "", "corpo"}), TMessageScope::HeadersOnly);
    EXPECT_EQ(msg.Subject, "Prova");
    // The body is present in the text, so its absence here comes from the HeadersOnly scope.
    EXPECT_TRUE(msg.Body.empty());
}

struct LimitCase {
    const char* name;
    // A function and not a string, so the large texts are built when their test runs and not while
    // the tests are being registered.
    std::function<std::string()> text;
    const char* error;
};
class MimeLimits : public ::testing::TestWithParam<LimitCase> {
protected:
    orv::test::TempHome home;
};

// Tries both ways of loading the same text: LoadFromStream reports the limit by an exception with
// its exact message, IdMessageFromText by returning false.
TEST_P(MimeLimits, RaiseTheirTextAndDoNotLoad)
{
    const std::string text = GetParam().text();
    TIdMessage msg;
    try {
        LoadFromStream(msg, text);
        // FAIL returns from the test, so the checks below run only after the expected error was
        // caught.
        FAIL() << "no error";
    } catch (const EOrvanto& e) {
        EXPECT_EQ(e.message(), GetParam().error);
    }
    EXPECT_FALSE(IdMessageFromText(msg, text));
    // Nothing of what was read before the limit was hit may remain: neither the parts nor the
    // headers.
    EXPECT_EQ(msg.Parts.Count(), 0u);
    EXPECT_TRUE(msg.RawHeaders.IsEmpty());
}

// Makes levels + 1 multiparts, b0 up to the given number, with one text in the innermost.
// nested(1) has b0, b1 inside it and the text in b1. The closing lines are left out, which the
// reader accepts.
std::string nested(int levels)
{
    std::string text = "Content-Type: multipart/mixed; boundary=b0\r\n\r\n";
    for (int i = 1; i <= levels; ++i)
        text += "--b" + std::to_string(i - 1) + "\r\nContent-Type: multipart/mixed; boundary=b" + std::to_string(i) +
                "\r\n\r\n";
    return text + "--b" + std::to_string(levels) + "\r\nContent-Type: text/plain\r\n\r\nfondo\r\n";
}

// Puts the given number of short texts side by side in a single multipart, so only the number of
// parts grows and not the depth.
std::string manyParts(int parts)
{
    std::string text = "Content-Type: multipart/mixed; boundary=M\r\n\r\n";
    for (int i = 0; i < parts; ++i)
        text += "--M\r\nContent-Type: text/plain\r\n\r\nx\r\n";
    return text + "--M--\r\n";
}

// Each text is one past its limit: nested(100) has 101 multiparts, and the other has 10001 parts.
INSTANTIATE_TEST_SUITE_P(Caps, MimeLimits, ::testing::Values(
    LimitCase{"nesting", [] { return nested(100); },
              "Impossibile leggere il messaggio: contiene più di 100 livelli di parti annidate."},
    LimitCase{"parts", [] { return manyParts(10001); },
              "Impossibile leggere il messaggio: contiene più di 10000 parti."}),
    [](const auto& info) { return std::string(info.param.name); });

// The other side of the two limits: nested(99) has exactly 100 multiparts and manyParts(10000)
// exactly 10000 parts, and both must load.
TEST(MimeLimitsReached, ExactlyAtTheLimitsStillReads)
{
    orv::test::TempHome home;
    TIdMessage msg;
    ASSERT_TRUE(IdMessageFromText(msg, nested(99)));
    ASSERT_EQ(kinds(msg), "T");
    EXPECT_EQ(textOf(textPart(msg, 0)), "fondo");
    ASSERT_TRUE(IdMessageFromText(msg, manyParts(10000)));
    // The message is used a second time, so the exact count also shows that the text part of the
    // first load was cleared and not added to.
    EXPECT_EQ(msg.Parts.Count(), 10000u);
}

// ---- writing ----------------------------------------------------------------------------------

class MimeWriting : public ::testing::Test {
protected:
    // Fixes the boundaries so that the output is the same on each run. The names go in the order
    // mixed, alternative, related, as the expected texts below show.
    MimeWriting()
    {
        TIdMIMEBoundaryStrings::SetForTests(std::make_shared<TIdMIMEBoundaryStrings>("MIXED", "ALT", "REL"));
    }
    // The setting is static and outlives the fixture. Left in place, it would give the fixed
    // boundaries to messages written by later tests.
    ~MimeWriting() override { TIdMIMEBoundaryStrings::SetForTests(nullptr); }

    // Adds a text part at the end, so the order of the calls is the order in the message. The
    // lines are given without line ends.
    static TIdText& addText(TIdMessage& msg, const char* type, std::vector<AnsiString> lines)
    {
        TIdText& t = msg.Parts.AddText();
        t.SetContentType(type);
        t.Lines = std::move(lines);
        return t;
    }
    // The content ID decides where the part goes: with one, it is an image related to the HTML;
    // with the default empty one, a plain attachment. The type may be empty when the file name
    // tells it.
    static TIdAttachment& addAttachment(TIdMessage& msg, const char* fileName, const char* type,
                                        const std::string& data, const char* contentID = "")
    {
        TIdAttachment& a = msg.Parts.AddAttachment(fileName);
        a.SetContentType(type);
        a.ContentID = contentID;
        a.DataStream.Write(data);
        return a;
    }
    static std::string written(TIdMessage& msg)
    {
        std::string out;
        SaveToStream(msg, out);
        return out;
    }
    // Everything after the first empty line, so that the message's own headers can be checked
    // apart from the exact body. The text must hold an empty line.
    static std::string bodyOf(const std::string& text) { return text.substr(text.find("\r\n\r\n") + 4); }

    orv::test::TempHome home;
};

// The attachment "nota.pdf" holding "%PDF", last part of a message.
const std::string pdfPart = mail({"--MIXED",
                                  "Content-Type: application/pdf;",
                                  "        name=\"nota.pdf\"",
                                  "Content-Transfer-Encoding: base64",
                                  "Content-Disposition: attachment;",
                                  "        filename=\"nota.pdf\"", "",
                                  "JVBERg==", "",
                                  "--MIXED--",
                                  "."});

TEST_F(MimeWriting, MixedRelatedAlternativeByteForByte)
{
    TIdMessage msg;
    msg.Subject = "Prova";
    addText(msg, "text/plain;", {"Ciao à tutti"});
    addText(msg, "text/html;", {"<p>Ciao</p>"});
    addAttachment(msg, "", "image/gif", "GIF89a", "img1");
    // The type is left empty and is written as application/pdf, which follows from the ".pdf" of
    // the name.
    addAttachment(msg, "nota.pdf", "", "%PDF");
    const std::string text = written(msg);
    EXPECT_NE(text.find("\r\nContent-Type: multipart/mixed; boundary=\"MIXED\"\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nMIME-Version: 1.0\r\n"), std::string::npos);
    // The levels nest as mixed, related, alternative: the two texts are innermost, the image
    // stands beside them and the PDF outside both. The à of the first text is the byte E0 and is
    // written "=E0".
    EXPECT_EQ(bodyOf(text), mail({
        "This is a multi-part message in MIME format", "",
        "--MIXED",
        "Content-Type: multipart/related;",
        "              type=\"multipart/alternative\";",
        "              boundary=\"REL\"", "",
        "--REL",
        "Content-Type: multipart/alternative; ",
        "        boundary=\"ALT\"", "",
        "--ALT",
        "Content-Type: text/plain;", "\tcharset=\"WINDOWS-1252\"",
        "Content-Transfer-Encoding: quoted-printable", "",
        "Ciao =E0 tutti", "", "",
        "--ALT",
        "Content-Type: text/html;", "\tcharset=\"WINDOWS-1252\"",
        "Content-Transfer-Encoding: quoted-printable", "",
        "<p>Ciao</p>", "", "",
        "--ALT--", "",
        "--REL",
        "Content-Type: image/gif",
        "Content-Transfer-Encoding: base64",
        "Content-ID: <img1>", "",
        "R0lGODlh", "", "",
        "--REL--", ""}) + pdfPart);
}

TEST_F(MimeWriting, OnlyTextPartsUseTheMixedBoundary)
{
    TIdMessage msg;
    // The type comes with a boundary of its own, as from an older multipart. It must not be
    // written again, while the charset given here is kept instead of the default one.
    addText(msg, "text/plain; charset=\"UTF-8\"; boundary=\"vecchio\";", {"Ciao"});
    addText(msg, "text/html; charset=\"UTF-8\"", {"<p>Ciao</p>"});
    // With only texts there is nothing to nest, so the parts stand directly between the MIXED
    // delimiters and neither ALT nor REL appears.
    EXPECT_EQ(bodyOf(written(msg)), mail({
        "This is a multi-part message in MIME format", "",
        "--MIXED",
        "Content-Type: text/plain; charset=\"UTF-8\"; ",
        "Content-Transfer-Encoding: quoted-printable", "",
        "Ciao", "",
        "--MIXED",
        "Content-Type: text/html; charset=\"UTF-8\"",
        "Content-Transfer-Encoding: quoted-printable", "",
        "<p>Ciao</p>", "",
        "--MIXED--",
        "."}));
}

// A message whose only text is one part (a plain-text message) is that text, or that text beside its
// attachments: a "multipart/alternative" with a single alternative in it says nothing. Readers get
// the same text and files back.
struct LoneTextCase {
    const char* name;
    bool attachment;
    TIdMessage::TLoneTextForm form;
    std::string head;   // the message's Content-Type and Content-Transfer-Encoding lines
    // Compared as a whole, while the head is only searched for among the other headers.
    std::string body;
};

class LoneTextWriting : public MimeWriting, public ::testing::WithParamInterface<LoneTextCase> {};

TEST_P(LoneTextWriting, IsWrittenAsItIs)
{
    const LoneTextCase& c = GetParam();
    TIdMessage msg;
    msg.LoneTextForm = c.form;
    // The lines are chosen to be fragile: an empty one, one starting with ">" and a lone dot,
    // which could be mistaken for the end marker of the stored text.
    addText(msg, "text/plain;", {"Buongiorno,", "", "> citato", ".", "fine"});
    if (c.attachment)
        addAttachment(msg, "nota.pdf", "", "%PDF");
    const std::string text = written(msg);
    EXPECT_NE(text.find(c.head), std::string::npos) << text;
    EXPECT_EQ(bodyOf(text), c.body);

    TIdMessage back;
    ASSERT_TRUE(IdMessageFromText(back, text));
    ASSERT_EQ(kinds(back), c.attachment ? "TA" : "T");
    // Whatever the form, the reader must give the same text, with "=2E" turned back into a dot.
    EXPECT_EQ(textOf(textPart(back, 0)), "Buongiorno,\r\n\r\n> citato\r\n.\r\nfine");
    if (c.attachment) {
        EXPECT_EQ(attachmentPart(back, 1).DataStream.Bytes(), "%PDF");
    }
}

// Searched for as one block, so the order of the three headers matters too.
const std::string loneHead = "Content-Type: text/plain;\r\n\tcharset=\"WINDOWS-1252\"\r\nMIME-Version: 1.0\r\n"
                             "Content-Transfer-Encoding: quoted-printable\r\n";
// The lone dot goes out as "=2E". Written as it is, it would look like the end marker.
const std::string loneText = mail({"Buongiorno,", "", "> citato", "=2E", "fine"});

// The first two rows differ only in the attachment. The third asks for the alternative form, which
// still uses the MIXED boundary because it is the outermost multipart.
INSTANTIATE_TEST_SUITE_P(
    Forms, LoneTextWriting,
    ::testing::Values(
        LoneTextCase{"alone", false, TIdMessage::TLoneTextForm::Alone, loneHead, loneText + ".\r\n"},
        LoneTextCase{"beside_an_attachment", true, TIdMessage::TLoneTextForm::Alone,
                     "Content-Type: multipart/mixed; boundary=\"MIXED\"\r\n",
                     mail({"This is a multi-part message in MIME format", "", "--MIXED",
                           "Content-Type: text/plain;", "\tcharset=\"WINDOWS-1252\"",
                           "Content-Transfer-Encoding: quoted-printable", ""})
                         + loneText + "\r\n" + pdfPart},
        LoneTextCase{"in_alternative_when_asked", false, TIdMessage::TLoneTextForm::InAlternative,
                     "Content-Type: multipart/alternative; boundary=\"MIXED\"\r\n",
                     mail({"This is a multi-part message in MIME format", "", "--MIXED",
                           "Content-Type: text/plain;", "\tcharset=\"WINDOWS-1252\"",
                           "Content-Transfer-Encoding: quoted-printable", ""})
                         + loneText + mail({"", "--MIXED--", "."})}),
    [](const auto& info) { return std::string(info.param.name); });

// Writing with the boundaries drawn for every message.
class WrittenBoundaries : public MimeWriting {
protected:
    // Runs after the base constructor and so takes back the fixed strings it has just set. The
    // writer then draws its own boundaries.
    WrittenBoundaries() { TIdMIMEBoundaryStrings::SetForTests(nullptr); }
};

// The boundaries of a message written with attachments, pictures and both texts, as drawn for it.
// A reader may end a part at any line that begins with an enclosing delimiter, so no boundary may
// begin with another, and no line may begin with a delimiter without being one. Python's email
// module and our reader both find every part whole.
TEST_F(WrittenBoundaries, NoneBeginsAnotherAndEveryPartReadsBackWhole)
{
    const char* const python = "/usr/bin/python3";
    // Tries the import and not just the interpreter, so the test is also skipped when Python
    // starts but lacks the module.
    const auto probe = orv::proc::runProgram({python, "-c", "import email"}, orv::test::patience());
    if (!probe.started || probe.exitCode != 0)
        ORV_SKIP_WITHOUT_TOOL("python3");
    // Starts with a line end and goes on with binary bytes, so a reader that treats the data as
    // text would change it.
    const std::string pdf = "%PDF-1.4\r\n" + allBytes();
    // Writes two upper-case digits per byte, the same form as the hex().upper() of the script
    // below. The cast to unsigned char keeps bytes above 7F from becoming negative numbers.
    const auto hex = [](std::string_view bytes) {
        std::string out;
        for (const char c : bytes)
            orv::chars::appendHexUpper(out, static_cast<unsigned char>(c), 2);
        return out;
    };
    // What Python is expected to find: the tree of parts, each leaf with its decoded bytes.
    const std::string tree = "multipart/mixed\n"
                             " multipart/related\n"
                             "  multipart/alternative\n"
                             "   text/plain " + hex("Ciao a tutti") + "\n"
                             "   text/html " + hex("<p><img src=\"cid:logo@orv\"></p>") + "\n"
                             "  image/gif " + hex(gif) + "\n"
                             " application/pdf " + hex(pdf) + "\n";
    std::vector<std::string> files;
    // The boundaries differ from one message to the next, so a single one could pass by luck.
    for (int n = 0; n < 20; ++n) {
        TIdMessage msg;
        msg.Subject = "Prova";
        addText(msg, "text/plain;", {"Ciao a tutti"});
        addText(msg, "text/html;", {"<p><img src=\"cid:logo@orv\"></p>"});
        addAttachment(msg, "", "image/gif", gif, "logo@orv");
        addAttachment(msg, "offerta.pdf", "", pdf);
        std::string text;
        SaveToStream(msg, text);
        ASSERT_TRUE(text.ends_with("\r\n.\r\n"));
        // Removes the three characters of the final dot line, which belongs to the stored form.
        // The line end of the closing delimiter stays.
        text.resize(text.size() - 3);

        std::vector<std::string> boundaries;
        for (std::size_t at = text.find("boundary=\""); at != std::string::npos; at = text.find("boundary=\"", at + 1)) {
            // 10 is the length of boundary=" including the quote, so the name starts right after
            // it and runs to the next quote.
            const std::size_t from = at + 10;
            boundaries.push_back(text.substr(from, text.find('"', from) - from));
        }
        // One boundary each for the mixed, related and alternative levels.
        ASSERT_EQ(boundaries.size(), 3u) << text;
        for (const std::string& a : boundaries) {
            for (const std::string& b : boundaries) {
                // Compares addresses and not values, so two equal boundaries are still tested
                // against each other; an equal string begins with itself and fails the check
                // below.
                if (&a != &b) {
                    EXPECT_FALSE(b.starts_with(a)) << a << " begins " << b;
                }
            }
        }
        std::size_t delimiters = 0;
        for (std::size_t pos = 0; pos < text.size();) {
            const std::size_t end = text.find("\r\n", pos);
            const std::string line = text.substr(pos, end - pos);
            for (const std::string& b : boundaries) {
                if (line.starts_with("--" + b)) {
                    // A line that starts with a delimiter must be that delimiter, plain or
                    // closing. Anything longer would end the part early in a reader that looks
                    // only at the start of the line.
                    EXPECT_TRUE(line == "--" + b || line == "--" + b + "--") << line;
                    ++delimiters;
                }
            }
            pos = end == std::string::npos ? text.size() : end + 2;
        }
        // Three levels with two parts each need two opening lines and one closing line per level,
        // 3 times 3. A smaller count means that a delimiter is missing.
        EXPECT_EQ(delimiters, 9u) << text;

        TIdMessage back;
        ASSERT_TRUE(IdMessageFromText(back, text));
        ASSERT_EQ(kinds(back), "TTAA");
        EXPECT_EQ(textOf(textPart(back, 0)), "Ciao a tutti");
        EXPECT_EQ(textOf(textPart(back, 1)), "<p><img src=\"cid:logo@orv\"></p>");
        EXPECT_EQ(attachmentPart(back, 2).DataStream.Bytes(), gif);
        // Reading with our own reader comes first, so a failure here can be told from one found
        // only by Python.
        EXPECT_EQ(attachmentPart(back, 3).DataStream.Bytes(), pdf);

        files.push_back((home.root() / ("scritto-" + std::to_string(n) + ".eml")).string());
        orv::test::writeFile(files.back(), text);
    }

    // Every message's parts as Python's email module reads them, a line each (a text without the
    // line ends after it); a defect fails.
    const char* const script =
        "import sys, email, email.policy\n"
        "def show(part, depth):\n"
        "    if part.defects: sys.exit(f'defects: {part.defects}')\n"
        "    line = ' ' * depth + part.get_content_type()\n"
        "    if part.is_multipart():\n"
        "        print(line)\n"
        "        for inner in part.get_payload(): show(inner, depth + 1)\n"
        "    else:\n"
        "        data = part.get_payload(decode=True)\n"
        "        if part.get_content_maintype() == 'text': data = data.rstrip(b'\\r\\n')\n"
        "        print(line, data.hex().upper())\n"
        "for path in sys.argv[1:]:\n"
        "    with open(path, 'rb') as f: show(email.message_from_binary_file(f, policy=email.policy.compat32), 0)\n";
    // With "-c" the script itself is argv[0] for Python, so sys.argv[1:] holds just the file paths
    // added below.
    std::vector<std::string> argv{python, "-c", script};
    argv.insert(argv.end(), files.begin(), files.end());
    const auto read = orv::proc::runProgram(argv, orv::test::patience(), 16u << 20, true);
    ASSERT_EQ(read.exitCode, 0) << read.errors;
    std::string expected;
    // The messages differ only in their boundaries, which the script does not print, so the same
    // tree is expected once per file.
    for (std::size_t i = 0; i < files.size(); ++i)
        expected += tree;
    EXPECT_EQ(read.output, expected);
}

// No header of a written message ends in a ";" that no parameter follows: each such line is
// followed by a parameter's folded line.
void expectEverySemicolonBeforeAParameter(const std::string& text)
{
    // Cuts at the end marker, or takes the whole text when there is none. The part headers and the
    // contents are included, so a text line ending in ";" would be checked as well.
    const std::string head = text.substr(0, text.find("\r\n.\r\n"));
    std::size_t pos = 0;
    while (pos < head.size()) {
        // find gives npos on a last line without a line end, and min turns that into the end of
        // the text.
        const std::size_t end = std::min(head.find("\r\n", pos), head.size());
        const std::string line = head.substr(pos, end - pos);
        pos = end + 2;
        if (!line.ends_with(";"))
            continue;
        // A folded line begins with a space or a tab. A ";" on the very last line fails too,
        // because nothing can follow it.
        EXPECT_TRUE(pos < head.size() && (head[pos] == ' ' || head[pos] == '\t')) << line << "\n" << text;
    }
}

TEST_F(MimeWriting, ASemicolonStandsOnlyBeforeAParameter)
{
    TIdMessage msg;
    addText(msg, "text/plain;", {"Ciao"});
    addText(msg, "text/html;", {"<img src=\"cid:logo@orv\">"});
    addAttachment(msg, "", "image/png;", "\x89PNG", "logo@orv");   // the type an HTML image is listed with
    TIdAttachment& unnamed = addAttachment(msg, "", "application/octet-stream", "dati");
    // The disposition ends in ";" but the part has no file name to put after it, so the writer has
    // to drop the ";".
    unnamed.SetContentDisposition("attachment;");
    // The type already holds the name, followed by "; " and nothing more. The expected text keeps
    // the parameter once and loses the trailing separator.
    addAttachment(msg, "nota.pdf", "application/pdf; name=\"nota.pdf\"; ", "%PDF");
    const std::string text = written(msg);
    EXPECT_NE(text.find("\r\nContent-Type: image/png\r\nContent-Transfer-Encoding: base64\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
                        "Content-Disposition: attachment\r\n\r\n"),
              std::string::npos) << text;
    EXPECT_NE(text.find("\r\nContent-Type: application/pdf; name=\"nota.pdf\"\r\nContent-Transfer-Encoding: base64\r\n"
                        "Content-Disposition: attachment;\r\n        filename=\"nota.pdf\"\r\n"),
              std::string::npos) << text;
    expectEverySemicolonBeforeAParameter(text);
    TIdMessage back;
    ASSERT_TRUE(IdMessageFromText(back, text));
    ASSERT_EQ(kinds(back), "TTAAA");
    EXPECT_EQ(attachmentPart(back, 2).ContentID, "logo@orv");
    EXPECT_EQ(attachmentPart(back, 4).FileName, "nota.pdf");
}

struct NameWritingCase {
    const char* name;
    const char* charset;    // the message's
    // In Windows-1252, whatever the charset of the message; the writer converts it.
    const char* fileName;
    const char* type;
    // Each folded line is an entry of its own, with its leading blanks, since the lines are joined
    // with CRLF and compared exactly.
    std::vector<std::string> headLines;   // the part's Content-Type, -Transfer-Encoding and -Disposition
};

class NameWriting : public MimeWriting, public ::testing::WithParamInterface<NameWritingCase> {};

// A name outside ASCII goes out in the message's charset: in encoded words on the type, for readers
// older than the extended form, and in the extended form on the disposition, in pieces or folded
// words when long. Our reader gives back the name.
TEST_P(NameWriting, GoesEncodedAndReadsBack)
{
    const NameWritingCase& c = GetParam();
    TIdMessage msg;
    msg.CharSet = c.charset;
    addText(msg, "text/plain;", {"In allegato"});
    addAttachment(msg, c.fileName, c.type, "dati");
    const std::string text = written(msg);
    std::string head = "--MIXED\r\n";
    for (const std::string& line : c.headLines)
        head += line + "\r\n";
    // The block runs from the delimiter to the empty line, so an extra header or a different order
    // fails as well.
    EXPECT_NE(text.find(head + "\r\n"), std::string::npos) << text;
    expectEverySemicolonBeforeAParameter(text);
    TIdMessage back;
    ASSERT_TRUE(IdMessageFromText(back, text));
    ASSERT_EQ(kinds(back), "TA");
    // The name must come back in the program's own charset, also when it travelled as UTF-8.
    EXPECT_EQ(attachmentPart(back, 1).FileName, c.fileName);
}

// The è is one escape, E8, in Windows-1252 and two, C3 A8, in UTF-8. In the long name piece 0 ends
// in "%202" and piece 1 starts with "024": together they read as a blank and "2024". Only piece 0
// names the charset.
INSTANTIATE_TEST_SUITE_P(
    Names, NameWriting,
    ::testing::Values(
        NameWritingCase{"ascii_as_always", "WINDOWS-1252", "Listino prezzi.csv", "text/csv",
                        {"Content-Type: text/csv;", "        name=\"Listino prezzi.csv\"",
                         "Content-Transfer-Encoding: base64", "Content-Disposition: attachment;",
                         "        filename=\"Listino prezzi.csv\""}},
        NameWritingCase{"accented_in_windows_1252", "WINDOWS-1252", "Listino prezzi è.csv", "text/csv",
                        {"Content-Type: text/csv;", "        name=\"Listino prezzi =?WINDOWS-1252?Q?=E8=2Ecsv?=\"",
                         "Content-Transfer-Encoding: base64", "Content-Disposition: attachment;",
                         "        filename*=WINDOWS-1252''Listino%20prezzi%20%E8.csv"}},
        NameWritingCase{"accented_in_utf8", "UTF-8", "Listino prezzi è.csv", "text/csv",
                        {"Content-Type: text/csv;", "        name=\"Listino prezzi =?UTF-8?Q?=C3=A8=2Ecsv?=\"",
                         "Content-Transfer-Encoding: base64", "Content-Disposition: attachment;",
                         "        filename*=UTF-8''Listino%20prezzi%20%C3%A8.csv"}},
        NameWritingCase{"attached_message_named_after_its_subject", "UTF-8",
                        "Offerta n° 12 – fornitura 2024 (€) è à.eml", "message/rfc822",
                        {"Content-Type: message/rfc822;",
                         "        name=\"=?UTF-8?Q?Offerta_n=C2=B0_12_=E2=80=93_fornitura_2024_=28?=",
                         "\t=?UTF-8?Q?=E2=82=AC=29_=C3=A8_=C3=A0=2Eeml?=\"",
                         "Content-Transfer-Encoding: 7bit", "Content-Disposition: attachment;",
                         "        filename*0*=UTF-8''Offerta%20n%C2%B0%2012%20%E2%80%93%20fornitura%202;",
                         "        filename*1*=024%20%28%E2%82%AC%29%20%C3%A8%20%C3%A0.eml"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Names that a sender may hold but a header line cannot: thousands of characters, control
// characters, a name that reads like an encoded word. Read back by Python's email module in its
// strict policy, the disposition's filename and, without it, the type's name are the same name, as
// written with its control characters as blanks; no line of the message passes 998 characters, and
// none of the part's header lines 78.
TEST_F(MimeWriting, AStrictReaderFindsTheSameNameInBothParameters)
{
    const char* const python = "/usr/bin/python3";
    const auto probe = orv::proc::runProgram({python, "-c", "import email.policy"}, orv::test::patience());
    if (!probe.started || probe.exitCode != 0)
        ORV_SKIP_WITHOUT_TOOL("python3");
    std::string thousands;
    while (thousands.size() < 9996)
        thousands += "Relazione annuale ";
    // Cuts the repeated words to 9996 characters, so that with ".pdf" the name is exactly 10000
    // long.
    thousands.resize(9996);
    thousands += ".pdf";
    const struct {
        const char* charset;
        // A std::string, as some of the names hold a zero byte; those rows give the length, for
        // example 27 for the one with a zero before ".pdf".
        std::string name;
        // What both parameters must yield: each control character has become one blank, so CR and
        // LF together give two.
        std::string read;            // Windows-1252
        // Needed only for names with "?", which our reader turns into "_" because they name a
        // file. Rows that leave it out get null, and the value of read is used.
        const char* ours = nullptr;  // what our reader makes of it, when it changes it to name a file
    } cases[] = {
        {"WINDOWS-1252", thousands, thousands},
        {"UTF-8", thousands, thousands},
        {"WINDOWS-1252", std::string("Verbale\r\nriunione\t2024\0.pdf", 27), "Verbale  riunione 2024 .pdf"},
        {"UTF-8", std::string("citt\xE0\r\n\0.txt", 12), "citt\xE0   .txt"},
        {"UTF-8", "=?UTF-8?Q?evil.exe?=", "=?UTF-8?Q?evil.exe?=", "=_UTF-8_Q_evil.exe_="},
        {"WINDOWS-1252", "Listino =?ISO-8859-1?B?ZXZpbC5leGU=?= 2024.csv", "Listino =?ISO-8859-1?B?ZXZpbC5leGU=?= 2024.csv",
         "Listino =_ISO-8859-1_B_ZXZpbC5leGU=_= 2024.csv"},
        {"UTF-8", "Offerta n° 12 – fornitura materiali edili per il cantiere di via Roma (€) è à ì ò ù.pdf",
         "Offerta n° 12 – fornitura materiali edili per il cantiere di via Roma (€) è à ì ò ù.pdf"},
        {"WINDOWS-1252", std::string(300, '\xE8') + "\t\x80.txt", std::string(300, '\xE8') + " \x80.txt"},
    };
    // The script prints the name twice per attachment. After it deletes the disposition,
    // get_filename falls back on the name of the type, so each parameter is read by itself. Hex
    // keeps blanks and accents out of the output's way.
    std::vector<std::string> argv{python, "-c",
                                  "import sys, email, email.policy\n"
                                  "for path in sys.argv[1:]:\n"
                                  "    with open(path, 'rb') as f:\n"
                                  "        msg = email.message_from_binary_file(f, policy=email.policy.strict)\n"
                                  "    for part in msg.iter_attachments():\n"
                                  "        filename = part.get_filename()\n"
                                  "        del part['Content-Disposition']\n"
                                  "        print(filename.encode().hex().upper(), part.get_filename().encode().hex().upper())\n"};
    std::string expected;
    for (const auto& c : cases) {
        TIdMessage msg;
        msg.CharSet = c.charset;
        addText(msg, "text/plain;", {"In allegato"});
        msg.Parts.AddAttachment(c.name).DataStream.Write("dati");
        std::string text = written(msg);
        ASSERT_TRUE(text.ends_with("\r\n.\r\n"));
        text.resize(text.size() - 3);
        // The attachment is the last part and its delimiter the last one followed directly by a
        // line end, since the closing one goes on with "--". Searching backwards thus finds the
        // start of its headers.
        const std::size_t part = text.rfind("\r\n--MIXED\r\n");
        ASSERT_NE(part, std::string::npos) << text;
        const std::size_t partBody = text.find("\r\n\r\n", part);
        for (std::size_t pos = 0; pos < text.size();) {
            const std::size_t end = std::min(text.find("\r\n", pos), text.size());
            EXPECT_LE(end - pos, 998u) << c.name.substr(0, 40);
            // The delimiter line and the headers after it fall in this range; the empty line and
            // the content do not.
            if (pos > part && pos < partBody) {
                EXPECT_LE(end - pos, 78u) << text.substr(pos, end - pos);
            }
            pos = end + 2;
        }
        TIdMessage back;
        ASSERT_TRUE(IdMessageFromText(back, text));
        ASSERT_EQ(kinds(back), "TA");
        EXPECT_EQ(attachmentPart(back, 1).FileName, c.ours ? std::string(c.ours) : c.read);

        // The size of argv before the push serves as the number: it grows by one per file, so the
        // names differ, starting with nome-3.eml.
        argv.push_back((home.root() / ("nome-" + std::to_string(argv.size()) + ".eml")).string());
        orv::test::writeFile(argv.back(), text);
        std::string hex;
        // The script encodes names as UTF-8, so the expected name is converted from Windows-1252
        // before its bytes are written as hex.
        for (const char ch : ConvertCharset(c.read, "WINDOWS-1252", "UTF-8"))
            orv::chars::appendHexUpper(hex, static_cast<unsigned char>(ch), 2);
        // The same name twice on the line, once for each parameter.
        expected += hex + " " + hex + "\n";
    }
    const auto read = orv::proc::runProgram(argv, orv::test::patience(), 16u << 20, true);
    ASSERT_EQ(read.exitCode, 0) << read.errors;
    EXPECT_EQ(read.output, expected);
}

struct AttachedMessageCase {
    const char* name;
    std::string data;
    // The transfer encoding expected for the data: "7bit" for short ASCII lines, "8bit" once a
    // byte lies outside ASCII, "binary" when a line is too long for either.
    const char* encoding;
};

class AttachedMessageWriting : public MimeWriting, public ::testing::WithParamInterface<AttachedMessageCase> {};

// An attached message goes as it is, never in base64, which readers do not undo on a message; our
// own reader gives back the same bytes.
TEST_P(AttachedMessageWriting, TravelsAsItIs)
{
    const AttachedMessageCase& c = GetParam();
    TIdMessage msg;
    addText(msg, "text/plain;", {"Inoltro"});
    addAttachment(msg, "Offerta.eml", "", c.data);
    const std::string text = written(msg);
    const std::string head = "--MIXED\r\nContent-Type: message/rfc822;\r\n        name=\"Offerta.eml\"\r\n"
                             "Content-Transfer-Encoding: " + std::string(c.encoding) + "\r\n"
                             "Content-Disposition: attachment;\r\n        filename=\"Offerta.eml\"\r\n\r\n";
    // The data ends with its own line end, and the one after it belongs to the delimiter. If the
    // writer left one out, the attached message would come back two bytes short.
    EXPECT_NE(text.find(head + c.data + "\r\n--MIXED--\r\n"), std::string::npos) << text;
    TIdMessage back;
    ASSERT_TRUE(IdMessageFromText(back, text));
    ASSERT_EQ(back.Parts.Count(), 2u);
    ASSERT_EQ(back.Parts[1].PartKind(), TIdMessagePart::Kind::Attachment);
    // The kind was asserted just above, which makes the unchecked cast valid.
    const auto& part = static_cast<const TIdAttachment&>(back.Parts[1]);
    EXPECT_EQ(part.FileName, "Offerta.eml");
    AnsiString storage;
    EXPECT_EQ(part.Data(storage), c.data);
}

// The last row has a line of 999 characters, one more than the 998 that mail allows. The first
// holds a line shaped like a closing delimiter, which must pass as content.
INSTANTIATE_TEST_SUITE_P(
    Encodings, AttachedMessageWriting,
    ::testing::Values(
        AttachedMessageCase{"ascii", "Subject: Offerta\r\n\r\nTesto\r\n--altro--\r\n", "7bit"},
        AttachedMessageCase{"eight_bit", "Subject: Offerta\r\n\r\nPerché\r\n", "8bit"},
        AttachedMessageCase{"line_longer_than_mail_allows", "Subject: x\r\n\r\n" + std::string(999, 'a') + "\r\n",
                            "binary"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MimeWriting, RelatedPartWithoutTypeIsRefused)
{
    TIdMessage msg;
    addText(msg, "text/html;", {"<img src=\"cid:x\">"});
    // The image has neither a type nor a file name that could tell one, so the writer cannot fill
    // in its Content-Type and refuses.
    addAttachment(msg, "", "", "GIF89a", "x");
    std::string out;
    try {
        SaveToStream(msg, out);
        FAIL() << "no error";
    } catch (const EOrvanto& e) {
        EXPECT_EQ(e.message(), "CID: Content-Type vuoto.");
    }
}

TEST_F(MimeWriting, Base64LinesAre76CharactersExceptTheLast)
{
    TIdMessage msg;
    std::string data;
    for (int i = 0; i < 5000; ++i)
        data.push_back(static_cast<char>(i * 31));
    addAttachment(msg, "dati.bin", "application/octet-stream", data);
    const std::string body = bodyOf(written(msg));
    // The filename line ends the part's headers, so the empty line found from here on is the one
    // before the data.
    const std::size_t start = body.find("filename=\"dati.bin\"\r\n\r\n");
    ASSERT_NE(start, std::string::npos) << body;
    std::size_t pos = body.find("\r\n\r\n", start) + 4;
    std::vector<std::size_t> lengths;
    while (true) {
        const std::size_t eol = body.find("\r\n", pos);
        // The data ends at the first empty line, where the next line end stands right at the
        // start.
        if (eol == pos)
            break;
        lengths.push_back(eol - pos);
        pos = eol + 2;
    }
    // A line of 76 characters holds 57 bytes. 5000 bytes need 87 full lines and a rest, and adding
    // 56 before the division rounds this up to 88.
    ASSERT_EQ(lengths.size(), (5000u + 56) / 57);
    for (std::size_t i = 0; i + 1 < lengths.size(); ++i)
        EXPECT_EQ(lengths[i], 76u);
    // 87 lines hold 4959 bytes, so 41 are left. They make 14 groups of three, the last one padded,
    // and so 56 characters.
    EXPECT_EQ(lengths.back(), (5000 % 57 + 2) / 3 * 4);
}

TEST_F(MimeWriting, PlainMessageWithoutPartsWritesItsBody)
{
    TIdMessage msg;
    msg.Body = {"uno", ".", "due"};
    const std::string text = written(msg);
    EXPECT_NE(text.find("Content-Type: text/plain;\r\n\tcharset=\"WINDOWS-1252\"\r\n"), std::string::npos) << text;
    // The dot inside the body is written as it is, and only the last line is the end marker.
    // Reading it back works because the reader removes just that last dot.
    EXPECT_EQ(bodyOf(text), mail({"uno", ".", "due", "."}));
    TIdMessage back;
    ASSERT_TRUE(IdMessageFromText(back, text));
    EXPECT_EQ(back.Body, msg.Body);
}

TEST_F(MimeWriting, WriteThenReadKeepsPartsNamesAndBytes)
{
    const std::string bytes = allBytes();
    TIdMessage msg;
    msg.Subject = "Andata e ritorno";
    // Besides the accent, a line with only a dot and one with only blanks, both easily lost in
    // quoted-printable text.
    addText(msg, "text/plain;", {"Caffè alle 10", ".", "   ", "fine"});
    addText(msg, "text/html;", {"<p>Caff&egrave;</p>"});
    addAttachment(msg, "", "image/png", bytes, "img@orv");
    addAttachment(msg, "dati.bin", "application/octet-stream", bytes);
    addAttachment(msg, "note spese.txt", "text/plain", "riga 1\r\nriga 2\r\n");
    // An empty file must still come back as a part with its name and size 0.
    addAttachment(msg, "vuoto.dat", "", "");

    TIdMessage back;
    ASSERT_TRUE(IdMessageFromText(back, written(msg)));
    ASSERT_EQ(kinds(back), "TTAAAA");
    EXPECT_EQ(back.Subject, "Andata e ritorno");
    EXPECT_EQ(textOf(textPart(back, 0)), "Caffè alle 10\r\n.\r\n   \r\nfine");
    EXPECT_EQ(textOf(textPart(back, 1)), "<p>Caff&egrave;</p>");
    EXPECT_EQ(attachmentPart(back, 2).ContentID, "img@orv");
    EXPECT_EQ(attachmentPart(back, 2).DataStream.Bytes(), bytes);
    EXPECT_EQ(orv::test::readFile(std::filesystem::path(attachmentPart(back, 2).StoredPath())), bytes);
    EXPECT_EQ(attachmentPart(back, 3).FileName, "dati.bin");
    EXPECT_EQ(attachmentPart(back, 3).DataStream.Bytes(), bytes);
    EXPECT_EQ(attachmentPart(back, 4).FileName, "note spese.txt");
    // The data keeps its final line end, which must not be merged with the one before the next
    // delimiter.
    EXPECT_EQ(attachmentPart(back, 4).DataStream.Bytes(), "riga 1\r\nriga 2\r\n");
    EXPECT_EQ(attachmentPart(back, 5).FileName, "vuoto.dat");
    EXPECT_EQ(attachmentPart(back, 5).DataStream.Size(), 0u);
}

TEST_F(MimeWriting, UuencodedAttachmentsReadBack)
{
    TIdMessage msg;
    msg.SetEncoding(TIdMessageEncoding::meUU);
    msg.Body = {"Testo"};
    addAttachment(msg, "dati.bin", "", allBytes());
    addAttachment(msg, "b.txt", "", "ciao");
    const std::string text = written(msg);
    // With this encoding the files stand inside the plain body, so no Content-Type is written, for
    // the message or for its files.
    EXPECT_EQ(text.find("Content-Type"), std::string::npos) << text;

    TIdMessage back;
    ASSERT_TRUE(IdMessageFromText(back, text));
    ASSERT_EQ(kinds(back), "AA");
    EXPECT_EQ(attachmentPart(back, 0).FileName, "dati.bin");
    EXPECT_EQ(attachmentPart(back, 0).DataStream.Bytes(), allBytes());
    EXPECT_EQ(attachmentPart(back, 1).DataStream.Bytes(), "ciao");
    // The body comes back with one empty line more than was given, as it is followed by the
    // encoded blocks.
    EXPECT_EQ(back.Body, (std::vector<AnsiString>{"Testo", ""}));
}

TEST_F(MimeWriting, UuencodingRefusesTextParts)
{
    TIdMessage msg;
    msg.SetEncoding(TIdMessageEncoding::meUU);
    addText(msg, "text/plain;", {"x"});
    std::string out;
    // The uuencoded form carries files only, and a text part is refused with an exception instead
    // of being dropped without notice.
    EXPECT_THROW(SaveToStream(msg, out), EIdMessageException);
}

} // namespace

namespace {

// A client made to read has no output: every write call is refused with a clear error instead of
// writing through nothing.
TEST(MessageClientReader, RefusesEveryWriteCall)
{
    const std::string input = "Subject: prova\r\n\r\ntesto\r\n";
    // Built on an input string and without an output, which is what puts the client in the state
    // under test. The input itself is not read here.
    TIdMessageClient reader(input, TFinalDot::IsText);
    TIdMessage msg;
    msg.Subject = "prova";
    msg.Body.push_back("testo");
    const std::string refusal = "Impossibile scrivere il messaggio: è stato aperto solo in lettura.";
    // One lambda per write call, so each is tried on its own, the smaller ones as well as
    // WriteMessage, which writes the message whole.
    const std::vector<std::function<void()>> calls = {
        [&] { reader.WriteMessage(msg, TMessageScope::Whole); },
        [&] { reader.WriteMessageHeader(msg); },
        [&] { reader.WriteMessageBody(msg); },
        [&] { reader.WriteBodyLines(msg); },
    };
    for (const auto& call : calls) {
        try {
            call();
            // Records the failure and goes on, unlike FAIL, so the remaining calls are still
            // tested.
            ADD_FAILURE() << "a reader wrote";
        } catch (const EOrvanto& e) {
            EXPECT_EQ(std::string(e.what()), refusal);
        }
    }
}

} // namespace
