// Timings of the soft mass's step, of the drawing of one cell, and of a floor kernel that does only
// the memory work no step can avoid (two reads of every cell of the box, one pixel per owned cell).
// The step and the floor report nanoseconds per cell visit, so their ratio shows how much the step
// spends beyond touching its memory.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/MEngine.h"
#include "masses/Schattierungen.h"
#include "masses/SpielMassen_Macro.h"
#include "masses/Zeichnen.h"
#include "runtime/Random.h"

namespace {

constexpr std::int32_t kPitch = 1408; // rows padded beyond 1280 bytes, as a locked surface may be
constexpr std::uint16_t kBackground = 10714;
constexpr int kSettlingFrames = 300;
// The settled letter slides down by about one row every six frames; going back to the settled
// state this often keeps every measured step a step of a letter in mid-screen.
constexpr int kStepsBetweenRestores = 256;

// Time per item: the inverted rate of the items, in seconds (the console shows it as, say, 15.6ns).
benchmark::Counter TimePer(double items)
{
    return benchmark::Counter(items, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void EnsureShading()
{
    static const bool computed = (InitialiseShading(), true);
    (void)computed;
}

class BenchEngine : public TMasseEngine {
public:
    using TMasseEngine::TMasseEngine;
    std::int32_t Step() override
    {
        for (TMasse* masse : Massen)
            if (masse != nullptr)
                masse->Step();
        return 0;
    }
};

// A thick 'D' laid out as the font draws its capitals: one blank column and twelve blank rows
// before it, a stem 7 cells wide and a bowl about 8 cells thick, 27 x 36 cells in all.
TForm LetterD()
{
    TForm form{};
    for (int c = 0; c < kFormSize; ++c)
        for (int r = 0; r < kFormSize; ++r) {
            const bool outside = c < 1 || c > 27 || r < 12 || r > 47 ||
                                 (c > 10 && std::hypot((c - 10) / 17.5, (r - 29.5) / 18.0) > 1.0);
            const bool hole = c >= 8 && r >= 19 && r <= 40 &&
                              (c <= 10 || std::hypot((c - 10) / 9.5, (r - 29.5) / 10.5) <= 1.0);
            if (!outside && !hole)
                form[static_cast<std::size_t>(c * kFormSize + r)] = 1;
        }
    return form;
}

// The border and one letter in a padded picture, after the letter has settled into its shape.
class SettledLetter {
public:
    SettledLetter()
    {
        EnsureShading();
        communication.SurfacePointer = reinterpret_cast<std::uint8_t*>(picture_.data());
        communication.Pitch = kPitch;
        communication.ClearSurface = true;
        TRandom zufall(1);
        NeueMasse<TRandMasse>(communication, *engine);
        letter = &NeueMasse<TFormMatrixMasse>(communication, *engine, 200, 100, form_, zufall);
        const std::int64_t substance = Substance();
        for (int frame = 0; frame < kSettlingFrames; ++frame) {
            FillPicture();
            engine->Step();
        }
        // A failed step would log and leave the height sum off; the figures would then be of a
        // broken run.
        sound = letter->Zellenzahl != 0 && Substance() == substance;
    }

    void FillPicture() { std::fill(picture_.begin(), picture_.end(), kBackground); }

    std::uint16_t* Pixel(int x, int y) { return &picture_[static_cast<std::size_t>(y * (kPitch / 2) + x)]; }

    // The heights of the letter's cells plus its reservoir, which every completed step keeps.
    std::int64_t Substance() const
    {
        std::int64_t sum = letter->Vorrat;
        for (const auto& row : engine->Zellen)
            for (const TZelle& cell : row)
                if (cell.Besitzer == letter->Nummer)
                    sum += cell.Hoehe;
        return sum;
    }

private:
    std::vector<std::uint16_t> picture_ =
        std::vector<std::uint16_t>(static_cast<std::size_t>(kPitch / 2) * kGridHeight, kBackground);
    const TForm form_ = LetterD();

public:
    TCommunication communication;
    std::unique_ptr<BenchEngine> engine = std::make_unique<BenchEngine>(communication);
    TFormMatrixMasse* letter = nullptr;
    bool sound = false;
};

// What a step of the letter reads and changes: the grid and the letter's own fields.
class LetterState {
public:
    explicit LetterState(const SettledLetter& scene)
        : cells_(&scene.engine->Zellen[0][0], &scene.engine->Zellen[0][0] + kGridWidth * kGridHeight),
          bereich_(scene.letter->Bereich), vorrat_(scene.letter->Vorrat),
          zellenzahl_(scene.letter->Zellenzahl)
    {
    }

    void RestoreInto(SettledLetter& scene) const
    {
        std::copy(cells_.begin(), cells_.end(), &scene.engine->Zellen[0][0]);
        scene.letter->Bereich = bereich_;
        scene.letter->Vorrat = vorrat_;
        scene.letter->Zellenzahl = zellenzahl_;
    }

private:
    std::vector<TZelle> cells_;
    TRect bereich_;
    std::int32_t vorrat_;
    std::uint16_t zellenzahl_;
};

int OwnedCellsInBox(const SettledLetter& scene)
{
    const TRect& box = scene.letter->Bereich;
    int owned = 0;
    for (int y = box.Top; y <= box.Bottom; ++y)
        for (int x = box.Left; x <= box.Right; ++x)
            owned += scene.engine->Zellen[y][x].Besitzer == scene.letter->Nummer ? 1 : 0;
    return owned;
}

int BoxCells(const TRect& box) { return (box.Right - box.Left + 1) * (box.Bottom - box.Top + 1); }

// The settled letter, or none (and the benchmark marked skipped) when it did not settle soundly.
std::unique_ptr<SettledLetter> SettleOrSkip(benchmark::State& state)
{
    auto scene = std::make_unique<SettledLetter>();
    if (scene->sound)
        return scene;
    state.SkipWithError("the letter did not settle without errors");
    return nullptr;
}

// A floor's figures, its visits counted as the step counts them: twice per owned cell.
void ReportFloor(benchmark::State& state, int owned, const TRect& box)
{
    const double iterations = static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * 2 * owned);
    state.counters["visits_per_step"] = 2.0 * owned;
    state.counters["ns_per_visit"] = TimePer(iterations * 2 * owned);
    state.counters["ns_per_box_cell"] = TimePer(iterations * BoxCells(box));
}

// One whole step of the settled letter per iteration. The picture is not refilled between steps:
// the drawing costs the same whatever the old pixel holds.
void BM_LetterStep(benchmark::State& state)
{
    auto scene = SettleOrSkip(state);
    if (!scene)
        return;
    const LetterState settled(*scene);
    std::uint64_t visits = 0;
    int stepsSinceRestore = 0;
    for (auto _ : state) {
        if (stepsSinceRestore == kStepsBetweenRestores) {
            state.PauseTiming();
            settled.RestoreInto(*scene);
            stepsSinceRestore = 0;
            state.ResumeTiming();
        }
        scene->letter->Step();
        benchmark::ClobberMemory();
        visits += scene->letter->Zellenzahl;
        ++stepsSinceRestore;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(visits));
    state.counters["visits_per_step"] = benchmark::Counter(static_cast<double>(visits), benchmark::Counter::kAvgIterations);
    state.counters["ns_per_visit"] = TimePer(static_cast<double>(visits));
}
BENCHMARK(BM_LetterStep);

// The floor: the settled letter's box read down every column and then along every row, one pixel
// written per owned cell. The visits are counted as the step counts them, twice per owned cell.
void BM_FloorReadTwiceDrawOnce(benchmark::State& state)
{
    auto scene = SettleOrSkip(state);
    if (!scene)
        return;
    const TRect box = scene->letter->Bereich;
    const std::uint8_t nummer = scene->letter->Nummer;
    const auto& zellen = scene->engine->Zellen;
    const int owned = OwnedCellsInBox(*scene);
    for (auto _ : state) {
        unsigned columnSum = 0;
        for (int x = box.Left; x <= box.Right; ++x)
            for (int y = box.Top; y <= box.Bottom; ++y)
                if (zellen[y][x].Besitzer == nummer)
                    columnSum += zellen[y][x].Hoehe;
        benchmark::DoNotOptimize(columnSum);
        for (int y = box.Top; y <= box.Bottom; ++y) {
            std::uint16_t* pixel = scene->Pixel(box.Left, y);
            for (int x = box.Left; x <= box.Right; ++x, ++pixel)
                if (zellen[y][x].Besitzer == nummer)
                    *pixel = static_cast<std::uint16_t>(zellen[y][x].Hoehe >> 1U);
        }
        benchmark::ClobberMemory();
    }
    ReportFloor(state, owned, box);
}
BENCHMARK(BM_FloorReadTwiceDrawOnce);

// The floor with the height written back in both passes, as the step writes it (the sweep and the
// pay-out): one up, one down, so the grid stays as it was.
void BM_FloorReadWriteTwiceDrawOnce(benchmark::State& state)
{
    auto scene = SettleOrSkip(state);
    if (!scene)
        return;
    const TRect box = scene->letter->Bereich;
    const std::uint8_t nummer = scene->letter->Nummer;
    auto& zellen = scene->engine->Zellen;
    const int owned = OwnedCellsInBox(*scene);
    for (auto _ : state) {
        for (int x = box.Left; x <= box.Right; ++x)
            for (int y = box.Top; y <= box.Bottom; ++y)
                if (zellen[y][x].Besitzer == nummer)
                    ++zellen[y][x].Hoehe;
        benchmark::ClobberMemory();
        for (int y = box.Top; y <= box.Bottom; ++y) {
            std::uint16_t* pixel = scene->Pixel(box.Left, y);
            for (int x = box.Left; x <= box.Right; ++x, ++pixel)
                if (zellen[y][x].Besitzer == nummer) {
                    --zellen[y][x].Hoehe;
                    *pixel = static_cast<std::uint16_t>(zellen[y][x].Hoehe >> 1U);
                }
        }
        benchmark::ClobberMemory();
    }
    ReportFloor(state, owned, box);
}
BENCHMARK(BM_FloorReadWriteTwiceDrawOnce);

// A block of cells of one mass around the given height, with a ripple so that the slopes and so
// the lighting vary from pixel to pixel; heights ~100 are translucent, ~1000 opaque.
class DrawingBlock {
public:
    static constexpr int kLeft = 100, kTop = 100, kWidth = 64, kHeight = 32;

    explicit DrawingBlock(int baseHeight)
    {
        EnsureShading();
        communication.SurfacePointer = reinterpret_cast<std::uint8_t*>(picture_.data());
        communication.Pitch = kPitch;
        masse = &NeueMasse<TGrundMasse>(communication, *engine);
        masse->Rot = 220;
        masse->Gruen = 0;
        masse->Blau = 190;
        // One more column and row, the right and lower neighbours of the block's last cells.
        for (int y = kTop; y <= kTop + kHeight; ++y)
            for (int x = kLeft; x <= kLeft + kWidth; ++x) {
                const int ripple = (x * 5 + y * 3) % 21 - 10;
                engine->Zellen[y][x] = TZelle{masse->Nummer, static_cast<std::uint16_t>(baseHeight + ripple)};
            }
    }

    std::uint8_t* Address() { return reinterpret_cast<std::uint8_t*>(picture_.data()); }

private:
    std::vector<std::uint16_t> picture_ =
        std::vector<std::uint16_t>(static_cast<std::size_t>(kPitch / 2) * kGridHeight, kBackground);

public:
    TCommunication communication;
    std::unique_ptr<BenchEngine> engine = std::make_unique<BenchEngine>(communication);
    TGrundMasse* masse = nullptr;
};

// The drawing of one cell as the step's row pass does it (the colour prepared once per step), per
// pixel of the block.
void BM_ZeichnePixel(benchmark::State& state)
{
    DrawingBlock block(static_cast<int>(state.range(0)));
    const TPinsel pinsel(block.masse->Rot, block.masse->Gruen, block.masse->Blau);
    for (auto _ : state) {
        for (int y = DrawingBlock::kTop; y < DrawingBlock::kTop + DrawingBlock::kHeight; ++y) {
            std::uint8_t* pixel = block.Address() + static_cast<std::ptrdiff_t>(y) * kPitch + 2 * DrawingBlock::kLeft;
            const TZelle* zelle = &block.engine->Zellen[y][DrawingBlock::kLeft];
            for (int x = 0; x < DrawingBlock::kWidth; ++x, ++zelle, pixel += 2)
                ZeichnePixel(zelle, pixel, pinsel);
        }
        benchmark::ClobberMemory();
    }
    const double pixels = static_cast<double>(state.iterations()) * DrawingBlock::kWidth * DrawingBlock::kHeight;
    state.SetItemsProcessed(static_cast<std::int64_t>(pixels));
    state.counters["ns_per_pixel"] = TimePer(pixels);
}
BENCHMARK(BM_ZeichnePixel)->ArgName("height")->Arg(100)->Arg(1000);

} // namespace
