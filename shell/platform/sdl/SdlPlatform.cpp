#include "shell/platform/sdl/SdlPlatform.h"

#include <array>
#include <string>

#include <SDL2/SDL.h>

#include "shell/platform/sdl/Signals.h"
#include "shell/platform/sdl/StandardError.h"

namespace platform {

namespace {

constexpr const char* kWindowlessAdvice = "dxtest-render draws the frames without a window";

} // namespace

SdlPlatform::~SdlPlatform()
{
    sdl_.ShutDown();
}

bool SdlPlatform::InstanceRunning(std::string_view key)
{
    return os::InstanceLock::IsHeld(key);
}

bool SdlPlatform::ClaimInstance(std::string_view key)
{
    std::string error;
    if (instanceLock_.Take(key, error))
        return true;
    WriteStandardError(error);
    return false;
}

bool SdlPlatform::OpenWindow(std::string_view title)
{
    std::string error;
    if (sdl_.OpenWindow(std::string(title), error))
        return true;
    WriteStandardError(error);
    return false;
}

DisplayStart SdlPlatform::StartDisplay()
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

bool SdlPlatform::ShowFullScreen()
{
    std::string error;
    SdlDisplay& display = sdl_.Display();
    if (display.EnterFullScreen(error) && (display.HasPresenter() || display.OpenPresenter(error)))
        return true;
    WriteStandardError(error);
    return false;
}

void SdlPlatform::Hide()
{
    sdl_.Display().Hide();
}

void SdlPlatform::SetDisplayLossHandler(DisplayLossHandler handler)
{
    sdl_.OnDisplayLoss() = std::move(handler);
}

PresentResult SdlPlatform::Present(const std::uint16_t* picture, int pitch)
{
    if (sdl_.IsShutDown())
        return PresentResult::Lost;
    return sdl_.Display().Present(picture, pitch);
}

void SdlPlatform::DrawText(std::uint16_t* picture, int pitch, int x, int y, std::string_view text,
                           ColourRef background, ColourRef foreground)
{
    sdl_.Font().Draw(picture, pitch, kScreenWidth, kScreenHeight, x, y, text, background, foreground);
}

void SdlPlatform::PollInput(PolledInput& input)
{
    if (!Running()) {
        input.DisplayLost = true;
        return;
    }
    sdl_.PumpEvents();
    std::array<std::uint8_t, 256> keys{};
    sdl_.Input().ReadKeys(keys.data());
    for (std::size_t code = 0; code < keys.size(); ++code)
        input.Keys[code] |= keys[code];
    int motionX = 0;
    int motionY = 0;
    SDL_GetRelativeMouseState(&motionX, &motionY);
    input.MotionX += motionX;
    input.MotionY += motionY;
    std::array<std::uint8_t, InputState::kButtonCount> buttons{};
    sdl_.Input().ReadButtons(buttons.data());
    input.Button |= buttons[0];
    input.CloseRequested = sdl_.TakeCloseRequest() || input.CloseRequested;
    input.DisplayLost = sdl_.Display().IsLost();
}

bool SdlPlatform::CaptureMouse(bool capture)
{
    if (!Running())
        return !capture;
    return SDL_SetRelativeMouseMode(capture ? SDL_TRUE : SDL_FALSE) == 0;
}

void SdlPlatform::ShowCursor(bool show)
{
    if (Running())
        SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

// A message box waits for the user, so only where someone can see it: never with a driver that
// shows nothing.
void SdlPlatform::ShowMessageBox(std::string_view title, std::string_view text, int exitCode)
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
