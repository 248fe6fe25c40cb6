/*
 * Turns the renderer's arguments into a RenderOptions and refuses those that make no sense
 * together. Handlers registered per option check one value at a time and store it; once all
 * arguments are read, a second stage checks the combinations. The limits that depend on the run's
 * length come last, in CheckFrameCount, which builds the clips' schedule from ClipPace. With a
 * replay that last step is left to the caller, who must first fill in the frame count and pace.
 * Every refusal here is a thrown UsageError, so a caller gets either complete options or none.
 */
#include "programs/dxtest-render/RenderOptions.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "os/Os.h"
#include "shell/CommandLine.h"

// Must stay one line without a line break: the tool's test expects exactly two lines on standard
// error, the message and this. The same test reads the bracketed names from it, expects 18, and
// looks each up in the help, so a new option changes both texts and that count.
const char kRenderUsage[] =
    "usage: dxtest-render [--frames N] [--seed S] [--font PATH] [--png FILE] [--every K [DIR]] "
    "[--gif FILE] [--webp FILE] [--quality Q] [--fps-out N] [--delay MS] [--hud] [--text TEXT] [--fps N] "
    "[--dump-state-at N PREFIX]... [--replay FILE] [--quiet] [--help] [--version]";

// Each option starts its line with two spaces and is followed by a space, which the test searches
// for. The numbers are typed by hand: 200 repeats the default of Frames and 16777215 repeats
// kMaxDelayMs, so they change together.
const char kRenderHelp[] =
    "Runs the title scene without a display, or plays a replay.\n"
    "  --frames N               frames to run, 0 to 4294967295 (default 200, or the replay's\n"
    "                           frames; 0 runs none)\n"
    "  --seed S                 seed of the random generator, 0 to 4294967295 (default: the clock,\n"
    "                           as the program)\n"
    "  --font PATH              the glyph file (default: font.mtx in the current folder, else beside\n"
    "                           the program, else in ../share/dxtest beside it)\n"
    "  --png FILE               the last picture as a 640 x 480 PNG\n"
    "  --every K [DIR]          every K-th picture, K from 1 (default: every one), for the clips and,\n"
    "                           with DIR, as DIR/frame-000001.png, frame-000002.png, ...\n"
    "  --gif FILE               the pictures (every K-th with --every) as an animated GIF, each\n"
    "                           frame with a palette of its own (exact up to 256 colours)\n"
    "  --webp FILE              the pictures as an animated WebP, lossless unless --quality\n"
    "  --quality Q              make the WebP lossy at quality Q, 0 to 100 (smaller files)\n"
    "  --fps-out N              the clips' own rate, 1 to 1000 pictures a second of the run\n"
    "                           (default: every frame, or every K-th); not with --every\n"
    "  --delay MS               show each picture of the clips MS milliseconds, 1 to 16777215\n"
    "                           (default: the run's own pace: a replay's recorded frame rate, else\n"
    "                           60 frames a second; a GIF keeps to 50 pictures a second at most)\n"
    "  --hud                    draw the heads-up display over the pictures, as the program does\n"
    "  --text TEXT              the title spells TEXT (UTF-8, characters of the Windows-1252 set;\n"
    "                           up to 19 a row, 5 rows) instead of \"Das ist ein Test\"\n"
    "  --fps N                  at most N frames a second, 1 to 1000, for a preview in real time\n"
    "                           (default: as fast as they come)\n"
    "  --dump-state-at N PREFIX after N frames (0: before the first) write PREFIX.grid, PREFIX.pic\n"
    "                           and PREFIX.json; may repeat\n"
    "  --replay FILE            play the replay FILE, as fast as it runs: its seed, text and scene,\n"
    "                           and every frame's input; a replay that goes out of step ends the\n"
    "                           run with exit code 3\n"
    "  --quiet                  no progress line (it shows only while standard error is a terminal)\n"
    "  --help                   this text\n"
    "  --version                the program's version\n"
    "An option's value follows it (--frames 600) or is joined to it by = (--frames=600); -- ends\n"
    "the options. No two outputs may name the same file.\n";

namespace {

constexpr std::uint32_t kMostNumber = std::numeric_limits<std::uint32_t>::max();

} // namespace

