#include "ExchangeProgress.h"

#include "EventWait.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TFrmProgressoRubrica::TFrmProgressoRubrica(const QString& caption, int delayMs, QWidget* AOwner)
    : TFrmGenericDialog(AOwner), m_delayMs(delayMs)
{
    setObjectName(QStringLiteral("FrmProgressoRubrica"));
    setWindowTitle(caption);
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    lbProgresso = new QLabel(QStringLiteral("Contatti elaborati: 0"), this);
    lbProgresso->setObjectName(QStringLiteral("lbProgresso"));
    layout->addWidget(lbProgresso);
    pbProgresso = new QProgressBar(this);
    pbProgresso->setObjectName(QStringLiteral("pbProgresso"));
    pbProgresso->setMinimumWidth(320);
    pbProgresso->setTextVisible(false);
    layout->addWidget(pbProgresso);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btAnnulla = new QPushButton(QStringLiteral("Annulla"), this);
    btAnnulla->setObjectName(QStringLiteral("btAnnulla"));
    // Enter must not stop a run by accident: the button is pressed deliberately (or Esc).
    btAnnulla->setAutoDefault(false);
    buttons->addWidget(btAnnulla);
    layout->addLayout(buttons);
    connect(btAnnulla, &QPushButton::clicked, this, [this] { reject(); });
    m_started.start();
}

void TFrmProgressoRubrica::reject()
{
    // The run ends after its current contact and closes the window itself.
    m_stopped = true;
    btAnnulla->setEnabled(false);
    lbProgresso->setText(QStringLiteral("Interruzione in corso..."));
}

bool TFrmProgressoRubrica::Step(int done, int total)
{
    if (!m_stopped) {
        lbProgresso->setText(total > 0 ? QStringLiteral("Contatti elaborati: %1 di %2").arg(done).arg(total)
                                       : QStringLiteral("Contatti elaborati: %1").arg(done));
        pbProgresso->setRange(0, total > 0 ? total : 0);
        if (total > 0)
            pbProgresso->setValue(done);
    }
    if (!isVisible() && m_started.elapsed() >= m_delayMs) {
        show();
        btAnnulla->setFocus();
    }
    orv::events::letEventsThrough();
    return !m_stopped;
}
