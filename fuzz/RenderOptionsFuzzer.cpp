// Fuzzes the renderer's command line. The input is split at NUL bytes into an argument vector.
// Parsing must either succeed or raise UsageError with a message; what it accepts must keep its
// own rules (no dump after the last frame, K >= 1 and something to write for --every, a delay in
// range, --delay, --fps-out and --quality only with a clip to apply to, a clip of at least one
// picture), and writing the accepted options back out as a command line must parse to the same
// options.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "programs/dxtest-render/RenderOptions.h"

namespace {

[[noreturn]] void Fault(const std::string& what)
{
    std::fprintf(stderr, "render options fault: %s\n", what.c_str());
    std::abort();
}

// The options as a command line that says everything explicitly.
std::vector<std::string> CommandLine(const RenderOptions& options)
{
    std::vector<std::string> line{"--frames", std::to_string(options.Frames)};
    if (options.Font)
        line.insert(line.end(), {"--font", options.Font->string()});
    if (options.Seed)
        line.insert(line.end(), {"--seed", std::to_string(*options.Seed)});
    if (options.Png)
        line.insert(line.end(), {"--png", options.Png->string()});
    if (options.Every != 1 || !options.EveryDirectory.empty()) {
        line.insert(line.end(), {"--every", std::to_string(options.Every)});
        if (!options.EveryDirectory.empty())
            line.push_back(options.EveryDirectory.string());
    }
    if (options.Webp)
        line.insert(line.end(), {"--webp", options.Webp->string()});
    if (options.WebpQuality)
        line.insert(line.end(), {"--quality", std::to_string(*options.WebpQuality)});
    if (options.Gif)
        line.insert(line.end(), {"--gif", options.Gif->string()});
    if (options.DelayMs != 0)
        line.insert(line.end(), {"--delay", std::to_string(options.DelayMs)});
    if (options.OutputFramesPerSecond != 0)
        line.insert(line.end(), {"--fps-out", std::to_string(options.OutputFramesPerSecond)});
    if (options.Replay)
        line.insert(line.end(), {"--replay", options.Replay->string()});
    for (const StateDumpRequest& dump : options.Dumps)
        line.insert(line.end(), {"--dump-state-at", std::to_string(dump.Frame), dump.Prefix.string()});
    if (options.Hud)
        line.emplace_back("--hud");
    if (options.Help)
        line.emplace_back("--help");
    return line;
}

std::string Shown(const std::vector<std::string>& arguments)
{
    std::string text;
    for (const std::string& argument : arguments)
        text += " '" + argument + "'";
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> arguments;
    if (size > 0) {
        arguments.emplace_back();
        for (std::size_t i = 0; i < size; ++i) {
            if (data[i] == 0)
                arguments.emplace_back();
            else
                arguments.back().push_back(static_cast<char>(data[i]));
        }
    }

    RenderOptions options;
    try {
        options = ParseRenderOptions(arguments);
    } catch (const UsageError& error) {
        if (std::string(error.what()).empty())
            Fault("UsageError without a message for" + Shown(arguments));
        return 0;
    }

    const bool clip = options.Webp || options.Gif;
    // A replay's frame count is known only once it is read: the program checks the dumps and the
    // clip's pictures then.
    if (!options.Replay)
        for (const StateDumpRequest& dump : options.Dumps)
            if (dump.Frame > options.Frames)
                Fault("a dump after the last frame accepted:" + Shown(arguments));
    if (options.Every == 0)
        Fault("--every 0 accepted:" + Shown(arguments));
    if (options.Every != 1 && options.EveryDirectory.empty() && !clip)
        Fault("--every with nothing to write accepted:" + Shown(arguments));
    if (options.DelayMs > kMaxDelayMs || (options.DelayMs != 0 && !clip))
        Fault("a delay out of range or without a clip accepted:" + Shown(arguments));
    if (options.OutputFramesPerSecond != 0 && (!clip || options.Every != 1 || options.DelayMs != 0))
        Fault("--fps-out without a clip, or with --every or --delay, accepted:" + Shown(arguments));
    if (options.WebpQuality && !options.Webp)
        Fault("--quality without --webp accepted:" + Shown(arguments));
    if (clip && !options.Replay &&
        (options.OutputFramesPerSecond == 0 ? PictureCount(options) == 0 : options.Frames == 0))
        Fault("a clip without pictures accepted:" + Shown(arguments));

    const std::vector<std::string> written = CommandLine(options);
    RenderOptions again;
    try {
        again = ParseRenderOptions(written);
    } catch (const UsageError& error) {
        Fault(std::string("the options written back do not parse (") + error.what() + "):" + Shown(written));
    }
    if (CommandLine(again) != written)
        Fault("the options written back parse differently:" + Shown(written) + " ->" + Shown(CommandLine(again)));
    return 0;
}
