#pragma once

// The delivery-note and invoice parameters asked before such a message is composed.

#include "AnsiString.h"
#include "DateTime.h"

#include <optional>

class QWidget;

namespace orv::services {

// The delivery-note / invoice parameters ("Inserimento parametri ddt / fattura").
struct TDDTParams {
    AnsiString Fornitore;
    bool Fattura = false;  // the invoice choice; else the delivery note
    AnsiString NumeroFattura;
    TDateTime DataFattura = 0;
    AnsiString NumeroSpunta;
    std::optional<TDateTime> DataSpunta;  // unset when its field is hidden
    AnsiString NumeroDDT;
    std::optional<TDateTime> DataDDT;
};

class IInputDDT {
public:
    virtual ~IInputDDT() = default;
    // Empty when cancelled.
    virtual std::optional<TDDTParams> InputDDT(QWidget* owner) = 0;
};

} // namespace orv::services
