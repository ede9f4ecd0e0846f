#pragma once

// What the main window's command controllers ask of the window beyond its public controls: the
// state of the session and of the tree that only the window holds. The window implements it
// privately; a controller never reaches into the window's own members.

#include "MsgListRules.h"
#include "VLArrays.h"

#include <cstdint>
#include <memory>
#include <vector>

class TBXPrintDialog;
class TBXVLStringGrid;
struct TDataNode;

// The rows of `grid` a command works on: the selected ones, else the current one.
[[nodiscard]] TVLArrayInteger CommandRows(const TBXVLStringGrid& grid);

class IMainCommandHost {
public:
    // Whether a user is logged in now.
    [[nodiscard]] virtual bool LoggedIn() const = 0;
    // Whether the window lives as the normal window (not for the one task of a start mode).
    [[nodiscard]] virtual bool NormalWindow() const = 0;
    // The node selected in the folder tree; null when there is none.
    [[nodiscard]] virtual const TDataNode* SelectedNode() const = 0;
    // Applies command states to the actions of the window by object name.
    virtual void ApplyCommandStates(const std::vector<orv::mainwin::TItemState>& states) = 0;
    // When the list shows an outbox, loads it again on the same row.
    virtual void ReloadOutboxList() = 0;
    // Refills the folder tree selecting folder `folderID`, and lists that folder positioned on
    // message `msgID` with the focus on the list; when the tree does not show the folder nothing
    // is listed.
    virtual void ShowInRefilledTree(std::int32_t folderID, std::int32_t msgID) = 0;
    // The dialog the print commands ask (the one tests script when they install theirs).
    [[nodiscard]] virtual std::unique_ptr<TBXPrintDialog> NewPrintDialog() = 0;
    // Whether there is a printer to print on; when there is none the user is told.
    [[nodiscard]] virtual bool HasPrinter() = 0;

protected:
    ~IMainCommandHost() = default;
};
