// The shape-steered pay-out of a letter mass, wherever a run lies against the 60 x 60 window at
// the box's corner: against a plain cell-by-cell version of the rule, for boxes of any size, and
// for a whole title scene whose glyphs cover their whole matrix.

#include <fstream>
#include <vector>

#include "MassFixture.h"
#include "ShellFixture.h"
#include "world/masses/MassenSchritt.h"
#include "world/masses/Schattierungen.h"
#include "runtime/Random.h"

namespace {

enum class Pass { Columns, Rows };

// One line of cells (a column or a row of the grid) as the test lays it out and reads it back.
struct Line {
    Pass Richtung;
    int Index; // the column x or the row y

    int Length() const { return Richtung == Pass::Columns ? kGridHeight : kGridWidth; }
};

class FormPayOutTest : public MassFixture {
protected:
    static void SetUpTestSuite() { InitialisiereSchattierung(); }

    // A letter mass that claimed nothing (its shape lies off the grid) and pays by `form`. The
    // sweep and the ends are switched off: shifts of 16 move nothing, nothing is low enough to
    // go or high enough to grow. What the pass changes is then the pay-out alone.
    TFormMatrixMasse& QuietLetter(const TForm& form)
    {
        TRandom zufall(3);
        auto& masse = NeueMasse<TFormMatrixMasse>(communication, *engine, -1000, -1000, form, zufall);
        masse.SetzeFluss(16);
        masse.Wachsschwelle = 65535;
        masse.Sterbeschwelle = 0;
        return masse;
    }

    TZelle& At(const Line& line, int i)
    {
        return line.Richtung == Pass::Columns ? Cell(line.Index, i) : Cell(i, line.Index);
    }

    // The rule, cell by cell: in the line's range every run of one cell dissolves into the
    // reservoir; every other cell gets the visit share, plus 50 on the shape and minus 50 off it
    // inside the window at the box's corner, and is cut at 0 with the reservoir bearing the
    // shortfall. Cells outside the range, and all other lines, stay as they were.
    struct Expected {
        std::vector<TZelle> Cells;
        std::int64_t Vorrat;
    };
    Expected PerCellRule(const TFormMatrixMasse& masse, const Line& line)
    {
        Expected expected{{}, masse.Vorrat};
        for (int i = 0; i < line.Length(); ++i)
            expected.Cells.push_back(At(line, i));
        const TBereich& box = masse.Bereich;
        const std::int32_t share = masse.Vorrat / masse.Zellenzahl;
        const int from = line.Richtung == Pass::Columns ? box.Top : box.Left;
        const int to = line.Richtung == Pass::Columns ? box.Bottom : box.Right;
        const int across = line.Richtung == Pass::Columns ? line.Index - box.Left : line.Index - box.Top;
        auto owned = [&](int i) { return i >= from && i <= to && expected.Cells[static_cast<std::size_t>(i)].Besitzer == masse.Nummer; };
        for (int i = from; i <= to; ++i) {
            if (!owned(i))
                continue;
            TZelle& cell = expected.Cells[static_cast<std::size_t>(i)];
            if (!owned(i - 1) && !owned(i + 1)) {
                expected.Vorrat += cell.Hoehe;
                cell = TZelle{0, 0};
                continue;
            }
            std::int64_t add = share;
            const int along = i - from;
            if (across >= 0 && across < kFormSize && along < kFormSize) {
                const int column = line.Richtung == Pass::Columns ? across : along;
                const int row = line.Richtung == Pass::Columns ? along : across;
                add += masse.Form[static_cast<std::size_t>(column * kFormSize + row)] != 0 ? 50 : -50;
            }
            expected.Vorrat -= add;
            const std::int64_t height = cell.Hoehe + add;
            if (height < 0) {
                expected.Vorrat += height;
                cell.Hoehe = 0;
            } else {
                cell.Hoehe = static_cast<std::uint16_t>(height);
            }
        }
        return expected;
    }

