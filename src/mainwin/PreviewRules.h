#pragma once

// The rules of the main window's message preview that need no widgets: which commands the current
// message offers, the header's status and subject lines, the page list of a fax and the size of
// its thumbnails, and the account a reply to a message is sent from.

#include "Errors.h"
#include "MsgListRules.h"

#include <QString>

#include <cstdint>
#include <string_view>
#include <vector>

class TMySQLClient;
struct TBFSMsg;

namespace orv::mainwin {

// What decides the commands of the current row.
struct TPreviewCommandInput {
    char MsgTipo = 'P';            // 'P', 'B', 'F', 'S', 'U'; '\0' when the message no longer exists
    char RecvdSent = ' ';          // 'R' received, 'S' sent, 'F' failed, ' ' none
    std::int32_t TipoJobTTS = 0;   // the fax's send-time window kind
    char NodeKind = ' ';           // the selected node's kind
    bool LumaqActive = false;
    bool OpenerInstalled = true;   // the window that opens the row's kind is there
    bool SendDialogs = true;       // the send dialogs that the fax and SMS commands open are there
    bool ReadDenied = false;       // the row may not be read
    // Folder permissions in force for the user: the rights on the message's account in the list's
    // folder and the create right on it in the outbox of the account folder.
    bool RightsInForce = false;
    bool Read = true, Modify = true, Delete = true;
    bool OutboxCreate = true;
    // The account a reply goes out from (0 none) and whether the user may create there.
    std::int32_t SendingAccount = 0;
    bool SendingAccountCreate = true;
    int SelectedRows = 1;          // rows of the grid's selection (the current one when none)
    bool HasRecords = true;
};

// Every command state the current row sets, in the order to apply them: the row's, its kind's, the
// rights', the drafts' and the node's.
[[nodiscard]] std::vector<TItemState> PreviewCommandStates(const TPreviewCommandInput& in);

// "A:" of the header: the first 1000 characters, " ...." after them when there are more.
[[nodiscard]] AnsiString PreviewToText(std::string_view to);
// The prefix of a message lying in the trash, shown outside a trash folder.
inline constexpr const char* TrashedSubjectPrefix = "(MESSAGGIO CESTINATO) - ";

// The subject line of a fax: "fax di N pagina/pagine", " + C di copertina" with cover pages,
// " + D di allegati" with attached documents of D pages in all, then " - " and the subject.
[[nodiscard]] AnsiString FaxPreviewSubject(int pages, int coverPages, bool hasDocuments, int documentPages,
                                           std::string_view subject);

// The job status line of a fax (empty for none): its state text with the number of attempts.
[[nodiscard]] AnsiString FaxJobStatusLine(char jobStatus, int totDials);
// The send-time window of a fax waiting for its time; empty for none and for a day outside
// years 1-9999.
[[nodiscard]] AnsiString FaxSendWindowText(std::int32_t tipo, std::int32_t tts1, std::int32_t tts2, std::int32_t tts3,
                                           std::int32_t tts4);

// The items of a fax's page list: the cover pages ("Copertina", or numbered when there are several),
// then "Pagina 1", "Pagina 2", ...
[[nodiscard]] std::vector<AnsiString> FaxPageCaptions(int coverPages, int pages);

// A page thumbnail in a list item: 0.85 of the item's width, the height by the rendered page's
// proportions and the page's aspect, at most the item's height. Halves round to even.
struct TThumbSize {
    int Width = 0;
    int Height = 0;
};
[[nodiscard]] TThumbSize FaxThumbnailSize(int itemWidth, int itemHeight, int renderedWidth, int renderedHeight,
                                          double aspect);
// The item height of the page list for its width (164 for the design width of 116).
[[nodiscard]] int FaxPageItemHeight(int listWidth);

// The default account of kind `kind` ('F', 'P' or 'S') of account folder `folder`; 0 when it has
// none (or the kind has no accounts).
[[nodiscard]] std::int32_t DefaultAccountOfFolder(TMySQLClient* conn, char kind, std::int32_t folder);

// The account a reply, forward or resend of message `msgID` of kind `kind` ('F', 'P' or 'S') goes
// out from: the message's own account when it belongs to the account folder concerned, else that
// folder's default account; 0 when none. The account folder is the one above the message's own
// folder when the selected node is a virtual folder, else `selectedAccountFolder` (the one above
// the selected node, -1 or 0 when none). `accountFolder` receives the folder used (0 when none).
[[nodiscard]] std::int32_t GetSendingAccount(TMySQLClient* conn, char kind, std::int32_t msgID,
                                             std::int32_t accountID, char selectedKind,
                                             std::int32_t selectedAccountFolder,
                                             std::int32_t* accountFolder = nullptr);

} // namespace orv::mainwin
