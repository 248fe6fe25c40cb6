// The sandbox's tools, driven through the headless backend as the program runs them: the palette
// (its strip and F2), the eraser (the right button) and taking one mass away (the middle button,
// Alt with button 0), each with its step in the history.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ShellFixture.h"
#include "world/engine/ScanCodes.h"
#include "world/masses/MassenWerte.h"
#include "world/scene/Palette.h"
#include "world/scene/Sandkasten.h"

namespace {

constexpr int kRight = 1;
constexpr int kMiddle = 2;

class SandboxToolsTest : public GlyphsLoadedTest {
protected:
    struct Running {
        platform::HeadlessBackend backend;
        platform::DxAdapter platform{backend};
        TShell shell;
        explicit Running(std::uint32_t seed = 11) : shell(platform, TShellOptions{.Seed = seed, .Sandbox = true})
        {
            platform.SetDrawText(false);
            shell.InitAll();
        }
        TMasseEngine& Scene() { return const_cast<TMasseEngine&>(shell.Scene()); }
        const TSandkasten& Sandbox() { return dynamic_cast<const TSandkasten&>(shell.Scene()); }
        void Frames(int count)
        {
            for (int k = 0; k < count; ++k)
                shell.Frame();
        }
        void At(int x, int y) { backend.SetPointer(platform::PicturePoint{x, y}); }
        // A stroke of a button, one frame a point, the button let go after it.
        void Stroke(int button, const std::vector<TPunkt>& path)
        {
            backend.SetMouseButton(true, button);
            for (const TPunkt point : path) {
                At(point.X, point.Y);
                Frames(1);
            }
            backend.SetMouseButton(false, button);
            Frames(1);
        }
        void Undo()
        {
            backend.SetKey(kScanLeftCtrl, true);
            backend.TapKey(kScanZ);
            Frames(1);
            backend.SetKey(kScanLeftCtrl, false);
            Frames(1);
        }
        int MassCount()
        {
            return static_cast<int>(std::count_if(Scene().Massen.begin(), Scene().Massen.end(), [](const TMasse* m) { return m != nullptr; }));
        }
    };

