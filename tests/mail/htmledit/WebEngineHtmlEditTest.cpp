/*
 * Drives a real WebEngineHtmlEditControl through loading, editing, clipboard, saving and printing,
 * and checks what the page gives back. The HtmlEdit fixture hands its tests a temporary home and a
 * control that is shown, active and patient; derived fixtures add command tables, scripted prompts
 * or a damaged page state. A usual test loads a document, selects text with findText, runs a
 * command and reads the body's HTML or text. The page lives in another process and answers later,
 * so tests wait with waitUntil or count signals with QSignalSpy before they check. Loads from
 * outside go to a local WebServer, whose list of requests shows whether the page really asked.
 */
#include "WebEngineHtmlEditControl.h"

#include "Errors.h"
#include "HtmlDocCharsets.h"
#include "HtmlEditCommands.h"
#include "MessageBoxRecorder.h"
#include "NamedElementMails.h"
#include "Paths.h"
#include "TempHome.h"
#include "Waits.h"
#include "WindowDriving.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

using namespace orv::htmledit;
using orv::test::waitUntil;

namespace {

// Paints an 8 by 8 square in one colour, encodes it as PNG in memory and returns it as a base64
// data: URL, so a test document can carry a valid picture that needs neither a file nor the
// network.
QString pngDataUrl(QColor color = Qt::red)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

// Goes through QUrl so that the address written into a test document and the address later looked
// for in the HTML or in refusedRequests come from the same conversion.
QString fileUrl(const std::filesystem::path& p)
{
    return QUrl::fromLocalFile(QString::fromStdString(p.string())).toString();
}

// GoogleTest builds a new fixture object for each test, so the control's document, selection,
// time-outs and changed flag do not pass from one test to the next.
class HtmlEdit : public ::testing::Test {
protected:
    // A failed ASSERT in here keeps the test body from running, so a test never starts with a
    // control that could not be made the active window.
    void SetUp() override
    {
        control = std::make_unique<WebEngineHtmlEditControl>();
        control->resize(640, 480);
        control->show();
        // The page takes keys and editing commands only in the active window.
        ASSERT_TRUE(orv::test::activate(*control));
        // Both time-outs follow the shared test patience, so a slow machine does not fail a test.
        // Tests about time-outs set their own short values after this.
        control->setLoadTimeout(orv::test::patience());
        control->setScriptTimeout(orv::test::patience());
    }

    // Loads `body` for editing and selects nothing.
    void edit(const QString& body)
    {
        control->setBrowseMode(false);
        // ASSERT_TRUE returns only from this helper: when the load fails the calling test is
        // marked as failed, but its next lines still run.
        ASSERT_TRUE(control->loadHtml(QStringLiteral("<html><body>") + body + QStringLiteral("</body></html>")));
    }

    // The value of a script run in the control's isolated world (as the page's DOM is, scripts off).
    QVariant inPage(const QString& script)
    {
        // runJavaScript returns at once and hands its value to the callback later, so the answer
        // is collected in these locals while waitUntil lets events through. If no answer comes,
        // the test is marked as failed and the caller gets an invalid QVariant, which reads as
        // false or as an empty string.
        QVariant result;
        bool done = false;
        control->view()->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, [&](const QVariant& v) {
            result = v;
            done = true;
        });
        EXPECT_TRUE(waitUntil([&] { return done; }));
        return result;
    }

    // Whether a picture of the document has finished loading with content.
    bool pictureLoaded(const char* id)
    {
        // `complete` is also true for a picture that failed to load, so a natural width above 0 is
        // asked for as well. An element that does not exist yet counts as not loaded. A false
        // answer costs the whole wait, so tests for refused pictures ask the page once through
        // inPage instead.
        return waitUntil([&] {
            return inPage(QStringLiteral("(function(){const i=document.getElementById('%1');return !!i&&i.complete&&i.naturalWidth>0;})()")
                              .arg(QLatin1String(id)))
                .toBool();
        });
    }

    // Declared before the control and therefore destroyed after it, so files under the home are
    // still there while the control shuts down.
    orv::test::TempHome home;
    std::unique_ptr<WebEngineHtmlEditControl> control;
};

// A stand-in web server: answers 404 to every request, or holds it unanswered.
class WebServer : public QTcpServer {
public:
    // `answer` is fixed for the life of the server: true replies 404, false keeps the connection
    // open so that a load depending on it cannot finish.
    explicit WebServer(bool answer)
    {
        // No port is given, so the system picks a free one; url() reads it back with serverPort().
        // Listening on the local host keeps the traffic on this machine.
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this, answer] {
            // One newConnection signal can stand for several waiting connections, so they are
            // taken until none is left.
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s, answer] {
                    // Keeps only the request line, for example "GET /foto.png HTTP/1.1". The
                    // carriage return before the line feed stays in the text, so compare it with
                    // startsWith rather than for equality.
                    requests.append(QString::fromLatin1(s->readAll()).section(u'\n', 0, 0));
                    // Runs before the reply is written, so a test can act while the page is
                    // certain to be still waiting for this request.
                    if (onRequest)
                        onRequest();
                    if (answer) {
                        // An empty body with its length stated, followed by the close, makes the
                        // reply complete, so the page can finish its load without the content.
                        s->write("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
                        s->disconnectFromHost();
                    }
                });
            }
        });
    }
    QString url(const char* path) const
    {
        // The path is given without its leading slash: "s.css" becomes the server's address
        // followed by /s.css.
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(serverPort()).arg(QLatin1String(path));
    }
    QStringList requests;
    std::function<void()> onRequest;  // called as each request arrives
};

// One document mixes what must be stopped (an inline script, an onerror handler, a style sheet, a
// picture, a CSS background and a frame from the server, a file outside the private folder) with
// two pictures that must load: a data: URL and a file in the private temporary folder.
TEST_F(HtmlEdit, ReceivedHtmlRunsNothingAndLoadsNothingFromOutside)
{
    // The server replies, so a request that got through would not stall the load; it would show up
    // in server.requests.
    WebServer server(true);
    const auto folder = orv::paths::privateTempFolder();
    QImage(4, 4, QImage::Format_RGB32).save(QString::fromStdString((folder / "parte.png").string()));
    // This file is a valid picture too. If it did not exist, a width of 0 would prove nothing
    // about the refusal.
    QImage(4, 4, QImage::Format_RGB32).save(QString::fromStdString((home.root() / "fuori.png").string()));
    // The numbers do not follow the order in the text: %1 is the outside file, %2 the data: URL,
    // %3 the private file, %4 to %7 the server's addresses. One arg call with all of them replaces
    // in a single pass, so a % sign inside an inserted address is not taken for another
    // placeholder.
    const QString html =
        QStringLiteral("<html><head><link rel=stylesheet href='%4'></head><body>"
                       "<script>document.body.setAttribute('data-script', '1')</script>"
                       "<img id=err src='manca.png' onerror=\"document.body.setAttribute('data-onerror', '1')\">"
                       "<img id=remote src='%5'>"
                       "<img id=outside src='%1'>"
                       "<img id=data src='%2'>"
                       "<img id=private src='%3'>"
                       "<div style='background: url(%6)'>sfondo</div><iframe src='%7'></iframe>"
                       "</body></html>")
            .arg(fileUrl(home.root() / "fuori.png"), pngDataUrl(), fileUrl(folder / "parte.png"),
                 server.url("s.css"), server.url("spia.png"), server.url("css.png"), server.url("frame.html"));

    ASSERT_TRUE(control->loadHtml(html));

    // The allowed pictures are waited for first. After that the refused ones are asked about once,
    // with no wait, because their width has to be 0 already.
    EXPECT_TRUE(pictureLoaded("data"));
    EXPECT_TRUE(pictureLoaded("private"));
    EXPECT_FALSE(inPage(QStringLiteral("document.getElementById('outside').naturalWidth > 0")).toBool());
    EXPECT_FALSE(inPage(QStringLiteral("document.getElementById('remote').naturalWidth > 0")).toBool());
    // Cutting at the first > leaves just the opening body tag, where the script or the onerror
    // handler would have left its attribute. The rest of the HTML holds those names in any case,
    // as source text, and would give a false alarm.
    const QString body = inPage(QStringLiteral("document.body.outerHTML.split('>')[0]")).toString();
    EXPECT_FALSE(body.contains(QStringLiteral("data-script"))) << body.toStdString();
    EXPECT_FALSE(body.contains(QStringLiteral("data-onerror"))) << body.toStdString();
    const QList<QUrl> refused = control->refusedRequests();
    // The frame's address is not looked for in this list; that it did not reach the server is
    // covered by the check that server.requests is empty.
    for (const char* path : {"spia.png", "s.css", "css.png"})
        EXPECT_TRUE(refused.contains(QUrl(server.url(path)))) << path;
    EXPECT_TRUE(refused.contains(QUrl(fileUrl(home.root() / "fuori.png"))));
    EXPECT_FALSE(refused.contains(QUrl(fileUrl(folder / "parte.png"))));
    EXPECT_TRUE(server.requests.isEmpty()) << server.requests.join(u'|').toStdString();
}

