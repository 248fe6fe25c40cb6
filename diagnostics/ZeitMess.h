#pragma once
// The high-resolution stopwatch of the frame statistics.

#include <cstdint>
#include <functional>

#include "os/Os.h"

class TStopwatch {
public:
    // Reads the steady clock given, the system's by default.
    explicit TStopwatch(std::function<std::int64_t()> counter = os::SteadyNanoseconds);

    void Start();
    // Milliseconds since the last Start (since counter value 0 before the first).
    double ElapsedMs() const;

    std::int64_t StartCount = 0;
    std::int64_t Frequency = 1'000'000'000; // counts per second: the clock counts nanoseconds

private:
    std::function<std::int64_t()> counter_;
};
