#include "tools/clip/ClipTiming.h"

#include <algorithm>
#include <stdexcept>

namespace clip {

namespace {

// numerator / denominator rounded to the nearest whole number, halves up.
std::uint64_t RoundedQuotient(std::uint64_t numerator, std::uint64_t denominator)
{
    return (numerator + denominator / 2) / denominator;
}

} // namespace

Schedule::Schedule(const Pace& pace, const TimeUnits& units) : pace_(pace), units_(units)
{
    if (pace_.MilliFramesPerSecond == 0 || pace_.Every == 0 || units_.UnitMs == 0)
        throw std::invalid_argument("clip::Schedule: a frame rate, a step and a unit above 0");
    if (pace_.OutputFramesPerSecond != 0) {
        // The run's last frame always gives a picture, so that a run shorter than one of the
        // clip's frames still has one.
        lastCandidate_ = pace_.Frames;
        end_ = EndOf(pace_.Frames);
    } else {
        lastCandidate_ = pace_.Frames / pace_.Every * pace_.Every;
        // With the run's pace the last picture stays until the run's end, also over frames after it
        // that make no picture of their own.
        end_ = pace_.FixedDelayMs != 0 ? EndOf(lastCandidate_) : EndOf(pace_.Frames);
    }
    end_ = std::max<std::uint64_t>(end_, units_.UnitMs);
}

bool Schedule::IsCandidate(std::uint32_t frame) const
{
    if (frame == 0 || frame > lastCandidate_)
        return false;
    if (pace_.OutputFramesPerSecond == 0)
        return frame % pace_.Every == 0;
    if (frame == lastCandidate_)
        return true;
    // A frame during which one of the clip's ticks (1 / OutputFramesPerSecond apart) falls.
    auto ticks = [&](std::uint64_t frames) {
        return frames * pace_.OutputFramesPerSecond * 1000 / pace_.MilliFramesPerSecond;
    };
    return ticks(frame) > ticks(frame - 1U);
}

std::uint64_t Schedule::EndOf(std::uint32_t frame) const
{
    if (pace_.FixedDelayMs != 0)
        return RoundedQuotient(std::uint64_t{frame / pace_.Every} * pace_.FixedDelayMs, units_.UnitMs) * units_.UnitMs;
    // The frame ends frame / rate seconds into the run.
    return RoundedQuotient(std::uint64_t{frame} * 1'000'000, std::uint64_t{pace_.MilliFramesPerSecond} * units_.UnitMs) *
           units_.UnitMs;
}

std::optional<std::uint64_t> Schedule::Take(std::uint32_t frame)
{
    if (!IsCandidate(frame))
        return std::nullopt;
    if (frame == lastCandidate_) {
        lastEnd_ = end_;
        return end_;
    }
    const std::uint64_t end = EndOf(frame);
    // Too short a showing, or one that would leave the last picture too short: the next picture
    // covers this one's time.
    if (end < lastEnd_ + units_.MinimumMs || end + units_.MinimumMs > end_)
        return std::nullopt;
    lastEnd_ = end;
    return end;
}

} // namespace clip
