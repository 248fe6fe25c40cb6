#pragma once
// The high-resolution stopwatch of the frame statistics.

#include <cstdint>

class TUhr {
public:
    TUhr();

    void Start();
    // Milliseconds since the last Start (since counter value 0 before the first).
    double ElapsedMs() const;

    std::int64_t StartCount = 0;
    std::int64_t Frequency; // counts per second
};

// The current value of the monotonic counter that TUhr reads.
std::int64_t PerformanceCounter();
