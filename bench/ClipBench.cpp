// What a clip of a minute costs: the title of seed 42 run for 3,600 frames (a minute at the
// program's 60 frames a second), every picture the schedule takes at 30 a second encoded on as
// many worker threads as the machine has cores, as dxtest-render --fps-out 30 does. The counters:
// `x_real_time`, how many times faster than the minute it took to make (the run and the encoding,
// wall-clock), and `MB`, the clip's size.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/ShellModules.h"

#include "world/masses/Schattierungen.h"
#include "world/scene/Menu1.h"
#include "shell/Main.h"
#include "shell/Shell.h"
#include "platform/DxAdapter.h"
#include "backends/headless/HeadlessBackend.h"
#include "tools/clip/ClipEncoder.h"

namespace {

constexpr std::uint32_t kFrames = 3600;
constexpr std::uint32_t kMilliFramesPerSecond = 60000;

// Argument: 0 GIF, 1 lossless WebP, 2 lossy WebP at quality 75.
void BM_ClipOfAMinute(benchmark::State& state)
{
    EnsureShellModules();
    const auto kind = state.range(0);
    const clip::Settings settings{.Kind = kind == 0 ? clip::Format::Gif : clip::Format::Webp,
                                  .WebpQuality = kind == 2 ? std::optional<int>(75) : std::nullopt,
                                  .Workers = std::max(1U, std::thread::hardware_concurrency())};
    std::size_t bytes = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        platform::HeadlessBackend backend;
        platform::DxAdapter adapter(backend);
        adapter.SetDrawText(false);
        TShell shell(adapter, TShellOptions{.Seed = 42});
        shell.InitAll();
        clip::Schedule schedule({.Frames = kFrames, .MilliFramesPerSecond = kMilliFramesPerSecond, .OutputFramesPerSecond = 30},
                                clip::UnitsOf(settings.Kind));
        clip::Encoder encoder(settings);
        for (std::uint32_t frame = 1; frame <= kFrames; ++frame) {
            shell.Frame();
            if (const auto endMs = schedule.Take(frame))
                encoder.Add(backend.PresentedPicture(), *endMs);
        }
        bytes = encoder.Finish().size();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
    }
    state.counters["x_real_time"] = kFrames * 1000.0 / kMilliFramesPerSecond / seconds;
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
    state.SetLabel(kind == 0 ? "gif" : kind == 1 ? "webp lossless" : "webp lossy 75");
}
BENCHMARK(BM_ClipOfAMinute)->ArgName("format")->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