RenderOptions ParseRenderOptions(std::span<const std::string> arguments)
{
    RenderOptions options;
    // Every is 1 by default, so its value cannot tell "--every 1" from no --every at all.
    bool everyGiven = false;
    bool delayGiven = false;
    TCommandLine line;
    // Spelling out the default title leaves Text as it was, yet must still clash with --replay;
    // hence a flag.
    bool textGiven = false;
    line.Option("--frames", "N", [&](const std::string& text) {
        options.Frames = NumberOption("--frames", text, 0, kMostNumber);
        // Tells "--frames 200" from the default 200, since only without --frames does a replay run
        // its own length.
        options.FramesGiven = true;
    });
    line.Option("--seed", "S", [&](const std::string& text) { options.Seed = NumberOption("--seed", text, 0, kMostNumber); });
    line.Option("--font", "PATH", [&](const std::string& text) { options.Font = os::PathFromUtf8(text); });
    line.Option("--png", "FILE", [&](const std::string& text) { options.Png = os::PathFromUtf8(text); });
    // DIR is optional: "--every 3 --webp f.webp" thins out the animation only; a later --every
    // without DIR keeps the earlier one's.
    std::vector<std::filesystem::path> everyPlaces;
    line.Option("--every", "K [DIR]", 1, 2, [&](const TCommandLine::TValues& values) {
        // The lower bound of 1 matters beyond the message: Every is a divisor in PictureCount and
        // CheckFrameCount.
        options.Every = NumberOption("--every", values[0], 1, kMostNumber);
        everyGiven = true;
        if (values.size() == 2) {
            // An empty EveryDirectory means "no series", so an empty DIR would otherwise silently
            // switch the pictures off.
            if (values[1].empty())
                throw UsageError("--every: the directory is empty");
            std::filesystem::path place = os::OutputPlace(os::PathFromUtf8(values[1]));
            // The list holds every directory so far, not just the last: a, b, a is refused, while
            // a, b is accepted and b wins. Comparing places instead of the typed text makes "d"
            // and "d/" the same directory.
            if (std::find(everyPlaces.begin(), everyPlaces.end(), place) != everyPlaces.end())
                throw UsageError("--every: the directory " + values[1] + " is given twice");
            everyPlaces.push_back(std::move(place));
            options.EveryDirectory = os::PathFromUtf8(values[1]);
        }
    });
    line.Option("--webp", "FILE", [&](const std::string& text) { options.Webp = os::PathFromUtf8(text); });
    line.Option("--quality", "Q", [&](const std::string& text) {
        options.WebpQuality = static_cast<int>(NumberOption("--quality", text, 0, 100));
    });
    line.Option("--gif", "FILE", [&](const std::string& text) { options.Gif = os::PathFromUtf8(text); });
    line.Option("--fps-out", "N", [&](const std::string& text) {
        // Starting at 1 keeps 0 free to mean "no rate given", which the checks below and
        // CheckFrameCount rely on.
        options.OutputFramesPerSecond = NumberOption("--fps-out", text, 1, 1000);
    });
    line.Option("--delay", "MS", [&](const std::string& text) {
        options.DelayMs = NumberOption("--delay", text, 1, kMaxDelayMs);
        delayGiven = true;
    });
    line.Option("--dump-state-at", "N PREFIX", 2, 2, [&](const TCommandLine::TValues& values) {
        // Requests are kept in the order given. The frame is not compared with Frames yet, because
        // --frames may still follow, as in "--dump-state-at 7 late --frames 3".
        options.Dumps.push_back({NumberOption("--dump-state-at", values[0], 0, kMostNumber), os::PathFromUtf8(values[1])});
    });
    line.Option("--text", "TEXT", [&](const std::string& text) {
        options.Text = TitleTextOption(text);
        textGiven = true;
    });
    line.Option("--replay", "FILE", [&](const std::string& text) { options.Replay = os::PathFromUtf8(text); });
    line.Option("--fps", "N", [&](const std::string& text) { options.FramesPerSecond = FramesPerSecondOption(text); });
    line.Flag("--hud", options.Hud);
    line.Flag("--quiet", options.Quiet);
    // Help and Version are merely recorded; neither skips the checks below.
    line.Flag("-h,--help", options.Help);
    line.Flag("--version", options.Version);
    // The handlers hold references to this function's locals, so parsing has to finish here. The
    // checks on combinations come after it, which makes "--delay 20 --webp a.webp" equal to the
    // reverse order.
    line.Parse(arguments);

    const bool clip = options.Webp || options.Gif;
    // A --png does not count as something to write here: it takes the last picture whatever K is.
    if (everyGiven && options.EveryDirectory.empty() && !clip)
        throw UsageError("--every: give a directory DIR for the pictures, or --gif FILE or --webp FILE");
    if (delayGiven && !clip)
        throw UsageError("--delay sets the clips' frame time and needs --gif FILE or --webp FILE");
    if (options.OutputFramesPerSecond != 0 && !clip)
        throw UsageError("--fps-out sets the clips' rate and needs --gif FILE or --webp FILE");
    // Presence counts, not the value: "--every 1" is refused too, though it equals the default.
    if (options.OutputFramesPerSecond != 0 && (everyGiven || delayGiven))
        throw UsageError("--fps-out picks the clips' pictures itself: --every and --delay cannot go with it");
    if (options.WebpQuality && !options.Webp)
        throw UsageError("--quality makes the WebP lossy and needs --webp FILE");
    // Seed is tested for presence, so "--seed 0" clashes as well.
    if (options.Replay && (options.Seed || textGiven))
        throw UsageError("--replay plays the seed and the text it was recorded with: --seed and --text cannot go "
                         "with it");
    // A replay's frame count and pace are known once the replay is read.
    if (!options.Replay)
        CheckFrameCount(options);
    return options;
}

