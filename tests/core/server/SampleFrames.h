#pragma once

// Whole frames the reader tests and the connection tests both feed in pieces: a short push, one
// with a payload, and one as long as a frame may be.

#include "ServerRecords.h"

namespace orv::test {

inline const AnsiString refreshFrame = EncodeServerMessage("REFRESH", 12, 1, "");
inline const AnsiString progressFrame = EncodeServerMessage("FETCHPROGRESS", 3, 40, "Ricezione 4 di 10");
inline const AnsiString largestFrame =
    EncodeServerMessage("FETCHEND", 3, 1, AnsiString(orv::srv::MaxPayloadLength, 'x'));

} // namespace orv::test
