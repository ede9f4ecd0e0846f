/*
 * Builds outgoing mails from message records and checks them mainly by parsing the written text
 * again. A test fills a record with draft(), passes it to BFSMsgToIdMessage or its Stored variant,
 * then reads m.Msg through readBack() and attachments(). The fixture replaces the random source,
 * the machine identity, the clock and the home folder, so that results can be repeated. The build
 * also changes the record it is given: the text, the Message-ID and the image references in the
 * HTML are written back into it.
 */
#include "OutgoingMail.h"

#include "BFSMsg.h"
#include "IdMessage.h"
#include "IdMessageClient.h"
#include "MailText.h"
#include "MessageStore.h"
#include "MimeFiles.h"
#include "MySqlLayer.h"
#include "Paths.h"
#include "ScopedClock.h"
#include "TempHome.h"
#include "TestClient.h"
#include "TestDatabase.h"
#include "Win1252.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <string>

namespace fs = std::filesystem;
using orv::test::readFile;
using orv::test::writeFile;

using orv::test::mail;

namespace {

// TDateTime counts days from 30 December 1899 and keeps the time of day as a fraction, so .5 is
// noon.
constexpr TDateTime july15Noon = 45488.5;  // 15 July 2024, 12:00

// A received message with attachments proper (the first offerta.pdf) and an image its HTML shows.
const std::string received = orv::test::mailSample("offerta.eml");

// Message fields hold Windows-1252 text while paths here are UTF-8, so a path must be converted
// before it goes into a record or its HTML.
AnsiString ansi(const fs::path& p)
{
    return orv::text::utf8ToWin1252(p.string());
}

// Members are initialised in the order of their declaration, before the constructor body: home and
// clock are in place when temp asks for its folder, and home.root() can be used for the machine-id
// file.
class OutgoingMail : public ::testing::Test {
protected:
    OutgoingMail()
    {
        // Draws step by 1/16 and wrap at 1: 0.0625, 0.125 and so on to 0.9375, then 0. Sixteen
        // draws in a row differ, which lets the test with two images expect two different
        // Content-IDs.
        orv::mime::SetMimeRandomForTests([this] { return std::fmod(m_draw += 0.0625, 1.0); });
        writeFile(home.root() / "machine-id", "0123abcd9f8e7d6c5b4a39281706f5e4\n");
        SetMachineIdFileForTests(home.root() / "machine-id");
    }
    ~OutgoingMail() override
    {
        // The random function holds a pointer to this fixture, so it must be removed before the
        // fixture goes away. The machine-id override is dropped too, so that later tests do not
        // inherit it.
        orv::mime::SetMimeRandomForTests({});
        SetMachineIdFileForTests(std::nullopt);
    }

    // An empty html leaves a plain text message. The two addresses separated by a comma must come
    // back as two recipients.
    TBFSMsg draft(const AnsiString& html)
    {
        TBFSMsg m;
        m.MsgFrom = "Anna <anna@example.it>";
        m.MsgTo = "mario@example.it, luca@example.it";
        m.MsgSubject = "Prova";
        m.CharSet = "windows-1252";
        m.TextBody = "Testo\r\nsemplice";
        m.HtmlBody = html;
        return m;
    }

    // The message written, read back.
    static std::unique_ptr<TIdMessage> readBack(const TBFSMsg& m)
    {
        // EXPECT is used because ASSERT needs a function that returns void. The message is
        // returned even when parsing fails, with the failure recorded.
        auto back = std::make_unique<TIdMessage>();
        EXPECT_TRUE(IdMessageFromText(*back, m.Msg));
        return back;
    }

    // The pointers belong to msg, so the caller must keep the message alive while using them. The
    // kind is tested first because the static_cast does no check of its own.
    static std::vector<const TIdAttachment*> attachments(const TIdMessage& msg)
    {
        std::vector<const TIdAttachment*> out;
        for (std::size_t i = 0; i < msg.Parts.Count(); ++i)
            if (msg.Parts[i].PartKind() == TIdMessagePart::Kind::Attachment)
                out.push_back(static_cast<const TIdAttachment*>(&msg.Parts[i]));
        return out;
    }

