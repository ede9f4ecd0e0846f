#pragma once

#include "IFaxViewer.h"
#include "BFSMsg.h"
#include "BXTiffLib.h"
#include "FileIcons.h"
#include "FormGeneric.h"
#include "VLArrays.h"

#include <QEvent>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>

class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QAction;
class QPushButton;
class QSplitter;
class TBXOVScrollBox;
class TBXPrintDialog;
class TBXSaveDialog;
class TFrmViewFax;

// The page as shown: the zoomed picture drawn as it is, only where the scroll area shows it, so a
// large zoom costs no second full-size copy of the page.
class TFaxPageImage : public QWidget {
public:
    explicit TFaxPageImage(QWidget* parent = nullptr);
    // Shows `picture` at its own size; an empty one clears the page.
    void setPicture(QImage picture);
    [[nodiscard]] const QImage& picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
    QImage m_paintBuffer;  // kept: its memory is reused by every paint
};

// "Visualizza fax": the pages of one fax, a page at a time, with zoom, navigation, quarter turns
// stored with the fax, printing, saving as TIFF and the fax's attachments in further viewers.
// Opened for a stored message, or (the preview of a fax being composed) for a ready image with
// its pages, where nothing can be turned, printed or saved. One window can show one fax after
// another (openMessage, openImage), so a window built and shown once opens the next fax without
// being built again.
class TFrmViewFax : public TFrmGeneric {
    Q_OBJECT
public:
    // A stored message: its pages are read from its Fax rows.
    TFrmViewFax(const TBFSMsg& Msg, int StartPage, double Zoom, bool DesktopParent, QWidget* Owner);
    // A ready image and its pages, taken over.
    TFrmViewFax(orv::fax::TBXTiffImg Img, orv::fax::TArFaxPages Pages, int StartPage, double Zoom, bool DesktopParent,
                QWidget* Owner);
    // A window without a fax yet (its own window, no owner), to be opened on one later.
    TFrmViewFax();
    ~TFrmViewFax() override;

    // Shows the fax of a stored message in this hidden window, replacing what it showed before,
    // and notifies Owner when it closes. False when the fax has no page: the message was shown and
    // the window closes. The caller shows the window.
    bool openMessage(const TBFSMsg& Msg, int StartPage, double Zoom, QWidget* Owner);
    // The same for a ready image and its pages, taken over.
    bool openImage(orv::fax::TBXTiffImg Img, orv::fax::TArFaxPages Pages, int StartPage, double Zoom, QWidget* Owner);
    // Does ahead, while hidden, what the first show would do (polish, layout at the maximised
    // size, the first paint of every control), so that a later show only paints. Nothing on
    // screen; nothing once the window was shown.
    void prepare();
    // From a closed() handler: the window stays, hidden and without its fax, for a later open,
    // instead of going.
    void keepAfterClose();

    // Shows the window modally and returns once it is closed (the preview way).
    void ShowModal();
    // True once the window decided to close (a fax without pages).
    [[nodiscard]] bool Closing() const { return m_closing; }
    // Renders and shows page Index at the current zoom; false when the zoom is too large to draw it.
    bool ShowPage(int Index);
    void edZoomClick();
    void edZoomExit();

    TBFSMsg Msg;
    int PageCount = 0;
    int CurrentPage = 0;
    bool DesktopParent = false;
    double Zoom = 1.0;
    double InitialZoom = 1.0;
    orv::fax::TArFaxPages Pages;
    orv::fax::TBXTiffImg Document;
    orv::fax::TBXTiffImg Cover;
    AnsiString ZoomText;
    bool FromTiff = false;
    bool Rotated = false;
    // The page as rendered at full size, before zooming.
    QImage Image2;

    // The save dialog, created with the form; tests may replace it.
    std::unique_ptr<TBXSaveDialog> SaveDialog;

