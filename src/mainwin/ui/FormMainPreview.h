#pragma once

// The preview pane of the main window (the lower part under the message list): the current
// message's header, its HTML body or fax pages, its attachments and the pop-up menus on them.
// It owns the message it shows: the record, its decoded model, its fax pages, their pictures and
// the zoom. What it needs of the window around it comes through IPreviewHost; what the list must
// do comes out as signals.

#include "BFSMsg.h"
#include "BXTiffLib.h"
#include "FileIcons.h"
#include "MsgPreview.h"

#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPainter;
class QPushButton;
class QScrollArea;
class QSplitter;
class QStackedWidget;
class TBXPrintDialog;
class TIdMessage;
struct TFaxAttach;
namespace orv::htmledit {
class HtmlEditControl;
}

// What the pane asks of the window it sits in.
class IPreviewHost {
public:
    // Where a document or attachment is saved (proposed name in, empty when cancelled).
    virtual QString PreviewSaveFile(const QString& proposed, const QString& defaultExt, const QString& filter) = 0;
    // The dialog printing asks; null (said to the user) when there is no printer.
    virtual std::unique_ptr<TBXPrintDialog> PreviewPrintDialog() = 0;
    // Shows `text` in the status bar; returns the text it replaced.
    virtual QString SwapStatusText(const QString& text) = 0;

protected:
    ~IPreviewHost() = default;
};

class TMainPreviewPane : public QWidget {
    Q_OBJECT
public:
    TMainPreviewPane(IPreviewHost& host, QWidget* parent);
    ~TMainPreviewPane() override;

    // Controls (object names as given).
    QWidget* pnHeader = nullptr;
    QLabel* lbHeaderFrom = nullptr;
    QLineEdit* edHeaderFrom = nullptr;
    QLabel* lbHeaderTo = nullptr;
    QLineEdit* edHeaderTo = nullptr;
    QLabel* lbHeaderSubject = nullptr;
    QLineEdit* edHeaderSubject = nullptr;
    QLabel* lbHeaderLumaqPra = nullptr;
    QLineEdit* edHeaderLumaqPra = nullptr;
    QLineEdit* edHeaderFaxJobStatus = nullptr;
    QLineEdit* edHeaderFaxJobErrMsg = nullptr;
    QLineEdit* edHeaderFaxJobTTS = nullptr;
    QLineEdit* edHeaderFailed = nullptr;
    // Attachments and fax pages left, the message right.
    QSplitter* SplitterAttach = nullptr;
    QWidget* pnAttachment = nullptr;
    QListWidget* lvAttach = nullptr;
    QSplitter* SplitterFaxAttach = nullptr;
    QWidget* pnFaxPages = nullptr;
    QListWidget* ListBoxFaxPages = nullptr;
    QWidget* pnFaxAttach = nullptr;
    QListWidget* lvFaxAttach = nullptr;
    QWidget* pnMsg = nullptr;
    QStackedWidget* pnMsgPages = nullptr;   // the HTML preview or the fax area
    QWidget* pnRemoteContent = nullptr;     // the bar offering the blocked remote content
    QPushButton* btRemoteContent = nullptr;
    orv::htmledit::HtmlEditControl* DHTMLEdit1 = nullptr;
    QScrollArea* ScrollBoxFax = nullptr;
    QLabel* Image1 = nullptr;
    QMenu* PopupMenuDHTMLEd = nullptr;
    QAction* popmnDHTMLEdApri = nullptr;
    QAction* popmnDHTMLEdCopy = nullptr;
    QAction* popmnDHTMLEdCopyURL = nullptr;
    QAction* popmnDHTMLEdSelectAll = nullptr;
    QMenu* PopupMenuAttach = nullptr;
    QAction* popmnAttachOpen = nullptr;
    QAction* popmnAttachSave = nullptr;
    QAction* popmnAttachSaveAll = nullptr;
    QMenu* PopupMenuFaxAttach = nullptr;
    QAction* popmnFaxAttachApri = nullptr;
    QAction* popmnFaxAttachStampa = nullptr;
    QAction* popmnFaxAttachSave = nullptr;

    // Makes the preview's HTML control; tests install one that renders nothing. The default is the
    // WebEngine control.
    static std::function<orv::htmledit::HtmlEditControl*(QWidget* parent)> MakeHtmlControl;
    // A hidden HTML control named `objectName` (made as MakeHtmlControl says), for a document laid
    // out off screen, such as an e-mail being printed.
    [[nodiscard]] static orv::htmledit::HtmlEditControl* NewHiddenHtmlControl(QWidget* parent,
                                                                            const QString& objectName);

    // Puts the pane's controls into the window's tab order after `before`.
    void ChainTabOrder(QWidget* before);
    // Whether the HTML control waits for its page now; `then` runs once after that wait.
    [[nodiscard]] bool PageBusy() const;
    void AfterPageWait(std::function<void()> then);
    // Whether the page of the message shown still loads: the preview shows its body once the
    // control's loadFinished came (a newer message's load replaces an older one, which then never
    // shows).
    [[nodiscard]] bool PageLoading() const;

