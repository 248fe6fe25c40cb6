// The sandbox driven through the headless backend's input, frame by frame as the program runs it:
// pouring, dropping letters, taking masses away, a full table, and Tab to the title and back.

#include <algorithm>
#include <string>
#include <vector>

#include "ShellFixture.h"
#include "scene/Sandkasten.h"

namespace {

class SandboxTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        InitialiseShading();
        LoadGlyphs("font.mtx");
    }
    static void TearDownTestSuite() { FreeGlyphs(); }

    struct Running {
        platform::HeadlessBackend backend;
        std::vector<platform::TTextCall> textCalls;
        platform::DxAdapter platform{backend};
        TShell shell;
        explicit Running(TShellOptions options) : shell(platform, std::move(options))
        {
            platform.SetDrawText(false); // the HUD is recorded, not drawn
            platform.RecordTextCalls(&textCalls);
            shell.InitAll();
        }
        const TMasseEngine& Scene() const { return shell.Scene(); }
        void Frames(int count)
        {
            for (int k = 0; k < count; ++k)
                shell.Frame();
        }
        // One frame with the key down, then it goes up for two frames.
        void Tap(std::uint8_t scanCode)
        {
            backend.SetKey(scanCode, true);
            shell.Frame();
            Release(scanCode);
        }
        void Release(std::uint8_t scanCode)
        {
            backend.SetKey(scanCode, false);
            shell.Frame();
            shell.Frame();
        }
        int Owned(int nummer) const
        {
            return static_cast<int>(std::count_if(Scene().Zellen.begin(), Scene().Zellen.end(),
                                                  [nummer](const TZelle& z) { return z.Besitzer == nummer; }));
        }
        int MassCount() const
        {
            return static_cast<int>(std::count_if(Scene().Massen.begin(), Scene().Massen.end(),
                                                  [](const TMasse* m) { return m != nullptr; }));
        }
        std::string LastTextAt(int y) const
        {
            const auto& calls = textCalls;
            for (auto call = calls.rbegin(); call != calls.rend(); ++call)
                if (call->Y == y)
                    return call->Text;
            return {};
        }
    };

    static TShellOptions Sandbox(std::uint32_t seed = 11) { return TShellOptions{.Seed = seed, .Sandbox = true}; }

    TemporaryLogDirectory logs;
};

TEST_F(SandboxTest, StartsEmptyInsideTheBorderWithItsUseInTheHud)
{
    Running run(Sandbox());
    run.Frames(1);
    EXPECT_NE(dynamic_cast<const TSandkasten*>(&run.Scene()), nullptr);
    EXPECT_EQ(run.MassCount(), 1);
    ASSERT_NE(dynamic_cast<TRandMasse*>(run.Scene().Massen[1]), nullptr);
    EXPECT_EQ(run.Owned(1), 2236);
    EXPECT_EQ(run.Owned(0), kGridCells - 2236);
    EXPECT_EQ(run.LastTextAt(460), "Zeit: 1   Massen: 1/255");
}

TEST_F(SandboxTest, HoldingTheButtonPoursOneSoftMassThatFollowsTheCursor)
{
    Running run(Sandbox());
    run.backend.SetMouseButton(true);
    run.Frames(1);
    ASSERT_EQ(run.MassCount(), 2);
    const auto* poured = dynamic_cast<const TGrundMasse*>(run.Scene().Massen[2]);
    ASSERT_NE(poured, nullptr);
    EXPECT_STREQ(poured->KindName(), "TGrundMasse");
    EXPECT_EQ(poured->Formmatrix(), nullptr);
    // The rules of a plain soft mass, a bright colour of the letters' kind.
    EXPECT_EQ(poured->FlussLinks, 3);
    EXPECT_EQ(poured->FlussUnten, 3);
    EXPECT_EQ(poured->Wachsschwelle, 500);
    EXPECT_EQ(poured->Sterbeschwelle, 100);
    EXPECT_EQ(poured->Abgabe, 30);
    EXPECT_EQ((poured->Rot == 0) + (poured->Gruen == 0) + (poured->Blau == 0), 1);
    EXPECT_GT(int{poured->Rot} + poured->Gruen + poured->Blau, 400);
    EXPECT_EQ(run.Scene().Zelle(320, 240).Besitzer, 2); // the cursor starts in the middle
    EXPECT_EQ(run.LastTextAt(460), "Zeit: 1   Massen: 2/255");

    // Still held, the cursor 150 columns to the right: the same mass claims cells there too.
    run.backend.MoveMouse(150, 0);
    run.Frames(1);
    EXPECT_EQ(run.MassCount(), 2);
    EXPECT_EQ(run.Scene().Zelle(470, 240).Besitzer, 2);

    // Released and pressed again: a second mass.
    run.backend.SetMouseButton(false);
    run.Frames(2);
    EXPECT_EQ(run.MassCount(), 2);
    run.backend.MoveMouse(0, -150);
    run.backend.SetMouseButton(true);
    run.Frames(1);
    EXPECT_EQ(run.MassCount(), 3);
    EXPECT_EQ(run.Scene().Zelle(470, 90).Besitzer, 3);
}

