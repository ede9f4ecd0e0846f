#pragma once

#include "FormGeneric.h"

class QPushButton;

// "Informazioni su" the program: its version and who supplies it.
class TFrmDlAbout : public TFrmGenericDialog {
    Q_OBJECT
public:
    explicit TFrmDlAbout(QWidget* AOwner);

    QPushButton* btChiudi = nullptr;
};

namespace orv::about {
// The contact lines of the supplier shown in the box (CR LF between lines).
inline constexpr const char* SupplierLines = "Brennix Software\r\nAssistenza tecnica: rivolgersi al proprio rivenditore";
} // namespace orv::about
