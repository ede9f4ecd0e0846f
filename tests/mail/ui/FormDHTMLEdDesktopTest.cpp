// The e-mail editor with its real HTML control (Qt WebEngine), as a user drives it: typing, saving,
// sending, replying and forwarding, leaving it idle and closing it while its page works. These
// cases also run on a real X server (tests named *.x11), where the page answers on its own time.

#include "FormDHTMLEd.h"

#include "AppInfo.h"
#include "BXOVEdit.h"
#include "BXTntEdit.h"
#include "DialogChecks.h"
#include "FolderOffice.h"
#include "HtmlDocCharsets.h"
#include "HtmlEditControl.h"
#include "IdMessage.h"
#include "LocalSettings.h"
#include "MailBodies.h"
#include "MailText.h"
#include "MessageBoxRecorder.h"
#include "MessageStore.h"
#include "MySqlLayer.h"
#include "Paths.h"
#include "RealEditorPage.h"
#include "ServerFixture.h"
#include "TempHome.h"
#include "TextChars.h"
#include "TextQt.h"
#include "WebEngineHtmlEditControl.h"

#include <QAction>
#include <QBuffer>
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <vector>

using namespace orv::test::maildialogs;
using orv::htmledit::WebEngineHtmlEditControl;
using orv::test::waitUntil;

namespace {

const QString TypedParagraph = QStringLiteral("Gentile cliente, la fattura di marzo e pronta.");

// A received plain message and a received HTML one (with its plain alternative), as a mail server
// delivers them.
const std::string ReceivedPlain = orv::test::mail({
    "From: Anna <anna@esempio.it>",
    "To: rossi@studio.it",
    "Subject: Preventivo",
    "Date: Tue, 05 Mar 2024 10:20:00 +0100",
    "MIME-Version: 1.0",
    "Content-Type: text/plain; charset=windows-1252",
    "",
    "Buongiorno,",
    "in allegato il preventivo richiesto.",
});
const std::string ReceivedHtml = orv::test::mail({
    "From: Luca <luca@esempio.it>",
    "To: rossi@studio.it",
    "Subject: Offerta",
    "Date: Tue, 05 Mar 2024 11:00:00 +0100",
    "MIME-Version: 1.0",
    "Content-Type: multipart/alternative; boundary=\"b1\"",
    "",
    "--b1",
    "Content-Type: text/plain; charset=utf-8",
    "",
    "Offerta valida fino a marzo.",
    "--b1",
    "Content-Type: text/html; charset=utf-8",
    "",
    "<html><body><p>Offerta <b>valida</b> fino a marzo.</p></body></html>",
    "--b1--",
});

// A template stored as a whole message, as the office's accounts have them.
const char* const OfficeTemplate =
    "Content-Type: multipart/alternative; boundary=\"=_t1\"\r\nMIME-Version: 1.0\r\n\r\n"
    "--=_t1\r\nContent-Type: text/html;\r\n\r\n"
    "<HTML><BODY><DIV>@@&lt;CURSORE&gt;@@</DIV><DIV>&nbsp;</DIV><DIV>Studio Rossi</DIV></BODY></HTML>\r\n"
    "--=_t1--\r\n";

enum class BodyFormat { Html, Plain };

// How long a window is left alone: long enough on a real display for the page's own timing to
// show (it ended the program within seconds there), shorter offscreen.
std::chrono::milliseconds idlePeriod()
{
    using namespace std::chrono_literals;
    return QGuiApplication::platformName() == u"xcb" ? 30s : 3s;
}

// Keeps the event loop running for `period` with nobody touching the window.
void stayIdle(std::chrono::milliseconds period)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < period.count())
        QTest::qWait(50);
}

class EditorOnDesktop : public ServerFixture {
protected:
    void SetUp() override
    {
        orv::test::fillFolderOffice(db);
        // The default templates an office's accounts start with: the caret's place, a signature,
        // and for answers the quoted original below.
        orv::test::insertOfficeTemplates(db, OfficeTemplate);
        SharedMySQLClientSlot() = orv::test::connectClient(db);
        orv::test::useRealEditorPage();
        InitIniFileName();
        SetEditorStartMode(TEditorStart::Normal);
        FatalErrorShown = false;
        m_savedFormat = ParametriLocali.EmailTextFormatPlain;
    }
    void TearDown() override
    {
        EXPECT_FALSE(FatalErrorShown) << "an editor command reached the fatal handler";
        FatalErrorShown = false;
        ParametriLocali.EmailTextFormatPlain = m_savedFormat;
        TFrmDHTMLEd::MakeHtmlControl = nullptr;
        SharedMySQLClientSlot().reset();
    }

    static WebEngineHtmlEditControl& page(TFrmDHTMLEd& w) { return static_cast<WebEngineHtmlEditControl&>(*w.DHTMLEdit1); }

    // A new e-mail of account 1 (outbox 13) in `format`, shown and active.
    std::unique_ptr<TFrmDHTMLEd> composeIn(BodyFormat format)
    {
        ParametriLocali.EmailTextFormatPlain = format == BodyFormat::Plain;
        TBFSMsg msg;
        msg.ID = -1;
        msg.IDAccount = 1;
        auto w = std::make_unique<TFrmDHTMLEd>(0, 13, msg, 0, 0, nullptr, 1, true, nullptr);
        showActive(*w);
        return w;
    }

    // Types `text` into the body as keys, and waits until the page shows it.
    static void typeIntoBody(TFrmDHTMLEd& w, const QString& text)
    {
        WebEngineHtmlEditControl& control = page(w);
        ASSERT_TRUE(waitUntil([&] { return control.inputWidget() != nullptr; }));
        w.DHTMLEdit1->setFocus();
        control.inputWidget()->setFocus();
        QTest::keyClicks(control.inputWidget(), text);
        ASSERT_TRUE(waitUntil([&] { return control.bodyText().contains(text); })) << control.bodyText().toStdString();
    }

    // The stored message `id` as the list gives it to an editor.
    TBFSMsg storedMail(std::int32_t id)
    {
        TBFSMsg msg;
        msg.ID = id;
        msg.MsgTipo = "P";
        msg.IDAccount = 1;
        msg.Msg = ReadMailText(SharedMySQLClient(), id);
        return msg;
    }

    // The texts of the stored message `id`, decoded as a reader does.
    TBFSMsg decodedMail(std::int32_t id)
    {
        TBFSMsg msg = storedMail(id);
        TIdMessage idMsg;
        AnsiString tidyError;
        DecodeMailBody(idMsg, msg, tidyError);
        return msg;
    }

