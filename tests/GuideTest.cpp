// The on-screen guide: F1 shows and hides the keys of the scene on view, the first line names F1
// and Tab for the first seconds, a notice stays a few seconds, a played replay says where it
// stands and then "Your turn"; End runs a replay to its end without showing its pictures, the
// Right arrow held shows one picture in four. None of it reaches the scene's picture or a hash.

#include <gtest/gtest.h>

#include <algorithm>

#include "SandboxScript.h"
#include "ShellFixture.h"
#include "world/engine/ScanCodes.h"
#include "programs/common/Replays.h"
#include "world/scene/Palette.h"
#include "platform/PixelFormat.h"
#include "shell/Guide.h"

namespace {

class GuideTest : public GlyphsLoadedTest {
protected:
    // Members are built in declaration order: platform needs backend, and shell needs platform and
    // clock, so shell stays last. Destruction runs the other way, so the shell goes before the
    // objects it was built on.
    struct Running {
        FakeClock clock;
        platform::HeadlessBackend backend;
        std::vector<platform::TextCall> textCalls;
        platform::DxAdapter platform{backend};
        TShell shell;
        explicit Running(TShellOptions options) : shell(platform, With(std::move(options), clock))
        {
            platform.RecordTextCalls(&textCalls);
            shell.InitAll();
        }
        static TShellOptions With(TShellOptions options, FakeClock& clock)
        {
            options.Clock = clock.Clocks();
            return options;
        }
        // The texts the last frame drew, the HUD's and the guide's.
        std::vector<std::string> Frame()
        {
            textCalls.clear();
            shell.Frame();
            std::vector<std::string> texts;
            for (const platform::TextCall& call : textCalls)
                texts.push_back(call.Text);
            return texts;
        }
    };
    static bool Shows(const std::vector<std::string>& texts, const std::string& part)
    {
        return std::any_of(texts.begin(), texts.end(),
                           [&](const std::string& text) { return text.find(part) != std::string::npos; });
    }
};

TEST_F(GuideTest, F1ShowsAndHidesTheKeysOfTheSceneOnView)
{
    Running run(TShellOptions{.Seed = 3, .Guide = true});
    EXPECT_FALSE(Shows(run.Frame(), "Keys"));
    run.backend.TapKey(kScanF1);
    std::vector<std::string> texts = run.Frame();
    EXPECT_TRUE(Shows(texts, "Tab              the sandbox"));
    EXPECT_TRUE(Shows(texts, "Ctrl+S"));
    EXPECT_TRUE(Shows(texts, "F12"));
    EXPECT_TRUE(Shows(run.Frame(), "Keys")); // it stays until F1 again

    run.backend.TapKey(kScanTab);
    texts = run.Frame();
    EXPECT_TRUE(Shows(texts, "Keys of the sandbox"));
    EXPECT_TRUE(Shows(texts, "Pause or F5"));
    EXPECT_TRUE(Shows(texts, "F6: one step"));
    run.backend.TapKey(kScanF1);
    EXPECT_FALSE(Shows(run.Frame(), "Keys"));
}

// At 8 pixels a character the longest line allowed, 65 characters, is 520 pixels wide. The help is
// checked for both values of sandbox.
TEST_F(GuideTest, EveryHelpLineFitsItsPanel)
{
    for (const bool sandbox : {false, true})
        for (const std::string& line : HelpText(sandbox))
            EXPECT_LE(line.size(), 65U) << line;
}

TEST_F(GuideTest, TheFirstLineAndANoticeLeaveAfterTheirSeconds)
{
    Running run(TShellOptions{.Seed = 3, .Sandbox = true, .Guide = true});
    EXPECT_TRUE(Shows(run.Frame(), "F1: help   Tab: title"));
    // The limits divided by kMillisecond give Advance its milliseconds. This stops one short of
    // the limit, where the line is still drawn; Advance(1) below reaches it, and there the line
    // must be gone.
    run.clock.Advance(kGuideFirstLineTime / FakeClock::kMillisecond - 1);
    EXPECT_TRUE(Shows(run.Frame(), "F1: help"));
    // The notice starts one millisecond before the first line ends, so the next frames show that
    // each runs on its own time.
    run.backend.TypeText("]");
    EXPECT_TRUE(Shows(run.Frame(), "Brush size: 7"));
    run.clock.Advance(1);
    std::vector<std::string> texts = run.Frame();
    EXPECT_FALSE(Shows(texts, "F1: help"));
    EXPECT_TRUE(Shows(texts, "Brush size: 7"));
    // With the millisecond already passed, the notice is now one millisecond beyond its time.
    run.clock.Advance(kGuideNoticeTime / FakeClock::kMillisecond);
    EXPECT_FALSE(Shows(run.Frame(), "Brush size"));
}

TEST_F(GuideTest, AFullTableSaysSoWhenAPourOrALetterIsRefused)
{
    Running run(TShellOptions{.Seed = 3, .Sandbox = true, .Guide = true});
    run.backend.SetPointer(platform::PicturePoint{40, 40});
    run.backend.TypeText(std::string(254, '\xA0')); // letters without cells fill the table
    EXPECT_FALSE(Shows(run.Frame(), "full"));
    run.backend.TypeText("x");
    EXPECT_TRUE(Shows(run.Frame(), "The mass table is full (255)"));
    // The first notice has to run out here, or the check after the mouse button could pass on the
    // letter's notice instead of the pour's.
    run.clock.Advance(kGuideNoticeTime / FakeClock::kMillisecond);
    EXPECT_FALSE(Shows(run.Frame(), "full"));
    run.backend.SetMouseButton(true);
    EXPECT_TRUE(Shows(run.Frame(), "The mass table is full (255)"));
}

// The sandbox's palette is drawn where the sandbox reads a click on it: each swatch in its colour
// covers exactly the points that choose it, and the mark follows the choice.
TEST_F(GuideTest, ThePaletteStripIsDrawnWhereTheSandboxReadsItsClicks)
{
    Running run(TShellOptions{.Seed = 3, .Sandbox = true, .Guide = true});
    // Picks the strip's texts out of the last frame's calls. The 8 pixels to the left leave room
    // for the mark, one character wide, and the limit of 460 keeps out the HUD's lower line.
    const auto strip = [&run] {
        std::vector<platform::TextCall> cells;
        for (const platform::TextCall& call : run.textCalls)
            if (call.X >= kStreifenLinks - 8 && call.Y >= kStreifenOben && call.Y < 460)
                cells.push_back(call);
        return cells;
    };
    // Turns the mark's height into a choice; the division drops the remainder, so the mark may sit
    // anywhere within its row. With no mark the answer is -1, which no check accepts.
    const auto markAt = [&](const std::vector<platform::TextCall>& cells) {
        for (const platform::TextCall& cell : cells)
            if (cell.Text == ">")
                return (cell.Y - kStreifenOben) / kFeldAbstand;
        return -1;
    };
    run.Frame();
    std::vector<platform::TextCall> cells = strip();
    // One text for each choice and one for the mark. The assert stops the test here, since a loop
    // over an empty strip would pass without checking a swatch.
    ASSERT_EQ(cells.size(), static_cast<std::size_t>(kFarbwahlen + 1));
    EXPECT_EQ(markAt(cells), 0);
    const std::vector<std::uint16_t>& picture = run.backend.PresentedPicture();
    for (const platform::TextCall& cell : cells) {
        if (cell.Text == ">")
            continue;
        const int wahl = (cell.Y - kStreifenOben) / kFeldAbstand;
        SCOPED_TRACE(wahl);
        EXPECT_EQ(cell.X, kStreifenLinks);
        EXPECT_EQ(cell.Text.size() * 8, static_cast<std::size_t>(kFeldGroesse));
        // The four corners are the outermost points inside the swatch. Together with the points
        // just below and just left of it, which choose nothing, they pin its edges; the row
        // spacing must therefore exceed the swatch's size.
        for (const auto& [dx, dy] : {std::pair(0, 0), std::pair(kFeldGroesse - 1, 0), std::pair(0, kFeldGroesse - 1),
                                    std::pair(kFeldGroesse - 1, kFeldGroesse - 1)})
            EXPECT_EQ(FeldUnter(TPunkt{cell.X + dx, cell.Y + dy}), wahl);
        EXPECT_EQ(FeldUnter(TPunkt{cell.X, cell.Y + kFeldGroesse}), std::nullopt);
        EXPECT_EQ(FeldUnter(TPunkt{cell.X - 1, cell.Y}), std::nullopt);
        if (const std::optional<TFarbe> farbe = Farbe(wahl)) {
            EXPECT_EQ(cell.Background, platform::MakeColourRef(farbe->Rot, farbe->Gruen, farbe->Blau));
            // One pixel in from the corner, at row times screen width plus column. The picture has
            // five bits a channel, so the expected colour is converted before it is compared.
            EXPECT_EQ(picture[static_cast<std::size_t>((cell.Y + 1) * platform::kScreenWidth + cell.X + 1)],
                      platform::ToX1R5G5B5(farbe->Rot, farbe->Gruen, farbe->Blau));
        }
    }

    // Two taps before one frame must count as two steps, from choice 0 to choice 2.
    run.backend.TapKey(kScanF2, 2);
    EXPECT_TRUE(Shows(run.Frame(), "Colour: orange"));
    EXPECT_EQ(markAt(strip()), 2);
    run.backend.SetPointer(platform::PicturePoint{kStreifenLinks + 4, kStreifenOben + 11 * kFeldAbstand + 4});
    run.backend.SetMouseButton(true);
    EXPECT_TRUE(Shows(run.Frame(), "Colour: white"));
    EXPECT_EQ(markAt(strip()), 11);

    run.backend.TapKey(kScanTab);
    run.Frame();
    EXPECT_TRUE(strip().empty()) << "the title has no palette";
}

// The guide is drawn over the picture after the scene: the scene's picture, its hashes and the
// HUD's figures are those of a run without it.
TEST_F(GuideTest, TheGuideIsNoPartOfTheScenesPicture)
{
    // Index 0 holds the run without the guide, index 1 the run with it. Both get the same seed and
    // the same F1 tap, so the guide option is the only difference between them.
    std::vector<std::uint64_t> hashes[2];
    for (const bool guide : {false, true}) {
        Running run(TShellOptions{.Seed = 5, .Guide = guide});
        run.shell.Frame();
        run.backend.TapKey(kScanF1);
        for (int k = 0; k < 3; ++k) {
            run.Frame();
            std::uint64_t hash = 0;
            // Multiplying by 31 makes the order of the cells count. Besitzer is lifted above the
            // low 16 bits: Hoehe 5 with Besitzer 2 adds 131077, while the two swapped would add
            // 327682.
            for (const TZelle& cell : run.shell.Scene().Zellen)
                hash = hash * 31 + cell.Hoehe + 65536U * cell.Besitzer;
            hashes[guide ? 1 : 0].push_back(hash);
        }
    }
    EXPECT_EQ(hashes[0], hashes[1]);
}

class ReplayPaceTest : public GuideTest {
protected:
    // A sandbox session of frames frames, with its last frame hashed.
    static std::vector<std::uint8_t> Recorded(std::uint32_t frames)
    {
        platform::HeadlessBackend backend;
        replay::Replays replays(backend, "1.0.0", [] { return 0; });
        platform::DxAdapter adapter(replays.Backend());
        TShellOptions options{.Seed = 11, .Sandbox = true};
        // Record and Attach must see the options before they are moved into the shell.
        replays.Record(options);
        replays.Attach(options);
        TShell shell(adapter, std::move(options));
        shell.InitAll();
        backend.SetPointer(platform::PicturePoint{100, 100});
        backend.TypeText("Tempo");
        for (std::uint32_t k = 1; k <= frames; ++k) {
            // Asked for before the last Frame call, so that the hash falls on this frame.
            if (k == frames)
                replays.RequestCheckpoint();
            shell.Frame();
        }
        return replays.FinishRecording();
    }

