// Whole runs of many masses on one grid: the conservation law of the step, the owners of the
// cells, and a pinned golden run.

#include <array>
#include <cmath>

#include "MassFixture.h"
#include "world/masses/Schattierungen.h"
#include "runtime/Random.h"

namespace {

// Every shape, position and rule in these tests comes from a seeded TRandom, so a failing seed can
// be replayed. The order of the draws is part of the setup.
class MassSimulationTest : public MassFixture {
protected:
    // Runs once, before the first test of the suite. The table shades the drawn pixels, so
    // GoldenRun's picture hash depends on it.
    static void SetUpTestSuite() { InitialisiereSchattierung(); }

    // Sum of the heights of each owner's cells, by owner number.
    std::array<std::int64_t, 256> HeightsByOwner() const
    {
        // Slot 0 gathers the free cells. The sums need 64 bits: 32769 cells of height 65535
        // already pass the 32-bit signed maximum.
        std::array<std::int64_t, 256> sums{};
        for (const TZelle& cell : engine->Zellen)
            sums[cell.Besitzer] += cell.Hoehe;
        return sums;
    }

    void Frame()
    {
        // Repainting first means that, after a frame, the picture holds only what this one step
        // drew.
        FillPicture(10714);
        engine->Step();
    }

    // Takes four draws, in the order cx, cy, rx, ry; changing their number or order shifts
    // everything drawn later from the same generator.
    static TForm Blob(TRandom& zufall)
    {
        // A filled ellipse with a rectangular bite, somewhere in the 60 x 60 matrix.
        TForm form{};
        const int cx = 10 + static_cast<int>(zufall.Random(40));
        const int cy = 10 + static_cast<int>(zufall.Random(40));
        // Starting at 3 keeps the divisions below away from zero.
        const int rx = 3 + static_cast<int>(zufall.Random(20));
        const int ry = 3 + static_cast<int>(zufall.Random(20));
        for (int c = 0; c < kFormSize; ++c)
            for (int r = 0; r < kFormSize; ++r) {
                const double dx = double(c - cx) / rx, dy = double(r - cy) / ry;
                // Integer division sets the size of the bite: with cx = 30 and rx = 10 it covers
                // columns 31 to 34, with rx = 3 no column at all. The centre cell is never bitten.
                const bool bite = c > cx && r > cy && c < cx + rx / 2 && r < cy + ry / 2;
                // Parts of the ellipse beyond the matrix are cut off by the loop bounds. Cells lie
                // column after column, so column 2, row 5 is index 125.
                if (dx * dx + dy * dy <= 1.0 && !bite)
                    form[static_cast<std::size_t>(c * kFormSize + r)] = 1;
            }
        return form;
    }
};

TEST_F(MassSimulationTest, EveryStepKeepsEachMassesHeightPlusReservoir)
{
    for (std::uint64_t seed = 1; seed <= 10; ++seed) {
        auto fresh = std::make_unique<TTestEngine>(communication);
        // The previous engine now sits in fresh and dies at the end of this pass, so no masses
        // carry over between seeds.
        std::swap(engine, fresh);
        TRandom zufall(seed);
        // With the border in place no step can fail; a failed step may leave its mass changed.
        NeueMasse<TRandMasse>(communication, *engine);
        std::vector<std::unique_ptr<TForm>> forms;
        std::vector<TGrundMasse*> masses;
        for (int i = 0; i < 8; ++i) {
            forms.push_back(std::make_unique<TForm>(Blob(zufall)));
            // Separate statements fix the order of the draws; inside the call below, C++ would
            // leave the order of the arguments open.
            const int x = 20 + static_cast<int>(zufall.Random(560));
            const int y = 20 + static_cast<int>(zufall.Random(400));
            auto& masse = NeueMasse<TFormMatrixMasse>(communication, *engine, x, y, *forms.back(), zufall);
            masses.push_back(&masse);
        }
        // Plain masses: a rectangle each, claimed by hand, with their own rules.
        for (int i = 0; i < 4; ++i) {
            auto& masse = NeueMasse<TGrundMasse>(communication, *engine);
            const int x0 = 30 + static_cast<int>(zufall.Random(540));
            const int y0 = 30 + static_cast<int>(zufall.Random(380));
            const int w = 2 + static_cast<int>(zufall.Random(30));
            const int h = 2 + static_cast<int>(zufall.Random(30));
            masse.Bereich = TBereich{x0, y0, x0 + w - 1, y0 + h - 1};
            // Only free cells are claimed, so the border and earlier masses lose nothing, and a
            // rectangle may end up with holes.
            for (int x = x0; x < x0 + w; ++x)
                for (int y = y0; y < y0 + h; ++y)
                    if (Cell(x, y).Besitzer == 0)
                        Own(masse, x, y, static_cast<std::uint16_t>(zufall.Random(3000)));
            // Counts the whole rectangle even if some cells were taken. It must not be 0, or the
            // step would skip the mass; w and h are at least 2, so it is at least 4.
            masse.Zellenzahl = static_cast<std::uint16_t>(w * h);
            // The cast comes before the subtraction, so a draw of 0 gives -10000: masses may start
            // in debt.
            masse.Vorrat = static_cast<std::int32_t>(zufall.Random(20000)) - 10000;
            masse.SetzeFluss(static_cast<std::uint8_t>(1 + zufall.Random(6)));
            // Set after SetzeFluss so that this value stays and the flow up can differ from the
            // flow down.
            masse.FlussOben = static_cast<std::uint8_t>(1 + zufall.Random(6));
            masse.Abgabe = static_cast<std::int32_t>(zufall.Random(60));
            masse.Wachsschwelle = static_cast<std::uint16_t>(200 + zufall.Random(800));
            masse.Sterbeschwelle = static_cast<std::uint16_t>(zufall.Random(200));
            masses.push_back(&masse);
        }

        for (int frame = 0; frame < 150; ++frame) {
            const auto before = HeightsByOwner();
            std::vector<std::int32_t> reservoirs;
            for (const TGrundMasse* masse : masses)
                reservoirs.push_back(masse->Vorrat);
            Frame();
            const auto after = HeightsByOwner();
            for (std::size_t i = 0; i < masses.size(); ++i) {
                const TGrundMasse& masse = *masses[i];
                // Checked per mass, not as one total, so height slipping from one mass to another
                // is caught too. For a lone run of three cells of 800: 2400 + 0 before, 188 + 2212
                // after.
                ASSERT_EQ(after[masse.Nummer] + masse.Vorrat, before[masse.Nummer] + reservoirs[i])
                    << "seed " << seed << ", frame " << frame << ", mass " << int{masse.Nummer} << "\n"
                    << logs.Read("fehler.txt");
            }
            // Heights are unsigned, so a sum of 0 means every such cell is 0. A stray owner with
            // height 0 passes here; NoCellIsOwnedByAnUnregisteredNumber looks at the cells
            // themselves.
            for (std::size_t owner = 0; owner < after.size(); ++owner) {
                if (owner != 0 && engine->Massen[owner] == nullptr) {
                    ASSERT_EQ(after[owner], 0) << "cells of unknown owner " << owner;
                }
            }
        }
        ASSERT_FALSE(std::filesystem::exists(logs.Path() / "fehler.txt"))
            << "a step failed for seed " << seed << ":\n" << logs.Read("fehler.txt");
        // The border was created first on this engine and so has number 1; no mass may have taken
        // its top row.
        for (int x = 0; x < kGridWidth; ++x)
            ASSERT_EQ(Cell(x, 0).Besitzer, 1);
    }
}

TEST_F(MassSimulationTest, WithoutABorderAMassAtTheEdgeFailsItsStepAndTheOthersGoOn)
{
    TForm full{};
    full.fill(1);
    TRandom zufall(8);
    // Placed at column -30, only 30 of the form's 60 columns fall on the grid.
    auto& edge = NeueMasse<TFormMatrixMasse>(communication, *engine, -30, 200, full, zufall);
    auto& inner = NeueMasse<TFormMatrixMasse>(communication, *engine, 300, 200, full, zufall);
    const TBereich edgeBox = edge.Bereich;
    Frame();
    // The edge mass's run reaches column 0: its left neighbour is off the grid.
    EXPECT_EQ(edge.Bereich, edgeBox);
    EXPECT_EQ(edge.Zellenzahl, 30 * 60);
    EXPECT_NE(inner.Zellenzahl, 60 * 60); // the next mass stepped
    // The text is exactly one entry, so only one step failed.
    EXPECT_EQ(logs.Read("fehler.txt"), "Von Grundmasse oder kopiert.\r\nFehlernummer: 0\r\nAn der Adresse: 00000000\r\n");
}

TEST_F(MassSimulationTest, NoCellIsOwnedByAnUnregisteredNumber)
{
    TRandom zufall(77);
    NeueMasse<TRandMasse>(communication, *engine);
    std::vector<std::unique_ptr<TForm>> forms;
    for (int i = 0; i < 12; ++i) {
        forms.push_back(std::make_unique<TForm>(Blob(zufall)));
        // The forms are 60 wide but start 40 apart, so neighbouring windows overlap and the masses
        // can compete for cells.
        NeueMasse<TFormMatrixMasse>(communication, *engine, 40 * i + 10, 150 + 10 * (i % 3), *forms.back(), zufall);
    }
    for (int frame = 0; frame < 300; ++frame)
        Frame();
    for (const TZelle& cell : engine->Zellen)
        ASSERT_TRUE(cell.Besitzer == 0 || engine->Massen[cell.Besitzer] != nullptr);
    EXPECT_FALSE(std::filesystem::exists(logs.Path() / "fehler.txt"));
}

std::uint64_t Fnv1a(std::uint64_t hash, std::uint8_t byte)
{
    // The product wraps modulo 2^64, which is well defined for unsigned numbers. The result
    // depends on the order of the bytes.
    return (hash ^ byte) * 0x100000001B3ULL;
}

TEST_F(MassSimulationTest, GoldenRun)
{
    // Seed 4242, a border and fourteen blobs in a row, 500 frames. The hashes change when the
    // generator, the order of the random draws, the shading table, the step's rules or the
    // drawing change; nothing else may change them.
    TRandom zufall(4242);
    NeueMasse<TRandMasse>(communication, *engine);
    std::vector<std::unique_ptr<TForm>> forms;
    for (int i = 1; i <= 14; ++i) {
        forms.push_back(std::make_unique<TForm>(Blob(zufall)));
        NeueMasse<TFormMatrixMasse>(communication, *engine, 40 * i, 100 + 15 * (i % 4), *forms.back(), zufall);
    }
    for (int frame = 0; frame < 500; ++frame)
        Frame();

    std::uint64_t grid = 0xCBF29CE484222325ULL;
    for (const TZelle& cell : engine->Zellen) { // row after row, as the state dump writes them
        grid = Fnv1a(grid, cell.Besitzer);
        // Low byte first, split by arithmetic, so the hash does not depend on the machine's byte
        // order: height 801 (0x0321) gives 0x21, then 0x03.
        grid = Fnv1a(grid, static_cast<std::uint8_t>(cell.Hoehe & 0xFF));
        grid = Fnv1a(grid, static_cast<std::uint8_t>(cell.Hoehe >> 8));
    }
    // A separate hash, so a mismatch shows whether the grid or only the drawing changed. It covers
    // the last frame's picture.
    std::uint64_t picture = 0xCBF29CE484222325ULL;
    for (int y = 0; y < kGridHeight; ++y)
        for (int x = 0; x < kGridWidth; ++x) {
            picture = Fnv1a(picture, static_cast<std::uint8_t>(Pixel(x, y) & 0xFF));
            picture = Fnv1a(picture, static_cast<std::uint8_t>(Pixel(x, y) >> 8));
        }
    // EXPECT rather than ASSERT, so one run reports both hashes.
    EXPECT_EQ(grid, 9112811416834111678ULL);
    EXPECT_EQ(picture, 3075387610554665081ULL);
    EXPECT_FALSE(std::filesystem::exists(logs.Path() / "fehler.txt"));
}

} // namespace
