// The shell on the headless backend: whole runs of the program in-process (RunProgram returns the
// exit code the process would end with), and single frames of a built system.

#include <functional>

#include <unistd.h>

#include "DxAdapterFaults.h"
#include "ShellFixture.h"
#include "TestEnvironment.h"
#include "diagnostics/UnsichtbareFehler.h"
#include "diagnostics/DXTools.h"
#include "world/masses/Schattierungen.h"
#include "runtime/Process.h"
#include "world/scene/Menu1.h"
#include "shell/Main.h"
#include "shell/Shell.h"
#include "platform/DxAdapter.h"
#include "backends/headless/HeadlessBackend.h"
#include "platform/text/HudFont.h"

namespace {

using platform::Operation;

std::string Group(const std::string& message, int code = 0)
{
    return message + "\r\nFehlernummer: " + std::to_string(code) + "\r\nAn der Adresse: 00000000\r\n";
}

const std::string kStart = Group("Programm wurde gestartet.");
const std::string kInitAll = Group("InitAll");
const std::string kEnd = Group("Programm wurde beendet:");

class RunProgramTest : public ::testing::Test {
protected:
    ~RunProgramTest() override { SetExitCode(0); }
    TemporaryLogDirectory logs;
    platform::HeadlessBackend backend;
    platform::DxAdapter platform{backend, platform::HeadlessBackend::kPaddedPitch};
    platform::DxAdapterFaults faults{platform};
};

TEST_F(RunProgramTest, EscEndsTheRunAfterThatFrameIsPresentedAndTheLogHoldsNineLines)
{
    backend.SetKey(1, true);
    EXPECT_EQ(RunProgram(platform), 0);
    EXPECT_EQ(backend.PresentCount(), 1);
    EXPECT_EQ(logs.Read("fehler.txt"), kStart + kInitAll + kEnd);
    EXPECT_FALSE(std::filesystem::exists(logs.Path() / "dxerror.txt"));
    EXPECT_EQ(faults.CallCount(Operation::RestoreDisplayMode), 1);
    EXPECT_EQ(faults.CallCount(Operation::Unacquire), 2);
    EXPECT_EQ(platform.LiveObjects(), 0);
    EXPECT_EQ(backend.CursorShowCount(), 0); // hidden in InitAll, shown again in ShutDown
}

TEST_F(RunProgramTest, ACloseRequestEndsTheLoopBeforeTheNextFrame)
{
    backend.PostCloseRequest();
    EXPECT_EQ(RunProgram(platform), 0);
    EXPECT_EQ(backend.PresentCount(), 1);
    EXPECT_EQ(logs.Read("fehler.txt"), kStart + kInitAll + kEnd);
    EXPECT_EQ(platform.LiveObjects(), 0);
}

TEST_F(RunProgramTest, AnErrorInAFrameIsLoggedAndEndsWithZeroWithoutShutDown)
{
    faults.Inject(Operation::BltFast, platform::DDERR_SURFACELOST, 2);
    EXPECT_EQ(RunProgram(platform), 0);
    EXPECT_EQ(backend.PresentCount(), 2);
    const std::string text = DXErrorText(platform::DDERR_SURFACELOST);
    EXPECT_EQ(logs.Read("fehler.txt"), kStart + kInitAll + Group("\r\r" + text + "\r\r") + kEnd);
    EXPECT_EQ(logs.Read("dxerror.txt"), text + "\r\n");
    EXPECT_EQ(faults.CallCount(Operation::RestoreDisplayMode), 0);
    EXPECT_EQ(faults.CallCount(Operation::Unacquire), 0);
    EXPECT_EQ(platform.LiveObjects(), 0); // released by the final clean-up all the same
}

// Work beside the run (a clip being made) reads the glyphs: however the run ends, it is told to
// stop while they are still loaded, and only once.
TEST_F(RunProgramTest, RunEndingRunsOnceWhileTheGlyphsAreStillLoadedHoweverTheRunEnds)
{
    struct Case {
        const char* name;
        std::function<void(platform::HeadlessBackend&, platform::DxAdapter&)> end;
    };
    const Case cases[] = {
        {"Esc", [](platform::HeadlessBackend& run, platform::DxAdapter&) { run.SetKey(1, true); }},
        {"a close request", [](platform::HeadlessBackend& run, platform::DxAdapter&) { run.PostCloseRequest(); }},
        {"an error in a frame",
         [](platform::HeadlessBackend&, platform::DxAdapter& adapter) {
             platform::DxAdapterFaults(adapter).Inject(Operation::BltFast, platform::DDERR_SURFACELOST, 2);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::HeadlessBackend caseBackend;
        platform::DxAdapter adapter{caseBackend, platform::HeadlessBackend::kPaddedPitch};
        c.end(caseBackend, adapter);
        int calls = 0;
        bool glyphsLoaded = false;
        TShellOptions options;
        options.RunEnding = [&] {
            ++calls;
            glyphsLoaded = Schrift['A'] != nullptr;
        };
        RunProgram(adapter, "font.mtx", std::move(options));
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(glyphsLoaded);
        EXPECT_EQ(Schrift['A'], nullptr); // and freed after it
        SetExitCode(0);
    }
}

TEST_F(RunProgramTest, ALostFrontSurfaceEndsTheRunBeforeTheSceneIsStepped)
{
    backend.SetDisplayLost(true);
    EXPECT_EQ(RunProgram(platform), 0);
    EXPECT_EQ(logs.Read("fehler.txt"), kStart + kInitAll + Group("Front surface lost") + kEnd);
    EXPECT_EQ(faults.CallCount(Operation::Lock), 0);
    EXPECT_EQ(backend.PresentCount(), 0);
}

TEST_F(RunProgramTest, AnErrorInInitAllEndsWithOneAndTheEndEntryCarriesIt)
{
    // The second display mode, 16 bits per pixel, cannot be set.
    faults.Inject(Operation::SetDisplayMode, platform::DDERR_INVALIDMODE, 1);
    EXPECT_EQ(RunProgram(platform), 1);
    const std::string text = DXErrorText(platform::DDERR_INVALIDMODE);
    ASSERT_EQ(backend.MessageBoxes().size(), 1U);
    EXPECT_EQ(backend.MessageBoxes()[0].first, "Anwendungsfehler");
    EXPECT_EQ(backend.MessageBoxes()[0].second, "\r\r" + text + "\r\r");
    EXPECT_EQ(logs.Read("fehler.txt"), kStart + kInitAll + Group("Programm wurde beendet:", 1));
    EXPECT_EQ(logs.Read("dxerror.txt"), text + "\r\n");
    EXPECT_EQ(backend.PresentCount(), 0);
    EXPECT_EQ(platform.LiveObjects(), 0);
}

TEST_F(RunProgramTest, AnErrorInShutDownEndsWithOne)
{
    backend.SetKey(1, true);
    faults.Inject(Operation::RestoreDisplayMode, platform::DDERR_GENERIC);
    EXPECT_EQ(RunProgram(platform), 1);
    EXPECT_EQ(logs.Read("fehler.txt"), kStart + kInitAll + Group("Programm wurde beendet:", 1));
    EXPECT_EQ(platform.LiveObjects(), 0);
}

TEST_F(RunProgramTest, ASecondInstanceEndsAtOnceWithZeroAndSaysWhyInOneLine)
{
    backend.SetOtherInstanceRunning(true);
#ifdef __EMSCRIPTEN__
    // Node's standard error cannot be captured from inside the module: the rest is checked there.
    EXPECT_EQ(RunProgram(platform), 0);
#else
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunProgram(platform), 0);
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 1) << written;
    EXPECT_NE(written.find("another instance is running"), std::string::npos) << written;
#endif
    EXPECT_TRUE(backend.MessageBoxes().empty());
    EXPECT_FALSE(backend.WindowCreated());
    EXPECT_EQ(faults.CallCount(Operation::DirectDrawCreate), 0);
    EXPECT_EQ(logs.Read("fehler.txt"), kStart + kEnd);
}

TEST_F(RunProgramTest, WithoutTheGlyphFileTheProcessEndsWithRuntimeError217)
{
    const int code = RunProgram(platform, logs.Path() / "font.mtx"); // the directory holds none
    EXPECT_EQ(code, 217);
    ASSERT_EQ(backend.MessageBoxes().size(), 1U);
    EXPECT_EQ(backend.MessageBoxes()[0].first, "Error");
    EXPECT_EQ(backend.MessageBoxes()[0].second, "Runtime error 217 at 00000000");
    EXPECT_EQ(logs.Read("fehler.txt"), kStart + kEnd);
    EXPECT_FALSE(backend.WindowCreated());
}

// The page runs the process a turn per animation frame; each turn is one frame, and the turn in
// which Esc is seen ends the process exactly as the loop does.
TEST_F(RunProgramTest, TurnByTurnEachTurnIsOneFrameAndTheEndIsTheLoopsEnd)
{
    TProgram program(platform, TShellOptions{.Seed = 42});
    ASSERT_TRUE(program.Start());
    EXPECT_FALSE(program.Ended());
    EXPECT_EQ(backend.PresentCount(), 0);
    EXPECT_TRUE(program.Turn());
    EXPECT_TRUE(program.Turn());
    EXPECT_EQ(backend.PresentCount(), 2);

    backend.SetKey(1, true);
    EXPECT_FALSE(program.Turn());
    EXPECT_TRUE(program.Ended());
    EXPECT_EQ(program.ExitCode(), 0);
    EXPECT_EQ(backend.PresentCount(), 3);
    EXPECT_EQ(logs.Read("fehler.txt"), kStart + kInitAll + kEnd);
    EXPECT_EQ(platform.LiveObjects(), 0);

    EXPECT_FALSE(program.Turn()); // nothing runs after the end
    EXPECT_EQ(backend.PresentCount(), 3);
}

TEST_F(RunProgramTest, AStartThatFailsHasEndedWithItsExitCode)
{
    std::ofstream(logs.Path() / "file") << "x";
    test_environment::SetVariable("DXTEST_LOG_DIR", logs.Path() / "file" / "sub"); // no log can be written
    TProgram program(platform);
    EXPECT_FALSE(program.Start());
    EXPECT_TRUE(program.Ended());
    EXPECT_EQ(program.ExitCode(), 217);
    EXPECT_FALSE(program.Turn());
    EXPECT_EQ(backend.PresentCount(), 0);
}

TEST_F(RunProgramTest, AGivenSeedBuildsTheSameSceneEveryTime)
{
    auto pictureAfterTwoFrames = [](std::uint32_t seed) {
        platform::HeadlessBackend target;
        platform::DxAdapter adapter(target);
        TProgram program(adapter, TShellOptions{.Seed = seed});
        program.Start();
        program.Turn();
        program.Turn();
        return target.PresentedPicture();
    };
    const auto first = pictureAfterTwoFrames(42);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(pictureAfterTwoFrames(42), first);
    EXPECT_NE(pictureAfterTwoFrames(43), first);
}

TEST_F(RunProgramTest, AnErrorLogThatCannotBeWrittenStopsTheStart)
{
    std::ofstream(logs.Path() / "file") << "x";
    test_environment::SetVariable("DXTEST_LOG_DIR", logs.Path() / "file" / "sub");
    EXPECT_EQ(RunProgram(platform), 217);
    EXPECT_FALSE(backend.WindowCreated());
}

// A scene that returns a chosen result and records what it saw.
class TProbeScene : public TMasseEngine {
public:
    using TMasseEngine::TMasseEngine;
    std::int32_t Step() override
    {
        ++Steps;
        SeenHudText = Communication.HudText;
        SeenKeys = Communication.Keys;
        SeenPresses = Communication.KeyPresses;
        Communication.HudText = HudTextToWrite;
        return Result;
    }
    std::int32_t Result = 0;
    std::string HudTextToWrite = "from the scene";
    int Steps = 0;
    std::string SeenHudText;
    std::array<std::uint8_t, 256> SeenKeys{};
    std::array<std::uint8_t, 256> SeenPresses{};
};

// A built system whose scene is a probe.
class FrameTest : public BuiltShellTest {
protected:
    FrameTest()
        : BuiltShellTest(5, [](TCommunication& communication, TRandom&) {
              return std::make_unique<TProbeScene>(communication);
          })
    {
    }

