#include "backends/sdl/SdlBackend.h"

#include <array>
#include <string>

#include <SDL2/SDL.h>

#include "backends/sdl/Signals.h"
#include "backends/sdl/StandardError.h"

namespace platform {

namespace {

constexpr const char* kWindowlessAdvice = "dxtest-render draws the frames without a window";

} // namespace

SdlBackend::~SdlBackend()
{
    sdl_.ShutDown();
}

bool SdlBackend::InstanceRunning(std::string_view key)
{
    return os::InstanceLock::IsHeld(key);
}

bool SdlBackend::ClaimInstance(std::string_view key)
{
    std::string error;
    if (instanceLock_.Take(key, error))
        return true;
    WriteStandardError(error);
    return false;
}

bool SdlBackend::OpenWindow(std::string_view title)
{
    std::string error;
    if (sdl_.OpenWindow(std::string(title), error))
        return true;
    WriteStandardError(error);
    return false;
}

DisplayStart SdlBackend::StartDisplay()
{
    std::string error;
    if (!sdl_.StartVideo(error)) {
        WriteStandardError(error + "; " + kWindowlessAdvice);
        return DisplayStart::NoDisplay;
    }
    // Without a display SDL quietly takes a driver that shows nothing; the program would then run
    // blind until Esc that nobody can press.
    if (sdl_.DriverShowsNothing() && !sdl_.DriverWasAskedFor()) {
        WriteStandardError(std::string("no display found (SDL fell back to its '") + sdl_.DriverName() +
                           "' video driver); there is no screen to show the picture on; " + kWindowlessAdvice);
        return DisplayStart::NoDisplay;
    }
    return DisplayStart::Ready;
}

bool SdlBackend::ShowFullScreen()
{
    std::string error;
    SdlDisplay& display = sdl_.Display();
    if (display.EnterFullScreen(error) && (display.HasPresenter() || display.OpenPresenter(error)))
        return true;
    WriteStandardError(error);
    return false;
}

void SdlBackend::Hide()
{
    sdl_.Display().Hide();
}

void SdlBackend::SetDisplayLossHandler(DisplayLossHandler handler)
{
    sdl_.OnDisplayLoss() = std::move(handler);
}

PresentResult SdlBackend::Present(const std::uint16_t* picture, int pitch)
{
    if (sdl_.IsShutDown())
        return PresentResult::Lost;
    return sdl_.Display().Present(picture, pitch);
}

void SdlBackend::PollInput(InputSnapshot& snapshot)
{
    if (!Running()) {
        snapshot = InputSnapshot{};
        snapshot.DisplayLost = true;
        return;
    }
    sdl_.PumpEvents();
    sdl_.Input().Take(snapshot);
    // Relative motion as the mouse reports it, not scaled to the window.
    SDL_GetRelativeMouseState(&snapshot.MotionX, &snapshot.MotionY);
    snapshot.DisplayLost = sdl_.Display().IsLost();
}

bool SdlBackend::CaptureMouse(bool capture)
{
    if (!Running())
        return !capture;
    if (SDL_SetRelativeMouseMode(capture ? SDL_TRUE : SDL_FALSE) != 0)
        return false;
    SDL_GetRelativeMouseState(nullptr, nullptr); // motion counts from the capture on
    return true;
}

void SdlBackend::WantTypedText(bool want)
{
    if (!Running())
        return;
    if (want)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
}

void SdlBackend::ShowCursor(bool show)
{
    if (Running())
        SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

// A message box waits for the user, so only where someone can see it: never with a driver that
// shows nothing.
void SdlBackend::ShowMessageBox(std::string_view title, std::string_view text, int exitCode)
{
    if (!boxCanBeSeen_) {
        std::string error;
        boxCanBeSeen_ = !sdl_.IsShutDown() && sdl_.StartVideo(error) && !sdl_.DriverShowsNothing();
    }
    // The box may wait for a long time, and SDL draws it from a forked process that inherits
    // whatever is open: the window, the display connection and the single-instance key go first,
    // or a box left behind would keep every later start from running. The box opens its own
    // connection.
    sdl_.ShutDown();
    instanceLock_.Release();
    if (!*boxCanBeSeen_)
        return;
    const EndOnSignalWhileWaiting endOnSignal(exitCode);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, std::string(title).c_str(), std::string(text).c_str(), nullptr);
}

} // namespace platform
