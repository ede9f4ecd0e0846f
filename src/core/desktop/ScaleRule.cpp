#include "ScaleRule.h"

int ScreenPixelsPerInch = 96;
int ScaleNum = 1;
int ScaleDen = 1;

namespace orv::scale {

namespace {

// n / d rounded to the nearest integer, halves to the even neighbour (d > 0).
int roundHalfEven(int n, int d) noexcept
{
    int q = n / d;
    int r = n % d;
    if (r < 0) {
        r += d;
        --q;
    }
    if (2 * r > d || (2 * r == d && (q % 2 != 0)))
        ++q;
    return q;
}

} // namespace

ScaleFactor scaleFactorFor(int dpi) noexcept
{
    // A screen that reports nothing sensible is taken as the design resolution.
    if (dpi == 96 || dpi <= 0)
        return {1, 1};
    if (dpi < 120)
        return {dpi, 96};
    return {dpi + roundHalfEven(5 * dpi - 26 * 24, 24), 96};
}

ScaledSize scaleDesignSize(int width, int height, ScaleFactor factor) noexcept
{
    const auto side = [&](int v) {
        return static_cast<int>(static_cast<double>(v * factor.num) / factor.den) + 1;
    };
    return {side(width), side(height)};
}

} // namespace orv::scale

void SetScaleValues(int dpi) noexcept
{
    if (dpi <= 0)
        dpi = 96;
    const orv::scale::ScaleFactor f = orv::scale::scaleFactorFor(dpi);
    ScreenPixelsPerInch = dpi;
    ScaleNum = f.num;
    ScaleDen = f.den;
}