TEST_F(SandboxTest, ATypedCharacterDropsItsLetterWithItsTopLeftAtTheCursor)
{
    Running run(Sandbox());
    run.backend.MoveMouse(-300, -200); // to 20, 40
    run.backend.TypeText("W");
    run.Frames(1);
    ASSERT_EQ(run.MassCount(), 2);
    const auto* letter = dynamic_cast<const TFormMatrixMasse*>(run.Scene().Massen[2]);
    ASSERT_NE(letter, nullptr);
    EXPECT_EQ(&letter->Form, Schrift['W'].get());
    EXPECT_GT(run.Owned(2), 100);
    for (int index = 0; index < kGridCells; ++index) {
        if (run.Scene().Zellen[static_cast<std::size_t>(index)].Besitzer != 2)
            continue;
        const int x = index % kGridWidth;
        const int y = index / kGridWidth;
        // The letter has stepped once: its cells may have flowed one cell beyond the matrix.
        ASSERT_TRUE(x >= 19 && x <= 80 && y >= 39 && y <= 100) << x << "," << y;
    }

    // Characters without a glyph to drop (control characters, unassigned codes) drop nothing.
    run.backend.TypeText(std::string("\x01\x7F\x81\x9D", 4));
    run.Frames(1);
    EXPECT_EQ(run.MassCount(), 2);
}

TEST_F(SandboxTest, BackspaceTakesTheNewestMassAwayAndDeleteAllOfThem)
{
    Running run(Sandbox());
    run.backend.SetMouseButton(true);
    run.Frames(2);
    run.backend.SetMouseButton(false);
    run.backend.MoveMouse(-200, -100);
    run.backend.TypeText("AB");
    run.Frames(1);
    ASSERT_EQ(run.MassCount(), 4); // border, the poured mass, A, B
    ASSERT_GT(run.Owned(4), 0);

    run.backend.SetKey(kScanBackspace, true);
    run.Frames(3); // held: one mass only
    EXPECT_EQ(run.MassCount(), 3);
    EXPECT_EQ(run.Scene().Massen[4], nullptr);
    EXPECT_EQ(run.Owned(4), 0); // its cells are free again
    EXPECT_GT(run.Owned(3), 0);
    run.Release(kScanBackspace);
    run.Tap(kScanBackspace);
    EXPECT_EQ(run.MassCount(), 2);
    EXPECT_EQ(run.Owned(3), 0);

    run.backend.TypeText("CD");
    run.Frames(1);
    EXPECT_EQ(run.MassCount(), 4);
    run.Tap(kScanDelete);
    EXPECT_EQ(run.MassCount(), 1);
    EXPECT_EQ(run.Owned(0), kGridCells - 2236); // only the border is left
    EXPECT_EQ(run.LastTextAt(460).substr(run.LastTextAt(460).find("Massen")), "Massen: 1/255");
}

// Quick presses, several between two frames, each take one mass away: ten presses, ten masses,
// however the frames fall between them.
TEST_F(SandboxTest, EveryBackspacePressCountsHoweverManyComeWithinOneFrame)
{
    Running run(Sandbox());
    run.backend.TypeText("ABCDEFGHIJKL");
    run.Frames(1);
    ASSERT_EQ(run.MassCount(), 13);
    for (const int presses : {3, 0, 1, 2, 4}) {
        run.backend.TapKey(kScanBackspace, presses);
        run.Frames(1);
    }
    EXPECT_EQ(run.MassCount(), 3);
    EXPECT_NE(run.Scene().Massen[3], nullptr) << "the oldest two letters stay";
    EXPECT_NE(run.Scene().Massen[2], nullptr);

    run.backend.TapKey(kScanBackspace, 5); // more presses than masses: the border stays
    run.Frames(1);
    EXPECT_EQ(run.MassCount(), 1);
}

TEST_F(SandboxTest, BackspaceWhilePouringEndsThatMassAndTheButtonPoursNoMore)
{
    Running run(Sandbox());
    run.backend.SetMouseButton(true);
    run.Frames(1);
    run.Tap(kScanBackspace); // the button stays down through both frames
    EXPECT_EQ(run.MassCount(), 1);
    EXPECT_EQ(run.Owned(0), kGridCells - 2236);
}