    // The flow stands from the next frame on: what a tool does stays exactly as it did it.
    static void StopTheFlow(Running& run)
    {
        run.backend.TapKey(kScanPause);
        run.Frames(1);
    }
};

// Every value of a soft mass, for comparing two states of it.
struct Values {
    TBereich Bereich;
    TMassenWerte Werte;
    const TForm* Form;
    friend bool operator==(const Values&, const Values&) = default;
};

Values ValuesOf(const TGrundMasse& m)
{
    return {m.Bereich, m.Werte(), m.Formmatrix()};
}

// The user's masses by number (the border and free numbers: none).
std::vector<std::optional<Values>> MassValues(const TMasseEngine& scene)
{
    std::vector<std::optional<Values>> values(256);
    for (std::size_t n = 0; n < 256; ++n)
        if (scene.Massen[n] != nullptr && scene.Massen[n]->Grundmasse() != nullptr)
            values[n] = ValuesOf(*scene.Massen[n]->Grundmasse());
    return values;
}

// The cells under the brush's stroke, worked out from what a stroke is: the brush's disc at the
// first point, then from each frame's point to the next one disc every half radius (rounded down,
// at least one cell), the last at the new point. A stroke that went on from the frame before
// (withStart false) took its first point's disc in that frame.
std::vector<bool> UnderStroke(const std::vector<TPunkt>& path, int radius, bool withStart = true)
{
    std::vector<bool> under(kGridCells);
    const auto disc = [&](int cx, int cy) {
        for (int y = cy - radius; y <= cy + radius; ++y)
            for (int x = cx - radius; x <= cx + radius; ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius && x >= 0 && x < kGridWidth && y >= 0 &&
                    y < kGridHeight)
                    under[static_cast<std::size_t>(y * kGridWidth + x)] = true;
    };
    if (withStart)
        disc(path[0].X, path[0].Y);
    const int apart = std::max(1, radius / 2);
    for (std::size_t k = 1; k < path.size(); ++k) {
        const int dx = path[k].X - path[k - 1].X;
        const int dy = path[k].Y - path[k - 1].Y;
        const int discs = std::max(1, (std::max(std::abs(dx), std::abs(dy)) + apart - 1) / apart);
        for (int step = 1; step <= discs; ++step)
            disc(path[k - 1].X + dx * step / discs, path[k - 1].Y + dy * step / discs);
    }
    return under;
}

// With the flow stopped, an erasing stroke frees exactly the user's cells under it; every other
// cell and every value of the masses stays, but for the count of cells each lost; a mass left
// with none is freed; the stroke is one step of the history, and a stroke that took nothing none.
TEST_F(SandboxToolsTest, WithTheFlowStoppedTheEraserTakesExactlyTheCellsUnderItsStroke)
{
    struct Case {
        const char* Name;
        std::vector<std::vector<TPunkt>> Pours; // strokes of button 0, brush 6
        std::string BrushKeys;                  // typed before erasing
        int Radius;
        std::vector<TPunkt> Erase;
        int MassesFreed;
    };
    const Case cases[] = {
        {"across one mass", {{{100, 100}, {200, 100}}}, "", 6, {{150, 80}, {150, 120}}, 0},
        {"across two over frames", {{{100, 100}, {200, 100}}, {{100, 140}, {200, 140}}}, "", 6,
         {{120, 80}, {125, 110}, {118, 160}}, 0},
        {"over empty cells", {{{100, 100}, {200, 100}}}, "", 6, {{400, 400}, {450, 420}}, 0},
        {"over the border", {{{10, 200}, {10, 260}}}, "[", 5, {{3, 150}, {0, 300}, {0, 479}}, 0},
        {"a mass erased whole", {{{300, 300}}, {{100, 100}, {200, 100}}}, "]]]]", 10, {{300, 300}}, 1},
        {"two masses whole and one cut", {{{300, 300}}, {{330, 300}}, {{100, 100}, {200, 100}}}, "]]]]", 10,
         {{300, 300}, {330, 302}, {150, 100}}, 2},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.Name);
        Running run;
        StopTheFlow(run);
        for (const auto& pour : test.Pours)
            run.Stroke(0, pour);
        run.backend.TypeText(test.BrushKeys);
        run.Frames(1);
        ASSERT_EQ(run.Sandbox().Giessradius(), test.Radius);

        const TZellen before = run.Scene().Zellen;
        const std::vector<std::optional<Values>> valuesBefore = MassValues(run.Scene());
        const int massesBefore = run.MassCount();
        run.Stroke(kRight, test.Erase);

        const std::vector<bool> under = UnderStroke(test.Erase, test.Radius);
        std::vector<int> taken(256);
        int cellsTaken = 0;
        for (std::size_t i = 0; i < before.size(); ++i) {
            const bool users = valuesBefore[before[i].Besitzer].has_value();
            const TZelle expected = under[i] && users ? TZelle{0, 0} : before[i];
            ASSERT_EQ(run.Scene().Zellen[i], expected) << "cell " << i % kGridWidth << "," << i / kGridWidth;
            if (under[i] && users) {
                ++taken[before[i].Besitzer];
                ++cellsTaken;
            }
        }
        EXPECT_EQ(cellsTaken > 0, std::string(test.Name) != "over empty cells");
        const std::vector<std::optional<Values>> valuesAfter = MassValues(run.Scene());
        for (std::size_t n = 0; n < 256; ++n) {
            if (!valuesBefore[n])
                continue;
            const bool lostEveryCell = std::none_of(run.Scene().Zellen.begin(), run.Scene().Zellen.end(),
                                                    [n](const TZelle& z) { return z.Besitzer == n; });
            if (lostEveryCell) {
                EXPECT_FALSE(valuesAfter[n].has_value()) << "mass " << n << " has no cell and is still there";
                continue;
            }
            ASSERT_TRUE(valuesAfter[n].has_value()) << "mass " << n;
            Values expected = *valuesBefore[n];
            expected.Werte.Zellenzahl -= taken[n];
            EXPECT_EQ(*valuesAfter[n], expected) << "mass " << n;
        }
        EXPECT_EQ(run.MassCount(), massesBefore - test.MassesFreed);

        run.Undo();
        if (cellsTaken > 0) {
            EXPECT_TRUE(run.Scene().Zellen == before);
            EXPECT_TRUE(MassValues(run.Scene()) == valuesBefore);
        } else {
            EXPECT_FALSE(run.Scene().Zellen == before) << "an empty stroke took a step of the history";
        }
    }
}

