#pragma once

// The HTML edit control of the e-mail editor and of the message preview: one document, shown for
// reading (browse mode) or edited in place, driven through the operations below. The state the
// toolbars and menus show (command states and values, the selection, the dirty flag) is the page's
// latest report and never waits. Operations that read or change the document wait for the page and
// raise EHtmlNotAnswering when it does not answer in time (EHtmlWrongAnswer, a kind of it, when it
// answers but not with what was asked: the document's text is never taken as empty for want of an
// answer); loads wait too and say whether the document finished in time, except startLoad, which
// tells its end by a signal. When the program leaves during such a wait, the operation raises orv::events::EProgramLeaving (EventWait.h)
// instead, which no window reports. The command identifiers and status flags are in
// HtmlEditCommands.h.
//
// WebEngineHtmlEditControl is the implementation; tests of windows use the string-backed fake of
// tests/support.

#include "Errors.h"

#include <QPageLayout>
#include <QPoint>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWidget>

#include <chrono>
#include <filesystem>
#include <vector>

namespace orv::htmledit {

// The page did not answer an operation in time: nothing was done, the document is as it was. The
// window shows it and stays open; it does not end the program.
class EHtmlNotAnswering : public EOrvanto {
public:
    EHtmlNotAnswering() : EOrvanto("Il testo HTML non ha risposto in tempo: operazione non eseguita.") {}

protected:
    explicit EHtmlNotAnswering(const AnsiString& message) : EOrvanto(message) {}
};

// The page answered, but not as the control's own script does (the script is not in the page, or
// it gave no text where the document's text was asked for): the same failure for the window,
// which never takes such an answer for the document.
class EHtmlWrongAnswer : public EHtmlNotAnswering {
public:
    EHtmlWrongAnswer()
        : EHtmlNotAnswering("Il testo HTML non ha dato il contenuto del messaggio: operazione non eseguita.")
    {
    }
};

class HtmlEditControl : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // A new empty document; waits until it is loaded. False when it did not load in time.
    virtual bool newDocument() = 0;
    // Replaces the document by `html` and waits until it is loaded (images and all): false when it
    // did not finish in time (what loaded so far stays shown and can be edited). Remote content is
    // blocked for the new document unless `allowRemote`.
    virtual bool loadHtml(const QString& html, bool allowRemote = false) = 0;
    // The same without waiting: starts replacing the document and returns at once; loadFinished
    // follows (loaded() first when the page took it), also when the load runs out of time. A load
    // started before this one ends is given up: its late result never replaces the new document.
    // For a window that must stay free meanwhile (the preview, whose list moves on while it loads).
    // The default loads at once, for controls that need no time.
    virtual void startLoad(const QString& html, bool allowRemote = false)
    {
        const bool complete = loadHtml(html, allowRemote);
        emit loadFinished(complete);
    }
    // Whether a load started and not finished yet.
    [[nodiscard]] virtual bool isLoading() const { return false; }
    // Waits at most `most` for the load under way to end; whether it has ended. From the first such
    // wait on, the load has no time-out of its own: whoever waits so asks the user when to give up.
    virtual bool awaitLoadEnd(std::chrono::milliseconds most)
    {
        (void)most;
        return !isLoading();
    }

    // The whole document (without the control's own editing switch on the BODY), the body's inner
    // HTML and the body's text (the lines it shows, ended by CR LF). Tags come lower-case: callers
    // search them case-blind.
    [[nodiscard]] virtual QString documentHtml() = 0;
    [[nodiscard]] virtual QString bodyHtml() = 0;
    virtual void setBodyHtml(const QString& html) = 0;
    [[nodiscard]] virtual QString bodyText() = 0;

    // The HTML of the selection; `html` put in place of the selection (nothing: the selection is
    // deleted), the caret after it.
    [[nodiscard]] virtual QString rangeHtml() = 0;
    virtual void pasteHtml(const QString& html) = 0;
    // Searches `text` from the selection on (wrapping round) and selects it; whether it was found.
    virtual bool findText(const QString& text, bool matchCase = false) = 0;
    // The caret at the start of the body, nothing selected.
    virtual void caretToBodyStart() = 0;

