// What playing a replay costs: the scripted sandbox session's frames run live (its input given to
// the headless backend as it happens) and played from its recording, through the same shell. The
// summary's `replay/live per frame` is their ratio.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "masses/Schattierungen.h"
#include "replay/Replays.h"
#include "replay/StateHash.h"
#include "scene/Menu1.h"
#include "shell/Main.h"
#include "shell/Shell.h"
#include "shell/platform/DxAdapter.h"
#include "shell/platform/headless/HeadlessBackend.h"
#include "tests/SandboxScript.h"

namespace {

constexpr std::uint32_t kSeed = 20261217;

// The shading, the glyphs and a log folder of the benchmark's own (the shell logs its start).
void EnsureShellModules()
{
    static const bool ready = [] {
        InitialiseShading();
        LoadGlyphs(DefaultGlyphFile());
        const std::filesystem::path logs = std::filesystem::temp_directory_path() / "dxtest-bench-logs";
        std::filesystem::create_directories(logs);
        ::setenv("DXTEST_LOG_DIR", logs.c_str(), 1);
        return true;
    }();
    (void)ready;
}

// One run of the session: a shell over the given backend, its frames timed, its start-up not.
struct SessionRun {
    explicit SessionRun(platform::Backend& backend, TShellOptions options)
        : adapter(backend), shell(adapter, std::move(options))
    {
        adapter.SetDrawText(false);
        shell.InitAll();
    }
    platform::DxAdapter adapter;
    TShell shell;
};

const std::vector<std::uint8_t>& RecordedSession()
{
    static const std::vector<std::uint8_t> recorded = [] {
        platform::HeadlessBackend backend;
        replay::Replays replays(backend, "bench");
        TShellOptions options{.Seed = kSeed, .Sandbox = true};
        replays.Record(options);
        replays.Attach(options);
        SessionRun run(replays.Backend(), std::move(options));
        PlaySandboxScriptToItsEnd(
            backend, [&run] { run.shell.Frame(); }, [&replays] { replays.RequestCheckpoint(); });
        return replays.FinishRecording();
    }();
    return recorded;
}

void BM_SandboxSessionLive(benchmark::State& state)
{
    EnsureShellModules();
    for (auto _ : state) {
        state.PauseTiming();
        platform::HeadlessBackend backend;
        auto run = std::make_unique<SessionRun>(backend, TShellOptions{.Seed = kSeed, .Sandbox = true});
        state.ResumeTiming();
        PlaySandboxScript(backend, [&run](int frames) {
            for (int k = 0; k < frames; ++k)
                run->shell.Frame();
        });
        state.PauseTiming();
        run.reset();
        state.ResumeTiming();
    }
    state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kSandboxScriptFrames,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SandboxSessionLive)->Unit(benchmark::kMillisecond);

void BM_SandboxSessionReplayed(benchmark::State& state)
{
    EnsureShellModules();
    const std::vector<std::uint8_t>& recorded = RecordedSession();
    for (auto _ : state) {
        state.PauseTiming();
        platform::HeadlessBackend backend;
        replay::Replays replays(backend, "bench");
        TShellOptions options;
        replay::MemorySource header(recorded);
        replays.Play(std::make_unique<replay::MemorySource>(recorded), replay::Reader(header).GetHeader(), options,
                     true);
        replays.Attach(options);
        auto run = std::make_unique<SessionRun>(replays.Backend(), std::move(options));
        state.ResumeTiming();
        for (int k = 0; k < kSandboxScriptFrames; ++k)
            run->shell.Frame();
        state.PauseTiming();
        run.reset();
        state.ResumeTiming();
    }
    state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kSandboxScriptFrames,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SandboxSessionReplayed)->Unit(benchmark::kMillisecond);

// The hashes of one frame's grid and picture, which a recording takes every frame and a player every
// 60th: an idle picture of the background over an empty grid.
void BM_FrameHashes(benchmark::State& state)
{
    const auto cells = std::make_unique<TZellen>();
    std::vector<std::uint16_t> picture(static_cast<std::size_t>(kGridWidth) * kGridHeight, 10714);
    for (auto _ : state)
        benchmark::DoNotOptimize(replay::HashState(*cells, reinterpret_cast<const std::uint8_t*>(picture.data()),
                                                   kGridWidth * 2));
}
BENCHMARK(BM_FrameHashes)->Unit(benchmark::kMicrosecond);

} // namespace
