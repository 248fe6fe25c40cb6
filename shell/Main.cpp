// The process: the modules initialise before the main body and finalise, in reverse order, at
// every end. The main body checks for a running instance, builds everything, runs frames until
// Quit, and takes everything down again.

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
    {"Menu1", [] { LoadGlyphs(GlyphFileLocation()); }, FreeGlyphs},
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
    platform.ShowErrorReport("Error", RuntimeErrorText(217));
    return 217;
}

// An error nobody caught (in InitAll, ShutDown, or the main loop's own logging): the user sees
// the message, the exit code becomes 1, and the modules finalise with it.
int EndWithUncaughtError(platform::Platform& platform, TModules& modules, const std::exception& error)
{
    SetExitCode(1);
    platform.ShowErrorReport("Anwendungsfehler", error.what());
    modules.Finalise();
    return 1;
}

int RunMainBody(platform::Platform& platform, TModules& modules)
{
    if (platform.FindWindow(kWindowClassName)) {
        modules.Finalise();
        return 0;
    }

    TShell shell(platform);
    try {
        shell.InitAll();
    } catch (const std::exception& error) {
        return EndWithUncaughtError(platform, modules, error);
    }

    for (;;) {
        try {
            shell.Frame();
        } catch (const std::exception& error) {
            // Logged, then the process ends at once with 0; ShutDown does not run.
            try {
                WriteErrorLog(error.what());
            } catch (const std::exception& logError) {
                return EndWithUncaughtError(platform, modules, logError);
            }
            SetExitCode(0);
            modules.Finalise();
            return 0;
        }
        platform.ProcessMessages();
        if (shell.Quit)
            break;
    }

    try {
        shell.ShutDown();
    } catch (const std::exception& error) {
        return EndWithUncaughtError(platform, modules, error);
    }
    modules.Finalise();
    return 0;
}

} // namespace

std::uint32_t MillisecondsSinceMidnightUtc()
{
    using namespace std::chrono;
    const auto sinceEpoch = duration_cast<milliseconds>(system_clock::now().time_since_epoch());
    return static_cast<std::uint32_t>(sinceEpoch.count() % (24LL * 60 * 60 * 1000));
}

int RunProgram(platform::Platform& platform)
{
    SetExitCode(0);
    TModules modules(kModules);
    try {
        modules.Initialise();
    } catch (const std::exception& error) {
        return EndWithInitialisationError(platform, error);
    }
    try {
        return RunMainBody(platform, modules);
    } catch (const std::exception& error) {
        // Only the end entry of the error log can fail here.
        std::fprintf(stderr, "%s\n", error.what());
        platform.ShowErrorReport("Error", RuntimeErrorText(217));
        return 217;
    }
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
    // The design leaves this query unchecked; an empty answer would crash the next call, so a
    // failure is reported like every other.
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
