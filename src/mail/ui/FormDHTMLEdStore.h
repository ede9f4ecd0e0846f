#pragma once

// The e-mail editor's store path: the message built and stored in its folder, "Salva con nome..."
// and "Stampa". It owns the message last built for storing (its files stay while the window lives)
// and the hidden control a printed e-mail is laid out in. The window gathers the message and says
// where it comes from through IEditorStoreHost; a message stored, and a store refused because the
// stored message became read-only or vanished, are reported as signals.

#include "BFSMsg.h"
#include "MessageStore.h"
#include "OutgoingMail.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

class QWidget;
class TBXPrintDialog;
class TIdMessage;
namespace orv::htmledit {
class HtmlEditControl;
}

// Where the edited message comes from and how it is stored, as the window stands when asked.
struct TEditorStoreContext {
    int Opened = 0;                   // 1: a stored message opened; 0: a new one
    std::int32_t IDCartella = 0;      // the folder it is stored in
    std::int32_t SourceIDMsg = 0;     // the message replied to, forwarded or opened
    AnsiString SourceMailText;        // the source of a message forwarded as an attachment
    int EditKind = 0;
    bool Aborting = false;            // the main window is ending: nothing more is asked
    bool HardNotification = false;    // a read receipt that cannot be refused is asked
    bool Sms = false;
    QString TypedSubject;
};

// What the store path asks of the editor it serves.
class IEditorStoreHost {
public:
    // Fills `msg` from the window; false when the user declines the charset question.
    virtual bool CollectMessage(TBFSMsg& msg) = 0;
    // The message the window edits.
    virtual TBFSMsg& editedMsg() = 0;
    [[nodiscard]] virtual TEditorStoreContext storeContext() const = 0;
    // The body control, and a hidden one made the same way for laying out a print.
    virtual orv::htmledit::HtmlEditControl& bodyControl() = 0;
    virtual orv::htmledit::HtmlEditControl* makeHiddenControl() = 0;

protected:
    ~IEditorStoreHost() = default;
};

class TEditorStore : public QObject {
    Q_OBJECT
public:
    // Boxes and dialogs open over `window`.
    TEditorStore(IEditorStoreHost& host, QWidget* window);
    ~TEditorStore() override;

    // The hidden control that lays out a printed e-mail (made on first use).
    orv::htmledit::HtmlEditControl* DHTMLEditPrint = nullptr;

    // Collects and stores `msg` (a new one gets its ID); false when nothing was stored.
    bool SaveEditorMessage(TBFSMsg& msg);
    void mnvcFileSaveAsClick();
    // What "Salva con nome..." does once its dialog chose `file` with filter `filterIndex` (1-based).
    void SaveMessageAs(const std::filesystem::path& file, int filterIndex);
    void mnvcFilePrintClick();

signals:
    // The message is in the store: what the window shows is its saved state.
    void stored();
    // The stored message is read-only or gone: sending and saving end here.
    void refused();

private:
    // A save found the stored message read-only or deleted: says so, and nothing more is saved here.
    void refuseSave(TMailRow state);
    [[nodiscard]] TOutgoingMailContext outgoingContext();

    IEditorStoreHost& m_host;
    QWidget* m_window;
    // The message last built for storing; its files stay while the window lives.
    std::unique_ptr<TIdMessage> m_outIdMsg;
};
