#pragma once

#include "FormGeneric.h"

#include <QElapsedTimer>
#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;

// The progress of a long export or import of contacts, with "Annulla" to stop it after the
// contact in hand. It shows only once the run has lasted `delayMs`, so short runs do not flicker;
// the run calls Step after every contact, which keeps the window responsive.
class TFrmProgressoRubrica : public TFrmGenericDialog {
    Q_OBJECT
public:
    TFrmProgressoRubrica(const QString& caption, int delayMs, QWidget* AOwner);

    QLabel* lbProgresso = nullptr;
    QProgressBar* pbProgresso = nullptr;
    QPushButton* btAnnulla = nullptr;

    // Tells the contacts done of `total` (0: not known); false once the user asked to stop.
    bool Step(int done, int total);
    [[nodiscard]] bool Interrotto() const noexcept { return m_stopped; }

protected:
    void reject() override;

private:
    QElapsedTimer m_started;
    int m_delayMs;
    bool m_stopped = false;
};
