#pragma once
// Holds frames to a chosen rate: after each frame it waits until the next one is due. A frame
// that comes late starts the count anew rather than letting the next frames catch up at once.

#include <cstdint>

class TFramePace {
public:
    // framesPerSecond 0: no waiting, frames run back to back.
    explicit TFramePace(std::uint32_t framesPerSecond);

    // Waits, through the operating system, until the next frame is due.
    void WaitForNextFrame();

private:
    std::int64_t interval_; // nanoseconds from one frame to the next; 0 for no waiting
    std::int64_t due_ = 0;  // when the current frame was due
};
