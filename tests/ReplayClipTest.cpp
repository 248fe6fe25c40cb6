// A clip of a recorded run made on a thread of its own: it plays the replay to its end without a
// display and keeps the run's real time; a replay that is none is refused; destroying it midway
// stops its thread; the error log stays the live run's.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ShellFixture.h"
#include "replay/ReplayFile.h"
#include "tools/clip/DecodedGif.h"
#include "tools/clip/ReplayClip.h"

namespace {

std::vector<std::uint8_t> SessionBytes()
{
    const replay::File file = replay::File::Read("sandbox-session.dxreplay");
    std::vector<std::uint8_t> bytes;
    const std::unique_ptr<replay::ByteSource> source = file.Frames();
    std::uint8_t byte = 0;
    while (source->Read({&byte, 1}))
        bytes.push_back(byte);
    return bytes;
}

// Waits for the clip (a generous bound: the machine may be busy), true once finished.
bool Finishes(const clip::ReplayClip& clip)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!clip.Finished() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return clip.Finished();
}

class ReplayClipTest : public GlyphsLoadedTest {};

TEST_F(ReplayClipTest, PlaysTheWholeReplayAtItsRecordedPace)
{
    const std::vector<std::uint8_t> session = SessionBytes();
    replay::MemorySource whole(session);
    const replay::Header header = replay::Validate(whole);
    clip::ReplayClip clip(session, "1.0.0");
    ASSERT_TRUE(Finishes(clip));
    EXPECT_EQ(clip.Progress(), std::pair(header.FrameCount, header.FrameCount));
    const clip::DecodedGif gif = clip::DecodeGif(clip.TakeClip());
    ASSERT_TRUE(gif.Readable);
    // 30 pictures a second of the run's time, however fast it was recorded, and the clip as long
    // as the run to the GIF's 10 ms.
    const double seconds = header.FrameCount * 1000.0 / header.MilliFramesPerSecond;
    EXPECT_NEAR(static_cast<double>(gif.Frames.size()), seconds * clip::kReplayClipFramesPerSecond, 2.0);
    int centiseconds = 0;
    for (const int delay : gif.DelaysCs)
        centiseconds += delay;
    EXPECT_NEAR(centiseconds / 100.0, seconds, 0.01);
    EXPECT_FALSE(std::filesystem::exists(logs.Path() / "fehler.txt"));
}

TEST_F(ReplayClipTest, BytesThatAreNoReplayEndItWithTheReason)
{
    clip::ReplayClip clip({1, 2, 3, 4, 5}, "1.0.0");
    ASSERT_TRUE(Finishes(clip));
    EXPECT_THROW(clip.TakeClip(), replay::EReplayFile);
}

// Destroyed while it plays (the run ended), the clip's thread stops at its next frame: the
// destructor returns, and nothing of it is left running (the sanitizers' build sees to that).
TEST_F(ReplayClipTest, DestroyedMidwayItStopsItsThread)
{
    auto clip = std::make_unique<clip::ReplayClip>(SessionBytes(), "1.0.0");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (clip->Progress().first == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_GT(clip->Progress().first, 0U);
    clip.reset();
}

} // namespace
