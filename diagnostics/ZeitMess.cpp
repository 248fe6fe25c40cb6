/*
 * Measures time as the difference of two counter readings: from 1,000,000 to 3,500,000 counts,
 * ElapsedMs gives 2.5.
 */
#include "diagnostics/ZeitMess.h"

#include <utility>

TStopwatch::TStopwatch(std::function<std::int64_t()> counter) : counter_(std::move(counter)) {}

void TStopwatch::Start()
{
    StartCount = counter_();
}

double TStopwatch::ElapsedMs() const
{
    const std::int64_t elapsed = counter_() - StartCount;
    return static_cast<double>(elapsed) * 1000.0 / static_cast<double>(Frequency);
}
