// The clip library on its own: when pictures are taken and for how long, the quantiser, and the
// GIF decoded again by giflib.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "world/masses/Schattierungen.h"
#include "world/scene/Menu1.h"
#include "shell/Shell.h"
#include "platform/DxAdapter.h"
#include "platform/PixelFormat.h"
#include "backends/headless/HeadlessBackend.h"
#include "tools/clip/ClipEncoder.h"
#include "tools/clip/ClipTiming.h"
#include "tools/clip/DecodedGif.h"
#include "tools/clip/GifWriter.h"
#include "tools/clip/Quantiser.h"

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
        // 60 frames a second: a GIF frame of 10 ms would be shown for 100, so of every three frames
        // (50 ms) two are taken, shown 20 and 30 ms.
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

constexpr int kWidth = 640;
constexpr int kHeight = 480;
using Picture = std::vector<std::uint16_t>;

// A picture of the given colours in vertical stripes, shifted by offset.
Picture Stripes(std::span<const std::uint16_t> colours, int offset)
{
    Picture picture(static_cast<std::size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            picture[static_cast<std::size_t>(y * kWidth + x)] =
                colours[static_cast<std::size_t>((x + offset) % kWidth) * colours.size() / kWidth];
    return picture;
}

std::vector<std::uint16_t> Colours(std::size_t count, std::uint16_t first)
{
    std::vector<std::uint16_t> colours(count);
    for (std::size_t index = 0; index < count; ++index)
        colours[index] = static_cast<std::uint16_t>((first + index * 37) & 0x7FFFU);
    return colours;
}

TEST(QuantiserTest, AFewColoursAreKeptExactly)
{
    for (const std::size_t count : {std::size_t{1}, std::size_t{2}, std::size_t{256}}) {
        SCOPED_TRACE(count);
        const Picture picture = Stripes(Colours(count, 5), 0);
        const clip::IndexedPicture indexed = clip::Quantise(picture, kWidth);
        EXPECT_TRUE(indexed.Exact);
        const clip::QuantisationError error = clip::MeasureError(picture, indexed);
        EXPECT_EQ(error.Largest, 0);
        EXPECT_EQ(error.Colours, count);
    }
}

// A smooth shading of 1024 steps beside a flat area: the shading comes out close on average and
// never far, and the flat area, whose colour the palette holds, is not dithered at all.
TEST(QuantiserTest, AShadingIsDitheredAndAFlatAreaIsNot)
{
    Picture picture(static_cast<std::size_t>(kWidth) * kHeight, platform::ToX1R5G5B5(40, 90, 200));
    for (int y = 0; y < kHeight / 2; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const int step = (y / 8) * 16 + x / 40; // 30 rows of 16 stripes: 480 colours
            picture[static_cast<std::size_t>(y * kWidth + x)] = static_cast<std::uint16_t>(
                ((step % 32) << 10U) | (((step / 32) * 2) << 5U) | (31 - step % 32));
        }
    const clip::IndexedPicture indexed = clip::Quantise(picture, kWidth);
    EXPECT_FALSE(indexed.Exact);
    EXPECT_LE(indexed.Palette.size(), 256U);
    const clip::QuantisationError error = clip::MeasureError(picture, indexed);
    EXPECT_GT(error.Colours, 256U);
    EXPECT_LT(error.RootMeanSquare, 4.0);
    EXPECT_LE(error.Largest, 24);
    const std::uint8_t flat = indexed.Indices.back();
    EXPECT_EQ(indexed.Palette[flat], clip::Rgb(picture.back()));
    for (std::size_t at = picture.size() / 2; at < picture.size(); ++at)
        ASSERT_EQ(indexed.Indices[at], flat) << "pixel " << at;
}

void EnsureTitleModules()
{
    static const bool ready = [] {
        InitialisiereSchattierung();
        LadeSchrift(DXTEST_FONT_FILE);
        const std::filesystem::path logs = std::filesystem::temp_directory_path() / "dxclip-tests-logs";
        std::filesystem::create_directories(logs);
        ::setenv("DXTEST_LOG_DIR", logs.c_str(), 1);
        return true;
    }();
    (void)ready;
}

std::size_t ColourCount(const Picture& picture)
{
    std::vector<bool> seen(1U << 15U);
    std::size_t count = 0;
    for (const std::uint16_t pixel : picture)
        if (!seen[pixel & 0x7FFFU]) {
            seen[pixel & 0x7FFFU] = true;
            ++count;
        }
    return count;
}

// The title of seed 42 (the README's animation), its picture with the most colours of the first
// 600 frames (666). Every picture of the title has some 600 colours (the letters' shading blends
// over the border), so each GIF frame is quantised. The bound: a root mean square error of at most
// one eighth of a step of the 5-bit source (8.2 at 8 bits), far below what the eye tells apart on a
// shading whose own steps are eight times that (the quantiser gives 0.42: most colours keep an
// entry of their own, the rest lie next to one), and no channel more than three steps off (a
// dithered pixel that carries its neighbours' error).
TEST(QuantiserTest, TheTitlesMostColourfulPictureStaysWithinAnEighthOfASourceStep)
{
    EnsureTitleModules();
    platform::HeadlessBackend backend;
    platform::DxAdapter adapter(backend);
    TShell shell(adapter, TShellOptions{.Seed = 42});
    shell.InitAll();
    Picture worst;
    std::size_t mostColours = 0;
    for (int frame = 1; frame <= 600; ++frame) {
        shell.Frame();
        const Picture& picture = backend.PresentedPicture();
        const std::size_t colours = ColourCount(picture);
        if (colours > mostColours) {
            mostColours = colours;
            worst = picture;
        }
    }
    ASSERT_GT(mostColours, 256U);
    const clip::QuantisationError error = clip::MeasureError(worst, clip::Quantise(worst, kWidth));
    EXPECT_LE(error.RootMeanSquare, 1.0) << error.Colours << " colours";
    EXPECT_LE(error.Largest, 24);
}

std::vector<std::uint32_t> RgbOf(const Picture& picture)
{
    std::vector<std::uint32_t> rgb(picture.size());
    std::transform(picture.begin(), picture.end(), rgb.begin(), clip::Rgb);
    return rgb;
}

// Pictures of few colours come back exactly, moved stripes as a changed rectangle over the frame
// before, a repeated picture as a frame of its own; the file does not depend on how many workers
// made it.
TEST(GifWriterTest, FramesComeBackExactlyWhateverTheWorkers)
{
    const std::vector<std::uint16_t> colours = Colours(200, 3);
    std::vector<Picture> pictures{Stripes(colours, 0), Stripes(colours, 0), Stripes(colours, 7), Stripes(colours, 9)};
    // A small change only: one pixel.
    pictures.push_back(pictures.back());
    pictures.back()[1234] = 0x7FFF;
    const std::vector<std::uint64_t> ends{20, 50, 90, 120, 300};
    std::vector<std::uint8_t> first;
    for (const unsigned workers : {0U, 1U, 3U}) {
        SCOPED_TRACE(workers);
        clip::GifWriter writer(kWidth, kHeight, workers);
        for (std::size_t picture = 0; picture < pictures.size(); ++picture)
            writer.Add(pictures[picture], ends[picture]);
        const std::vector<std::uint8_t> bytes = writer.Finish();
        if (first.empty())
            first = bytes;
        EXPECT_EQ(bytes, first);
    }
    const clip::DecodedGif decoded = clip::DecodeGif(first);
    ASSERT_TRUE(decoded.Readable);
    ASSERT_EQ(decoded.Frames.size(), pictures.size());
    EXPECT_EQ(decoded.DelaysCs, (std::vector<int>{2, 3, 4, 3, 18}));
    for (std::size_t picture = 0; picture < pictures.size(); ++picture)
        EXPECT_EQ(decoded.Frames[picture], RgbOf(pictures[picture])) << "picture " << picture;
}

TEST(GifWriterTest, MisuseIsRefused)
{
    clip::GifWriter writer(kWidth, kHeight, 2);
    const Picture picture = Stripes(Colours(3, 1), 0);
    EXPECT_THROW(writer.Add(Picture(10), 20), std::runtime_error);
    EXPECT_THROW(writer.Add(picture, 25), std::runtime_error);      // not whole centiseconds
    writer.Add(picture, 20);
    EXPECT_THROW(writer.Add(picture, 20), std::runtime_error);      // not after the one before
    EXPECT_THROW(writer.Add(picture, 700000), std::runtime_error);  // longer than a delay can be
    EXPECT_FALSE(writer.Finish().empty());
    clip::GifWriter empty(kWidth, kHeight, 0);
    EXPECT_THROW(empty.Finish(), std::runtime_error);
}

} // namespace
