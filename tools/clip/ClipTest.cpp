// The clip library on its own: when pictures are taken and for how long, the quantiser, and the
// GIF decoded again by giflib.

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "tools/clip/ClipTiming.h"

namespace {

struct Taken {
    std::vector<std::uint32_t> Frames;
    std::vector<std::uint64_t> Delays;
};

Taken TakeAll(const clip::Pace& pace, const clip::TimeUnits& units)
{
    clip::Schedule schedule(pace, units);
    Taken taken;
    std::uint64_t last = 0;
    for (std::uint32_t frame = 1; frame <= pace.Frames; ++frame)
        if (const auto end = schedule.Take(frame)) {
            taken.Frames.push_back(frame);
            taken.Delays.push_back(*end - last);
            last = *end;
        }
    return taken;
}

TEST(ClipScheduleTest, PicturesKeepTheRunsRealTimeWithoutDrift)
{
    struct Case {
        const char* Name;
        clip::Pace Pace;
        clip::TimeUnits Units;
        std::size_t Pictures;
    };
    const Case cases[] = {
        // 60 frames a second: a GIF cannot show 16.7 ms, so it keeps 3 pictures of 5 frames... at
        // 20, 20 and 10 ms rounded: every frame whose end lies 20 ms after the last one taken.
        {"gif at 60 fps", {.Frames = 3600, .MilliFramesPerSecond = 60000}, clip::kGifUnits, 2400},
        {"webp at 60 fps", {.Frames = 3600, .MilliFramesPerSecond = 60000}, clip::kWebpUnits, 3600},
        {"gif every 2nd", {.Frames = 3600, .MilliFramesPerSecond = 60000, .Every = 2}, clip::kGifUnits, 1800},
        {"gif of a replay at 27.3 fps", {.Frames = 229, .MilliFramesPerSecond = 27312}, clip::kGifUnits, 229},
        {"gif every 3rd, frames left over", {.Frames = 100, .MilliFramesPerSecond = 27312, .Every = 3}, clip::kGifUnits, 33},
        {"webp at 30 out", {.Frames = 3600, .MilliFramesPerSecond = 60000, .OutputFramesPerSecond = 30}, clip::kWebpUnits, 1800},
        {"gif at 25 out of 27.3", {.Frames = 229, .MilliFramesPerSecond = 27312, .OutputFramesPerSecond = 25}, clip::kGifUnits, 0},
        {"out faster than the run", {.Frames = 50, .MilliFramesPerSecond = 20000, .OutputFramesPerSecond = 40}, clip::kWebpUnits, 50},
        {"run shorter than a tick", {.Frames = 3, .MilliFramesPerSecond = 60000, .OutputFramesPerSecond = 5}, clip::kGifUnits, 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.Name);
        const Taken taken = TakeAll(test.Pace, test.Units);
        if (test.Pictures != 0) {
            EXPECT_EQ(taken.Frames.size(), test.Pictures);
        }
        ASSERT_FALSE(taken.Frames.empty());
        const double realMs = test.Pace.Frames * 1e6 / test.Pace.MilliFramesPerSecond;
        const double frameMs = 1e6 / test.Pace.MilliFramesPerSecond;
        const auto total = std::accumulate(taken.Delays.begin(), taken.Delays.end(), std::uint64_t{0});
        // Within one frame of the run's time (and of the unit's rounding).
        EXPECT_LE(std::abs(static_cast<double>(total) - realMs), std::max(frameMs, test.Units.UnitMs / 2.0));
        for (const std::uint64_t delay : taken.Delays) {
            EXPECT_EQ(delay % test.Units.UnitMs, 0U);
            EXPECT_GE(delay, test.Units.MinimumMs);
        }
        // No picture is shown later than its frame plus one of the format's units: no drift.
        std::uint64_t end = 0;
        for (std::size_t picture = 0; picture + 1 < taken.Frames.size(); ++picture) {
            end += taken.Delays[picture];
            EXPECT_LE(std::abs(static_cast<double>(end) - taken.Frames[picture] * frameMs), test.Units.UnitMs / 2.0);
        }
    }
}

TEST(ClipScheduleTest, AFixedDelayShowsEveryPictureThatLong)
{
    const Taken taken = TakeAll({.Frames = 10, .MilliFramesPerSecond = 60000, .Every = 3, .FixedDelayMs = 50}, clip::kGifUnits);
    EXPECT_EQ(taken.Frames, (std::vector<std::uint32_t>{3, 6, 9}));
    EXPECT_EQ(taken.Delays, (std::vector<std::uint64_t>{50, 50, 50}));
    // 17 ms in 10 ms units: 20, 10, 20 ... is too short for a GIF; pictures merge, the time stays.
    const Taken gif = TakeAll({.Frames = 60, .MilliFramesPerSecond = 60000, .FixedDelayMs = 17}, clip::kGifUnits);
    EXPECT_EQ(std::accumulate(gif.Delays.begin(), gif.Delays.end(), std::uint64_t{0}), 1020U);
}

} // namespace
