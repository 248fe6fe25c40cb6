// A program's replays: a played replay sets the run's seed, scene, text and rate; a recording
// takes the run as the shell starts it, can be shared while the run goes on, and a replay out of
// step ends the whole program with its own exit code and says why.

#include "ReplaySupport.h"
#include "SandboxScript.h"
#include "ShellFixture.h"
#include "world/engine/ScanCodes.h"
#include "programs/common/Replays.h"
#include "runtime/Process.h"
#include "shell/Main.h"

namespace {

using namespace replay;

Header SandboxHeader(std::uint32_t milliFramesPerSecond)
{
    return Header{.ProgramVersion = "0.9.0", .Seed = 77, .Scene = StartScene::Sandbox, .TitleText = "Hi",
                  .MilliFramesPerSecond = milliFramesPerSecond};
}

Header HeaderOf(const std::vector<std::uint8_t>& replay)
{
    MemorySource source(replay);
    return Reader(source).GetHeader();
}

std::unique_ptr<ByteSource> EmptyReplay(std::vector<std::uint8_t>& bytes, const Header& header)
{
    bytes = Writer(header).Finish(header.MilliFramesPerSecond);
    return std::make_unique<MemorySource>(bytes);
}

TEST(Replays, APlayedReplaySetsTheRunsSeedSceneTextAndItsRateUnlessTheUserChoseOne)
{
    struct Case {
        std::uint32_t milliFramesPerSecond;
        bool keepFrameRate;
        std::uint32_t framesPerSecond;
    };
    for (const Case& c : {Case{59940, false, 60}, Case{59940, true, 25}, Case{0, false, 25}}) {
        platform::HeadlessBackend backend;
        Replays run(backend, "1.0.0");
        TShellOptions options{.Seed = 5, .TitleText = "anders", .FramesPerSecond = 25};
        std::vector<std::uint8_t> bytes;
        const Header header = SandboxHeader(c.milliFramesPerSecond);
        run.Play(EmptyReplay(bytes, header), header, options, c.keepFrameRate);
        EXPECT_EQ(options.Seed, 77U);
        EXPECT_TRUE(options.Sandbox);
        EXPECT_EQ(options.TitleText, "Hi");
        EXPECT_EQ(options.FramesPerSecond, c.framesPerSecond) << c.milliFramesPerSecond << " " << c.keepFrameRate;
        EXPECT_TRUE(run.GetSession().Playing());
    }
}

TEST(Replays, ARecordedRateBecomesWholeFramesASecondTheProgramCanPace)
{
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {1, 1}, {499, 1}, {1500, 2}, {59940, 60}, {60000, 60}, {143999, 144}, {1000000, 1000}, {4000000000, 1000}};
    for (const auto& [milli, whole] : cases)
        EXPECT_EQ(PlaybackFramesPerSecond(Header{.MilliFramesPerSecond = milli}), whole) << milli;
}

class ReplaysProgramTest : public ::testing::Test {
protected:
    ~ReplaysProgramTest() override { SetExitCode(0); }

    // A whole program over replays: started, turned `turns` times (or until it ends).
    struct Program {
        platform::HeadlessBackend backend;
        Replays replays{backend, "1.0.0", [this] { return now; }};
        platform::DxAdapter adapter{replays.Backend()};
        std::optional<TProgram> program;
        std::int64_t now = 0;

        void Start(TShellOptions options)
        {
            // The pace waits on this clock, not the system's: a replay's 60 frames a second cost
            // no time.
            options.Clock = os::Clock{.Now = [this] { return now; },
                                      .WaitUntil = [this](std::int64_t until) { now = std::max(now, until); },
                                      .LocalSecond = [] { return 0; }};
            replays.Attach(options);
            adapter.SetDrawText(false);
            program.emplace(adapter, std::move(options), "font.mtx");
            ASSERT_TRUE(program->Start());
        }
        // Started and recorded from its first frame; the seed it runs with.
        std::uint32_t StartRecording(TShellOptions options)
        {
            replays.Record(options);
            const std::uint32_t seed = options.Seed.value_or(0);
            Start(std::move(options));
            return seed;
        }
        // Started playing replay, at its own rate unless keepFrameRate.
        void StartPlaying(const std::vector<std::uint8_t>& replay, bool keepFrameRate = false)
        {
            TShellOptions options;
            replays.Play(std::make_unique<MemorySource>(replay), HeaderOf(replay), options, keepFrameRate);
            Start(std::move(options));
        }
        void Turns(int turns)
        {
            for (int k = 0; k < turns && program->Turn(); ++k)
                now += 16'666'667; // a frame at 60 a second when nothing paces it

        }
    };

    TemporaryLogDirectory logs;
};

TEST_F(ReplaysProgramTest, ARecordingWithoutASeedTakesTheOneTheShellIsGivenAndPlaysBackAlike)
{
    Program recorded;
    const std::uint32_t seed = recorded.StartRecording(TShellOptions{.Sandbox = true});
    PlaySandboxScriptToItsEnd(
        recorded.backend, [&recorded] { recorded.Turns(1); }, [&recorded] { recorded.replays.RequestCheckpoint(); });
    const std::vector<std::uint8_t> replay = recorded.replays.FinishRecording();
    ASSERT_EQ(HeaderOf(replay).FrameCount, std::uint32_t{kSandboxScriptFrames});
    EXPECT_EQ(HeaderOf(replay).Seed, seed) << "the seed is chosen before the shell would choose one";
    EXPECT_EQ(HeaderOf(replay).MilliFramesPerSecond, 60000U) << "one frame a tick of the clock";

    Program played;
    played.StartPlaying(replay);
    played.Turns(kSandboxScriptFrames);
    EXPECT_FALSE(played.program->Ended()) << played.program->ExitCode() << logs.Read("fehler.txt");
    EXPECT_TRUE(played.backend.PresentedPicture() == recorded.backend.PresentedPicture());
}

