#pragma once

// The HTML edit control on Qt WebEngine: a page whose BODY is content-editable, driven by our own
// script in an isolated world (the page's own scripts never run), in an off-the-record profile
// whose request interceptor applies HtmlLoadPolicy. Documents are loaded from a private temporary
// file in UTF-8 with a byte-order mark, which wins over any charset the HTML claims and has no
// size limit. Links are never followed: they are reported.
//
// The page reports its state (command states and values, selection, dirty flag) with every answer
// and on a short poll; queries are answered from the latest report, and its changes are announced
// after the answer was handled, never from inside it. An operation that needs the page's answer
// waits in one place (wait()), which keeps the user's input for afterwards so keys reach the page
// in order, gives up after the script time-out (loads and prints after the load time-out) and is
// never entered from inside an answer of the page.

#include "HtmlEditControl.h"
#include "HtmlEditDialogs.h"
#include "HtmlLoadPolicy.h"

#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

class QEventLoop;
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

    // Time-outs of one call into the page (5 s) and of a load or a print (30 s); tests shorten them.
    // A load or print already waiting then waits the new time from now.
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

    // Runs the expression `script` in the page and waits for its value (the one synchronous call).
    QVariant call(const QString& script);
    QString callText(const QString& script) { return call(script).toString(); }
    // Runs `script` without waiting; its state report arrives later.
    void post(const QString& script);
    // Waits, keeping user input for later, until `done` or the time-out; whether `done`.
    bool wait(const std::function<bool()>& done, std::chrono::milliseconds timeout, bool isLoad);
    // Ends the waits in progress so that each looks at its condition again.
    void wake();
    void takeState(const QVariant& report, unsigned inputSerial);
    // A key (0: other input) went to the page.
    void noteInput(int key);
    void announceChange();
    bool waitLoaded();
    void afterLoad();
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
    bool m_loading = false;
    bool m_loadOk = false;
    bool m_browse = true;
    bool m_polling = false;
    int m_lastChanges = -1;
    PageState m_state;
    bool m_changeAnnounced = false;
    // Keys and text that reached the page after the request of the latest state report was sent.
    unsigned m_inputSerial = 0;
    bool m_inputPending = false;
    int m_waits = 0;
    std::vector<QEventLoop*> m_loops;  // the waits in progress, innermost last
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_collectQueued = false;
    int m_inAnswer = 0;  // > 0 while an answer of the page is being handled
    QTimer m_pollTimer;
    QWidget* m_watchedInput = nullptr;
    FindChoice m_lastFind;
    QList<QUrl> m_refused;
    std::vector<std::filesystem::path> m_inserted;
    std::vector<std::filesystem::path> m_ownFiles;
    std::chrono::milliseconds m_scriptTimeout{5000};
    std::chrono::milliseconds m_loadTimeout{30000};
    QTimer* m_loadWait = nullptr;  // the time-out of the load or print being waited for
};

} // namespace orv::htmledit