clip::Pace ClipPace(const RenderOptions& options)
{
    // Copies the values as they are now, so with a replay this is right only after its frames and
    // pace are stored. Designated initializers must keep the order in which clip::Pace declares
    // its members.
    return {.Frames = options.Frames,
            .MilliFramesPerSecond = options.MilliFramesPerSecond,
            .Every = options.Every,
            .OutputFramesPerSecond = options.OutputFramesPerSecond,
            .FixedDelayMs = options.DelayMs};
}

// Needs Every to be at least 1, which the parser ensures.
void CheckFrameCount(const RenderOptions& options)
{
    // The pointer serves twice: it reaches the optional path, and comparing it with the member's
    // address tells the format. If both clips fail, the message names --gif, which is checked
    // first.
    for (const auto& [file, option] : {std::pair{&options.Gif, "--gif"}, std::pair{&options.Webp, "--webp"}}) {
        if (!*file)
            continue;
        // Without a rate of their own the clips take whole groups of Every frames: 7 frames with
        // --every 3 give 2 pictures, 2 frames give none. With --fps-out only a run of 0 frames is
        // empty. This comes before the schedule, which is thus never built for an empty clip.
        if (options.OutputFramesPerSecond == 0 ? options.Frames / options.Every == 0 : options.Frames == 0)
            throw UsageError(std::string(option) + ": " + std::to_string(options.Frames) +
                             " frames hold no picture for the clip");
        // libwebp counts the animation's time in int milliseconds.
        const clip::Schedule schedule(ClipPace(options), file == &options.Gif ? clip::kGifUnits : clip::kWebpUnits);
        // The limit is 2147483647 ms. At the longest --delay, 16777215 ms, 128 pictures last
        // 2147483520 ms and fit; one more does not. Comparing in 64 bits keeps a long clip from
        // wrapping into range.
        if (file == &options.Webp && schedule.EndMs() > std::uint64_t{std::numeric_limits<int>::max()})
            throw UsageError("--webp: a clip of " + std::to_string(schedule.EndMs()) +
                             " ms is too long an animation");
    }
    // A dump at exactly the last frame is allowed: with 200 frames, 200 passes and 201 is refused.
    // Frame 0 passes even when no frames run.
    for (const StateDumpRequest& dump : options.Dumps)
        if (dump.Frame > options.Frames)
            throw UsageError("--dump-state-at " + std::to_string(dump.Frame) + " lies beyond the last frame (" +
                             std::to_string(options.Frames) + ")");
}
