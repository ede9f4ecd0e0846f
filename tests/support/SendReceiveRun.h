#pragma once

// The pushes of a send/receive run as the messaging server sends them to its clients, to script the
// stand-in server: progress of each account, then the end of its receiving or sending.

#include "OrvSrvSim.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace orv::test {

inline orv::sim::SimMessage fetchProgress(std::int32_t account, std::int32_t status, AnsiString text = {})
{
    return {"FETCHPROGRESS", account, status, std::move(text)};
}

inline orv::sim::SimMessage sendProgress(std::int32_t account, std::int32_t status, AnsiString text = {})
{
    return {"SENDPROGRESS", account, status, std::move(text)};
}

// The end of receiving; `header`, when given, follows the marker as the packed identification of a
// message the server could not fetch (an empty one gives the marker alone).
inline orv::sim::SimMessage fetchEnd(std::int32_t account, std::int32_t value, AnsiString text = {},
                                     std::optional<AnsiString> header = std::nullopt)
{
    if (header)
        text += "@@<BX_EMAIL_HEADER>@@" + *header;
    return {"FETCHEND", account, value, std::move(text)};
}

inline orv::sim::SimMessage sendEnd(std::int32_t account, std::int32_t value, AnsiString text = {})
{
    return {"SENDEND", account, value, std::move(text)};
}

// Pushes the run to every persistent client in one write, so that a client reads it at once.
inline void pushSendReceiveRun(orv::sim::OrvSrvSim& sim, const std::vector<orv::sim::SimMessage>& run)
{
    sim.pushAll(run);
}

} // namespace orv::test
