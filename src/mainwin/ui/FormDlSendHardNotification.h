#pragma once

#include "Errors.h"
#include "FormGeneric.h"

#include <optional>

class QLineEdit;
class QPushButton;

// Asks who read a message whose sender wants a read receipt ("Invia conferma di lettura"); after
// OK the caller takes NomeLettoDa().
class TFrmDlSendHardNotification : public TFrmGenericDialog {
    Q_OBJECT
public:
    explicit TFrmDlSendHardNotification(QWidget* AOwner);

    // The trimmed name (Windows-1252).
    [[nodiscard]] AnsiString NomeLettoDa() const;

    QLineEdit* edNomeLettoDa = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btAnnulla = nullptr;

    void btOKClick();

    // Asks over `owner` who read the message; the name, or nothing when the user cancelled.
    [[nodiscard]] static std::optional<AnsiString> AskReceiptReaderName(QWidget* owner);
};