    // source serves header's validation and must be declared before it; Play gets a second source
    // of its own over the same bytes. The shell is optional because it can only be built once Play
    // and Attach have had the options.
    struct Playing {
        explicit Playing(const std::vector<std::uint8_t>& bytes)
            : source(bytes), header(replay::Validate(source)), replays(backend, "1.0.0")
        {
            TShellOptions options{.Guide = true};
            replays.Play(std::make_unique<replay::MemorySource>(bytes), header, options, true);
            options.Clock = clock.Clocks();
            replays.Attach(options);
            shell.emplace(adapter, std::move(options));
            adapter.RecordTextCalls(&textCalls);
            shell->InitAll();
        }
        int Presents() const { return backend.PresentCount(); }
        FakeClock clock;
        replay::MemorySource source;
        replay::Header header;
        platform::HeadlessBackend backend;
        replay::Replays replays;
        platform::DxAdapter adapter{replays.Backend()};
        std::vector<platform::TextCall> textCalls;
        std::optional<TShell> shell;
    };
};

TEST_F(ReplayPaceTest, EndRunsAReplayToItsLastFrameShowingOnlyThat)
{
    const std::vector<std::uint8_t> bytes = Recorded(2000);
    Playing run(bytes);
    run.shell->Frame();
    run.shell->Frame();
    EXPECT_EQ(run.Presents(), 2);
    EXPECT_TRUE(std::any_of(run.textCalls.begin(), run.textCalls.end(), [](const platform::TextCall& call) {
        return call.Text.starts_with("Replay: frame 2 of 2000");
    }));
    run.backend.TapKey(kScanEnd);
    // These 1998 calls play frames 3 to 2000, one frame a call: End skips the showing, not the
    // playing, so Presents goes from 2 to just 3.
    for (int k = 3; k <= 2000; ++k)
        run.shell->Frame(); // every hash is compared: a frame out of step would throw
    EXPECT_EQ(run.Presents(), 3); // the last frame alone is shown
    EXPECT_EQ(run.replays.GetSession().FramesPlayed(), 2000U);
    // Playing has no Frame of its own that clears the calls, so without this a text from an
    // earlier frame could match.
    run.textCalls.clear();
    run.shell->Frame();
    EXPECT_EQ(run.Presents(), 4); // the user's turn: every picture again
    EXPECT_TRUE(std::any_of(run.textCalls.begin(), run.textCalls.end(),
                            [](const platform::TextCall& call) { return call.Text == "Your turn"; }));
}

TEST_F(ReplayPaceTest, TheRightArrowHeldShowsOnePictureInFour)
{
    const std::vector<std::uint8_t> bytes = Recorded(100);
    Playing run(bytes);
    run.backend.SetKey(kScanRight, true);
    // 40 frames at one picture in four give 10. After the release the next 10 frames are each
    // shown, 20 in all; these 50 frames stay within the recorded 100, so the replay does not end
    // midway.
    for (int k = 0; k < 40; ++k)
        run.shell->Frame();
    EXPECT_EQ(run.Presents(), 10);
    run.backend.SetKey(kScanRight, false);
    for (int k = 0; k < 10; ++k)
        run.shell->Frame();
    EXPECT_EQ(run.Presents(), 20);
}

} // namespace
