/*
 * Holds the one registered provider pointer, null until set, without owning it.
 */
#include "ExtBookProvider.h"

namespace {
ExtBookProvider* registered = nullptr;
}

void SetExtBookProvider(ExtBookProvider* provider) noexcept
{
    registered = provider;
}

ExtBookProvider* GetExtBookProvider() noexcept
{
    return registered;
}
