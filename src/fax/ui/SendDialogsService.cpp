/*
 * Fills a modal send dialog from a request, runs it and, once it is accepted, copies its state
 * into a choice that outlives it; a dialog not accepted gives an empty optional. Texts change
 * between Windows-1252 and Qt strings here.
 */
#include "SendDialogsService.h"

#include "FormDlInviaFileFax.h"
#include "FormDlInviaSMS.h"
#include "TextQt.h"

#include <QCheckBox>
#include <QLineEdit>

using orv::text::fromWin1252;
using orv::text::toWin1252;

std::optional<orv::fax::TFaxSendChoice> TSendDialogsService::AskFax(const orv::fax::TFaxSendRequest& request,
                                                                    QWidget* owner)
{
    TFrmDlInviaFileFax dialog(request.Args, owner);
    dialog.edRapportoInvioFax->setChecked(request.RapportoInvioFax);
    dialog.edStampaFaxInviato->setChecked(request.StampaFaxInviato);
    // A number that is present but empty still overwrites the field; only an absent one leaves
    // what the constructor put there.
    if (request.Number)
        dialog.edFaxNumber->setText(fromWin1252(*request.Number));
    // Caption maps the dialog's own title to the one shown, so it can run only after construction.
    if (request.Caption)
        dialog.setWindowTitle(fromWin1252(request.Caption(toWin1252(dialog.windowTitle()))));
    if (!(RunFaxDialog ? RunFaxDialog(dialog) : dialog.exec() == QDialog::Accepted))
        return std::nullopt;
    orv::fax::TFaxSendChoice choice;
    choice.MainDoc = dialog.MainDoc;
    choice.Attachments = dialog.FaxAttach;
    choice.Destinations = dialog.Destinatari.dests();
    choice.PrefissoCentr = dialog.PrefissoCentr;
    choice.Cover = dialog.ChosenCover;
    choice.RapportoInvioFax = dialog.edRapportoInvioFax->isChecked();
    choice.StampaFaxInviato = dialog.edStampaFaxInviato->isChecked();
    choice.Window = dialog.Window;
    return choice;
}

std::optional<orv::fax::TSmsSendChoice> TSendDialogsService::AskSms(const orv::fax::TSmsSendRequest& request,
                                                                    QWidget* owner)
{
    TFrmDlInviaSMS dialog(false, owner, request.Destinations, request.Forward, request.LineAddress,
                          request.Organization, request.MsgID, TFrmDlInviaSMS::Mode::Send);
    // An empty description keeps the dialog's own text, whereas an empty number below clears its
    // field.
    if (!request.Description.empty())
        dialog.edDescrizione->setText(fromWin1252(request.Description));
    dialog.edSMSNumber->setText(fromWin1252(request.Number));
    if (!(RunSmsDialog ? RunSmsDialog(dialog, request.Mode) : dialog.exec() == QDialog::Accepted))
        return std::nullopt;
    // The values are matched by position, so their order must follow TSmsSendChoice.
    return orv::fax::TSmsSendChoice{dialog.Description, dialog.SMSText, dialog.Flash, dialog.Destinations.dests()};
}
