/*
 * Exercises the engine's table of masses and its grid of cells: how numbers are given out, freed
 * and used up, and how cell access is bounded. Every test gets a new engine from the fixture, so
 * numbering starts again at 1. NeueMasse enters a mass in the table under its Nummer, and deleting
 * the mass empties that slot but leaves the grid alone.
 */
#include <memory>

#include <gtest/gtest.h>

#include "world/engine/MEngine.h"
#include "diagnostics/UnsichtbareFehler.h"
#include "world/masses/SpielMassen_Macro.h"
#include "runtime/Errors.h"

namespace {

// A mass with no behaviour, to fill the table.
class TLeereMasse : public TMasse {
public:
    using TMasse::TMasse;
    std::int32_t Step() override { return 0; }
};

class TTestEngine : public TMasseEngine {
public:
    using TMasseEngine::TMasseEngine;
    std::int32_t Step() override { return 0; }
};

struct EngineTest : ::testing::Test {
    // Must stay above engine, which is built from it: members are constructed in this order and
    // destroyed in reverse.
    TCommunication communication{WriteErrorLog};
    std::unique_ptr<TTestEngine> engine = std::make_unique<TTestEngine>(communication);
};

TEST_F(EngineTest, NewEngineHasFreeCellsOfHeightZeroAndAnEmptyTable)
{
    for (int y = 0; y < kGridHeight; ++y)
        for (int x = 0; x < kGridWidth; ++x)
            ASSERT_TRUE(engine->Zelle(x, y).Besitzer == 0 && engine->Zelle(x, y).Hoehe == 0);
    for (TMasse* masse : engine->Massen)
        EXPECT_EQ(masse, nullptr);
}

TEST_F(EngineTest, NumbersAreHandedOutFromOneAndAFreedNumberIsTakenAgain)
{
    // Slot 0 stays unused so that the index equals the number.
    TMasse* masses[6] = {};
    for (int n = 1; n <= 5; ++n) {
        masses[n] = &NeueMasse<TLeereMasse>(communication, *engine);
        EXPECT_EQ(masses[n]->Nummer, n);
        EXPECT_EQ(engine->Massen[static_cast<std::size_t>(n)], masses[n]);
        EXPECT_EQ(masses[n]->Bereich, (TBereich{0, 0, 0, 0}));
    }
    // Number 0 belongs to no mass because a cell with Besitzer 0 is free.
    EXPECT_EQ(engine->Massen[0], nullptr);

    delete masses[3];
    EXPECT_EQ(engine->Massen[3], nullptr);
    // The gap at 3 is filled first; with 1 to 5 taken again, the next number is 6.
    EXPECT_EQ(NeueMasse<TLeereMasse>(communication, *engine).Nummer, 3);
    EXPECT_EQ(NeueMasse<TLeereMasse>(communication, *engine).Nummer, 6);
}

TEST_F(EngineTest, The256thMassFailsWithARangeErrorAndLeavesTheTableAsItWas)
{
    for (int n = 1; n <= 255; ++n)
        ASSERT_EQ(NeueMasse<TLeereMasse>(communication, *engine).Nummer, n);
    // A copy, taken while slots 1 to 255 are full, to show that the failed registration displaced
    // nobody.
    const auto before = engine->Massen;

    try {
        NeueMasse<TLeereMasse>(communication, *engine);
        FAIL() << "the 256th mass was registered";
    } catch (const ERangeError& error) {
        EXPECT_EQ(error.Message(), "Bereichsüberschreitung");
    }
    EXPECT_EQ(engine->Massen, before);
}

TEST_F(EngineTest, ADestroyedMassLeavesItsNumberInItsCells)
{
    auto& masse = NeueMasse<TRandMasse>(communication, *engine);
    // Copied out first, since the mass can't be read after the delete.
    const std::uint8_t nummer = masse.Nummer;
    delete &masse;
    EXPECT_EQ(engine->Massen[nummer], nullptr);
    EXPECT_EQ(engine->Zelle(0, 0).Besitzer, nummer);
    EXPECT_EQ(engine->Zelle(639, 479).Besitzer, nummer);
}

TEST_F(EngineTest, CellAccessOutsideTheGridIsARangeError)
{
    // The last cell of the 640 x 480 grid; each line below breaks just one of the four bounds.
    EXPECT_NO_THROW(engine->Zelle(639, 479));
    EXPECT_THROW(engine->Zelle(640, 0), ERangeError);
    EXPECT_THROW(engine->Zelle(0, 480), ERangeError);
    EXPECT_THROW(engine->Zelle(-1, 0), ERangeError);
    EXPECT_THROW(engine->Zelle(0, -1), ERangeError);
}

} // namespace