    static TBFSMsg receivedRecord(const std::string& mime, const char* subject)
    {
        TBFSMsg msg;
        msg.ID = 500;
        msg.MsgTipo = "P";
        msg.IDAccount = 1;
        msg.Msg = mime;
        msg.MsgFrom = "anna@esempio.it";
        msg.MsgTo = "rossi@studio.it";
        msg.MsgSubject = subject;
        msg.DTRxTx = "05-03-2024 10:20:00";
        return msg;
    }

    orv::test::TempHome home;
    orv::test::MessageBoxRecorder boxes;

private:
    bool m_savedFormat = false;
};

class EditorFormats : public EditorOnDesktop, public ::testing::WithParamInterface<BodyFormat> {};

std::string formatName(const ::testing::TestParamInfo<BodyFormat>& info)
{
    return info.param == BodyFormat::Html ? "html" : "plain";
}

TEST_P(EditorFormats, ANewMessageLeftIdleStaysOpenAndQuiet)
{
    auto w = composeIn(GetParam());
    stayIdle(idlePeriod());
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(boxes.textsUtf8().empty()) << boxes.textsUtf8().front();
    EXPECT_EQ(w->mnvcFormatText->isChecked(), GetParam() == BodyFormat::Plain);
}

TEST_P(EditorFormats, TypedTextIsSavedInOrderAndComesBackOnReopening)
{
    auto w = composeIn(GetParam());
    w->edTo->SetText(QStringLiteral("Mario Verdi <mario@esterno.it>"));
    w->edSubject->setText(QStringLiteral("Fattura"));
    typeIntoBody(*w, TypedParagraph);
    w->mnvcFileSave->trigger();
    ASSERT_TRUE(boxes.textsUtf8().empty()) << boxes.textsUtf8().front();
    ASSERT_GT(w->EditMsg.ID, 0);
    const std::int32_t id = w->EditMsg.ID;
    w->CloseWith(TFrmDHTMLEd::mrCancel);
    ASSERT_FALSE(w->isVisible());

    const TBFSMsg stored = decodedMail(id);
    const AnsiString typed = orv::text::toWin1252(TypedParagraph);
    EXPECT_NE(stored.TextBody.find(typed), std::string::npos) << stored.TextBody;
    if (GetParam() == BodyFormat::Html) {
        EXPECT_NE(stored.HtmlBody.find("fattura di marzo"), std::string::npos) << stored.HtmlBody;
    }
    EXPECT_EQ(db.scalar("SELECT CONCAT_WS('|', MsgTo, MsgSubject) FROM Messaggi WHERE ID = " + std::to_string(id)),
              "Mario Verdi <mario@esterno.it>|Fattura");

    TBFSMsg source = storedMail(id);
    TFrmDHTMLEd reopened(1, 13, source, 0, id, &source, 0, true, nullptr);
    showActive(reopened);
    EXPECT_TRUE(reopened.DHTMLEdit1->bodyText().contains(TypedParagraph)) << reopened.DHTMLEdit1->bodyText().toStdString();
    EXPECT_EQ(reopened.edSubject->text(), QStringLiteral("Fattura"));
    stayIdle(std::chrono::milliseconds(500));
    EXPECT_FALSE(reopened.DHTMLEdit1->isDirty());
    reopened.CloseWith(TFrmDHTMLEd::mrCancel);
    EXPECT_FALSE(reopened.isVisible());
}

