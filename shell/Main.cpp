// The process: the modules initialise before the main body and finalise, in reverse order, at
// every end. The main body checks for a running instance, builds everything, runs frames until
// Quit, and takes everything down again; TProgram runs it a step at a time.

#include "shell/Main.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <utility>

#include "diagnostics/DXTools.h"
#include "diagnostics/UnsichtbareFehler.h"
#include "masses/Schattierungen.h"
#include "os/Os.h"
#include "runtime/Process.h"
#include "scene/Menu1.h"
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
    std::fprintf(stderr, "%s\n", error.what());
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

// An error has left a frame: its message is logged, then the process ends at once with 0;
// ShutDown does not run.
int EndAfterErrorInFrame(platform::Platform& platform, TModules& modules, const char* message)
{
    try {
        WriteErrorLog(message);
    } catch (const std::exception& logError) {
        return EndWithUncaughtError(platform, modules, logError);
    }
    SetExitCode(0);
    modules.Finalise();
    return 0;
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
                std::fprintf(stderr, "%s\n", error.what());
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

std::uint32_t MillisecondsSinceMidnightUtc()
{
    using namespace std::chrono;
    const auto sinceEpoch = duration_cast<milliseconds>(system_clock::now().time_since_epoch());
    return static_cast<std::uint32_t>(sinceEpoch.count() % (24LL * 60 * 60 * 1000));
}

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
        {"Schattierungen", InitialiseShading, nullptr},
        {"UnsichtbareFehler", InitialiseErrorLog, FinaliseErrorLog},
        {"Menu1", [glyphFile] { LoadGlyphs(glyphFile); }, FreeGlyphs},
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
        std::fprintf(stderr, "%s\n", error.what());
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
        std::fputs("dxtest: another instance is running; this one ends\n", stderr);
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

TShell::TShell(platform::Platform& platform, TShellOptions options)
    : platform_(platform), options_(std::move(options)), pace_(options_.FramesPerSecond)
{
}

void TShell::WindowProc(platform::WindowMessage message)
{
    if (message == platform::WindowMessage::Close || message == platform::WindowMessage::Destroy)
        quit_ = true;
}

void TShell::InitAll()
{
    WriteErrorLog("InitAll");
    quit_ = false;
    seed_ = options_.Seed.value_or(MillisecondsSinceMidnightUtc());
    zufall_.Seed(seed_);

    platform_.RegisterClass(kWindowClassName, [this](platform::WindowMessage message) { WindowProc(message); });
    window_ = platform_.CreateWindow(kWindowClassName, kWindowTitle, 0, 0, platform::kScreenWidth,
                                     platform::kScreenHeight);
    if (window_ == nullptr)
        throw Exception("Das Fenster \"DirectX - Test\" konnte nicht erzeugt werden");
    platform_.UpdateWindow(*window_);
    platform_.ShowCursor(false);

    SetUpDisplay();
    CheckDXResult(platform_.DirectInputCreate(platform::kDirectInputVersion, directInputObject_));
    SetUpKeyboard();
    SetUpMouse();

    communication_ = std::make_unique<TCommunication>(WriteErrorLog); // a failed mass step is logged
    ShowScene(options_.Sandbox);
    frameClock_ = std::make_unique<TUhr>();
    statistics_.Reset(*frameClock_);
}

void TShell::SetUpDisplay()
{
    CheckDXResult(platform_.DirectDrawCreate(directDrawObject_));
    // Every later display call goes through the newer interface, so without it nothing can be set
    // up: an empty answer is reported like any failed call, with the query's own code if it gave one.
    const platform::HRESULT query = directDrawObject_->QueryInterface4(directDraw4Object_);
    if (!directDraw4Object_)
        CheckDXResult(query != 0 ? query : platform::E_FAIL);
    CheckDXResult(directDraw4Object_->SetCooperativeLevel(*window_, platform::kScreenExclusiveFullScreen));
    CheckDXResult(directDraw4Object_->SetDisplayMode(platform::kScreenWidth, platform::kScreenHeight, 8));
    CheckDXResult(directDraw4Object_->SetDisplayMode(platform::kScreenWidth, platform::kScreenHeight, 16));

    platform::TSurfaceDesc desc;
    ClearDXRecord(&desc, sizeof desc);
    desc.Caps = platform::kCapsPrimaryFlipComplex;
    desc.BackBufferCount = 1;
    CheckDXResult(directDraw4Object_->CreateSurface(desc, frontSurface_));
    CheckDXResult(frontSurface_->GetAttachedSurface(backBuffer_));
}

void TShell::SetUpKeyboard()
{
    using namespace platform;
    CheckDXResult(directInputObject_->CreateDevice(DeviceKind::Keyboard, keyboard_));
    CheckDXResult(keyboard_->SetDataFormat(DeviceKind::Keyboard));
    CheckDXResult(keyboard_->SetCooperativeLevel(*window_, kInputNonExclusive | kInputForeground));
    CheckDXResult(keyboard_->Acquire());
}

void TShell::SetUpMouse()
{
    using namespace platform;
    CheckDXResult(directInputObject_->CreateDevice(DeviceKind::Mouse, mouse_));
    CheckDXResult(mouse_->SetDataFormat(DeviceKind::Mouse));
    CheckDXResult(mouse_->SetCooperativeLevel(*window_, kInputExclusive | kInputForeground));
    CheckDXResult(mouse_->Acquire());
    mouseX_ = platform::kScreenWidth / 2;
    mouseY_ = platform::kScreenHeight / 2;
}

void TShell::ShutDown()
{
    scene_.reset();
    keptSandbox_.reset();
    frameClock_.reset();
    communication_.reset();
    platform_.ShowCursor(true);
    CheckDXResult(directDraw4Object_->RestoreDisplayMode());
    backBuffer_.Release();
    frontSurface_.Release();
    directDraw4Object_.Release();
    directDrawObject_.Release();
    if (keyboard_) {
        CheckDXResult(keyboard_->Unacquire());
        keyboard_.Release();
    }
    if (mouse_) {
        CheckDXResult(mouse_->Unacquire());
        mouse_.Release();
    }
    directInputObject_.Release();
}

TShell::~TShell()
{
    // The scenes go first: their masses hold the glyphs.
    scene_.reset();
    keptSandbox_.reset();
    communication_.reset();
    mouse_.Release();
    keyboard_.Release();
    directInputObject_.Release();
    backBuffer_.Release();
    frontSurface_.Release();
    directDrawObject_.Release();
    directDraw4Object_.Release();
}