    TBXOVScrollBox* ScrollBoxFax = nullptr;
    TFaxPageImage* Image1 = nullptr;
    QWidget* pnFaxAttach = nullptr;
    QListWidget* lvFaxAttach = nullptr;
    QSplitter* SplitterFaxAttach = nullptr;
    QMenu* PopupMenuFaxAttach = nullptr;
    QAction* popmnApri = nullptr;
    QAction* popmnStampa = nullptr;
    QAction* popmnSalva = nullptr;
    QWidget* pnButtons = nullptr;
    QLabel* lbNumPages = nullptr;
    QPushButton* btFirst = nullptr;
    QPushButton* btPrevious = nullptr;
    QLineEdit* edIndPage = nullptr;
    QPushButton* btNext = nullptr;
    QPushButton* btLast = nullptr;
    QLabel* lbZoom = nullptr;
    QComboBox* edZoom = nullptr;
    QPushButton* btRotate180 = nullptr;
    QPushButton* btRotate90 = nullptr;
    QPushButton* btRotate270 = nullptr;
    QPushButton* btStampa = nullptr;
    QPushButton* btSalvaPagina = nullptr;
    QPushButton* btSalva = nullptr;
    QPushButton* btEsci = nullptr;

signals:
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildForm();
    void FormCreate();
    // Forgets the fax shown: images, pages, turns, attachments, owner.
    void releaseFax();
    // Shows the fax now held (message way or image way) from its start page.
    bool showFax(int StartPage, double Zoom);
    void loadAttachments();
    void goToPage(int page);
    void edIndPageEnter();
    bool ScrollBoxFaxKeyDown(QKeyEvent* event);  // the key table of the page area
    void rotate(int quarterTurns);
    void btStampaClick();
    // The save dialog for a TIFF file, proposing `proposed`; true when a file was chosen.
    [[nodiscard]] bool askTiffFile(const QString& proposed);
    void saveClick(bool wholeFax);
    [[nodiscard]] const TFaxAttach* selectedAttach() const;
    void openAttach();
    void printAttach();
    void saveAttach();
    [[nodiscard]] bool hasPrinter();
    [[nodiscard]] std::unique_ptr<TBXPrintDialog> newPrintDialog();

    QPointer<QWidget> m_owner;
    TArFaxAttach m_attachments;
    TImageList m_icons;
    TVLArrayString m_iconCache;
    int m_fixedIcons = 0;
    bool m_closing = false;
    bool m_kept = false;
    bool m_prepared = false;
};

// A modeless viewer of `Attach`, a document attached to the stored fax `Msg`, with the header
// fields of `Msg`, " (allegato " + its name + ")" added to its caption. It frees itself once
// closed.
TFrmViewFax* OpenFaxAttachViewer(const TBFSMsg& Msg, const TFaxAttach& Attach, QWidget* Owner);

// Registers with the program as the window that shows stored faxes. It keeps one viewer window
// built and painted once, hidden, so that opening a fax only loads it and shows the window: a
// window's first show costs several times the fax itself. A viewer that closes is
// kept for the next open unless one is kept already; while the kept one shows a fax, further
// faxes open in new windows.
class TFaxViewerService : public QObject, public orv::services::IFaxViewer {
public:
    TFaxViewerService();
    ~TFaxViewerService() override;
    void ShowFaxViewer(const TBFSMsg& msg, double zoom, int page, QWidget* owner) override;
    void ShowFaxViewerModal(const TBFSMsg& msg) override;
    void ShowFaxAttach(const TBFSMsg& msg, const TFaxAttach& attach, QWidget* owner) override;
    void CloseFaxViewers() override;
    // Builds and prepares the kept window now, unless there is one.
    void prepare();
    // prepare() once the program is idle after its start.
    void prepareWhenIdle();
    // The hidden window the next fax opens in; null when none is kept.
    [[nodiscard]] TFrmViewFax* readyViewer() const { return m_ready; }

private:
    [[nodiscard]] TFrmViewFax* newViewer();

    QPointer<TFrmViewFax> m_ready;
};