TEST_P(EditorFormats, SendNowStoresTheTypedBodyReadyForTheServer)
{
    auto w = composeIn(GetParam());
    w->edTo->SetText(QStringLiteral("mario@esterno.it"));
    w->edSubject->setText(QStringLiteral("Conferma"));
    typeIntoBody(*w, TypedParagraph);
    w->mnvcFileSend->trigger();
    EXPECT_TRUE(boxes.textsUtf8().empty()) << boxes.textsUtf8().front();
    ASSERT_FALSE(w->isVisible());
    EXPECT_EQ(w->ModalResult, TFrmDHTMLEd::mrOk);
    const std::int32_t id = w->EditMsg.ID;
    EXPECT_EQ(db.scalar("SELECT CONCAT_WS('|', IDCartella, InElaborazione) FROM Messaggi WHERE ID = " + std::to_string(id)),
              "13|");
    // The text went to the server's store of message texts.
    EXPECT_FALSE(sim.requests("UPLOAD_FILE").empty());
    EXPECT_NE(decodedMail(id).TextBody.find(orv::text::toWin1252(TypedParagraph)), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Formats, EditorFormats, ::testing::Values(BodyFormat::Html, BodyFormat::Plain), formatName);

struct AnswerCase {
    const char* name;
    const std::string* mime;
    int editKind;            // 2 reply, 3 reply to all, 4 forward
    const char* original;    // text of the received message that the answer carries
    bool writtenPlain;       // the user writes in plain text
};

class EditorAnswers : public EditorOnDesktop, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(EditorAnswers, TheBodyCarriesTheOriginalIntoTheStoredTextPart)
{
    const AnswerCase& c = GetParam();
    ParametriLocali.EmailTextFormatPlain = c.writtenPlain;
    TBFSMsg source = receivedRecord(*c.mime, "Oggetto ricevuto");
    TBFSMsg answer;
    answer.ID = -1;
    answer.IDAccount = 1;
    TFrmDHTMLEd w(0, 13, answer, 0, source.ID, &source, c.editKind, true, nullptr);
    showActive(w);
    ASSERT_TRUE(w.isVisible());
    EXPECT_TRUE(w.DHTMLEdit1->bodyText().contains(QString::fromLatin1(c.original)))
        << w.DHTMLEdit1->bodyText().toStdString();
    if (c.editKind == 4)
        w.edTo->SetText(QStringLiteral("mario@esterno.it"));
    typeIntoBody(w, QStringLiteral("Ecco la risposta"));
    w.mnvcFileSendLater->trigger();
    EXPECT_TRUE(boxes.textsUtf8().empty()) << boxes.textsUtf8().front();
    ASSERT_FALSE(w.isVisible());
    const TBFSMsg stored = decodedMail(w.EditMsg.ID);
    EXPECT_NE(stored.TextBody.find(c.original), std::string::npos) << stored.TextBody;
    EXPECT_NE(stored.TextBody.find("Ecco la risposta"), std::string::npos) << stored.TextBody;
}

INSTANTIATE_TEST_SUITE_P(
    Received, EditorAnswers,
    ::testing::Values(AnswerCase{"reply_plain", &ReceivedPlain, 2, "in allegato il preventivo richiesto.", false},
                      AnswerCase{"reply_all_html", &ReceivedHtml, 3, "Offerta valida fino a marzo.", false},
                      AnswerCase{"forward_plain", &ReceivedPlain, 4, "in allegato il preventivo richiesto.", false},
                      AnswerCase{"forward_html", &ReceivedHtml, 4, "Offerta valida fino a marzo.", false},
                      AnswerCase{"reply_plain_written_plain", &ReceivedPlain, 2, "in allegato il preventivo richiesto.", true},
                      AnswerCase{"forward_html_written_plain", &ReceivedHtml, 4, "Offerta valida fino a marzo.", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A received HTML mail of about `megabytes` MB: a flat page of paragraphs, or a list whose items
// are never closed, each ending in a paragraph the answer must carry.
enum class LargeShape { FlatPage, ImpliedListItems };

std::string largeReceivedHtml(LargeShape shape, std::size_t megabytes)
{
    const std::size_t size = megabytes << 20;
    std::string html = "<html><body>";
    html.reserve(size + 4096);
    if (shape == LargeShape::FlatPage) {
        const std::string piece = "<p style=\"margin:0\">Gentile cliente, <b>le</b> scriviamo per <i>confermare</i> "
                                  "l'<a href=\"https://esempio.it/ordine\">ordine</a> del 12/03.</p>\r\n";
        while (html.size() < size)
            html += piece;
    } else {
        html += "<ul>";
        while (html.size() < size)
            html += "<li>x<li>x<li>x<li>x<li>x<li>x<li>x<li>x<li>x<li>x\r\n";
        html += "</ul>";
    }
    html += "<p>Fine del messaggio ricevuto.</p></body></html>";
    return orv::test::mail({
               "From: Luca <luca@esempio.it>",
               "To: rossi@studio.it",
               "Subject: Notiziario",
               "Date: Tue, 05 Mar 2024 11:00:00 +0100",
               "MIME-Version: 1.0",
               "Content-Type: text/html; charset=utf-8",
               "",
           })
        + html + "\r\n";
}

struct LargeAnswerCase {
    const char* name;
    LargeShape shape;
    std::size_t megabytes;
    int editKind;   // 2 reply, 4 forward
    bool cut;       // quoted as a text of more lines than a quote keeps
};

class EditorAnswersToLargeBodies : public EditorOnDesktop, public ::testing::WithParamInterface<LargeAnswerCase> {
protected:
    void SetUp() override
    {
        EditorOnDesktop::SetUp();
        // The page as the program makes it, with its own waits: a page slower than they allow for
        // its document fails the answer as it would for the user.
        TFrmDHTMLEd::MakeHtmlControl = [](QWidget* parent) { return new WebEngineHtmlEditControl(parent); };
    }
};

// A reply or forward to a large received mail opens with its quote, whether the quote keeps the
// mail's markup or is its text; a text longer than a quote keeps ends in the line that says so.
TEST_P(EditorAnswersToLargeBodies, OpenWithTheQuote)
{
    const LargeAnswerCase& c = GetParam();
    TBFSMsg source = receivedRecord(largeReceivedHtml(c.shape, c.megabytes), "Notiziario");
    TBFSMsg answer;
    answer.ID = -1;
    answer.IDAccount = 1;
    TFrmDHTMLEd w(0, 13, answer, 0, source.ID, &source, c.editKind, true, nullptr);
    ASSERT_FALSE(w.Aborted) << (boxes.textsUtf8().empty() ? std::string() : boxes.textsUtf8().front());
    showActive(w);
    ASSERT_TRUE(w.isVisible());
    EXPECT_TRUE(boxes.textsUtf8().empty()) << boxes.textsUtf8().front();
    // A reply has its recipient, a forward asks for one first.
    EXPECT_TRUE(passesWindowCheck(w, {.firstFocus = QString::fromLatin1(c.editKind == 4 ? "edTo" : "DHTMLEdit1")}));
    const QString shown = w.DHTMLEdit1->bodyText();
    EXPECT_TRUE(shown.contains(QStringLiteral("Subject: Notiziario"))) << shown.left(300).toStdString();
    const QString end = c.cut ? QStringLiteral("[Testo citato troncato a 100.000 righe o 8 MB: il resto del messaggio")
                              : QStringLiteral("Fine del messaggio ricevuto.");
    EXPECT_TRUE(shown.contains(end)) << shown.right(300).toStdString();
    w.CloseWith(TFrmDHTMLEd::mrCancel);
}

INSTANTIATE_TEST_SUITE_P(
    Received, EditorAnswersToLargeBodies,
    ::testing::Values(LargeAnswerCase{"reply_flat_page_5mb", LargeShape::FlatPage, 5, 2, false},
                      LargeAnswerCase{"forward_flat_page_5mb", LargeShape::FlatPage, 5, 4, false},
                      LargeAnswerCase{"reply_flat_page_10mb", LargeShape::FlatPage, 10, 2, false},
                      LargeAnswerCase{"forward_flat_page_10mb", LargeShape::FlatPage, 10, 4, false},
                      LargeAnswerCase{"reply_implied_list_items_5mb", LargeShape::ImpliedListItems, 5, 2, true},
                      LargeAnswerCase{"forward_implied_list_items_5mb", LargeShape::ImpliedListItems, 5, 4, true},
                      LargeAnswerCase{"reply_implied_list_items_10mb", LargeShape::ImpliedListItems, 10, 2, true},
                      LargeAnswerCase{"forward_implied_list_items_10mb", LargeShape::ImpliedListItems, 10, 4, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A plain message whose paragraphs run over several lines, and an HTML one of paragraphs, as
// received.
const std::string ReceivedPlainParagraphs = orv::test::mail({
    "From: Paolo <paolo@esempio.it>",
    "To: rossi@studio.it",
    "Subject: Appuntamento",
    "Date: Thu, 10 Dec 2026 17:42:10 +0100",
    "MIME-Version: 1.0",
    "Content-Type: text/plain; charset=iso-8859-1",
    "",
    "Buonasera,",
    "",
    "vorrei fissare un appuntamento per il primo",
    "pomeriggio, per parlare della pratica",
    "per il negozio.",
    "",
    "Paolo Esposito",
});
const std::string ReceivedHtmlParagraphs = orv::test::mail({
    "From: Anna <anna@esempio.it>",
    "To: rossi@studio.it",
    "Subject: Documenti per la pratica",
    "Date: Thu, 10 Dec 2026 10:00:00 +0100",
    "MIME-Version: 1.0",
    "Content-Type: text/html; charset=utf-8",
    "",
    "<html><body><p>Buongiorno,</p><p>invio i documenti<br>per la pratica.</p><p>Cordiali saluti</p></body></html>",
});

// The lines of a text, each without its line end; nbsp and blank alike (the page writes either).
std::vector<std::string> textLines(const QString& text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QChar(0xA0), QLatin1Char(' '));
    std::vector<std::string> lines;
    for (const QString& line : t.split(QLatin1Char('\n')))
        lines.push_back(line.trimmed().toStdString());
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    // The empty lines above the caret's line are the template's: the text from its first line on
    // is what matters.
    lines.erase(lines.begin(), std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return !l.empty(); }));
    return lines;
}

struct PlainAnswerCase {
    const char* name;
    const std::string* mime;
    int editKind;
    std::vector<std::string> quoted;   // the original's lines as the answer carries them, in order
    bool switchedToHtml = false;       // the user turns the answer into HTML before sending it
};

class EditorPlainAnswers : public EditorOnDesktop, public ::testing::WithParamInterface<PlainAnswerCase> {};

// Written as plain text with the office's template (a two-line signature), an answer shows in its
// window what it stores: every line of the original after ">" (as it is in a forward), its blank
// lines, and the signature on two lines; also once turned into HTML.
TEST_P(EditorPlainAnswers, TheWindowShowsWhatIsStored)
{
    const PlainAnswerCase& c = GetParam();
    db.exec("UPDATE EMailTemplates SET Template = '"
            "Content-Type: multipart/alternative; boundary=\"=_t2\"\r\nMIME-Version: 1.0\r\n\r\n"
            "--=_t2\r\nContent-Type: text/html;\r\n\r\n"
            "<HTML><BODY><DIV><DIV>@@&lt;CURSORE&gt;@@</DIV><DIV>&nbsp;</DIV><DIV>Studio Rossi</DIV>"
            "<A href=\"mailto:rossi@studio.it\">rossi@studio.it</A></DIV></BODY></HTML>\r\n--=_t2--\r\n' WHERE IDAccount = 1");
    ParametriLocali.EmailTextFormatPlain = true;
    TBFSMsg source = receivedRecord(*c.mime, "Oggetto ricevuto");
    TBFSMsg answer;
    answer.ID = -1;
    answer.IDAccount = 1;
    TFrmDHTMLEd w(0, 13, answer, 0, source.ID, &source, c.editKind, true, nullptr);
    showActive(w);
    ASSERT_TRUE(w.isVisible());
    ASSERT_TRUE(w.mnvcFormatText->isChecked());
    if (c.switchedToHtml) {
        w.ApplyTextFormat(true, false);
        ASSERT_TRUE(w.mnvcFormatHTML->isChecked());
    }
    // What the page shows, line for line.
    const std::vector<std::string> shown = textLines(w.DHTMLEdit1->bodyText());
    if (c.editKind == 4)
        w.edTo->SetText(QStringLiteral("mario@esterno.it"));
    w.mnvcFileSendLater->trigger();
    EXPECT_TRUE(boxes.textsUtf8().empty()) << boxes.textsUtf8().front();
    ASSERT_FALSE(w.isVisible());
    const TBFSMsg stored = decodedMail(w.EditMsg.ID);
    const std::vector<std::string> kept = textLines(CharsetToQString(stored.TextBody, stored.CharSet));

    EXPECT_EQ(shown, kept);
    const auto signature = std::find(kept.begin(), kept.end(), "Studio Rossi");
    ASSERT_NE(signature, kept.end()) << stored.TextBody;
    ASSERT_NE(signature + 1, kept.end());
    EXPECT_EQ(*(signature + 1), "rossi@studio.it");
    const std::string prefix = c.editKind == 4 ? "" : "> ";
    std::vector<std::string> expected;
    for (const std::string& line : c.quoted)
        expected.push_back(orv::chars::trim(prefix + line));
    const auto first = std::find(kept.begin(), kept.end(), expected.front());
    ASSERT_NE(first, kept.end()) << stored.TextBody;
    ASSERT_LE(expected.size(), static_cast<std::size_t>(kept.end() - first));
    EXPECT_EQ(std::vector<std::string>(first, first + static_cast<std::ptrdiff_t>(expected.size())), expected)
        << stored.TextBody;
}

INSTANTIATE_TEST_SUITE_P(
    Received, EditorPlainAnswers,
    ::testing::Values(
        PlainAnswerCase{"reply_plain", &ReceivedPlainParagraphs, 2,
                        {"Buonasera,", "", "vorrei fissare un appuntamento per il primo",
                         "pomeriggio, per parlare della pratica", "per il negozio.", "", "Paolo Esposito"}},
        PlainAnswerCase{"reply_html", &ReceivedHtmlParagraphs, 2,
                        {"Buongiorno,", "", "invio i documenti", "per la pratica.", "", "Cordiali saluti"}},
        PlainAnswerCase{"forward_html", &ReceivedHtmlParagraphs, 4,
                        {"Buongiorno,", "", "invio i documenti", "per la pratica.", "", "Cordiali saluti"}},
        PlainAnswerCase{"reply_html_switched_to_html", &ReceivedHtmlParagraphs, 2,
                        {"Buongiorno,", "", "invio i documenti", "per la pratica.", "", "Cordiali saluti"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Where the page draws the first text containing `word` (letters only; its top, in pixels); -1 when
// it shows none.
double shownTop(WebEngineHtmlEditControl& control, const QString& word)
{
    double top = -2;
    control.view()->page()->runJavaScript(
        QStringLiteral("(function (word) {"
                       "  const w = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);"
                       "  for (let n = w.nextNode(); n; n = w.nextNode()) {"
                       "    const at = n.data.replace(/\\u00a0/g, ' ').indexOf(word); if (at < 0) continue;"
                       "    const r = document.createRange(); r.setStart(n, at); r.setEnd(n, at + word.length);"
                       "    return r.getBoundingClientRect().top;"
                       "  }"
                       "  return -1; })('%1')")
            .arg(word),
        QWebEngineScript::ApplicationWorld, [&](const QVariant& value) { top = value.toDouble(); });
    EXPECT_TRUE(waitUntil([&] { return top > -2; }));
    return top;
}

// The blank lines the page shows between the list's last item and the closing line, measured on
// the page's layout: the distance between the two, in lines of the list.
int blankLinesShown(WebEngineHtmlEditControl& control)
{
    const double first = shownTop(control, QStringLiteral("uno"));
    const double last = shownTop(control, QStringLiteral("due"));
    const double closing = shownTop(control, QStringLiteral("Saluti"));
    EXPECT_GT(last, first);
    EXPECT_GT(closing, last);
    return static_cast<int>(std::lround((closing - last) / (last - first))) - 1;
}

class EditorPlainDrafts : public EditorOnDesktop, public ::testing::WithParamInterface<int> {};

// A plain draft written as users write it (a short list, Enter on empty lines, a closing line)
// stores the lines its window shows, and shows and stores the same again once reopened and saved.
TEST_P(EditorPlainDrafts, StoreTheBlankLinesTheWindowShows)
{
    const int blanks = GetParam();
    std::vector<std::string> given = {"Elenco:", "- uno", "- due"};
    given.insert(given.end(), static_cast<std::size_t>(blanks), "");
    given.emplace_back("Saluti, Mario.");

    auto w = composeIn(BodyFormat::Plain);
    ASSERT_TRUE(w->mnvcFormatText->isChecked());
    WebEngineHtmlEditControl& control = page(*w);
    ASSERT_TRUE(waitUntil([&] { return control.inputWidget() != nullptr; }));
    w->DHTMLEdit1->setFocus();
    control.inputWidget()->setFocus();
    for (std::size_t i = 0; i < given.size(); ++i) {
        if (i > 0)
            QTest::keyClick(control.inputWidget(), Qt::Key_Return);
        QTest::keyClicks(control.inputWidget(), QString::fromStdString(given[i]));
    }
    ASSERT_TRUE(waitUntil([&] { return control.bodyText().contains(QStringLiteral("Saluti, Mario.")); }))
        << control.bodyText().toStdString();
    EXPECT_EQ(blankLinesShown(control), blanks);

    w->mnvcFileSave->trigger();
    ASSERT_TRUE(boxes.textsUtf8().empty()) << boxes.textsUtf8().front();
    const std::int32_t id = w->EditMsg.ID;
    ASSERT_GT(id, 0);
    w->CloseWith(TFrmDHTMLEd::mrCancel);
    const TBFSMsg first = decodedMail(id);
    const std::vector<std::string> kept = textLines(CharsetToQString(first.TextBody, first.CharSet));
    const auto from = std::find(kept.begin(), kept.end(), given.front());
    ASSERT_NE(from, kept.end()) << first.TextBody;
    ASSERT_LE(given.size(), static_cast<std::size_t>(kept.end() - from)) << first.TextBody;
    EXPECT_EQ(std::vector<std::string>(from, from + static_cast<std::ptrdiff_t>(given.size())), given)
        << first.TextBody;

    TBFSMsg source = storedMail(id);
    TFrmDHTMLEd reopened(1, 13, source, 0, id, &source, 0, true, nullptr);
    showActive(reopened);
    ASSERT_TRUE(reopened.mnvcFormatText->isChecked());
    EXPECT_EQ(blankLinesShown(page(reopened)), blanks);
    reopened.mnvcFileSave->trigger();
    ASSERT_TRUE(boxes.textsUtf8().empty()) << boxes.textsUtf8().front();
    reopened.CloseWith(TFrmDHTMLEd::mrCancel);
    EXPECT_EQ(decodedMail(id).TextBody, first.TextBody);
}

INSTANTIATE_TEST_SUITE_P(BlankLines, EditorPlainDrafts, ::testing::Values(1, 2, 4),
                         [](const auto& info) { return std::to_string(info.param) + "_blank"; });

// Holds the page's script thread busy for `ms` milliseconds, as a page stuck on its work does.
void holdPage(WebEngineHtmlEditControl& control, int ms)
{
    control.view()->page()->runJavaScript(
        QStringLiteral("(function(){const end = Date.now() + %1; while (Date.now() < end) {} })()").arg(ms),
        QWebEngineScript::ApplicationWorld);
}

TEST_F(EditorOnDesktop, APageThatDoesNotAnswerIsAnErrorAndTheTextStaysToSaveLater)
{
    auto w = composeIn(BodyFormat::Html);
    w->edSubject->setText(QStringLiteral("Lenta"));
    typeIntoBody(*w, TypedParagraph);
    page(*w).setScriptTimeout(std::chrono::milliseconds(300));
    holdPage(page(*w), 3000);
    w->mnvcFileSave->trigger();
    ASSERT_EQ(boxes.textsUtf8().size(), 1u);
    EXPECT_EQ(boxes.lastText(), "Il testo HTML non ha risposto in tempo: operazione non eseguita.");
    EXPECT_EQ(boxes.shown().front().flags, MsgBoxFlags::Error);
    EXPECT_TRUE(w->isVisible());

    page(*w).setScriptTimeout(orv::test::patience());
    w->mnvcFileSave->trigger();
    EXPECT_EQ(boxes.count(), 1u) << boxes.lastText();
    ASSERT_GT(w->EditMsg.ID, 0);
    EXPECT_NE(decodedMail(w->EditMsg.ID).TextBody.find(orv::text::toWin1252(TypedParagraph)), std::string::npos);
    w->CloseWith(TFrmDHTMLEd::mrCancel);
}

TEST_F(EditorOnDesktop, ClosingWhileAScriptRunsClosesOnceItEnds)
{
    auto w = composeIn(BodyFormat::Html);
    typeIntoBody(*w, TypedParagraph);
    boxes.answer(MsgBoxAnswer::IDNO);
    holdPage(page(*w), 1500);
    // The window manager's close arrives while "Salva" waits for the page.
    QTimer::singleShot(100, w.get(), [&] { w->close(); });
    w->mnvcFileSave->trigger();
    EXPECT_TRUE(waitUntil([&] { return !w->isVisible(); }));
    EXPECT_EQ(boxes.count(), 0u) << boxes.lastText();
    EXPECT_GT(w->EditMsg.ID, 0);
}

TEST_F(EditorOnDesktop, ClosingWhileTheBodyLoadsClosesAfterTheLoad)
{
    TBFSMsg msg = receivedRecord(ReceivedHtml, "Offerta");
    msg.ReadOnly = true;
    TFrmDHTMLEd w(1, 12, msg, 0, msg.ID, &msg, 0, true, nullptr);
    showActive(w);
    QTimer::singleShot(0, &w, [&] { w.close(); });
    // A second load, asked for while the close is on its way.
    page(w).loadHtml(QStringLiteral("<html><body><p>Ricaricato</p></body></html>"));
    EXPECT_TRUE(waitUntil([&] { return !w.isVisible(); }));
    EXPECT_TRUE(boxes.textsUtf8().empty());
}

// A received HTML mail whose picture never comes: a FIFO in the folder the viewer may read, which
// the page waits on until someone writes into it.
class ViewerOfAPictureThatNeverComes : public EditorOnDesktop {
protected:
    void SetUp() override
    {
        EditorOnDesktop::SetUp();
        // A name of its own for every test: the page engine keeps what an address gave earlier in
        // the run, and a picture that ended empty before would not be asked for again.
        static int tests = 0;
        m_fifo = orv::paths::privateTempFolder() / ("lenta-" + std::to_string(++tests) + ".png");
        std::filesystem::remove(m_fifo);
        ASSERT_EQ(::mkfifo(m_fifo.c_str(), 0600), 0);
        TFrmDHTMLEd::LoadQuestionInterval = std::chrono::milliseconds(300);
        const std::string url = QUrl::fromLocalFile(QString::fromStdString(m_fifo.string())).toString().toStdString();
        m_msg = receivedRecord(orv::test::mail({"From: Luca <luca@esempio.it>", "To: rossi@studio.it",
                                                "Subject: Lenta", "MIME-Version: 1.0",
                                                "Content-Type: text/html; charset=utf-8", "",
                                                "<html><body><p>Immagine lenta</p><img src=\"" + url +
                                                    "\"></body></html>"}),
                               "Lenta");
        m_msg.ReadOnly = true;
    }
    void TearDown() override
    {
        // The page's reader of the FIFO, still waiting, lets go once a writer came and went.
        if (!m_released) {
            const int fd = ::open(m_fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
        }
        std::filesystem::remove(m_fifo);
        TFrmDHTMLEd::LoadQuestionInterval = std::chrono::seconds(10);
        EditorOnDesktop::TearDown();
    }

    // Writes a picture into the FIFO for the page that reads it; whether someone was reading. The
    // page's reader may let go before the picture is written: its load then ends without it.
    bool sendPicture()
    {
        const int fd = ::open(m_fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImage(4, 4, QImage::Format_RGB32).save(&buffer, "PNG");
        (void)::write(fd, png.constData(), static_cast<std::size_t>(png.size()));
        ::close(fd);
        m_released = true;
        return true;
    }

    // In front of `boxes` while it lives: once the question was answered No, the next wait is long
    // enough for the page to finish on a slow machine, so that only a load that never ends asks
    // again.
    class LongWaitAfterTheNo : public IMessageBoxHandler {
    public:
        explicit LongWaitAfterTheNo(orv::test::MessageBoxRecorder& boxes)
            : m_boxes(boxes), m_previous(orv::setMessageBoxHandler(this))
        {
        }
        ~LongWaitAfterTheNo() override { orv::setMessageBoxHandler(m_previous); }
        LongWaitAfterTheNo(const LongWaitAfterTheNo&) = delete;
        LongWaitAfterTheNo& operator=(const LongWaitAfterTheNo&) = delete;
        MsgBoxAnswer show(const AnsiString& text, MsgBoxFlags flags, QWidget* owner) override
        {
            const MsgBoxAnswer answer = m_boxes.show(text, flags, owner);
            if (answer == MsgBoxAnswer::IDNO)
                TFrmDHTMLEd::LoadQuestionInterval = std::chrono::minutes(2);
            return answer;
        }

    private:
        orv::test::MessageBoxRecorder& m_boxes;
        IMessageBoxHandler* m_previous;
    };

    TBFSMsg m_msg;

private:
    std::filesystem::path m_fifo;
    bool m_released = false;
};

const char* const LoadQuestion =
    "Caricamento del testo HTML del messaggio ancora non completato (probabile presenza di collegamenti internet "
    "non accessibili).\r\nInterrompere il caricamento e chiudere la finestra del messaggio?";

// Asked after each interval the body goes on loading; No waits one more, Yes closes the window.
TEST_F(ViewerOfAPictureThatNeverComes, TheQuestionComesAgainAfterEveryNo)
{
    boxes.answer({MsgBoxAnswer::IDNO, MsgBoxAnswer::IDNO, MsgBoxAnswer::IDYES});
    TFrmDHTMLEd w(1, 12, m_msg, 0, m_msg.ID, &m_msg, 0, true, nullptr);
    ASSERT_EQ(boxes.count(), 3u) << boxes.lastText();
    for (const auto& box : boxes.shown()) {
        EXPECT_EQ(box.text, LoadQuestion);
        EXPECT_EQ(box.flags, MsgBoxFlags::YesNo);
    }
    EXPECT_TRUE(page(w).isLoading()) << "the load was stopped before the reader said so";
    EXPECT_TRUE(w.Aborted);
    w.show();
    EXPECT_TRUE(waitUntil([&] { return !w.isVisible(); }));
    EXPECT_EQ(boxes.count(), 3u);
}

// A No, and then the picture comes (written into the FIFO as soon as the page reads it): the viewer
// opens on the whole body and asks no more. (A second question would be answered Yes.)
TEST_F(ViewerOfAPictureThatNeverComes, ABodyThatEndsAfterANoOpensTheViewer)
{
    boxes.answer({MsgBoxAnswer::IDNO, MsgBoxAnswer::IDYES});
    LongWaitAfterTheNo longerWait(boxes);
    bool sent = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!sent && boxes.count() == 1)
            sent = sendPicture();
    });
    poll.start(20);
    TFrmDHTMLEd w(1, 12, m_msg, 0, m_msg.ID, &m_msg, 0, true, nullptr);
    poll.stop();
    EXPECT_TRUE(sent) << "the page never read its picture";
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{LoadQuestion});
    EXPECT_EQ(boxes.unusedAnswers(), 1u);
    EXPECT_FALSE(w.Aborted);
    EXPECT_TRUE(w.DocumentLoaded);
    showActive(w);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(page(w).bodyText().trimmed(), QStringLiteral("Immagine lenta"));
    w.CloseWith(TFrmDHTMLEd::mrCancel);
}

// A right-click in the body just before the body is loaded again: the page's menu request, which
// comes while the load waits, is kept until the load has ended. The load ends complete, in time,
// and the menu then comes, asked of the new body.
TEST_F(EditorOnDesktop, AMenuAskedForAsTheBodyLoadsComesAfterTheLoad)
{
    auto w = composeIn(BodyFormat::Html);
    typeIntoBody(*w, TypedParagraph);
    WebEngineHtmlEditControl& control = page(*w);
    std::vector<bool> loadingAtMenu;
    QObject::connect(w->PopupMenuDHTMLEd, &QMenu::aboutToShow, w.get(),
                     [&] { loadingAtMenu.push_back(control.isLoading()); });
    int requests = 0;
    QWebEngineView* view = control.findChild<QWebEngineView*>();
    ASSERT_NE(view, nullptr);
    QObject::connect(view, &QWidget::customContextMenuRequested, w.get(), [&] { ++requests; });
    QTest::mouseClick(control.inputWidget(), Qt::RightButton, {}, QPoint(20, 10));
    EXPECT_TRUE(control.loadHtml(QStringLiteral("<html><body><p>Ricaricato</p></body></html>")))
        << "the load ended by its time-out";
    // Now and then the page engine drops a click that meets the new document as it comes in: no
    // request ever reaches the view, and the user clicks again.
    if (!waitUntil([&] { return requests > 0; }, std::chrono::seconds(10)))
        QTest::mouseClick(control.inputWidget(), Qt::RightButton, {}, QPoint(20, 10));
    EXPECT_TRUE(waitUntil([&] { return w->PopupMenuDHTMLEd->isVisible() && !control.isBusy(); }));
    // A click that was only late shows its menu too, after the load as well.
    EXPECT_TRUE(!loadingAtMenu.empty() && loadingAtMenu.size() <= 2u) << loadingAtMenu.size();
    for (const bool loading : loadingAtMenu)
        EXPECT_FALSE(loading);
    w->PopupMenuDHTMLEd->close();
    EXPECT_EQ(control.bodyText(), QStringLiteral("Ricaricato"));
    EXPECT_EQ(boxes.count(), 0u) << boxes.lastText();
    boxes.answer(MsgBoxAnswer::IDNO);
    w->CloseWith(TFrmDHTMLEd::mrCancel);
    EXPECT_TRUE(waitUntil([&] { return !w->isVisible(); }));
}

// The program leaving from elsewhere (the end of the session, say) while "Salva" waits for the
// page: the wait ends, nothing is stored and no box says that the page did not answer.
TEST_F(EditorOnDesktop, TheProgramLeavingWhileAScriptRunsStoresNothingAndSaysNothing)
{
    auto w = composeIn(BodyFormat::Html);
    typeIntoBody(*w, TypedParagraph);
    holdPage(page(*w), 1500);
    QTimer::singleShot(0, w.get(), [&] { w->mnvcFileSave->trigger(); });
    // The program leaves as soon as the command waits for the page.
    QTimer leave;
    QObject::connect(&leave, &QTimer::timeout, [&] {
        if (!w->DHTMLEdit1->isBusy())
            return;
        leave.stop();
        QCoreApplication::exit(0);
    });
    leave.start(1);
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    giveUp.start(orv::test::patience());
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(leave.isActive()) << "the program left while the page was waited for";
    EXPECT_EQ(boxes.count(), 0u) << boxes.lastText();
    EXPECT_LE(w->EditMsg.ID, 0) << "stored";
    EXPECT_TRUE(w->isVisible());
    boxes.answer(MsgBoxAnswer::IDNO);
    w->CloseWith(TFrmDHTMLEd::mrCancel);
    EXPECT_TRUE(waitUntil([&] { return !w->isVisible(); }));
}

// While an editor builds, its body loads in the real page. A user who presses a key or closes the
// window then must find the window whole: the body the message has, nothing asked, and a close
// that comes once the load is done.
enum class Meddling { Key, Close };

// Looks out for the editor whose body is loading, and does `what` to it once.
class MeddleDuringLoad : public QObject {
public:
    explicit MeddleDuringLoad(Meddling what) : m_what(what)
    {
        connect(&m_look, &QTimer::timeout, this, &MeddleDuringLoad::look);
        m_look.start(1);
    }
    bool done = false;

private:
    void look()
    {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* w = qobject_cast<TFrmDHTMLEd*>(top);
            if (!w || !w->DHTMLEdit1 || !w->DHTMLEdit1->isBusy())
                continue;
            m_look.stop();
            done = true;
            if (m_what == Meddling::Key) {
                QCoreApplication::postEvent(w->edSubject, new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x")));
                QCoreApplication::postEvent(w->edSubject, new QKeyEvent(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x")));
            } else {
                w->close();
            }
            return;
        }
    }
    Meddling m_what;
    QTimer m_look;
};

TEST_F(EditorOnDesktop, AKeyOrACloseDuringEveryLoadLeavesTheWindowWhole)
{
    // A draft stored earlier, opened again.
    TBFSMsg draft;
    {
        auto w = composeIn(BodyFormat::Html);
        w->edSubject->setText(QStringLiteral("Bozza"));
        typeIntoBody(*w, TypedParagraph);
        w->mnvcFileSave->trigger();
        ASSERT_GT(w->EditMsg.ID, 0);
        draft = storedMail(w->EditMsg.ID);
        w->CloseWith(TFrmDHTMLEd::mrCancel);
    }
    TBFSMsg received = receivedRecord(ReceivedHtml, "Offerta");
    TBFSMsg viewed = receivedRecord(ReceivedHtml, "Offerta");
    viewed.ReadOnly = true;
    struct LoadCase {
        const char* name;
        std::function<std::unique_ptr<TFrmDHTMLEd>()> open;
        QString body;      // what the loaded body shows
        QString subject;   // the subject the window fills in
    };
    const std::vector<LoadCase> cases = {
        {"draft", [&] { TBFSMsg m = draft; return std::make_unique<TFrmDHTMLEd>(1, 13, m, 0, m.ID, &m, 0, true, nullptr); },
         TypedParagraph, QStringLiteral("Bozza")},
        {"reply", [&] {
             TBFSMsg answer;
             answer.ID = -1;
             answer.IDAccount = 1;
             return std::make_unique<TFrmDHTMLEd>(0, 13, answer, 0, received.ID, &received, 2, true, nullptr);
         }, QStringLiteral("Offerta valida fino a marzo."), QStringLiteral("Re: Offerta")},
        {"template", [&] {
             ParametriLocali.EmailTextFormatPlain = false;
             TBFSMsg msg;
             msg.ID = -1;
             msg.IDAccount = 1;
             return std::make_unique<TFrmDHTMLEd>(0, 13, msg, 0, 0, nullptr, 1, true, nullptr);
         }, QStringLiteral("Studio Rossi"), QString()},
        {"viewer", [&] { return std::make_unique<TFrmDHTMLEd>(1, 12, viewed, 0, viewed.ID, &viewed, 0, true, nullptr); },
         QStringLiteral("Offerta valida fino a marzo."), QStringLiteral("Offerta")},
    };
    for (const LoadCase& c : cases) {
        for (const Meddling what : {Meddling::Key, Meddling::Close}) {
            SCOPED_TRACE(std::string(c.name) + (what == Meddling::Key ? " key" : " close"));
            const std::size_t boxesBefore = boxes.count();
            MeddleDuringLoad meddle(what);
            std::unique_ptr<TFrmDHTMLEd> w = c.open();
            ASSERT_TRUE(meddle.done) << "the body loaded without waiting for the page";
            QPointer<TFrmDHTMLEd> alive(w.get());
            if (what == Meddling::Close) {
                // The close waits for the load, then goes the ordinary way: nothing was changed,
                // so nothing is asked.
                EXPECT_TRUE(waitUntil([&] { return !w->DHTMLEdit1->isBusy(); }));
                stayIdle(std::chrono::milliseconds(200));
                ASSERT_TRUE(alive);
                EXPECT_FALSE(w->isVisible());
                EXPECT_EQ(boxes.count(), boxesBefore) << boxes.lastText();
                continue;
            }
            showActive(*w);
            ASSERT_TRUE(alive);
            EXPECT_EQ(boxes.count(), boxesBefore) << boxes.lastText();
            EXPECT_TRUE(w->DHTMLEdit1->bodyText().contains(c.body)) << w->DHTMLEdit1->bodyText().toStdString();
            // The key reached the subject after the message's own text, or the subject was filled
            // in after it: either way the message's subject is whole.
            QString subject = w->edSubject->text();
            if (subject.endsWith(u'x'))
                subject.chop(1);
            EXPECT_EQ(subject, c.subject);
            w->CloseWith(TFrmDHTMLEd::mrCancel);
            if (w->isVisible()) {
                // Typed into: the question of saving, answered no.
                boxes.answer(MsgBoxAnswer::IDNO);
                w->CloseWith(TFrmDHTMLEd::mrCancel);
            }
            EXPECT_FALSE(w->isVisible());
        }
    }
}

} // namespace

namespace {

// A long run of the editor driven at random, for a real display; started by hand, for example:
//   ORV_DRIVE_SECONDS=1200 mail_ui_tests --gtest_also_run_disabled_tests --gtest_filter='*RandomWork*'
// Every message stored must hold all that was typed into it, and nothing may end the program.
TEST_F(EditorOnDesktop, DISABLED_RandomWorkEndsNothingAndLosesNoText)
{
    const int seconds = qEnvironmentVariableIsSet("ORV_DRIVE_SECONDS") ? qEnvironmentVariableIntValue("ORV_DRIVE_SECONDS") : 60;
    std::mt19937 random(static_cast<unsigned>(qEnvironmentVariableIntValue("ORV_DRIVE_SEED") + 126));
    const QStringList words = {QStringLiteral("preventivo"), QStringLiteral("fattura"), QStringLiteral("cliente"),
                               QStringLiteral("consegna"), QStringLiteral("marzo"), QStringLiteral("ordine")};
    const auto sentence = [&] {
        QString s;
        for (int i = 0; i < 4; ++i)
            s += words[static_cast<int>(random() % words.size())] + u' ';
        return s + QString::number(random() % 100000);
    };
    std::map<std::int32_t, QStringList> typedInto;
    const auto expectKept = [&](std::int32_t id) {
        const TBFSMsg stored = decodedMail(id);
        for (const QString& text : typedInto[id])
            EXPECT_NE(stored.TextBody.find(orv::text::toWin1252(text)), std::string::npos)
                << "message " << id << " lost \"" << text.toStdString() << "\": " << stored.TextBody;
    };
    QElapsedTimer clock;
    clock.start();
    int rounds = 0;
    std::map<std::string, int> done;
    while (clock.elapsed() < seconds * 1000LL && !HasFailure()) {
        ++rounds;
        const int action = static_cast<int>(random() % 6);
        const QString text = sentence();
        if (action == 0 || action == 5) {  // new, saved or left without saving
            auto w = composeIn(random() % 2 ? BodyFormat::Html : BodyFormat::Plain);
            w->edSubject->setText(QStringLiteral("Prova %1").arg(rounds));
            typeIntoBody(*w, text);
            if (action == 0) {
                w->mnvcFileSave->trigger();
                typedInto[w->EditMsg.ID].append(text);
                expectKept(w->EditMsg.ID);
                w->CloseWith(TFrmDHTMLEd::mrCancel);
                done["nuovo e salvato"]++;
            } else {
                boxes.answer(MsgBoxAnswer::IDNO);
                w->mnvcFileExit->trigger();
                EXPECT_EQ(boxes.lastText(), "Salvare le modifiche apportate al messaggio?");
                done["chiuso senza salvare"]++;
            }
            EXPECT_FALSE(w->isVisible());
        } else if (action == 1 && !typedInto.empty()) {  // reopen, add, save
            auto it = typedInto.begin();
            std::advance(it, static_cast<long>(random() % typedInto.size()));
            TBFSMsg source = storedMail(it->first);
            TFrmDHTMLEd w(1, 13, source, 0, it->first, &source, 0, true, nullptr);
            showActive(w);
            for (const QString& kept : it->second)
                EXPECT_TRUE(w.DHTMLEdit1->bodyText().contains(kept)) << kept.toStdString();
            typeIntoBody(w, text);
            w.mnvcFileSave->trigger();
            it->second.append(text);
            expectKept(it->first);
            w.CloseWith(TFrmDHTMLEd::mrCancel);
            done["riaperto"]++;
        } else if (action == 2 || action == 3) {  // reply or forward a received message, send later
            const bool html = random() % 2;
            TBFSMsg source = receivedRecord(html ? ReceivedHtml : ReceivedPlain, "Ricevuto");
            TBFSMsg answer;
            answer.ID = -1;
            answer.IDAccount = 1;
            TFrmDHTMLEd w(0, 13, answer, 0, source.ID, &source, action == 2 ? 2 : 4, true, nullptr);
            showActive(w);
            w.edTo->SetText(QStringLiteral("mario@esterno.it"));
            typeIntoBody(w, text);
            w.mnvcFileSendLater->trigger();
            ASSERT_FALSE(w.isVisible()) << boxes.lastText();
            const TBFSMsg stored = decodedMail(w.EditMsg.ID);
            EXPECT_NE(stored.TextBody.find(html ? "Offerta valida" : "preventivo richiesto"), std::string::npos)
                << (html ? "html " : "plain ") << stored.TextBody;
            EXPECT_NE(stored.TextBody.find(orv::text::toWin1252(text)), std::string::npos);
            done[action == 2 ? "risposta" : "inoltro"]++;
        } else if (action == 4) {  // send now
            auto w = composeIn(random() % 2 ? BodyFormat::Html : BodyFormat::Plain);
            w->edTo->SetText(QStringLiteral("mario@esterno.it"));
            w->edSubject->setText(QStringLiteral("Invio %1").arg(rounds));
            typeIntoBody(*w, text);
            w->mnvcFileSend->trigger();
            ASSERT_FALSE(w->isVisible()) << boxes.lastText();
            EXPECT_NE(decodedMail(w->EditMsg.ID).TextBody.find(orv::text::toWin1252(text)), std::string::npos);
            done["inviato subito"]++;
        }
        const auto unexpected = std::count_if(boxes.shown().begin(), boxes.shown().end(), [](const auto& shown) {
            return shown.text != "Salvare le modifiche apportate al messaggio?";
        });
        EXPECT_EQ(unexpected, 0) << boxes.lastText();
        EXPECT_FALSE(FatalErrorShown);
    }
    std::string summary;
    for (const auto& [what, count] : done)
        summary += what + " " + std::to_string(count) + ", ";
    std::fprintf(stderr, "%d rounds in %lld s: %s\n", rounds, clock.elapsed() / 1000, summary.c_str());
}

} // namespace