    // The shell shows its scene read-only; the test steers the probe it made.
    TProbeScene& Probe() { return const_cast<TProbeScene&>(dynamic_cast<const TProbeScene&>(shell.Scene())); }

    std::vector<std::string> HudLines(int x, int y) const
    {
        std::vector<std::string> lines;
        for (const platform::TextCall& call : textCalls)
            if (call.X == x && call.Y == y)
                lines.push_back(call.Text);
        return lines;
    }
};

TEST_F(FrameTest, MinusOneFromTheSceneEndsTheProgramWithoutAKey)
{
    TProbeScene& scene = Probe();
    for (const auto& [result, quits] : {std::pair{-1, true}, {0, false}, {1, false}, {-2, false}}) {
        scene.Result = result;
        shell.Frame();
        EXPECT_EQ(shell.QuitRequested(), quits) << result;
    }
    EXPECT_EQ(backend.PresentCount(), 4);
}

TEST_F(FrameTest, EscDownEndsTheProgramAfterTheFrameIsDrawnAndPresented)
{
    backend.SetKey(1, true);
    shell.Frame();
    EXPECT_TRUE(shell.QuitRequested());
    EXPECT_EQ(backend.PresentCount(), 1);
    EXPECT_EQ(HudLines(0, 460), std::vector<std::string>{"Zeit: 1"});
}

TEST_F(FrameTest, KeysReachTheSceneUnchangedAndHudTextStartsEmpty)
{
    TProbeScene& scene = Probe();
    backend.SetKey(0x1E, true); // A
    backend.SetKey(0xC8, true); // Up
    shell.Frame();
    EXPECT_EQ(scene.SeenKeys[0x1E], 0x80);
    EXPECT_EQ(scene.SeenKeys[0xC8], 0x80);
    EXPECT_EQ(scene.SeenKeys[1], 0);
    EXPECT_EQ(std::count(scene.SeenKeys.begin(), scene.SeenKeys.end(), 0), 254);
    shell.Frame();
    EXPECT_EQ(scene.SeenHudText, ""); // what the scene wrote showed in its own frame only
    EXPECT_NE(HudLines(0, 0).back().find("from the scene      "), std::string::npos);
}

// Two taps of a key between two frames: the title's keyboard record shows the key down, as it always
// did, and the frame's snapshot counts two presses; the next frame neither.
TEST_F(FrameTest, TwoTapsBetweenTwoFramesAreTwoPressesAndTheKeyIsSeenDown)
{
    TProbeScene& scene = Probe();
    backend.TapKey(0x0E, 2);
    shell.Frame();
    EXPECT_EQ(scene.SeenKeys[0x0E], 0x80);
    EXPECT_EQ(scene.SeenPresses[0x0E], 2);
    EXPECT_EQ(std::count(scene.SeenPresses.begin(), scene.SeenPresses.end(), 0), 255);
    shell.Frame();
    EXPECT_EQ(scene.SeenKeys[0x0E], 0);
    EXPECT_EQ(scene.SeenPresses[0x0E], 0);
}

TEST_F(FrameTest, TheCursorStartsInTheMiddleAndIsClampedToTheScreen)
{
    struct Move {
        std::int32_t Dx, Dy, X, Y;
    };
    shell.Frame();
    EXPECT_EQ(std::pair(shell.Communication().MouseX, shell.Communication().MouseY), std::pair(320, 240));
    for (const Move& m : {Move{-100000, 0, 0, 240}, Move{0, -7, 0, 233}, Move{5000, 5000, 639, 479},
                          Move{-39, -79, 600, 400}}) {
        backend.MoveMouse(m.Dx, m.Dy);
        shell.Frame();
        EXPECT_EQ(shell.Communication().MouseX, m.X);
        EXPECT_EQ(shell.Communication().MouseY, m.Y);
    }
    backend.SetMouseButton(true);
    shell.Frame();
    EXPECT_EQ(shell.Communication().MouseButton, 0x80);
}

TEST_F(FrameTest, ALostFrontSurfaceLeavesTheContextAsThePreviousFrameLeftIt)
{
    TProbeScene& scene = Probe();
    shell.Frame();
    backend.SetDisplayLost(true);
    backend.SetKey(0x1E, true);
    backend.MoveMouse(10, 10);
    const TCommunication& context = shell.Communication();
    const auto keys = context.Keys;
    const std::string hud = context.HudText;
    EXPECT_THROW(shell.Frame(), Exception);
    EXPECT_EQ(scene.Steps, 1);
    EXPECT_EQ(context.Keys, keys);
    EXPECT_EQ(context.HudText, hud);
    EXPECT_EQ(context.MouseX, 320);
}

// Frame k takes k milliseconds. The first measurement after InitAll is thrown away and the mean
// waits until 20 frames are measured; then it is over the last 20: frames 2..21, then 3..22.
TEST_F(FrameTest, TheFirst21StatisticsLinesMeasureAndThe22ndShowsAMean)
{
    Probe().HudTextToWrite.clear();
    for (int frame = 0; frame < 23; ++frame) {
        clock.Advance(frame);
        shell.Frame();
    }
    const auto lines = HudLines(0, 0);
    ASSERT_EQ(lines.size(), 23U);
    for (int i = 0; i < 21; ++i)
        EXPECT_EQ(lines[static_cast<std::size_t>(i)], "0 FPS; <Messung...> nSPF       ") << i;
    EXPECT_EQ(lines[21], "0 FPS; 11.5 nSPF       "); // (2 + ... + 21) / 20
    EXPECT_EQ(lines[22], "0 FPS; 12.5 nSPF       "); // (3 + ... + 22) / 20
    EXPECT_EQ(HudLines(0, 460).back(), "Zeit: 23");
}

// With the clocks standing still the first frame's two lines are known, so the whole picture is
// known: the background (the probe draws nothing) and the two lines as the HUD's font draws them,
// yellow on black, at the top left and at row 460.
TEST_F(FrameTest, TheHudIsYellowOnBlackAtTheTopLeftAndAtRow460)
{
    shell.Frame();
    for (const platform::TextCall& call : textCalls) {
        EXPECT_EQ(call.Background, 0x000000U);
        EXPECT_EQ(call.Foreground, 0x00FFFFU);
    }
    EXPECT_EQ(HudLines(0, 0), std::vector<std::string>{"0 FPS; <Messung...> nSPF from the scene      "});
    EXPECT_EQ(HudLines(0, 460), std::vector<std::string>{"Zeit: 1"});

    std::vector<std::uint16_t> expected(640 * 480, static_cast<std::uint16_t>(kTitelfarbe));
    const platform::HudFont font;
    font.Draw(expected.data(), 640 * 2, 640, 480, 0, 0, "0 FPS; <Messung...> nSPF from the scene      ",
              0x000000, 0x00FFFF);
    font.Draw(expected.data(), 640 * 2, 640, 480, 0, 460, "Zeit: 1", 0x000000, 0x00FFFF);
    const auto& picture = backend.PresentedPicture();
    ASSERT_EQ(picture.size(), expected.size());
    EXPECT_TRUE(picture == expected);

    // The lines are there to see: shades of yellow (red = green, no blue) on opaque black cells.
    auto countIn = [&](int top, int bottom, int right, auto&& counts) {
        int count = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < right; ++x)
                count += counts(picture[static_cast<std::size_t>(y * 640 + x)]) ? 1 : 0;
        return count;
    };
    auto yellowShade = [](std::uint16_t pixel) {
        return (pixel >> 10) == ((pixel >> 5) & 31) && (pixel >> 10) != 0 && (pixel & 31) == 0;
    };
    auto black = [](std::uint16_t pixel) { return pixel == 0; };
    EXPECT_GT(countIn(0, 16, 200, yellowShade), 300);
    EXPECT_GT(countIn(0, 16, 200, black), 1000);
    EXPECT_GT(countIn(460, 476, 56, yellowShade), 100);
}

