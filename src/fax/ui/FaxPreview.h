#pragma once

#include "FaxAttach.h"

#include <cstdint>

class QWidget;

namespace orv::fax {

// The caption of the preview's viewer.
inline constexpr char16_t previewCaption[] = u"Anteprima fax";

// Shows the fax being composed as it will go out, in the fax viewer ("Anteprima fax", modal, first
// page, zoom 0.75): cover layout `IDCover` rendered for the destination data in CoverParam (or, with
// no layout, the cover row `IDCoverRow` of the fax being resent or forwarded), then the main document
// and the attachments, converted by the server without storing anything. The records are left as
// they were. Every failure is told in an error box owned by `owner`; the temporary cover file is
// removed on every path. Reads SharedMySQLClient().
void AnteprimaFax(std::int32_t IDCover, const TFaxAttach& main, std::int32_t IDCoverRow, QWidget* owner,
                  const TArFaxAttach& attachments);

} // namespace orv::fax