// With no margin and two blocks 40 pixels high, the script link covers y 0 to 40 and the web link
// y 40 to 80. The click at y 60 therefore lands on the second link and the click at y 20 on the
// first.
TEST_F(HtmlEdit, LinksAreReportedNeverFollowed)
{
    ASSERT_TRUE(control->loadHtml(QStringLiteral(
        "<html><body style='margin:0'>"
        "<a id=js style='display:block;height:40px' href='javascript:document.body.setAttribute(\"data-link\", \"1\")'>script</a>"
        "<a id=web style='display:block;height:40px' href='http://example.com/pagina'>sito</a></body></html>")));
    QSignalSpy links(control.get(), &HtmlEditControl::linkClicked);
    // The widget that takes mouse and keys may not exist right after a load, so tests wait for it
    // before they send events to it.
    ASSERT_TRUE(waitUntil([&] { return control->inputWidget() != nullptr; }));
    // Kept from before the clicks, so that the comparison at the end shows whether either link
    // made the page navigate.
    const QUrl document = control->view()->page()->url();

    QTest::mouseClick(control->inputWidget(), Qt::LeftButton, {}, QPoint(10, 60));
    ASSERT_TRUE(waitUntil([&] { return links.count() == 1; }));
    EXPECT_EQ(links.at(0).at(0).toUrl(), QUrl(QStringLiteral("http://example.com/pagina")));

    // No signal is awaited for this click. The question that follows is put to the page after the
    // click was sent, and looks for the attribute that the link's script would have set.
    QTest::mouseClick(control->inputWidget(), Qt::LeftButton, {}, QPoint(10, 20));
    EXPECT_FALSE(inPage(QStringLiteral("document.body.hasAttribute('data-link')")).toBool());
    EXPECT_EQ(control->view()->page()->url(), document);
    EXPECT_EQ(control->bodyText(), QStringLiteral("script\r\nsito"));
}

// Loads the same document twice. Without the second argument the remote picture is refused and the
// server hears nothing; with true the request goes out. remoteContentAllowed follows the latest
// load, not the first one.
TEST_F(HtmlEdit, AllowedRemoteContentPasses)
{
    WebServer server(true);
    const QString html = QStringLiteral("<html><body><img src='%1'></body></html>").arg(server.url("foto.png"));

    ASSERT_TRUE(control->loadHtml(html));
    EXPECT_TRUE(server.requests.isEmpty());
    EXPECT_FALSE(control->remoteContentAllowed());

    ASSERT_TRUE(control->loadHtml(html, true));
    EXPECT_TRUE(control->remoteContentAllowed());
    EXPECT_TRUE(waitUntil([&] { return !server.requests.isEmpty(); }));
    // Only the request matters here, so a 404 reply serves as well as a picture. value(0) gives an
    // empty string when the list is empty, where at(0) would abort.
    EXPECT_TRUE(server.requests.value(0).startsWith(QStringLiteral("GET /foto.png"))) << server.requests.value(0).toStdString();
}

TEST_F(HtmlEdit, ARefusedRemoteLoadIsReportedAndALinkedPictureNamesItsLink)
{
    WebServer server(true);
    QSignalSpy blocked(control.get(), &HtmlEditControl::remoteContentBlocked);
    // The picture fills the top left 60 by 60 pixels, so the point (10, 10) used below falls on
    // it, and the link is its parent element.
    const QString html = QStringLiteral("<html><body style='margin:0'><a href='https://esempio.example/offerta?a=1&amp;b=2'>"
                                        "<img src='%1' width='60' height='60'></a><img src='%2'></body></html>")
                             .arg(pngDataUrl(), server.url("traccia.png"));
    ASSERT_TRUE(control->loadHtml(html));
    EXPECT_TRUE(waitUntil([&] { return blocked.count() > 0; }));
    EXPECT_TRUE(server.requests.isEmpty());

    // The picture under the mouse, and the link around it.
    EXPECT_TRUE(control->elementHtmlAt(QPoint(10, 10)).startsWith(QStringLiteral("<img "), Qt::CaseInsensitive));
    // The method returns serialised HTML, so the ampersand in the address is expected as &amp;,
    // just as it was written in the source.
    EXPECT_TRUE(control->parentElementHtmlAt(QPoint(10, 10))
                    .contains(QStringLiteral("href=\"https://esempio.example/offerta?a=1&amp;b=2\"")))
        << control->parentElementHtmlAt(QPoint(10, 10)).toStdString();
}

// A load that runs into its time-out makes loadHtml return false, yet `loaded` is still emitted,
// once, and the text that did arrive stays readable.
TEST_F(HtmlEdit, HeldLoadEndsAtTheTimeOut)
{
    // The picture's request is held without a reply, so nothing but the time-out can end this
    // load.
    WebServer server(false);
    // However long the page takes to ask for its picture, the short time-out counts from the request.
    server.onRequest = [this] { control->setLoadTimeout(std::chrono::milliseconds(1500)); };
    QSignalSpy loaded(control.get(), &HtmlEditControl::loaded);

    EXPECT_FALSE(control->loadHtml(QStringLiteral("<html><body>testo<img src='%1'></body></html>").arg(server.url("lento.png")),
                                   true));

    EXPECT_EQ(loaded.count(), 1);
    EXPECT_FALSE(server.requests.isEmpty());
    // What loaded can still be read.
    EXPECT_EQ(control->bodyText(), QStringLiteral("testo"));
}

// A load started while another is under way (the preview moving on to the next message) replaces
// it: one end is told, the new document's, with the new document's remote content setting.
TEST_F(HtmlEdit, ANewerLoadReplacesOneUnderWay)
{
    WebServer server(false);
    QSignalSpy finished(control.get(), &HtmlEditControl::loadFinished);
    // The first document is surely still loading: its picture was asked for and is held.
    server.onRequest = [this] { control->startLoad(QStringLiteral("<html><body>nuovo</body></html>")); };
    // Remote content is allowed for this first document, otherwise its picture would be refused
    // and onRequest would not run.
    control->startLoad(QStringLiteral("<html><body>vecchio<img src='%1'></body></html>").arg(server.url("lento.png")),
                       true);
    EXPECT_TRUE(control->isLoading());
    EXPECT_EQ(finished.count(), 0) << "the load does not wait";
    // Waiting lets the picture's request arrive, which starts the second load from inside
    // onRequest. The wait then ends with that second load, and the single loadFinished counted
    // below belongs to it.
    ASSERT_TRUE(waitUntil([&] { return !control->isLoading(); }));
    ASSERT_EQ(finished.count(), 1);
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    // The one request is the old document's picture; the new document asks for nothing from
    // outside.
    EXPECT_EQ(server.requests.size(), 1);
    EXPECT_EQ(control->bodyText(), QStringLiteral("nuovo"));
    EXPECT_FALSE(control->remoteContentAllowed());
}

// The meta tag declares ISO-8859-1, which has no euro sign. Getting "perché €" back whole shows
// that the declared charset was not the one used to read the text.
TEST_F(HtmlEdit, LargeDocumentLoadsAndTheByteOrderMarkWinsOverTheCharset)
{
    QString big = QStringLiteral("<html><head><meta charset='iso-8859-1'></head><body><div>perché €</div>");
    const QString line = QStringLiteral("<div>Riga di un documento grande, con testo ripetuto per riempirlo.</div>\n");
    // QWebEnginePage::setHtml does not show content above 2 MB, so a document of more than 3
    // million characters checks that the control loads without that limit.
    while (big.size() < 3 * 1024 * 1024)
        big += line;
    big += QStringLiteral("<div>FINE</div></body></html>");

    ASSERT_TRUE(control->loadHtml(big));
    const QString text = control->bodyText();
    // The start and the end are both checked: the start shows a wrong charset, the end shows a
    // document cut short.
    EXPECT_TRUE(text.startsWith(QStringLiteral("perché €\r\n"))) << text.left(40).toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("FINE")));
}

// One row of the command table: run `command` on a selection, look for `htmlPart` in the body, and
// where `latches` is set expect the status to report the command as on. `name` becomes part of the
// test's name, so it may hold only letters, digits and underscores.
struct CommandCase {
    const char* name;
    int command;
    const char16_t* htmlPart;   // what the body holds afterwards
    bool latches;
};

// TEST_P needs both bases: HtmlEdit for the control and WithParamInterface for GetParam.
class Commands : public HtmlEdit, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(Commands, RunOnTheSelection)
{
    const CommandCase& c = GetParam();
    edit(QStringLiteral("<div>primo testo di prova</div><div>secondo</div>"));
    ASSERT_TRUE(control->findText(QStringLiteral("testo di")));
    // The mask keeps only the bits that make up statusLatched. A result equal to statusEnabled
    // means that the command is available but not yet on for this selection, so the later latched
    // status must come from exec.
    EXPECT_EQ(control->queryStatus(c.command) & statusLatched, statusEnabled);

    ASSERT_TRUE(control->exec(c.command, execDontPrompt));

    EXPECT_TRUE(control->bodyHtml().contains(QString::fromUtf16(c.htmlPart))) << control->bodyHtml().toStdString();
    if (c.latches) {
        EXPECT_EQ(control->queryStatus(c.command), statusLatched);
    }
    EXPECT_TRUE(control->isDirty());
}

