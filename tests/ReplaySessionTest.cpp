// Replays through the headless backend: a scripted sandbox session recorded and played back to the
// same grid and picture, a frame whose hashes differ stops the run, Esc still ends a playing run,
// and the user takes over where the replay ends.

#include "ReplaySupport.h"
#include "SandboxScript.h"
#include "ShellFixture.h"
#include "world/engine/ScanCodes.h"
#include "replay/ReplaySession.h"
#include "world/scene/Sandkasten.h"

namespace {

using namespace replay;

// Records and plays sessions through a whole shell on a headless backend. Record starts the
// recording before InitAll, runs the sandbox script and returns the replay's bytes; a test then
// plays them in a fresh Running through a MemorySource and compares the grid, the picture or the
// way the run ends. Play likewise comes before InitAll, and the frames are then run one by one.
class ReplaySessionTest : public GlyphsLoadedTest {
protected:
    // The order of the members matters: session is built on backend, platform on session and shell
    // on platform, and they are destroyed in reverse. The shell's callback captures this, so a
    // Running must stay where it was built.
    struct Running {
        platform::HeadlessBackend backend;
        Session session{backend, "1.0.0"};
        platform::DxAdapter platform{session};
        TShell shell;
        // The seed and scene are fixed before Play is called, so they do not come from the replay.
        // They must match HeaderFor by hand: seed 11 and the same sandbox flag.
        explicit Running(bool sandbox)
            : shell(platform, TShellOptions{.Seed = 11, .Sandbox = sandbox,
                                            .SceneDrawn = [this](const TMasseEngine& scene, const std::uint8_t* pixels,
                                                                 std::int32_t pitch) {
                                                // Hands the session the drawn scene and its pixels,
                                                // the grid and picture that a frame's two hashes
                                                // stand for.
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
                      .Scene = sandbox ? StartScene::Sandbox : StartScene::Title, .TitleText = kTitelText};
    }

    static std::vector<std::uint8_t> Record(bool sandbox, Running& run)
    {
        run.session.Record(HeaderFor(sandbox));
        run.shell.InitAll();
        // The second callback asks for hashes on the script's last frame. Without them the
        // recording would fall back to its newest 60th frame.
        PlaySandboxScriptToItsEnd(
            run.backend, [&run] { run.Frames(1); }, [&run] { run.session.RequestCheckpoint(); });
        return run.session.FinishRecording();
    }
};

TEST_F(ReplaySessionTest, ARecordedSandboxSessionPlaysToTheSameGridAndPicture)
{
    Running recorded(true);
    const std::vector<std::uint8_t> replay = Record(true, recorded);

    // Declared before the Running that plays from it, and so destroyed after it.
    MemorySource source(replay);
    Running played(true);
    played.session.Play(source);
    played.shell.InitAll();
    played.Frames(kSandboxScriptFrames);
    EXPECT_EQ(played.session.FramesPlayed(), std::uint32_t{kSandboxScriptFrames});
    EXPECT_EQ(played.session.FramesToPlay(), std::uint32_t{kSandboxScriptFrames});
    EXPECT_TRUE(played.shell.Scene().Zellen == recorded.shell.Scene().Zellen);
    EXPECT_TRUE(played.backend.PresentedPicture() == recorded.backend.PresentedPicture());
    // Playing the last frame does not end playback; only a further poll, finding nothing left,
    // does.
    played.Frames(1);
    EXPECT_FALSE(played.session.Playing()) << "the next poll found no frame: the user has taken over";

    // Live input was ignored while it played: a moved mouse and a key did nothing.
    Running idle(true);
    MemorySource again(replay);
    idle.session.Play(again);
    idle.shell.InitAll();
    // Live input waits in the backend before the first frame. If it got through, the typed letters
    // would change the grid.
    idle.backend.TypeText("XYZ");
    idle.backend.MoveMouse(50, 50);
    idle.Frames(kSandboxScriptFrames);
    EXPECT_TRUE(idle.shell.Scene().Zellen == recorded.shell.Scene().Zellen);
}

TEST_F(ReplaySessionTest, AfterTheLastFrameTheUserTakesOverAndARecordingKeepsBoth)
{
    Running recorded(true);
    const std::vector<std::uint8_t> replay = Record(true, recorded);

    MemorySource source(replay);
    Running played(true);
    // One session plays and records at once, so the new recording takes in the frames it plays.
    played.session.Play(source);
    played.session.Record(HeaderFor(true));
    played.shell.InitAll();
    played.Frames(kSandboxScriptFrames);
    // The played run must first stand where the recorded one ended, or the count below would prove
    // nothing. The cast to a reference throws if the scene is not the sandbox.
    ASSERT_EQ(dynamic_cast<const TSandkasten&>(played.shell.Scene()).MassenInGebrauch(),
              dynamic_cast<const TSandkasten&>(recorded.shell.Scene()).MassenInGebrauch());
    const int before = dynamic_cast<const TSandkasten&>(played.shell.Scene()).MassenInGebrauch();
    played.backend.TypeText("Q");
    // This poll finds the replay used up, so the Q counts as live input and adds one mass.
    played.Frames(1);
    played.session.RequestCheckpoint(); // the next frame may end the recording
    played.Frames(1);
    EXPECT_EQ(dynamic_cast<const TSandkasten&>(played.shell.Scene()).MassenInGebrauch(), before + 1);

    // The new recording holds the played frames and the live ones: it plays to the same end.
    const std::vector<std::uint8_t> both = played.session.FinishRecording();
    MemorySource bothSource(both);
    Running replayed(true);
    replayed.session.Play(bothSource);
    replayed.shell.InitAll();
    // The two extra frames are the live ones, the second of them hashed as the last.
    replayed.Frames(kSandboxScriptFrames + 2);
    EXPECT_TRUE(replayed.shell.Scene().Zellen == played.shell.Scene().Zellen);
}

// Either stored hash alone, spoilt, stops the run at its frame: the player compares both.
TEST_F(ReplaySessionTest, AFrameWhoseHashesDifferStopsTheRunThere)
{
    Running recorded(false);
    const std::vector<std::uint8_t> replay = Record(false, recorded);
    for (const StoredHash spoilt : {StoredHash::Grid, StoredHash::Picture}) {
        SCOPED_TRACE(spoilt == StoredHash::Grid ? "the grid hash spoilt" : "the picture hash spoilt");
        // A fresh copy for each pass, so that only one of the two hashes is wrong.
        std::vector<std::uint8_t> edited = replay;
        SpoilStoredHash(edited, 60, spoilt);

        MemorySource damaged(edited);
        Running played(false);
        played.session.Play(damaged);
        played.shell.InitAll();
        // These run outside the try: a mismatch before frame 60 would escape and fail the test.
        played.Frames(59);
        try {
            played.shell.Frame();
            ADD_FAILURE() << "frame 60 went on";
        } catch (const EReplayOutOfStep& error) {
            EXPECT_STREQ(error.what(), "replay out of step at frame 60");
        }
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
    // Other live input is ignored during playback, and a replay never holds Esc, so the quit can
    // only come from this tap.
    played.backend.TapKey(kScanEsc);
    played.Frames(1);
    EXPECT_TRUE(played.shell.QuitRequested());
}

} // namespace
