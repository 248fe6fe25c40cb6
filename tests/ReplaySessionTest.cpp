// Replays through the headless backend: a scripted sandbox session recorded and played back to the
// same grid and picture, a frame whose hashes differ stops the run, Esc still ends a playing run,
// and the user takes over where the replay ends.

#include "ShellFixture.h"
#include "engine/ScanCodes.h"
#include "replay/ReplaySession.h"
#include "scene/Sandkasten.h"

namespace {

using namespace replay;

class ReplaySessionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        InitialiseShading();
        LoadGlyphs("font.mtx");
    }
    static void TearDownTestSuite() { FreeGlyphs(); }

    struct Running {
        platform::HeadlessBackend backend;
        Session session{backend, "1.0.0"};
        platform::DxAdapter platform{session};
        TShell shell;
        explicit Running(bool sandbox)
            : shell(platform, TShellOptions{.Seed = 11, .Sandbox = sandbox,
                                            .SceneDrawn = [this](const TMasseEngine& scene, const std::uint8_t* pixels,
                                                                 std::int32_t pitch) {
                                                session.SceneDrawn(scene, pixels, pitch);
                                            }})
        {
            platform.SetDrawText(false);
        }
        void Frames(int count)
        {
            for (int k = 0; k < count; ++k)
                shell.Frame();
        }
    };

    static Header HeaderFor(bool sandbox)
    {
        return Header{.ProgramVersion = "1.0.0", .Seed = 11,
                      .Scene = sandbox ? StartScene::Sandbox : StartScene::Title, .TitleText = kTitleText};
    }

    // Pours, typing, quick Backspaces, Delete, Tab to the title and back: 150 frames.
    static void PlayScript(Running& run)
    {
        run.backend.SetMouseButton(true);
        run.Frames(5);
        run.backend.MoveMouse(80, 30);
        run.Frames(5);
        run.backend.SetMouseButton(false);
        run.backend.MoveMouse(-200, -100);
        run.backend.TypeText("Hallo");
        run.Frames(10);
        run.backend.TapKey(kScanBackspace, 2);
        run.Frames(20);
        run.backend.TypeText("Welt");
        run.Frames(20);
        run.backend.TapKey(kScanDelete);
        run.Frames(5);
        run.backend.TypeText("!");
        run.backend.MoveMouse(100, 100);
        run.Frames(5);
        run.backend.TapKey(kScanTab);
        run.Frames(30);
        run.backend.TapKey(kScanTab);
        run.backend.TypeText("Z");
        run.Frames(50);
    }

    static std::vector<std::uint8_t> Record(bool sandbox, Running& run)
    {
        run.session.Record(HeaderFor(sandbox));
        run.shell.InitAll();
        PlayScript(run);
        return run.session.FinishRecording();
    }

    TemporaryLogDirectory logs;
};

TEST_F(ReplaySessionTest, ARecordedSandboxSessionPlaysToTheSameGridAndPicture)
{
    Running recorded(true);
    const std::vector<std::uint8_t> replay = Record(true, recorded);

    MemorySource source(replay);
    Running played(true);
    played.session.Play(source);
    played.shell.InitAll();
    played.Frames(150);
    EXPECT_EQ(played.session.FramesPlayed(), 150U);
    EXPECT_EQ(played.session.FramesToPlay(), 150U);
    EXPECT_TRUE(played.shell.Scene().Zellen == recorded.shell.Scene().Zellen);
    EXPECT_TRUE(played.backend.PresentedPicture() == recorded.backend.PresentedPicture());
    played.Frames(1);
    EXPECT_FALSE(played.session.Playing()) << "the next poll found no frame: the user has taken over";

    // Live input was ignored while it played: a moved mouse and a key did nothing.
    Running idle(true);
    MemorySource again(replay);
    idle.session.Play(again);
    idle.shell.InitAll();
    idle.backend.TypeText("XYZ");
    idle.backend.MoveMouse(50, 50);
    idle.Frames(150);
    EXPECT_TRUE(idle.shell.Scene().Zellen == recorded.shell.Scene().Zellen);
}

TEST_F(ReplaySessionTest, AfterTheLastFrameTheUserTakesOverAndARecordingKeepsBoth)
{
    Running recorded(true);
    const std::vector<std::uint8_t> replay = Record(true, recorded);

    MemorySource source(replay);
    Running played(true);
    played.session.Play(source);
    played.session.Record(HeaderFor(true));
    played.shell.InitAll();
    played.Frames(150);
    ASSERT_EQ(dynamic_cast<const TSandkasten&>(played.shell.Scene()).MassenInGebrauch(),
              dynamic_cast<const TSandkasten&>(recorded.shell.Scene()).MassenInGebrauch());
    const int before = dynamic_cast<const TSandkasten&>(played.shell.Scene()).MassenInGebrauch();
    played.backend.TypeText("Q");
    played.Frames(2);
    EXPECT_EQ(dynamic_cast<const TSandkasten&>(played.shell.Scene()).MassenInGebrauch(), before + 1);

    // The new recording holds the played frames and the live ones: it plays to the same end.
    const std::vector<std::uint8_t> both = played.session.FinishRecording();
    MemorySource bothSource(both);
    Running replayed(true);
    replayed.session.Play(bothSource);
    replayed.shell.InitAll();
    replayed.Frames(152);
    EXPECT_TRUE(replayed.shell.Scene().Zellen == played.shell.Scene().Zellen);
}

TEST_F(ReplaySessionTest, AFrameWhoseHashesDifferStopsTheRunThere)
{
    Running recorded(false);
    std::vector<std::uint8_t> replay = Record(false, recorded);
    // Frame 60's picture hash is its flags byte's 16 hash bytes; all frames before are idle but
    // for the script's: find it by reading.
    MemorySource source(replay);
    Reader reader(source);
    platform::InputSnapshot input;
    std::optional<Checkpoint> checkpoint;
    while (reader.NextFrame(input, checkpoint) && reader.FramesRead() < 60) {
    }
    ASSERT_TRUE(checkpoint.has_value());
    // The stored hashes are the only copy of these 8 bytes in the file.
    std::array<std::uint8_t, 8> grid{};
    for (int k = 0; k < 8; ++k)
        grid[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(checkpoint->GridHash >> (8 * k));
    const auto at = std::search(replay.begin(), replay.end(), grid.begin(), grid.end());
    ASSERT_NE(at, replay.end());
    *at ^= 1;

    MemorySource damaged(replay);
    Running played(false);
    played.session.Play(damaged);
    played.shell.InitAll();
    played.Frames(59);
    try {
        played.shell.Frame();
        FAIL() << "frame 60 went on";
    } catch (const EReplayOutOfStep& error) {
        EXPECT_STREQ(error.what(), "replay out of step at frame 60");
    }
}

TEST_F(ReplaySessionTest, EscStillEndsARunThatPlaysAReplay)
{
    Running recorded(false);
    const std::vector<std::uint8_t> replay = Record(false, recorded);
    MemorySource source(replay);
    Running played(false);
    played.session.Play(source);
    played.shell.InitAll();
    played.Frames(3);
    EXPECT_FALSE(played.shell.QuitRequested());
    played.backend.TapKey(kScanEsc);
    played.Frames(1);
    EXPECT_TRUE(played.shell.QuitRequested());
}

} // namespace
