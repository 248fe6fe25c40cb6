// Ctrl+S and F12 from inside a run: the replay of the run so far and the picture on screen go into
// a folder of their own, never over a file that is there; the saved replay ends with the frame of
// the key and plays to the picture that was saved; a folder that cannot be written is said on
// screen and in the error log, and the run goes on.

#include <gtest/gtest.h>

#include <zlib.h>

#include "ShellFixture.h"
#include "world/engine/ScanCodes.h"
#include "replay/Deflate.h"
#include "programs/common/Keeper.h"
#include "replay/Png.h"
#include "replay/ReplayFile.h"
#include "platform/PixelFormat.h"

namespace {

using namespace replay;

// The RGB bytes of a PNG that EncodePng wrote (one IDAT chunk, filter 0 on every row).
std::vector<std::uint8_t> PngRows(const std::vector<std::uint8_t>& png)
{
    const auto length = [&](std::size_t at) {
        return std::uint32_t{png[at]} << 24 | std::uint32_t{png[at + 1]} << 16 | std::uint32_t{png[at + 2]} << 8 |
               png[at + 3];
    };
    std::size_t at = 8;
    while (at + 8 <= png.size()) {
        const std::uint32_t size = length(at);
        if (std::string(png.begin() + static_cast<std::ptrdiff_t>(at + 4), png.begin() + static_cast<std::ptrdiff_t>(at + 8)) == "IDAT") {
            std::vector<std::uint8_t> rows(480 * (1 + 640 * 3));
            uLongf rowsSize = rows.size();
            EXPECT_EQ(uncompress(rows.data(), &rowsSize, png.data() + at + 8, size), Z_OK);
            EXPECT_EQ(rowsSize, rows.size());
            // The chunk's CRC covers its type and data.
            EXPECT_EQ(crc32(0L, png.data() + at + 4, size + 4), length(at + 8 + size));
            return rows;
        }
        at += 12 + size;
    }
    ADD_FAILURE() << "no IDAT";
    return {};
}

TEST(Png, HoldsEveryPixelWidenedAsTheRendererWidensIt)
{
    std::vector<std::uint16_t> picture(640 * 480);
    for (std::size_t k = 0; k < picture.size(); ++k)
        picture[k] = static_cast<std::uint16_t>(k * 2654435761U >> 17) & 0x7FFF;
    const std::vector<std::uint8_t> png = EncodePng(picture.data(), 640 * 2);
    ASSERT_GT(png.size(), 33U);
    EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
    const std::vector<std::uint8_t> rows = PngRows(png);
    ASSERT_EQ(rows.size(), 480U * 1921);
    for (const std::size_t k : {std::size_t{0}, std::size_t{639}, std::size_t{640 * 200 + 17}, picture.size() - 1}) {
        const std::size_t y = k / 640, x = k % 640;
        const std::uint8_t* rgb = &rows[y * 1921 + 1 + 3 * x];
        const platform::Rgb8 expected = platform::WidenPixel(picture[k]);
        EXPECT_EQ(rgb[0], expected.Red) << k;
        EXPECT_EQ(rgb[1], expected.Green) << k;
        EXPECT_EQ(rgb[2], expected.Blue) << k;
    }
}

class KeeperTest : public GlyphsLoadedTest {
protected:
    KeeperTest() { std::filesystem::create_directories(logs.Path()); }
    std::filesystem::path Folder() const { return logs.Path() / "Pictures" / "dxtest"; }

