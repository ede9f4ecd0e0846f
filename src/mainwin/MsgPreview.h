#pragma once

// What the main window's preview shows of the current message, gathered without widgets: the
// decoded body (the priority the source carries stored on the way), the header's lines, the
// status lines of a fax or SMS, the case-file line and the commands the message offers under the
// user's rights. The preview pane only puts the result on screen.

#include "BFSMsg.h"
#include "MsgListModel.h"
#include "Permissions.h"
#include "PreviewRules.h"

#include <memory>
#include <optional>

class TIdMessage;
class TMySQLClient;

namespace orv::mainwin {

// What the list around the message tells the gathering.
struct TMsgPreviewContext {
    char ListKind = ' ';          // the kind of the node whose list is shown
    bool LumaqActive = false;
    bool SkipDecode = false;      // Backspace held: an e-mail shows without decoding its source
    // The rights in force (see PreviewNeedsRights): the user's record on the selected node's
    // folder, on the outbox of its account folder, and that account folder (-1 or 0 when none).
    const TArPermessiCartelleEle* FolderRights = nullptr;
    std::optional<TArPermessiCartelleEle> OutboxRights;
    std::int32_t SelectedAccountFolder = 0;
};

// Whether the folder permissions decide the commands of a message listed under a node of `listKind`
// (the gathering then needs the rights of TMsgPreviewContext).
[[nodiscard]] bool PreviewNeedsRights(TMySQLClient* conn, char listKind);

struct TMsgPreview {
    TMsgPreview();
    ~TMsgPreview();
    TMsgPreview(TMsgPreview&&) noexcept;
    TMsgPreview& operator=(TMsgPreview&&) noexcept;

    char Kind = '\0';
    // The decoded model of an e-mail (null when the source was not decoded).
    std::unique_ptr<TIdMessage> Decoded;
    // The error to say once the decoding ended (empty when none).
    AnsiString DecodeError;
    // Whether the HTML area shows the message's body (e-mail and SMS kinds).
    bool ShowsBody = false;
    AnsiString From;
    AnsiString To;
    // The subject as shown (a fax's is its page line), after SubjectPrefix; an UTF-8 subject of a
    // non-fax message is shown from the message itself.
    AnsiString Subject;
    AnsiString SubjectPrefix;
    bool SubjectIsUtf8 = false;
    // Status lines of a fax or SMS; empty ones stay hidden.
    AnsiString FaxJobStatus;
    AnsiString FaxJobErrMsg;
    AnsiString FaxJobTTS;
    AnsiString Failed;
    // The case-file line (shown while the case-file link is active).
    bool CaseLine = false;
    bool CaseLineIsFolder = false;   // "Cartella:" under a case node, else "Pratica LQ:"
    AnsiString CaseText;
    // Pages and attached documents of a fax.
    int FaxPages = 0;
    int CoverPages = 0;
    int DocumentPages = 0;
};

// Gathers the preview of `msg` (read, its fax pages loaded), listed as `ele`: decodes it into
// `msg`, stores a priority that changed, fills `in` (kind, rights) and marks the rights on `ele`.
[[nodiscard]] TMsgPreview GatherMsgPreview(TMySQLClient* conn, TBFSMsg& msg, TArIDMsgEle& ele,
                                           const TMsgPreviewContext& context, TPreviewCommandInput& in);

} // namespace orv::mainwin
