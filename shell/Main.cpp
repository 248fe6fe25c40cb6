// The process: the modules initialise before the main body and finalise, in reverse order, at
// every end. The main body checks for a running instance, builds everything, runs frames until
// Quit, and takes everything down again; TProgram runs it a step at a time.

#include "shell/Main.h"

#include <cstdio>
#include <exception>
#include <string>
#include <utility>

#include "diagnostics/UnsichtbareFehler.h"
#include "world/masses/Schattierungen.h"
#include "os/CommandLine.h"
#include "os/Os.h"
#include "runtime/Errors.h"
#include "runtime/Process.h"
#include "world/scene/Menu1.h"
#include "shell/Shell.h"

namespace {

std::string RuntimeErrorText(int number)
{
    char address[9];
    std::snprintf(address, sizeof address, "%08X", GetErrorAddress());
    return "Runtime error " + std::to_string(number) + " at " + address;
}

// The modules' initialisation failed: they are finalised already; report and end with 217.
int EndWithInitialisationError(platform::Platform& platform, const std::exception& error)
{
    os::WriteStream(os::Stream::Error, std::string(error.what()) + "\n");
    platform.ShowErrorReport("Error", RuntimeErrorText(217), 217);
    return 217;
}

// An error nobody caught (in InitAll, ShutDown, or the main loop's own logging): the exit code
// becomes 1, the modules finalise with it, and the user sees the message. The log's end group is
// written before the report, which may wait for the user for as long as they like (and end under
// a signal); a failure to write it is reported after the message it followed.
int EndWithUncaughtError(platform::Platform& platform, TModules& modules, const std::exception& error)
{
    SetExitCode(1);
    std::exception_ptr finalisationFailure;
    try {
        modules.Finalise();
    } catch (...) {
        finalisationFailure = std::current_exception();
    }
    platform.ShowErrorReport("Anwendungsfehler", error.what(), 1);
    if (finalisationFailure)
        std::rethrow_exception(finalisationFailure);
    return 1;
}

// An error has left a frame: its message is logged, then the process ends at once with 0 (or the
// exit code of an error that ends the run with its own); ShutDown does not run.
int EndAfterErrorInFrame(platform::Platform& platform, TModules& modules, const char* message, int exitCode = 0)
{
    try {
        WriteErrorLog(message);
    } catch (const std::exception& logError) {
        return EndWithUncaughtError(platform, modules, logError);
    }
    SetExitCode(exitCode);
    modules.Finalise();
    return exitCode;
}

} // namespace

// While the main body runs, a display that vanishes under a call which cannot return (the
// backend ends the process right after) ends the program as a lost front surface in a frame does.
class TEndOnDisplayLoss {
public:
    TEndOnDisplayLoss(platform::Platform& platform, TModules& modules) : platform_(platform)
    {
        platform.SetDisplayLossHandler([&platform, &modules] {
            try {
                return EndAfterErrorInFrame(platform, modules, "Front surface lost");
            } catch (const std::exception& error) { // only the log's end entry can fail here
                os::WriteStream(os::Stream::Error, std::string(error.what()) + "\n");
                return 217;
            }
        });
    }
    ~TEndOnDisplayLoss() { platform_.SetDisplayLossHandler(nullptr); }
    TEndOnDisplayLoss(const TEndOnDisplayLoss&) = delete;
    TEndOnDisplayLoss& operator=(const TEndOnDisplayLoss&) = delete;

private:
    platform::Platform& platform_;
};

std::filesystem::path DefaultGlyphFile()
{
    const std::filesystem::path here = "font.mtx";
    std::error_code error;
    if (std::filesystem::exists(here, error))
        return here;
    const std::filesystem::path programDirectory = os::ExecutableDirectory();
    if (!programDirectory.empty()) {
        for (const auto& candidate : {programDirectory / here,
                                      programDirectory.parent_path() / "share" / "dxtest" / here}) {
            if (std::filesystem::exists(candidate, error))
                return candidate;
        }
    }
    return here;
}

std::array<TModuleEntry, 3> ProgramModules(const std::filesystem::path& glyphFile)
{
    return {{
        {"Schattierungen", InitialisiereSchattierung, nullptr},
        {"UnsichtbareFehler", InitialiseErrorLog, FinaliseErrorLog},
        {"Menu1", [glyphFile] { LadeSchrift(glyphFile); }, GibSchriftFrei},
    }};
}

TProgram::TProgram(platform::Platform& platform, TShellOptions options, std::filesystem::path glyphFile)
    : platform_(platform), options_(std::move(options)), glyphFile_(std::move(glyphFile)),
      moduleTable_(ProgramModules(glyphFile_)), modules_(moduleTable_)
{
}

TProgram::~TProgram()
{
    EndMainBody();
}

bool TProgram::Start()
{
    SetExitCode(0);
    try {
        modules_.Initialise();
    } catch (const std::exception& error) {
        exitCode_ = EndWithInitialisationError(platform_, error);
        return false;
    }
    if (options_.RunEnding)
        modules_.BeforeFinalising(options_.RunEnding);
    return Run(&TProgram::StartMainBody);
}

bool TProgram::Turn()
{
    return !Ended() && Run(&TProgram::RunTurn);
}

bool TProgram::Run(TStep step)
{
    try {
        exitCode_ = (this->*step)();
    } catch (const std::exception& error) {
        // Only the end entry of the error log can fail here.
        EndMainBody();
        os::WriteStream(os::Stream::Error, std::string(error.what()) + "\n");
        platform_.ShowErrorReport("Error", RuntimeErrorText(217), 217);
        exitCode_ = 217;
    }
    if (Ended())
        EndMainBody();
    return !Ended();
}

void TProgram::EndMainBody()
{
    shell_.reset();
    endOnDisplayLoss_.reset();
}

std::optional<int> TProgram::StartMainBody()
{
    if (platform_.FindWindow(kWindowClassName)) {
        // Ends at once and quietly otherwise: a user who started it would not know why.
        os::WriteStream(os::Stream::Error, "dxtest: another instance is running; this one ends\n");
        modules_.Finalise();
        return 0;
    }

    endOnDisplayLoss_ = std::make_unique<TEndOnDisplayLoss>(platform_, modules_);
    shell_ = std::make_unique<TShell>(platform_, options_);
    try {
        shell_->InitAll();
    } catch (const std::exception& error) {
        return EndWithUncaughtError(platform_, modules_, error);
    }
    return std::nullopt;
}

std::optional<int> TProgram::RunTurn()
{
    try {
        shell_->Frame();
    } catch (const EEndsRun& end) {
        // The frame's error path, and the user is told why the run stopped.
        const int code = EndAfterErrorInFrame(platform_, modules_, end.what(), end.ExitCode);
        os::TellUser(os::Stream::Error, "dxtest", std::string("dxtest: ") + end.what() + "\n");
        return code;
    } catch (const std::exception& error) {
        return EndAfterErrorInFrame(platform_, modules_, error.what());
    }
    platform_.ProcessMessages();
    if (!shell_->QuitRequested())
        return std::nullopt;

    try {
        shell_->ShutDown();
    } catch (const std::exception& error) {
        return EndWithUncaughtError(platform_, modules_, error);
    }
    modules_.Finalise();
    return 0;
}

int RunProgram(platform::Platform& platform, const std::filesystem::path& glyphFile, TShellOptions options)
{
    TProgram program(platform, std::move(options), glyphFile);
    if (program.Start())
        while (program.Turn()) {
        }
    return program.ExitCode();
}