    // A sandbox run with the keeper as the desktop program wires it.
    struct Run {
        explicit Run(std::function<std::filesystem::path()> folder)
            : replays(backend, "1.0.0"), keeper(replays, std::move(folder), [] { return std::string("2026-12-17_21-00-00"); })
        {
            TShellOptions options{.Seed = 77, .Sandbox = true, .Guide = true, };
            options.Clock = clock.Clocks();
            replays.Record(options);
            keeper.Attach(options);
            replays.Attach(options);
            runEnding = options.RunEnding;
            shell.emplace(adapter, std::move(options));
            adapter.SetDrawText(false);
            adapter.RecordTextCalls(&textCalls);
            shell->InitAll();
        }
        void Frames(int count)
        {
            for (int k = 0; k < count; ++k) {
                textCalls.clear();
                shell->Frame();
            }
        }
        bool Said(const std::string& part) const
        {
            return std::any_of(textCalls.begin(), textCalls.end(),
                               [&](const platform::TextCall& call) { return call.Text.find(part) != std::string::npos; });
        }
        void CtrlS()
        {
            backend.SetKey(kScanLeftCtrl, true);
            backend.TapKey(kScanS);
        }
        // The desktop's wiring of a drop: the run ends as closing the window ends it.
        void OpenOnDrop()
        {
            keeper.OpenOnDrop([this] {
                ++endsAsked;
                backend.PostCloseRequest();
            });
        }
        int endsAsked = 0;
        std::function<void()> runEnding; // what the program runs as the run ends
        FakeClock clock;
        platform::HeadlessBackend backend;
        Replays replays;
        Keeper keeper;
        platform::DxAdapter adapter{replays.Backend()};
        std::vector<platform::TextCall> textCalls;
        std::optional<TShell> shell;
    };
};

TEST_F(KeeperTest, CtrlSAndF12SaveTheRunAndThePictureOfTheirFrame)
{
    Run run([this] { return Folder(); });
    run.backend.SetPointer(platform::PicturePoint{200, 200});
    run.backend.TypeText("Hi");
    run.Frames(70);
    run.CtrlS();
    run.backend.TapKey(kScanF12);
    run.Frames(1);
    const std::vector<std::uint16_t> shown = run.backend.PresentedPicture();
    run.backend.SetKey(kScanLeftCtrl, false);
    run.Frames(1);
    EXPECT_TRUE(run.Said("Saved " + os::DisplayName(Folder()).substr(0, 20)));

    // The replay ends with the frame of the keys and plays to its scene; the screenshot is the
    // picture that frame showed, whole.
    const File saved = File::Read(Folder() / "2026-12-17_21-00-00.dxreplay");
    EXPECT_EQ(saved.GetHeader().FrameCount, 71U);
    platform::HeadlessBackend replayBackend;
    Replays played(replayBackend, "1.0.0");
    platform::DxAdapter replayAdapter(played.Backend());
    replayAdapter.SetDrawText(false);
    TShellOptions options{.Hud = false};
    played.Play(saved.Frames(), saved.GetHeader(), options, true);
    played.Attach(options);
    TShell shell(replayAdapter, std::move(options));
    shell.InitAll();
    for (int k = 0; k < 71; ++k)
        ASSERT_NO_THROW(shell.Frame());
    const std::vector<std::uint8_t> rows = PngRows(os::ReadRegularFile(Folder() / "2026-12-17_21-00-00.png", 1 << 24));
    ASSERT_EQ(rows.size(), 480U * 1921);
    int differing = 0;
    for (int y = 16; y < 424; ++y) // below the HUD and above the guide's lines
        for (int x = 0; x < 640; ++x) {
            const platform::Rgb8 expected = platform::WidenPixel(replayBackend.PresentedPicture()[y * 640 + x]);
            const platform::Rgb8 onScreen = platform::WidenPixel(shown[y * 640 + x]);
            const std::uint8_t* rgb = &rows[y * 1921 + 1 + 3 * x];
            differing += rgb[0] != expected.Red || rgb[1] != expected.Green || rgb[2] != expected.Blue;
            differing += onScreen.Red != expected.Red || onScreen.Green != expected.Green || onScreen.Blue != expected.Blue;
        }
    EXPECT_EQ(differing, 0);

    // Again in the same second: new names, the files there stay.
    const std::string first = ReadWholeFile(Folder() / "2026-12-17_21-00-00.png");
    run.backend.TapKey(kScanF12);
    run.Frames(1);
    run.backend.TapKey(kScanF12);
    run.Frames(2); // the notice shows from the frame after the key's
    EXPECT_EQ(ReadWholeFile(Folder() / "2026-12-17_21-00-00.png"), first);
    EXPECT_TRUE(std::filesystem::exists(Folder() / "2026-12-17_21-00-00-2.png"));
    EXPECT_TRUE(std::filesystem::exists(Folder() / "2026-12-17_21-00-00-3.png"));
    EXPECT_TRUE(run.Said("Saved "));
}

TEST_F(KeeperTest, AFolderThatCannotBeWrittenIsSaidAndTheRunGoesOn)
{
    // A file where the folder would be: no folder can be made there, whoever runs the test.
    std::filesystem::create_directories(logs.Path() / "Pictures");
    std::ofstream(logs.Path() / "Pictures" / "dxtest") << "in the way";
    Run run([this] { return Folder(); });
    run.Frames(3);
    run.CtrlS();
    run.backend.TapKey(kScanF12);
    run.Frames(1);
    run.backend.SetKey(kScanLeftCtrl, false);
    run.Frames(1);
    EXPECT_TRUE(run.Said("The replay was not saved"));
    EXPECT_NE(logs.Read("fehler.txt").find("The replay was not saved"), std::string::npos);
    EXPECT_NE(logs.Read("fehler.txt").find("The screenshot was not saved"), std::string::npos);
    run.Frames(5);
    EXPECT_EQ(run.replays.GetSession().FramesRecorded(), 10U);
}

TEST_F(KeeperTest, CtrlSWithoutCtrlOrSWithoutItSavesNothing)
{
    Run run([this] { return Folder(); });
    run.backend.TapKey(kScanS);
    run.backend.TypeText("s");
    run.Frames(2);
    run.backend.SetKey(kScanLeftCtrl, true);
    run.Frames(3);
    EXPECT_FALSE(std::filesystem::exists(Folder()));
}

// A dropped file ends the run only once it is known to be a replay and the run so far is saved;
// else the run goes on and the guide says why.
TEST_F(KeeperTest, ADroppedReplayEndsTheRunOnlyOnceTheRunIsSaved)
{
    std::filesystem::create_directories(logs.Path() / "in");
    const std::filesystem::path notAReplay = logs.Path() / "in" / "picture.png";
    std::ofstream(notAReplay) << "\x89PNG not a replay";
    const std::filesystem::path missing = logs.Path() / "in" / "gone.dxreplay";
    const std::filesystem::path good = "sandbox-session.dxreplay";
    struct Case {
        const char* name;
        std::filesystem::path dropped;
        bool folderBlocked;
        bool played;
        const char* said;
    };
    const Case cases[] = {
        {"a replay", good, false, true, "Saved"},
        {"not a replay", notAReplay, false, false, "Not played: "},
        {"a file that is gone", missing, false, false, "Not played: "},
        {"a run that cannot be saved", good, true, false, "Not played: this run could not be saved first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(logs.Path() / "Pictures");
        if (c.folderBlocked) {
            std::filesystem::create_directories(logs.Path() / "Pictures");
            std::ofstream(logs.Path() / "Pictures" / "dxtest") << "in the way";
        }
        Run run([this] { return Folder(); });
        run.OpenOnDrop();
        run.backend.TypeText("Hi");
        run.Frames(30);
        run.keeper.Offer(c.dropped);
        run.keeper.Offer(notAReplay); // the drop's second file counts for nothing
        run.Frames(1);
        std::optional<Keeper::Dropped> dropped = run.keeper.TakeDropped();
        EXPECT_EQ(dropped.has_value(), c.played);
        EXPECT_EQ(run.endsAsked, c.played ? 1 : 0);
        if (c.played) {
            // The run so far, up to the drop's frame, is in the folder and the new run will say so.
            ASSERT_TRUE(dropped);
            EXPECT_EQ(File::Read(dropped->SavedRun).GetHeader().FrameCount, 31U);
            EXPECT_EQ(dropped->SavedRun, Folder() / "2026-12-17_21-00-00.dxreplay");
            EXPECT_EQ(dropped->Replay.GetHeader().FrameCount, File::Read(good).GetHeader().FrameCount);
            EXPECT_EQ(DroppedReplayNotice(*dropped).substr(0, 32), "Playing sandbox-session.dxreplay");
            EXPECT_NE(DroppedReplayNotice(*dropped).find("; your run was saved as "), std::string::npos);
            EXPECT_FALSE(run.keeper.TakeDropped()); // once
        } else {
            run.Frames(1);
            EXPECT_TRUE(run.Said(c.said));
            EXPECT_NE(logs.Read("fehler.txt").find(c.said), std::string::npos);
            EXPECT_FALSE(run.shell->QuitRequested());
            run.Frames(5);
            EXPECT_EQ(run.replays.GetSession().FramesRecorded(), 37U);
        }
    }
}

TEST_F(KeeperTest, ADropWithoutAWayToEndTheRunIsIgnored)
{
    Run run([this] { return Folder(); });
    run.keeper.Offer("sandbox-session.dxreplay");
    run.Frames(2);
    EXPECT_FALSE(run.keeper.TakeDropped());
    EXPECT_FALSE(std::filesystem::exists(Folder()));
}

TEST_F(KeeperTest, ANoticeForTheRunsStartShowsOnItsFirstPictures)
{
    Run run([this] { return Folder(); });
    run.keeper.SayAtStart("Playing x.dxreplay");
    run.Frames(2);
    EXPECT_TRUE(run.Said("Playing x.dxreplay"));
}

// A clip job the test finishes itself.
struct FakeClip final : ClipJob {
    struct State {
        std::vector<std::uint8_t> replay; // what F9 handed over
        bool finished = false;
        const char* failure = nullptr;
        int destroyed = 0;
    };
    explicit FakeClip(std::shared_ptr<State> shared) : state(std::move(shared)) {}
    ~FakeClip() override { ++state->destroyed; }
    std::pair<std::uint32_t, std::uint32_t> Progress() const override { return {state->finished ? 50U : 20U, 50U}; }
    bool Finished() const override { return state->finished; }
    std::vector<std::uint8_t> TakeClip() override
    {
        if (state->failure != nullptr)
            throw std::runtime_error(state->failure);
        return {'G', 'I', 'F', '8', '9', 'a'};
    }
    std::shared_ptr<State> state;
};

// F9 hands the run so far, up to the key's frame, to the clip maker; the guide follows the clip,
// a second F9 meanwhile starts none, and the finished clip is kept in the folder, or its failure
// said on screen and in the log.
TEST_F(KeeperTest, F9MakesAClipOfTheRunSoFarAndKeepsItWhenDone)
{
    Run run([this] { return Folder(); });
    auto state = std::make_shared<FakeClip::State>();
    int started = 0;
    run.keeper.MakeClipsWith([&](std::vector<std::uint8_t> replay) {
        ++started;
        state->replay = std::move(replay);
        return std::make_unique<FakeClip>(state);
    });
    run.Frames(5);
    run.backend.TapKey(kScanF9);
    run.Frames(1);
    ASSERT_EQ(started, 1);
    MemorySource handed(state->replay);
    EXPECT_EQ(Validate(handed).FrameCount, 6U);
    run.Frames(1);
    EXPECT_TRUE(run.Said("Making a clip: 40%"));
    run.backend.TapKey(kScanF9);
    run.Frames(2);
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(run.Said("A clip is being made already"));

    state->finished = true;
    run.Frames(2);
    EXPECT_EQ(state->destroyed, 1);
    EXPECT_EQ(ReadWholeFile(Folder() / "2026-12-17_21-00-00.gif"), "GIF89a");
    EXPECT_TRUE(run.Said("Saved "));

    *state = {.replay = {}, .finished = false, .failure = "the encoder ran out of memory", .destroyed = 0};
    run.backend.TapKey(kScanF9);
    run.Frames(1);
    state->finished = true;
    run.Frames(2);
    EXPECT_EQ(started, 2);
    EXPECT_TRUE(run.Said("The clip was not saved: the encoder ran out of memory"));
    EXPECT_NE(logs.Read("fehler.txt").find("The clip was not saved: the encoder ran out of memory"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(Folder() / "2026-12-17_21-00-00-2.gif"));
}

// As the run ends, a finished clip is still kept, and one being made is stopped.
TEST_F(KeeperTest, TheRunsEndKeepsAFinishedClipAndStopsAnUnfinishedOne)
{
    for (const bool finished : {false, true}) {
        SCOPED_TRACE(finished ? "finished" : "being made");
        std::filesystem::remove_all(Folder());
        auto state = std::make_shared<FakeClip::State>();
        {
            Run run([this] { return Folder(); });
            run.keeper.MakeClipsWith([&](std::vector<std::uint8_t>) { return std::make_unique<FakeClip>(state); });
            run.backend.TapKey(kScanF9);
            run.Frames(1);
            state->finished = finished;
            run.runEnding();
            EXPECT_EQ(state->destroyed, 1);
        }
        EXPECT_EQ(std::filesystem::exists(Folder() / "2026-12-17_21-00-00.gif"), finished);
    }
}

} // namespace
