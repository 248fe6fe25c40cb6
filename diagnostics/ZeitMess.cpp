#include "diagnostics/ZeitMess.h"

#include <chrono>

namespace {
using Counter = std::chrono::steady_clock;
}

std::int64_t PerformanceCounter()
{
    return Counter::now().time_since_epoch().count();
}

TUhr::TUhr() : Frequency(Counter::period::den / Counter::period::num) {}

void TUhr::Start()
{
    StartCount = PerformanceCounter();
}

double TUhr::ElapsedMs() const
{
    const std::int64_t elapsed = PerformanceCounter() - StartCount;
    return static_cast<double>(elapsed) * 1000.0 / static_cast<double>(Frequency);
}
