#pragma once
// The command line of the windowless renderer.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "scene/TitleLayout.h"
#include "shell/ProgramOptions.h"

// A command line the renderer cannot run: it ends with exit code 2, the message and the usage line.
using UsageError = EUsage;

struct StateDumpRequest {
    std::uint32_t Frame; // 0: the scene just built, before any frame
    std::filesystem::path Prefix;
};

// 1000 / 60 rounded: the animation plays at the program's 60 frames a second.
constexpr std::uint32_t kDefaultDelayMs = 17;
// The longest display time a WebP animation frame can hold (24 bits of milliseconds).
constexpr std::uint32_t kMaxDelayMs = 0xFFFFFF;

struct RenderOptions {
    std::uint32_t Frames = 200;
    bool FramesGiven = false; // --frames (a replay otherwise runs its own frames)
    std::optional<std::uint32_t> Seed; // none: the clock, as the program does
    std::optional<std::filesystem::path> Font; // none: where the program looks (DefaultGlyphFile)
    std::optional<std::filesystem::path> Png;
    std::uint32_t Every = 1;              // the series and the animation take every Every-th frame
    std::filesystem::path EveryDirectory; // empty: no picture series
    std::optional<std::filesystem::path> Webp;
    std::uint32_t DelayMs = kDefaultDelayMs; // how long the animation shows each picture
    std::vector<StateDumpRequest> Dumps;
    bool Hud = false; // the heads-up display over the pictures
    std::string Text = kTitleText; // the title's letters, Windows-1252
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
// --every without anything to write, --delay without --webp or out of range, --replay with --seed
// or --text, and what CheckFrameCount refuses (with --replay but no --frames, the caller checks
// that once the replay's frames are known). That no two outputs name the same file is checked
// with the files (CheckDistinctOutputs).
RenderOptions ParseRenderOptions(std::span<const std::string> arguments);

// Raises UsageError for a dump after the last frame, or an animation without pictures or too long.
void CheckFrameCount(const RenderOptions& options);

// How many pictures the series and the animation get: every Every-th of the frames.
inline std::uint32_t PictureCount(const RenderOptions& options)
{
    return options.Frames / options.Every;
}