    orv::test::TempHome home;
    orv::test::ScopedClock clock{july15Noon};
    fs::path temp = orv::paths::privateTempFolder();
    TIdMessage idMsg;
    // Starts with text so that a test expecting an empty warning proves that the build cleared it.
    AnsiString warning = "stale";
    TOutgoingMailContext context;

private:
    double m_draw = 0;
};

// --- Message-ID ------------------------------------------------------------------------------------

TEST_F(OutgoingMail, MessageIdFromRecipientMachineClockAndRandomDigits)
{
    orv::mime::SetMimeRandomForTests([] { return 0.5; });
    TBFSMsg m;
    m.MsgTo = "mario@example.it";
    // The two groups are 0123ABCD xor 000B4709 = 0128ECC4 for the day, and 0123ABCD xor 02932E00 =
    // 03B085CD for the milliseconds. The letters "mar" come from the recipient.
    NewMessageID(m);
    // 0x0123ABCD xor day 739081 since 1 January of year 1, xor 43200000 ms since midnight.
    EXPECT_EQ(m.MessageID, "<8888mar0128ECC403B085CD@800.it>");
}

TEST_F(OutgoingMail, MessageIdAlwaysHas32Characters)
{
    // Recipients that are short, empty, accented or not an address must still give an ID of full
    // length.
    for (const char* to : {"mario@example.it", "+39 02 1234", "a", "", "è@x.it"}) {
        TBFSMsg m;
        m.MsgTo = to;
        NewMessageID(m);
        EXPECT_EQ(m.MessageID.size(), 32u) << to;
        EXPECT_EQ(m.MessageID.front(), '<');
        EXPECT_EQ(m.MessageID.back(), '>');
    }
}

TEST_F(OutgoingMail, MachineSerialFallsBackToAAAAAAAA)
{
    EXPECT_EQ(MachineSerial(), 0x0123ABCDu);
    // The serial is read from the first eight hexadecimal digits. These contents fail in turn
    // because the digits are all zero, are not hexadecimal, or are too few.
    for (const char* content : {"00000000ffff", "xyz12345", "123"}) {
        writeFile(home.root() / "machine-id", content);
        EXPECT_EQ(MachineSerial(), 0xAAAAAAAAu) << content;
    }
    SetMachineIdFileForTests(home.root() / "manca");
    EXPECT_EQ(MachineSerial(), 0xAAAAAAAAu);
}

// --- Images ----------------------------------------------------------------------------------------

TEST_F(OutgoingMail, TwoReferencesToOneImageGiveTwoRelatedParts)
{
    writeFile(temp / "logo.gif", "GIF89a-logo");
    const AnsiString src = ansi(temp / "logo.gif");
    // One reference is in lower case with double quotes, the other in upper case with single
    // quotes; both must be found.
    TBFSMsg m = draft("<p><img src=\"" + src + "\"> e <IMG SRC='" + src + "'></p>");
    BFSMsgToIdMessage(idMsg, nullptr, 0, m, warning, false, context);
    EXPECT_EQ(warning, "");

    const auto back = readBack(m);
    const auto parts = attachments(*back);
    ASSERT_EQ(parts.size(), 2u);
    std::set<AnsiString> ids;
    for (const TIdAttachment* part : parts) {
        EXPECT_EQ(part->DataStream.Bytes(), "GIF89a-logo");
        EXPECT_EQ(part->ContentType(), "image/gif");
        // The record's own HTML now points to the part by its Content-ID, and the checks below
        // make sure that no local path is left in it.
        EXPECT_NE(m.HtmlBody.find("cid:" + part->ContentID), std::string::npos) << m.HtmlBody;
        ids.insert(part->ContentID);
    }
    // A set drops duplicates, so a size of 2 means that the two parts have different IDs.
    EXPECT_EQ(ids.size(), 2u);
    EXPECT_EQ(m.HtmlBody.find(src), std::string::npos);
    EXPECT_TRUE(fs::exists(temp / "logo.gif"));

    // The record carries the new Message-ID and text; the date is the clock's.
    EXPECT_EQ(m.MessageID.size(), 32u);
    EXPECT_EQ(back->MessageIdText, m.MessageID);
    EXPECT_DOUBLE_EQ(back->Date, july15Noon);
    EXPECT_EQ(back->Subject, "Prova");
    EXPECT_EQ(back->Recipients.Count(), 2u);
}

TEST_F(OutgoingMail, RemoteImagesStayInTheHtml)
{
    const AnsiString html = "<img src=\"http://example.it/a.gif\"><img src=\"https://example.it/b.gif\">";
    TBFSMsg m = draft(html);
    BFSMsgToIdMessage(idMsg, nullptr, 0, m, warning, false, context);
    EXPECT_EQ(warning, "");
    // The HTML must come back byte for byte, with no part added and no warning given.
    EXPECT_EQ(m.HtmlBody, html);
    EXPECT_TRUE(attachments(*readBack(m)).empty());
}

TEST_F(OutgoingMail, AMissingImageGivesTheWarning)
{
    TBFSMsg m = draft("<img src=\"" + ansi(temp / "sparita.gif") + "\">");
    BFSMsgToIdMessage(idMsg, nullptr, 0, m, warning, false, context);
    EXPECT_EQ(warning,
              "ATTENZIONE: una o più delle immagini contenute nel messaggio non sono disponibili.\r\n(Se però il "
              "contenuto proviene da un'operazione di copia e incolla con un altro messaggio allora per rendere le "
              "immagini disponibili è sufficiente mantenere la griglia posizionata sul messaggio di origine dopo "
              "averlo copiato dalla finestra principale negli Appunti di Windows.)");
    EXPECT_TRUE(attachments(*readBack(m)).empty());
    // A missing image does not stop the build: the message is still written, and the warning tells
    // the user.
    EXPECT_FALSE(m.Msg.empty());
}

TEST_F(OutgoingMail, LocalFilesOutsideOurFoldersAreNotMailed)
{
    const fs::path secret = home.root() / "chiave_privata";
    writeFile(secret, "SEGRETO");
    // The link lies in the accepted temp folder but leads outside it, so the place of the real
    // file must decide, not that of the link. Both references are refused with the same warning as
    // a missing image.
    fs::create_symlink(secret, temp / "link.gif");
    TBFSMsg m = draft("<img src=\"file://" + ansi(secret) + "\"><img src=\"" + ansi(temp / "link.gif") + "\">");
    BFSMsgToIdMessage(idMsg, nullptr, 0, m, warning, false, context);
    EXPECT_EQ(warning, MissingImagesWarning());
    EXPECT_TRUE(attachments(*readBack(m)).empty());
    EXPECT_EQ(m.Msg.find("U0VHUkVUTw"), std::string::npos);  // "SEGRETO" in base64

    // The same file inserted by the user while composing travels.
    context.InsertedImages = {secret};
    // A new draft is made because the earlier call has already worked on the old record. Listing
    // the path in InsertedImages is what lets the file through this time.
    m = draft("<img src=\"file://" + ansi(secret) + "\">");
    BFSMsgToIdMessage(idMsg, nullptr, 0, m, warning, false, context);
    EXPECT_EQ(warning, "");
    const auto back = readBack(m);
    const auto parts = attachments(*back);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0]->DataStream.Bytes(), "SEGRETO");
    // The file name has no extension to take a type from, so the generic image type is expected.
    EXPECT_EQ(parts[0]->ContentType(), "image/image");
}

