/*
 * Turns the program's arguments into a TProgramOptions and holds the usage and help texts.
 * ParseProgramOptions registers a handler for each option with a TCommandLine, lets Parse run
 * them, and then tests the combinations that no single handler can judge. The value checks for
 * --text and --fps are functions of their own, so other programs can apply the same limits. Bad
 * values and combinations found here are raised as EUsage.
 */
#include "shell/ProgramOptions.h"

#include "os/Os.h"
#include "runtime/Windows1252.h"
#include "world/scene/Menu1.h"
#include "shell/CommandLine.h"

const char kProgramUsage[] =
    "usage: dxtest [--text TEXT] [--sandbox] [--fps N] [--record FILE] [--replay FILE] [--help] [--version]\n"
    "       dxtest [--fps N] [--record FILE] FILE.dxreplay";

// The limits in this text are typed by hand: 1 to 1000 for --fps must follow
// FramesPerSecondOption, and the letters and rows of the title must follow what TitelTextProblem
// accepts.
const char kProgramHelp[] =
    "Soft coloured masses spell a text and flow. Esc ends the program, Alt+Enter switches between\n"
    "full screen and a window, Tab between the title and the sandbox, F1 shows every key.\n"
    "Every run is recorded: Ctrl+S saves it as a replay, F12 saves a screenshot (PNG), F9 a clip\n"
    "(GIF), all into the folder dxtest in your pictures folder, named by the date and time.\n"
    "  FILE          play the replay FILE, as --replay FILE does\n"
    "  --text TEXT   the title spells TEXT (UTF-8, characters of the Windows-1252 set; up to 19 a\n"
    "                row, a newline starting the next, 5 rows) instead of \"Das ist ein Test\"\n"
    "  --sandbox     start in the sandbox: the cursor follows the pointer; hold mouse button 0 to\n"
    "                pour a mass ([ ] or the wheel: its size, 1 to 30), type to drop letters as a\n"
    "                typewriter (from where the pointer last moved or was clicked; Space moves on,\n"
    "                Enter: new row), Backspace takes the newest away, Delete all, Ctrl+Z undoes,\n"
    "                Ctrl+Y (or Ctrl+Shift+Z) redoes, Pause or F5 stops and starts the flow, F6\n"
    "                steps it once while it stands; the right button erases, the middle button\n"
    "                (or Alt+click) takes the mass under the cursor away, F2 (Shift+F2: back) or\n"
    "                the strip at the right edge chooses the colour\n"
    "  --fps N       at most N frames a second, 1 to 1000 (default: as fast as they come; with\n"
    "                a replay: the replay's own rate)\n"
    "  --record FILE record the run into the replay FILE, written when the run ends\n"
    "  --replay FILE play the replay FILE (its text and scene; your input is ignored but for Esc,\n"
    "                closing and the program's keys: the Right arrow held plays it 4x as fast,\n"
    "                End runs it to its last frame), then go on live from its end\n"
    "  --help        this text\n"
    "  --version     the program's version\n"
    "An option's value follows it (--fps 60) or is joined to it by = (--fps=60); -- ends the\n"
    "options.\n";

// Converts first and measures second, because the title's limits count letters, one byte each in
// Windows-1252: an "ä" is two bytes in UTF-8 but one letter here. A failed conversion returns its
// own reason and the fit is not tested.
std::string TitleTextFromUtf8(std::string_view utf8, std::string& text)
{
    std::string problem;
    if (!windows1252::FromUtf8(utf8, text, problem))
        return problem;
    return TitelTextProblem(text);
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
    // The lower bound keeps out 0, which TShellOptions reads as no limit; running without a limit
    // is asked for by leaving --fps away.
    return NumberOption("--fps", text, 1, 1000);
}

TProgramOptions ParseProgramOptions(std::span<const std::string> arguments)
{
    TProgramOptions options;
    TCommandLine line;
    // TitleText already holds the default title, so its value cannot tell whether --text was
    // given; this flag can.
    bool textGiven = false;
    line.Option("--text", "TEXT", [&](const std::string& text) {
        options.Shell.TitleText = TitleTextOption(text);
        textGiven = true;
    });
    line.Flag("--sandbox", options.Shell.Sandbox);
    // The handlers write into options and textGiven by reference, so Parse has to run while both
    // are in scope.
    line.Option("--fps", "N", [&](const std::string& text) {
        options.Shell.FramesPerSecond = FramesPerSecondOption(text);
        options.FramesPerSecondGiven = true;
    });
    line.Option("--record", "FILE", [&](const std::string& file) { options.RecordFile = os::PathFromUtf8(file); });
    line.Option("--replay", "FILE", [&](const std::string& file) { options.ReplayFile = os::PathFromUtf8(file); });
    // A file manager opens a replay by its name alone.
    line.Positional("FILE", [&](const std::string& file) {
        // ReplayFile may be set already by --replay or by an earlier FILE; either way a second
        // replay is refused, not put in place of the first.
        if (options.ReplayFile)
            throw EUsage("FILE plays a replay as --replay does: give one of the two");
        options.ReplayFile = os::PathFromUtf8(file);
    });
    line.Flag("-h,--help", options.Help);
    line.Flag("--version", options.Version);
    // The test below has to wait until every argument is read, since --replay may stand before or
    // after --text and --sandbox. --fps and --record are not part of it and may go with a replay.
    line.Parse(arguments);
    // A replay starts the scene it was recorded in, with its text.
    if (options.ReplayFile && (textGiven || options.Shell.Sandbox))
        throw EUsage("--replay plays the text and the scene it was recorded with: --text and --sandbox cannot go "
                     "with it");
    return options;
}
