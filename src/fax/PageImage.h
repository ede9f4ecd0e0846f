#pragma once

#include <QImage>

// Pixel work on decoded fax pages: quarter turns and scaling for the screen.
namespace orv::fax {

// The page turned clockwise by `quarterTurns` (1, 2 or 3; anything else leaves it as it is).
// Bilevel pages stay bilevel.
[[nodiscard]] QImage turnPage(const QImage& page, int quarterTurns);

// The page stretched to width × height. A bilevel page shrinks by averaging each block of pixels
// into one gray level, so a one-pixel line of a fine fax still shows at half size.
[[nodiscard]] QImage scalePage(const QImage& page, int width, int height);

} // namespace orv::fax
