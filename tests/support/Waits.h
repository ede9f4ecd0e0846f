#pragma once

// Waiting in tests: for a condition, never for a fixed time, and long enough for a slow machine
// under load. A wait that ends early costs nothing, so the time-out is generous.

#include <chrono>
#include <functional>

namespace orv::test {

// How long a test waits for what should come soon (an answer of the stand-in server, a peer's
// message, a window): 60 s, or the milliseconds in ORV_TEST_PATIENCE_MS.
[[nodiscard]] std::chrono::milliseconds patience();
// The same in whole milliseconds, for the interfaces that take an int.
[[nodiscard]] int patienceMs();

// Processes events until `condition` holds or `timeout` has passed; whether it holds in the end.
[[nodiscard]] bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = patience());

} // namespace orv::test
