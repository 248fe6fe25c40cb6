/*
 * Checks how each kind of mass starts out and how it claims cells, and that the random source
 * behind heights and colours repeats from a seed. Masses are made through NeueMasse, which
 * registers them with an engine; the tests then compare the mass's own count and bounds with the
 * owners found in the grid. Creation order matters, since a shape takes only free cells: a border
 * made first keeps the edge. Heights and colour come from one shared random stream, so an added or
 * moved draw changes the pinned values.
 */
#include <algorithm>
#include <set>

#include "MassFixture.h"
#include "runtime/Random.h"

namespace {

using MassKindsTest = MassFixture;

// Both bounds are inclusive and the matrix is stored column by column. FilledForm(2, 5, 10, 12)
// sets 4 columns of 3 rows, 12 entries.
TForm FilledForm(int fromColumn, int toColumn, int fromRow, int toRow)
{
    TForm form{};
    for (int c = fromColumn; c <= toColumn; ++c)
        for (int r = fromRow; r <= toRow; ++r)
            form[static_cast<std::size_t>(c * kFormSize + r)] = 1;
    return form;
}

// Scans the whole grid, so the result does not depend on the mass's own Zellenzahl and can be used
// to check it.
int CellsOwnedBy(const TMasseEngine& engine, std::uint8_t nummer)
{
    return static_cast<int>(std::count_if(engine.Zellen.begin(), engine.Zellen.end(),
                                          [&](const TZelle& cell) { return cell.Besitzer == nummer; }));
}

// What a dump of the world reads from a mass through its kind, never by asking for the class.
TEST_F(MassKindsTest, EveryKindNamesItselfAndShowsItsSoftPartsAndShape)
{
    const TForm form = FilledForm(0, 2, 0, 2);
    TRandom zufall(1);
    const TMasse& rand = NeueMasse<TRandMasse>(communication, *engine);
    const TMasse& grund = NeueMasse<TGrundMasse>(communication, *engine);
    const TMasse& letter = NeueMasse<TFormMatrixMasse>(communication, *engine, 100, 100, form, zufall);

    EXPECT_STREQ(rand.KindName(), "TRandMasse");
    EXPECT_STREQ(grund.KindName(), "TGrundMasse");
    EXPECT_STREQ(letter.KindName(), "TFormMatrixMasse");
    EXPECT_EQ(rand.Grundmasse(), nullptr);
    ASSERT_EQ(grund.Grundmasse(), &grund);
    ASSERT_EQ(letter.Grundmasse(), &letter);
    EXPECT_EQ(grund.Grundmasse()->Formmatrix(), nullptr);
    // The address is compared, not the contents: the mass refers to the caller's form without
    // copying it, so the form must outlive every use the mass makes of it.
    EXPECT_EQ(letter.Grundmasse()->Formmatrix(), &form);
}

TEST_F(MassKindsTest, TheBorderOwnsTheOutermost2236CellsAtHeightZero)
{
    auto& rand = NeueMasse<TRandMasse>(communication, *engine);
    // Two rows of 640 and two columns of 480 make 2240; the four corners were counted twice, which
    // leaves 2236.
    EXPECT_EQ(CellsOwnedBy(*engine, rand.Nummer), 2236);
    for (int x = 0; x < kGridWidth; ++x)
        for (int y : {0, kGridHeight - 1})
            ASSERT_TRUE(Cell(x, y).Besitzer == rand.Nummer && Cell(x, y).Hoehe == 0);
    for (int y = 0; y < kGridHeight; ++y)
        for (int x : {0, kGridWidth - 1})
            ASSERT_TRUE(Cell(x, y).Besitzer == rand.Nummer && Cell(x, y).Hoehe == 0);
    EXPECT_EQ(rand.Bereich, (TBereich{0, 0, 639, 479}));
}

TEST_F(MassKindsTest, TheBorderPaintsItsFrameBlackThroughThePitch)
{
    auto& rand = NeueMasse<TRandMasse>(communication, *engine);
    EXPECT_EQ(rand.Step(), 0);
    for (int y = 0; y < kGridHeight; ++y)
        for (int x = 0; x < kGridWidth; ++x) {
            const bool edge = x == 0 || y == 0 || x == kGridWidth - 1 || y == kGridHeight - 1;
            ASSERT_EQ(Pixel(x, y), edge ? 0 : 10714) << x << "," << y;
        }
    // A painter that took rows as 640 pixels, not the 704 the pitch gives, would land in the
    // padding or on wrong pixels.
    EXPECT_TRUE(PaddingIntact());
}

TEST_F(MassKindsTest, TheBorderDrawsNothingWhenTheFrameDoesNotClear)
{
    auto& rand = NeueMasse<TRandMasse>(communication, *engine);
    communication.ClearSurface = false;
    communication.SurfacePointer = nullptr; // any write would crash
    EXPECT_EQ(rand.Step(), 0);
}

TEST_F(MassKindsTest, ABareGrundMasseOwnsNothingAndItsStepChangesNothing)
{
    auto& grund = NeueMasse<TGrundMasse>(communication, *engine);
    // The bounds start inverted, left 639 beyond right 0, which stands for an empty area.
    EXPECT_EQ(grund.Bereich, (TBereich{639, 479, 0, 0}));
    EXPECT_EQ(grund.Zellenzahl, 0);
    EXPECT_EQ(grund.Vorrat, 0);
    EXPECT_EQ(std::tuple(grund.Rot, grund.Gruen, grund.Blau), std::tuple(255, 255, 255));
    EXPECT_EQ(std::tuple(grund.FlussLinks, grund.FlussRechts, grund.FlussOben, grund.FlussUnten),
              std::tuple(3, 3, 3, 3));
    EXPECT_EQ(std::tuple(grund.Wachsschwelle, grund.Sterbeschwelle, grund.Abgabe), std::tuple(500, 100, 30));
    // A reserve above zero shows that a step neither spends nor clears it when there is no cell to
    // give it to.
    grund.Vorrat = 1234;
    EXPECT_EQ(grund.Step(), 0);
    EXPECT_EQ(grund.Vorrat, 1234);
    EXPECT_EQ(grund.Bereich, (TBereich{639, 479, 0, 0}));
    EXPECT_EQ(Pixel(320, 240), 10714);
}

TEST_F(MassKindsTest, AShapeClaimsItsCoveredCellsWithHeightsFrom1To10000)
{
    TRandom zufall(7);
    const TForm form = FilledForm(2, 5, 10, 12);
    auto& masse = NeueMasse<TFormMatrixMasse>(communication, *engine, 100, 200, form, zufall);
    EXPECT_EQ(masse.Zellenzahl, 12);
    // The form's entries are offset by the origin: columns 2..5 from 100 give 102..105, rows
    // 10..12 from 200 give 210..212.
    EXPECT_EQ(masse.Bereich, (TBereich{102, 210, 105, 212}));
    EXPECT_EQ(CellsOwnedBy(*engine, masse.Nummer), 12);
    for (int x = 102; x <= 105; ++x)
        for (int y = 210; y <= 212; ++y) {
            EXPECT_EQ(Cell(x, y).Besitzer, masse.Nummer);
            // A claimed cell starts at 1 or more, unlike the border's cells, which stay at 0.
            EXPECT_GE(Cell(x, y).Hoehe, 1);
            EXPECT_LE(Cell(x, y).Hoehe, 10000);
        }
    EXPECT_EQ(masse.Vorrat, 0);
    EXPECT_EQ(&masse.Form, &form);
    EXPECT_EQ(std::tuple(masse.Wachsschwelle, masse.Sterbeschwelle, masse.Abgabe), std::tuple(300, 100, 0));
    EXPECT_EQ(std::tuple(masse.FlussLinks, masse.FlussRechts, masse.FlussOben, masse.FlussUnten),
              std::tuple(4, 4, 4, 4));
}

TEST_F(MassKindsTest, TheHeightsAreDrawnInClaimOrderColumnByColumn)
{
    const TForm form = FilledForm(0, 1, 0, 1);
    TRandom zufall(99);
    auto& masse = NeueMasse<TFormMatrixMasse>(communication, *engine, 10, 10, form, zufall);
    // Seed 99's first four draws of random(10000), plus one: the cells in claim order.
    EXPECT_EQ(Cell(10, 10).Hoehe, 868);
    // The second draw goes one row down, not one column right: rows advance first within a column.
    // Swapping the two loops would keep the set of heights but move them to other cells.
    EXPECT_EQ(Cell(10, 11).Hoehe, 9654);
    EXPECT_EQ(Cell(11, 10).Hoehe, 7879);
    EXPECT_EQ(Cell(11, 11).Hoehe, 7062);
    // Then the colour, four draws an attempt (red, green, blue, the channel to clear): the first
    // four attempts come to 400 or less, the fifth is red 214, green cleared, blue 230.
    EXPECT_EQ(std::tuple(masse.Rot, masse.Gruen, masse.Blau), std::tuple(214, 0, 230));
}

TEST_F(MassKindsTest, AnOverlappingLaterShapeClaimsOnlyTheFreeCells)
{
    TRandom zufall(1);
    const TForm form = FilledForm(0, 9, 0, 9);
    auto& first = NeueMasse<TFormMatrixMasse>(communication, *engine, 50, 50, form, zufall);
    // Remembered before the second shape exists, to show that a cell already taken keeps its
    // height as well as its owner.
    const std::uint16_t sharedHeight = Cell(55, 55).Hoehe;
    auto& second = NeueMasse<TFormMatrixMasse>(communication, *engine, 55, 52, form, zufall);
    EXPECT_EQ(first.Zellenzahl, 100);
    EXPECT_EQ(Cell(55, 55).Besitzer, first.Nummer);
    EXPECT_EQ(Cell(55, 55).Hoehe, sharedHeight);
    // The second covers columns 55..64, rows 52..61; columns 55..59 of rows 52..59 are taken.
    EXPECT_EQ(second.Zellenzahl, 100 - 5 * 8);
    EXPECT_EQ(CellsOwnedBy(*engine, second.Nummer), 60);
    // The bounds still span the whole square: columns 60..64 are free in every row, and rows 60
    // and 61 are free from column 55 on.
    EXPECT_EQ(second.Bereich, (TBereich{55, 52, 64, 61}));
}

TEST_F(MassKindsTest, AShapePartlyOffTheGridClaimsOnlyItsCellsOnTheGrid)
{
    struct Case {
        int X, Y;
        TBereich Bereich;
        int Cells;
    };
    // A full square of 60 by 60, so each expected count is visible columns times visible rows. At
    // x = -50 the columns 0..9 remain, 10 * 60 = 600; at y = -55 the rows 0..4 remain, 60 * 5 =
    // 300. At x = -100 the last column is -41, so nothing is claimed and the bounds stay inverted.
    const TForm form = FilledForm(0, 59, 0, 59);
    for (const Case& c : {Case{-50, 10, {0, 10, 9, 69}, 600}, Case{600, 10, {600, 10, 639, 69}, 2400},
                          Case{10, -55, {10, 0, 69, 4}, 300}, Case{10, 470, {10, 470, 69, 479}, 600},
                          Case{-100, 10, {640, 480, -1, -1}, 0}}) {
        // A new engine for each case, so that cells claimed by an earlier shape cannot lower the
        // count.
        auto fresh = std::make_unique<TTestEngine>(communication);
        TRandom zufall(3);
        auto& masse = NeueMasse<TFormMatrixMasse>(communication, *fresh, c.X, c.Y, form, zufall);
        EXPECT_EQ(masse.Bereich, c.Bereich) << c.X << "," << c.Y;
        EXPECT_EQ(masse.Zellenzahl, c.Cells) << c.X << "," << c.Y;
        EXPECT_EQ(CellsOwnedBy(*fresh, masse.Nummer), c.Cells);
    }
}

TEST_F(MassKindsTest, WithTheBorderInPlaceAShapeNeverClaimsAnEdgeCell)
{
    // The border has to come first: cells go to whoever claims them first, and a shape made
    // earlier could take the edge.
    auto& rand = NeueMasse<TRandMasse>(communication, *engine);
    const TForm form = FilledForm(0, 59, 0, 59);
    TRandom zufall(5);
    auto& corner = NeueMasse<TFormMatrixMasse>(communication, *engine, -10, -10, form, zufall);
    auto& other = NeueMasse<TFormMatrixMasse>(communication, *engine, 600, 440, form, zufall);
    // From -10 the square reaches 49, and the border already holds row and column 0, so the claim
    // starts at 1. From 600 and 440 it would reach 659 and 499, but stops at 638 and 478, one
    // short of the border.
    EXPECT_EQ(corner.Bereich, (TBereich{1, 1, 49, 49}));
    EXPECT_EQ(other.Bereich, (TBereich{600, 440, 638, 478}));
    EXPECT_EQ(CellsOwnedBy(*engine, rand.Nummer), 2236);
}

TEST_F(MassKindsTest, ABlankShapeGivesARegisteredMassWithoutCellsThatNeverSteps)
{
    const TForm blank{};
    TRandom zufall(11);
    auto& masse = NeueMasse<TFormMatrixMasse>(communication, *engine, 100, 100, blank, zufall);
    // Registration does not depend on having cells: the mass takes a number and its slot in Massen
    // all the same.
    EXPECT_EQ(engine->Massen[masse.Nummer], &masse);
    EXPECT_EQ(masse.Zellenzahl, 0);
    // Left and top lie one past the grid and right and bottom at -1, so the first claimed cell
    // would replace all four by minimum and maximum.
    EXPECT_EQ(masse.Bereich, (TBereich{640, 480, -1, -1}));
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(masse.Step(), 0);
    EXPECT_EQ(masse.Bereich, (TBereich{640, 480, -1, -1}));
    EXPECT_EQ(CellsOwnedBy(*engine, masse.Nummer), 0);
    EXPECT_EQ(Pixel(100, 100), 10714);
}

TEST_F(MassKindsTest, TheColourHasOneChannelOffAndTwoBrightOnesOverManySeeds)
{
    const TForm form = FilledForm(0, 0, 0, 0);
    std::set<int> channelsOff;
    for (std::uint64_t seed = 0; seed < 2000; ++seed) {
        auto fresh = std::make_unique<TTestEngine>(communication);
        TRandom zufall(seed);
        const auto& masse = NeueMasse<TFormMatrixMasse>(communication, *fresh, 10, 10, form, zufall);
        const int channels[3] = {masse.Rot, masse.Gruen, masse.Blau};
        // Exactly one zero is required: a second dark channel would leave at most 254, short of
        // the sum the colour must exceed.
        const int zeros = static_cast<int>(std::count(std::begin(channels), std::end(channels), 0));
        ASSERT_EQ(zeros, 1) << "seed " << seed;
        for (int i = 0; i < 3; ++i) {
            if (channels[i] == 0) {
                channelsOff.insert(i);
                continue;
            }
            // Follows from the sum: it must be at least 401 and the other bright channel gives at
            // most 254, so this one is at least 401 - 254 = 147.
            ASSERT_GE(channels[i], 147) << "seed " << seed;
            ASSERT_LE(channels[i], 254) << "seed " << seed;
        }
        ASSERT_GT(masse.Rot + masse.Gruen + masse.Blau, 400);
    }
    EXPECT_EQ(channelsOff.size(), 3U); // each channel is the dark one for some seed
}

TEST(RandomTest, OneSeedGivesOneSequenceAndDrawsStayInRange)
{
    TRandom a(42), b(42), c(43);
    bool differs = false;
    for (int i = 0; i < 1000; ++i) {
        // The bound runs from 1 to 300, so the sequences are compared under changing bounds; a
        // bound of 1 leaves 0 as the sole value.
        const std::uint32_t n = static_cast<std::uint32_t>(i % 300) + 1;
        const std::uint32_t value = a.Random(n);
        ASSERT_LT(value, n);
        ASSERT_EQ(value, b.Random(n));
        // Single draws of two seeds may agree by chance, above all at small bounds, so one
        // difference in the whole run is enough.
        differs |= value != c.Random(n);
    }
    EXPECT_TRUE(differs);
    // A bound of zero has no value below it; the result is defined as 0, with no division by zero.
    EXPECT_EQ(a.Random(0), 0U);
}

TEST(RandomTest, DrawsAreSpreadEvenly)
{
    TRandom zufall(2024);
    int counts[10] = {};
    for (int i = 0; i < 100000; ++i)
        ++counts[zufall.Random(10)];
    // Each value is expected 10000 times, with a standard deviation near 95, so a margin of 500 is
    // over five deviations. The fixed seed makes the outcome the same on each run.
    for (int count : counts) {
        EXPECT_GT(count, 9500);
        EXPECT_LT(count, 10500);
    }
}

TEST(RandomTest, TheSequenceOfASeedIsPinned)
{
    // Scenes are repeated across compilers and machines from the seed alone; a change here
    // changes every seeded scene.
    TRandom zufall(12345);
    const std::uint32_t expected[] = {3286, 7369, 7824, 5664, 1464};
    std::uint32_t actual[5];
    for (std::uint32_t& value : actual)
        value = zufall.Random(10000);
    // Compared as vectors, since comparing the arrays themselves would compare their addresses.
    EXPECT_EQ(std::vector<std::uint32_t>(std::begin(actual), std::end(actual)),
              std::vector<std::uint32_t>(std::begin(expected), std::end(expected)));
}

} // namespace