// What the user's masses hold: the heights of their cells and their reservoirs.
std::int64_t Held(const TMasseEngine& scene)
{
    std::int64_t held = 0;
    for (const TZelle& zelle : scene.Zellen)
        if (scene.Massen[zelle.Besitzer] != nullptr && scene.Massen[zelle.Besitzer]->Grundmasse() != nullptr)
            held += zelle.Hoehe;
    for (const TMasse* masse : scene.Massen)
        if (masse != nullptr && masse->Grundmasse() != nullptr)
            held += masse->Grundmasse()->Vorrat;
    return held;
}

// With the flow running, the masses keep what they hold (heights and reservoirs) through every
// frame of erasing, less the heights under the brush and the reservoirs of the masses erased whole.
TEST_F(SandboxToolsTest, WhileTheMassesFlowTheEraserTakesOnlyWhatItErases)
{
    Running run(5);
    std::mt19937 random(1234);
    std::uniform_int_distribution<int> x(20, 619);
    std::uniform_int_distribution<int> y(20, 459);
    run.Stroke(0, {{40, 40}}); // a small mass the last stroke erases whole
    for (int pour = 0; pour < 40; ++pour)
        run.Stroke(0, {{x(random), y(random)}, {x(random), y(random)}});
    run.Frames(20);
    run.backend.TypeText("]]]]]]");
    run.Frames(1);
    ASSERT_EQ(run.Sandbox().Giessradius(), 12);

    int freed = 0;
    for (int stroke = 0; stroke <= 12; ++stroke) {
        std::vector<TPunkt> path;
        for (int point = 0; point < 4; ++point)
            path.push_back({x(random), y(random)});
        if (stroke == 12)
            path = {{25, 25}, {55, 25}, {55, 55}, {25, 55}, {40, 40}};
        run.backend.SetMouseButton(true, kRight);
        for (std::size_t k = 0; k < path.size(); ++k) {
            const std::vector<bool> under = k == 0 ? UnderStroke({path[0]}, 12) : UnderStroke({path[k - 1], path[k]}, 12, false);
            const TMasseEngine& scene = run.Scene();
            std::int64_t erased = 0;
            for (std::size_t i = 0; i < scene.Zellen.size(); ++i)
                if (under[i] && scene.Massen[scene.Zellen[i].Besitzer] != nullptr &&
                    scene.Massen[scene.Zellen[i].Besitzer]->Grundmasse() != nullptr)
                    erased += scene.Zellen[i].Hoehe;
            const std::vector<std::optional<Values>> valuesBefore = MassValues(scene);
            const std::int64_t before = Held(scene);
            run.At(path[k].X, path[k].Y);
            run.Frames(1);
            const std::vector<std::optional<Values>> valuesAfter = MassValues(scene);
            for (std::size_t n = 0; n < 256; ++n) {
                if (valuesBefore[n] && !valuesAfter[n]) {
                    erased += valuesBefore[n]->Werte.Vorrat;
                    ++freed;
                }
            }
            ASSERT_EQ(Held(scene), before - erased) << "stroke " << stroke << ", point " << k;
        }
        run.backend.SetMouseButton(false, kRight);
        run.Frames(2);
    }
    EXPECT_GT(freed, 0) << "no stroke erased a mass whole: the case is not covered";
}