    // Runs the pass over the line and compares the line, the reservoir, every other cell of the
    // grid and every pixel outside the line's paid cells with the rule.
    void ExpectPassFollowsTheRule(TFormMatrixMasse& masse, const Line& line, const std::string& what)
    {
        const Expected expected = PerCellRule(masse, line);
        std::vector<TZelle> grid;
        for (int y = 0; y < kGridHeight; ++y)
            for (int x = 0; x < kGridWidth; ++x)
                grid.push_back(Cell(x, y));
        TMassenSchritt schritt(masse);
        if (line.Richtung == Pass::Columns)
            schritt.Spalte(line.Index);
        else
            schritt.Zeile(line.Index);
        ASSERT_EQ(schritt.Vorrat(), expected.Vorrat) << what;
        for (int i = 0; i < line.Length(); ++i) {
            const TZelle& want = expected.Cells[static_cast<std::size_t>(i)];
            ASSERT_EQ(At(line, i).Besitzer, want.Besitzer) << what << ", cell " << i;
            ASSERT_EQ(At(line, i).Hoehe, want.Hoehe) << what << ", cell " << i;
        }
        // The first cell off the line that changed, and the first pixel off it that was drawn.
        std::string changed, drawn;
        for (int y = 0; y < kGridHeight && changed.empty() && drawn.empty(); ++y)
            for (int x = 0; x < kGridWidth; ++x) {
                const bool onLine = line.Richtung == Pass::Columns ? x == line.Index : y == line.Index;
                if (onLine)
                    continue;
                const TZelle& before = grid[static_cast<std::size_t>(y * kGridWidth + x)];
                if (Cell(x, y).Besitzer != before.Besitzer || Cell(x, y).Hoehe != before.Hoehe)
                    changed = std::to_string(x) + "," + std::to_string(y);
                if (Pixel(x, y) != 10714)
                    drawn = std::to_string(x) + "," + std::to_string(y);
            }
        ASSERT_EQ(changed, "") << what << ": a cell off the line changed";
        ASSERT_EQ(drawn, "") << what << ": a pixel off the line was drawn";
        for (int i = 0; i < line.Length(); ++i) {
            const int x = line.Richtung == Pass::Columns ? line.Index : i;
            const int y = line.Richtung == Pass::Columns ? i : line.Index;
            const bool paid = line.Richtung == Pass::Rows && At(line, i).Besitzer == masse.Nummer;
            if (!paid) {
                ASSERT_EQ(Pixel(x, y), 10714) << what << ": pixel " << x << "," << y;
            }
        }
        ASSERT_TRUE(PaddingIntact()) << what;
    }

