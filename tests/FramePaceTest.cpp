// --fps: frames held to a rate. The pace reads a clock the test moves, so every wait is known to
// the nanosecond: a frame waits for the rest of its interval, and a late one starts the count anew.

#include "ShellFixture.h"

namespace {

constexpr std::int64_t kMs = FakeClock::kMillisecond;

// The whole program at a rate: each frame takes a few milliseconds of its interval, and the pace
// waits for the rest, so the n-th frame after the first ends exactly n intervals after it.
TEST(FramePace, ACappedRunShowsItsFramesExactlyAtItsRate)
{
    InitialisiereSchattierung();
    LadeSchrift("font.mtx");
    TemporaryLogDirectory logs;
    for (const auto& [rate, interval] : {std::pair{25U, 40 * kMs}, {100U, 10 * kMs}, {60U, std::int64_t{16'666'666}}}) {
        SCOPED_TRACE(rate);
        FakeClock clock;
        platform::HeadlessBackend backend;
        platform::DxAdapter platform(backend);
        platform.SetDrawText(false);
        TShell shell(platform, TShellOptions{.Seed = 3, .FramesPerSecond = rate, .Clock = clock.Clocks()});
        shell.InitAll();
        clock.Advance(2);
        shell.Frame(); // the first frame is due when it comes
        EXPECT_TRUE(clock.Waits.empty());
        const std::int64_t start = clock.Now;
        for (int frame = 1; frame <= 15; ++frame) {
            clock.Advance(frame % 4 + 1);
            shell.Frame();
            ASSERT_EQ(clock.Waits.size(), static_cast<std::size_t>(frame));
            EXPECT_EQ(clock.Waits.back(), start + frame * interval) << frame;
        }
        EXPECT_EQ(backend.PresentCount(), 16);
        EXPECT_EQ(clock.Now - start, 15 * interval);
    }
    GibSchriftFrei();
}

TEST(FramePace, WithoutARateNothingWaits)
{
    FakeClock clock;
    TFramePace pace(0, clock.Clocks());
    for (int frame = 0; frame < 1000; ++frame) {
        clock.Advance(1);
        pace.WaitForNextFrame();
    }
    EXPECT_TRUE(clock.Waits.empty());
}

// A frame that came late does not let the next ones run back to back to catch up: the count
// starts anew at the late frame, and each one after it still waits its whole interval.
TEST(FramePace, ALateFrameIsNotMadeUpByABurst)
{
    FakeClock clock;
    TFramePace pace(100, clock.Clocks()); // 10 ms a frame
    pace.WaitForNextFrame();
    clock.Advance(80);
    pace.WaitForNextFrame();
    EXPECT_TRUE(clock.Waits.empty());
    const std::int64_t late = clock.Now;
    for (int frame = 1; frame <= 6; ++frame) {
        clock.Advance(1);
        pace.WaitForNextFrame();
        EXPECT_EQ(clock.Waits.back(), late + frame * 10 * kMs) << frame;
    }
    EXPECT_EQ(clock.Waits.size(), 6U);
}

} // namespace