    // Whether the selection is one control element (an image, a table, a line).
    [[nodiscard]] virtual bool controlElementSelected() = 0;
    // The HTML of the element holding the selection (the control element when one is selected), and
    // of its parent element; empty when there is none.
    [[nodiscard]] virtual QString selectionElementHtml() = 0;
    [[nodiscard]] virtual QString selectionParentHtml() = 0;
    // The same for the element at a point of the control.
    [[nodiscard]] virtual QString elementHtmlAt(QPoint point) = 0;
    [[nodiscard]] virtual QString parentElementHtmlAt(QPoint point) = 0;
    // The href attribute, as the page holds it, of the link under the point of the latest
    // contextMenuRequested (also of a picture inside a link), as the page told it with the request;
    // empty when there is none. Never waits: a menu must come however busy the page is.
    [[nodiscard]] virtual QString menuLink() const = 0;

    // Runs a command with an execution option (execDefault, execPrompt, execDontPrompt) and an input
    // value; false when the command is unknown, not enabled, or the user cancelled its dialog. Copy
    // and select-all are handed to the page without waiting for it.
    virtual bool exec(int command, int option = 0, const QVariant& input = {}) = 0;
    // The status flags of a command (0 for an unknown one).
    [[nodiscard]] virtual int queryStatus(int command) = 0;
    // The value of a command at the selection: the fore colour (5015) as "#RRGGBB", the font name
    // (18), the font size 1-7 (19, an int), the block format's name (2234) and the list of block
    // format names (2233, a QStringList); an invalid value when there is none.
    [[nodiscard]] virtual QVariant queryValue(int command) = 0;

    // The document's background colour "#RRGGBB"; set from "RRGGBB" or "#RRGGBB" (a wrong value
    // changes nothing).
    [[nodiscard]] virtual QString backgroundColor() = 0;
    virtual void setBackgroundColor(const QString& color) = 0;
    // The BODY's background attribute, as written.
    [[nodiscard]] virtual QString bodyBackground() = 0;
    virtual void setBodyBackground(const QString& url) = 0;

    // Whether the document was changed since it was loaded or the flag was cleared.
    [[nodiscard]] virtual bool isDirty() = 0;
    virtual void setDirty(bool dirty) = 0;

    // Whether an operation is waiting for the page right now (a window closes only after it).
    [[nodiscard]] virtual bool isBusy() const { return false; }

    // Browse mode: the document is read, not edited.
    [[nodiscard]] virtual bool browseMode() const = 0;
    virtual void setBrowseMode(bool browse) = 0;

    // Whether remote content may load for the current document (the next loads ask again).
    [[nodiscard]] virtual bool remoteContentAllowed() const = 0;
    virtual void setRemoteContentAllowed(bool allowed) = 0;

    // A file the user chose through this control (an image, a background picture): it may load,
    // and it belongs to the message's inserted images.
    virtual void addInsertedFile(const std::filesystem::path& file) = 0;
    // The image files the user inserted and the pasted pictures the control saved, in order.
    [[nodiscard]] virtual std::vector<std::filesystem::path> insertedImages() const = 0;

    // Writes the document to `fileName` (UTF-8 with a byte-order mark); raises EOrvanto on failure.
    virtual void saveToFile(const QString& fileName) = 0;
    // Prints the document to a PDF file laid out on `page` (sheet and margins); whether it was
    // written.
    virtual bool printToPdf(const QString& fileName, const QPageLayout& page) = 0;

signals:
    // A document finished loading (also one that ran out of time).
    void loaded();
    // A load ended: `complete` when the whole document loaded in time and the page took it.
    void loadFinished(bool complete);
    // The operation that was waiting for the page has ended (isBusy() is false again).
    void idle();
    // The selection or the content changed.
    void displayChanged();
    // The user asked for the context menu at a point of the control.
    void contextMenuRequested(QPoint point);
    // A click in the document, at a point of the control.
    void clicked(QPoint point);
    // A key pressed in the document; a receiver that sets *handled keeps it from the document.
    void keyDown(int key, Qt::KeyboardModifiers modifiers, bool* handled);
    // Content on the network was held back from the current document (remote content not allowed).
    void remoteContentBlocked();
    // A link was followed in the document; the control never navigates, it only reports it.
    void linkClicked(const QUrl& url);
};

} // namespace orv::htmledit
