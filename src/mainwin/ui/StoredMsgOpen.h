#pragma once

#include "IStoredMsgOpener.h"

#include <cstdint>

class QWidget;
class TMySQLClient;

// How a stored message opens: beside its owner, which hears when it closes (the message list, the
// search windows), or modally (a start request for a case file's document).
enum class TMsgOpenMode { Modeless, Modal };

// Where an SMS draft opens: the windows that list messages edit it in the SMS dialog; a start
// request for a case file's document shows it as it shows a sent SMS, in the e-mail editor.
enum class TSmsDraftOpen { DraftEditor, MailEditor };

struct TStoredMsgOpening {
    TMsgOpenMode Mode = TMsgOpenMode::Modeless;
    TSmsDraftOpen SmsDraft = TSmsDraftOpen::DraftEditor;
    std::int32_t FolderID = 0;         // above 0: the folder it opens in (a row of a virtual folder)
    char Kind = '\0';                  // the kind to go by when the stored row names none
    int FaxPage = 0;                   // the fax viewer's first page
    QWidget* EditorOwner = nullptr;    // e-mail, e-mail drafts and SMS
    QWidget* FaxOwner = nullptr;       // the fax viewer's (the desktop when null; none when modal)
    QWidget* SmsDraftOwner = nullptr;
};

// Opens stored message `msgID` by its kind, through the registered windows: e-mail, e-mail drafts
// and SMS in the editor (an SMS with its text as the body), a fax in the fax viewer at 100 %, an
// SMS draft as `how.SmsDraft` says. Nothing for a message gone meanwhile or a window that is not
// registered. True when an SMS draft was changed in its dialog (the list showing it reloads).
bool OpenStoredMsgByKind(TMySQLClient* conn, std::int32_t msgID, const TStoredMsgOpening& how);

// The same as the registry of services offers it, modal, for the case-file product's request for
// one of its documents.
class TStoredMsgOpenerService final : public orv::services::IStoredMsgOpener {
public:
    void OpenStoredMsg(std::int32_t msgID, std::int32_t folderID, char msgTipo, QWidget* owner) override;
};
