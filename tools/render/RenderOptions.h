#pragma once
// The command line of the windowless renderer.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

// A command line the renderer cannot run: it ends with exit code 2, the message and the usage line.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct StateDumpRequest {
    std::uint32_t Frame; // 0: the scene just built, before any frame
    std::filesystem::path Prefix;
};

struct RenderOptions {
    std::uint32_t Frames = 200;
    std::optional<std::uint32_t> Seed; // none: the clock, as the program does
    std::filesystem::path Font = "font.mtx";
    std::optional<std::filesystem::path> Png;
    std::uint32_t Every = 0; // 0: no picture series
    std::filesystem::path EveryDirectory;
    std::vector<StateDumpRequest> Dumps;
    bool Hud = false; // the heads-up display over the pictures
    bool Help = false;
};

extern const char kRenderUsage[];

// Parses the arguments after the program name; raises UsageError for an unknown flag, a missing
// value, a number that is none or out of range, --every 0, or a dump after the last frame.
RenderOptions ParseRenderOptions(std::span<const std::string> arguments);