TEST_F(FrameTest, TheFrameCounterWrapsFrom65535ToZero)
{
    TStopwatch stopwatch{clock.Clocks().Now};
    TFrameStatistics statistics;
    statistics.Reset(stopwatch);
    statistics.FrameCounter = 65534;
    TCommunication communication{WriteErrorLog};
    communication.ShowStatistics = true;
    platform::Ref<platform::Surface> backBuffer;
    ASSERT_EQ(platform.FrontSurface()->GetAttachedSurface(backBuffer), platform::DD_OK);
    statistics.DrawHud(communication, *backBuffer);
    statistics.DrawHud(communication, *backBuffer);
    EXPECT_EQ(HudLines(0, 460), (std::vector<std::string>{"Zeit: 65535", "Zeit: 0"}));
}

TEST_F(FrameTest, ADeviceContextThatCannotBeHadEndsTheFrame)
{
    platform::DxAdapterFaults(platform).Inject(Operation::GetDC, platform::DDERR_CANTCREATEDC);
    EXPECT_THROW(shell.Frame(), EDirectX);
    EXPECT_EQ(backend.PresentCount(), 0);
}

namespace statistics {

class StatisticsTextTest : public ::testing::Test {
protected:
    StatisticsTextTest() { statistics.SecondsOfClock = fake.Clocks().LocalSecond; }

