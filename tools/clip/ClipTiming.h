#pragma once
// When a clip's pictures are taken and how long each is shown, so that the clip plays in the run's
// real time: every picture ends where the frame it shows ended in the run, rounded to the format's
// unit, so rounding never adds up over a long clip.

#include <cstdint>
#include <optional>

namespace clip {

// A format's time unit (GIF: 10 ms, WebP: 1 ms) and the shortest display time it may use. Viewers
// show a GIF or WebP frame of 10 ms or less for 100 ms, so both keep above that.
struct TimeUnits {
    std::uint32_t UnitMs = 1;
    std::uint32_t MinimumMs = 11;
    std::uint64_t MaximumMs = 0xFFFFFF; // the longest one picture may be shown
};

constexpr TimeUnits kGifUnits{.UnitMs = 10, .MinimumMs = 20, .MaximumMs = 0xFFFFULL * 10};
constexpr TimeUnits kWebpUnits{.UnitMs = 1, .MinimumMs = 11, .MaximumMs = 0xFFFFFF};

// How the pictures are picked from a run of Frames frames that went at MilliFramesPerSecond / 1000
// frames a second. One of: every Every-th frame (1: all), OutputFramesPerSecond pictures a second
// of the run's time, or every Every-th frame shown FixedDelayMs each whatever the run's pace.
struct Pace {
    std::uint32_t Frames = 0;
    std::uint32_t MilliFramesPerSecond = 60000;
    std::uint32_t Every = 1;
    std::uint32_t OutputFramesPerSecond = 0; // 0: not used
    std::uint32_t FixedDelayMs = 0;          // 0: not used
};

// Picks the pictures frame by frame: Take(frame) for frame 1, 2, ... Frames answers whether the
// picture after that frame goes into the clip and, if so, when it stops being shown (milliseconds
// from the clip's start, a multiple of the unit). The pictures taken end at increasing times, each
// at least the unit's minimum after the one before (a picture that would be shown for less is left
// out and the next one covers its time), and the last one ends when the run ends.
class Schedule {
public:
    Schedule(const Pace& pace, const TimeUnits& units);

    std::optional<std::uint64_t> Take(std::uint32_t frame);

    // When the clip ends (milliseconds).
    std::uint64_t EndMs() const { return end_; }

private:
    bool IsCandidate(std::uint32_t frame) const;
    std::uint64_t EndOf(std::uint32_t frame) const; // the rounded end of a candidate's picture

    Pace pace_;
    TimeUnits units_;
    std::uint64_t end_ = 0;
    std::uint64_t lastEnd_ = 0;      // the end of the last picture taken
    std::uint32_t lastCandidate_ = 0; // the last frame that may give a picture
};

} // namespace clip
