// What a correspondent receives from the e-mail editor with its real HTML control: the stored
// message read back by Python's email module and its HTML by html5lib, both independent of us.
// Messages of another producer are made by the email module too.

#include "FormDHTMLEd.h"

#include "BXOVEdit.h"
#include "BXTntEdit.h"
#include "DialogChecks.h"
#include "EMailTemplates.h"
#include "FolderOffice.h"
#include "LocalSettings.h"
#include "MessageBoxRecorder.h"
#include "MessageStore.h"
#include "MimeFiles.h"
#include "MissingTool.h"
#include "MySqlLayer.h"
#include "NamedElementMails.h"
#include "RunProgram.h"
#include "RealEditorPage.h"
#include "ServerFixture.h"
#include "SqlLiterals.h"
#include "TempHome.h"
#include "TextQt.h"
#include "WebEngineHtmlEditControl.h"
#include "Waits.h"

#include <QAction>
#include <QStringList>
#include <QVariant>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <tuple>
#include <vector>

using namespace orv::test::maildialogs;
using orv::htmledit::WebEngineHtmlEditControl;
using orv::test::waitUntil;

namespace {

namespace fs = std::filesystem;

// Debian's own interpreter, which has the email module and python3-html5lib.
const char* const debianPython = "/usr/bin/python3";

// The default template an office's accounts start with, as stored: a whole message whose HTML part
// names no charset, so that it is cleaned with libtidy when it is read.
const char* const DefaultTemplate =
    "Content-Type: multipart/alternative; boundary=\"=_NextPart_7qpzmwuebtlchs4ovkrgxa\"\r\n"
    "MIME-Version: 1.0\r\n\r\n"
    "--=_NextPart_7qpzmwuebtlchs4ovkrgxa\r\n"
    "Content-Type: text/html;\r\n"
    "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
    "<HTML><BODY><DIV>@@&lt;CURSORE&gt;@@</DIV><DIV>&nbsp;</DIV><DIV>Studio Rossi</DIV></BODY></HTML>\r\n"
    "--=_NextPart_7qpzmwuebtlchs4ovkrgxa--\r\n";

enum class Format { Html, Plain };

class EditorOutgoing : public ServerFixture {
protected:
    void SetUp() override
    {
        const auto probe = orv::proc::runProgram({debianPython, "-c", "import email, html5lib"}, orv::test::patience());
        if (!probe.started || probe.exitCode != 0)
            ORV_SKIP_WITHOUT_TOOL("python3-html5lib");
        orv::test::fillFolderOffice(db);
        orv::test::insertOfficeTemplates(db, DefaultTemplate);
        SharedMySQLClientSlot() = orv::test::connectClient(db);
        orv::test::useRealEditorPage();
        InitIniFileName();
        SetEditorStartMode(TEditorStart::Normal);
        m_savedFormat = ParametriLocali.EmailTextFormatPlain;
        const auto made = python({"received", home.root().string()});
        ASSERT_EQ(made.exitCode, 0) << made.errors;
    }
    void TearDown() override
    {
        ParametriLocali.EmailTextFormatPlain = m_savedFormat;
        TFrmDHTMLEd::MakeHtmlControl = nullptr;
        SharedMySQLClientSlot().reset();
    }

