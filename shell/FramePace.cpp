/*
 * Moves one due time on by a fixed interval per call and waits for it.
 */
#include "shell/FramePace.h"

#include <utility>

TFramePace::TFramePace(std::uint32_t framesPerSecond, os::Clock clock)
    : clock_(std::move(clock)), interval_(framesPerSecond == 0 ? 0 : 1'000'000'000 / std::int64_t{framesPerSecond})
{
}

void TFramePace::WaitForNextFrame()
{
    if (interval_ == 0)
        return;
    const std::int64_t now = clock_.Now();
    if (due_ == 0 || now - due_ >= interval_) {
        due_ = now; // the first frame, or one that came late
        return;
    }
    // Counting from due_, not now, stops a slight delay from shifting later frames.
    due_ += interval_;
    clock_.WaitUntil(due_);
}
