#pragma once

#include "FormGeneric.h"

class QPushButton;
class TBXRadioGroup;

// Alignment and list style of the paragraph. After OK the caller reads both indexes: edAlign
// 0 left, 1 centred, 2 right (-1 when none was chosen), edElenchi 0 numbered, 1 bulleted, 2 none.
class TFrmDlParagraph : public TFrmGenericDialog {
    Q_OBJECT
public:
    explicit TFrmDlParagraph(QWidget* AOwner = nullptr);

    TBXRadioGroup* edAlign = nullptr;
    TBXRadioGroup* edElenchi = nullptr;
    QPushButton* btConferma = nullptr;
    QPushButton* btAnnulla = nullptr;
};