TEST_F(SandboxTest, AFullTableRefusesANewMassAndNothingElseChanges)
{
    Running run(Sandbox());
    run.backend.TypeText(std::string(254, ' ')); // blank glyphs: masses without cells
    run.Frames(1);
    ASSERT_EQ(run.MassCount(), 255);
    EXPECT_EQ(run.LastTextAt(460).substr(run.LastTextAt(460).find("Massen")), "Massen: 255/255");

    const TZellen cells = run.Scene().Zellen;
    const std::array<TMasse*, 256> masses = run.Scene().Massen;
    run.backend.TypeText("M");
    run.backend.SetMouseButton(true);
    run.Frames(2);
    EXPECT_TRUE(run.Scene().Zellen == cells);
    EXPECT_TRUE(run.Scene().Massen == masses);

    // Room again after one is taken away: the button, still held, does not start a mass midway.
    run.backend.SetMouseButton(false);
    run.Tap(kScanBackspace);
    EXPECT_EQ(run.MassCount(), 254);
    run.backend.TypeText("M");
    run.Frames(1);
    EXPECT_EQ(run.MassCount(), 255);
}

TEST_F(SandboxTest, ACursorMarkIsDrawnAtTheCursor)
{
    Running run(Sandbox());
    run.Frames(1);
    const std::vector<std::uint16_t>& picture = run.backend.PresentedPicture();
    const auto at = [&](int x, int y) { return picture[static_cast<std::size_t>(y * kGridWidth + x)]; };
    const std::uint16_t inverted = TitleColour ^ 0x7FFFU;
    for (int k = -4; k <= 4; ++k) {
        EXPECT_EQ(at(320 + k, 240), inverted) << k;
        EXPECT_EQ(at(320, 240 + k), inverted) << k;
    }
    EXPECT_EQ(at(325, 240), TitleColour);
    EXPECT_EQ(at(321, 241), TitleColour);
}

TEST_F(SandboxTest, TabSwitchesToTheSandboxAndBackToATitleIdenticalToAFreshOne)
{
    Running run(TShellOptions{.Seed = 23});
    EXPECT_FALSE(run.backend.TypedTextWanted()); // the title reads keys only
    run.Frames(5);
    run.Tap(kScanTab);
    EXPECT_NE(dynamic_cast<const TSandkasten*>(&run.Scene()), nullptr);
    EXPECT_TRUE(run.backend.TypedTextWanted());
    run.backend.SetMouseButton(true);
    run.backend.TypeText("xyz");
    run.Frames(3);
    run.backend.SetMouseButton(false);
    run.backend.SetKey(kScanTab, true);
    run.Frames(1);
    ASSERT_NE(dynamic_cast<const TMenu1*>(&run.Scene()), nullptr);
    EXPECT_FALSE(run.backend.TypedTextWanted());

    Running fresh(TShellOptions{.Seed = 23});
    fresh.Frames(1);
    EXPECT_TRUE(run.Scene().Zellen == fresh.Scene().Zellen);
    EXPECT_EQ(run.MassCount(), 18);
    EXPECT_TRUE(run.backend.PresentedPicture() == fresh.backend.PresentedPicture());
    EXPECT_EQ(run.LastTextAt(460), "Zeit: " + std::to_string(run.backend.PresentCount()));

    // Tab held down switches once only; the next press goes to the sandbox again.
    run.Frames(2);
    EXPECT_NE(dynamic_cast<const TMenu1*>(&run.Scene()), nullptr);
    run.Release(kScanTab);
    run.Tap(kScanTab);
    EXPECT_NE(dynamic_cast<const TSandkasten*>(&run.Scene()), nullptr);
}

TEST_F(SandboxTest, NoKeyButTabDoesAnythingNewInTheTitle)
{
    Running played(TShellOptions{.Seed = 8});
    Running idle(TShellOptions{.Seed = 8});
    for (int frame = 0; frame < 6; ++frame) {
        played.backend.SetMouseButton(frame % 2 == 0);
        played.backend.MoveMouse(17, -9);
        played.backend.TypeText("ab ");
        played.backend.SetKey(kScanBackspace, frame % 2 == 1);
        played.backend.SetKey(kScanDelete, frame % 3 == 1);
        played.Frames(1);
        idle.Frames(1);
    }
    EXPECT_TRUE(played.Scene().Zellen == idle.Scene().Zellen);
    EXPECT_TRUE(played.backend.PresentedPicture() == idle.backend.PresentedPicture());
    EXPECT_EQ(played.LastTextAt(460), "Zeit: 6");
}

} // namespace
