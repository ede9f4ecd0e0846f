#pragma once

#include "CoverPages.h"

#include <cstdint>

namespace orv::test {

// A left-aligned bold text element at height `top`, 10 cm wide.
inline orv::fax::TCampoMF textElement(std::int32_t top, const AnsiString& valore)
{
    orv::fax::TCampoMF e;
    e.Tipo = 'T';
    e.Top = top;
    e.Left = 100;
    e.Height = 50;
    e.Width = 1000;
    e.Font = {"Arial", 12, orv::fax::fsBold};
    e.Align = 'L';
    e.Valore = valore;
    return e;
}

// An element of kind `tipo` in the box given, font "Arial" of `size` (points, or the line width).
inline orv::fax::TCampoMF boxElement(char tipo, std::int32_t top, std::int32_t left, std::int32_t height,
                                     std::int32_t width, std::int32_t size = 0)
{
    orv::fax::TCampoMF e;
    e.Tipo = tipo;
    e.Top = top;
    e.Left = left;
    e.Height = height;
    e.Width = width;
    e.Font = {"Arial", size, 0};
    return e;
}

} // namespace orv::test
