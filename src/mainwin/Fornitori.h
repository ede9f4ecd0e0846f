#pragma once

// The supplier list of the customer-specific installations (table SaldoriaFornitori) and the rules
// of the delivery-note / invoice dialog that picks one before a new e-mail is composed.

#include "Errors.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

class TMySQLClient;

struct TArFornitoriEle {
    std::int32_t ID = 0;
    AnsiString Nome;
};
using TArFornitori = std::vector<TArFornitoriEle>;

// Reads every supplier in the order of Nome into `list`; returns the position (from 1) of
// `IDToFind` in it, 0 when it is not there.
int LeggiFornitori(TMySQLClient* conn, TArFornitori& list, std::int32_t IDToFind);

namespace orv::fornitori {

inline constexpr std::size_t MaxNomeLength = 50;

// The name of supplier `id`; empty when the row is gone.
[[nodiscard]] std::optional<AnsiString> LeggiNome(TMySQLClient* conn, std::int32_t id);
// The writes of the list window, for the administrator only (others are refused before anything
// is sent). The new row's ID comes from the database and is read back on the same connection.
[[nodiscard]] std::int32_t Inserisci(TMySQLClient* conn, const AnsiString& nome);
void Aggiorna(TMySQLClient* conn, std::int32_t id, const AnsiString& nome);
void Elimina(TMySQLClient* conn, std::int32_t id);

// The local setting SaldoriaFattura is "S": the invoice may be chosen.
[[nodiscard]] bool InvoiceAllowed();

// What the delivery-note / invoice dialog checks on OK.
struct TDDTInput {
    bool FornitoreChosen = false;
    bool Fattura = false;
    AnsiString NumSpunta;
    AnsiString NumDDT;
    AnsiString NumFattura;
};
enum class TDDTField { None, Fornitore, NumFattura, NumSpunta, NumDDT };
struct TDDTCheck {
    TDDTField Field = TDDTField::None;
    AnsiString Message;
};
// The first missing field, in the order the dialog asks for them.
[[nodiscard]] TDDTCheck CheckDDTInput(const TDDTInput& input);

} // namespace orv::fornitori
