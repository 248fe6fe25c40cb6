// Timings of the soft mass's step, of the drawing of one cell, of a floor kernel that does only
// the memory work no step can avoid (two reads of every cell of the box, one pixel per owned cell),
// and of whole frames of masses covering a quarter, a half and the whole grid. The step and the
// floor report nanoseconds per cell visit, so their ratio shows how much the step spends beyond
// touching its memory. The run ends with the summary figures.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "world/engine/MEngine.h"
#include "diagnostics/UnsichtbareFehler.h"
#include "world/masses/Schattierungen.h"
#include "world/masses/SpielMassen_Macro.h"
#include "world/masses/Zeichnen.h"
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
    static const bool computed = (InitialisiereSchattierung(), true);
    (void)computed;
}

class BenchEngine : public TMasseEngine {
public:
    using TMasseEngine::TMasseEngine;
    std::int32_t Step() override
    {
        StepMasses();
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
        for (std::size_t i = 0; i < kGridCells; ++i)
            if (engine->Zellen[i].Besitzer == letter->Nummer)
                sum += engine->Zellen[i].Hoehe;
        return sum;
    }

private:
    std::vector<std::uint16_t> picture_ =
        std::vector<std::uint16_t>(static_cast<std::size_t>(kPitch / 2) * kGridHeight, kBackground);
    const TForm form_ = LetterD();

public:
    TCommunication communication{WriteErrorLog};
    std::unique_ptr<BenchEngine> engine = std::make_unique<BenchEngine>(communication);
    TFormMatrixMasse* letter = nullptr;
    bool sound = false;
};

// What a step of soft masses reads and changes: the grid and the masses' own fields.
class MassesState {
public:
    MassesState(const TMasseEngine& engine, const std::vector<TGrundMasse*>& masses)
        : cells_(std::make_unique<TZellen>(engine.Zellen))
    {
        for (const TGrundMasse* masse : masses)
            fields_.push_back({masse->Bereich, masse->Vorrat, masse->Zellenzahl});
    }

    void RestoreInto(TMasseEngine& engine, const std::vector<TGrundMasse*>& masses) const
    {
        engine.Zellen = *cells_;
        for (std::size_t i = 0; i < masses.size(); ++i) {
            masses[i]->Bereich = fields_[i].Bereich;
            masses[i]->Vorrat = fields_[i].Vorrat;
            masses[i]->Zellenzahl = fields_[i].Zellenzahl;
        }
    }

private:
    struct Fields {
        TBereich Bereich;
        std::int32_t Vorrat;
        std::uint16_t Zellenzahl;
    };
    std::unique_ptr<TZellen> cells_;
    std::vector<Fields> fields_;
};

int OwnedCellsInBox(const SettledLetter& scene)
{
    const TBereich& box = scene.letter->Bereich;
    int owned = 0;
    for (int y = box.Top; y <= box.Bottom; ++y)
        for (int x = box.Left; x <= box.Right; ++x)
            owned += scene.engine->Zelle(x, y).Besitzer == scene.letter->Nummer ? 1 : 0;
    return owned;
}

