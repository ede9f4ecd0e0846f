#pragma once

// The HTML edit control on Qt WebEngine: a page whose BODY is content-editable, driven by our own
// script in an isolated world (the page's own scripts never run), in an off-the-record profile
// whose request interceptor applies HtmlLoadPolicy. Documents are loaded from a private temporary
// file in UTF-8 with a byte-order mark, which wins over any charset the HTML claims and has no
// size limit. Links are never followed: they are reported.
//
// The page reports its state (command states and values, selection, dirty flag) with every answer
// and on a short poll; queries are answered from the latest report, and its changes are announced
// after the answer was handled, never from inside it. The link under a right-click is told by the
// page itself, ahead of its menu request.
//
// The page works asynchronously, and so does the control underneath: a load (startLoad), a call
// into the page and a print (startPrintToPdf) start at once and end by a signal (loadFinished,
// scriptAnswered, pdfPrinted). The operations of HtmlEditControl that must answer at once wait for
// that signal in one place (awaitPage(), through orv::events::NestedWait), which keeps the user's
// input for afterwards so keys reach the page in order, gives up after the script time-out (prints
// after the load time-out; a load ends by its own time-out) and is never entered from inside an
// answer of the page. When the program leaves during that wait, the operation raises
// orv::events::EProgramLeaving instead of EHtmlNotAnswering: the page did not fail, and nothing is
// said to the user. What the user asks of the page while it loads (its menu, a link) is told once
// the load has ended, so that no receiver waits for a loading page on the user's behalf.

#include "HtmlEditControl.h"
#include "HtmlEditDialogs.h"
#include "HtmlLoadPolicy.h"

#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTemporaryFile;
class QWebEngineView;

namespace orv::htmledit {

class HtmlEditPage;

class WebEngineHtmlEditControl : public HtmlEditControl {
    Q_OBJECT
public:
    explicit WebEngineHtmlEditControl(QWidget* parent = nullptr);
    ~WebEngineHtmlEditControl() override;

    bool newDocument() override;
    bool loadHtml(const QString& html, bool allowRemote = false) override;
    QString documentHtml() override;
    QString bodyHtml() override;
    void setBodyHtml(const QString& html) override;
    QString bodyText() override;
    QString rangeHtml() override;
    void pasteHtml(const QString& html) override;
    bool findText(const QString& text, bool matchCase = false) override;
    void caretToBodyStart() override;
    bool controlElementSelected() override;
    QString selectionElementHtml() override;
    QString selectionParentHtml() override;
    QString elementHtmlAt(QPoint point) override;
    QString parentElementHtmlAt(QPoint point) override;
    QString menuLink() const override { return m_menuLink; }
    bool exec(int command, int option = 0, const QVariant& input = {}) override;
    int queryStatus(int command) override;
    QVariant queryValue(int command) override;
    QString backgroundColor() override;
    void setBackgroundColor(const QString& color) override;
    QString bodyBackground() override;
    void setBodyBackground(const QString& url) override;
    bool isDirty() override;
    void setDirty(bool dirty) override;
    bool isBusy() const override { return m_waits > 0; }
    bool browseMode() const override { return m_browse; }
    void setBrowseMode(bool browse) override;
    bool remoteContentAllowed() const override { return m_policy.remoteAllowed(); }
    void setRemoteContentAllowed(bool allowed) override { m_policy.setRemoteAllowed(allowed); }
    void addInsertedFile(const std::filesystem::path& file) override;
    std::vector<std::filesystem::path> insertedImages() const override { return m_inserted; }
    void saveToFile(const QString& fileName) override;
    bool printToPdf(const QString& fileName, const QPageLayout& page) override;

    // The asynchronous face: a load (startLoad, isLoading and loadFinished of HtmlEditControl), a
    // call into the page (scriptAnswered) and a print (pdfPrinted).
    void startLoad(const QString& html, bool allowRemote = false) override;
    [[nodiscard]] bool isLoading() const override { return m_loading; }
    bool awaitLoadEnd(std::chrono::milliseconds most) override;
    // Starts printing the document to a PDF file laid out on `page`; pdfPrinted follows.
    void startPrintToPdf(const QString& fileName, const QPageLayout& page);

    // Time-outs of one call into the page (5 s) and of a load or a print (30 s), for an empty
    // document; tests shorten them. Each grows by timePerMB for every MB of the document the page
    // was given (loaded, or pasted and set since), each tag counted as elementWeight characters
    // (a line or an element costs the page far more than a character of text): the page lays out,
    // searches and writes back the whole document in the time of one call. A load under way then
    // runs the new time from now.
    static constexpr std::chrono::milliseconds timePerMB{6000};
    static constexpr std::size_t elementWeight = 64;
    void setScriptTimeout(std::chrono::milliseconds timeout) { m_scriptTimeout = timeout; }
    void setLoadTimeout(std::chrono::milliseconds timeout);
    // Who answers the prompting commands (our dialogs by default).
    void setPrompts(std::shared_ptr<HtmlEditPrompts> prompts) { m_prompts = std::move(prompts); }
    // Another folder whose files may load (tests).
    void allowFolder(const std::filesystem::path& folder) { m_policy.addFolder(folder); }

