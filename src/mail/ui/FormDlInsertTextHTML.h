#pragma once

#include "FormGeneric.h"

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

// HTML text to insert into the message. After OK the caller reads edHTML and edRemoveTagScript.
class TFrmDlInsertTextHTML : public TFrmGenericDialog {
    Q_OBJECT
public:
    explicit TFrmDlInsertTextHTML(QWidget* AOwner = nullptr);

    QPlainTextEdit* edHTML = nullptr;
    QCheckBox* edRemoveTagScript = nullptr;
    QPushButton* btConferma = nullptr;
    QPushButton* btAnnulla = nullptr;
};
