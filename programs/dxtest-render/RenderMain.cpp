// dxtest-render: builds the title scene on the headless backend exactly as the program does and
// runs it for a number of frames without a display, writing pictures and state dumps; or plays a
// replay the same way.
//
// Exit codes: 0 done; 1 the font could not be loaded or the run failed; 2 a bad command line, a
// replay that cannot be played or an output place that cannot be written (found before the first
// frame, so nothing is written); 3 the replay went out of step.

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dxtest/Version.h"
#include "os/AtomicFile.h"
#include "os/CommandLine.h"
#include "replay/ReplayFile.h"
#include "programs/common/Replays.h"
#include "shell/Main.h"
#include "shell/Shell.h"
#include "platform/DxAdapter.h"
#include "backends/headless/HeadlessBackend.h"
#include "tools/clip/ClipEncoder.h"
#include "programs/dxtest-render/OutputFiles.h"
#include "programs/dxtest-render/Progress.h"
#include "programs/dxtest-render/RenderOptions.h"
#include "programs/dxtest-render/StateDump.h"

namespace {

constexpr char kProgramName[] = "dxtest-render";

// One line (or more) on standard error, named after the program; a console shows it as typed.
void ReportError(const std::string& message)
{
    os::WriteStream(os::Stream::Error, std::string(kProgramName) + ": " + message + "\n");
}

// Every output place is tried before anything runs, so a bad path costs no frames and leaves no
// file behind.
void CheckOutputs(const RenderOptions& options)
{
    if (options.Png)
        CheckOutputFile(*options.Png);
    if (options.Webp)
        CheckOutputFile(*options.Webp);
    if (options.Gif)
        CheckOutputFile(*options.Gif);
    if (!options.EveryDirectory.empty())
        CheckSeriesDirectory(options.EveryDirectory, PictureCount(options));
    for (const StateDumpRequest& dump : options.Dumps)
        for (const char* extension : {".grid", ".pic", ".json"})
            CheckOutputFile(DumpFile(dump.Prefix, extension));
    // After each place on its own, so that a name the system refuses (a Windows device) is named
    // as such rather than as the same place as another.
    CheckDistinctOutputs(options);
}

std::vector<std::uint16_t> PictureOf(const std::uint8_t* pixels, std::int32_t pitch)
{
    std::vector<std::uint16_t> picture(static_cast<std::size_t>(platform::kScreenWidth) * platform::kScreenHeight);
    for (int y = 0; y < platform::kScreenHeight; ++y)
        std::memcpy(picture.data() + static_cast<std::ptrdiff_t>(y) * platform::kScreenWidth,
                    pixels + static_cast<std::ptrdiff_t>(y) * pitch, platform::kScreenWidth * sizeof(std::uint16_t));
    return picture;
}

// Encoding threads beside the run's own: as many as the machine has cores, none where the target
// has no threads (WebAssembly under node).
unsigned ClipWorkers()
{
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    return 0;
#else
    return std::max(1U, std::thread::hardware_concurrency());
#endif
}

// One clip being made: which pictures it takes, and its encoder.
struct Clip {
    Clip(const RenderOptions& options, const std::filesystem::path& target, clip::Format format)
        : File(target),
          Pictures(ClipPace(options), clip::UnitsOf(format)),
          Encoder({.Kind = format,
                   .WebpQuality = format == clip::Format::Webp ? options.WebpQuality : std::nullopt,
                   .Workers = ClipWorkers(),
                   .Width = platform::kScreenWidth,
                   .Height = platform::kScreenHeight})
    {
    }
    std::filesystem::path File;
    clip::Schedule Pictures;
    clip::Encoder Encoder;
};

void Run(const RenderOptions& options, const replay::File* played)
{
    std::vector<std::unique_ptr<Clip>> clips;
    if (options.Gif)
        clips.push_back(std::make_unique<Clip>(options, *options.Gif, clip::Format::Gif));
    if (options.Webp)
        clips.push_back(std::make_unique<Clip>(options, *options.Webp, clip::Format::Webp));

    platform::HeadlessBackend backend;
    replay::Replays replays(backend, kDxtestVersion);
    TShellOptions shellOptions{.Seed = options.Seed.value_or(MillisecondsSinceMidnightUtc()),
                               .TitleText = options.Text,
                               .FramesPerSecond = options.FramesPerSecond,
                               .Hud = options.Hud};
    if (played)
        replays.Play(played->Frames(), played->GetHeader(), shellOptions, true);
    const std::uint32_t seed = *shellOptions.Seed;
    platform::DxAdapter platform(replays.Backend());
    std::uint32_t frame = 0;
    auto dumpStates = [&](const TMasseEngine& scene, const std::vector<std::uint16_t>& picture) {
        for (const StateDumpRequest& dump : options.Dumps)
            if (dump.Frame == frame)
                WriteStateDump(dump.Prefix, scene, picture, frame, seed);
    };
    // The dumps take the picture as the scene left it, before the HUD.
    auto sceneDrawn = [&](const TMasseEngine& scene, const std::uint8_t* pixels, std::int32_t pitch) {
        if (!options.Dumps.empty())
            dumpStates(scene, PictureOf(pixels, pitch));
    };
    shellOptions.SceneDrawn = sceneDrawn;
    replays.Attach(shellOptions);
    TShell shell(platform, std::move(shellOptions));
    shell.InitAll();

    dumpStates(shell.Scene(), platform.BackBuffer()->Picture());
    ProgressLine progress(options.Frames, ShowProgress(options.Quiet));
    for (frame = 1; frame <= options.Frames; ++frame) {
        // The program's frame with no input: the masses see an idle program (no key, the mouse
        // where InitAll put it).
        shell.Frame();
        progress.FrameDone(frame);
        const std::vector<std::uint16_t>& picture = backend.PresentedPicture();
        for (const std::unique_ptr<Clip>& clip : clips)
            if (const std::optional<std::uint64_t> endMs = clip->Pictures.Take(frame))
                clip->Encoder.Add(picture, *endMs);
        if (!options.EveryDirectory.empty() && frame % options.Every == 0)
            os::WriteFileAtomically(SeriesFile(options.EveryDirectory, frame / options.Every), EncodePng(picture));
    }
    if (options.Png)
        os::WriteFileAtomically(*options.Png, EncodePng(platform.BackBuffer()->Picture()));
    for (const std::unique_ptr<Clip>& clip : clips) {
        progress.Writing("the animation");
        os::WriteFileAtomically(clip->File, clip->Encoder.Finish());
    }
}

// Runs the frames and writes the outputs; 1 when any of it fails, 3 when the replay went out of
// step.
int RenderScene(const RenderOptions& options, const replay::File* played)
{
    try {
        if (!options.EveryDirectory.empty())
            std::filesystem::create_directory(options.EveryDirectory);
        Run(options, played);
    } catch (const EEndsRun& end) {
        ReportError(end.what());
        return end.ExitCode;
    } catch (const std::exception& error) {
        ReportError(error.what());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    RenderOptions options;
    try {
        options = ParseRenderOptions(os::CommandLineArguments(argc, argv));
        if (options.Help) {
            os::WriteStream(os::Stream::Output, std::string(kRenderUsage) + "\n" + kRenderHelp);
            return 0;
        }
        if (options.Version) {
            os::WriteStream(os::Stream::Output, std::string(kProgramName) + " " + kDxtestVersion + "\n");
            return 0;
        }
    } catch (const UsageError& error) {
        ReportError(std::string(error.what()) + "\n" + kRenderUsage);
        return 2;
    }
    // A replay is read and checked whole before anything runs; it may set the frames to run.
    std::optional<replay::File> played;
    try {
        if (options.Replay) {
            played = replay::File::Read(*options.Replay);
            if (!options.FramesGiven)
                options.Frames = played->GetHeader().FrameCount;
            // The clips keep the pace it was recorded at, where it tells.
            if (played->GetHeader().MilliFramesPerSecond != 0)
                options.MilliFramesPerSecond = played->GetHeader().MilliFramesPerSecond;
            CheckFrameCount(options);
        }
        CheckOutputs(options);
    } catch (const UsageError& error) {
        ReportError(std::string(error.what()) + "\n" + kRenderUsage);
        return 2;
    } catch (const replay::EReplayFile& error) {
        ReportError(error.what());
        return 2;
    }

    // The program's modules in the program's order: the shading table, the error log (its start
    // and end entries around the run, as the program makes them), the glyphs.
    const auto moduleTable = ProgramModules(options.Font.value_or(DefaultGlyphFile()));
    TModules modules(moduleTable);
    try {
        modules.Initialise();
    } catch (const std::exception& error) {
        ReportError(error.what());
        return 1;
    }
    const int code = RenderScene(options, played ? &*played : nullptr);
    try {
        modules.Finalise();
    } catch (const std::exception& error) {
        ReportError(error.what());
        return 1;
    }
    return code;
}
