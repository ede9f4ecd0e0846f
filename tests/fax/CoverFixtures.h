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

} // namespace orv::test
