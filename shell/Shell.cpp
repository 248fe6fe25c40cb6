// The shell's objects for the life of the program: InitAll builds the window, the display, the
// input devices, the frame context and the first scene; ShutDown and the destructor take them down.

#include "shell/Shell.h"

#include <chrono>

#include "diagnostics/DXTools.h"
#include "diagnostics/UnsichtbareFehler.h"

std::uint32_t MillisecondsSinceMidnightUtc()
{
    using namespace std::chrono;
    const auto sinceEpoch = duration_cast<milliseconds>(system_clock::now().time_since_epoch());
    // The remainder of 86,400,000 milliseconds a day fits easily in 32 bits: 01:00:00.250 gives
    // 3,600,250. The same time on another day gives the same seed.
    return static_cast<std::uint32_t>(sinceEpoch.count() % (24LL * 60 * 60 * 1000));
}

// pace_ and guide_ read options_, not the parameter, which has been moved from by then. This
// relies on options_ being declared before both in the class, as members are initialised in that
// order.
TShell::TShell(platform::Platform& platform, TShellOptions options)
    : platform_(platform), options_(std::move(options)), pace_(options_.FramesPerSecond, options_.Clock),
      guide_(options_.Clock.Now)
{
}

// Only sets the flag. The main loop tests it after the messages are handled, so the window and
// display are never taken down from inside their own callback.
void TShell::WindowProc(platform::WindowMessage message)
{
    if (message == platform::WindowMessage::Close || message == platform::WindowMessage::Destroy)
        quit_ = true;
}

// The order matters: the display and the devices need window_, and ShowScene needs the seeded
// generator, communication_ and, for the sandbox, a mouse whose sharing it can change. An
// exception leaves the objects built so far to the destructor.
void TShell::InitAll()
{
    options_.ErrorLog("InitAll");
    quit_ = false;
    // Kept as well as used, because SwitchSceneOnTab seeds the generator with it again before the
    // title returns.
    seed_ = options_.Seed.value_or(MillisecondsSinceMidnightUtc());
    random_.Seed(seed_);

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

    communication_ = std::make_unique<TCommunication>(options_.ErrorLog); // a failed mass step is logged
    ShowScene(options_.Sandbox);
    frameClock_ = std::make_unique<TStopwatch>(options_.Clock.Now);
    // Replaces the default local clock, so that a caller's own clock drives the frame rate as well
    // as the stopwatch.
    statistics_.SecondsOfClock = options_.Clock.LocalSecond;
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
    // DirectDraw wants the cooperative level set before the display mode is changed. Of the two
    // modes, the 16-bit one set last stays, and PictureDone reads the picture as 16-bit pixels.
    CheckDXResult(directDraw4Object_->SetCooperativeLevel(*window_, platform::kScreenExclusiveFullScreen));
    CheckDXResult(directDraw4Object_->SetDisplayMode(platform::kScreenWidth, platform::kScreenHeight, 8));
    CheckDXResult(directDraw4Object_->SetDisplayMode(platform::kScreenWidth, platform::kScreenHeight, 16));

    platform::TSurfaceDesc desc;
    // Clears the whole record, so it must come before the fields are filled in.
    ClearDXRecord(&desc, sizeof desc);
    desc.Caps = platform::kCapsPrimaryFlipComplex;
    desc.BackBufferCount = 1;
    CheckDXResult(directDraw4Object_->CreateSurface(desc, frontSurface_));
    // The back buffer was created together with the front surface as its one flip partner; this
    // only fetches a reference to it.
    CheckDXResult(frontSurface_->GetAttachedSurface(backBuffer_));
}

void TShell::SetUpKeyboard()
{
    using namespace platform;
    // DirectInput needs the data format set before a device can be acquired, so Acquire comes
    // last.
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
    // Exclusive suits the title, which reads relative motion. When the run starts in the sandbox,
    // ShowScene changes this through HoldMouse.
    CheckDXResult(mouse_->SetCooperativeLevel(*window_, kInputExclusive | kInputForeground));
    CheckDXResult(mouse_->Acquire());
    mouseX_ = platform::kScreenWidth / 2;
    mouseY_ = platform::kScreenHeight / 2;
}

// The orderly end, for a shell whose InitAll succeeded: directDraw4Object_ is used without a test.
// The scenes go before communication_, which they were built on. If a checked call raises,
// whatever is still held is left to the destructor. No frame may follow, as the scene and the
// stopwatch are gone.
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

// Serves a run that broke off as well as one that ended through ShutDown, so any member may be
// empty already. No result is checked here, because an exception leaving a destructor would end
// the process.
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
