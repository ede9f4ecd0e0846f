#pragma once

// The e-mail editor as the main window, the start modes and the other windows open it: what it is
// opened on, and what it reports as it closes.

#include "AnsiString.h"
#include "BFSMsg.h"
#include "MainWindowEvents.h"

#include <QEvent>
#include <QPointer>

#include <cstdint>
#include <optional>

class QWidget;

namespace orv::services {

// What the editor is opened on (the editor's creation arguments).
struct TMsgEditorRequest {
    bool Opened = false;        // true opens the given or stored message; false composes
    std::int32_t FolderID = 0;  // receives a new message (the account's outbox); 0 when reading
    int EditKind = 0;           // 0 none, 1 new, 2 reply, 3 reply to all, 4 forward, 5 new draft,
                                // 6 new from a draft, 8 delivery note, 9 invoice
    std::int32_t MsgID = 0;     // the stored message; 0 for one that is not stored
    int RecordOnly = 0;         // in-memory edit kind; 0 normal
    TBFSMsg Msg;                // copied by the editor
    // Composing: the message replied to or forwarded, or the record prepared for the editor (a
    // forward as attachment, a start request); none for a plain new message or draft.
    std::optional<TBFSMsg> Source;
};

enum class TEditorOutcome {
    Ok,           // sent or saved with OK
    Cancelled,
    ClosedItself, // it decided not to open
};

// What an editor reports as it closes: how it ended, and what the owner needs to go on from there
// (list the message, have it sent, link it to a case, delete the files it was lent).
struct TEditorCloseReport {
    TEditorOutcome Outcome = TEditorOutcome::Cancelled;
    int ModalResult = 0;        // 1 OK (sent or saved), 2 cancel, 3 abort
    bool Reading = false;       // opened on a stored message or a file
    std::int32_t FolderID = 0;  // the target folder it was opened with
    TBFSMsg Msg;                // its copy of the record as it ended
    bool Saved = false;         // stored at least once, whatever the result
    bool RecordOnly = false;    // edited a record in memory only
    std::int32_t MsgID = 0;     // the stored message it was opened on
    int EditKind = 0;           // the composition kind (5 a draft)
    AnsiString CaseIDDB;        // the case texts it was given
    AnsiString CaseIDPra;
};

// Posted to the owner of an editor as it closes (the close report): its modal result (1 OK, 2
// cancel, 3 abort), the report and the window, which the owner frees; null when it is gone already.
class TEditorClosedEvent : public QEvent {
public:
    TEditorClosedEvent(int modalResult, QObject* editor);
    TEditorClosedEvent(TEditorCloseReport report, QObject* editor);
    int ModalResult;
    TEditorCloseReport Report;
    QPointer<QObject> Editor;
};

class IMsgEditor {
public:
    virtual ~IMsgEditor() = default;
    // Modal, for the start modes: its report is the result, and it posts nothing.
    virtual TEditorCloseReport ShowModal(const TMsgEditorRequest& request, QWidget* owner) = 0;
    // Modeless (OpenMsgEditor): when it closes, the editor posts EvEditorClosed to `owner`.
    virtual void OpenModeless(const TMsgEditorRequest& request, QWidget* owner) = 0;
    // Closes every open editor with the result abort (the main window ends or a new user logs in).
    virtual void CloseEditors() {}
    // Before another user logs in: each open editor with unsaved changes asks whether to keep them
    // (with Annulla) while their writer is still logged in, and closes. False when the user kept
    // one open: the login does not go on.
    [[nodiscard]] virtual bool SettleEditorsBeforeLogin() { return true; }
};

} // namespace orv::services
