#include "shell/ProgramOptions.h"

#include <charconv>

#include "runtime/Windows1252.h"
#include "scene/Menu1.h"

const char kProgramUsage[] = "usage: dxtest [--text TEXT] [--sandbox] [--fps N] [--help]";

const char kProgramHelp[] =
    "Soft coloured masses spell a text and flow. Esc ends the program, Alt+Enter switches between\n"
    "full screen and a window, Tab between the title and the sandbox.\n"
    "  --text TEXT   the title spells TEXT (UTF-8, characters of the Windows-1252 set; up to 19 a\n"
    "                row, a newline starting the next, 5 rows) instead of \"Das ist ein Test\"\n"
    "  --sandbox     start in the sandbox: the cursor follows the pointer; hold mouse button 0 to\n"
    "                pour a mass ([ ] or the wheel: its radius, 1 to 30), type to drop letters as a\n"
    "                typewriter (from where the pointer last moved or was clicked; Enter: new row),\n"
    "                Backspace takes the newest away, Delete all, Ctrl+Z undoes, Ctrl+Y redoes,\n"
    "                Space stops and starts the flow, . steps it once while it stands\n"
    "  --fps N       at most N frames a second, 1 to 1000 (default: as fast as they come)\n"
    "  --help        this text\n";

std::string TitleTextFromUtf8(std::string_view utf8, std::string& text)
{
    std::string problem;
    if (!windows1252::FromUtf8(utf8, text, problem))
        return problem;
    return TitleTextProblem(text);
}

std::string TitleTextOption(std::string_view utf8)
{
    std::string text;
    if (const std::string problem = TitleTextFromUtf8(utf8, text); !problem.empty())
        throw EUsage("--text: " + problem);
    return text;
}

std::uint32_t FramesPerSecondOption(const std::string& text)
{
    constexpr std::uint32_t kMost = 1000;
    std::uint32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || stop != end || value == 0 || value > kMost)
        throw EUsage("--fps: '" + text + "' is not a frame rate from 1 to " + std::to_string(kMost));
    return value;
}

TProgramOptions ParseProgramOptions(std::span<const std::string> arguments)
{
    TProgramOptions options;
    for (std::size_t next = 0; next < arguments.size();) {
        const std::string& flag = arguments[next++];
        auto value = [&]() -> const std::string& {
            if (next == arguments.size())
                throw EUsage(flag + " needs a value");
            return arguments[next++];
        };
        if (flag == "--text")
            options.Shell.TitleText = TitleTextOption(value());
        else if (flag == "--sandbox")
            options.Shell.Sandbox = true;
        else if (flag == "--fps")
            options.Shell.FramesPerSecond = FramesPerSecondOption(value());
        else if (flag == "--help" || flag == "-h")
            options.Help = true;
        else
            throw EUsage("unknown option '" + flag + "'");
    }
    return options;
}
