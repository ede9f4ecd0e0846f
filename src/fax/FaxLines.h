#pragma once

// The fax lines a user may send on: every row of IndirizziFax, the default lines first, then by
// organisation; for a user whose folder permissions are in force only the lines in whose outbox he
// may create messages.

#include "Errors.h"
#include "Permissions.h"

#include <cstdint>
#include <optional>
#include <vector>

class TMySQLClient;

namespace orv::fax {

// One fax line as the send-fax window offers it.
struct TIndirizzoFaxEle {
    std::int32_t ID = 0;
    std::int32_t IDCartella = 0;
    AnsiString Organization;
    AnsiString Numero;              // the line's number as GetAccountAddress gives it
    bool RapportoInvioFax = false;  // the column is 'S'
    bool StampaFaxInviato = false;
};
using TArIndirizziFax = std::vector<TIndirizzoFaxEle>;

// Every line, "SELECT * FROM IndirizziFax ORDER BY Predefinito DESC, Organization".
[[nodiscard]] TArIndirizziFax LeggiIndirizziFax(TMySQLClient* conn);

// The line `id` as it is now; nothing unless exactly one row has the id.
[[nodiscard]] std::optional<TIndirizzoFaxEle> LeggiIndirizzoFax(TMySQLClient* conn, std::int32_t id);

// The user's record on the outbox of a line; nothing when the line has no folder or its folder no
// outbox.
using TLineOutboxRights = std::optional<TArPermessiCartelleEle>;

// The lines (in their order) on which messages may be created, given per line the outbox record:
// a line without outbox is left out; an outbox record that lists account rights lets the line stay
// only when the fax line's computed rights allow creating; one without lists decides by its own
// create right (a user without a row on the outbox has none). `outboxes` runs parallel to `lines`.
[[nodiscard]] TArIndirizziFax LinesWithCreateRight(const TArIndirizziFax& lines,
                                                   const std::vector<TLineOutboxRights>& outboxes);

// The lines the current user may send on: all of them for the administrator and for a user without
// folder permissions, else LinesWithCreateRight over the outboxes read from the database (a folder
// that is gone counts as no outbox, quietly).
[[nodiscard]] TArIndirizziFax LeggiLineeFaxUtente(TMySQLClient* conn);

// "Organization - number", as the line list shows a line.
[[nodiscard]] AnsiString LineCaption(const TIndirizzoFaxEle& line);

} // namespace orv::fax
