#pragma once
// The process: module initialisation, the single-instance check, InitAll, the main loop, ShutDown
// and module finalisation, with the exit code the process ends with (0, 1 or 217).

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "runtime/Process.h"
#include "shell/Shell.h"
#include "platform/Platform.h"

// The glyph file a program reads when it is given none: font.mtx in the current directory, else
// the one beside the program's executable (the Windows folder, the build folder), else the one an
// install put in share/dxtest beside the executable's bin folder; else font.mtx in the current
// directory again, so that the error names where it was looked for first.
std::filesystem::path DefaultGlyphFile();

// The modules every program initialises before its main body, in this order (the shading table,
// the error log, the glyphs from glyphFile), and finalises in reverse.
std::array<TModuleEntry, 3> ProgramModules(const std::filesystem::path& glyphFile);

class TShell;
class TEndOnDisplayLoss;

// The process in steps, for a target whose frames are driven from outside (a web page runs one
// turn per animation frame); RunProgram is the same steps in a loop.
class TProgram {
public:
    // options: what the command line chose (a seed, else the clock; the title's text, the
    // sandbox, the frame rate). glyphFile: the glyph file the modules load (the program looks for
    // it where DefaultGlyphFile says).
    explicit TProgram(platform::Platform& platform, TShellOptions options = {},
                      std::filesystem::path glyphFile = DefaultGlyphFile());
    TProgram(const TProgram&) = delete;
    TProgram& operator=(const TProgram&) = delete;
    ~TProgram();

    // Module initialisation, the single-instance check and InitAll. False when the process has
    // ended already.
    bool Start();
    // One turn of the main loop: a frame, the waiting messages, the quit test; when that ends the
    // loop, ShutDown and the modules' finalisation. False once the process has ended; a turn after
    // that does nothing.
    bool Turn();

    bool Ended() const { return exitCode_.has_value(); }
    // The code the process ends with; valid once it has ended.
    int ExitCode() const { return exitCode_.value_or(0); }

private:
    using TStep = std::optional<int> (TProgram::*)();
    std::optional<int> StartMainBody();
    std::optional<int> RunTurn();
    // Runs a step of the main body; an error that none of its own handlers took (the error log's
    // end entry failing) ends the process as a run-time error. At the end the shell's final
    // clean-up releases whatever is still set.
    bool Run(TStep step);
    void EndMainBody();

    platform::Platform& platform_;
    TShellOptions options_;
    std::filesystem::path glyphFile_;
    std::array<TModuleEntry, 3> moduleTable_;
    TModules modules_;
    std::unique_ptr<TEndOnDisplayLoss> endOnDisplayLoss_;
    std::unique_ptr<TShell> shell_;
    std::optional<int> exitCode_;
};

int RunProgram(platform::Platform& platform, const std::filesystem::path& glyphFile = DefaultGlyphFile(),
               TShellOptions options = {});
