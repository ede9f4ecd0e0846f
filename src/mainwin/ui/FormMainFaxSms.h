#pragma once

// The fax and SMS composing commands of the main window: new faxes and SMS from the "&Nuovo"
// items and tool buttons, the resend, forward and reply of the current fax or SMS, the automatic
// resends of the selected ones, and a new SMS from a draft. Each holds the fax (or SMS) sending
// flag from its check to the end of its submission. It owns only the commands: the items are the
// e-mail composer's, the connection and the list the window's.

#include "BFSMsg.h"
#include "FaxSmsResend.h"
#include "FaxAttach.h"
#include "FaxDocs.h"

#include <QObject>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

class IMainCommandHost;
class TFrmMain;

class TMainFaxSms : public QObject {
    Q_OBJECT
public:
    // Connects the fax and SMS items of the window's menus and tool bar.
    TMainFaxSms(TFrmMain& form, IMainCommandHost& host);

    // A new fax from fax line `line`: the send-fax dialog with `document` (may be empty), the
    // destinations and attachments, then the submission with the case values. True when sent.
    bool NewFax(std::int32_t line, const AnsiString& document, const AnsiString& idlq, const AnsiString& idpra,
                const AnsiString& iddb, const orv::fax::TArFaxDest& dests, const TArFaxAttach& attachments);
    // A new SMS from SMS line `line`; with `sourceMsg` above 0 the dialog starts from that message
    // (resend, forward, or a draft in `mode` 2; otherwise 0). True when sent.
    bool NewSMS(int mode, std::int32_t sourceMsg, const AnsiString& idlq, const AnsiString& idpra,
                const AnsiString& iddb, const orv::fax::TArFaxDest& dests, bool forward,
                const AnsiString& description, const AnsiString& number, std::int32_t line);
    void mnvcMsgNuovoFaxClick(int Tag);
    void mnvcMsgNuovoSMSClick(int Tag);
    void btMsgNuovoFaxClick();
    void btMsgNuovoSMSClick();
    // Resends (or forwards) the current fax through the send-fax dialog.
    void ResendOrForwardFax(bool forward);
    void mnvcMsgReinviaFaxClick();
    void mnvcMsgInoltraFaxClick();
    void mnvcMsgReinviaFaxAutoClick(orv::mainwin::TFaxResendTiming timing);
    void mnvcMsgRispondiSMSClick();
    void mnvcMsgReinviaSMSClick();
    void mnvcMsgInoltraSMSClick();
    void mnvcMsgReinviaSMSAutoClick();
    void mnvcMsgNewSMSFromBozzaClick(int Tag);

private:
    // The current message reloaded when its kind is one of `kinds`.
    [[nodiscard]] std::optional<TBFSMsg> currentMsgOfKind(std::string_view kinds);
    // The ids of the rows a command works on whose kind is `kind`, in order.
    [[nodiscard]] std::vector<std::int32_t> selectedIDsOfKind(char kind);

    TFrmMain& m_form;
    IMainCommandHost& m_host;
};
