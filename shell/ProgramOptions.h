#pragma once
// The program's command line: the title's text, the sandbox and the frame rate. The windowless
// renderer takes --text and --fps the same way.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "shell/Shell.h"

// A command line that cannot run: the program ends with exit code 2, the message and the usage.
class EUsage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TProgramOptions {
    TShellOptions Shell;
    bool FramesPerSecondGiven = false; // --fps (a replay otherwise plays at its own rate)
    std::optional<std::filesystem::path> RecordFile; // --record: the replay the run is recorded into
    std::optional<std::filesystem::path> ReplayFile; // --replay: the replay the run plays first
    bool Help = false;
    bool Version = false;
};

extern const char kProgramUsage[];
extern const char kProgramHelp[];

// Parses the arguments after the program name (through TCommandLine: "--opt value" or
// "--opt=value", "--" ends the options); raises EUsage for an unknown option, a missing or bad
// value, any other argument, or a text the title cannot spell.
TProgramOptions ParseProgramOptions(std::span<const std::string> arguments);

// UTF-8 text as the title's Windows-1252 letters in text; returns why the title cannot spell it (a
// character outside the set, text that is not UTF-8, more letters than fit), or "" when it can.
std::string TitleTextFromUtf8(std::string_view utf8, std::string& text);

// The value of --text (UTF-8) as the title's Windows-1252 letters; raises EUsage for a character
// outside that set, for text that is not UTF-8, and for more letters than fit.
std::string TitleTextOption(std::string_view utf8);

// The value of --fps: 1 to 1000 frames a second.
std::uint32_t FramesPerSecondOption(const std::string& text);