int BoxCells(const TBereich& box) { return (box.Right - box.Left + 1) * (box.Bottom - box.Top + 1); }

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
void ReportFloor(benchmark::State& state, int owned, const TBereich& box)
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
    const std::vector<TGrundMasse*> letter{scene->letter};
    const MassesState settled(*scene->engine, letter);
    std::uint64_t visits = 0;
    int stepsSinceRestore = 0;
    for (auto _ : state) {
        if (stepsSinceRestore == kStepsBetweenRestores) {
            state.PauseTiming();
            settled.RestoreInto(*scene->engine, letter);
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
    const TBereich box = scene->letter->Bereich;
    const std::uint8_t nummer = scene->letter->Nummer;
    const TZelle* zellen = scene->engine->Zellen.data();
    const int owned = OwnedCellsInBox(*scene);
    for (auto _ : state) {
        unsigned columnSum = 0;
        for (int x = box.Left; x <= box.Right; ++x)
            for (int y = box.Top; y <= box.Bottom; ++y)
                if (zellen[TMasseEngine::Index(x, y)].Besitzer == nummer)
                    columnSum += zellen[TMasseEngine::Index(x, y)].Hoehe;
        benchmark::DoNotOptimize(columnSum);
        for (int y = box.Top; y <= box.Bottom; ++y) {
            std::uint16_t* pixel = scene->Pixel(box.Left, y);
            for (int x = box.Left; x <= box.Right; ++x, ++pixel)
                if (zellen[TMasseEngine::Index(x, y)].Besitzer == nummer)
                    *pixel = static_cast<std::uint16_t>(zellen[TMasseEngine::Index(x, y)].Hoehe >> 1U);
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
    const TBereich box = scene->letter->Bereich;
    const std::uint8_t nummer = scene->letter->Nummer;
    TZelle* zellen = scene->engine->Zellen.data();
    const int owned = OwnedCellsInBox(*scene);
    for (auto _ : state) {
        for (int x = box.Left; x <= box.Right; ++x)
            for (int y = box.Top; y <= box.Bottom; ++y)
                if (zellen[TMasseEngine::Index(x, y)].Besitzer == nummer)
                    ++zellen[TMasseEngine::Index(x, y)].Hoehe;
        benchmark::ClobberMemory();
        for (int y = box.Top; y <= box.Bottom; ++y) {
            std::uint16_t* pixel = scene->Pixel(box.Left, y);
            for (int x = box.Left; x <= box.Right; ++x, ++pixel)
                if (zellen[TMasseEngine::Index(x, y)].Besitzer == nummer) {
                    --zellen[TMasseEngine::Index(x, y)].Hoehe;
                    *pixel = static_cast<std::uint16_t>(zellen[TMasseEngine::Index(x, y)].Hoehe >> 1U);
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
                engine->Zelle(x, y) = TZelle{masse->Nummer, static_cast<std::uint16_t>(baseHeight + ripple)};
            }
    }

    std::uint8_t* Address() { return reinterpret_cast<std::uint8_t*>(picture_.data()); }

private:
    std::vector<std::uint16_t> picture_ =
        std::vector<std::uint16_t>(static_cast<std::size_t>(kPitch / 2) * kGridHeight, kBackground);

public:
    TCommunication communication{WriteErrorLog};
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
            const TZelle* zelle = &block.engine->Zelle(DrawingBlock::kLeft, y);
            for (int x = 0; x < DrawingBlock::kWidth; ++x, pixel += 2)
                ZeichnePixel(zelle + x, pixel, pinsel);
        }
        benchmark::ClobberMemory();
    }
    const double pixels = static_cast<double>(state.iterations()) * DrawingBlock::kWidth * DrawingBlock::kHeight;
    state.SetItemsProcessed(static_cast<std::int64_t>(pixels));
    state.counters["ns_per_pixel"] = TimePer(pixels);
}
BENCHMARK(BM_ZeichnePixel)->ArgName("height")->Arg(100)->Arg(1000);

// Letter masses cut out of a full 60 x 60 shape, tiled row of tiles after row of tiles from the
// top left inside the border, as many rows of tiles as asked (8 cover the whole grid). The masses
// press on each other, grow into freed cells and give way as the title scene's letters do.
class TiledMasses {
public:
    static constexpr int kTileRowsWholeGrid = 8;
    static constexpr int kWarmUpFrames = 50;

    explicit TiledMasses(int tileRows)
    {
        EnsureShading();
        full_.fill(1);
        communication.SurfacePointer = reinterpret_cast<std::uint8_t*>(picture_.data());
        communication.Pitch = kPitch;
        communication.ClearSurface = true;
        TRandom zufall(7);
        NeueMasse<TRandMasse>(communication, *engine);
        for (int row = 0; row < tileRows; ++row)
            for (int column = 0; column * kFormSize < kGridWidth - 2; ++column)
                masses.push_back(&NeueMasse<TFormMatrixMasse>(communication, *engine, 1 + column * kFormSize,
                                                              1 + row * kFormSize, full_, zufall));
        const std::int64_t substance = Substance();
        for (int frame = 0; frame < kWarmUpFrames; ++frame) {
            std::fill(picture_.begin(), picture_.end(), kBackground);
            engine->Step();
        }
        sound = Substance() == substance;
    }

    std::int64_t Substance() const
    {
        std::int64_t sum = 0;
        for (const TGrundMasse* masse : masses)
            sum += masse->Vorrat;
        for (std::size_t i = 0; i < kGridCells; ++i)
            if (engine->Zellen[i].Besitzer > 1) // not free, not the border
                sum += engine->Zellen[i].Hoehe;
        return sum;
    }

private:
    TForm full_{};
    std::vector<std::uint16_t> picture_ =
        std::vector<std::uint16_t>(static_cast<std::size_t>(kPitch / 2) * kGridHeight, kBackground);

public:
    TCommunication communication{WriteErrorLog};
    std::unique_ptr<BenchEngine> engine = std::make_unique<BenchEngine>(communication);
    std::vector<TGrundMasse*> masses;
    bool sound = false;
};

// One frame of the tiled masses per iteration: every mass stepped and drawn, in ascending order.
// The argument is the number of rows of tiles: 2 a quarter of the grid, 4 a half, 8 the whole.
void BM_TiledFrame(benchmark::State& state)
{
    TiledMasses scene(static_cast<int>(state.range(0)));
    if (!scene.sound) {
        state.SkipWithError("the tiled masses did not warm up without errors");
        return;
    }
    const MassesState warm(*scene.engine, scene.masses);
    std::uint64_t visits = 0;
    int framesSinceRestore = 0;
    for (auto _ : state) {
        if (framesSinceRestore == kStepsBetweenRestores) {
            state.PauseTiming();
            warm.RestoreInto(*scene.engine, scene.masses);
            framesSinceRestore = 0;
            state.ResumeTiming();
        }
        scene.engine->Step();
        benchmark::ClobberMemory();
        for (const TGrundMasse* masse : scene.masses)
            visits += masse->Zellenzahl;
        ++framesSinceRestore;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(visits));
    state.counters["visits_per_frame"] = benchmark::Counter(static_cast<double>(visits), benchmark::Counter::kAvgIterations);
    state.counters["ns_per_visit"] = TimePer(static_cast<double>(visits));
    state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TiledFrame)->ArgName("tile_rows")->Arg(2)->Arg(4)->Arg(TiledMasses::kTileRowsWholeGrid)->Unit(benchmark::kMillisecond);

// Shows every run as the console does and keeps each run's counters for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred)
                counters_[run.benchmark_name()] = run.counters;
    }

    // The counter of a benchmark, or a negative value when it did not run.
    double Counter(const std::string& benchmark, const std::string& counter) const
    {
        const auto found = counters_.find(benchmark);
        if (found == counters_.end())
            return -1.0;
        const auto value = found->second.find(counter);
        return value == found->second.end() ? -1.0 : value->second.value;
    }

private:
    std::map<std::string, benchmark::UserCounters> counters_;
};

} // namespace