TEST_F(ReplaysProgramTest, WhatIsSharedWhileTheRunGoesOnPlaysToThatFrameAndTheRecordingGoesOn)
{
    Program recorded;
    recorded.StartRecording(TShellOptions{.Seed = 3, .Sandbox = true});
    recorded.backend.TypeText("Teilen");
    recorded.Turns(69);
    // The user asks to share: the next frame is hashed, and what is recorded then ends with it.
    recorded.replays.RequestCheckpoint();
    recorded.Turns(1);
    const std::vector<std::uint8_t> shared = recorded.replays.RecordedSoFar();
    const std::vector<std::uint16_t> pictureWhenShared = recorded.backend.PresentedPicture();
    recorded.backend.TypeText("mehr");
    recorded.Turns(30);
    // A close request ends the run after its frame, which is hashed as a possible last one.
    recorded.backend.PostCloseRequest();
    recorded.Turns(1);
    ASSERT_TRUE(recorded.program->Ended());
    const std::vector<std::uint8_t> whole = recorded.replays.FinishRecording();

    for (const auto& [replay, frames] : {std::pair{&shared, 70U}, std::pair{&whole, 101U}}) {
        ASSERT_EQ(HeaderOf(*replay).FrameCount, frames);
        Program played;
        played.StartPlaying(*replay);
        played.Turns(static_cast<int>(frames));
        EXPECT_FALSE(played.program->Ended()) << "each stored hash agreed, and the close request is no part of it";
        if (frames == 70U)
            EXPECT_TRUE(played.backend.PresentedPicture() == pictureWhenShared);
        else
            EXPECT_TRUE(played.backend.PresentedPicture() == recorded.backend.PresentedPicture());
    }
}

// A run whose end no input foretold (an error in a frame, a finish without a last hash) keeps the
// frames up to the newest 60th, which all play.
TEST_F(ReplaysProgramTest, ARecordingWithoutAHashedLastFrameEndsAtTheNewestSixtieth)
{
    Program recorded;
    recorded.StartRecording(TShellOptions{.Seed = 4, .Sandbox = true});
    recorded.Turns(59);
    EXPECT_EQ(HeaderOf(recorded.replays.RecordedSoFar()).FrameCount, 0U);
    recorded.Turns(1);
    const std::vector<std::uint16_t> pictureAtSixty = recorded.backend.PresentedPicture();
    recorded.backend.TypeText("weg");
    recorded.Turns(59);
    const std::vector<std::uint8_t> replay = recorded.replays.FinishRecording();
    ASSERT_EQ(HeaderOf(replay).FrameCount, 60U);

    Program played;
    played.StartPlaying(replay, true);
    played.Turns(60);
    EXPECT_FALSE(played.program->Ended());
    EXPECT_TRUE(played.backend.PresentedPicture() == pictureAtSixty);
}

// Esc and the close request end a run after their frame, which is hashed as a possible last one:
// a run so ended between two 60th frames keeps every frame, and its replay plays to its picture.
TEST_F(ReplaysProgramTest, ARunEndedByEscOrCloseKeepsEveryFrame)
{
    enum class Ending { Esc, CloseRequest };
    for (const Ending ending : {Ending::Esc, Ending::CloseRequest}) {
        SCOPED_TRACE(ending == Ending::Esc ? "ended by Esc" : "ended by the close request");
        Program recorded;
        recorded.StartRecording(TShellOptions{.Seed = 5, .Sandbox = true});
        recorded.Turns(70);
        recorded.backend.TypeText("Ende");
        recorded.Turns(4);
        if (ending == Ending::Esc)
            recorded.backend.TapKey(kScanEsc);
        else
            recorded.backend.PostCloseRequest();
        recorded.Turns(1);
        ASSERT_TRUE(recorded.program->Ended());
        const std::vector<std::uint8_t> replay = recorded.replays.FinishRecording();
        ASSERT_EQ(HeaderOf(replay).FrameCount, 75U);

        Program played;
        played.StartPlaying(replay);
        played.Turns(75);
        EXPECT_FALSE(played.program->Ended()) << logs.Read("fehler.txt");
        EXPECT_TRUE(played.backend.PresentedPicture() == recorded.backend.PresentedPicture())
            << "the letters typed after the 60th frame are in the replay";
    }
}

TEST_F(ReplaysProgramTest, AReplayOutOfStepEndsTheProgramWithItsExitCodeAndSaysWhy)
{
    Program recorded;
    recorded.StartRecording(TShellOptions{.Seed = 9});
    recorded.Turns(100);
    std::vector<std::uint8_t> replay = recorded.replays.FinishRecording();
    SpoilStoredHash(replay, 60);

    Program played;
    played.StartPlaying(replay);
#ifndef __EMSCRIPTEN__
    // (Under node WebAssembly writes standard error to node's console, past the descriptor
    // GoogleTest redirects: the page shows the message itself.)
    ::testing::internal::CaptureStderr();
#endif
    played.Turns(100);
#ifndef __EMSCRIPTEN__
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "dxtest: replay out of step at frame 60\n");
#endif
    ASSERT_TRUE(played.program->Ended());
    EXPECT_EQ(played.program->ExitCode(), kOutOfStepExitCode);
    EXPECT_EQ(played.backend.PresentCount(), 59) << "frame 60 was not presented";
    EXPECT_NE(logs.Read("fehler.txt").find("replay out of step at frame 60"), std::string::npos)
        << logs.Read("fehler.txt");
}

} // namespace
