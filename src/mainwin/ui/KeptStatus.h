#pragma once

#include "FormMain.h"

#include <QLabel>
#include <QString>

// The main window's status text as it was, back on every way out of a long piece of work that
// writes its own.
class KeptStatus {
public:
    explicit KeptStatus(TFrmMain& w) : m_w(w), m_text(w.StatusText->text()) {}
    ~KeptStatus() { m_w.SetStatusText(m_text); }
    KeptStatus(const KeptStatus&) = delete;
    KeptStatus& operator=(const KeptStatus&) = delete;

private:
    TFrmMain& m_w;
    QString m_text;
};
