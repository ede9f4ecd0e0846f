/*
 * Checks how a mail template is edited and stored: EditTemplateBody hands the old text to an
 * editor, here a double with a prepared answer, and turns the result into a complete MIME message.
 * The tests parse that text again with IdMessageFromText or DecodeMailBody and look at recipients,
 * subject, bodies and images. The double has to exist before EditTemplateBody is called, and
 * without an answer it acts as a cancelled editor.
 */
#include "TemplateEditorDouble.h"

#include "BFSMsg.h"
#include "EMailTemplates.h"
#include "IdMessage.h"
#include "IdMessageClient.h"
#include "MailBodies.h"
#include "MessageBoxRecorder.h"
#include "TempHome.h"
#include "TemplateBody.h"
#include "Win1252.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using orv::test::MessageBoxRecorder;

// The blanks around the addresses are deliberate, as the stored ones are expected without them.
// The subject is handed over in UTF-8, while the parsed message is compared in the program's own
// encoding.
TTemplateEditorResult typed(const AnsiString& html)
{
    TTemplateEditorResult r;
    r.To = "  mario@example.it ";
    r.Cc = " anna@example.it";
    r.SubjectUtf8 = orv::text::win1252ToUtf8("Offerta è pronta");
    r.HtmlBody = html;
    r.TextBody = "Buongiorno";
    r.CharSet = "ISO-8859-1";
    return r;
}

// The HTML text part of a template.
AnsiString htmlPart(const TIdMessage& msg)
{
    // Returns the first text part containing "<HTML>" in capitals, or an empty string. The kind is
    // tested before the cast, which would be invalid for an attachment.
    for (std::size_t i = 0; i < msg.Parts.Count(); ++i)
        if (msg.Parts[i].PartKind() == TIdMessagePart::Kind::Text &&
            static_cast<const TIdText&>(msg.Parts[i]).Text().find("<HTML>") != AnsiString::npos)
            return static_cast<const TIdText&>(msg.Parts[i]).Text();
    return {};
}

TEST(TemplateBody, NewMessageTemplateTakesRecipientsSubjectAndBodies)
{
    TemplateEditorDouble editor;
    // The cursor marker has to survive with its escaped brackets, and "a=b" contains the character
    // that quoted-printable uses as its escape, so both would show a faulty round trip.
    editor.answer = typed("<HTML><BODY>Buongiorno @@&lt;CURSORE&gt;@@ a=b</BODY></HTML>");
    AnsiString text = "<P>vecchio</P>";
    ASSERT_TRUE(EditTemplateBody("Offerta", text, TemplateNewMsg, nullptr));

    ASSERT_EQ(editor.calls.size(), 1u);
    EXPECT_EQ(editor.calls[0].caption, "Modello per \"Nuovo messaggio\": Offerta");
    EXPECT_EQ(editor.calls[0].rawBody, orv::templates::TemplateEditorSource("<P>vecchio</P>"));

    TIdMessage msg;
    ASSERT_TRUE(IdMessageFromText(msg, text));
    EXPECT_EQ(msg.Recipients.EMailAddresses(), "mario@example.it");
    EXPECT_EQ(msg.CCList.EMailAddresses(), "anna@example.it");
    EXPECT_EQ(msg.Subject, "Offerta è pronta");
    EXPECT_NE(htmlPart(msg).find("Buongiorno @@&lt;CURSORE&gt;@@ a=b"), AnsiString::npos) << htmlPart(msg);
    EXPECT_NE(text.find("multipart/alternative"), AnsiString::npos);
}

TEST(TemplateBody, ReplyTemplateKeepsNoRecipientsOrSubject)
{
    TemplateEditorDouble editor;
    editor.answer = typed("<HTML><BODY>Risposta</BODY></HTML>");
    // The prepared answer still supplies addresses and a subject; a reply template must drop them,
    // since a reply gets its own.
    AnsiString text = DefaultTemplateBody(TemplateReply);
    ASSERT_TRUE(EditTemplateBody("", text, TemplateReply, nullptr));
    EXPECT_EQ(editor.calls[0].caption, "Modello per \"Rispondi\"");

    TIdMessage msg;
    ASSERT_TRUE(IdMessageFromText(msg, text));
    EXPECT_EQ(msg.Recipients.Count(), 0u);
    EXPECT_EQ(msg.Subject, "");
    EXPECT_NE(htmlPart(msg).find("Risposta"), AnsiString::npos);
}