    // The command whose state "Apri" of the HTML pop-up menu follows.
    void SetOpenCommand(QAction* open) { m_openCommand = open; }

    // The preview emptied: no header texts, no status lines, no attachments, an empty HTML page.
    void Clear();
    // Frees the message the preview holds: its record, its decoded parts, its fax pages and the
    // page pictures.
    void ForgetCurrentMsg();
    // The header as a list with or without messages shows it.
    void ShowListEmpty(bool empty, bool lumaqActive);
    // Reads message `MsgID` into the current message and shows its first fax page.
    void LoadCurrentMsg(int MsgID);
    // Puts the gathered preview of the current message on screen; its body follows when its page
    // has loaded (PageLoading). A body that did not decode is the caller's to report, once the
    // window shows the message.
    void ShowPreview(orv::mainwin::TMsgPreview& view);

    // The current message as the preview shows it.
    [[nodiscard]] const TBFSMsg& CurrentMsg() const noexcept { return m_curMsg; }
    [[nodiscard]] TBFSMsg& CurrentMsg() noexcept { return m_curMsg; }
    // The decoded model of the last e-mail decoded (null when none).
    [[nodiscard]] const TIdMessage* DecodedMsg() const noexcept { return m_idMsg.get(); }
    // The page rendered into the fax area (empty when none).
    [[nodiscard]] const QImage& FaxPageImage() const noexcept { return m_image1; }
    // The URL the preview's context menu remembered ("Copia url").
    [[nodiscard]] const QString& PreviewUrl() const noexcept { return m_previewUrl; }

    // The fax of the current message: its documents and pages, whether they are loaded and
    // whether the page asked last could be shown.
    [[nodiscard]] orv::fax::TBXTiffImg& FaxDoc() noexcept { return m_faxDoc; }
    [[nodiscard]] orv::fax::TBXTiffImg& FaxCover() noexcept { return m_faxCover; }
    [[nodiscard]] orv::fax::TArFaxPages& FaxPages() noexcept { return m_faxPages; }
    [[nodiscard]] bool FaxLoaded() const noexcept { return m_faxLoaded; }
    [[nodiscard]] bool FaxShown() const noexcept { return m_faxShown; }
    // The zoom of the fax area (1.0 = 100 %); a change shows at the next rendering.
    [[nodiscard]] double Zoom() const noexcept { return m_zoom; }
    void SetZoom(double zoom) noexcept { m_zoom = zoom; }
    // Page `index` into the fax area at the current zoom; a negative index empties the area.
    void RenderFaxPage(int index);
    // The page list's chosen item; 0 when it has none.
    [[nodiscard]] int GetCurrentFaxPage() const;

    // Drops the cached page thumbnails and sizes the page list's items to its width.
    void ResetFaxThumbnails();
    void SplitterAttachMoved();
    void ListBoxFaxPagesClick();
    // Page Up/Down, Home and End in the fax area; true when the key was used.
    bool ScrollBoxFaxKeyDown(int key);
    // The HTML pop-up menu: it and its commands never wait for the page.
    void DHTMLEdit1ShowContextMenu(QPoint point);
    void popmnDHTMLEdCopyClick();
    void popmnDHTMLEdSelectAllClick();
    void popmnDHTMLEdCopyURLClick();
    void popmnAttachOpenClick();
    void popmnAttachSaveClick();
    void popmnAttachSaveAllClick();
    void lvFaxAttachDblClick();
    void popmnFaxAttachStampaClick();
    void popmnFaxAttachSaveClick();

signals:
    // "Apri" of the HTML pop-up menu: the current row is to be opened.
    void openRequested();
    // Opening an attachment changed message `msgID`: the list is to be read again on it.
    void messageChanged(int msgID);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildHeader();
    void build();
    void wire();
    void showHtmlArea();
    void showFaxArea();
    void showRemoteContent();
    void drawFaxPageItem(QPainter& painter, const QRect& rect, int index, bool selected);
    [[nodiscard]] const TFaxAttach* selectedFaxAttach() const;

    IPreviewHost& m_host;
    QAction* m_openCommand = nullptr;
    TImageList ImageListAttach;
    TVLArrayString m_attachIconCache;
    int m_attachFixedIcons = 0;
    QString m_previewUrl;
    TBFSMsg m_curMsg;
    std::unique_ptr<TIdMessage> m_idMsg;
    orv::fax::TBXTiffImg m_faxDoc;
    orv::fax::TBXTiffImg m_faxCover;
    orv::fax::TArFaxPages m_faxPages;
    QImage m_image1;      // the page shown
    QImage m_image2;      // the page rendered, unscaled
    double m_zoom = 1.0;
    bool m_faxLoaded = false;
    bool m_faxShown = false;
};