    // The requests the interceptor refused (the latest 200).
    [[nodiscard]] QList<QUrl> refusedRequests() const { return m_refused; }
    // The view, for tests that type or click into it.
    [[nodiscard]] QWebEngineView* view() const { return m_view; }
    // The widget that gets the keyboard and the mouse of the document (nothing before the first load).
    [[nodiscard]] QWidget* inputWidget() const;

signals:
    // The value of the call `call` into the page (the number startCall gave); `ours` when our
    // script gave it (its state is in the page and the expression ran without error).
    void scriptAnswered(quint64 call, const QVariant& value, bool ours);
    // A print to `fileName` ended; `ok` when the file was written.
    void pdfPrinted(const QString& fileName, bool ok);
    // The page answered something: the operations waiting for it look again.
    void pageAnswered(QPrivateSignal);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class HtmlEditPage;
    class Interceptor;

    // What the page last reported.
    struct PageState {
        int changes = -1;
        bool dirty = false;
        bool selection = false;
        bool controlSelected = false;
        bool newImages = false;
        QVariantMap enabled;  // page command name -> whether it can run
        QVariantMap latched;  // page command name -> whether it is on at the selection
        QVariantMap values;   // page command name -> its value at the selection
        QString link;
    };

    // Starts the expression `script` in the page; scriptAnswered brings its value under the number
    // returned.
    quint64 startCall(const QString& script);
    // Runs the expression `script` in the page and waits for its value (the synchronous call):
    // EHtmlNotAnswering when the page does not answer in time, EHtmlWrongAnswer when our script
    // did not answer (callText: when its answer is not a text).
    QVariant call(const QString& script);
    QString callText(const QString& script);
    // Runs `script` without waiting; its state report arrives later.
    void post(const QString& script);
    // The one wait of the control: keeps user input for later until `done` holds (looked at again on
    // every answer of the page), the control goes, or `timeout` passes; whether `done`. Raises
    // orv::events::EProgramLeaving when the program leaves meanwhile.
    bool awaitPage(const std::function<bool()>& done, std::optional<std::chrono::milliseconds> timeout);
    // The size of a document for the time-outs.
    [[nodiscard]] static std::size_t pageSize(const QString& html);
    // The time-outs for the document the page was given.
    [[nodiscard]] std::chrono::milliseconds scaled(std::chrono::milliseconds base) const;
    [[nodiscard]] std::chrono::milliseconds scriptTime() const { return scaled(m_scriptTimeout); }
    [[nodiscard]] std::chrono::milliseconds loadTime() const { return scaled(m_loadTimeout); }
    // Waits for the load under way; false when the page did not take our script in time.
    bool awaitLoad();
    void takeState(const QVariant& report, unsigned inputSerial);
    // A key (0: other input) went to the page.
    void noteInput(int key);
    void announceChange();
    // The page finished loading (or ran out of time): our script goes in and the mode is set.
    void settleLoad(bool ok);
    void endLoad(bool settled);
    // Carries out a request of the user that came from the page (its menu, a link) now, or once
    // the load under way has ended. A receiver of such a request asks the page questions, and a
    // wait for the page entered while the page loads after the user's click could hold that load
    // up until its time-out: nothing waits for a loading page on the user's behalf.
    void afterLoad(std::function<void()> request);
    void loadTimedOut();
    // The page asked for its menu at `at` (a point of the view).
    void menuAsked(QPoint at);
    void poll();
    void collectPastedImages();
    void watchInput();
    void changed();
    QString jsString(const QString& text) const;
    bool execPrompting(int command, int option, const QVariant& input);
    void insertImage(const ImageChoice& choice);

    QWebEngineView* m_view = nullptr;
    HtmlEditPage* m_page = nullptr;
    std::unique_ptr<Interceptor> m_interceptor;
    HtmlLoadPolicy m_policy;
    std::shared_ptr<HtmlEditPrompts> m_prompts;
    QUrl m_documentUrl;
    std::unique_ptr<QTemporaryFile> m_loadFile;  // the document being loaded
    bool m_loading = false;    // from startLoad to loadFinished
    bool m_settling = false;   // the page loaded; our script is on its way in
    bool m_settleFailed = false;
    bool m_loadOk = false;
    bool m_untimedLoad = false;  // the load under way runs until it ends (awaitLoadEnd)
    unsigned m_loadSerial = 0;
    quint64 m_lastCall = 0;
    bool m_browse = true;
    bool m_polling = false;
    int m_lastChanges = -1;
    PageState m_state;
    bool m_changeAnnounced = false;
    // Keys and text that reached the page after the request of the latest state report was sent.
    unsigned m_inputSerial = 0;
    bool m_inputPending = false;
    int m_waits = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_collectQueued = false;
    int m_inAnswer = 0;  // > 0 while an answer of the page is being handled
    QTimer m_pollTimer;
    QWidget* m_watchedInput = nullptr;
    bool m_rightClickTaken = false;  // a right button pressed during a load, until it is released
    FindChoice m_lastFind;
    QString m_menuLink;
    QString m_menuReport;  // the link the page told with its latest right-click, until its menu
    QList<QUrl> m_refused;
    std::vector<std::filesystem::path> m_inserted;
    std::vector<std::filesystem::path> m_ownFiles;
    std::chrono::milliseconds m_scriptTimeout{5000};
    std::chrono::milliseconds m_loadTimeout{30000};
    std::size_t m_documentSize = 0;  // pageSize() of the document the page was given
    QTimer m_loadTimer;  // the time-out of the load under way, then of its settling
    std::vector<std::function<void()>> m_afterLoad;  // requests of the user kept until the load ends
};

} // namespace orv::htmledit