// Bold, italic and underline are checked with their exact tags around the selected words. The
// others act on the whole block, so a fragment of the resulting style or tag is enough. Indent is
// the one row whose on state is not checked.
INSTANTIATE_TEST_SUITE_P(HtmlEdit, Commands,
                         ::testing::Values(CommandCase{"bold", cmdBold, u"<b>testo di</b>", true},
                                           CommandCase{"italic", cmdItalic, u"<i>testo di</i>", true},
                                           CommandCase{"underline", cmdUnderline, u"<u>testo di</u>", true},
                                           CommandCase{"centre", cmdJustifyCenter, u"text-align: center", true},
                                           CommandCase{"right", cmdJustifyRight, u"text-align: right", true},
                                           CommandCase{"numbered", cmdOrderList, u"<ol><li>", true},
                                           CommandCase{"bulleted", cmdUnorderList, u"<ul><li>", true},
                                           CommandCase{"indent", cmdIndent, u"<blockquote", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The text is selected once; outdent works on the selection that indent left behind.
TEST_F(HtmlEdit, OutdentUndoesIndent)
{
    edit(QStringLiteral("<div>rientro</div>"));
    ASSERT_TRUE(control->findText(QStringLiteral("rientro")));
    ASSERT_TRUE(control->exec(cmdIndent));
    ASSERT_TRUE(control->exec(cmdOutdent));
    EXPECT_FALSE(control->bodyHtml().contains(QStringLiteral("blockquote"))) << control->bodyHtml().toStdString();
}

TEST_F(HtmlEdit, ColourFontAndBlockFormat)
{
    edit(QStringLiteral("<div>parola colorata qui</div>"));
    ASSERT_TRUE(control->findText(QStringLiteral("colorata")));

    // A colour goes in as six hex digits without # and is reported with it: FF8000 comes back as
    // #FF8000. A word that is no hex colour makes exec return false.
    ASSERT_TRUE(control->exec(cmdSetForeColor, execDontPrompt, QStringLiteral("FF8000")));
    EXPECT_EQ(control->queryValue(cmdGetForeColor).toString(), QStringLiteral("#FF8000"));
    EXPECT_FALSE(control->exec(cmdSetForeColor, execDontPrompt, QStringLiteral("arancio")));

    ASSERT_TRUE(control->exec(docFontName, execDontPrompt, QStringLiteral("Courier New")));
    EXPECT_EQ(control->queryValue(docFontName).toString(), QStringLiteral("Courier New"));
    // HTML font sizes run from 1 to 7, so 5 is taken and reported back as a number, while 8 is
    // refused. The size="5" check that follows the refusal shows that the former size stayed.
    ASSERT_TRUE(control->exec(docFontSize, execDontPrompt, 5));
    EXPECT_EQ(control->queryValue(docFontSize), QVariant(5));
    EXPECT_FALSE(control->exec(docFontSize, execDontPrompt, 8));
    EXPECT_TRUE(control->bodyHtml().contains(QStringLiteral("size=\"5\""))) << control->bodyHtml().toStdString();

    // Block formats go by their display name in both directions: "Titolo 2" turns the div into an
    // h2, and the query translates the h2 back into the same name. docBlockFormats lists the
    // names, the same as blockFormatNames().
    ASSERT_TRUE(control->exec(docBlockFormat, execDontPrompt, QStringLiteral("Titolo 2")));
    EXPECT_TRUE(control->bodyHtml().startsWith(QStringLiteral("<h2>"))) << control->bodyHtml().toStdString();
    EXPECT_EQ(control->queryValue(docBlockFormat).toString(), QStringLiteral("Titolo 2"));
    EXPECT_EQ(control->queryValue(docBlockFormats).toStringList(), blockFormatNames());
}

TEST_F(HtmlEdit, UndoRedoAndClipboardStates)
{
    edit(QStringLiteral("<div>annulla questo</div>"));
    // Three answers are told apart here: 0 for a command the control does not know (5001),
    // statusSupported for a known one that cannot run now, and statusEnabled for one that can.
    // Nothing is selected or changed yet, so undo, copy and cut are only supported.
    EXPECT_EQ(control->queryStatus(cmdUndo), statusSupported);
    EXPECT_EQ(control->queryStatus(cmdCopy), statusSupported);
    EXPECT_EQ(control->queryStatus(cmdCut), statusSupported);
    EXPECT_EQ(control->queryStatus(5001), 0);
    EXPECT_FALSE(control->exec(5001));

    ASSERT_TRUE(control->findText(QStringLiteral("questo")));
    EXPECT_EQ(control->queryStatus(cmdCopy), statusEnabled);
    EXPECT_EQ(control->queryStatus(cmdCut), statusEnabled);
    ASSERT_TRUE(control->exec(cmdBold));
    EXPECT_EQ(control->queryStatus(cmdUndo), statusEnabled);
    // Redo stays unavailable until something has been undone; the same query after cmdUndo gives
    // statusEnabled.
    EXPECT_EQ(control->queryStatus(cmdRedo), statusSupported);

    ASSERT_TRUE(control->exec(cmdUndo));
    // The effect of undo and redo is waited for, not read once, so the test does not depend on the
    // page having changed by the time exec returns.
    EXPECT_TRUE(waitUntil([&] { return !control->bodyHtml().contains(QStringLiteral("<b>")); }));
    EXPECT_EQ(control->queryStatus(cmdRedo), statusEnabled);
    ASSERT_TRUE(control->exec(cmdRedo));
    EXPECT_TRUE(waitUntil([&] { return control->bodyHtml().contains(QStringLiteral("<b>questo</b>")); }));

    // While reading, copy stays, cut does not.
    control->setBrowseMode(true);
    ASSERT_TRUE(control->findText(QStringLiteral("annulla")));
    EXPECT_EQ(control->queryStatus(cmdCopy), statusEnabled);
    EXPECT_EQ(control->queryStatus(cmdCut), statusSupported);
    EXPECT_EQ(control->queryStatus(cmdBold), statusSupported);
}

// Searches ignore case unless the second argument is true. The lower case marker therefore finds
// the upper case one, while the last search, for "saluti" with case respected, does not find
// "Saluti".
TEST_F(HtmlEdit, CursorMarkerIsFoundAndRemoved)
{
    edit(QStringLiteral("<div>Gentile cliente,</div><div>@@_CURSORE_@@</div><div>Saluti</div>"));
    control->caretToBodyStart();
    ASSERT_TRUE(control->findText(QStringLiteral("@@_cursore_@@")));
    // The selection holds the text as the document has it, in upper case, not as it was typed in
    // the search.
    EXPECT_EQ(control->rangeHtml(), QStringLiteral("@@_CURSORE_@@"));
    // Pasting nothing over a selection deletes it, which is how the marker is taken out while the
    // caret stays in its place.
    control->pasteHtml(QString());
    EXPECT_FALSE(control->documentHtml().contains(QStringLiteral("@@_CURSORE_@@")));
    EXPECT_FALSE(control->findText(QStringLiteral("@@_CURSORE_@@")));
    EXPECT_TRUE(control->findText(QStringLiteral("Saluti")));
    EXPECT_FALSE(control->findText(QStringLiteral("saluti"), true));
}

TEST_F(HtmlEdit, PasteRangeTextAndElements)
{
    edit(QStringLiteral("<div>uno</div><div>due <b>tre</b></div><p><a href='http://example.com/x'>sito</a></p>"));
    ASSERT_TRUE(control->findText(QStringLiteral("due")));
    // Only the selected word is replaced: the space and the bold word after it stay in the same
    // div.
    control->pasteHtml(QStringLiteral("<span class=\"n\">2</span>"));
    EXPECT_TRUE(control->bodyHtml().contains(QStringLiteral("<span class=\"n\">2</span> <b>tre</b>")))
        << control->bodyHtml().toStdString();
    // Two divs are parted by one CR LF, while the paragraph that follows stands after a blank
    // line, so two CR LF come before "sito".
    EXPECT_EQ(control->bodyText(), QStringLiteral("uno\r\n2 tre\r\n\r\nsito"));

    ASSERT_TRUE(control->findText(QStringLiteral("sito")));
    // With the whole text of the link selected, the selection's element is the link itself and its
    // parent is the paragraph. The attributes come back with double quotes, as the page serialises
    // them.
    EXPECT_EQ(control->selectionElementHtml(), QStringLiteral("<a href=\"http://example.com/x\">sito</a>"));
    EXPECT_EQ(control->selectionParentHtml(), QStringLiteral("<p><a href=\"http://example.com/x\">sito</a></p>"));
    EXPECT_FALSE(control->controlElementSelected());
}

TEST_F(HtmlEdit, ElementUnderAPointOfALinkedImage)
{
    control->setBrowseMode(true);
    ASSERT_TRUE(control->loadHtml(QStringLiteral("<html><body style='margin:0'><a href='http://example.com/promo'>"
                                                 "<img width=60 height=60 style='display:block' src='%1'></a>"
                                                 "</body></html>")
                                      .arg(pngDataUrl())));
    // The picture is a block of 60 by 60 pixels in the corner, so (20, 20) hits it. The point
    // (300, 300) is inside the 640 by 480 control but off the picture, and the body answers for
    // it.
    EXPECT_TRUE(control->elementHtmlAt(QPoint(20, 20)).startsWith(QStringLiteral("<img ")));
    EXPECT_TRUE(control->parentElementHtmlAt(QPoint(20, 20)).startsWith(QStringLiteral("<a href=\"http://example.com/promo\">")));
    EXPECT_EQ(control->elementHtmlAt(QPoint(300, 300)).left(5), QStringLiteral("<body"));
}

// A right-click tells, with the menu request, the href attribute of the link under the mouse (a
// picture's too) as the page holds it, never the address the page makes of it: a relative link
// stays relative, and one that a writer left quoted-printable keeps what it was written with. A menu
// built on it asks the page nothing, so it comes even when every question would run out of time.
TEST_F(HtmlEdit, TheMenuRequestTellsTheLinkUnderTheMouse)
{
    control->setBrowseMode(true);
    ASSERT_TRUE(control->loadHtml(
        QStringLiteral("<html><body style='margin:0'><a href='http://example.com/promo'>"
                       "<img width=60 height=60 style='display:block' src='%1'></a>"
                       "<a style='display:block;height:20px' href='mailto:anna@esempio.it'>Anna</a>"
                       "<a style='display:block;height:20px' href='listino/prezzi.html'>Listino</a>"
                       "<a style='display:block;height:20px' href=3D\"http://esempio.it/?a=3D1&amp;b=3D2\">Offerta</a>"
                       "<p style='margin:0;height:20px'>Testo</p></body></html>")
            .arg(pngDataUrl())));
    ASSERT_TRUE(waitUntil([&] { return control->inputWidget() != nullptr; }));
    // Set after the load and the wait for the input widget, so the 1 ms limit bears only on the
    // menus: a receiver that had to ask the page would run out of time.
    control->setScriptTimeout(std::chrono::milliseconds(1));
    QStringList links;
    QObject::connect(control.get(), &HtmlEditControl::contextMenuRequested, control.get(),
                     [&](QPoint) { links.append(control->menuLink()); });
    // The picture takes y 0 to 60 and each row after it is 20 pixels high, so 70, 90, 110 and 130
    // are the middles of the three text links and of the plain paragraph.
    for (const QPoint at : {QPoint(20, 20), QPoint(10, 70), QPoint(10, 90), QPoint(10, 110), QPoint(10, 130)}) {
        const auto before = links.size();
        QTest::mouseClick(control->inputWidget(), Qt::RightButton, {}, at);
        // Each menu request is awaited before the next click, which keeps the collected links in
        // the order of the points.
        ASSERT_TRUE(waitUntil([&] { return links.size() == before + 1; })) << at.y();
    }
    // In the fourth link the value starts with 3D, not with a quote, so HTML reads it as unquoted
    // and the quotes belong to the value. The parser turns &amp; into &, as it does in every
    // attribute. The plain paragraph has no link and gives an empty string.
    EXPECT_EQ(links, (QStringList{QStringLiteral("http://example.com/promo"), QStringLiteral("mailto:anna@esempio.it"),
                                  QStringLiteral("listino/prezzi.html"),
                                  QStringLiteral("3D\"http://esempio.it/?a=3D1&b=3D2\""), QString()}));
}

// A load that a reader waits for in steps (awaitLoadEnd) goes on past the control's own time-out:
// the reader decides when to give up.
TEST_F(HtmlEdit, ALoadWaitedForInStepsHasNoTimeOutOfItsOwn)
{
    WebServer server(false);
    QSignalSpy finished(control.get(), &HtmlEditControl::loadFinished);
    // Much shorter than the steps below put together: 200 ms and then three times 300 ms make at
    // least 1100 ms of waiting, well past these 300 ms.
    control->setLoadTimeout(std::chrono::milliseconds(300));
    control->startLoad(QStringLiteral("<html><body>testo<img src='%1'></body></html>").arg(server.url("lento.png")),
                       true);
    EXPECT_FALSE(control->awaitLoadEnd(std::chrono::milliseconds(200)));
    // Makes sure that the load is truly held by the server before the steps are counted, rather
    // than still on its way to asking for the picture.
    ASSERT_TRUE(waitUntil([&] { return !server.requests.isEmpty(); }));
    // A false answer here means "not ended yet", not a failed load: the control still reports that
    // it is loading and has not emitted loadFinished.
    for (int step = 0; step < 3; ++step)
        EXPECT_FALSE(control->awaitLoadEnd(std::chrono::milliseconds(300)));
    EXPECT_TRUE(control->isLoading());
    EXPECT_EQ(finished.count(), 0);
    // A load that ends is told so at once.
    control->startLoad(QStringLiteral("<html><body>pronto</body></html>"));
    EXPECT_TRUE(control->awaitLoadEnd(orv::test::patience()));
    EXPECT_EQ(control->bodyText(), QStringLiteral("pronto"));
}

TEST_F(HtmlEdit, DirtyFlagAndDisplayChanges)
{
    edit(QStringLiteral("<div>scrivi</div>"));
    EXPECT_FALSE(control->isDirty());
    QSignalSpy display(control.get(), &HtmlEditControl::displayChanged);
    QSignalSpy keys(control.get(), &HtmlEditControl::keyDown);
    // Moving the caret changes no content, but it does change what a toolbar would show, so
    // displayChanged must follow.
    control->caretToBodyStart();
    EXPECT_TRUE(waitUntil([&] { return display.count() > 0; }));

    ASSERT_TRUE(waitUntil([&] { return control->inputWidget() != nullptr; }));
    control->inputWidget()->setFocus();
    QTest::keyClicks(control->inputWidget(), QStringLiteral("ab"));
    EXPECT_TRUE(waitUntil([&] { return control->isDirty(); }));
    EXPECT_TRUE(waitUntil([&] { return control->bodyText().startsWith(QStringLiteral("ab")); }));
    // A lower bound is enough: the two typed letters must both be announced through keyDown.
    EXPECT_GE(keys.count(), 2);

    // The flag can be cleared from outside, as after a save, and the next editing command must set
    // it again.
    control->setDirty(false);
    EXPECT_FALSE(control->isDirty());
    ASSERT_TRUE(control->findText(QStringLiteral("scrivi")));
    ASSERT_TRUE(control->exec(cmdItalic));
    EXPECT_TRUE(control->isDirty());
}

TEST_F(HtmlEdit, BrowseModeRefusesTyping)
{
    control->setBrowseMode(true);
    ASSERT_TRUE(control->loadHtml(QStringLiteral("<html><body><div>solo lettura</div></body></html>")));
    ASSERT_TRUE(waitUntil([&] { return control->inputWidget() != nullptr; }));
    control->inputWidget()->setFocus();
    control->caretToBodyStart();
    // Inserting and deleting are tried separately, since a page could refuse one and still let the
    // other through.
    QTest::keyClicks(control->inputWidget(), QStringLiteral("xyz"));
    QTest::keyClick(control->inputWidget(), Qt::Key_Delete);
    // The keys went through (they reach keyDown) but changed nothing.
    EXPECT_EQ(control->bodyText(), QStringLiteral("solo lettura"));
    EXPECT_FALSE(control->isDirty());
}

// A pasted data: picture does not stay in the HTML. The control writes it to a file in the private
// temporary folder, lists the file in insertedImages and points the element at it; the file goes
// away with the control.
TEST_F(HtmlEdit, PastedDataPictureBecomesAListedPrivateFile)
{
    edit(QStringLiteral("<div>immagine: </div>"));
    ASSERT_TRUE(control->findText(QStringLiteral("immagine:")));
    control->pasteHtml(QStringLiteral("<img id=incollata src='%1'>").arg(pngDataUrl(Qt::green)));

    // The file is made some time after pasteHtml returns, so the list is polled until it holds one
    // entry.
    ASSERT_TRUE(waitUntil([&] { return control->insertedImages().size() == 1; }));
    const auto file = control->insertedImages().front();
    EXPECT_EQ(file.parent_path(), orv::paths::privateTempFolder());
    // Reading a pixel back shows that the file holds the pasted picture. PNG loses nothing, so the
    // green must match exactly.
    EXPECT_EQ(QImage(QString::fromStdString(file.string())).pixelColor(1, 1), QColor(Qt::green));
    const QString html = control->documentHtml();
    EXPECT_FALSE(html.contains(QStringLiteral("data:"))) << html.left(300).toStdString();
    EXPECT_TRUE(html.contains(fileUrl(file))) << html.toStdString();
    EXPECT_TRUE(pictureLoaded("incollata"));

    // Destroys the control before the fixture would, to see its clean-up. Nothing after this line
    // may use `control`.
    control.reset();
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(HtmlEdit, InsertedImageIsListedAndLoads)
{
    // The picture lies in the home, outside the private temporary folder, where the same kind of
    // file is refused to a received document. Inserting it with cmdImage is what makes this file
    // loadable.
    const auto picture = home.root() / "logo.png";
    QImage(6, 6, QImage::Format_RGB32).save(QString::fromStdString(picture.string()));
    edit(QStringLiteral("<div>logo</div>"));
    ASSERT_TRUE(control->findText(QStringLiteral("logo")));
    ASSERT_TRUE(control->exec(cmdImage, execDontPrompt, QString::fromStdString(picture.string())));
    ASSERT_EQ(control->insertedImages().size(), 1u);
    // The listed path is the user's own file, not a copy of it.
    EXPECT_EQ(control->insertedImages().front(), picture);
    EXPECT_TRUE(control->bodyHtml().contains(fileUrl(picture))) << control->bodyHtml().toStdString();
    EXPECT_TRUE(waitUntil([&] {
        return inPage(QStringLiteral("(function(){const i=document.images[0];return !!i&&i.naturalWidth>0;})()")).toBool();
    }));
    EXPECT_FALSE(control->refusedRequests().contains(QUrl(fileUrl(picture))));
}

TEST_F(HtmlEdit, HyperlinkSetAndTakenAway)
{
    edit(QStringLiteral("<div>visita il sito</div>"));
    ASSERT_TRUE(control->findText(QStringLiteral("sito")));
    ASSERT_TRUE(control->exec(cmdHyperlink, execDontPrompt, QStringLiteral("https://example.com/")));
    EXPECT_TRUE(control->bodyHtml().contains(QStringLiteral("<a href=\"https://example.com/\">sito</a>")))
        << control->bodyHtml().toStdString();
    // The text is selected again because the next command needs the link's text as its selection.
    ASSERT_TRUE(control->findText(QStringLiteral("sito")));
    // An empty address takes the link away, and exec still reports success.
    ASSERT_TRUE(control->exec(cmdHyperlink, execDontPrompt, QString()));
    EXPECT_FALSE(control->bodyHtml().contains(QStringLiteral("<a "))) << control->bodyHtml().toStdString();
}

TEST_F(HtmlEdit, BackgroundColourAndPicture)
{
    control->setBrowseMode(false);
    // A colour written in lower case in the document is reported in upper case with its #, so
    // callers can compare colours as plain text.
    ASSERT_TRUE(control->loadHtml(QStringLiteral("<html><body bgcolor='#ff8800'>x</body></html>")));
    EXPECT_EQ(control->backgroundColor(), QStringLiteral("#FF8800"));
    control->setBackgroundColor(QStringLiteral("00aa11"));
    EXPECT_EQ(control->backgroundColor(), QStringLiteral("#00AA11"));
    // A word that is no hex colour is ignored: the colour set before it, #00AA11, stays. There is
    // no return value to tell the caller.
    control->setBackgroundColor(QStringLiteral("verde"));
    EXPECT_EQ(control->backgroundColor(), QStringLiteral("#00AA11"));
    ASSERT_TRUE(control->newDocument());
    // A new document starts out white, without a trace of the colour set on the former one.
    EXPECT_EQ(control->backgroundColor(), QStringLiteral("#FFFFFF"));

    // The address is stored in the body's background attribute as given and read back from there,
    // so the file does not have to exist for this test.
    control->setBodyBackground(QStringLiteral("file:///home/utente/sfondo.jpg"));
    EXPECT_EQ(control->bodyBackground(), QStringLiteral("file:///home/utente/sfondo.jpg"));
    EXPECT_TRUE(control->documentHtml().contains(QStringLiteral("background=\"file:///home/utente/sfondo.jpg\"")));
}

TEST_F(HtmlEdit, SavesTheDocumentAndPrintsPages)
{
    QString html = QStringLiteral("<html><body><div>Stampa di prova è</div>");
    // The 150 lines are there to make the printed document run over several pages.
    for (int i = 0; i < 150; ++i)
        html += QStringLiteral("<div>riga %1</div>").arg(i);
    html += QStringLiteral("</body></html>");
    ASSERT_TRUE(control->loadHtml(html));

    const QString saved = QString::fromStdString((home.root() / "documento.html").string());
    control->saveToFile(saved);
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The saved file starts with the three bytes of the UTF-8 byte order mark, and the è is stored
    // as C3 A8. The mark lets a reader recognise the encoding with no charset declared in the
    // document.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF<html>"));
    EXPECT_TRUE(bytes.contains("Stampa di prova \xC3\xA8"));
    // A path that cannot be written raises an exception, so a caller does not take a failed save
    // for a good one.
    EXPECT_THROW(control->saveToFile(QStringLiteral("/nessuna/cartella/x.html")), EOrvanto);

    const QString pdf = QString::fromStdString((home.root() / "documento.pdf").string());
    ASSERT_TRUE(control->printToPdf(pdf, QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                                     QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter)));
    QProcess info;
    // Needs the pdfinfo program on the machine. Where it cannot be started, waitForFinished
    // returns false and the test fails at the next line.
    info.start(QStringLiteral("pdfinfo"), {pdf});
    ASSERT_TRUE(info.waitForFinished(orv::test::patienceMs()));
    const auto pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromLatin1(info.readAllStandardOutput()));
    ASSERT_TRUE(pages.hasMatch());
    // A range and not an exact number, because the page count depends on the fonts of the machine.
    EXPECT_GE(pages.captured(1).toInt(), 3);
    EXPECT_LE(pages.captured(1).toInt(), 8);
}

// Both texts are UTF-16 literals, so they turn into QString without passing through an encoding.
// Lines in `text` are parted by CR LF.
struct ShownLinesCase {
    const char* name;
    const char16_t* body;
    const char16_t* text;   // the lines the page shows
};

class HtmlEditShownLines : public HtmlEdit, public ::testing::WithParamInterface<ShownLinesCase> {};

// The body's text has one line for every line the page shows, however the breaks are written: a
// break that ends the last line of its block makes no line of its own.
TEST_P(HtmlEditShownLines, TheTextHasTheLinesThePageShows)
{
    edit(QString::fromUtf16(GetParam().body));
    EXPECT_EQ(control->bodyText(), QString::fromUtf16(GetParam().text));
}

// In break_between_blocks the br stands alone between two divs and shows as an empty line, so two
// CR LF come out. In break_ending_a_line the br only closes the line that holds "a", so there is
// one. In paragraph_after_a_line the space above the paragraph counts as a blank line.
INSTANTIATE_TEST_SUITE_P(
    Breaks, HtmlEditShownLines,
    ::testing::Values(
        ShownLinesCase{"break_between_blocks", u"<div>a</div><br><div>b</div>", u"a\r\n\r\nb"},
        ShownLinesCase{"two_breaks_between_blocks", u"<div>a</div>\r\n<br>\r\n<br>\r\n<div>b</div>", u"a\r\n\r\n\r\nb"},
        ShownLinesCase{"typed_empty_line", u"<div>a</div><div><br></div><div>b</div>", u"a\r\n\r\nb"},
        ShownLinesCase{"typed_two_empty_lines", u"<div>a</div><div><br></div><div><br></div><div>b</div>",
                       u"a\r\n\r\n\r\nb"},
        ShownLinesCase{"list_then_empty_lines",
                       u"<ul><li>uno</li><li>due</li></ul><div><br></div><div><br></div><div>Saluti</div>",
                       u"uno\r\ndue\r\n\r\n\r\nSaluti"},
        ShownLinesCase{"break_ending_a_line", u"<div>a <br></div><div>b</div>", u"a\r\nb"},
        ShownLinesCase{"break_ending_a_bold_line", u"<div><b>a<br></b>\n</div><div>b</div>", u"a\r\nb"},
        ShownLinesCase{"breaks_inside_a_line", u"<div>a<br><br>b</div>", u"a\r\n\r\nb"},
        ShownLinesCase{"paragraph_after_a_line", u"<div>a</div><p>b</p>", u"a\r\n\r\nb"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HtmlEdit, ReadingTheTextLeavesDocumentAndSelectionAlone)
{
    // The document holds both kinds of break, those that end a line and one that shows as an empty
    // line. Telling them apart must not leave marks in the page, move the selection or set the
    // changed flag.
    edit(QStringLiteral("<div>a<br></div><div><br></div><div>b<br></div>"));
    const QString html = control->bodyHtml();
    ASSERT_TRUE(control->findText(QStringLiteral("b")));
    EXPECT_EQ(control->bodyText(), QStringLiteral("a\r\n\r\nb"));
    EXPECT_EQ(control->bodyHtml(), html);
    EXPECT_EQ(control->rangeHtml(), QStringLiteral("b"));
    EXPECT_FALSE(control->isDirty());
}

// The charset bridges on the real page: what goes in as bytes of a charset comes back as the same
// bytes, the page's own line breaks and serialisation included.
TEST_F(HtmlEdit, CharsetBridgesOnThePage)
{
    control->setBrowseMode(false);
    ASSERT_TRUE(SetDHTMLDocument(*control, "<html><body><div id=p>Prezzo 5 \xA4</div></body></html>", "ISO-8859-15"));
    // The same euro sign is A4 in ISO-8859-15, E2 82 AC in UTF-8 and 80 in WINDOWS-1252.
    // ISO-8859-1 has no such character, so a question mark takes its place. The quotes around the
    // id come from the page's own serialisation.
    EXPECT_EQ(GetDHTMLBodyHTML(*control, "ISO-8859-15"), "<div id=\"p\">Prezzo 5 \xA4</div>");
    EXPECT_EQ(GetDHTMLBodyHTML(*control, "UTF-8"), "<div id=\"p\">Prezzo 5 \xE2\x82\xAC</div>");
    EXPECT_EQ(GetDHTMLBodyHTML(*control, "ISO-8859-1"), "<div id=\"p\">Prezzo 5 ?</div>");
    const std::string document = GetDHTMLDocument(*control, "WINDOWS-1252");
    // The editing switch of the control stays out of the document the editor stores.
    EXPECT_NE(document.find("<body><div id=\"p\">Prezzo 5 \x80</div></body>"), std::string::npos) << document;

    SetDHTMLBodyHTML(*control, "<div>Citt\xE0</div><div>a<br><br><br><br><br><br>b</div>", "");
    EXPECT_EQ(GetDHTMLBodyHTML(*control, ""), "<div>Citt\xE0</div><div>a<br><br><br><br><br><br>b</div>");
    // Six breaks between a and b show five blank lines: they come back as six CR LF.
    EXPECT_EQ(GetDHTMLBodyText(*control, "UTF-8"), "Citt\xC3\xA0\r\na\r\n\r\n\r\n\r\n\r\n\r\nb");

    ASSERT_TRUE(control->findText(QStringLiteral("Città")));
    EXPECT_EQ(GetRangeHTML(*control, "UTF-8"), "Citt\xC3\xA0");
    PasteRangeHTML(*control, "<b>Roma \xA4</b>", "ISO-8859-15");
    // The sign was pasted as A4 in ISO-8859-15 and is read as 80 in WINDOWS-1252: the charset of
    // the paste and that of the reading are independent, with Unicode in between.
    EXPECT_EQ(GetDHTMLBodyHTML(*control, "WINDOWS-1252"), "<div><b>Roma \x80</b></div><div>a<br><br><br><br><br><br>b</div>");

    // The switch is a global setting, not one of the control. It is turned off as soon as the
    // document has been read and before the check, so that it does not reach the tests that
    // follow.
    SetMailtoRewriting(true);
    SetDHTMLBodyHTML(*control, "<a href=\"bxmailto:rossi@example.it\">Rossi</a>", "UTF-8");
    const std::string edited = GetEditorDocumentHTML(*control, "UTF-8");
    SetMailtoRewriting(false);
    EXPECT_NE(edited.find("<a href=\"mailto:rossi@example.it\">Rossi</a>"), std::string::npos) << edited;
}

} // namespace

namespace {

// Answers the prompting commands in the user's place and records what they were shown.
class ScriptedPrompts : public HtmlEditPrompts {
public:
    // For these answers an empty optional stands for a cancelled prompt. They start out empty, so
    // a test that sets nothing plays a user who cancels.
    std::optional<FindChoice> find;
    std::optional<FontChoice> font;
    std::optional<QString> link;
    std::optional<ImageChoice> image;
    FontChoice fontShown;
    QString linkShown;
    // Counts the prompts of all four kinds together, cancelled ones included.
    int asked = 0;

    // The comma operator counts the prompt first and then returns the prepared answer.
    std::optional<FindChoice> askFind(QWidget*, const FindChoice&) override { return ++asked, find; }
    std::optional<FontChoice> askFont(QWidget*, const FontChoice& current) override
    {
        ++asked;
        fontShown = current;
        return font;
    }
    std::optional<QString> askHyperlink(QWidget*, const QString& current) override
    {
        ++asked;
        linkShown = current;
        return link;
    }
    std::optional<ImageChoice> askImage(QWidget*, const ImageChoice&) override { return ++asked, image; }
};

class Prompting : public HtmlEdit {
protected:
    void SetUp() override
    {
        // The base version must come first, because it creates the control that setPrompts is
        // called on.
        HtmlEdit::SetUp();
        control->setPrompts(prompts);
    }
    // The test and the control share this object, so an answer changed after SetUp is the one the
    // next prompt gives.
    std::shared_ptr<ScriptedPrompts> prompts = std::make_shared<ScriptedPrompts>();
    // Collects the message boxes, so that tests can count them and read the last text.
    orv::test::MessageBoxRecorder boxes;
};

TEST_F(Prompting, FindSelectsOrSaysWhatIsMissing)
{
    edit(QStringLiteral("<div>Gentile cliente</div><div>Cordiali saluti</div>"));
    prompts->find = FindChoice{QStringLiteral("saluti"), false};
    ASSERT_TRUE(control->exec(cmdFind, execPrompt));
    EXPECT_EQ(control->rangeHtml(), QStringLiteral("saluti"));
    EXPECT_EQ(boxes.count(), 0u);

    // A word that is not in the document makes exec return false and shows a box that names the
    // word.
    prompts->find = FindChoice{QStringLiteral("assente"), false};
    EXPECT_FALSE(control->exec(cmdFind, execPrompt));
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.lastText(), "Impossibile trovare \"assente\".");

    // A cancelled prompt also makes exec return false but shows no box, so the count stays at 1.
    // The return value alone does not tell the two cases apart.
    prompts->find.reset();
    EXPECT_FALSE(control->exec(cmdFind, execPrompt));
    EXPECT_EQ(boxes.count(), 1u);
}

TEST_F(Prompting, FontChoiceSetsNameSizeAndStyles)
{
    edit(QStringLiteral("<div>un <b>testo</b> qui</div>"));
    ASSERT_TRUE(control->findText(QStringLiteral("testo")));
    // The flags are bold off, italic on and underline on. The selected word starts out bold, so
    // the test covers switching a style off as well as switching styles on.
    prompts->font = FontChoice{QStringLiteral("Arial"), 6, false, true, true};

    ASSERT_TRUE(control->exec(cmdFont, execPrompt));

    // The prompt was shown the state of the selection before the change: bold, not italic.
    EXPECT_TRUE(prompts->fontShown.bold);
    EXPECT_FALSE(prompts->fontShown.italic);
    const QString html = control->bodyHtml();
    EXPECT_FALSE(html.contains(QStringLiteral("<b>"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("<i>"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("<u>"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("face=\"Arial\""))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("size=\"6\""))) << html.toStdString();
}

TEST_F(Prompting, HyperlinkShowsTheCurrentLinkAndEmptyUnlinks)
{
    edit(QStringLiteral("<div>vai al <a href='http://example.com/x'>sito</a></div>"));
    ASSERT_TRUE(control->findText(QStringLiteral("sito")));
    // This optional does hold a value, an empty address, which means "remove the link". An
    // optional without a value would be a cancelled prompt.
    prompts->link = QString();
    ASSERT_TRUE(control->exec(cmdHyperlink, execPrompt));
    EXPECT_EQ(prompts->linkShown, QStringLiteral("http://example.com/x"));
    EXPECT_FALSE(control->bodyHtml().contains(QStringLiteral("<a "))) << control->bodyHtml().toStdString();
}

TEST_F(Prompting, ImageWithAlternateTextAndCancel)
{
    // The quotes in the file name check that the path survives being written into an attribute.
    const auto picture = home.root() / "firma \"ditta\".png";
    QImage(5, 5, QImage::Format_RGB32).save(QString::fromStdString(picture.string()), "PNG");
    edit(QStringLiteral("<div>firma</div>"));
    ASSERT_TRUE(control->findText(QStringLiteral("firma")));

    // No image answer is set yet, so this prompt is cancelled: nothing is listed and the document
    // does not count as changed.
    EXPECT_FALSE(control->exec(cmdImage, execPrompt));
    EXPECT_TRUE(control->insertedImages().empty());
    EXPECT_FALSE(control->isDirty());

    prompts->image = ImageChoice{QString::fromStdString(picture.string()), QStringLiteral("Logo <ditta> & \"soci\"")};
    ASSERT_TRUE(control->exec(cmdImage, execPrompt));
    EXPECT_EQ(control->insertedImages(), std::vector<std::filesystem::path>{picture});
    // The alternate text must arrive as text and not as markup. In the serialised attribute the
    // ampersand and the quotes are escaped, while the angle brackets stay as they are.
    EXPECT_TRUE(control->bodyHtml().contains(QStringLiteral("alt=\"Logo <ditta> &amp; &quot;soci&quot;\"")))
        << control->bodyHtml().toStdString();
    EXPECT_EQ(prompts->asked, 2);
}

TEST_F(HtmlEdit, CopyAndPasteThroughTheClipboard)
{
    edit(QStringLiteral("<div>copia questo</div><div>fine</div>"));
    // Emptied first, so that the text seen after the copy cannot be left over from an earlier test
    // or program.
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(control->findText(QStringLiteral("questo")));
    ASSERT_TRUE(control->exec(cmdCopy));
    // The page fills the clipboard in its own time, so the text is waited for before the selection
    // moves on.
    ASSERT_TRUE(waitUntil([] { return QGuiApplication::clipboard()->text() == QStringLiteral("questo"); }));

    ASSERT_TRUE(control->findText(QStringLiteral("fine")));
    ASSERT_EQ(control->queryStatus(cmdPaste), statusEnabled);
    ASSERT_TRUE(control->exec(cmdPaste));
    // The paste replaces the selected "fine", so the second line reads "questo" and the first is
    // left as it was.
    EXPECT_TRUE(waitUntil([&] { return control->bodyText() == QStringLiteral("copia questo\r\nquesto"); }))
        << control->bodyText().toStdString();

    // A picture pasted from the clipboard as a data: URL is saved and listed like any other.
    auto* data = new QMimeData;
    data->setHtml(QStringLiteral("<img src=\"%1\">").arg(pngDataUrl(Qt::blue)));
    // The clipboard takes ownership of the data, so it must not be deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
    ASSERT_TRUE(control->exec(cmdPaste));
    EXPECT_TRUE(waitUntil([&] { return control->insertedImages().size() == 1; }));
}

} // namespace

namespace {

TEST_F(HtmlEdit, ClicksMenusAndKeptKeys)
{
    edit(QStringLiteral("<div>abc</div>"));
    ASSERT_TRUE(waitUntil([&] { return control->inputWidget() != nullptr; }));
    QSignalSpy clicks(control.get(), &HtmlEditControl::clicked);
    QSignalSpy menus(control.get(), &HtmlEditControl::contextMenuRequested);
    // A receiver keeps "x" from the document; other keys go through.
    QObject::connect(control.get(), &HtmlEditControl::keyDown, control.get(), [](int key, Qt::KeyboardModifiers, bool* handled) {
        // Setting the flag through the pointer keeps the key from the page; left alone, the key
        // goes on to the document.
        if (key == Qt::Key_X)
            *handled = true;
    });

    QTest::mouseClick(control->inputWidget(), Qt::LeftButton, {}, QPoint(30, 12));
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.at(0).at(0).toPoint(), QPoint(30, 12));

    control->inputWidget()->setFocus();
    control->caretToBodyStart();
    QTest::keyClicks(control->inputWidget(), QStringLiteral("xy"));
    // The y is typed after the x. Once it is in the text, an x that had got through would be there
    // too, so its absence can be checked without a further wait.
    EXPECT_TRUE(waitUntil([&] { return control->bodyText().contains(u'y'); })) << control->bodyText().toStdString();
    EXPECT_FALSE(control->bodyText().contains(u'x')) << control->bodyText().toStdString();

    QTest::mouseClick(control->inputWidget(), Qt::RightButton, {}, QPoint(20, 10));
    ASSERT_TRUE(waitUntil([&] { return menus.count() == 1; }));
    // The position comes in the same coordinates as the click, so a menu can be opened right at
    // the mouse.
    EXPECT_EQ(menus.at(0).at(0).toPoint(), QPoint(20, 10));
}

} // namespace

namespace {

// Keeps the page's script thread busy for `ms` milliseconds, as a page stuck on its work does.
void keepPageBusy(WebEngineHtmlEditControl& control, int ms)
{
    // The call returns at once and the loop runs in the page's process, so the test's own thread
    // goes on. Scripts sent later have to wait their turn until the loop ends.
    control.view()->page()->runJavaScript(
        QStringLiteral("(function(){const end = Date.now() + %1; while (Date.now() < end) {} })()").arg(ms),
        QWebEngineScript::ApplicationWorld);
}

// A right-click while the next document loads: the menu is asked for once the load is over, and
// its receiver reads the new page (what is under the mouse, whether there is something to copy);
// nothing holds the load up until its time-out.
TEST_F(HtmlEdit, AMenuAskedForDuringALoadIsAnsweredAndTheLoadEnds)
{
    edit(QStringLiteral("<div>vecchio</div>"));
    ASSERT_TRUE(waitUntil([&] { return control->inputWidget() != nullptr; }));
    QSignalSpy finished(control.get(), &HtmlEditControl::loadFinished);
    QStringList asked;
    std::vector<bool> loadingAtMenu;
    std::vector<QPoint> menuPoints;
    QObject::connect(control.get(), &HtmlEditControl::contextMenuRequested, control.get(), [&](QPoint at) {
        // Recorded inside the receiver, since what counts is whether the load was over at the
        // moment the menu was asked for. The page is also read from in here, so the control must
        // be able to answer while it is still emitting the signal.
        loadingAtMenu.push_back(control->isLoading());
        menuPoints.push_back(at);
        asked.append(control->elementHtmlAt(at));
        (void)control->queryStatus(cmdCopy);
        asked.append(control->bodyText());
    });
    QString big = QStringLiteral("<html><body><div>nuovo</div>");
    // About a million characters make the load last long enough for the click to come while it is
    // still under way.
    while (big.size() < 1024 * 1024)
        big += QStringLiteral("<div>Riga che allunga il caricamento del documento.</div>\n");
    big += QStringLiteral("</body></html>");
    control->startLoad(big);
    QWidget* input = control->inputWidget();
    QTest::mouseClick(input, Qt::RightButton, {}, QPoint(20, 10));
    EXPECT_TRUE(control->isLoading()) << "the click came after the load";
    // Waits for both ends, the load's and the menu's, in whichever order they come. Two texts in
    // `asked` mean that the receiver ran once and to its end.
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1 && asked.size() == 2; }, 2 * orv::test::patience()))
        << finished.count() << " " << asked.size();
    EXPECT_TRUE(finished.at(0).at(0).toBool()) << "the load ended by its time-out";
    // The menu of that very click, once, after the load.
    EXPECT_EQ(loadingAtMenu, std::vector<bool>{false});
    // The click was given in the input widget's coordinates, the signal gives the control's, so
    // the point is converted by way of the screen.
    EXPECT_EQ(menuPoints, std::vector<QPoint>{control->mapFromGlobal(input->mapToGlobal(QPoint(20, 10)))});
    EXPECT_TRUE(asked.at(0).contains(QStringLiteral("nuovo"))) << asked.at(0).left(80).toStdString();
    EXPECT_TRUE(asked.at(1).startsWith(QStringLiteral("nuovo"))) << asked.at(1).left(80).toStdString();
}

TEST_F(HtmlEdit, AReceiverOfTheDisplayMayReadTheDocument)
{
    edit(QStringLiteral("<div>prima</div>"));
    // What the editor does on every change: query the toolbar states and read the page.
    QStringList seen;
    // This receiver asks the page questions while the control is still handling the page's own
    // report. It must neither block nor miss the change that the paste brings.
    QObject::connect(control.get(), &HtmlEditControl::displayChanged, control.get(), [&] {
        (void)control->queryStatus(cmdBold);
        seen.append(control->bodyText());
    });
    ASSERT_TRUE(control->findText(QStringLiteral("prima")));
    control->pasteHtml(QStringLiteral("dopo"));
    ASSERT_TRUE(waitUntil([&] { return seen.contains(QStringLiteral("dopo")); })) << seen.join(u'|').toStdString();
}

TEST_F(HtmlEdit, StatesAreAnsweredWithoutWaitingForABusyPage)
{
    edit(QStringLiteral("<div><b>grassetto</b> e no</div>"));
    ASSERT_TRUE(control->findText(QStringLiteral("grassetto")));
    // The bold text was selected before this, so the page's last report already holds the right
    // states when it stops answering for 2 seconds.
    keepPageBusy(*control, 2000);
    bool pageFree = false;
    // This script stands in line behind the busy loop, so its callback can run only once the page
    // is free. A `pageFree` that is still false shows that the states were given during the busy
    // time.
    control->view()->page()->runJavaScript(QStringLiteral("1"), QWebEngineScript::ApplicationWorld,
                                           [&](const QVariant&) { pageFree = true; });
    EXPECT_EQ(control->queryStatus(cmdBold), statusLatched);
    EXPECT_EQ(control->queryStatus(cmdCopy), statusEnabled);
    EXPECT_FALSE(control->isDirty());
    EXPECT_FALSE(control->controlElementSelected());
    // All of it came from the page's last report: the page was still busy.
    EXPECT_FALSE(pageFree);
    // The callback writes to a local of this test, so it must have run before the test returns.
    EXPECT_TRUE(waitUntil([&] { return pageFree; }));
}

// Select-all is handed to the page as its keys are, without waiting: a page too busy to answer
// takes it when it can, and its report then says there is something to copy.
TEST_F(HtmlEdit, SelectAllDoesNotWaitForABusyPage)
{
    control->setBrowseMode(true);
    ASSERT_TRUE(control->loadHtml(QStringLiteral("<html><body><p>Tutto il testo</p></body></html>")));
    EXPECT_EQ(control->queryStatus(cmdCopy), statusSupported);
    // With 1 ms to answer and a page busy for a second, a select-all that waited for the page
    // would run out of time. Success shows that it did not wait.
    control->setScriptTimeout(std::chrono::milliseconds(1));
    keepPageBusy(*control, 1000);
    EXPECT_TRUE(control->exec(cmdSelectAll));
    EXPECT_TRUE(waitUntil([&] { return control->queryStatus(cmdCopy) == statusEnabled; }));
    // Put back before rangeHtml, which does ask the page and needs a normal time to get its
    // answer.
    control->setScriptTimeout(orv::test::patience());
    EXPECT_TRUE(control->rangeHtml().contains(QStringLiteral("Tutto il testo"))) << control->rangeHtml().toStdString();
}

TEST_F(HtmlEdit, APageThatDoesNotAnswerInTimeRaisesAndRecovers)
{
    edit(QStringLiteral("<div>testo al sicuro</div>"));
    // The question gives up after 200 ms while the page stays busy for 2000 ms, so no answer can
    // come in time.
    control->setScriptTimeout(std::chrono::milliseconds(200));
    keepPageBusy(*control, 2000);
    try {
        (void)control->bodyHtml();
        ADD_FAILURE() << "the busy page answered";
    } catch (const EHtmlNotAnswering& e) {
        EXPECT_STREQ(e.what(), "Il testo HTML non ha risposto in tempo: operazione non eseguita.");
    }
    // The exception must not leave the control marked as waiting, or later calls would find it
    // busy.
    EXPECT_FALSE(control->isBusy());
    control->setScriptTimeout(orv::test::patience());
    // The same control answers again with its text intact. This read simply waits out the rest of
    // the busy time.
    EXPECT_EQ(control->bodyText(), QStringLiteral("testo al sicuro"));
}

// An element's id or name can make it appear as a property of the window, the document or a form,
// and so hide what a script expects to find there. The parameter is a mail body with such names.
class NamedElements : public HtmlEdit, public ::testing::WithParamInterface<orv::test::NamedElementMail> {};

// A received body that names its elements after what the control's script reads changes nothing of
// the control: the user's keys go in and mark the document changed, and the document, its text, the
// search, the editing commands and the body's colour work on the document as it is.
TEST_P(NamedElements, LeaveTheControlToTheUser)
{
    edit(QString::fromStdString(GetParam().body));
    ASSERT_TRUE(waitUntil([&] { return control->inputWidget() != nullptr; }));
    control->inputWidget()->setFocus();
    control->caretToBodyStart();
    EXPECT_FALSE(control->isDirty());
    QTest::keyClicks(control->inputWidget(), QStringLiteral("Scritto ora"));
    // The caret was put at the start of the body, so the typed words must come first, with the
    // original text still after them.
    ASSERT_TRUE(waitUntil([&] { return control->bodyText().startsWith(QStringLiteral("Scritto ora")); }))
        << control->bodyText().toStdString();
    EXPECT_TRUE(control->bodyText().contains(QStringLiteral("Testo originale"))) << control->bodyText().toStdString();
    EXPECT_TRUE(waitUntil([&] { return control->isDirty(); }));

    ASSERT_TRUE(control->findText(QStringLiteral("Testo originale")));
    EXPECT_EQ(control->rangeHtml(), QStringLiteral("Testo originale"));
    EXPECT_FALSE(control->selectionElementHtml().isEmpty());
    EXPECT_TRUE(control->exec(cmdBold));
    control->setBackgroundColor(QStringLiteral("FFEEDD"));
    // Setting and reading the colour both go through the body element, which a named element could
    // hide.
    EXPECT_EQ(control->backgroundColor(), QStringLiteral("#FFEEDD"));
    const QString html = control->documentHtml();
    EXPECT_TRUE(html.contains(QStringLiteral("Scritto ora"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("<b>Testo originale</b>"))) << html.toStdString();
    EXPECT_TRUE(control->bodyHtml().contains(QStringLiteral("Scritto ora")));

    // Saving reads the document by its own path, so it is checked in addition to documentHtml.
    const QString file = QString::fromStdString((home.root() / "salvato.html").string());
    control->saveToFile(file);
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(saved.readAll()).contains(QStringLiteral("Scritto ora")));
}

INSTANTIATE_TEST_SUITE_P(Mails, NamedElements, ::testing::ValuesIn(orv::test::namedElementMails()),
                         [](const auto& info) { return std::string(info.param.name); });

// `broken` is run in the page to spoil one function of the control's script, and `asked` is the
// operation that must then fail. `file` is the path of a copy saved before the damage.
struct WrongAnswerCase {
    const char* name;
    const char* broken;   // a script of the page's world that breaks ours
    std::function<void(HtmlEditControl&, const QString& file)> asked;
};

// GoogleTest finds this by argument lookup and uses it to show the parameter. Without it, a
// failure would print the struct as raw bytes.
void PrintTo(const WrongAnswerCase& c, std::ostream* os)
{
    *os << c.name;
}

class WrongAnswers : public HtmlEdit, public ::testing::WithParamInterface<WrongAnswerCase> {};

// Where our script gives no text for the document (its state lost, an answer that is not a text),
// the control says so: the document is never taken as empty, nor a file saved with nothing.
TEST_P(WrongAnswers, AreAFailureNeverAnEmptyDocument)
{
    edit(QStringLiteral("<p>Testo dell'utente</p>"));
    const QString file = QString::fromStdString((home.root() / "salvato.html").string());
    // A good copy is saved first. Its size is compared at the end, so a failed save that emptied
    // or shortened the file would show.
    control->saveToFile(file);
    const auto before = std::filesystem::file_size(file.toStdString());
    // inPage runs in the same isolated world as the control's own script, which is why it can
    // reach the state kept there.
    inPage(QString::fromLatin1(GetParam().broken));
    try {
        GetParam().asked(*control, file);
        ADD_FAILURE() << "the wrong answer was taken";
    } catch (const EHtmlWrongAnswer& e) {
        EXPECT_STREQ(e.what(), "Il testo HTML non ha dato il contenuto del messaggio: operazione non eseguita.");
    }
    EXPECT_EQ(std::filesystem::file_size(file.toStdString()), before);
}

// A script that breaks `o`, the state our script keeps in the page's world.
#define ORV_BREAK(body) "(function (o) { " body " })(Object.getOwnPropertyDescriptor(globalThis, '__orv').value)"

// Each row replaces one function: the whole document, the shown text, the body's HTML or the state
// report. The last row breaks the state report and then saves, so saving too must fail when that
// report cannot be made.
INSTANTIATE_TEST_SUITE_P(
    Pages, WrongAnswers,
    ::testing::Values(
        WrongAnswerCase{"document_not_a_text", ORV_BREAK("o.docHtml = function () { return undefined; };"),
                        [](HtmlEditControl& c, const QString&) { (void)c.documentHtml(); }},
        WrongAnswerCase{"document_empty_saved", ORV_BREAK("o.docHtml = function () { return ''; };"),
                        [](HtmlEditControl& c, const QString& file) { c.saveToFile(file); }},
        WrongAnswerCase{"text_a_number", ORV_BREAK("o.shownText = function () { return 42; };"),
                        [](HtmlEditControl& c, const QString&) { (void)c.bodyText(); }},
        WrongAnswerCase{"body_html_null", ORV_BREAK("o.bodyHtml = function () { return null; };"),
                        [](HtmlEditControl& c, const QString&) { (void)c.bodyHtml(); }},
        WrongAnswerCase{"no_state_report", ORV_BREAK("o.snap = function () { throw new Error('x'); };"),
                        [](HtmlEditControl& c, const QString& file) { c.saveToFile(file); }}),
    [](const auto& info) { return std::string(info.param.name); });

#undef ORV_BREAK

TEST_F(HtmlEdit, KeysTypedWhileTheControlWaitsReachThePageInOrder)
{
    // The document starts without text, so the body's text must be exactly the typed keys in their
    // order.
    edit(QString());
    ASSERT_TRUE(waitUntil([&] { return control->inputWidget() != nullptr; }));
    control->inputWidget()->setFocus();
    control->caretToBodyStart();
    // Every key makes the receiver wait for the page, as a key handler that reads the document does.
    QObject::connect(control.get(), &HtmlEditControl::keyDown, control.get(),
                     [&](int, Qt::KeyboardModifiers, bool*) { (void)control->bodyText(); });
    // The receiver waits for the page at each of the six keys, and events go on arriving during
    // that wait. A key that overtook the one being handled would give the letters in another
    // order.
    QTest::keyClicks(control->inputWidget(), QStringLiteral("ordine"));
    EXPECT_TRUE(waitUntil([&] { return control->bodyText() == QStringLiteral("ordine"); }))
        << control->bodyText().toStdString();
}

} // namespace

