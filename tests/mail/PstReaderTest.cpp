/*
 * Checks the store reader from the bytes up: the HTML carried inside RTF, then sessions, folders,
 * messages and attachments, then files that are damaged or are not files at all. The HTML cases
 * are plain pairs of input and result. The others share a fixture in which a test fills the
 * writer, writes the file, logs the session on and finds folders again by the node number the
 * writer returned. That order matters, as the session reads only what has reached the disk.
 */
#include "sx_MAPI.h"

#include "FifoRelease.h"
#include "PstWriter.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <string>
#include <vector>

using namespace orv::mail;
using namespace psttest;

namespace {

// --- Encapsulated HTML ---------------------------------------------------------------------------

struct HtmlRtfCase {
    const char* name;
    // Input as the bytes of an RTF document; html below is the exact text expected, empty when the
    // RTF carries no HTML.
    std::string rtf;
    std::string html;
};

class ExtractHtmlRtfCases : public ::testing::TestWithParam<HtmlRtfCase> {};

TEST_P(ExtractHtmlRtfCases, GivesTheEncapsulatedHtml)
{
    EXPECT_EQ(ExtractHTMLFromRTF(GetParam().rtf), GetParam().html);
}

// The outer brace is left open, so each case that starts with this head adds its own closing
// brace. The head also accounts for the "<html>" at the front of those results.
const std::string htmlRtfHead = "{\\rtf1\\ansi\\fromhtml1 {\\*\\htmltag19 <html>}";

// A control word takes the one space after it: "b\tab c" gives b, three spaces, c. The word must
// match whole, so \pard is left as it stands, not read as \par. A \'e8 becomes the single byte E8,
// with no conversion to UTF-8. Text between \htmlrtf and \htmlrtf0 is dropped, up to the end if
// nothing closes it. After an mhtmltag, the htmltag with the same number is dropped as a second
// copy: 84 then 84 keeps one tag, 84 then 85 keeps both.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractHtmlRtfCases,
    ::testing::Values(
        HtmlRtfCase{"empty", "", ""},
        HtmlRtfCase{"no_html_inside", "{\\rtf1\\ansi\\pard ciao\\par}", ""},
        HtmlRtfCase{"tag_and_text", htmlRtfHead + "{\\*\\htmltag64 <p>}ciao{\\*\\htmltag72 </p>}}", "<html><p>ciao</p>"},
        HtmlRtfCase{"par_and_tab", htmlRtfHead + "a\\par b\\tab c}", "<html>a\r\nb   c"},
        HtmlRtfCase{"pard_is_not_par", htmlRtfHead + "a\\pard b}", "<html>a\\pard b"},
        HtmlRtfCase{"hex_byte", htmlRtfHead + "perch\\'e8}", "<html>perch\xE8"},
        HtmlRtfCase{"escaped_braces_and_backslash", htmlRtfHead + "\\{x\\}\\\\y}", "<html>{x}\\y"},
        HtmlRtfCase{"line_breaks_dropped", htmlRtfHead + "a\r\nb}", "<html>ab"},
        HtmlRtfCase{"indents_skipped", htmlRtfHead + "\\li720 \\fi-360 x}", "<html>x"},
        HtmlRtfCase{"pntext_skipped", htmlRtfHead + "{\\pntext 1.}x}", "<html>x"},
        HtmlRtfCase{"htmlrtf_part_skipped", htmlRtfHead + "\\htmlrtf {\\b solo RTF}\\htmlrtf0 dopo}", "<html>dopo"},
        HtmlRtfCase{"htmlrtf1_part_skipped", htmlRtfHead + "\\htmlrtf1 via\\htmlrtf0 dopo}", "<html>dopo"},
        HtmlRtfCase{"htmlrtf0_alone_ends_nothing", htmlRtfHead + "a\\htmlrtf0 b}", "<html>ab"},
        HtmlRtfCase{"htmlrtf_without_end_stops", htmlRtfHead + "a\\htmlrtf b}", "<html>a"},
        HtmlRtfCase{"mhtmltag_then_same_htmltag_kept_once",
                htmlRtfHead + "{\\*\\mhtmltag84 <img src=\"cid:x\">}{\\*\\htmltag84 <img src=\"a.png\">}z}",
                "<html><img src=\"cid:x\">z"},
        HtmlRtfCase{"mhtmltag_then_other_htmltag_both_kept",
                htmlRtfHead + "{\\*\\mhtmltag84 <a>}{\\*\\htmltag85 <b>}}", "<html><a><b>"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The reader over written files ---------------------------------------------------------------

class PstReader : public ::testing::Test {
protected:
    // Only settles the path. Nothing exists there until a test writes the file, which lets some
    // tests put a FIFO or damaged bytes in its place.
    void SetUp() override { file = (home.root() / "Archivio.pst").string(); }

    // Call it after the file has been written. It goes through the profile name because that is
    // where the session takes the path of the store.
    TsxMAPI_Session& open()
    {
        session.SetProfileName(file);
        session.Logon();
        return session;
    }

    // Turns the writer's node number into the hex entry ID the session expects. The session must
    // be logged on by then.
    std::unique_ptr<TsxMAPI_Folder> folder(std::uint32_t nid)
    {
        return session.GetFolderByEntryID(toHex(writer.entryId(nid)));
    }

    orv::test::TempHome home;
    std::string file;
    PstWriter writer;
    // Declared last, so it is destroyed first, while the temporary home that holds its file still
    // exists.
    TsxMAPI_Session session;
};

TEST_F(PstReader, ReadsPropertiesRecipientsAndBodies)
{
    const std::uint32_t inbox = writer.addFolder(writer.ipmSubtree(), "Posta in arrivo", "IPF.Note");
    PstMessage m;
    // No code page property (0x3FDE) is given here, unlike the second message, so this one shows
    // the default.
    m.props = {text(0x0037, "Prova è"), text(0x0042, "Mario Rossi"), text(0x0065, "mario@esempio.it"),
               fileTime(0x0039, fileTimeOf(2024, 1, 15, 9, 30, 0)), int32(0x0026, 1), int32(0x0017, 2),
               text(0x1000, "Perché no?"), binary(0x1009, rtfUncompressed("{\\rtf1 così}"))};
    // Type 7 is none of the usual 1, 2 and 3, and shows where a recipient of an unexpected type
    // ends up.
    m.recipients = {{"Anna", "anna@esempio.it", 1}, {"Bruno", "bruno@esempio.it", 2},
                    {"Carla", "carla@esempio.it", 3}, {"Dario", "dario@esempio.it", 7}};
    writer.addMessage(inbox, m);
    PstMessage latin;
    // Code page 28591 is Latin-1, which has no euro sign, so the subject cannot come through
    // whole: that one character turns into a question mark.
    latin.props = {text(0x0037, "Fattura € 10"), int32(0x3FDE, 28591), binary(0x1009, rtfCompressedExample())};
    writer.addMessage(inbox, latin);
    writer.write(file);

    open();
    const auto f = folder(inbox);
    EXPECT_EQ(f->Name(), "Posta in arrivo");
    ASSERT_EQ(f->MessageCount(), 2);
    TsxMAPI_Message& first = *f->Message(0);
    EXPECT_EQ(first.Subject(), "Prova è");
    EXPECT_EQ(first.CodePage(), 1252) << "no code page in the message";
    EXPECT_EQ(first.SenderName(), "Mario Rossi");
    EXPECT_EQ(first.SenderEmail(), "mario@esempio.it");
    EXPECT_EQ(first.Priority(), 1);
    EXPECT_EQ(first.Importance(), 2);
    // The expected value goes through the same conversion as the reader's, so this checks that the
    // stored time arrives unchanged, not the conversion itself.
    EXPECT_DOUBLE_EQ(first.SubmitTime(), *MAPITimeToDateTime(fileTimeOf(2024, 1, 15, 9, 30, 0)));
    EXPECT_EQ(first.DeliveryTime(), 0) << "absent";
    EXPECT_EQ(first.Body(), "Perché no?");
    EXPECT_EQ(first.RTFText(), "{\\rtf1 così}") << "kept uncompressed in the file";
    // The writer gives its first message the node number 0x200004, and the entry ID read back must
    // be built from that number.
    EXPECT_EQ(first.EntryID(), toHex(writer.entryId(0x200004)));
    TVLArrayString to, cc, bcc;
    // The kinds asked for count from 0 while the stored types count from 1: 0 collects type 1 and
    // the unexpected 7, 1 collects type 2, and 2 collects type 3.
    first.GetRecipients(0, to);
    first.GetRecipients(1, cc);
    first.GetRecipients(2, bcc);
    EXPECT_EQ(to, (TVLArrayString{"Anna", "Dario"})) << "other types count as To; names, not addresses";
    EXPECT_EQ(cc, TVLArrayString{"Bruno"});
    EXPECT_EQ(bcc, TVLArrayString{"Carla"});

    TsxMAPI_Message& second = *f->Message(1);
    EXPECT_EQ(second.CodePage(), 28591);
    EXPECT_EQ(second.Subject(), "Fattura ? 10") << "a character the code page lacks";
    EXPECT_EQ(second.RTFText(), exampleRtfText) << "compressed in the file";
    // An index equal to the count gives a null pointer and does not throw.
    EXPECT_EQ(f->Message(2), nullptr);
}

// The second byte of the marker is the prefix length plus one: 0x05 stands for the four characters
// of "RE: ". Only the two marker bytes are removed, and the prefix stays in the subject.
TEST_F(PstReader, SubjectsLoseTheMarkerOfTheirPrefixLength)
{
    const std::uint32_t inbox = writer.addFolder(writer.ipmSubtree(), "Posta in arrivo", "IPF.Note");
    // What the mail program itself writes: the marker, then the prefix length (0x01: none; 0x05: "RE: ").
    for (const char* subject :
         {"\x01\x01" "Test appointment", "\x01\x05" "RE: Riunione di lunedì", "Senza marcatore", "\x01"}) {
        PstMessage m;
        m.props = {text(0x0037, subject)};
        writer.addMessage(inbox, m);
    }
    PstMessage contact;
    contact.messageClass = "IPM.Contact";
    contact.props = {text(0x0037, "\x01\x01" "Anna Rossi"), text(0x3001, "\x01\x01" "Anna Rossi"),
                     text(0x1000, "\x01\x01" "corpo")};
    writer.addMessage(inbox, contact);
    writer.write(file);

    open();
    const auto f = folder(inbox);
    ASSERT_EQ(f->MessageCount(), 5);
    EXPECT_EQ(f->Message(0)->Subject(), "Test appointment");
    EXPECT_EQ(f->Message(1)->Subject(), "RE: Riunione di lunedì") << "the prefix is part of the subject";
    EXPECT_EQ(f->Message(2)->Subject(), "Senza marcatore");
    // The single byte has no length after it, so it is kept as ordinary text.
    EXPECT_EQ(f->Message(3)->Subject(), "\x01") << "a marker alone is no marker";
    TsxMAPI_Message& c = *f->Message(4);
    EXPECT_EQ(c.Subject(), "Anna Rossi");
    // The tag joins the property number 0x3001 in its upper half with the type 0x001E, an 8-bit
    // string, in its lower half. The name is thus read as a raw property, and it must lose the
    // marker there too.
    const TMapiProp name = c.Prop(0x3001001E);
    ASSERT_NE(name.asString8(), nullptr);
    EXPECT_EQ(*name.asString8(), "Anna Rossi");
    EXPECT_EQ(c.Body(), "\x01\x01" "corpo") << "only subjects and names carry the marker";
}

// A FIFO (or a device) chosen as the file is refused at once, as the other imports refuse it, and
// the library never opens the name again.
TEST_F(PstReader, AFifoInPlaceOfTheFileIsRefusedWithoutWaiting)
{
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    session.SetProfileName(file);
    std::string message;
    // The helper reports whether the logon came back without anything opening the FIFO for
    // writing. A plain call would hang the whole run if the reader did open it.
    EXPECT_TRUE(orv::test::endsWithoutAWriter(file, [&] {
        try {
            session.Logon();
        } catch (const EOrvanto& e) {
            message = e.message();
        }
    }));
    EXPECT_EQ(message, "Impossibile leggere il file \"" + file + "\": non è un file regolare o non esiste.");
    EXPECT_FALSE(session.IsLoggedOn());
    EXPECT_FALSE(IsPstFile(file));

    // A failed logon leaves the session closed, so another name can be set. Reading /dev/zero
    // never reaches an end, so it has to be turned down for what it is and not after reading it.
    session.SetProfileName("/dev/zero");
    EXPECT_THROW(session.Logon(), EOrvanto);
    EXPECT_FALSE(IsPstFile("/dev/zero"));
}

TEST_F(PstReader, KeepsOnlyAttachmentsByValue)
{
    const std::uint32_t inbox = writer.addFolder(writer.ipmSubtree(), "Posta in arrivo", "IPF.Note");
    // The pattern repeats every 251 bytes, which is out of step with block sizes that are powers
    // of two. A block lost, repeated or put in the wrong place would therefore change the data.
    std::string big(70000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7 % 251);
    PstMessage m;
    // The first number is the attachment method: 1 holds the data in the store, 2 only refers to a
    // file elsewhere. The reference stands in the middle to show that those kept are numbered
    // without a gap.
    m.attachments = {{1, "relazione annuale.pdf", "RELAZI~1.PDF", big, "", "application/pdf", {}},
                     {2, "collegamento.txt", "", "", "", "", {}},
                     {1, "logo.png", "", "PNG!", "logo@studio", "image/png", {}}};
    writer.addMessage(inbox, m);
    writer.write(file);

    open();
    const auto f = folder(inbox);
    TsxMAPI_Message& msg = *f->Message(0);
    ASSERT_EQ(msg.AttachmentCount(), 2) << "the one by reference is left out";
    TsxMAPI_Attachment& pdf = *msg.Attachment(0);
    EXPECT_EQ(pdf.LongFileName(), "relazione annuale.pdf");
    EXPECT_EQ(pdf.FileName(), "RELAZI~1.PDF");
    EXPECT_EQ(pdf.Size(), big.size());
    // Starts out filled, so the comparison also shows that saving replaces the content and does
    // not append to it. The second save below checks the same with 70000 bytes already there.
    std::string data = "old";
    pdf.SaveToStream(data);
    EXPECT_EQ(data, big);
    // Index 1 is the third attachment written, because the reference between the two does not take
    // a number.
    TsxMAPI_Attachment& logo = *msg.Attachment(1);
    EXPECT_EQ(logo.ContentID(), "logo@studio");
    EXPECT_EQ(logo.MimeTag(), "image/png");
    logo.SaveToStream(data);
    EXPECT_EQ(data, "PNG!");
    EXPECT_EQ(msg.Attachment(2), nullptr);
}

TEST_F(PstReader, WalksFoldersAndDefaultFolders)
{
    const std::uint32_t deleted = writer.addFolder(writer.ipmSubtree(), "Posta eliminata", "IPF.Note");
    const std::uint32_t contacts = writer.addFolder(writer.ipmSubtree(), "Contatti", "IPF.Contact");
    writer.addFolder(contacts, "Fornitori", "IPF.Contact");
    // Names the deleted items folder in the store. No such property is written for sent items,
    // which is why asking for folder 3 throws further down.
    writer.addStoreProp(binary(0x35E3, writer.entryId(deleted)));
    writer.write(file);

    open();
    TsxMAPI_Folder* top = session.DefaultFolder(1);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top, session.DefaultFolder(1)) << "cached";
    // Counts direct children only: Fornitori lies inside Contatti and is not among them.
    ASSERT_EQ(top->FolderCount(), 2);
    const auto second = top->SubFolder(1);
    EXPECT_EQ(second->Name(), "Contatti");
    EXPECT_EQ(second->ContainerClass(), "IPF.Contact");
    EXPECT_EQ(second->Depth(), 1);
    ASSERT_EQ(second->FolderCount(), 1);
    EXPECT_EQ(second->SubFolder(0)->Name(), "Fornitori");
    EXPECT_EQ(session.DefaultFolder(4)->Name(), "Posta eliminata");
    EXPECT_THROW((void)session.DefaultFolder(3), EOrvanto) << "no sent items named in the store";
    // These are two bytes of valid hex, so the refusal comes from the length of the ID and not
    // from its characters.
    EXPECT_THROW((void)session.GetFolderByEntryID("0011"), EOrvanto) << "an entry ID of another length";
}

TEST_F(PstReader, ReadsNamedPropertiesOfTheirTypeOnly)
{
    const std::uint32_t contacts = writer.addFolder(writer.ipmSubtree(), "Contatti", "IPF.Contact");
    PstMessage c;
    c.messageClass = "IPM.Contact";
    // Mixes names given as strings with one given as a number, in two property sets, so the lookup
    // by string has others to pass over.
    c.props = {text(writer.namedId(psPublicStrings(), "IDLQDOC"), "LQ-42"),
               int32(writer.namedId(psPublicStrings(), "Altro"), 5),
               text(writer.namedId(psetidAddress(), 0x8005), "Verdi, Carlo")};
    writer.addMessage(contacts, c);
    writer.write(file);

    open();
    const auto f = folder(contacts);
    TsxMAPI_Message& item = *f->Message(0);
    EXPECT_EQ(item.NamedString("IDLQDOC"), "LQ-42");
    // A property of another type reads the same as a missing one: an empty text, with no
    // conversion and no exception.
    EXPECT_EQ(item.NamedString("Altro"), "") << "a number, not a text";
    EXPECT_EQ(item.NamedString("Assente"), "");
    EXPECT_EQ(item.MessageClass(), "IPM.Contact");
}

TEST_F(PstReader, ChangingTheFileWhileOpenIsRefused)
{
    writer.write(file);
    open();
    // The name is fixed while the session is logged on, since it would otherwise no longer match
    // the file being read. After the logoff a new name is accepted, even though no file has it:
    // the path is not checked until the logon.
    EXPECT_THROW(session.SetProfileName(file + ".altro"), EOrvanto);
    session.Logoff();
    EXPECT_NO_THROW(session.SetProfileName(file + ".altro"));
}

struct PstDamageCase {
    const char* name;
    // A plain function pointer, so the damage has to be a lambda that captures nothing. It may
    // change the bytes in place or alter their number.
    void (*damage)(std::string& bytes);
};

// PstReader is an ordinary fixture, so the parameter comes in through the separate interface and
// not through TestWithParam, which would bring in a second Test base.
class PstDamaged : public PstReader, public ::testing::WithParamInterface<PstDamageCase> {};

TEST_P(PstDamaged, StopsWithTheFileNamed)
{
    const std::uint32_t inbox = writer.addFolder(writer.ipmSubtree(), "Posta in arrivo", "IPF.Note");
    PstMessage m;
    m.props = {text(0x0037, "Prova")};
    writer.addMessage(inbox, m);
    // Takes the store as bytes in memory, so the damage is done before anything reaches the disk
    // and no intact copy is ever written.
    std::string bytes = writer.bytes();
    GetParam().damage(bytes);
    orv::test::writeFile(file, bytes);

    session.SetProfileName(file);
    try {
        session.Logon();
        // Some damage shows only when the tree is walked.
        const auto root = session.RootFolder();
        // Asking each subfolder for its count makes the reader follow the tree below the root, so
        // damage the logon passes over still has a chance to show.
        for (int i = 0; i < root->FolderCount(); ++i)
            (void)root->SubFolder(i)->FolderCount();
        FAIL() << "the damaged file was read";
    } catch (const EOrvanto& e) {
        EXPECT_EQ(e.message().rfind("Impossibile leggere il file \"" + file + "\": ", 0), 0u) << e.message();
        // What failed is said in Italian, like the rest of the box; the library's own words may follow
        // on the next line.
        const std::string said = e.message().substr(0, e.message().find("\r\n"));
        // Looks only at the first line of the message. When there is no line break the search
        // gives npos, and the whole message is taken and checked.
        for (const char* english : {"MAPI", "Error", "Could not", "Logon"})
            EXPECT_EQ(said.find(english), std::string::npos) << said;
    }
}

// Each case fails at a different depth: text that is no store at all, a wrong first byte, a file
// cut to 17408 + 700 = 18108 bytes, and 32 bytes from 0xD8 up to 0xF8 set to zero with the length
// unchanged.
INSTANTIATE_TEST_SUITE_P(
    Files, PstDamaged,
    ::testing::Values(PstDamageCase{"not_pst", [](std::string& b) { b = "Questo non è un archivio di posta."; }},
                      PstDamageCase{"wrong_signature", [](std::string& b) { b[0] = 'X'; }},
                      PstDamageCase{"cut", [](std::string& b) { b.resize(0x4400 + 700); }},
                      PstDamageCase{"zeroed_root", [](std::string& b) { std::fill(b.begin() + 0xD8, b.begin() + 0xF8, '\0'); }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