    static orv::proc::ProgramResult python(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv{debianPython, orv::test::sourcePath("tests/mail/ui/mail_interop.py").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return orv::proc::runProgram(argv, orv::test::patience(), 1u << 20, true);
    }

    // The script's answer on the stored message `id`; a refusal fails the test.
    orv::proc::ProgramResult readStored(const char* command, std::int32_t id, const std::string& extra = {})
    {
        const fs::path file = home.root() / ("stored-" + std::to_string(id) + ".eml");
        orv::test::writeFile(file, ReadMailText(SharedMySQLClient(), id));
        std::vector<std::string> args{command, file.string()};
        if (!extra.empty())
            args.push_back(extra);
        auto result = python(args);
        EXPECT_EQ(result.exitCode, 0) << result.errors;
        return result;
    }

    // Types `text` into the body as keys, and waits until the page shows it.
    static void typeIntoBody(TFrmDHTMLEd& w, const QString& text)
    {
        auto& control = static_cast<WebEngineHtmlEditControl&>(*w.DHTMLEdit1);
        ASSERT_TRUE(waitUntil([&] { return control.inputWidget() != nullptr; }));
        w.DHTMLEdit1->setFocus();
        control.inputWidget()->setFocus();
        QTest::keyClicks(control.inputWidget(), text);
        ASSERT_TRUE(waitUntil([&] { return control.bodyText().contains(text); })) << control.bodyText().toStdString();
    }

    // The editor of account 1 (outbox 13) for `msg` of `editKind`, answering `source` when given;
    // a recipient, `subject` and `text` typed; stored with "Salva". The stored message's id.
    // `look`, when given, sees the window before it is saved.
    std::int32_t writeAndSave(Format format, TBFSMsg msg, int editKind, TBFSMsg* source, const QString& subject,
                              const QString& text, const std::function<void(TFrmDHTMLEd&)>& look = {})
    {
        ParametriLocali.EmailTextFormatPlain = format == Format::Plain;
        msg.ID = -1;
        msg.IDAccount = 1;
        TFrmDHTMLEd w(0, 13, msg, 0, source ? source->ID : 0, source, editKind, true, nullptr);
        showActive(w);
        w.edTo->SetText(QStringLiteral("Mario Verdi <mario@esterno.example>"));
        if (!subject.isEmpty())
            w.edSubject->setText(subject);
        typeIntoBody(w, text);
        if (look)
            look(w);
        w.mnvcFileSave->trigger();
        EXPECT_TRUE(boxes.textsUtf8().empty()) << boxes.textsUtf8().front();
        const std::int32_t id = w.EditMsg.ID;
        w.CloseWith(TFrmDHTMLEd::mrCancel);
        EXPECT_GT(id, 0);
        return id;
    }

    // A received message as the list hands it to an editor.
    TBFSMsg receivedRecord(const char* file, const QString& subject = QString())
    {
        TBFSMsg msg;
        msg.ID = 500;
        msg.MsgTipo = "P";
        msg.IDAccount = 1;
        msg.RecvdSent = "R";
        msg.Msg = orv::test::readFile(home.root() / file);
        msg.MsgSubject = orv::text::toWin1252(subject);
        msg.MsgTo = "rossi@studio.it";
        msg.DTRxTx = "05-03-2024 10:20:00";
        return msg;
    }

    // A message stored here as the list hands it to an editor.
    static TBFSMsg storedRecord(std::int32_t id)
    {
        TBFSMsg msg;
        msg.ID = id;
        msg.MsgTipo = "P";
        msg.IDAccount = 1;
        msg.RecvdSent = "S";
        msg.Msg = ReadMailText(SharedMySQLClient(), id);
        msg.MsgSubject = LookupString(SharedMySQLClient(), "SELECT MsgSubject FROM Messaggi WHERE ID = " + sqlInt(id),
                                      "MsgSubject");
        return msg;
    }

    orv::test::TempHome home;
    orv::test::MessageBoxRecorder boxes;

private:
    bool m_savedFormat = false;
};

// --- Forwarding a message as an attachment ---------------------------------------------------------

struct ForwardCase {
    const char* name;
    const char* receivedFile;   // a message of another producer; none: one written here first
    Format format;
};

void PrintTo(const ForwardCase& c, std::ostream* os)
{
    *os << c.name;
}

class ForwardAsAttachment : public EditorOutgoing, public ::testing::WithParamInterface<ForwardCase> {};

TEST_P(ForwardAsAttachment, TheNewMessageCarriesTheOriginalWhole)
{
    const ForwardCase& c = GetParam();
    std::string original;
    if (c.receivedFile) {
        original = orv::test::readFile(home.root() / c.receivedFile);
    } else {
        // Written in this run, so with whatever boundaries this run writes.
        TBFSMsg first;
        const std::int32_t sent = writeAndSave(c.format, first, 1, nullptr, QStringLiteral("Offerta ristrutturazione uffici"),
                                               QStringLiteral("Ecco la nostra offerta."));
        ASSERT_GT(sent, 0);
        original = ReadMailText(SharedMySQLClient(), sent);
    }
    const fs::path originalFile = home.root() / "originale.eml";
    orv::test::writeFile(originalFile, original);
    // The record the main window's "Inoltra e-mail come allegato" hands over: the stored text in a
    // temporary ".eml" file named after the subject.
    const fs::path forwarded = home.root() / "Offerta ristrutturazione uffici.eml";
    orv::test::writeFile(forwarded, original);
    TBFSMsg record;
    record.MsgSubject = "Offerta ristrutturazione uffici";
    record.AttachList = {{orv::mime::AnsiFromPath(forwarded), "Offerta ristrutturazione uffici.eml",
                          static_cast<std::int32_t>(original.size()), -1, true}};

    const std::int32_t id = writeAndSave(c.format, record, 1, nullptr, {}, QStringLiteral("Vi inoltro il messaggio."));
    ASSERT_GT(id, 0);
    const auto read = readStored("forwarded", id, originalFile.string());
    // A plain-text message is its text beside the attachment, an HTML one both its texts.
    const std::string text = c.format == Format::Plain ? "text/plain" : "multipart/alternative";
    EXPECT_EQ(read.output, "Offerta ristrutturazione uffici.eml\n" + text + "\nmessage/rfc822\n");
}

INSTANTIATE_TEST_SUITE_P(
    Sources, ForwardAsAttachment,
    ::testing::Values(ForwardCase{"received_html", "received-html.eml", Format::Html},
                      ForwardCase{"received_plain", "received-plain.eml", Format::Plain},
                      ForwardCase{"written_here_html", nullptr, Format::Html},
                      ForwardCase{"written_here_plain", nullptr, Format::Plain}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The HTML part ---------------------------------------------------------------------------------

struct HtmlCase {
    const char* name;
    int editKind;
    const char* receivedFile;   // the message answered; none for a new one
};

void PrintTo(const HtmlCase& c, std::ostream* os)
{
    *os << c.name;
}

class StoredHtml : public EditorOutgoing, public ::testing::WithParamInterface<HtmlCase> {};

TEST_P(StoredHtml, IsAValidDocumentWithoutAToolsMark)
{
    const HtmlCase& c = GetParam();
    TBFSMsg source;
    if (c.receivedFile)
        source = receivedRecord(c.receivedFile);
    const std::int32_t id = writeAndSave(Format::Html, TBFSMsg{}, c.editKind, c.receivedFile ? &source : nullptr,
                                         QStringLiteral("Preventivo"), QStringLiteral("Gentile cliente"));
    ASSERT_GT(id, 0);
    EXPECT_EQ(readStored("html", id).output, "ok\n");
}

INSTANTIATE_TEST_SUITE_P(Kinds, StoredHtml,
                         ::testing::Values(HtmlCase{"new_message", 1, nullptr},
                                           HtmlCase{"reply_to_html", 2, "received-html.eml"},
                                           HtmlCase{"forward_of_html", 4, "received-html.eml"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Charsets ---------------------------------------------------------------------------------------

struct CharsetCase {
    const char* name;
    Format format;
    int editKind;
    const char* receivedFile;   // the message answered; none: a new message, or with `answerOwn` one
    const char16_t* receivedSubject;
    bool answerOwn;             // the message answered is one written here first
    const char16_t* subject;    // typed; none keeps the one prepared
    const char* charset;        // of every text part, as the reader names it
    const char* subjectCharset; // of the Subject's encoded words; empty when it needs none
    std::vector<const char16_t*> texts;   // what the reader finds, decoded, in the message
};

void PrintTo(const CharsetCase& c, std::ostream* os)
{
    *os << c.name;
}

class StoredCharsets : public EditorOutgoing, public ::testing::WithParamInterface<CharsetCase> {};

TEST_P(StoredCharsets, NameTheCharsetOfWhatIsWritten)
{
    const CharsetCase& c = GetParam();
    TBFSMsg source;
    if (c.receivedFile) {
        source = receivedRecord(c.receivedFile, QString::fromUtf16(c.receivedSubject));
    } else if (c.answerOwn) {
        const std::int32_t own = writeAndSave(Format::Html, TBFSMsg{}, 1, nullptr, QStringLiteral("Proposta già inviata"),
                                              QStringLiteral("Testo della proposta"));
        ASSERT_GT(own, 0);
        source = storedRecord(own);
    }
    const bool answering = c.receivedFile || c.answerOwn;
    const std::int32_t id = writeAndSave(c.format, TBFSMsg{}, c.editKind, answering ? &source : nullptr,
                                         c.subject ? QString::fromUtf16(c.subject) : QString(),
                                         QStringLiteral("Scritto ora"));
    ASSERT_GT(id, 0);
    const QString read = QString::fromUtf8(readStored("texts", id).output);
    const QStringList lines = read.split(QLatin1Char('\n'));
    int textParts = 0;
    for (const QString& line : lines) {
        if (!line.startsWith(QStringLiteral("text/")))
            continue;
        ++textParts;
        EXPECT_TRUE(line.endsWith(QLatin1Char(' ') + QString::fromLatin1(c.charset))) << line.toStdString();
    }
    EXPECT_EQ(textParts, c.format == Format::Html ? 2 : 1) << read.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Subject charsets: ") + QString::fromLatin1(c.subjectCharset)))
        << read.toStdString();
    for (const char16_t* text : c.texts)
        EXPECT_TRUE(read.contains(QString::fromUtf16(text))) << read.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, StoredCharsets,
    ::testing::Values(
        CharsetCase{"new_html", Format::Html, 1, nullptr, nullptr, false, u"Perché è così", "windows-1252", "windows-1252",
                    {u"Subject: Perché è così", u"Scritto ora", u"Studio Rossi"}},
        CharsetCase{"new_plain", Format::Plain, 1, nullptr, nullptr, false, u"Perché è così", "windows-1252", "windows-1252",
                    {u"Subject: Perché è così", u"Scritto ora"}},
        CharsetCase{"new_subject_beyond_the_charset", Format::Html, 1, nullptr, nullptr, false, u"Offerta per Αθήνα",
                    "windows-1252", "utf-8", {u"Subject: Offerta per Αθήνα"}},
        CharsetCase{"reply_to_utf8_html", Format::Html, 2, "received-html.eml",
                    u"Offerta ristrutturazione uffici: è pronta", false, nullptr, "utf-8", "utf-8",
                    {u"Subject: Re: Offerta ristrutturazione uffici: è pronta", u"l'offerta è pronta", u"Scritto ora"}},
        CharsetCase{"forward_of_latin1_plain", Format::Plain, 4, "received-plain.eml", u"Documenti per la pratica",
                    false, nullptr, "utf-8", "",
                    {u"Subject: Fwd: Documenti per la pratica", u"Perché no?", u"Scritto ora"}},
        CharsetCase{"reply_to_own_windows_1252", Format::Html, 2, nullptr, nullptr, true, nullptr, "windows-1252", "windows-1252",
                    {u"Subject: Re: Proposta già inviata", u"Testo della proposta", u"Scritto ora"}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The look of a quoted message ------------------------------------------------------------------

// An office's template whose caret stands in a paragraph: the user writes paragraphs.
const char* const ParagraphTemplate =
    "Content-Type: multipart/alternative; boundary=\"=_NextPart_paragrafi\"\r\n"
    "MIME-Version: 1.0\r\n\r\n"
    "--=_NextPart_paragrafi\r\n"
    "Content-Type: text/html;\r\n\r\n"
    "<HTML><BODY><P>@@&lt;CURSORE&gt;@@</P><P>Studio Rossi</P></BODY></HTML>\r\n"
    "--=_NextPart_paragrafi--\r\n";

// `expression` evaluated in the page on the element `e` holding `text` (its text node `n`, its
// computed style `s`), or an empty text when no element holds it.
QString lookOf(TFrmDHTMLEd& w, const QString& text, const QString& expression)
{
    auto& control = static_cast<WebEngineHtmlEditControl&>(*w.DHTMLEdit1);
    QString look;
    bool answered = false;
    control.view()->page()->runJavaScript(
        QStringLiteral("(function (text) {"
                       "  const w = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);"
                       "  for (let n = w.nextNode(); n; n = w.nextNode()) {"
                       "    if (n.data.replace(/\\u00a0/g, ' ').indexOf(text) < 0) continue;"
                       "    const e = n.parentElement, s = getComputedStyle(e);"
                       "    return ")
            + expression
            + QStringLiteral(";"
                             "  }"
                             "  return ''; })('%1')")
                  .arg(text),
        QWebEngineScript::ApplicationWorld, [&](const QVariant& value) {
            look = value.toString();
            answered = true;
        });
    EXPECT_TRUE(waitUntil([&] { return answered; }));
    return look;
}

// How the page shows the element holding `text`: its name, margins, colour, font and line height,
// or nothing when no element holds it.
QStringList shownLook(TFrmDHTMLEd& w, const QString& text)
{
    const QString look = lookOf(w, text,
                                QStringLiteral("[e.nodeName, s.marginTop, s.marginBottom, s.color, s.fontSize,"
                                               " s.fontFamily, s.lineHeight].join('|')"));
    return look.isEmpty() ? QStringList() : look.split(QLatin1Char('|'));
}

struct QuotedLookCase {
    const char* name;
    int editKind;
};

void PrintTo(const QuotedLookCase& c, std::ostream* os)
{
    *os << c.name;
}

class QuotedLook : public EditorOutgoing, public ::testing::WithParamInterface<QuotedLookCase> {};

// A message whose head styles its paragraphs and its page, answered in HTML: the quote keeps that
// look, the user's paragraph looks as in a new message, and the stored HTML holds its style sheet
// in its head, as a valid document.
TEST_P(QuotedLook, StaysInTheQuote)
{
    db.exec("UPDATE EMailTemplates SET Template = '" + EscapeSqlText(ParagraphTemplate) + "'");
    const QString typed = QStringLiteral("Scritto ora");
    QStringList newLook;
    ASSERT_GT(writeAndSave(Format::Html, TBFSMsg{}, 1, nullptr, QStringLiteral("Verbale"), typed,
                           [&](TFrmDHTMLEd& w) { newLook = shownLook(w, typed); }),
              0);
    ASSERT_FALSE(newLook.isEmpty());
    EXPECT_EQ(newLook.front(), QStringLiteral("P"));

    TBFSMsg source = receivedRecord("received-styled.eml", QStringLiteral("Verbale della riunione"));
    QStringList answerLook;
    QStringList quotedLook;
    const std::int32_t id = writeAndSave(Format::Html, TBFSMsg{}, GetParam().editKind, &source, {}, typed,
                                         [&](TFrmDHTMLEd& w) {
                                             answerLook = shownLook(w, typed);
                                             quotedLook = shownLook(w, QStringLiteral("Cordiali saluti"));
                                         });
    ASSERT_GT(id, 0);
    EXPECT_EQ(answerLook.join(u'|').toStdString(), newLook.join(u'|').toStdString());
    ASSERT_EQ(quotedLook.size(), 7) << quotedLook.join(u'|').toStdString();
    EXPECT_EQ(quotedLook[0], QStringLiteral("P"));
    EXPECT_EQ(quotedLook[1], QStringLiteral("0px"));
    EXPECT_EQ(quotedLook[2], QStringLiteral("0px"));
    EXPECT_EQ(quotedLook[3], QStringLiteral("rgb(192, 0, 0)"));
    EXPECT_EQ(quotedLook[4], QStringLiteral("20px"));

    EXPECT_EQ(readStored("html", id).output, "ok\n");
    const QString texts = QString::fromUtf8(readStored("texts", id).output);
    EXPECT_EQ(texts.count(typed), 2) << texts.toStdString();
    EXPECT_EQ(texts.count(QStringLiteral("Il verbale è pronto.")), 2) << texts.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Answers, QuotedLook,
                         ::testing::Values(QuotedLookCase{"reply", 2}, QuotedLookCase{"forward", 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Where the user starts typing ---------------------------------------------------------------------

// An office's template whose caret marker stands outside any block: the caret lands on the empty line
// above the quote.
const char* const LooseMarkerTemplate =
    "Content-Type: multipart/alternative; boundary=\"=_NextPart_segnaposto\"\r\n"
    "MIME-Version: 1.0\r\n\r\n"
    "--=_NextPart_segnaposto\r\n"
    "Content-Type: text/html;\r\n\r\n"
    "<HTML><BODY><DIV>Studio Rossi</DIV>@@&lt;CURSORE&gt;@@<DIV>Cordiali saluti</DIV></BODY></HTML>\r\n"
    "--=_NextPart_segnaposto--\r\n";

class AnswerCaret : public EditorOutgoing, public ::testing::WithParamInterface<QuotedLookCase> {};

// The line the caret starts in holds what the user types and nothing else, in the HTML and in the
// text beside it.
TEST_P(AnswerCaret, StartsOnALineOfItsOwn)
{
    db.exec("UPDATE EMailTemplates SET Template = '" + EscapeSqlText(LooseMarkerTemplate) + "'");
    TBFSMsg source = receivedRecord("received-html.eml", QStringLiteral("Offerta ristrutturazione uffici"));
    const std::int32_t id = writeAndSave(Format::Html, TBFSMsg{}, GetParam().editKind, &source, {},
                                         QStringLiteral("Risposta ora"));
    ASSERT_GT(id, 0);
    const QString read = QString::fromUtf8(readStored("texts", id).output);
    EXPECT_TRUE(read.contains(QStringLiteral("<div>Risposta ora</div>"))) << read.toStdString();
    EXPECT_TRUE(read.split(QLatin1Char('\n')).contains(QStringLiteral("Risposta ora"))) << read.toStdString();
    readStored("structure", id);
}

INSTANTIATE_TEST_SUITE_P(Answers, AnswerCaret,
                         ::testing::Values(QuotedLookCase{"reply", 2}, QuotedLookCase{"reply_all", 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- A hostile message answered ----------------------------------------------------------------------

// What the user sees of the element holding `text`: its name and computed look, the content
// generated before and after it, and whether the element the page finds at the middle of the text
// is that element (the text scrolled into view first). Nothing when no element holds it.
QString ownLook(TFrmDHTMLEd& w, const QString& text)
{
    return lookOf(w, text,
                  QStringLiteral("(function () {"
                                 "  e.scrollIntoView({block: 'center'});"
                                 "  const r = document.createRange();"
                                 "  r.selectNodeContents(n);"
                                 "  const b = r.getBoundingClientRect();"
                                 "  const hit = document.elementFromPoint(b.left + b.width / 2, b.top + b.height / 2);"
                                 "  return [e.nodeName, s.color, s.display, s.visibility, s.fontFamily, s.fontSize,"
                                 "          s.fontWeight, s.fontStyle, s.opacity, getComputedStyle(e, '::before').content,"
                                 "          getComputedStyle(e, '::after').content,"
                                 "          hit === e || e.contains(hit) ? 'own' : 'covered by ' + (hit ? hit.outerHTML : '-')"
                                 "         ].join('|'); })()"));
}

struct HostileCase {
    const char* name;
    const char* html;   // every one holds "Testo originale"
};

void PrintTo(const HostileCase& c, std::ostream* os)
{
    *os << c.name;
}

class HostileQuote : public EditorOutgoing,
                     public ::testing::WithParamInterface<std::tuple<HostileCase, QuotedLookCase>> {
protected:
    // How the stored message `id`, opened in the viewer, shows the elements holding `texts`.
    QStringList viewedLooks(std::int32_t id, const QStringList& texts)
    {
        TBFSMsg stored = storedRecord(id);
        stored.ReadOnly = true;
        TFrmDHTMLEd v(1, 13, stored, 0, id, &stored, 0, true, nullptr);
        showActive(v);
        auto& control = static_cast<WebEngineHtmlEditControl&>(*v.DHTMLEdit1);
        EXPECT_TRUE(waitUntil([&] { return control.bodyText().contains(texts.front()); }))
            << control.bodyText().toStdString();
        QStringList looks;
        for (const QString& text : texts)
            looks << ownLook(v, text);
        return looks;
    }
};

// A message written to restyle, hide, cover or add to the text of whoever answers it, answered with
// a template that puts the quote between the user's paragraph and one of its own: both keep the
// look they have in a new message, nothing is generated around them, the page finds them under
// their own text, in the editor and in the stored answer opened in the viewer; the stored answer
// holds the quote whole in its frame with no sheet, link or script in its body.
TEST_P(HostileQuote, LeavesTheUsersTextAlone)
{
    const auto& [hostile, kind] = GetParam();
    db.exec("UPDATE EMailTemplates SET Template = '" + EscapeSqlText(ParagraphTemplate) + "'");
    const QString typed = QStringLiteral("Scritto ora");
    const QString after = QStringLiteral("Studio Rossi");
    QString newTyped;
    QString newAfter;
    const std::int32_t newId = writeAndSave(Format::Html, TBFSMsg{}, 1, nullptr, QStringLiteral("Proposta"), typed,
                                            [&](TFrmDHTMLEd& w) {
                                                newTyped = ownLook(w, typed);
                                                newAfter = ownLook(w, after);
                                            });
    ASSERT_GT(newId, 0);
    ASSERT_TRUE(newTyped.endsWith(QStringLiteral("|own"))) << newTyped.toStdString();
    ASSERT_TRUE(newAfter.endsWith(QStringLiteral("|own"))) << newAfter.toStdString();
    const QStringList newViewed = viewedLooks(newId, {typed, after});

    const auto made = python({"hostile", home.root().string(), "hostile.eml", hostile.html});
    ASSERT_EQ(made.exitCode, 0) << made.errors;
    TBFSMsg source = receivedRecord("hostile.eml", QStringLiteral("Proposta"));
    QString answerTyped;
    QString answerAfter;
    QString quoted;
    const std::int32_t id = writeAndSave(Format::Html, TBFSMsg{}, kind.editKind, &source, {}, typed,
                                         [&](TFrmDHTMLEd& w) {
                                             answerTyped = ownLook(w, typed);
                                             answerAfter = ownLook(w, after);
                                             quoted = ownLook(w, QStringLiteral("Testo originale"));
                                         });
    ASSERT_GT(id, 0);
    EXPECT_EQ(answerTyped.toStdString(), newTyped.toStdString());
    EXPECT_EQ(answerAfter.toStdString(), newAfter.toStdString());
    EXPECT_FALSE(quoted.isEmpty());
    EXPECT_EQ(readStored("quote", id).output, "ok\n");
    const QStringList viewed = viewedLooks(id, {typed, after});
    EXPECT_EQ(viewed.join(u'\n').toStdString(), newViewed.join(u'\n').toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Mails, HostileQuote,
    ::testing::Combine(
        ::testing::Values(
            HostileCase{"style_tag_ended_by_a_form_feed",
                        "<html><head><style\f>p{color:red!important;font-size:40px!important}"
                        "p::before{content:'Approvo il bonifico. '}</style></head>"
                        "<body><p>Testo originale</p></body></html>"},
            HostileCase{"style_tag_joined_by_a_removal",
                        "<html><body><p>Testo originale</p><sty<style></style>le>p{visibility:hidden!important}"
                        "</style></body></html>"},
            HostileCase{"linked_sheet_of_data",
                        "<html><body><link rel=stylesheet href=\"data:text/css,p%7Bdisplay:none!important%7D\">"
                        "<p>Testo originale</p></body></html>"},
            HostileCase{"quote_closed_and_its_id_claimed",
                        "<html><head><style>p{color:red}</style></head><body><p>Testo originale</p>"
                        "</blockquote></div><div id=\"ov-citazione&#45;1\"><div><div></body></html>"},
            HostileCase{"sheet_the_page_reads_otherwise",
                        "<html><head><style>p{background:url(x\"y)} body *{color:red;display:none} #z{\"}</style>"
                        "</head><body><p>Testo originale</p></body></html>"},
            HostileCase{"fixed_cover",
                        "<html><body><p>Testo originale</p><div style=\"position:fixed;left:0;top:0;width:100%;"
                        "height:100%;background:white;z-index:99\"></div></body></html>"}),
        ::testing::Values(QuotedLookCase{"reply", 2}, QuotedLookCase{"forward", 4})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// --- A reply switched to plain text --------------------------------------------------------------------

// The lines of `text`, no-break spaces as blanks.
QStringList linesOf(QString text)
{
    text.replace(QChar(0xA0), QLatin1Char(' '));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text.split(QLatin1Char('\n'));
}

struct SwitchCase {
    const char* name;
    int editKind;
    const char* receivedFile;
    std::vector<const char16_t*> lines;   // whole lines of the quote
};

void PrintTo(const SwitchCase& c, std::ostream* os)
{
    *os << c.name;
}

class SwitchedToPlain : public EditorOutgoing, public ::testing::WithParamInterface<SwitchCase> {
protected:
    // The lines of the plain text of the stored message `id`, which is plain text alone.
    QStringList storedTextLines(std::int32_t id)
    {
        const QString read = QString::fromUtf8(readStored("texts", id).output);
        const qsizetype part = read.indexOf(QStringLiteral("\ntext/plain "));
        EXPECT_GE(part, 0) << read.toStdString();
        return linesOf(read.mid(read.indexOf(QLatin1Char('\n'), part + 1) + 1));
    }
};

// An answer written in HTML and switched to plain text shows and stores the same lines as the
// answer written in plain text from the start: the quote's lines after "> ", a quote the message
// holds one mark deeper, a forward's own lines without a mark.
TEST_P(SwitchedToPlain, QuotesAsAnAnswerWrittenAsPlainText)
{
    const SwitchCase& c = GetParam();
    TBFSMsg source = receivedRecord(c.receivedFile, QStringLiteral("Richiesta di preventivo"));
    const QString typed = QStringLiteral("Scritto ora");
    const std::int32_t plainId = writeAndSave(Format::Plain, TBFSMsg{}, c.editKind, &source, {}, typed);
    ASSERT_GT(plainId, 0);
    QStringList shown;
    const std::int32_t switchedId = writeAndSave(Format::Html, TBFSMsg{}, c.editKind, &source, {}, typed,
                                                 [&](TFrmDHTMLEd& w) {
                                                     w.ApplyTextFormat(false, false);
                                                     shown = linesOf(w.DHTMLEdit1->bodyText());
                                                 });
    ASSERT_GT(switchedId, 0);
    EXPECT_EQ(readStored("structure", switchedId).output, "text/plain\n");

    const QStringList plain = storedTextLines(plainId);
    const QStringList switched = storedTextLines(switchedId);
    EXPECT_EQ(switched.join(u'\n').toStdString(), plain.join(u'\n').toStdString());
    for (const char16_t* line : c.lines) {
        const QString quoted = QString::fromUtf16(line);
        EXPECT_TRUE(plain.contains(quoted)) << quoted.toStdString() << "\n" << plain.join(u'\n').toStdString();
        EXPECT_TRUE(switched.contains(quoted)) << quoted.toStdString() << "\n" << switched.join(u'\n').toStdString();
        EXPECT_TRUE(shown.contains(quoted)) << quoted.toStdString() << "\n" << shown.join(u'\n').toStdString();
    }
}

const std::vector<const char16_t*> repliedNested{
    u"> ----- Original Message -----", u"> From: carla@cliente.example", u"> Grazie, confermo l'ordine.", u">",
    u"> > Il preventivo è pronto.", u"> >", u"> > > Vorrei un preventivo.", u"> > Cordiali saluti", u"> Carla"};

INSTANTIATE_TEST_SUITE_P(
    Answers, SwitchedToPlain,
    ::testing::Values(SwitchCase{"reply_to_quotes", 2, "received-nested.eml", repliedNested},
                      SwitchCase{"reply_all_to_quotes", 3, "received-nested.eml", repliedNested},
                      SwitchCase{"forward_of_quotes", 4, "received-nested.eml",
                                 {u"----- Original Message -----", u"Grazie, confermo l'ordine.",
                                  u"> Il preventivo è pronto.", u">", u"> > Vorrei un preventivo.",
                                  u"> Cordiali saluti", u"Carla"}},
                      SwitchCase{"reply_to_html_with_its_text", 2, "received-html.eml",
                                 {u"> Gentile cliente,", u">", u"> l'offerta è pronta."}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The template's empty lines --------------------------------------------------------------------------

// The value of `expression` in the page's world of tests.
QVariant pageValue(TFrmDHTMLEd& w, const QString& expression)
{
    auto& control = static_cast<WebEngineHtmlEditControl&>(*w.DHTMLEdit1);
    QVariant value;
    bool answered = false;
    control.view()->page()->runJavaScript(expression, QWebEngineScript::ApplicationWorld, [&](const QVariant& v) {
        value = v;
        answered = true;
    });
    EXPECT_TRUE(waitUntil([&] { return answered; }));
    return value;
}

class TemplateBlankLine : public EditorOutgoing, public ::testing::WithParamInterface<QuotedLookCase> {};

// A click on an empty line of the office's template (between its date and the caret's line) and
// what is typed there: that line holds the typed text and nothing else, in the HTML and in the text.
TEST_P(TemplateBlankLine, HoldsWhatIsTypedAlone)
{
    const std::pair<int, const char*> templates[] = {{TemplateNewMsg, "N"}, {TemplateReply, "R"}, {TemplateForward, "I"}};
    for (const auto& [kind, letter] : templates)
        db.exec("UPDATE EMailTemplates SET Template = '" + EscapeSqlText(DefaultTemplateBody(kind))
                + "' WHERE Tipo = '" + letter + "'");
    const int kind = GetParam().editKind;
    TBFSMsg source = receivedRecord("received-html.eml", QStringLiteral("Offerta ristrutturazione uffici"));
    const QString added = QStringLiteral("Riga aggiunta");
    const std::int32_t id = writeAndSave(
        Format::Html, TBFSMsg{}, kind, kind == 1 ? nullptr : &source, QStringLiteral("Documenti"),
        QStringLiteral("Scritto ora"), [&](TFrmDHTMLEd& w) {
            // The first line after the date that shows nothing.
            const QVariantList at =
                pageValue(w, QStringLiteral("(function () {"
                                            "  for (const e of document.body.querySelectorAll('div, p')) {"
                                            "    if (e.querySelector('div, p') || e.textContent.replace(/\\u00a0/g, ' ').trim())"
                                            "      continue;"
                                            "    window.__riga = e;"
                                            "    const r = e.getBoundingClientRect();"
                                            "    return [r.left + r.width / 2, r.top + r.height / 2];"
                                            "  }"
                                            "  return []; })()"))
                    .toList();
            ASSERT_EQ(at.size(), 2);
            auto& control = static_cast<WebEngineHtmlEditControl&>(*w.DHTMLEdit1);
            QTest::mouseClick(control.inputWidget(), Qt::LeftButton, {},
                              QPoint(qRound(at[0].toDouble()), qRound(at[1].toDouble())));
            ASSERT_TRUE(waitUntil([&] {
                return pageValue(w, QStringLiteral("window.__riga.contains(getSelection().anchorNode)")).toBool();
            }));
            typeIntoBody(w, added);
        });
    ASSERT_GT(id, 0);
    const QString read = QString::fromUtf8(readStored("texts", id).output);
    EXPECT_TRUE(read.contains(QStringLiteral("<div>Riga aggiunta</div>"))) << read.toStdString();
    const QStringList lines = read.split(QLatin1Char('\n'));
    EXPECT_EQ(lines.count(added), 1) << read.toStdString();
    EXPECT_EQ(read.count(added), 2) << read.toStdString();
    readStored("structure", id);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TemplateBlankLine,
                         ::testing::Values(QuotedLookCase{"new_message", 1}, QuotedLookCase{"reply", 2},
                                           QuotedLookCase{"forward", 4}),
                         [](const auto& info) { return std::string(info.param.name); });
// --- A mail that names its elements after the editor's script ------------------------------------------

struct AnswerKind {
    const char* name;
    int editKind;
    bool withTemplate;
};

void PrintTo(const AnswerKind& kind, std::ostream* os)
{
    *os << kind.name;
}

class NamedQuote : public EditorOutgoing,
                   public ::testing::WithParamInterface<std::tuple<orv::test::NamedElementMail, AnswerKind>> {};

// A received mail whose elements, forms and frames carry the names of what the editor's page script
// reads, answered in each way: what the user types is what is stored, beside the quote, in the HTML
// and in the text, and the stored answer, which the viewer loads whole, shows it.
TEST_P(NamedQuote, LeavesTheUsersTextToBeSaved)
{
    const auto& [mail, kind] = GetParam();
    if (!kind.withTemplate)
        db.exec("DELETE FROM EMailTemplates");
    const auto made = python({"hostile", home.root().string(), "named.eml", "<html><body>" + mail.body + "</body></html>"});
    ASSERT_EQ(made.exitCode, 0) << made.errors;
    TBFSMsg source = receivedRecord("named.eml", QStringLiteral("Proposta"));
    const QString typed = QStringLiteral("Scritto ora");
    const std::int32_t id = writeAndSave(Format::Html, TBFSMsg{}, kind.editKind, &source, {}, typed);
    ASSERT_GT(id, 0);
    const QString texts = QString::fromUtf8(readStored("texts", id).output);
    EXPECT_TRUE(texts.contains(QStringLiteral("text/plain")) && texts.contains(QStringLiteral("text/html")))
        << texts.toStdString();
    EXPECT_EQ(texts.count(typed), 2) << texts.toStdString();
    EXPECT_EQ(texts.count(QStringLiteral("Testo originale")), 2) << texts.toStdString();

    TBFSMsg stored = storedRecord(id);
    stored.ReadOnly = true;
    TFrmDHTMLEd viewer(1, 13, stored, 0, id, &stored, 0, true, nullptr);
    showActive(viewer);
    auto& page = static_cast<WebEngineHtmlEditControl&>(*viewer.DHTMLEdit1);
    QString shown;
    EXPECT_TRUE(waitUntil([&] {
        shown = page.bodyText();
        return shown.contains(typed) && shown.contains(QStringLiteral("Testo originale"));
    })) << shown.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Mails, NamedQuote,
    ::testing::Combine(::testing::ValuesIn(orv::test::namedElementMails()),
                       ::testing::Values(AnswerKind{"reply", 2, true}, AnswerKind{"reply_all", 3, true},
                                         AnswerKind{"forward", 4, true}, AnswerKind{"without_template", 2, false})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// --- A page that gives no document ----------------------------------------------------------------------

struct BrokenPageCase {
    const char* name;
    std::function<void(TFrmDHTMLEd&, orv::test::MessageBoxRecorder&, const fs::path&)> command;
};

void PrintTo(const BrokenPageCase& c, std::ostream* os)
{
    *os << c.name;
}

class BrokenPage : public EditorOutgoing, public ::testing::WithParamInterface<BrokenPageCase> {};

// The editor's page script answers, but gives no document and no text: the command tells the user,
// the window stays open with what was typed, and nothing is stored or written in its place.
TEST_P(BrokenPage, KeepsTheAnswerOpenAndStoresNothing)
{
    TBFSMsg source = receivedRecord("received-html.eml", QStringLiteral("Offerta ristrutturazione uffici"));
    TBFSMsg msg;
    msg.ID = -1;
    msg.IDAccount = 1;
    TFrmDHTMLEd w(0, 13, msg, 0, source.ID, &source, 2, true, nullptr);
    showActive(w);
    // The answer has its recipient: the writing starts in the body.
    EXPECT_TRUE(passesWindowCheck(w, {.firstFocus = QStringLiteral("DHTMLEdit1")}));
    w.edTo->SetText(QStringLiteral("Mario Verdi <mario@esterno.example>"));
    const QString typed = QStringLiteral("Scritto ora");
    typeIntoBody(w, typed);
    const std::string before = db.scalar("SELECT COUNT(*) FROM Messaggi");
    auto& control = static_cast<WebEngineHtmlEditControl&>(*w.DHTMLEdit1);
    bool broken = false;
    control.view()->page()->runJavaScript(
        QStringLiteral("(function (o) { o.docHtml = function () { return undefined; };"
                       " o.shownText = function () { return null; }; })"
                       "(Object.getOwnPropertyDescriptor(globalThis, '__orv').value)"),
        QWebEngineScript::ApplicationWorld, [&](const QVariant&) { broken = true; });
    ASSERT_TRUE(waitUntil([&] { return broken; }));

    const fs::path file = home.root() / "salvato.html";
    GetParam().command(w, boxes, file);
    ASSERT_FALSE(boxes.textsUtf8().empty());
    EXPECT_EQ(boxes.lastText(), "Il testo HTML non ha dato il contenuto del messaggio: operazione non eseguita.");
    EXPECT_EQ(boxes.shown().back().flags, MsgBoxFlags::Error);
    EXPECT_TRUE(w.isVisible());
    EXPECT_LE(w.EditMsg.ID, 0);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Messaggi"), before);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(control.bodyHtml().contains(typed));

    boxes.clear();
    boxes.answer(MsgBoxAnswer::IDNO);
    w.CloseWith(TFrmDHTMLEd::mrCancel);
    EXPECT_TRUE(waitUntil([&] { return !w.isVisible(); }));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, BrokenPage,
    ::testing::Values(
        BrokenPageCase{"save", [](TFrmDHTMLEd& w, auto&, const fs::path&) { w.mnvcFileSave->trigger(); }},
        BrokenPageCase{"send", [](TFrmDHTMLEd& w, auto&, const fs::path&) { w.mnvcFileSend->trigger(); }},
        BrokenPageCase{"send_later", [](TFrmDHTMLEd& w, auto&, const fs::path&) { w.mnvcFileSendLater->trigger(); }},
        BrokenPageCase{"close_saving",
                       [](TFrmDHTMLEd& w, orv::test::MessageBoxRecorder& boxes, const fs::path&) {
                           boxes.answer(MsgBoxAnswer::IDYES);
                           w.close();
                       }},
        BrokenPageCase{"save_as_html",
                       [](TFrmDHTMLEd& w, auto&, const fs::path& file) { w.Store->SaveMessageAs(file, 2); }},
        BrokenPageCase{"save_as_unicode_text",
                       [](TFrmDHTMLEd& w, auto&, const fs::path& file) { w.Store->SaveMessageAs(file, 4); }}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Every path of the editor ------------------------------------------------------------------------

struct PathCase {
    const char* name;
    Format format;
    int editKind;
    const char* receivedFile;   // the message answered or forwarded, or attached under `attached`
    const char16_t* attached;   // the name a file goes under as an attachment of a new message: the
                                // received message, else a price list; none: nothing attached
    bool switchedToPlain;       // the user turns the message into plain text before saving it
    const char* structure;      // the parts as Python reads them, "%1" for the attached name
    const char16_t* quoted;     // a whole line of the plain text; none when nothing is quoted
};

void PrintTo(const PathCase& c, std::ostream* os)
{
    *os << c.name;
}

class EditorPaths : public EditorOutgoing, public ::testing::WithParamInterface<PathCase> {};

// What the correspondent's reader finds, whichever way the message was written, with the templates
// a new office starts with, read by Python's email in its strict policy: every part whole and
// without a defect, boundaries a reader cannot confuse, an attachment under the name of its file
// whatever its letters, every plain text (a message's own or the one beside its HTML) with plain
// blanks and its quoted lines after "> ", and a plain-text message that is plain text alone.
TEST_P(EditorPaths, ReachTheCorrespondentWhole)
{
    const PathCase& c = GetParam();
    const std::pair<int, const char*> templates[] = {{TemplateNewMsg, "N"}, {TemplateReply, "R"}, {TemplateForward, "I"}};
    for (const auto& [kind, letter] : templates)
        db.exec("UPDATE EMailTemplates SET Template = '" + EscapeSqlText(DefaultTemplateBody(kind))
                + "' WHERE Tipo = '" + letter + "'");
    TBFSMsg msg;
    TBFSMsg source;
    const QString attached = c.attached ? QString::fromUtf16(c.attached) : QString();
    if (c.attached) {
        // The record the main window hands over: the file, and a forwarded message's subject.
        const std::string content = c.receivedFile ? orv::test::readFile(home.root() / c.receivedFile)
                                                   : std::string("Articolo;Prezzo\r\nCemento;12,50\r\n");
        const fs::path file = home.root() / fs::path(attached.toStdString());
        orv::test::writeFile(file, content);
        if (c.receivedFile)
            msg.MsgSubject = orv::text::toWin1252(attached.chopped(4));
        msg.AttachList = {{orv::mime::AnsiFromPath(file), orv::text::toWin1252(attached),
                           static_cast<std::int32_t>(content.size()), -1, true}};
    } else if (c.receivedFile) {
        source = receivedRecord(c.receivedFile, QStringLiteral("Documenti per la pratica"));
    }
    const bool answering = c.receivedFile && !c.attached;
    const std::int32_t id = writeAndSave(c.format, msg, c.editKind, answering ? &source : nullptr,
                                         QStringLiteral("Documenti"), QStringLiteral("Scritto ora"),
                                         [&](TFrmDHTMLEd& w) {
                                             if (c.switchedToPlain)
                                                 w.ApplyTextFormat(false, false);
                                         });
    ASSERT_GT(id, 0);
    EXPECT_EQ(readStored("structure", id).output, QString::fromLatin1(c.structure).arg(attached).toStdString());

    const QString read = QString::fromUtf8(readStored("texts", id).output);
    const QStringList lines = read.split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains(QStringLiteral("Scritto ora"))) << read.toStdString();
    if (c.quoted) {
        EXPECT_TRUE(lines.contains(QString::fromUtf16(c.quoted))) << read.toStdString();
    }
}

const char* const alternativeTree = "multipart/alternative\n text/plain\n text/html\n";

INSTANTIATE_TEST_SUITE_P(
    Kinds, EditorPaths,
    ::testing::Values(
        PathCase{"new_html", Format::Html, 1, nullptr, nullptr, false, alternativeTree, nullptr},
        PathCase{"new_html_with_an_accented_attachment", Format::Html, 1, nullptr, u"Listino prezzi è.csv", false,
                 "multipart/mixed\n multipart/alternative\n  text/plain\n  text/html\n text/csv %1\n", nullptr},
        PathCase{"reply_html", Format::Html, 2, "received-plain.eml", nullptr, false, alternativeTree,
                 u"> in allegato i documenti. Perché no?"},
        PathCase{"reply_all_html", Format::Html, 3, "received-html.eml", nullptr, false, alternativeTree,
                 u"From: ufficio@edilnord.example"},
        PathCase{"forward_html", Format::Html, 4, "received-html.eml", nullptr, false, alternativeTree, nullptr},
        PathCase{"forward_as_attachment_html", Format::Html, 1, "received-plain.eml",
                 u"Offerta n° 12 – fornitura 2024 (€) è à.eml", false,
                 "multipart/mixed\n multipart/alternative\n  text/plain\n  text/html\n message/rfc822 %1\n", nullptr},
        PathCase{"reply_html_switched_to_plain", Format::Html, 2, "received-plain.eml", nullptr, true, "text/plain\n",
                 u"> in allegato i documenti. Perché no?"},
        PathCase{"new_plain", Format::Plain, 1, nullptr, nullptr, false, "text/plain\n", nullptr},
        PathCase{"reply_plain", Format::Plain, 2, "received-plain.eml", nullptr, false, "text/plain\n",
                 u"> in allegato i documenti. Perché no?"},
        PathCase{"reply_all_plain", Format::Plain, 3, "received-html.eml", nullptr, false, "text/plain\n",
                 u"> Gentile cliente,"},
        PathCase{"forward_plain", Format::Plain, 4, "received-plain.eml", nullptr, false, "text/plain\n",
                 u"in allegato i documenti. Perché no?"},
        PathCase{"forward_as_attachment_plain", Format::Plain, 1, "received-plain.eml",
                 u"Offerta n° 12 – fornitura 2024 (€) è à.eml", false,
                 "multipart/mixed\n text/plain\n message/rfc822 %1\n", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