    FakeClock fake;
    TStopwatch clock{fake.Clocks().Now}; // never started: the first sample measures from counter 0
    TFrameStatistics statistics;
    std::string text;
};

TEST_F(StatisticsTextTest, ADisabledCallResetsTheRingButStillCountsTheFrame)
{
    statistics.Reset(clock);
    for (int call = 0; call < 25; ++call)
        statistics.StatisticsText(true, text);
    EXPECT_TRUE(statistics.RingFull);
    text = "unchanged";
    statistics.StatisticsText(false, text);
    EXPECT_EQ(text, "unchanged");
    EXPECT_FALSE(statistics.RingFull);
    EXPECT_EQ(statistics.RingPos, -1);
    EXPECT_EQ(statistics.FramesThisSecond, 26);
    for (int call = 0; call < 21; ++call) {
        statistics.StatisticsText(true, text);
        EXPECT_EQ(text, "0 FPS; <Messung...> nSPF ") << call;
    }
    statistics.StatisticsText(true, text);
    EXPECT_EQ(text, "0 FPS; 0.0 nSPF "); // the clock stood still
}

TEST_F(StatisticsTextTest, TheRateIsTheCountOfCallsUpToTheChangeOfSecond)
{
    statistics.Reset(clock);
    for (int call = 0; call < 7; ++call)
        statistics.StatisticsText(true, text);
    EXPECT_EQ(text.substr(0, 7), "0 FPS; ");
    fake.Second = 1;
    statistics.StatisticsText(true, text);
    EXPECT_EQ(text.substr(0, 7), "8 FPS; ");
    statistics.StatisticsText(true, text);
    EXPECT_EQ(text.substr(0, 7), "8 FPS; ");
}

// The first sample, from the never started stopwatch, is a whole second; the mean holds none of it.
TEST_F(StatisticsTextTest, TheFirstSampleAfterAResetNeverEntersTheMean)
{
    statistics.Reset(clock);
    for (int call = 0; call < 22; ++call) {
        statistics.StatisticsText(true, text);
        fake.Now += 2'500'000; // 2.5 ms
    }
    EXPECT_EQ(text, "0 FPS; 2.5 nSPF ");
}

} // namespace statistics

} // namespace