TEST(TemplateBody, CancelOrNoEditorKeepsTheText)
{
    AnsiString text = "<P>vecchio</P>";
    // No double exists yet, so this is the case without an editor; the next call has one that
    // gives no answer. The single recorded call belongs to the second.
    EXPECT_FALSE(EditTemplateBody("Offerta", text, TemplateNewMsg, nullptr));
    TemplateEditorDouble editor;
    EXPECT_FALSE(EditTemplateBody("Offerta", text, TemplateNewMsg, nullptr));
    EXPECT_EQ(editor.calls.size(), 1u);
    EXPECT_EQ(text, "<P>vecchio</P>");
}

TEST(TemplateBody, InsertedImagesTravelWithTheTemplate)
{
    MessageBoxRecorder boxes;
    orv::test::TempHome home;
    const std::filesystem::path image = home.root() / "logo.png";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the editor's result is processed.
    std::ofstream(image, std::ios::binary) << "\x89PNG\r\n\x1a\n";
    TemplateEditorDouble editor;
    editor.answer = typed("<HTML><BODY><IMG src=\"file://" + image.string() + "\"></BODY></HTML>");
    editor.answer->InsertedImages.push_back(image);
    AnsiString text;
    ASSERT_TRUE(EditTemplateBody("Logo", text, TemplateForward, nullptr));
    EXPECT_EQ(boxes.count(), 0u);

    TIdMessage msg;
    ASSERT_TRUE(IdMessageFromText(msg, text));
    bool attached = false;
    // An attachment counts only with a Content-ID, because the "cid:" reference in the HTML needs
    // it to find the image.
    for (std::size_t i = 0; i < msg.Parts.Count(); ++i)
        attached = attached || (msg.Parts[i].PartKind() == TIdMessagePart::Kind::Attachment &&
                                !static_cast<const TIdAttachment&>(msg.Parts[i]).ContentID.empty());
    EXPECT_TRUE(attached) << text;
    EXPECT_NE(htmlPart(msg).find("cid:"), AnsiString::npos);
}

// A template written as plain text is stored as a whole message still, so that preparing a message
// and editing the template again both take it for a stored template and find its text.
TEST(TemplateBody, PlainTextTemplateStaysAStoredTemplate)
{
    TemplateEditorDouble editor;
    editor.answer = typed("");
    editor.answer->TextBody = "Salve,\r\n@@<CURSORE>@@\r\n\r\nStudio Rossi";
    AnsiString text = DefaultTemplateBody(TemplateReply);
    ASSERT_TRUE(EditTemplateBody("", text, TemplateReply, nullptr));

    EXPECT_NE(text.find("multipart/alternative"), AnsiString::npos) << text;
    // A stored template is returned unchanged, which shows that the text is recognised as one and
    // not wrapped again.
    EXPECT_EQ(orv::templates::TemplateEditorSource(text), text);
    TBFSMsg stored;
    stored.MsgRawBody = text;
    TIdMessage scratch;
    AnsiString tidyError;
    DecodeMailBody(scratch, stored, tidyError);
    EXPECT_EQ(stored.HtmlBody, "");
    // Storing adds a final line break that was not in the typed text.
    EXPECT_EQ(stored.TextBody, "Salve,\r\n@@<CURSORE>@@\r\n\r\nStudio Rossi\r\n");
}

TEST(TemplateBody, MissingImageIsReported)
{
    MessageBoxRecorder boxes;
    TemplateEditorDouble editor;
    editor.answer = typed("<HTML><BODY><IMG src=\"file:///nessuna/cartella/logo.png\"></BODY></HTML>");
    AnsiString text;
    // The call succeeds despite the missing file: the template is stored and the user is warned.
    // InsertedImages is empty here, so the file is noticed through the HTML alone.
    ASSERT_TRUE(EditTemplateBody("Logo", text, TemplateForward, nullptr));
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.shown()[0].flags, MsgBoxFlags::Warning);
    EXPECT_EQ(boxes.lastText().substr(0, 11), "ATTENZIONE:");
    EXPECT_FALSE(text.empty());
}

} // namespace
