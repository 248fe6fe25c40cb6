// dxtest-render: builds the title scene on the headless backend exactly as the program does and
// runs it for a number of frames without a display, writing pictures and state dumps.
//
// Exit codes: 0 done; 1 the font could not be loaded or the run failed; 2 a bad command line or an
// output place that cannot be written (found before the first frame, so nothing is written).

#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics/UnsichtbareFehler.h"
#include "dxtest/Version.h"
#include "masses/Schattierungen.h"
#include "os/AtomicFile.h"
#include "scene/Menu1.h"
#include "shell/Main.h"
#include "shell/Shell.h"
#include "shell/platform/DxAdapter.h"
#include "shell/platform/headless/HeadlessBackend.h"
#include "tools/render/Animation.h"
#include "tools/render/OutputFiles.h"
#include "tools/render/Progress.h"
#include "tools/render/RenderOptions.h"
#include "tools/render/StateDump.h"

namespace {

constexpr char kProgramName[] = "dxtest-render";

// Every output place is tried before anything runs, so a bad path costs no frames and leaves no
// file behind.
void CheckOutputs(const RenderOptions& options)
{
    CheckDistinctOutputs(options);
    if (options.Png)
        CheckOutputFile(*options.Png);
    if (options.Webp)
        CheckOutputFile(*options.Webp);
    if (!options.EveryDirectory.empty())
        CheckSeriesDirectory(options.EveryDirectory, PictureCount(options));
    for (const StateDumpRequest& dump : options.Dumps)
        for (const char* extension : {".grid", ".pic", ".json"})
            CheckOutputFile(DumpFile(dump.Prefix, extension));
}

void Run(const RenderOptions& options, std::uint32_t seed)
{
    std::optional<AnimationEncoder> animation;
    if (options.Webp)
        animation.emplace(options.DelayMs);

    platform::HeadlessBackend backend;
    backend.SetDrawText(options.Hud);
    platform::DxAdapter platform(backend);
    TShell shell(platform, TShellOptions{.Seed = seed, .TitleText = options.Text,
                                         .FramesPerSecond = options.FramesPerSecond});
    shell.InitAll();

    auto dumpStates = [&](std::uint32_t frame) {
        for (const StateDumpRequest& dump : options.Dumps)
            if (dump.Frame == frame)
                WriteStateDump(dump.Prefix, shell.Scene(), platform.BackBuffer()->Picture(), frame, seed);
    };

    dumpStates(0);
    TProgress progress(options.Frames, ShowProgress(options.Quiet));
    for (std::uint32_t frame = 1; frame <= options.Frames; ++frame) {
        // The program's frame without input: the masses see an idle program (no key, the mouse
        // where InitAll put it). The dumps take the picture as the scene left it, before the HUD.
        shell.StepScene();
        dumpStates(frame);
        if (options.Hud)
            shell.DrawStatistics();
        shell.Present();
        shell.WaitForNextFrame();
        progress.FrameDone(frame);
        if (frame % options.Every != 0)
            continue;
        const std::vector<std::uint16_t> picture = platform.FrontSurface()->Picture();
        if (!options.EveryDirectory.empty())
            os::WriteFileAtomically(SeriesFile(options.EveryDirectory, frame / options.Every), EncodePng(picture));
        if (animation)
            animation->Add(picture);
    }
    if (options.Png)
        os::WriteFileAtomically(*options.Png, EncodePng(platform.FrontSurface()->Picture()));
    if (animation) {
        progress.Writing("the animation");
        os::WriteFileAtomically(*options.Webp, animation->Finish());
    }
}

// Loads the glyphs, runs the frames and writes the outputs; 1 when any of it fails.
int RenderScene(const RenderOptions& options)
{
    try {
        LoadGlyphs(options.Font.value_or(DefaultGlyphFile()));
        if (!options.EveryDirectory.empty())
            std::filesystem::create_directory(options.EveryDirectory);
        Run(options, options.Seed.value_or(MillisecondsSinceMidnightUtc()));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", kProgramName, error.what());
        FreeGlyphs();
        return 1;
    }
    FreeGlyphs();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    RenderOptions options;
    try {
        options = ParseRenderOptions(std::vector<std::string>(argv + 1, argv + argc));
        if (options.Help) {
            std::printf("%s\n%s", kRenderUsage, kRenderHelp);
            return 0;
        }
        if (options.Version) {
            std::printf("%s %s\n", kProgramName, kDxtestVersion);
            return 0;
        }
        CheckOutputs(options);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "%s: %s\n%s\n", kProgramName, error.what(), kRenderUsage);
        return 2;
    }

    // Start and end entries in the error log as the program makes them, so that the "InitAll" and
    // any step errors of a render stand in a complete group of their own.
    try {
        InitialiseShading();
        InitialiseErrorLog();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", kProgramName, error.what());
        return 1;
    }
    const int code = RenderScene(options);
    try {
        FinaliseErrorLog();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", kProgramName, error.what());
        return 1;
    }
    return code;
}