// The middle button, or Alt with button 0, takes the mass under the cursor away and no other;
// nothing is poured; one undo brings it back exactly.
TEST_F(SandboxToolsTest, PickingAMassTakesThatOneAwayAndUndoBringsItBack)
{
    struct Case {
        const char* Name;
        bool Alt;
        int Button;
    };
    for (const Case test : {Case{"the middle button", false, kMiddle}, Case{"Alt and button 0", true, 0}}) {
        SCOPED_TRACE(test.Name);
        Running run;
        run.Stroke(0, {{100, 100}, {200, 100}});
        run.Stroke(0, {{100, 200}, {200, 200}});
        run.Stroke(0, {{100, 300}, {200, 300}});
        run.Frames(5);
        StopTheFlow(run);
        const TZellen before = run.Scene().Zellen;
        const std::vector<std::optional<Values>> valuesBefore = MassValues(run.Scene());
        const std::uint8_t picked = before[static_cast<std::size_t>(TMasseEngine::Index(150, 200))].Besitzer;
        ASSERT_NE(picked, 0);
        ASSERT_TRUE(valuesBefore[picked].has_value());

        run.backend.SetKey(kScanLeftAlt, test.Alt);
        run.Stroke(test.Button, {{150, 200}, {160, 260}});
        run.backend.SetKey(kScanLeftAlt, false);
        run.Frames(1);

        std::vector<std::optional<Values>> expected = valuesBefore;
        expected[picked].reset();
        EXPECT_TRUE(MassValues(run.Scene()) == expected);
        for (std::size_t i = 0; i < before.size(); ++i)
            ASSERT_EQ(run.Scene().Zellen[i], (before[i].Besitzer == picked ? TZelle{0, 0} : before[i]));

        run.Undo();
        EXPECT_TRUE(run.Scene().Zellen == before);
        EXPECT_TRUE(MassValues(run.Scene()) == valuesBefore);
    }
}

// Undo brings back every value of every mass, not only those a pour or a letter sets: each mass
// is given values that no action of the user's makes, each one different from the others and
// from what a new mass of its kind starts with, and after an action and its undo all are there
// again, each in its own place.
TEST_F(SandboxToolsTest, UndoBringsBackEveryValueOfEachMass)
{
    Running run;
    StopTheFlow(run);
    run.Stroke(0, {{200, 200}});
    run.backend.TypeText("A");
    run.Frames(1);
    int given = 0;
    for (TMasse* masse : run.Scene().Massen) {
        if (masse == nullptr || masse->Grundmasse() == nullptr)
            continue;
        const auto k = static_cast<std::uint8_t>(given++);
        const_cast<TGrundMasse&>(*masse->Grundmasse()).Werte() = TMassenWerte{
            .Vorrat = 70001 + k, .Zellenzahl = static_cast<std::uint16_t>(7002 + k),
            .Rot = static_cast<std::uint8_t>(11 + k), .Gruen = static_cast<std::uint8_t>(21 + k),
            .Blau = static_cast<std::uint8_t>(31 + k), .FlussLinks = static_cast<std::uint8_t>(1 + k),
            .FlussRechts = static_cast<std::uint8_t>(2 + k), .FlussOben = static_cast<std::uint8_t>(5 + k),
            .FlussUnten = static_cast<std::uint8_t>(6 + k), .Wachsschwelle = static_cast<std::uint16_t>(7003 + k),
            .Sterbeschwelle = static_cast<std::uint16_t>(7004 + k), .Abgabe = -70005 - k};
    }
    ASSERT_EQ(given, 2); // the poured mass and the letter
    const std::vector<std::optional<Values>> valuesBefore = MassValues(run.Scene());

    run.backend.TypeText("B");
    run.Frames(1);
    ASSERT_EQ(run.MassCount(), 4);
    run.Undo();

    EXPECT_EQ(run.MassCount(), 3);
    const std::vector<std::optional<Values>> valuesAfter = MassValues(run.Scene());
    for (std::size_t n = 0; n < valuesBefore.size(); ++n) {
        ASSERT_EQ(valuesAfter[n].has_value(), valuesBefore[n].has_value()) << "mass " << n;
        if (valuesAfter[n]) {
            EXPECT_TRUE(*valuesAfter[n] == *valuesBefore[n]) << "mass " << n;
        }
    }
}