    void Fresh()
    {
        auto fresh = std::make_unique<TTestEngine>(communication);
        std::swap(engine, fresh);
        FillPicture(10714);
    }
};

// Boxes wider or taller than the window: runs that begin beyond it, end beyond it, or reach the
// last column or row a pass may pay.
TEST_F(FormPayOutTest, RunsOfABoxBiggerThanTheWindowArePaidOnlyOnTheirOwnCells)
{
    struct Case {
        const char* Name;
        Pass Richtung;
        int Index;         // the line
        TBereich Box;
        int From, To;      // the run along the line
    };
    const Case cases[] = {
        {"row run wholly after the window", Pass::Rows, 120, {100, 100, 400, 200}, 170, 190},
        {"row run across the window's end", Pass::Rows, 120, {100, 100, 400, 200}, 150, 175},
        {"row run from the box's corner past the window", Pass::Rows, 100, {100, 100, 400, 200}, 100, 300},
        {"row run up to the last drawable column", Pass::Rows, 150, {1, 100, 638, 200}, 500, 638},
        {"row below the window, run at the corner", Pass::Rows, 170, {100, 100, 400, 200}, 100, 130},
        {"column run wholly below the window", Pass::Columns, 120, {100, 100, 200, 400}, 170, 190},
        {"column run across the window's end", Pass::Columns, 120, {100, 100, 200, 400}, 150, 175},
        {"column run to the grid's last row but one", Pass::Columns, 130, {100, 1, 200, 478}, 400, 478},
        {"column right of the window, run at the corner", Pass::Columns, 180, {100, 100, 200, 400}, 100, 130},
    };
    TForm full{};
    full.fill(1);
    for (const Case& c : cases) {
        Fresh();
        auto& masse = QuietLetter(full);
        masse.Bereich = c.Box;
        masse.Zellenzahl = 100;
        masse.Vorrat = 100 * 7; // visit share 7
        const Line line{c.Richtung, c.Index};
        for (int i = c.From; i <= c.To; ++i)
            At(line, i) = TZelle{masse.Nummer, static_cast<std::uint16_t>(1000 + i)};
        ExpectPassFollowsTheRule(masse, line, c.Name);
        // Spelled out for one cell: past the window a cell gets the bare share.
        if (c.From > (c.Richtung == Pass::Rows ? c.Box.Left : c.Box.Top) + kFormSize) {
            EXPECT_EQ(At(line, c.From).Hoehe, 1000 + c.From + 7) << c.Name;
        }
    }
}

// Random shapes, boxes, lines, runs, heights and shares against the rule, cell by cell.
TEST_F(FormPayOutTest, ThePayOutEqualsThePerCellRuleForRandomRunsAndWindows)
{
    TRandom zufall(20261217);
    for (int round = 0; round < 600; ++round) {
        Fresh();
        TForm form{};
        const std::uint32_t density = zufall.Random(101);
        for (auto& byte : form)
            byte = zufall.Random(100) < density ? 1 : 0;
        auto& masse = QuietLetter(form);
        const Pass richtung = zufall.Random(2) == 0 ? Pass::Columns : Pass::Rows;
        // The drawing reads the right and lower neighbours; the ends' neighbours must lie on the
        // grid: the box stays one cell inside the grid.
        TBereich box{};
        box.Left = 1 + static_cast<int>(zufall.Random(kGridWidth - 2));
        box.Right = box.Left + static_cast<int>(zufall.Random(static_cast<std::uint32_t>(kGridWidth - 1 - box.Left)));
        box.Top = 1 + static_cast<int>(zufall.Random(kGridHeight - 2));
        box.Bottom = box.Top + static_cast<int>(zufall.Random(static_cast<std::uint32_t>(kGridHeight - 1 - box.Top)));
        masse.Bereich = box;
        const int index = richtung == Pass::Columns
                              ? box.Left + static_cast<int>(zufall.Random(static_cast<std::uint32_t>(box.Right - box.Left + 1)))
                              : box.Top + static_cast<int>(zufall.Random(static_cast<std::uint32_t>(box.Bottom - box.Top + 1)));
        const Line line{richtung, index};
        const int from = richtung == Pass::Columns ? box.Top : box.Left;
        const int to = richtung == Pass::Columns ? box.Bottom : box.Right;
        // Runs of random lengths with gaps between them, only inside the box's range.
        const std::uint32_t fill = 20 + zufall.Random(80);
        for (int i = from; i <= to; ++i)
            if (zufall.Random(100) < fill)
                At(line, i) = TZelle{masse.Nummer, static_cast<std::uint16_t>(zufall.Random(60001))};
        masse.Zellenzahl = static_cast<std::uint16_t>(1 + zufall.Random(2000));
        masse.Vorrat = static_cast<std::int32_t>(zufall.Random(6001)) * masse.Zellenzahl - 3000 * masse.Zellenzahl +
                       static_cast<std::int32_t>(zufall.Random(masse.Zellenzahl));
        ExpectPassFollowsTheRule(masse, line,
                                 "round " + std::to_string(round) + (richtung == Pass::Columns ? ", column " : ", row ") +
                                     std::to_string(index));
        if (HasFatalFailure())
            return;
    }
}

// The title scene built from a glyph file whose every byte is 1: each letter covers its whole
// matrix, the letters overlap and grow into boxes far wider than a glyph. Every step keeps each
// letter's heights plus its reservoir, and none fails.
class FullGlyphSceneTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        InitialisiereSchattierung();
        TemporaryLogDirectory folder;
        const auto file = folder.Path() / "font.mtx";
        const std::string bytes(kGlyphFileSize, '\1');
        std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        LadeSchrift(file);
    }
    static void TearDownTestSuite() { GibSchriftFrei(); }

    FullGlyphSceneTest() { shell.InitAll(); }

    std::array<std::int64_t, 256> HeightsByOwner() const
    {
        std::array<std::int64_t, 256> sums{};
        for (int y = 0; y < kGridHeight; ++y)
            for (int x = 0; x < kGridWidth; ++x)
                sums[shell.Scene().Zelle(x, y).Besitzer] += shell.Scene().Zelle(x, y).Hoehe;
        return sums;
    }

    TemporaryLogDirectory logs;
    platform::HeadlessBackend backend;
    platform::DxAdapter platform{backend, platform::HeadlessBackend::kPaddedPitch};
    TShell shell{platform, TShellOptions{.Seed = 5}};
};

TEST_F(FullGlyphSceneTest, EveryLetterKeepsItsHeightsPlusReservoirOverManyFrames)
{
    const TMasseEngine& scene = shell.Scene();
    int widest = 0;
    for (int frame = 0; frame < 40; ++frame) {
        const auto before = HeightsByOwner();
        std::array<std::int64_t, 256> reservoirs{};
        for (std::size_t n = 0; n < 256; ++n)
            if (const auto* letter = dynamic_cast<const TGrundMasse*>(scene.Massen[n]))
                reservoirs[n] = letter->Vorrat;
        shell.StepScene();
        const auto after = HeightsByOwner();
        for (std::size_t n = 0; n < 256; ++n) {
            const auto* letter = dynamic_cast<const TGrundMasse*>(scene.Massen[n]);
            if (letter == nullptr)
                continue;
            ASSERT_EQ(after[n] + letter->Vorrat, before[n] + reservoirs[n]) << "frame " << frame << ", mass " << n;
            widest = std::max(widest, letter->Bereich.Right - letter->Bereich.Left + 1);
        }
        ASSERT_EQ(logs.Read("fehler.txt").find("Von Grundmasse"), std::string::npos) << "frame " << frame << ":\n"
                                                                                     << logs.Read("fehler.txt");
    }
    EXPECT_GT(widest, kFormSize); // the boxes did outgrow the window
}

} // namespace
