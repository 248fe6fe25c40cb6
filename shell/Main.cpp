// The process: the modules initialise before the main body and finalise, in reverse order, at
// every end. The main body checks for a running instance, builds everything, runs frames until
// Quit, and takes everything down again; TProgram runs it a step at a time.

#include "shell/Main.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

#include "diagnostics/DXTools.h"
#include "diagnostics/UnsichtbareFehler.h"
#include "masses/Schattierungen.h"
#include "runtime/Process.h"
#include "scene/Menu1.h"
#include "shell/Shell.h"

namespace {

constexpr TModuleEntry kModules[] = {
    {"Schattierungen", InitialiseShading, nullptr},
    {"UnsichtbareFehler", InitialiseErrorLog, FinaliseErrorLog},
    {"Menu1", [] { LoadGlyphs(DefaultGlyphFile()); }, FreeGlyphs},
};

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

TProgram::TProgram(platform::Platform& platform, std::optional<std::uint32_t> seed)
    : platform_(platform), seed_(seed), modules_(kModules)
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
    shell_ = std::make_unique<TShell>(platform_);
    shell_->Seed = seed_;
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
    if (!shell_->Quit)
        return std::nullopt;

    try {
        shell_->ShutDown();
    } catch (const std::exception& error) {
        return EndWithUncaughtError(platform_, modules_, error);
    }
    modules_.Finalise();
    return 0;
}

int RunProgram(platform::Platform& platform)
{
    TProgram program(platform);
    if (program.Start())
        while (program.Turn()) {
        }
    return program.ExitCode();
}

void TShell::WindowProc(platform::WindowMessage message)
{
    if (message == platform::WindowMessage::Close || message == platform::WindowMessage::Destroy)
        Quit = true;
}

void TShell::InitAll()
{
    WriteErrorLog("InitAll");
    Quit = false;
    Zufall.Seed(Seed.value_or(MillisecondsSinceMidnightUtc()));

    platform_.RegisterClass(kWindowClassName, [this](platform::WindowMessage message) { WindowProc(message); });
    Window = platform_.CreateWindow(kWindowClassName, kWindowTitle, 0, 0, platform::kScreenWidth,
                                    platform::kScreenHeight);
    if (Window == nullptr)
        throw Exception("Das Fenster \"DirectX - Test\" konnte nicht erzeugt werden");
    platform_.UpdateWindow(*Window);
    platform_.ShowCursor(false);

    SetUpDisplay();
    CheckDXResult(platform_.DirectInputCreate(platform::kDirectInputVersion, DirectInputObject));
    SetUpKeyboard();
    SetUpMouse();

    Communication = std::make_unique<TCommunication>();
    Scene = std::make_unique<TMenu1>(*Communication, Zufall);
    FrameClock = std::make_unique<TUhr>();
    Statistics.Reset(*FrameClock);
}

void TShell::SetUpDisplay()
{
    CheckDXResult(platform_.DirectDrawCreate(DirectDrawObject));
    // Every later display call goes through the newer interface, so without it nothing can be set
    // up: an empty answer is reported like any failed call, with the query's own code if it gave one.
    const platform::HRESULT query = DirectDrawObject->QueryInterface4(DirectDraw4Object);
    if (!DirectDraw4Object)
        CheckDXResult(query != 0 ? query : platform::E_FAIL);
    CheckDXResult(DirectDraw4Object->SetCooperativeLevel(*Window, platform::kScreenExclusiveFullScreen));
    CheckDXResult(DirectDraw4Object->SetDisplayMode(platform::kScreenWidth, platform::kScreenHeight, 8));
    CheckDXResult(DirectDraw4Object->SetDisplayMode(platform::kScreenWidth, platform::kScreenHeight, 16));

    platform::TSurfaceDesc desc;
    ClearDXRecord(&desc, sizeof desc);
    desc.Caps = platform::kCapsPrimaryFlipComplex;
    desc.BackBufferCount = 1;
    CheckDXResult(DirectDraw4Object->CreateSurface(desc, FrontSurface));
    CheckDXResult(FrontSurface->GetAttachedSurface(BackBuffer));
}

void TShell::SetUpKeyboard()
{
    using namespace platform;
    CheckDXResult(DirectInputObject->CreateDevice(DeviceKind::Keyboard, Keyboard));
    CheckDXResult(Keyboard->SetDataFormat(DeviceKind::Keyboard));
    CheckDXResult(Keyboard->SetCooperativeLevel(*Window, kInputNonExclusive | kInputForeground));
    CheckDXResult(Keyboard->Acquire());
}

void TShell::SetUpMouse()
{
    using namespace platform;
    CheckDXResult(DirectInputObject->CreateDevice(DeviceKind::Mouse, Mouse));
    CheckDXResult(Mouse->SetDataFormat(DeviceKind::Mouse));
    CheckDXResult(Mouse->SetCooperativeLevel(*Window, kInputExclusive | kInputForeground));
    CheckDXResult(Mouse->Acquire());
    MouseX = platform::kScreenWidth / 2;
    MouseY = platform::kScreenHeight / 2;
}

void TShell::ShutDown()
{
    Scene.reset();
    FrameClock.reset();
    Communication.reset();
    platform_.ShowCursor(true);
    CheckDXResult(DirectDraw4Object->RestoreDisplayMode());
    BackBuffer.Release();
    FrontSurface.Release();
    DirectDraw4Object.Release();
    DirectDrawObject.Release();
    if (Keyboard) {
        CheckDXResult(Keyboard->Unacquire());
        Keyboard.Release();
    }
    if (Mouse) {
        CheckDXResult(Mouse->Unacquire());
        Mouse.Release();
    }
    DirectInputObject.Release();
}

TShell::~TShell()
{
    // The scene and the frame context go first: they hold the back buffer and the glyphs.
    Scene.reset();
    Communication.reset();
    Mouse.Release();
    Keyboard.Release();
    DirectInputObject.Release();
    BackBuffer.Release();
    FrontSurface.Release();
    DirectDrawObject.Release();
    DirectDraw4Object.Release();
}
