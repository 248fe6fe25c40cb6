// --fps: frames presented against the clock. The bounds are loose, as the machine is shared: a
// capped run never shows more frames than its rate allows, and still shows some.

#include <chrono>
#include <thread>

#include "ShellFixture.h"

namespace {

int PresentedWithin(TShell& shell, platform::HeadlessBackend& backend, std::chrono::milliseconds span)
{
    const int before = backend.PresentCount();
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end)
        shell.Frame();
    return backend.PresentCount() - before;
}

TEST(FramePace, ACappedRunPresentsNoMoreFramesThanItsRateAllows)
{
    InitialiseShading();
    LoadGlyphs("font.mtx");
    TemporaryLogDirectory logs;
    for (const std::uint32_t rate : {25U, 100U}) {
        SCOPED_TRACE(rate);
        platform::HeadlessBackend backend;
        platform::DxAdapter platform(backend);
        platform.SetDrawText(false);
        TShell shell(platform, TShellOptions{.Seed = 3, .FramesPerSecond = rate});
        shell.InitAll();
        const int frames = PresentedWithin(shell, backend, std::chrono::milliseconds(600));
        // 0.6 s at the rate, plus the frame under way when the time ran out.
        EXPECT_LE(frames, static_cast<int>(rate * 6 / 10) + 2);
        EXPECT_GE(frames, static_cast<int>(rate * 6 / 10) / 4);
    }
    FreeGlyphs();
}

TEST(FramePace, WithoutARateNothingWaits)
{
    TFramePace pace(0);
    const auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < 1000; ++frame)
        pace.WaitForNextFrame();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

// A frame that came late does not let the next ones run back to back to catch up: each of them
// still waits its interval.
TEST(FramePace, ALateFrameIsNotMadeUpByABurst)
{
    TFramePace pace(100); // 10 ms a frame
    pace.WaitForNextFrame();
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    const auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < 6; ++frame)
        pace.WaitForNextFrame();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(49));
}

} // namespace
