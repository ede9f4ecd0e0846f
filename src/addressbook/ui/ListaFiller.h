#pragma once

// What the two list fillers do on confirm: add the members chosen and end the dialog, accepted
// when they were written, cancelled (after the message) for a list ID below 1 or a failed write.

#include <cstdint>
#include <vector>

class QDialog;
class TBXVLStringGrid;
class TMySQLClient;

// The rows marked in `grid`, or the current row when none is marked (1-based).
[[nodiscard]] std::vector<int> RigheScelte(const TBXVLStringGrid& grid);

void ConfermaLista(QDialog& dialog, TMySQLClient* conn, std::int32_t listId, char tipoEle,
                   const std::vector<std::int32_t>& ids);
