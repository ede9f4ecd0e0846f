#pragma once

// What the two list fillers do on confirm: add the members chosen and end the dialog, accepted
// when they were written, cancelled (after the message) for a list ID below 1 or a failed write,
// ended with RisultatoRigaEliminata (after the message) when another user deleted the list or a
// member meanwhile, so that the window shows the book again.

#include <cstdint>
#include <vector>

class QDialog;
class TBXVLStringGrid;
class TMySQLClient;

// The result of an address-book dialog that found its list, contact, group or book deleted by
// another user: the caller shows the book again.
inline constexpr int RisultatoRigaEliminata = 2;

// The rows marked in `grid`, or the current row when none is marked (1-based).
[[nodiscard]] std::vector<int> RigheScelte(const TBXVLStringGrid& grid);

void ConfermaLista(QDialog& dialog, TMySQLClient* conn, std::int32_t listId, char tipoEle,
                   const std::vector<std::int32_t>& ids);
