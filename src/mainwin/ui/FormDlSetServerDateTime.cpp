/*
 * Sends a new date and time for the server's clock. The constructor proposes the time returned by
 * ServerNow(), and btOKClick() checks the user's right, asks for confirmation, sends the request
 * and reports the result. A refusal, a "No" or a failed request leaves the dialog open with the
 * entered values, and success closes it.
 */
#include "FormDlSetServerDateTime.h"

#include "AppMessageBox.h"
#include "CurrentUser.h"
#include "HourglassCursor.h"
#include "LocalSettings.h"
#include "MySqlLayer.h"
#include "NamedControls.h"
#include "OptionsRules.h"
#include "QtDates.h"
#include "ServerRequests.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <tuple>

TFrmDlSetServerDateTime::TFrmDlSetServerDateTime(QWidget* AOwner, TMySQLClient* conn) : TFrmGenericDialog(AOwner)
{
    setObjectName(QStringLiteral("FrmDlSetServerDateTime"));
    setWindowTitle(QStringLiteral("Impostazione data-ora del server"));

    edServerDate = new QDateEdit(this);
    edServerDate->setObjectName(QStringLiteral("edServerDate"));
    edServerDate->setCalendarPopup(true);
    edServerDate->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    edServerTime = new QTimeEdit(this);
    edServerTime->setObjectName(QStringLiteral("edServerTime"));
    edServerTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    std::tie(btOK, btAnnulla) = orv::ui::okCancelButtons(this);

    auto* fields = new QFormLayout;
    fields->addRow(orv::ui::buddyLabel(this, QStringLiteral("&Data"), edServerDate), edServerDate);
    fields->addRow(orv::ui::buddyLabel(this, QStringLiteral("&Ora"), edServerTime), edServerTime);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(orv::ui::buttonRow({}, {btOK, btAnnulla}));
    orv::ui::tabOrder({edServerDate, edServerTime, btOK, btAnnulla});
    resize(300, 120);

    // Read once: the edits do not advance while the dialog is open, so a proposal of 10:15:00
    // confirmed two minutes later still sends 10:15:00.
    const TDateTime now = ServerNow(conn);
    edServerDate->setDate(orv::qtdates::toQDate(now));
    edServerTime->setTime(orv::qtdates::toQTime(now));

    connect(btOK, &QPushButton::clicked, this, &TFrmDlSetServerDateTime::btOKClick);
    connect(btAnnulla, &QPushButton::clicked, this, &TFrmDlSetServerDateTime::reject);
    edServerDate->setFocus();
}

void TFrmDlSetServerDateTime::btOKClick()
{
    // Done before the checks, so the paths that keep the dialog open leave the user on the date.
    edServerDate->setFocus();
    // The server's clock is everybody's: only the administrator sets it.
    if (!CurrUserIsAdmin) {
        AppMessageBox(orv::options::AdminOnlyText(), MsgBoxFlags::Error, this);
        return;
    }
    // The two edits hold the date and the time separately; they are joined here into the single
    // text that the request carries.
    const AnsiString text = orv::options::ServerDateTimeText(orv::qtdates::fromQDate(edServerDate->date()),
                                                             orv::qtdates::fromQTime(edServerTime->time()));
    if (AppMessageBox("ATTENZIONE:\r\nconfermare l'impostazione della data e ora del server?", MsgBoxFlags::YesNo,
                      this) != MsgBoxAnswer::IDYES)
        return;
    // Carries the explanation from either source, the call itself or the handler below; `ok` stays
    // false when the call throws.
    AnsiString answer;
    bool ok = false;
    try {
        // Declared inside the try block so that the normal cursor is back before a message box
        // opens, also when an exception leaves the block.
        HourglassCursor busy;
        ok = SetServerDateTime(text, answer);
    } catch (const EOrvanto& e) {
        // No server or a dropped connection: reported like a refusal, so the user can try again.
        answer = ShownErrorText(e);
    }
    if (!ok) {
        AppMessageBox(answer + ":\r\nè necessario modificare manualmente la data e ora del server.", MsgBoxFlags::Error,
                      this);
        return;
    }
    AppMessageBox("Impostazione della data e ora del server completata con successo.", MsgBoxFlags::Information, this);
    accept();
}
