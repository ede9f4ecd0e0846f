/*
 * Turns a typed year into the number that the caller reads after OK. The constructor builds the
 * controls and keeps the connection, which the OK handler needs to learn the server's date. The
 * handler classifies the typed text against the server's year, and either returns the focus to the
 * edit or stores the year and accepts. The result is stored just before accepting, so it is 0
 * after a cancel.
 */
#include "FormDlScegliAnnoStart.h"

#include "AppMessageBox.h"
#include "ItalianDates.h"
#include "LocalSettings.h"
#include "NamedControls.h"
#include "OptionsRules.h"
#include "TextQt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <tuple>

TFrmDlScegliAnnoStart::TFrmDlScegliAnnoStart(QWidget* AOwner, TMySQLClient* conn)
    : TFrmGenericDialog(AOwner), m_conn(conn)
{
    setObjectName(QStringLiteral("FrmDlScegliAnnoStart"));
    setWindowTitle(QStringLiteral("Rigenera elenco indirizzi e-mail inviate"));

    edAnnoStart = new QLineEdit(this);
    edAnnoStart->setObjectName(QStringLiteral("edAnnoStart"));
    edAnnoStart->setMaxLength(4);
    orv::ui::keepCharsVisible(edAnnoStart, 4);
    AssignMaskEditMouseDown(edAnnoStart);
    std::tie(btOK, btAnnulla) = orv::ui::okCancelButtons(this);

    auto* row = new QHBoxLayout;
    row->addWidget(orv::ui::buddyLabel(this, QStringLiteral("&Filtra solo le email inviate a partire dall'anno"),
                                       edAnnoStart));
    row->addWidget(edAnnoStart);
    row->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(new QLabel(QStringLiteral("(se vuoto saranno esaminate tutte le e-mail inviate)"), this));
    layout->addLayout(orv::ui::buttonRow({}, {btOK, btAnnulla}));
    orv::ui::tabOrder({edAnnoStart, btOK, btAnnulla});

    connect(btOK, &QPushButton::clicked, this, &TFrmDlScegliAnnoStart::btOKClick);
    connect(btAnnulla, &QPushButton::clicked, this, &TFrmDlScegliAnnoStart::reject);
    edAnnoStart->setFocus();
}

void TFrmDlScegliAnnoStart::btOKClick()
{
    // Cleared first, so a refused attempt leaves Anno() at 0.
    m_anno = 0;
    const AnsiString typed = orv::text::toWin1252(edAnnoStart->text());
    int year = 0;
    // The comparison uses the year from ServerNow() on the dialog's connection, not this machine's
    // clock.
    const int currentYear = orv::dt::DecodeDate(ServerNow(m_conn)).year;
    const orv::options::TStartYearCheck check = orv::options::CheckStartYear(typed, currentYear, year);
    if (check == orv::options::TStartYearCheck::Invalid) {
        AppMessageBox("Anno non valido", MsgBoxFlags::Error, this);
        edAnnoStart->setFocus();
        return;
    }
    // A later year is a question, not an error: with 2024 as the current year, 2025 asks, and an
    // answer other than Yes returns to the edit with nothing stored.
    if (check == orv::options::TStartYearCheck::AfterCurrentYear &&
        AppMessageBox("Anno posteriore all'anno corrente: proseguire comunque?", MsgBoxFlags::YesNo, this) !=
            MsgBoxAnswer::IDYES) {
        edAnnoStart->setFocus();
        return;
    }
    m_anno = year;
    accept();
}