TEST_F(SandboxToolsTest, PickingTheBorderOrAFreeCellDoesNothing)
{
    Running run;
    run.Stroke(0, {{100, 100}});
    StopTheFlow(run);
    const TZellen before = run.Scene().Zellen;
    run.Stroke(kMiddle, {{0, 200}});
    run.Stroke(kMiddle, {{400, 400}});
    EXPECT_EQ(run.MassCount(), 2);
    EXPECT_TRUE(run.Scene().Zellen == before);
    run.Undo(); // the pour, not a pick that did nothing
    EXPECT_EQ(run.MassCount(), 1);
}

// A colour chosen (by its swatch or by F2) is the next pour's and letter's: their pixels are
// exactly those of the same masses made in a random colour and then given it.
TEST_F(SandboxToolsTest, AChosenColourGivesTheNextPourAndLetterExactlyThatColour)
{
    struct Case {
        const char* Name;
        void (*Choose)(Running&);
        int Choice;
    };
    const Case cases[] = {
        {"a click on the third swatch",
         [](Running& r) { r.Stroke(0, {{kStreifenLinks + 3, kStreifenOben + 3 * kFeldAbstand + 15}}); }, 3},
        {"F2 five times", [](Running& r) { r.backend.TapKey(kScanF2, 5); r.Frames(1); }, 5},
        {"Shift+F2 once: the last colour",
         [](Running& r) {
             r.backend.SetKey(kScanLeftShift, true);
             r.backend.TapKey(kScanF2);
             r.Frames(1);
             r.backend.SetKey(kScanLeftShift, false);
             r.Frames(1);
         },
         12},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.Name);
        Running chosen;
        Running random;
        for (Running* run : {&chosen, &random}) {
            StopTheFlow(*run);
            if (run == &chosen)
                test.Choose(*run);
            else
                run->Frames(1);
        }
        ASSERT_EQ(chosen.Sandbox().Farbwahl(), test.Choice);
        ASSERT_EQ(chosen.MassCount(), 1) << "the click on the strip poured";
        for (Running* run : {&chosen, &random}) {
            run->Stroke(0, {{200, 200}, {260, 230}});
            run->At(300, 100);
            run->backend.TypeText("W");
            run->Frames(1);
            run->At(600, 470); // the cursor mark away from the masses
            run->Frames(1);
        }
        const TFarbe farbe = *Farbe(test.Choice);
        for (const int nummer : {2, 3}) {
            TGrundMasse& m = const_cast<TGrundMasse&>(*random.Scene().Massen[nummer]->Grundmasse());
            const TGrundMasse& c = *chosen.Scene().Massen[nummer]->Grundmasse();
            EXPECT_EQ((std::array<int, 3>{c.Rot, c.Gruen, c.Blau}), (std::array<int, 3>{farbe.Rot, farbe.Gruen, farbe.Blau}));
            EXPECT_NE((std::array<int, 3>{m.Rot, m.Gruen, m.Blau}), (std::array<int, 3>{farbe.Rot, farbe.Gruen, farbe.Blau}));
            m.Rot = farbe.Rot;
            m.Gruen = farbe.Gruen;
            m.Blau = farbe.Blau;
        }
        chosen.Frames(1);
        random.Frames(1);
        EXPECT_TRUE(chosen.Scene().Zellen == random.Scene().Zellen);
        EXPECT_TRUE(chosen.backend.PresentedPicture() == random.backend.PresentedPicture());
    }
}

TEST_F(SandboxToolsTest, F2CyclesThroughEveryColourBackToRandom)
{
    Running run;
    EXPECT_EQ(run.Sandbox().Farbwahl(), kZufallsfarbe);
    for (int k = 1; k <= kFarbwahlen; ++k) {
        run.backend.TapKey(kScanF2);
        run.Frames(1);
        EXPECT_EQ(run.Sandbox().Farbwahl(), k % kFarbwahlen);
    }
    run.backend.TapKey(kScanF2, 2 * kFarbwahlen + 1);
    run.Frames(1);
    EXPECT_EQ(run.Sandbox().Farbwahl(), 1);
}

} // namespace