TEST_F(OutgoingMail, EscapedAndAccentedFileUrls)
{
    const fs::path image = temp / orv::text::win1252ToUtf8("img è&1.gif");
    writeFile(image, "GIF-accento");
    const AnsiString folder = ansi(temp);
    struct Case {
        const char* charSet;
        AnsiString reference;
    };
    // The charset decides how percent escapes are read: è is the two bytes %C3%A8 in UTF-8 and the
    // single byte %E8 when no charset is given. The last case has a raw è, a bare ampersand and an
    // upper case scheme. All three must lead to the same file.
    for (const Case& c : {Case{"UTF-8", "file://" + folder + "/img%20%C3%A8&amp;1.gif"},
                          Case{"", "file://" + folder + "/img%20%E8&amp;1.gif"},
                          Case{"ISO-8859-1", "FILE://" + folder + "/img è&1.gif"}}) {
        TBFSMsg m = draft("<img src=\"" + c.reference + "\">");
        m.CharSet = c.charSet;
        BFSMsgToIdMessage(idMsg, nullptr, 0, m, warning, false, context);
        EXPECT_EQ(warning, "") << c.reference;
        const auto back = readBack(m);
        const auto parts = attachments(*back);
        ASSERT_EQ(parts.size(), 1u) << c.reference;
        EXPECT_EQ(parts[0]->DataStream.Bytes(), "GIF-accento");
    }
}

// --- Headers ---------------------------------------------------------------------------------------

struct NotifyCase {
    const char* name;
    const char* confermaLettura;
    bool hardNotify;
    bool receipt;
};

class OutgoingNotification : public OutgoingMail, public ::testing::WithParamInterface<NotifyCase> {};

