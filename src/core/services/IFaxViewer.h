#pragma once

// The viewer of stored faxes and of the documents attached to them.

#include "FaxAttach.h"
#include "BFSMsg.h"
#include "MainWindowEvents.h"

#include <QEvent>
#include <QPointer>

#include <cstdint>

class QWidget;

namespace orv::services {

class IFaxViewer {
public:
    virtual ~IFaxViewer() = default;
    // Shows the fax of `msg` modeless at `zoom` (1.0 = 100 %) from page `page`; when it closes, the
    // viewer posts EvFaxViewerClosed (a TFaxViewerClosedEvent) to `owner`.
    virtual void ShowFaxViewer(const TBFSMsg& msg, double zoom, int page, QWidget* owner) = 0;
    // Shows the fax of `msg` modal to the whole program, at 100 % from its first page, in a window of
    // its own that tells nobody as it closes and goes once closed.
    virtual void ShowFaxViewerModal(const TBFSMsg& msg) = 0;
    // Shows `attach`, a document attached to the stored fax `msg`, in a viewer of its own, modeless,
    // with the header fields of `msg` and " (allegato " + its name + ")" added to its caption.
    virtual void ShowFaxAttach(const TBFSMsg& msg, const TFaxAttach& attach, QWidget* owner) = 0;
    // Closes every open fax viewer, those of attached documents too (a new login, the end of the
    // program); each is freed as when the user closes it.
    virtual void CloseFaxViewers() {}
};

// Posted to the owner of a fax viewer as it closes: the message shown, whether a page was turned
// (the owner reloads its list when it was) and the viewer, which the owner may delete. Otherwise a
// viewer of a stored message deletes itself. Viewer is null when the window is kept, hidden, to
// show the next fax: it is not the owner's to delete.
class TFaxViewerClosedEvent : public QEvent {
public:
    TFaxViewerClosedEvent(std::int32_t msgID, bool rotated, QObject* viewer);
    std::int32_t MsgID;
    bool Rotated;
    QPointer<QObject> Viewer;
};

} // namespace orv::services
