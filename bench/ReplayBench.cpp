// What playing a replay costs: the scripted sandbox session's frames run live (its input given to
// the headless backend as it happens) and played from its recording, through the same shell. The
// summary's `replay/live per frame` is their ratio. And what a frame's hashes cost.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/ShellModules.h"

#include "world/masses/Schattierungen.h"
#include "programs/common/Replays.h"
#include "replay/StateHash.h"
#include "world/scene/Menu1.h"
#include "shell/Main.h"
#include "shell/Shell.h"
#include "platform/DxAdapter.h"
#include "backends/headless/HeadlessBackend.h"
#include "tests/SandboxScript.h"

namespace {

constexpr std::uint32_t kSeed = 20261217;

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

// The session's frames live (its input given to the backend as the script goes) and played from
// its recording, taken in turns within each iteration so that the machine's load and state fall on
// both alike; start-up and take-down are not timed.
void BM_SandboxSessionLiveAndReplayed(benchmark::State& state)
{
    EnsureShellModules();
    const std::vector<std::uint8_t>& recorded = RecordedSession();
    replay::MemorySource headerSource(recorded);
    const replay::Header header = replay::Reader(headerSource).GetHeader();
    using Clock = std::chrono::steady_clock;
    Clock::duration live{};
    Clock::duration replayed{};
    for (auto _ : state) {
        {
            platform::HeadlessBackend backend;
            SessionRun run(backend, TShellOptions{.Seed = kSeed, .Sandbox = true});
            const Clock::time_point start = Clock::now();
            PlaySandboxScript(backend, [&run](int frames) {
                for (int k = 0; k < frames; ++k)
                    run.shell.Frame();
            });
            live += Clock::now() - start;
        }
        {
            platform::HeadlessBackend backend;
            replay::Replays replays(backend, "bench");
            TShellOptions options;
            replays.Play(std::make_unique<replay::MemorySource>(recorded), header, options, true);
            replays.Attach(options);
            SessionRun run(replays.Backend(), std::move(options));
            const Clock::time_point start = Clock::now();
            for (int k = 0; k < kSandboxScriptFrames; ++k)
                run.shell.Frame();
            replayed += Clock::now() - start;
        }
    }
    const double frames = static_cast<double>(state.iterations()) * kSandboxScriptFrames;
    state.counters["live_us_per_frame"] = std::chrono::duration<double, std::micro>(live).count() / frames;
    state.counters["replayed_us_per_frame"] = std::chrono::duration<double, std::micro>(replayed).count() / frames;
}
BENCHMARK(BM_SandboxSessionLiveAndReplayed)->Unit(benchmark::kMillisecond);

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