namespace {

// The editor places the caret (at its marker) while building the window, before it is shown.
TEST(HtmlEditInAWindow, ACaretPlacedBeforeTheWindowShowsTakesTyping)
{
    // The HtmlEdit fixture shows its control at once, so this test builds its own. The home comes
    // first and therefore outlives the window.
    orv::test::TempHome home;
    QWidget window;
    // The window is the parent and deletes the control, so there is no delete here.
    auto* control = new WebEngineHtmlEditControl(&window);
    control->resize(400, 300);
    control->setScriptTimeout(orv::test::patience());
    control->setLoadTimeout(orv::test::patience());
    control->setBrowseMode(false);
    ASSERT_TRUE(control->loadHtml(QStringLiteral("<html><body><div>@@_CURSORE_@@</div><div>Saluti</div></body></html>")));
    ASSERT_TRUE(control->findText(QStringLiteral("@@_CURSORE_@@")));
    // Takes the marker out and leaves the caret in the now empty first line, all while nothing has
    // been shown yet.
    control->pasteHtml(QString());
    window.show();
    ASSERT_TRUE(orv::test::activate(window));
    ASSERT_TRUE(waitUntil([&] { return control->inputWidget() != nullptr; }));
    // Focus is given but the caret is not placed again: the typed word must land where the marker
    // was, in the first line, ahead of "Saluti".
    control->inputWidget()->setFocus();
    QTest::keyClicks(control->inputWidget(), QStringLiteral("scritto"));
    EXPECT_TRUE(waitUntil([&] { return control->bodyText() == QStringLiteral("scritto\r\nSaluti"); }))
        << control->bodyText().toStdString();
}

} // namespace

