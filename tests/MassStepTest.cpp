#include <cstdint>
#include <filesystem>
#include <vector>

#include "MassFixture.h"
#include "world/masses/MassenSchritt.h"
#include "world/masses/Schattierungen.h"

namespace {

class MassStepTest : public MassFixture {
protected:
    // A TGrundMasse owning a column run at column x from row top, one height per cell; its box
    // covers exactly the run.
    TGrundMasse& ColumnRun(int x, int top, std::vector<std::uint16_t> heights)
    {
        auto& masse = NeueMasse<TGrundMasse>(communication, *engine);
        for (std::size_t i = 0; i < heights.size(); ++i)
            Own(masse, x, top + static_cast<int>(i), heights[i]);
        masse.Bereich = TBereich{x, top, x, top + static_cast<int>(heights.size()) - 1};
        masse.Zellenzahl = static_cast<std::uint16_t>(heights.size());
        return masse;
    }

    std::vector<std::uint16_t> ColumnHeights(int x, int from, int to)
    {
        std::vector<std::uint16_t> heights;
        for (int y = from; y <= to; ++y)
            heights.push_back(Cell(x, y).Hoehe);
        return heights;
    }

    std::vector<int> ColumnOwners(int x, int from, int to)
    {
        std::vector<int> owners;
        for (int y = from; y <= to; ++y)
            owners.push_back(Cell(x, y).Besitzer);
        return owners;
    }
};

TEST_F(MassStepTest, TheColumnPassOfTheWorkedExample)
{
    auto& masse = ColumnRun(10, 20, {800, 800, 800});
    TMassenSchritt schritt(masse);
    schritt.Spalte(10);
    EXPECT_EQ(ColumnHeights(10, 19, 23), (std::vector<std::uint16_t>{94, 694, 794, 694, 94}));
    const int n = masse.Nummer;
    EXPECT_EQ(ColumnOwners(10, 18, 24), (std::vector<int>{0, n, n, n, n, n, 0}));
    EXPECT_EQ(schritt.Vorrat(), 30);
    EXPECT_EQ(schritt.NeueBox().Top, 19);
    EXPECT_EQ(schritt.NeueBox().Bottom, 23);
    EXPECT_EQ(schritt.Besuche(), 5U);
}

TEST_F(MassStepTest, TheWholeStepOfTheWorkedExampleDissolvesTheLoneRowCells)
{
    // The row pass scans rows 20..22 only: each holds one cell, which goes into the reservoir;
    // the cells claimed in rows 19 and 23 stay for the next frame.
    auto& masse = ColumnRun(10, 20, {800, 800, 800});
    const std::int64_t before = Substance(masse);
    EXPECT_EQ(masse.Step(), 0);
    EXPECT_EQ(ColumnHeights(10, 19, 23), (std::vector<std::uint16_t>{94, 0, 0, 0, 94}));
    const int n = masse.Nummer;
    EXPECT_EQ(ColumnOwners(10, 19, 23), (std::vector<int>{n, 0, 0, 0, n}));
    EXPECT_EQ(masse.Vorrat, 30 + 694 + 794 + 694);
    EXPECT_EQ(masse.Bereich, (TBereich{639, 19, 0, 23}));
    EXPECT_EQ(masse.Zellenzahl, 5);
    EXPECT_EQ(Substance(masse), before);
    EXPECT_EQ(Pixel(10, 21), 10714); // dissolved cells are not drawn
}

TEST_F(MassStepTest, ThePoolRemainderGoesToTheFirstCellsOfTheRun)
{
    // Three cells of 160 keep 160 in the sweep; the ends keep their outflow of 20 each (no
    // growth), so the pool is 40 minus the toll.
    struct Case {
        std::int32_t Abgabe;
        std::vector<std::uint16_t> Heights;
    };
    for (const Case& c : {Case{47, {140 - 3, 160 - 2, 140 - 2}}, Case{33, {140 + 3, 160 + 2, 140 + 2}},
                          Case{40, {140, 160, 140}}}) {
        auto fresh = std::make_unique<TTestEngine>(communication);
        std::swap(engine, fresh);
        auto& masse = ColumnRun(10, 20, {160, 160, 160});
        masse.Wachsschwelle = 65535;
        masse.Abgabe = c.Abgabe;
        TMassenSchritt schritt(masse);
        schritt.Spalte(10);
        EXPECT_EQ(ColumnHeights(10, 20, 22), c.Heights) << "toll " << c.Abgabe;
        EXPECT_EQ(schritt.Vorrat(), c.Abgabe);
    }
}

TEST_F(MassStepTest, TheThresholdsAreStrict)
{
    // Three cells of 160: after the sweep head and tail are 160.
    struct Case {
        const char* Name;
        std::uint16_t Sterbeschwelle, Wachsschwelle;
        std::vector<bool> Owned; // rows 19..23
    };
    for (const Case& c : {Case{"equal to the death threshold stays", 160, 65535, {false, true, true, true, false}},
                          Case{"below the death threshold goes", 161, 65535, {false, false, true, false, false}},
                          Case{"equal to the growth threshold stays", 100, 160, {false, true, true, true, false}},
                          Case{"above the growth threshold grows", 100, 159, {true, true, true, true, true}}}) {
        auto fresh = std::make_unique<TTestEngine>(communication);
        std::swap(engine, fresh);
        auto& masse = ColumnRun(10, 20, {160, 160, 160});
        masse.Sterbeschwelle = c.Sterbeschwelle;
        masse.Wachsschwelle = c.Wachsschwelle;
        TMassenSchritt schritt(masse);
        schritt.Spalte(10);
        for (int y = 19; y <= 23; ++y)
            EXPECT_EQ(Cell(10, y).Besitzer == masse.Nummer, c.Owned[static_cast<std::size_t>(y - 19)])
                << c.Name << ", row " << y;
    }
}

TEST_F(MassStepTest, ATwoCellRunLosesOnlyItsHeadWhenBothAreLow)
{
    auto& masse = ColumnRun(10, 20, {50, 50});
    TMassenSchritt schritt(masse);
    schritt.Spalte(10);
    // The head goes (50 into the pool); the guarded tail keeps 50 - 6 and gets the pool
    // 50 + 6 - 30 back.
    EXPECT_EQ(Cell(10, 20).Besitzer, 0);
    EXPECT_EQ(Cell(10, 21).Besitzer, masse.Nummer);
    EXPECT_EQ(Cell(10, 21).Hoehe, 44 + 26);
    EXPECT_EQ(schritt.Vorrat(), 30);
    EXPECT_EQ(schritt.Besuche(), 1U);
}

TEST_F(MassStepTest, TheGuardAlsoKeepsTheTailBesideAHigherNeighbour)
{
    auto& other = NeueMasse<TGrundMasse>(communication, *engine);
    auto& masse = ColumnRun(10, 20, {50, 50});
    Own(other, 10, 22, 5000);
    TMassenSchritt schritt(masse);
    schritt.Spalte(10);
    EXPECT_EQ(Cell(10, 20).Besitzer, 0);
    EXPECT_EQ(Cell(10, 21).Besitzer, masse.Nummer);
    EXPECT_EQ(Cell(10, 22).Hoehe, 5000);
}

TEST_F(MassStepTest, AnEndGivesWayOnlyToAStrictlyHigherNeighbour)
{
    struct Case {
        const char* Name;
        bool Border;
        std::uint16_t Neighbour;
        bool TailKept;
    };
    for (const Case& c : {Case{"higher", false, 401, false}, Case{"equal", false, 400, true},
                          Case{"lower", false, 399, true}, Case{"border", true, 0, true}}) {
        auto fresh = std::make_unique<TTestEngine>(communication);
        std::swap(engine, fresh);
        TMasse& other = c.Border ? static_cast<TMasse&>(NeueMasse<TRandMasse>(communication, *engine))
                                 : NeueMasse<TGrundMasse>(communication, *engine);
        const int x = c.Border ? 10 : 10;
        const int top = c.Border ? kGridHeight - 4 : 20;
        auto& masse = ColumnRun(x, top, {400, 400, 400});
        if (!c.Border)
            Own(other, x, top + 3, c.Neighbour);
        TMassenSchritt schritt(masse);
        schritt.Spalte(x);
        EXPECT_EQ(Cell(x, top + 2).Besitzer == masse.Nummer, c.TailKept) << c.Name;
        EXPECT_EQ(Cell(x, top + 3).Besitzer, other.Nummer) << c.Name;
        EXPECT_EQ(Cell(x, top + 3).Hoehe, c.Neighbour) << c.Name;
    }
}

TEST_F(MassStepTest, ACellOfTheMassOutsideTheBoxIsLeftAlone)
{
    auto& masse = ColumnRun(10, 20, {400, 400, 400});
    Own(masse, 10, 30, 777);
    Own(masse, 200, 200, 888);
    masse.Step();
    EXPECT_EQ(Cell(10, 30).Besitzer, masse.Nummer);
    EXPECT_EQ(Cell(10, 30).Hoehe, 777);
    EXPECT_EQ(Cell(200, 200).Hoehe, 888);
}

TEST_F(MassStepTest, AHeightBelowZeroIsCutAndTheReservoirBearsTheShortfall)
{
    // A visit share of -1000, and one far beyond any real one (the pay-out then sums in 64 bits).
    for (const std::int32_t share : {-1000, -3000000}) {
        auto fresh = std::make_unique<TTestEngine>(communication);
        std::swap(engine, fresh);
        auto& masse = ColumnRun(10, 20, {400, 400, 400});
        masse.Wachsschwelle = 65535;
        masse.Abgabe = 0;
        masse.Vorrat = 3 * share;
        masse.Zellenzahl = 3;
        TMassenSchritt schritt(masse);
        schritt.Spalte(10);
        EXPECT_EQ(ColumnHeights(10, 20, 22), (std::vector<std::uint16_t>{0, 0, 0})) << share;
        EXPECT_EQ(ColumnOwners(10, 20, 22), (std::vector<int>{masse.Nummer, masse.Nummer, masse.Nummer})) << share;
        EXPECT_EQ(schritt.Vorrat(), 1200 + 3 * share) << share;
    }
}

TEST_F(MassStepTest, ASolidRectangleThatKeepsItsShapeCountsEachCellTwice)
{
    struct Case {
        int W, H;
    };
    for (const Case& c : {Case{2, 2}, Case{3, 5}, Case{10, 4}, Case{40, 30}}) {
        auto fresh = std::make_unique<TTestEngine>(communication);
        std::swap(engine, fresh);
        auto& masse = NeueMasse<TGrundMasse>(communication, *engine);
        masse.Wachsschwelle = 65535;
        masse.Sterbeschwelle = 0;
        for (int x = 100; x < 100 + c.W; ++x)
            for (int y = 50; y < 50 + c.H; ++y)
                Own(masse, x, y, static_cast<std::uint16_t>(1000 + 37 * x + 11 * y));
        masse.Bereich = TBereich{100, 50, 100 + c.W - 1, 50 + c.H - 1};
        masse.Zellenzahl = 1;
        const std::int64_t before = Substance(masse);
        masse.Step();
        EXPECT_EQ(masse.Zellenzahl, 2 * c.W * c.H) << c.W << "x" << c.H;
        EXPECT_EQ(masse.Bereich, (TBereich{100, 50, 100 + c.W - 1, 50 + c.H - 1}));
        EXPECT_EQ(Substance(masse), before);
    }
}

TEST_F(MassStepTest, EveryPaidOutCellIsDrawnInTheRowPass)
{
    auto& masse = NeueMasse<TGrundMasse>(communication, *engine);
    masse.Rot = 220;
    masse.Gruen = 0;
    masse.Blau = 190;
    for (int x = 100; x < 104; ++x)
        for (int y = 50; y < 53; ++y)
            Own(masse, x, y, 5000);
    masse.Bereich = TBereich{100, 50, 103, 52};
    masse.Zellenzahl = 1;
    masse.Step();
    // The high ends grow: the column pass claims rows 49 and 53, which the row pass (rows 50..52)
    // does not reach, so they are not drawn yet; the row pass claims columns 99 and 104 and draws
    // them at once.
    EXPECT_EQ(Cell(100, 49).Besitzer, masse.Nummer);
    EXPECT_EQ(Cell(99, 50).Besitzer, masse.Nummer);
    for (int x = 98; x <= 105; ++x)
        for (int y = 48; y <= 54; ++y) {
            const bool drawn = Pixel(x, y) != 10714;
            const bool paidOutInRowPass = x >= 99 && x <= 104 && y >= 50 && y <= 52;
            EXPECT_EQ(drawn, paidOutInRowPass) << x << "," << y;
        }
    EXPECT_TRUE(PaddingIntact());
}

// The step's colour is prepared once and kept while the colour stays; a colour changed between
// two steps (the sandbox recolours its masses) must reach every pixel of the next step.
TEST_F(MassStepTest, AColourChangedBetweenStepsIsTheColourOfTheNextStepsPixels)
{
    InitialisiereSchattierung();
    auto& masse = NeueMasse<TGrundMasse>(communication, *engine);
    for (int x = 100; x < 110; ++x)
        for (int y = 50; y < 56; ++y)
            Own(masse, x, y, static_cast<std::uint16_t>(3000 + 700 * ((x + 2 * y) % 5))); // lit unevenly
    masse.Bereich = TBereich{100, 50, 109, 55};
    masse.Zellenzahl = 1;
    struct Colour {
        std::uint8_t Rot, Gruen, Blau;
    };
    // Opaque cells: each pixel holds only the channels of the mass's colour.
    for (const Colour colour : {Colour{0, 255, 0}, Colour{255, 0, 0}, Colour{0, 0, 255}, Colour{0, 0, 255}}) {
        masse.Rot = colour.Rot;
        masse.Gruen = colour.Gruen;
        masse.Blau = colour.Blau;
        FillPicture(0);
        masse.Step();
        int drawn = 0;
        for (int x = 95; x <= 115; ++x)
            for (int y = 45; y <= 60; ++y) {
                const unsigned pixel = Pixel(x, y);
                if (pixel == 0)
                    continue;
                ++drawn;
                EXPECT_EQ((pixel >> 10U) & 31U, colour.Rot == 0 ? 0U : (pixel >> 10U) & 31U) << x << "," << y;
                EXPECT_EQ((pixel >> 5U) & 31U, colour.Gruen == 0 ? 0U : (pixel >> 5U) & 31U) << x << "," << y;
                EXPECT_EQ(pixel & 31U, colour.Blau == 0 ? 0U : pixel & 31U) << x << "," << y;
            }
        EXPECT_GT(drawn, 20);
    }
}

TEST_F(MassStepTest, ZellenzahlZeroMeansTheStepDoesNothing)
{
    auto& masse = ColumnRun(10, 20, {800, 800, 800});
    masse.Zellenzahl = 0;
    masse.Vorrat = 99;
    masse.Step();
    EXPECT_EQ(ColumnHeights(10, 19, 23), (std::vector<std::uint16_t>{0, 800, 800, 800, 0}));
    EXPECT_EQ(masse.Bereich, (TBereich{10, 20, 10, 22}));
    EXPECT_EQ(masse.Vorrat, 99);
    EXPECT_EQ(Pixel(10, 21), 10714);
}

TEST_F(MassStepTest, ABoxEmptyInOneDirectionScansNothingWhereverTheOtherLies)
{
    // No line of such a box has a cell to scan. Walking the other direction's lines anyway took
    // up to 2^32 empty passes (a hang) and, with a bound of INT_MAX, overflowed the loop counter.
    for (const TBereich box : {TBereich{11, 0, 10, INT32_MAX}, TBereich{11, INT32_MIN, 10, INT32_MAX},
                            TBereich{0, 23, INT32_MAX, 22}, TBereich{INT32_MIN, 23, INT32_MAX, 22}}) {
        auto fresh = std::make_unique<TTestEngine>(communication);
        std::swap(engine, fresh);
        auto& masse = ColumnRun(10, 20, {800, 800, 800});
        masse.Bereich = box;
        EXPECT_EQ(masse.Step(), 0);
        EXPECT_EQ(ColumnHeights(10, 19, 23), (std::vector<std::uint16_t>{0, 800, 800, 800, 0}));
        EXPECT_EQ(masse.Bereich, (TBereich{639, 479, 0, 0}));
        EXPECT_EQ(masse.Zellenzahl, 0);
        EXPECT_FALSE(std::filesystem::exists(logs.Path() / "fehler.txt"));
    }
}

TEST_F(MassStepTest, AnErrorMidStepIsLoggedAndLeavesBoxAndCountAsTheyWere)
{
    struct Case {
        const char* Name;
        int X, Top;
        std::int32_t Vorrat;
    };
    // A pay-out above 65535; a run against the top edge of a grid without border.
    for (const Case& c : {Case{"height above 65535", 10, 20, 3 * 65535}, Case{"index off the grid", 10, 0, 0}}) {
        auto fresh = std::make_unique<TTestEngine>(communication);
        std::swap(engine, fresh);
        auto& masse = ColumnRun(c.X, c.Top, {2000, 2000, 2000});
        masse.Vorrat = c.Vorrat;
        const TBereich box = masse.Bereich;
        std::filesystem::remove(logs.Path() / "fehler.txt");
        EXPECT_EQ(masse.Step(), 0) << c.Name;
        EXPECT_EQ(masse.Bereich, box) << c.Name;
        EXPECT_EQ(masse.Zellenzahl, 3) << c.Name;
        EXPECT_EQ(logs.Read("fehler.txt"),
                  "Von Grundmasse oder kopiert.\r\nFehlernummer: 0\r\nAn der Adresse: 00000000\r\n")
            << c.Name;
    }
}

TEST_F(MassStepTest, OddShiftCountsNeitherWrapNorCreateHeight)
{
    // 0 acts as 1 (half of every height each way); counts from 16 up move nothing.
    for (std::uint8_t shift : {0, 1, 15, 16, 40, 255}) {
        auto fresh = std::make_unique<TTestEngine>(communication);
        std::swap(engine, fresh);
        auto& masse = NeueMasse<TGrundMasse>(communication, *engine);
        NeueMasse<TRandMasse>(communication, *engine);
        masse.SetzeFluss(shift);
        for (int x = 100; x < 110; ++x)
            for (int y = 100; y < 105; ++y)
                Own(masse, x, y, static_cast<std::uint16_t>(60000 - 500 * (x - 100) - 7 * y));
        masse.Bereich = TBereich{100, 100, 109, 104};
        masse.Zellenzahl = 50;
        masse.Abgabe = 0;
        for (int frame = 0; frame < 20; ++frame) {
            const std::int64_t before = Substance(masse);
            masse.Step();
            ASSERT_EQ(Substance(masse), before) << "shift " << int{shift} << ", frame " << frame;
        }
        EXPECT_FALSE(std::filesystem::exists(logs.Path() / "fehler.txt")) << "shift " << int{shift};
    }
}

// The form variant pays the visit share plus 50 on the shape and minus 50 off it, inside the 60 x 60
// window at the box's top-left corner, and the bare visit share outside it.
TEST_F(MassStepTest, TheShapeSteersThePayOutInsideItsWindowOnly)
{
    TForm form{};
    form[0 * kFormSize + 1] = 1; // column 0, row 1 of the window
    TRandom zufall(1);
    auto& masse = NeueMasse<TFormMatrixMasse>(communication, *engine, 0, 0, TForm{}, zufall);
    // The blank shape claimed nothing; give the mass a column run by hand and the steering form.
    auto& steered = NeueMasse<TFormMatrixMasse>(communication, *engine, 0, 0, form, zufall);
    (void)masse;
    for (int y = 0; y < 62; ++y)
        Own(steered, 100, 200 + y, 1000);
    Own(steered, 101, 200, 1000); // makes the box one column wider; not in column 100's run
    steered.Bereich = TBereich{100, 200, 101, 261};
    steered.Zellenzahl = 62;
    steered.Vorrat = 62 * 10; // visit share 10
    steered.Wachsschwelle = 65535;
    const std::int64_t before = Substance(steered);
    TMassenSchritt schritt(steered);
    schritt.Spalte(100);
    // Inner cells keep 1000 in the sweep; the ends pass their outflow into the reservoir.
    EXPECT_EQ(Cell(100, 201).Hoehe, 1000 + 10 + 50);       // on the shape
    EXPECT_EQ(Cell(100, 230).Hoehe, 1000 + 10 - 50);       // in the window, off the shape
    EXPECT_EQ(Cell(100, 260).Hoehe, 1000 + 10);            // row 60: outside the window
    EXPECT_EQ(Cell(100, 200).Hoehe, 1000 - 62 + 10 - 50);  // the head, off the shape
    EXPECT_EQ(Cell(100, 261).Hoehe, 1000 - 62 + 10);       // the tail, outside the window
    schritt.VorratZurueckschreiben();
    EXPECT_EQ(Substance(steered), before);
}

// The sweep over every pair of shift counts at extreme heights. An end takes from one side and
// gives only the other way, so with unequal counts it can end above 65535: a range error. The
// toll takes exactly the ends' outflow, so the run keeps what the sweep and the ends left.
TEST_F(MassStepTest, ASweepResultAbove65535IsARangeErrorAndEveryOtherIsExact)
{
    const std::vector<std::vector<std::uint16_t>> runs = {
        {65535, 65535}, {60000, 60000}, {65535, 0}, {0, 65535}, {65535, 65535, 65535},
        {1, 65535, 1}, {65535, 1, 65535}, {32768, 65535, 40000, 2}};
    int errors = 0;
    for (unsigned vor = 1; vor <= 16; ++vor)
        for (unsigned nach = 1; nach <= 16; ++nach)
            for (const auto& heights : runs) {
                auto fresh = std::make_unique<TTestEngine>(communication);
                std::swap(engine, fresh);
                auto& masse = ColumnRun(10, 20, heights);
                masse.FlussOben = static_cast<std::uint8_t>(vor);
                masse.FlussUnten = static_cast<std::uint8_t>(nach);
                masse.Wachsschwelle = 65535;
                masse.Sterbeschwelle = 0;
                const std::size_t n = heights.size();
                std::vector<std::int64_t> swept(n);
                for (std::size_t k = 0; k < n; ++k) {
                    swept[k] = heights[k];
                    if (k + 1 < n)
                        swept[k] += -(heights[k] >> nach) + (heights[k + 1] >> vor);
                    if (k > 0)
                        swept[k] += -(heights[k] >> vor) + (heights[k - 1] >> nach);
                }
                const std::string what = "shifts " + std::to_string(vor) + "/" + std::to_string(nach) + ", " +
                                         std::to_string(heights.front()) + "..." + std::to_string(heights.back());
                TMassenSchritt schritt(masse);
                if (swept.front() > 65535 || swept.back() > 65535) {
                    ++errors;
                    EXPECT_THROW(schritt.Spalte(10), ERangeError) << what;
                    continue;
                }
                const std::int64_t qHead = swept.front() >> vor, qTail = swept.back() >> nach;
                masse.Abgabe = static_cast<std::int32_t>(qHead + qTail);
                TMassenSchritt ohneRest(masse);
                ohneRest.Spalte(10);
                std::vector<std::uint16_t> expected(swept.begin(), swept.end());
                expected.front() = static_cast<std::uint16_t>(expected.front() - qHead);
                expected.back() = static_cast<std::uint16_t>(expected.back() - qTail);
                EXPECT_EQ(ColumnHeights(10, 20, 20 + static_cast<int>(n) - 1), expected) << what;
            }
    EXPECT_GT(errors, 0);
}

// Two cells of 60000 in a row with a left shift of 1 and a right shift of 16: the head would
// keep 90000. The step logs the error, and heights plus reservoir stay as they were.
TEST_F(MassStepTest, AnEndAbove65535FailsTheStepWithoutLosingHeight)
{
    auto& masse = NeueMasse<TGrundMasse>(communication, *engine);
    for (int x = 100; x <= 101; ++x)
        for (int y = 50; y <= 51; ++y)
            Own(masse, x, y, 60000);
    masse.Bereich = TBereich{100, 50, 101, 51};
    masse.Zellenzahl = 8;
    masse.SetzeFluss(4);
    masse.FlussLinks = 1;
    masse.FlussRechts = 16;
    masse.Wachsschwelle = 65535;
    const std::int64_t before = Substance(masse);
    masse.Step();
    EXPECT_EQ(Substance(masse), before);
    EXPECT_EQ(masse.Bereich, (TBereich{100, 50, 101, 51}));
    EXPECT_EQ(logs.Read("fehler.txt"), "Von Grundmasse oder kopiert.\r\nFehlernummer: 0\r\nAn der Adresse: 00000000\r\n");
}


// A pay-out that fails in the middle of a row: the cells before the failing one are paid and
// drawn, the failing cell and those after it keep their heights and are not drawn, and the
// reservoir holds what the paid cells gave and took (an even mass books the whole run's shares up
// front; a shaped one books each cell's amount as it is paid, the failing one's included). In the
// last row the drawing fails instead (it reads the row below): the first cell is paid, not drawn.
TEST_F(MassStepTest, APayOutThatFailsMidRunKeepsWhatWasPaidAndDrawnBeforeIt)
{
    TForm full{};
    full.fill(1);
    struct Case {
        const char* Name;
        bool Shaped;
        int Row;
        std::vector<std::uint16_t> Heights;
        int Paid;  // cells paid (written), from the left
        int Drawn; // cells drawn, from the left
        int Gain;  // what a paid cell gains
        std::int32_t Vorrat;
    };
    // Visit share 1000. The even mass books 1000 - n x 1000 up front; the shaped one's cells lie
    // on its shape (the window at the box's corner), so each takes 1050 out of 1000 when paid.
    for (const Case& c : {Case{"even, height above 65535", false, 50, {100, 200, 300, 65000, 400, 500}, 3, 3, 1000, 1000 - 6000},
                          Case{"shaped, height above 65535", true, 50, {100, 200, 300, 65000, 400, 500}, 3, 3, 1050, 1000 - 4 * 1050},
                          Case{"even, the first cell", false, 50, {65000, 100}, 0, 0, 1000, 1000 - 2000},
                          Case{"shaped, the last row", true, 479, {100, 200, 300}, 1, 0, 1050, 1000 - 1050}}) {
        auto fresh = std::make_unique<TTestEngine>(communication);
        std::swap(engine, fresh);
        FillPicture(10714);
        TGrundMasse* masse = &NeueMasse<TGrundMasse>(communication, *engine);
        if (c.Shaped) {
            TRandom zufall(1);
            masse = &NeueMasse<TFormMatrixMasse>(communication, *engine, -1000, -1000, full, zufall);
        }
        const int n = static_cast<int>(c.Heights.size());
        for (int i = 0; i < n; ++i)
            Own(*masse, 100 + i, c.Row, c.Heights[static_cast<std::size_t>(i)]);
        masse->Bereich = TBereich{100, c.Row, 100 + n - 1, c.Row};
        masse->SetzeFluss(16); // nothing flows
        masse->Wachsschwelle = 65535;
        masse->Sterbeschwelle = 0;
        masse->Abgabe = 0;
        masse->Vorrat = 1000;
        masse->Zellenzahl = 1;
        TMassenSchritt schritt(*masse);
        EXPECT_THROW(schritt.Zeile(c.Row), ERangeError) << c.Name;
        EXPECT_EQ(schritt.Vorrat(), c.Vorrat) << c.Name;
        for (int i = 0; i < n; ++i) {
            const std::uint16_t before = c.Heights[static_cast<std::size_t>(i)];
            EXPECT_EQ(Cell(100 + i, c.Row).Hoehe, i < c.Paid ? before + c.Gain : before) << c.Name << ", cell " << i;
            EXPECT_EQ(Pixel(100 + i, c.Row) != 10714, i < c.Drawn) << c.Name << ", cell " << i;
        }
    }
}

} // namespace
