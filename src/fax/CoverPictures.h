#pragma once

#include "Errors.h"

#include <cstdint>
#include <string_view>

class QImage;

// The pictures of cover pages ('G' elements and the sender's signature), stored as BMP bytes so
// that every workstation can read them.
namespace orv::fax {

// Largest picture decoded from a cover; the size is read from the header before decoding.
inline constexpr std::int64_t maxCoverPicturePixels = 100'000'000;

// For Tipo 'F' and 'G' with non-empty Data: `Picture` becomes the decoded BMP bytes and the result
// is empty; bytes that are no readable BMP, or a picture over 100 megapixels, leave `Picture` null
// and give the Italian reason (the renderer skips the element, the designer shows the reason).
// Any other Tipo, or empty Data, leaves `Picture` as it was and gives "".
AnsiString LoadPictureFromString(QImage& Picture, char Tipo, std::string_view Data);

// The picture as an uncompressed BMP of 24 bits per pixel (what every workstation reads), its
// transparent parts drawn on white; empty for a null picture.
[[nodiscard]] AnsiString SaveGraphicToString(const QImage& Graphic);

} // namespace orv::fax
