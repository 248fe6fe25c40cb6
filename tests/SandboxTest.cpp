// The sandbox driven through the headless backend's input, frame by frame as the program runs it:
// pouring, dropping letters, taking masses away, a full table, and Tab to the title and back.

#include <algorithm>
#include <iterator>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ShellFixture.h"
#include "world/scene/Sandkasten.h"

namespace {

class SandboxTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        InitialisiereSchattierung();
        LadeSchrift("font.mtx");
    }
    static void TearDownTestSuite() { GibSchriftFrei(); }

    struct Running {
        platform::HeadlessBackend backend;
        std::vector<platform::TextCall> textCalls;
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

    // Still held, the cursor 150 columns to the right within one frame: the same mass claims the
    // cells all along the way, a line and not two dots.
    run.backend.MoveMouse(150, 0);
    run.Frames(1);
    EXPECT_EQ(run.MassCount(), 2);
    for (const int column : {330, 350, 395, 420, 447, 470})
        EXPECT_EQ(run.Scene().Zelle(column, 240).Besitzer, 2) << column;
    EXPECT_EQ(run.Scene().Zelle(470, 240 - 7).Besitzer, 0) << "no wider than the brush";

    // Released and pressed again: a second mass.
    run.backend.SetMouseButton(false);
    run.Frames(2);
    EXPECT_EQ(run.MassCount(), 2);
    run.backend.MoveMouse(0, -150);
    run.backend.SetMouseButton(true);
    run.Frames(1);
    EXPECT_EQ(run.MassCount(), 3);
    EXPECT_EQ(run.Scene().Zelle(470, 90).Besitzer, 3);

    // Let go of and pressed again between two frames, as a quick second click is: the button is
    // down in both frames, and the press is a new mass all the same.
    run.backend.MoveMouse(0, 310);
    run.backend.SetMouseButton(false);
    run.backend.SetMouseButton(true);
    run.Frames(1);
    EXPECT_EQ(run.MassCount(), 4);
    EXPECT_EQ(run.Scene().Zelle(470, 400).Besitzer, 4);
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

// Where a letter mass lies: the top-left of its cells' box less the top-left of its glyph's
// marked cells, so the matrix's own top-left (within a cell, as the letter has stepped once).
std::pair<int, int> LetterMatrixAt(const TMasseEngine& scene, int nummer, unsigned char zeichen)
{
    int left = kGridWidth, top = kGridHeight, formLeft = kFormSize, formTop = kFormSize;
    for (int index = 0; index < kGridCells; ++index) {
        if (scene.Zellen[static_cast<std::size_t>(index)].Besitzer == nummer) {
            left = std::min(left, index % kGridWidth);
            top = std::min(top, index / kGridWidth);
        }
    }
    const TForm& form = *Schrift[zeichen];
    for (int i = 0; i < kFormSize * kFormSize; ++i) {
        if (form[static_cast<std::size_t>(i)] != 0) {
            formLeft = std::min(formLeft, i / kFormSize);
            formTop = std::min(formTop, i % kFormSize);
        }
    }
    return {left - formLeft, top - formTop};
}

// The letter's matrix lies at left, top, within the few cells its first steps may have moved it
// (far less than the 30 columns between two letters).
void ExpectLetterAt(const TMasseEngine& scene, int nummer, unsigned char zeichen, int left, int top)
{
    const auto [x, y] = LetterMatrixAt(scene, nummer, zeichen);
    EXPECT_LE(std::abs(x - left), 3) << "mass " << nummer << " at " << x << "," << y;
    EXPECT_LE(std::abs(y - top), 3) << "mass " << nummer << " at " << x << "," << y;
}

// The flow stands from the next frame on, so that what an action claims stays exactly as it
// claimed it.
void StopTheFlow(platform::HeadlessBackend& backend)
{
    backend.TapKey(kScanPause);
}

// The owners a fresh sandbox's grid has, with each letter of text dropped in turn at its place as
// a letter mass claims cells: its glyph's marked cells on the grid that are still free.
std::vector<std::uint8_t> OwnersWithLettersAt(const std::string& text, const std::vector<std::pair<int, int>>& places)
{
    std::vector<std::uint8_t> owners(kGridCells, 0);
    for (int x = 0; x < kGridWidth; ++x)
        owners[static_cast<std::size_t>(x)] = owners[static_cast<std::size_t>((kGridHeight - 1) * kGridWidth + x)] = 1;
    for (int y = 0; y < kGridHeight; ++y)
        owners[static_cast<std::size_t>(y * kGridWidth)] = owners[static_cast<std::size_t>(y * kGridWidth + kGridWidth - 1)] = 1;
    for (std::size_t k = 0; k < text.size(); ++k) {
        const TForm& form = *Schrift[static_cast<unsigned char>(text[k])];
        for (int column = 0; column < kFormSize; ++column) {
            for (int row = 0; row < kFormSize; ++row) {
                const int x = places[k].first + column;
                const int y = places[k].second + row;
                if (form[static_cast<std::size_t>(column * kFormSize + row)] == 0 || x < 0 || x >= kGridWidth || y < 0 ||
                    y >= kGridHeight)
                    continue;
                std::uint8_t& owner = owners[static_cast<std::size_t>(y * kGridWidth + x)];
                if (owner == 0)
                    owner = static_cast<std::uint8_t>(k + 2);
            }
        }
    }
    return owners;
}

std::vector<std::uint8_t> Owners(const TMasseEngine& scene)
{
    std::vector<std::uint8_t> owners;
    owners.reserve(kGridCells);
    for (const TZelle& zelle : scene.Zellen)
        owners.push_back(zelle.Besitzer);
    return owners;
}

// The first cell where two grids of owners differ, for a message.
std::string FirstDifference(const std::vector<std::uint8_t>& actual, const std::vector<std::uint8_t>& expected)
{
    for (std::size_t at = 0; at < actual.size(); ++at)
        if (actual[at] != expected[at])
            return "cell " + std::to_string(at % kGridWidth) + "," + std::to_string(at / kGridWidth) + " is owned by " +
                   std::to_string(actual[at]) + ", expected " + std::to_string(expected[at]);
    return "none";
}

// Typed letters land like a typewriter's: 30 columns apart from where the pointer last moved or
// was clicked, Enter and the right border starting a row 70 below the row's start, a space moving
// on. With the flow stopped they claim exactly their glyphs' cells at their places, not a cell off;
// with it running they lie there within the cells their first steps move them.
TEST_F(SandboxTest, TypedLettersLandAsATypewriterPutsThem)
{
    struct Case {
        const char* Name;
        platform::PicturePoint Pointer;
        std::vector<std::string> Typed; // one frame each; "\n" is a press of Enter
        std::vector<std::pair<int, int>> Expected;
    };
    const Case cases[] = {
        {"one row", {100, 50}, {"Hallo"}, {{100, 50}, {130, 50}, {160, 50}, {190, 50}, {220, 50}}},
        {"over frames", {100, 50}, {"H", "a", "l"}, {{100, 50}, {130, 50}, {160, 50}}},
        {"Enter", {100, 50}, {"ab", "\n", "c", "\n", "\n", "d"}, {{100, 50}, {130, 50}, {100, 120}, {100, 260}}},
        {"wrap", {560, 200}, {"abcd"}, {{560, 200}, {590, 200}, {560, 270}, {590, 270}}},
        {"a row begun at the border", {630, 100}, {"ab"}, {{630, 100}, {630, 170}}},
        {"a space between", {40, 300}, {"x y"}, {{40, 300}, {100, 300}}},
    };
    for (const bool flowStopped : {false, true}) {
        for (const Case& test : cases) {
            SCOPED_TRACE(std::string(test.Name) + (flowStopped ? ", the flow stopped" : ", the flow running"));
            Running run(Sandbox());
            if (flowStopped)
                StopTheFlow(run.backend);
            run.backend.SetPointer(test.Pointer);
            run.Frames(1);
            ASSERT_EQ(dynamic_cast<const TSandkasten&>(run.Scene()).Angehalten(), flowStopped);
            std::string letters;
            for (const std::string& typed : test.Typed) {
                if (typed == "\n") {
                    run.backend.TapKey(kScanEnter);
                } else {
                    run.backend.TypeText(typed);
                    std::copy_if(typed.begin(), typed.end(), std::back_inserter(letters), [](char c) { return c != ' '; });
                }
                run.Frames(1);
            }
            ASSERT_EQ(run.MassCount(), 1 + static_cast<int>(letters.size()));
            if (flowStopped) {
                const std::vector<std::uint8_t> expected = OwnersWithLettersAt(letters, test.Expected);
                const std::vector<std::uint8_t> actual = Owners(run.Scene());
                EXPECT_TRUE(actual == expected) << FirstDifference(actual, expected);
            } else {
                for (std::size_t k = 0; k < letters.size(); ++k)
                    ExpectLetterAt(run.Scene(), static_cast<int>(k) + 2, static_cast<unsigned char>(letters[k]),
                                   test.Expected[k].first, test.Expected[k].second);
            }
        }
    }
}

// The cells a stroke of the brush claims, worked out from what a stroke is: the brush's disc at
// the first point, then from each frame's point to the next frame's one disc every half radius
// (rounded down, at least one cell), the last one at the new point.
std::vector<std::uint8_t> OwnersAfterStroke(const std::vector<platform::PicturePoint>& path, int radius)
{
    std::vector<std::uint8_t> owners = OwnersWithLettersAt("", {});
    const auto disc = [&](int cx, int cy) {
        for (int y = cy - radius; y <= cy + radius; ++y)
            for (int x = cx - radius; x <= cx + radius; ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius && x >= 0 && x < kGridWidth && y >= 0 &&
                    y < kGridHeight && owners[static_cast<std::size_t>(y * kGridWidth + x)] == 0)
                    owners[static_cast<std::size_t>(y * kGridWidth + x)] = 2;
    };
    disc(path[0].X, path[0].Y);
    const int apart = std::max(1, radius / 2);
    for (std::size_t k = 1; k < path.size(); ++k) {
        const int dx = path[k].X - path[k - 1].X;
        const int dy = path[k].Y - path[k - 1].Y;
        const int longer = std::max(std::abs(dx), std::abs(dy));
        const int discs = std::max(1, (longer + apart - 1) / apart);
        for (int step = 1; step <= discs; ++step)
            disc(path[k - 1].X + dx * step / discs, path[k - 1].Y + dy * step / discs);
    }
    return owners;
}

// With the flow stopped, a held button claims exactly the brush along the pointer's path.
TEST_F(SandboxTest, WithTheFlowStoppedAStrokeClaimsExactlyTheBrushAlongItsPath)
{
    struct Case {
        const char* Name;
        std::string BrushKeys; // '[' and ']' typed before the stroke (the brush starts at 6)
        int Radius;
        std::vector<platform::PicturePoint> Path; // one frame each, the button held from the first
    };
    const Case cases[] = {
        {"a long line in one frame", "", 6, {{100, 100}, {400, 100}}},
        {"a diagonal over frames", "", 6, {{100, 300}, {180, 250}, {183, 251}, {300, 400}}},
        {"a wide brush", "]]]]]]]]]]]]]]", 20, {{200, 200}, {420, 260}}},
        {"the smallest brush", "[[[[[[[[[", 1, {{300, 50}, {300, 50}, {340, 47}}},
        {"an odd radius", "[", 5, {{50, 420}, {77, 430}}},
        {"onto the border", "", 6, {{20, 200}, {0, 200}, {0, 479}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.Name);
        Running run(Sandbox());
        StopTheFlow(run.backend);
        run.backend.TypeText(test.BrushKeys);
        run.Frames(1);
        ASSERT_EQ(dynamic_cast<const TSandkasten&>(run.Scene()).Giessradius(), test.Radius);
        run.backend.SetMouseButton(true);
        for (const platform::PicturePoint point : test.Path) {
            run.backend.SetPointer(point);
            run.Frames(1);
        }
        const std::vector<std::uint8_t> expected = OwnersAfterStroke(test.Path, test.Radius);
        const std::vector<std::uint8_t> actual = Owners(run.Scene());
        EXPECT_TRUE(actual == expected) << FirstDifference(actual, expected);
    }
}

// Ctrl+Z takes a letter back with the typing position it took: the next letter lands where the
// one taken back was, across Enter too.
TEST_F(SandboxTest, UndoPutsTheTypingPositionBack)
{
    Running run(Sandbox());
    StopTheFlow(run.backend);
    run.backend.SetPointer(platform::PicturePoint{100, 100});
    run.Frames(1);
    const auto type = [&run](const char* text) {
        run.backend.TypeText(text);
        run.Frames(1);
    };
    const auto undo = [&run](int times) {
        run.backend.SetKey(kScanLeftCtrl, true);
        run.backend.TapKey(kScanZ, times);
        run.Frames(1);
        run.backend.SetKey(kScanLeftCtrl, false);
        run.Frames(1);
    };
    type("ab");
    undo(1);
    type("c"); // where b was
    EXPECT_TRUE(Owners(run.Scene()) == OwnersWithLettersAt("ac", {{100, 100}, {130, 100}}))
        << FirstDifference(Owners(run.Scene()), OwnersWithLettersAt("ac", {{100, 100}, {130, 100}}));

    run.backend.TapKey(kScanEnter);
    run.Frames(1);
    type("d"); // the next row: 100, 170
    undo(3);   // d, c and a: back to the row's start the pointer set
    type("e");
    run.backend.TapKey(kScanEnter);
    run.Frames(1);
    type("f");
    const auto expected = OwnersWithLettersAt("ef", {{100, 100}, {100, 170}});
    EXPECT_TRUE(Owners(run.Scene()) == expected) << FirstDifference(Owners(run.Scene()), expected);
}

// The typing position starts anew where the pointer moves to, or where button 0 is clicked (the
// cursor moved by the mouse's motion alone counts as well); Alt+Enter starts no row.
TEST_F(SandboxTest, MovingOrClickingStartsTheTypingAnew)
{
    Running run(Sandbox());
    run.backend.SetPointer(platform::PicturePoint{100, 50});
    run.backend.TypeText("ab");
    run.Frames(1);
    run.backend.SetPointer(platform::PicturePoint{300, 300});
    run.backend.TypeText("c");
    run.Frames(1);
    ExpectLetterAt(run.Scene(), 4, 'c', 300, 300);

    run.backend.SetPointer(std::nullopt);
    run.backend.MoveMouse(-200, -100); // to 100, 200
    run.backend.TypeText("d");
    run.Frames(1);
    ExpectLetterAt(run.Scene(), 5, 'd', 100, 200);

    run.backend.SetMouseButton(true); // pours a mass at 100, 200 (number 6) and starts the typing there
    run.Frames(1);
    run.backend.SetMouseButton(false);
    run.backend.MoveMouse(0, 150); // the typing follows the cursor to 100, 350
    run.Frames(1);
    run.backend.SetKey(kScanLeftAlt, true);
    run.backend.TapKey(kScanEnter);
    run.Frames(1);
    run.backend.SetKey(kScanLeftAlt, false);
    run.backend.TypeText("e");
    run.Frames(1);
    ExpectLetterAt(run.Scene(), 7, 'e', 100, 350);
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
    run.backend.TypeText(std::string(254, '\xA0')); // blank glyphs (no-break space): masses without cells
    run.Frames(1);
    ASSERT_EQ(run.MassCount(), 255);
    EXPECT_EQ(run.LastTextAt(460).substr(run.LastTextAt(460).find("Massen")), "Massen: 255/255");

    const auto cells = std::make_unique<TZellen>(run.Scene().Zellen); // 1.2 MB: not on the stack
    const std::array<TMasse*, 256> masses = run.Scene().Massen;
    run.backend.TypeText("M");
    run.backend.SetMouseButton(true);
    run.Frames(2);
    EXPECT_TRUE(run.Scene().Zellen == *cells);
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
    const std::uint16_t inverted = kTitelfarbe ^ 0x7FFFU;
    for (int k = -4; k <= 4; ++k) {
        EXPECT_EQ(at(320 + k, 240), inverted) << k;
        EXPECT_EQ(at(320, 240 + k), inverted) << k;
    }
    EXPECT_EQ(at(325, 240), kTitelfarbe);
    EXPECT_EQ(at(321, 241), kTitelfarbe);
}

// The sandbox frees the mouse, so that the target reports where the pointer is; the cross and the
// pour are there. Where no pointer is known the relative motion moves the cursor on from it.
TEST_F(SandboxTest, TheCursorIsThePointerWhereItIsKnownAndMovesOnByMotionWhereNot)
{
    Running run(Sandbox());
    EXPECT_FALSE(run.backend.MouseCaptured());
    run.backend.SetPointer(platform::PicturePoint{100, 50});
    run.backend.MoveMouse(400, 400); // motion that came with it does not count beside the pointer
    run.backend.SetMouseButton(true);
    run.Frames(1);
    EXPECT_EQ(run.shell.Communication().MouseX, 100);
    EXPECT_EQ(run.shell.Communication().MouseY, 50);
    EXPECT_EQ(run.Scene().Zelle(100, 50).Besitzer, 2);
    const std::vector<std::uint16_t>& picture = run.backend.PresentedPicture();
    const std::uint16_t pixel = picture[static_cast<std::size_t>(50 * kGridWidth + 100 - 4)];
    EXPECT_NE(pixel, kTitelfarbe); // the cross's left arm, inverted over the poured mass

    run.backend.SetPointer(platform::PicturePoint{500, 400});
    run.Frames(1);
    EXPECT_EQ(run.Scene().Zelle(500, 400).Besitzer, 2);
    run.backend.SetMouseButton(false);

    run.backend.SetPointer(std::nullopt);
    run.backend.MoveMouse(-30, 20);
    run.Frames(1);
    EXPECT_EQ(run.shell.Communication().MouseX, 470);
    EXPECT_EQ(run.shell.Communication().MouseY, 420);
    run.backend.MoveMouse(1000, 1000);
    run.Frames(1);
    EXPECT_EQ(run.shell.Communication().MouseX, 639);
    EXPECT_EQ(run.shell.Communication().MouseY, 479);
}

// The title holds the mouse as it always did and reads its motion alone; the sandbox frees it,
// each time it is shown.
TEST_F(SandboxTest, TheTitleHoldsTheMouseAndTheSandboxFreesIt)
{
    Running run(TShellOptions{.Seed = 5});
    EXPECT_TRUE(run.backend.MouseCaptured());
    run.backend.SetPointer(platform::PicturePoint{10, 10});
    run.backend.MoveMouse(7, -3);
    run.Frames(1);
    EXPECT_EQ(run.shell.Communication().MouseX, 327);
    EXPECT_EQ(run.shell.Communication().MouseY, 237);
    for (const bool sandbox : {true, false, true}) {
        run.Tap(kScanTab);
        EXPECT_EQ(run.backend.MouseCaptured(), !sandbox);
    }
    EXPECT_EQ(run.shell.Communication().MouseX, 10);
}

// Recorded runs rely on it: a button already held when the sandbox opens pours at once, with no
// new press, and a held button goes on pouring into that one mass.
TEST_F(SandboxTest, AButtonHeldThroughTabPoursAsTheSandboxOpens)
{
    Running run(TShellOptions{.Seed = 23});
    run.backend.SetMouseButton(true);
    run.Frames(2);
    run.Tap(kScanTab);
    ASSERT_NE(dynamic_cast<const TSandkasten*>(&run.Scene()), nullptr);
    EXPECT_EQ(run.MassCount(), 2);
    run.Frames(2);
    EXPECT_EQ(run.MassCount(), 2);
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

// The sandbox waits while the title shows, however long and however often: back again, it goes on
// as if it had never been left. The title still starts anew from the seed each time.
TEST_F(SandboxTest, TabKeepsTheSandboxAsItWasLeft)
{
    const auto play = [](Running& run) {
        run.backend.SetPointer(platform::PicturePoint{200, 150});
        run.backend.SetMouseButton(true);
        run.Frames(3);
        run.backend.SetMouseButton(false);
        run.backend.SetPointer(platform::PicturePoint{60, 300});
        run.backend.TypeText("Hallo");
        run.Frames(4);
    };
    Running left(Sandbox());
    Running stayed(Sandbox());
    play(left);
    play(stayed);

    left.backend.TapKey(kScanTab);
    left.Frames(1);
    ASSERT_NE(dynamic_cast<const TMenu1*>(&left.Scene()), nullptr);
    Running title(TShellOptions{.Seed = 11});
    title.Frames(1);
    EXPECT_TRUE(left.Scene().Zellen == title.Scene().Zellen);
    left.Frames(5);
    left.backend.TapKey(kScanTab);
    left.Frames(1);
    left.backend.TapKey(kScanTab, 2); // to the title and back within one frame
    left.Frames(1);
    stayed.Frames(2);

    ASSERT_NE(dynamic_cast<const TSandkasten*>(&left.Scene()), nullptr);
    EXPECT_EQ(left.MassCount(), 7);
    EXPECT_TRUE(left.Scene().Zellen == stayed.Scene().Zellen);
    EXPECT_TRUE(left.backend.PresentedPicture() == stayed.backend.PresentedPicture());
}

// What the user's masses are, for comparing two states: number, kind, reservoir, cells, colour.
std::vector<std::array<int, 6>> MassValues(const TMasseEngine& scene)
{
    std::vector<std::array<int, 6>> values;
    for (const TMasse* masse : scene.Massen) {
        if (masse == nullptr || masse->Grundmasse() == nullptr)
            continue;
        const TGrundMasse& m = *masse->Grundmasse();
        values.push_back({m.Nummer, m.Formmatrix() != nullptr, m.Vorrat, m.Zellenzahl, m.Rot * 65536 + m.Gruen * 256 + m.Blau,
                          m.Bereich.Left * 1000 + m.Bereich.Bottom});
    }
    return values;
}

// Ctrl+Z takes back one action after the other, each with the flow since, to exactly the grid
// and masses it found; Ctrl+Y and Ctrl+Shift+Z bring them again up to where the undoing began.
TEST_F(SandboxTest, UndoGoesBackToTheStateBeforeEachActionAndRedoForwardAgain)
{
    struct Action {
        const char* Name;
        void (*Do)(Running&);
    };
    const Action actions[] = {
        {"a pour stroke over two frames",
         [](Running& r) {
             r.backend.SetPointer(platform::PicturePoint{200, 200});
             r.backend.SetMouseButton(true);
             r.Frames(1);
             r.backend.SetPointer(platform::PicturePoint{260, 230});
             r.Frames(1);
             r.backend.SetMouseButton(false);
         }},
        {"a letter", [](Running& r) { r.backend.TypeText("A"); }},
        {"another", [](Running& r) { r.backend.TypeText("B"); }},
        {"Backspace", [](Running& r) { r.backend.TapKey(kScanBackspace); }},
        {"a letter elsewhere",
         [](Running& r) {
             r.backend.SetPointer(platform::PicturePoint{400, 100});
             r.backend.TypeText("Z");
         }},
        {"Delete", [](Running& r) { r.backend.TapKey(kScanDelete); }},
        {"a letter after Delete", [](Running& r) { r.backend.TypeText("Q"); }},
    };
    Running run(Sandbox());
    std::vector<std::unique_ptr<TZellen>> grids; // before each action, then where the undoing begins
    std::vector<std::vector<std::array<int, 6>>> masses;
    for (const Action& action : actions) {
        run.Frames(3); // the masses flow between the actions
        grids.push_back(std::make_unique<TZellen>(run.Scene().Zellen));
        masses.push_back(MassValues(run.Scene()));
        action.Do(run);
        run.Frames(1);
    }
    run.Frames(3);
    run.backend.TapKey(kScanPause); // the flow stands, so that each state can be compared as it is
    run.Frames(1);
    grids.push_back(std::make_unique<TZellen>(run.Scene().Zellen));
    masses.push_back(MassValues(run.Scene()));

    const auto check = [&](std::size_t k) {
        EXPECT_TRUE(run.Scene().Zellen == *grids[k]) << "state " << k;
        EXPECT_EQ(MassValues(run.Scene()), masses[k]) << "state " << k;
    };
    run.backend.SetKey(kScanLeftCtrl, true);
    for (std::size_t k = std::size(actions); k-- > 0;) {
        SCOPED_TRACE(std::string("undo ") + actions[k].Name);
        run.backend.TapKey(kScanZ);
        run.Frames(1);
        check(k);
    }
    run.backend.TapKey(kScanZ); // nothing more to take back
    run.Frames(1);
    check(0);

    for (std::size_t k = 1; k < grids.size(); ++k) {
        SCOPED_TRACE(std::string("redo ") + actions[k - 1].Name);
        const bool shift = k % 2 == 0;
        run.backend.SetKey(kScanLeftShift, shift);
        run.backend.TapKey(shift ? kScanZ : kScanY);
        run.Frames(1);
        check(k);
    }
    run.backend.SetKey(kScanLeftShift, false);
    run.backend.TapKey(kScanY); // nothing more to do again
    run.Frames(1);
    check(grids.size() - 1);

    // Two back and a new action: what was taken back cannot come again.
    run.backend.TapKey(kScanZ, 2);
    run.Frames(1);
    check(grids.size() - 3);
    run.backend.SetKey(kScanLeftCtrl, false);
    run.backend.TypeText("N");
    run.Frames(1);
    const auto typed = std::make_unique<TZellen>(run.Scene().Zellen); // 1.2 MB: not on the stack
    run.backend.SetKey(kScanLeftCtrl, true);
    run.backend.TapKey(kScanY);
    run.Frames(1);
    EXPECT_TRUE(run.Scene().Zellen == *typed);

    // Without Ctrl, Z and Y take nothing back.
    run.backend.SetKey(kScanLeftCtrl, false);
    run.Frames(1);
    const auto released = std::make_unique<TZellen>(run.Scene().Zellen); // 1.2 MB: not on the stack
    run.backend.TapKey(kScanZ);
    run.Frames(1);
    EXPECT_TRUE(run.Scene().Zellen == *released);
}

// A chord whose modifier is let go before the poll that brings the other key (as a quick
// Ctrl+Z often is: Ctrl down seen in one frame, Z down, Ctrl up and Z up before the next) is
// still the chord.
TEST_F(SandboxTest, CtrlLetGoBeforeThePollThatBringsZStillUndoes)
{
    Running run(Sandbox());
    run.backend.TypeText("A");
    run.Frames(1);
    ASSERT_EQ(run.MassCount(), 2);
    run.backend.SetKey(kScanLeftCtrl, true);
    run.Frames(1);
    run.backend.TapKey(kScanZ);
    run.backend.SetKey(kScanLeftCtrl, false);
    run.Frames(1);
    EXPECT_EQ(run.MassCount(), 1);

    // Some frames later Ctrl is long gone: Z alone types its letter.
    run.Frames(1);
    run.backend.TypeText("z");
    run.backend.TapKey(kScanZ);
    run.Frames(1);
    EXPECT_EQ(run.MassCount(), 2);
}

TEST_F(SandboxTest, UndoReachesBackThirtyTwoActions)
{
    Running run(Sandbox());
    run.backend.TapKey(kScanPause);
    run.Frames(1);
    run.backend.SetPointer(platform::PicturePoint{40, 40});
    run.backend.TypeText(std::string(40, '\xA0')); // forty actions: letters without cells
    run.Frames(1);
    ASSERT_EQ(run.MassCount(), 41);
    run.backend.SetKey(kScanRightCtrl, true);
    run.backend.TapKey(kScanZ, 40);
    run.Frames(1);
    EXPECT_EQ(run.MassCount(), 9); // the oldest eight stay
    run.backend.TapKey(kScanY, 40);
    run.Frames(1);
    EXPECT_EQ(run.MassCount(), 41);
}

// Pause (or F5) stops the flow and starts it again; while it stands, pouring and dropping still
// work and each F6 steps it once, one step a frame.
TEST_F(SandboxTest, PauseStopsTheFlowAndF6StepsItOnce)
{
    Running paused(Sandbox());
    Running flowing(Sandbox());
    for (Running* run : {&paused, &flowing}) {
        run->backend.SetPointer(platform::PicturePoint{100, 100});
        run->backend.TypeText("Hallo");
        run->Frames(1);
    }
    paused.backend.TapKey(kScanPause);
    paused.Frames(1);
    EXPECT_NE(paused.LastTextAt(460).find("Massen: 6/255   Angehalten"), std::string::npos) << paused.LastTextAt(460);
    const auto standing = std::make_unique<TZellen>(paused.Scene().Zellen); // 1.2 MB: not on the stack
    const std::vector<std::uint16_t> picture = paused.backend.PresentedPicture();
    paused.Frames(4);
    EXPECT_TRUE(paused.Scene().Zellen == *standing);
    EXPECT_TRUE(paused.backend.PresentedPicture() == picture); // the masses are drawn as they stand

    paused.backend.TapKey(kScanF6, 2);
    paused.Frames(1);
    flowing.Frames(1);
    EXPECT_TRUE(paused.Scene().Zellen == flowing.Scene().Zellen);
    paused.Frames(3); // the second step in the next frame, then none
    flowing.Frames(1);
    EXPECT_TRUE(paused.Scene().Zellen == flowing.Scene().Zellen);

    // Pouring and dropping while the flow stands: the cells are claimed, nothing flows.
    paused.backend.SetPointer(platform::PicturePoint{400, 300});
    paused.backend.SetMouseButton(true);
    paused.Frames(1);
    paused.backend.SetMouseButton(false);
    EXPECT_EQ(paused.Owned(7), 113); // the cells within 6 of the cursor
    paused.backend.TypeText("W");
    paused.Frames(2);
    ASSERT_EQ(paused.MassCount(), 8);
    const int letterCells = paused.Owned(8);
    EXPECT_GT(letterCells, 100);

    paused.backend.TapKey(kScanF5);
    paused.backend.TapKey(kScanF6); // a step while the flow runs does nothing more
    paused.Frames(1);
    EXPECT_EQ(paused.LastTextAt(460).find("Angehalten"), std::string::npos);
    EXPECT_NE(paused.Owned(8), letterCells);
}

// The typewriter types every character: Space (its key and the space it types) moves the typing
// position on and never stops the flow, and '.' drops its letter.
TEST_F(SandboxTest, ASpaceTypedMovesOnAndNeverPauses)
{
    Running run(Sandbox());
    const auto& sandbox = dynamic_cast<const TSandkasten&>(run.Scene());
    run.backend.SetPointer(platform::PicturePoint{100, 100});
    run.backend.TapKey(kScanSpace);
    run.backend.TypeText("a b");
    run.Frames(1);
    EXPECT_EQ(run.MassCount(), 3);
    EXPECT_FALSE(sandbox.Angehalten());
    EXPECT_EQ(run.LastTextAt(460).find("Angehalten"), std::string::npos);

    // While the flow stands a space neither starts it nor drops anything: the second c stands two
    // letters' width right of the first.
    run.backend.TapKey(kScanPause);
    run.Frames(1);
    run.backend.SetPointer(platform::PicturePoint{100, 250});
    run.backend.TapKey(kScanSpace);
    run.backend.TypeText("c c");
    run.Frames(1);
    ASSERT_EQ(run.MassCount(), 5);
    EXPECT_TRUE(sandbox.Angehalten());
    EXPECT_EQ(run.Scene().Massen[5]->Bereich.Left - run.Scene().Massen[4]->Bereich.Left, 2 * kTitelBuchstabenAbstand);

    run.backend.TypeText(".");
    run.Frames(1);
    EXPECT_EQ(run.MassCount(), 6);
    EXPECT_TRUE(sandbox.Angehalten());
}

// [ and ] and the wheel set the pour's radius from 1 to 30; the pour and the mark follow it.
TEST_F(SandboxTest, TheBrushRadiusRunsFromOneToThirtyAndShowsAroundTheCross)
{
    Running run(Sandbox());
    const auto radius = [&run] { return dynamic_cast<const TSandkasten&>(run.Scene()).Giessradius(); };
    run.backend.TapKey(kScanF5); // the poured cells are counted as they were claimed
    run.Frames(1);
    EXPECT_EQ(radius(), 6);
    struct Case {
        std::string Typed;
        int Wheel;
        int Radius;
        int Cells; // a pour's cells: the grid points within the radius
    };
    const Case cases[] = {
        {"[[[[[[[[[[", 0, 1, 5},  {"]", 0, 2, 13},   {"", 40, 30, 2821},
        {"]]", 0, 30, 2821},      {"", -100, 1, 5},   {"]]]", 0, 4, 49},
        {"", -1, 3, 29},
    };
    int nummer = 2;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.Typed + " " + std::to_string(test.Wheel));
        run.backend.TypeText(test.Typed);
        run.backend.TurnWheel(test.Wheel);
        run.Frames(1);
        EXPECT_EQ(radius(), test.Radius);
        EXPECT_EQ(run.MassCount(), nummer - 1); // the keys drop no letter
        run.backend.SetPointer(platform::PicturePoint{100 + 70 * (nummer - 2), 240});
        run.backend.SetMouseButton(true);
        run.Frames(1);
        run.backend.SetMouseButton(false);
        run.Frames(1);
        EXPECT_EQ(run.Owned(nummer), test.Cells);
        ++nummer;
    }

    run.backend.TypeText("]]]]]]]"); // to 10
    run.backend.SetPointer(platform::PicturePoint{320, 100});
    run.Frames(1);
    const std::vector<std::uint16_t>& picture = run.backend.PresentedPicture();
    const auto at = [&](int x, int y) { return picture[static_cast<std::size_t>(y * kGridWidth + x)]; };
    const std::uint16_t inverted = kTitelfarbe ^ 0x7FFFU;
    for (const auto& [dx, dy] : {std::pair{10, 0}, {-10, 0}, {0, 10}, {0, -10}, {6, 8}, {-8, -6}})
        EXPECT_EQ(at(320 + dx, 100 + dy), inverted) << dx << "," << dy;
    for (const auto& [dx, dy] : {std::pair{9, 0}, {11, 0}, {5, 5}, {0, 11}, {8, 8}})
        EXPECT_EQ(at(320 + dx, 100 + dy), kTitelfarbe) << dx << "," << dy;
}

TEST_F(SandboxTest, NoKeyButTabDoesAnythingNewInTheTitle)
{
    Running played(TShellOptions{.Seed = 8});
    Running idle(TShellOptions{.Seed = 8});
    for (int frame = 0; frame < 6; ++frame) {
        played.backend.SetMouseButton(frame % 2 == 0);
        played.backend.MoveMouse(17, -9);
        played.backend.SetPointer(platform::PicturePoint{frame * 50, frame * 40});
        played.backend.TurnWheel(frame - 3);
        played.backend.TapKey(kScanSpace);
        played.backend.TapKey(kScanPause);
        played.backend.TapKey(kScanF6);
        played.backend.SetKey(kScanLeftCtrl, frame % 2 == 0);
        played.backend.TapKey(kScanZ);
        played.backend.TapKey(kScanEnter);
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