// The summary lines come last: the letter's step against the read-and-write floor, the whole
// grid's frame rate and cost per cell visit, and what playing a replay costs (ReplayBench.cpp).
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double step = reporter.Counter("BM_LetterStep", "ns_per_visit");
    const double floor = reporter.Counter("BM_FloorReadWriteTwiceDrawOnce", "ns_per_visit");
    const std::string whole = "BM_TiledFrame/tile_rows:" + std::to_string(TiledMasses::kTileRowsWholeGrid);
    const double frames = reporter.Counter(whole, "frames_per_second");
    const double wholeVisit = reporter.Counter(whole, "ns_per_visit");
    std::fflush(stdout);
    if (step > 0 && floor > 0)
        std::printf("step/floor per cell visit: %.2f\n", step / floor);
    if (frames > 0 && wholeVisit > 0)
        std::printf("whole grid: %.1f frames per second, %.2f ns per cell visit\n", frames, wholeVisit * 1e9);
    const double live = reporter.Counter("BM_SandboxSessionLiveAndReplayed", "live_us_per_frame");
    const double replayed = reporter.Counter("BM_SandboxSessionLiveAndReplayed", "replayed_us_per_frame");
    if (live > 0 && replayed > 0)
        std::printf("replay/live per frame: %.3f\n", replayed / live);
    return 0;
}
