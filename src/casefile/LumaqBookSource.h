#pragma once

// The xBase backend of the external address books: a descriptor book whose provider names the
// case-file product's tables is read through TRubTilvaroConn. The address books are built before
// this library, so they reach it through the factory registered here at start.

#include "ExtDataSources.h"

#include <memory>

// Connects a book of Lumaq tables as `book` describes it; raises the connector's message.
[[nodiscard]] std::unique_ptr<ExtRubXBaseConn> ConnectLumaqExtRub(const ExtRubXBaseBook& book);
// Registers ConnectLumaqExtRub as the address books' xBase backend.
void RegisterLumaqExtRub() noexcept;
