#pragma once

// The window scale of the program: windows are laid out for 96 dots per inch and enlarged (or
// reduced) once, at creation, on screens with another logical resolution.

// Set once at start by SetScaleValues; read by the base window and by windows that enlarge rows.
extern int ScreenPixelsPerInch;
extern int ScaleNum;
extern int ScaleDen;

namespace orv::scale {

struct ScaleFactor {
    int num = 1;
    int den = 1;
    friend bool operator==(const ScaleFactor&, const ScaleFactor&) = default;
};

// 1/1 at 96 dpi; else dpi/96 below 120, and from 120 on dpi + round(dpi × 5/24 − 26) over 96,
// halves rounding to the even neighbour (120 → 119/96, 144 → 148/96, 192 → 206/96).
[[nodiscard]] ScaleFactor scaleFactorFor(int dpi) noexcept;

struct ScaledSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const ScaledSize&, const ScaledSize&) = default;
};

// The design size scaled: each side truncated after the division, plus one.
[[nodiscard]] ScaledSize scaleDesignSize(int width, int height, ScaleFactor factor) noexcept;

} // namespace orv::scale

// Fills the three program-wide values from the screen's logical dots per inch.
void SetScaleValues(int dpi) noexcept;
