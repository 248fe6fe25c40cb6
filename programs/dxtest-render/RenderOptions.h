#pragma once
// The command line of the windowless renderer.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "world/scene/TitelLayout.h"
#include "tools/clip/ClipTiming.h"
#include "shell/ProgramOptions.h"

// A command line the renderer cannot run: it ends with exit code 2, the message and the usage line.
using UsageError = EUsage;

struct StateDumpRequest {
    std::uint32_t Frame; // 0: the scene just built, before any frame
    std::filesystem::path Prefix;
};

// The program's pace: a run without a replay is shown at 60 frames a second.
constexpr std::uint32_t kProgramMilliFramesPerSecond = 60000;
// The longest display time a WebP animation frame can hold (24 bits of milliseconds).
constexpr std::uint32_t kMaxDelayMs = 0xFFFFFF;

struct RenderOptions {
    std::uint32_t Frames = 200;
    bool FramesGiven = false; // --frames (a replay otherwise runs its own frames)
    std::optional<std::uint32_t> Seed; // none: the clock, as the program does
    std::optional<std::filesystem::path> Font; // none: where the program looks (DefaultGlyphFile)
    std::optional<std::filesystem::path> Png;
    std::uint32_t Every = 1;              // the series and the clips take every Every-th frame
    std::filesystem::path EveryDirectory; // empty: no picture series
    std::optional<std::filesystem::path> Webp;
    std::optional<int> WebpQuality; // lossy WebP at this quality; none: lossless
    std::optional<std::filesystem::path> Gif;
    std::uint32_t DelayMs = 0;            // each picture's fixed display time in the clips; 0: the run's pace
    std::uint32_t OutputFramesPerSecond = 0; // the clips' own rate; 0: every Every-th frame
    // The run's pace, which the clips keep: a replay's recorded rate, else the program's.
    std::uint32_t MilliFramesPerSecond = kProgramMilliFramesPerSecond;
    std::vector<StateDumpRequest> Dumps;
    bool Hud = false; // the heads-up display over the pictures
    std::string Text = kTitelText; // the title's letters, Windows-1252
    std::uint32_t FramesPerSecond = 0; // 0: frames back to back
    std::optional<std::filesystem::path> Replay; // the replay to play
    bool Quiet = false; // no progress line on a terminal
    bool Help = false;
    bool Version = false;
};

extern const char kRenderUsage[];
extern const char kRenderHelp[];

// Parses the arguments after the program name (through TCommandLine: "--opt value" or
// "--opt=value", "--" ends the options); raises UsageError for an unknown flag, a missing value,
// a number that is none or out of range, a --text the title cannot spell, a bad --fps, --every 0,
// --every without anything to write, --delay, --fps-out or --quality without a clip to apply to,
// --fps-out with --every or --delay, --replay with --seed or --text, and what CheckFrameCount
// refuses (with --replay, the caller checks that once the replay's frames and pace are known).
// That no two outputs name the same file is checked with the files (CheckDistinctOutputs).
RenderOptions ParseRenderOptions(std::span<const std::string> arguments);

// Raises UsageError for a dump after the last frame, or a clip without pictures or too long.
void CheckFrameCount(const RenderOptions& options);

// When the clips take their pictures and how long each is shown, for a format's time units.
clip::Pace ClipPace(const RenderOptions& options);

// How many pictures the series gets: every Every-th of the frames.
inline std::uint32_t PictureCount(const RenderOptions& options)
{
    return options.Frames / options.Every;
}
