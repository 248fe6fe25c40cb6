#pragma once
// Holds frames to a chosen rate: after each frame it waits until the next one is due. A frame
// that comes late starts the count anew rather than letting the next frames catch up at once.

#include <cstdint>

#include "os/Os.h"

class TFramePace {
public:
    // framesPerSecond 0: no waiting, frames run back to back. The clock is the system's unless a
    // test hands in its own.
    explicit TFramePace(std::uint32_t framesPerSecond, os::Clock clock = {});

    // Waits on the clock until the next frame is due.
    void WaitForNextFrame();

private:
    os::Clock clock_;
    std::int64_t interval_; // nanoseconds from one frame to the next; 0 for no waiting
    std::int64_t due_ = 0;  // when the current frame was due
};