TEST_P(OutgoingNotification, ReadReceiptAndHardNotification)
{
    const NotifyCase& c = GetParam();
    TBFSMsg m = draft("");
    m.ConfermaLettura = c.confermaLettura;
    m.Priority = "B";
    BFSMsgToIdMessage(idMsg, nullptr, 0, m, warning, c.hardNotify, context);
    // Each search result is compared with the expected flag, so a header that should be absent is
    // checked as well. A hard notification asks for the receipt even when ConfermaLettura is
    // blank.
    EXPECT_EQ(m.Msg.find("Disposition-Notification-To: \"Anna\" <anna@example.it>") != std::string::npos, c.receipt) << m.Msg;
    EXPECT_EQ(m.Msg.find("\r\nX-OV-HardNotification: S\r\n") != std::string::npos, c.hardNotify) << m.Msg;
    // Priority "B" is written as 5, the lowest value of this header.
    EXPECT_NE(m.Msg.find("X-Priority: 5"), std::string::npos);
    // Without HTML only the plain text goes.
    EXPECT_EQ(m.Msg.find("text/html"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Flags, OutgoingNotification,
                         ::testing::Values(NotifyCase{"nothing", " ", false, false},
                                           NotifyCase{"receipt_asked", "C", false, true},
                                           NotifyCase{"hard_notification", " ", true, true},
                                           NotifyCase{"both", "C", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Attachments -----------------------------------------------------------------------------------

TEST_F(OutgoingMail, AttachmentsFromDiskAndFromTheSourceMessage)
{
    const fs::path onDisk = home.root() / "preventivo.txt";
    writeFile(onDisk, "righe del preventivo");
    TIdMessage source;
    ASSERT_TRUE(IdMessageFromText(source, received));

    TBFSMsg m = draft("");
    // An entry with a path is read from disk; one with an empty path is taken from the source
    // message. The sizes match the contents: 20 bytes of text and 15 of PDF.
    m.AttachList = {{ansi(onDisk), "preventivo.txt", 20, -1, false}, {"", "offerta.pdf", 15, 0, false}};
    BFSMsgToIdMessage(idMsg, &source, 0, m, warning, false, context);

    const auto back = readBack(m);
    const auto parts = attachments(*back);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0]->FileName, "preventivo.txt");
    EXPECT_EQ(parts[0]->DataStream.Bytes(), "righe del preventivo");
    EXPECT_EQ(parts[1]->FileName, "offerta.pdf");
    EXPECT_EQ(parts[1]->DataStream.Bytes(), "%PDF-1.4\n%%EOF\n");
    EXPECT_TRUE(fs::exists(onDisk));
    // The date is the source's.
    EXPECT_DOUBLE_EQ(back->Date, source.Date);
}

TEST_F(OutgoingMail, APartWithoutSourceIsAnInternalError)
{
    TBFSMsg m = draft("");
    m.AttachList = {{"", "offerta.pdf", 15, 0, false}};
    try {
        BFSMsgToIdMessage(idMsg, nullptr, 0, m, warning, false, context);
        // Reached only if nothing was thrown, in which case the test must fail.
        FAIL() << "no error";
    } catch (const EOrvanto& e) {
        EXPECT_NE(std::string(e.what()).find("BFSMsgToIdMessage"), std::string::npos) << e.what();
    }
}

TEST_F(OutgoingMail, AttachmentsOfAStoredMessage)
{
    orv::test::TestDatabase db;
    const auto conn = orv::test::connectClient(db);
    context.Conn = conn.get();
    // The raw mail goes into an SQL literal, so it is escaped first. Message 5 then points to it
    // through IDMsgBlob 3.
    db.exec("INSERT INTO MsgBlob (ID, Msg) VALUES (3, '" + EscapeSqlText(received) + "')");
    db.exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, IDMsgBlob) VALUES (5, 1, 'P', 3)");

    TBFSMsg m = draft("");
    m.AttachList = {{"", "offerta.pdf", 15, 0, false}};
    // No source message is passed; the number 5 lets the build load the attachment through
    // context.Conn.
    BFSMsgToIdMessage(idMsg, nullptr, 5, m, warning, false, context);
    const auto first = readBack(m);
    auto parts = attachments(*first);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0]->DataStream.Bytes(), "%PDF-1.4\n%%EOF\n");

    // Sent again: the stored attachments travel, dated by the database server.
    TBFSMsg again = draft("");
    again.AttachList = m.AttachList;
    BFSMsgToIdMessageStored(idMsg, again, 5, false, warning, context);
    const auto back = readBack(again);
    parts = attachments(*back);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0]->FileName, "offerta.pdf");
    TDateTime serverNow = 0;
    ASSERT_TRUE(ParseSqlDateTime(db.scalar("SELECT NOW()"), serverNow));
    // The difference is in days, so 86400 turns it into seconds. The test clock stands still in
    // July 2024, so a date within five seconds of NOW() must come from the server.
    EXPECT_LT(std::fabs(back->Date - serverNow) * 86400.0, 5.0);

    // A message that cannot be read builds nothing.
    TBFSMsg none = draft("");
    // No row has the number 99: the text stays empty, and no warning is left either.
    BFSMsgToIdMessageStored(idMsg, none, 99, false, warning, context);
    EXPECT_EQ(none.Msg, "");
    EXPECT_EQ(warning, "");
}

} // namespace
