#pragma once

// The way into the send dialogs of faxes and SMS for windows built after the fax subsystem's own
// (the main window's composing commands). The dialogs collect what goes; the caller submits it.
// The program registers the dialogs at start; while none is registered, the commands that need
// them stay disabled.

#include "FaxDocs.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

class QWidget;

namespace orv::fax {

// What the send-fax dialog ("Invia fax da file") opens with: a new fax from a document file, a
// stored fax resent or forwarded, or resent to its own destinations.
struct TFaxDialogArgs {
    AnsiString FileName;               // may be empty
    TArFaxDest Destinatari;
    bool Inoltra = false;              // caption only
    bool ReinviaStessiDest = false;    // only the send time and the prefix are offered
    TFaxSendWindow Window;
    AnsiString LineAddress;
    AnsiString LineOrganization;
    TArFaxAttach Attachments;
    AnsiString AttachText;             // used instead of Attachments when not empty
    std::int32_t NumPages = 0;         // of the stored main document
    std::int32_t IDCover = 0;          // stored cover, 0 or less none
    std::int32_t IDFax = 0;            // stored main document, 0 or less none
};

struct TFaxSendRequest {
    TFaxDialogArgs Args;
    // The two check boxes as the fax line sets them.
    bool RapportoInvioFax = false;
    bool StampaFaxInviato = false;
    // Shown in the number field when set (the number a resend proposes).
    std::optional<AnsiString> Number;
    // Makes the caption shown from the dialog's own; empty: the dialog's own.
    std::function<AnsiString(std::string_view caption)> Caption;
};

// What the user confirmed: the documents as stored and converted, the destinations, the chosen
// prefix, the cover layout (-1 none), the check boxes and the send time.
struct TFaxSendChoice {
    TFaxAttach MainDoc;
    TArFaxAttach Attachments;
    TArFaxDest Destinations;
    AnsiString PrefissoCentr;
    int Cover = -1;
    bool RapportoInvioFax = false;
    bool StampaFaxInviato = false;
    TFaxSendWindow Window;
};

// What the send-SMS dialog opens with.
struct TSmsSendRequest {
    TArFaxDest Destinations;
    bool Forward = false;              // caption only
    AnsiString LineAddress;            // the SMS line's
    AnsiString Organization;
    std::int32_t MsgID = 0;            // whose description, text and flash flag are loaded; 0 none
    AnsiString Description;            // shown when not empty
    AnsiString Number;                 // shown in the number field
    // 0 a send (a resend or forward when MsgID is set), 2 a send starting from a draft; a scripted
    // dialog tells them apart by it.
    int Mode = 0;
};

struct TSmsSendChoice {
    AnsiString Description;
    AnsiString SMSText;                // already padded for its parts
    bool Flash = false;
    TArFaxDest Destinations;
};

class ISendDialogs {
public:
    virtual ~ISendDialogs() = default;
    // Modal over `owner`; nothing when cancelled.
    [[nodiscard]] virtual std::optional<TFaxSendChoice> AskFax(const TFaxSendRequest& request, QWidget* owner) = 0;
    [[nodiscard]] virtual std::optional<TSmsSendChoice> AskSms(const TSmsSendRequest& request, QWidget* owner) = 0;
};

// Registers the dialogs (observed, not owned; null: none) and returns the previous ones.
ISendDialogs* SetSendDialogs(ISendDialogs* dialogs) noexcept;
[[nodiscard]] ISendDialogs* SendDialogs() noexcept;

} // namespace orv::fax
