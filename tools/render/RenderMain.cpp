// dxtest-render: builds the title scene on the headless backend exactly as the program does and
// runs it for a number of frames without a display, writing pictures and state dumps.
//
// Exit codes: 0 done; 1 the font could not be loaded or the run failed; 2 a bad command line or an
// output place that cannot be written (found before the first frame, so nothing is written).

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics/UnsichtbareFehler.h"
#include "masses/Schattierungen.h"
#include "os/AtomicFile.h"
#include "os/CommandLine.h"
#include "scene/Menu1.h"
#include "shell/Main.h"
#include "shell/Shell.h"
#include "shell/platform/DxAdapter.h"
#include "shell/platform/headless/HeadlessBackend.h"
#include "tools/render/Animation.h"
#include "tools/render/OutputFiles.h"
#include "tools/render/RenderOptions.h"
#include "tools/render/StateDump.h"

namespace {

constexpr char kProgramName[] = "dxtest-render";

constexpr char kHelp[] =
    "Runs the title scene without a display.\n"
    "  --frames N               frames to run (default 200; 0 runs none)\n"
    "  --seed S                 seed of the random generator (default: the clock, as the program)\n"
    "  --font PATH              the glyph file (default: font.mtx in the current directory, else\n"
    "                           the one installed with the program)\n"
    "  --png FILE               the last picture as a 640 x 480 PNG\n"
    "  --every K [DIR]          every K-th picture (default: every one) for the animation and, with\n"
    "                           DIR, as DIR/frame-000001.png, frame-000002.png, ...\n"
    "  --webp FILE              the pictures (every K-th with --every) as a lossless animated WebP\n"
    "  --delay MS               each picture's display time in the animation (default 17)\n"
    "  --hud                    draw the heads-up display over the pictures, as the program does\n"
    "  --text TEXT              the title spells TEXT (UTF-8, characters of the Windows-1252 set;\n"
    "                           up to 19 a row, 5 rows) instead of \"Das ist ein Test\"\n"
    "  --fps N                  at most N frames a second, 1 to 1000, for a preview in real time\n"
    "                           (default: as fast as they come)\n"
    "  --dump-state-at N PREFIX after N frames (0: before the first) write PREFIX.grid, PREFIX.pic\n"
    "                           and PREFIX.json; may repeat\n";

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
    for (std::uint32_t frame = 1; frame <= options.Frames; ++frame) {
        // The program's frame without input: the masses see an idle program (no key, the mouse
        // where InitAll put it). The dumps take the picture as the scene left it, before the HUD.
        shell.StepScene();
        dumpStates(frame);
        if (options.Hud)
            shell.DrawStatistics();
        shell.Present();
        shell.WaitForNextFrame();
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
    if (animation)
        os::WriteFileAtomically(*options.Webp, animation->Finish());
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
        ReportError(error.what());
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
        options = ParseRenderOptions(os::CommandLineArguments(argc, argv));
        if (options.Help) {
            os::WriteStream(os::Stream::Output, std::string(kRenderUsage) + "\n" + kHelp);
            return 0;
        }
        CheckOutputs(options);
    } catch (const UsageError& error) {
        ReportError(std::string(error.what()) + "\n" + kRenderUsage);
        return 2;
    }

    // Start and end entries in the error log as the program makes them, so that the "InitAll" and
    // any step errors of a render stand in a complete group of their own.
    try {
        InitialiseShading();
        InitialiseErrorLog();
    } catch (const std::exception& error) {
        ReportError(error.what());
        return 1;
    }
    const int code = RenderScene(options);
    try {
        FinaliseErrorLog();
    } catch (const std::exception& error) {
        ReportError(error.what());
        return 1;
    }
    return code;
}
