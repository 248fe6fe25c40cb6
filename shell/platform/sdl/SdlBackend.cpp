#include "shell/platform/sdl/SdlBackend.h"

#include <cstring>

#include "runtime/Windows1252.h"
#include "shell/platform/sdl/ScanCodes.h"
#include "shell/platform/sdl/X11Window.h"

namespace platform {

namespace {

// SDL's button numbers in the order of the input state's buttons; -1 for the ones it has no slot
// for.
int ButtonIndex(Uint8 sdlButton)
{
    switch (sdlButton) {
    case SDL_BUTTON_LEFT:
        return 0;
    case SDL_BUTTON_RIGHT:
        return 1;
    case SDL_BUTTON_MIDDLE:
        return 2;
    case SDL_BUTTON_X1:
        return 3;
    default:
        return -1;
    }
}

} // namespace

SdlBackend::~SdlBackend()
{
    ShutDown();
}

bool SdlBackend::StartVideo(std::string& error)
{
    if (shutDown_) {
        error = "SDL has been shut down";
        return false;
    }
    if (videoStarted_)
        return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("SDL cannot start its video: ") + SDL_GetError();
        return false;
    }
    videoStarted_ = true;
    hangUp_.emplace();
    SDL_StopTextInput(); // keys only until text is wanted; no input method may hold them back
    return true;
}

const char* SdlBackend::DriverName() const
{
    const char* name = videoStarted_ ? SDL_GetCurrentVideoDriver() : nullptr;
    return name != nullptr ? name : "";
}

bool SdlBackend::DriverShowsNothing() const
{
    const std::string name = DriverName();
    return name == "offscreen" || name == "dummy" || name == "evdev";
}

bool SdlBackend::DriverWasAskedFor() const
{
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    const char* name = DriverName();
    return asked != nullptr && name[0] != '\0' && std::strstr(asked, name) != nullptr;
}

bool SdlBackend::OpenWindow(const std::string& title, std::string& error)
{
    if (display_.HasWindow()) {
        error = "the program has its window already";
        return false;
    }
    if (!StartVideo(error) || !display_.OpenWindow(title, 0, 0, kScreenWidth, kScreenHeight, error))
        return false;
    EndProgramOnLossOfConnection(display_.SdlWindow(), onDisplayLoss_);
    return true;
}

void SdlBackend::PumpEvents()
{
    if (!videoStarted_ || shutDown_)
        return;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0)
        Handle(event);
    if (HangUpAsCloseRequest::Take())
        closeRequested_ = true;
}

bool SdlBackend::TakeCloseRequest()
{
    const bool requested = closeRequested_;
    closeRequested_ = false;
    return requested;
}

std::string SdlBackend::TakeTypedText()
{
    std::string text = std::move(typed_);
    typed_.clear();
    return text;
}

// Each text event holds what one key (or an input method) typed, as UTF-8.
void SdlBackend::AddTypedText(const char* utf8)
{
    typed_ += windows1252::FromTypedUtf8(utf8);
}

void SdlBackend::Handle(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        closeRequested_ = true;
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE)
            closeRequested_ = true;
        else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            display_.OnSizeChanged();
        break;
    case SDL_KEYDOWN:
        HandleKeyDown(event.key);
        break;
    case SDL_KEYUP:
        input_.KeyUp(ToSet1ScanCode(event.key.keysym.scancode));
        break;
    case SDL_TEXTINPUT:
        AddTypedText(event.text.text);
        break;
    case SDL_MOUSEBUTTONDOWN:
        input_.ButtonDown(ButtonIndex(event.button.button));
        break;
    case SDL_MOUSEBUTTONUP:
        input_.ButtonUp(ButtonIndex(event.button.button));
        break;
    case SDL_RENDER_DEVICE_RESET:
        display_.OnDeviceReset();
        break;
    default:
        break;
    }
}

// Alt+Enter and Alt+F4 are the window's own keys, yet the scene sees them like every other key.
void SdlBackend::HandleKeyDown(const SDL_KeyboardEvent& key)
{
    const SDL_Scancode scancode = key.keysym.scancode;
    if ((key.keysym.mod & KMOD_ALT) != 0 && key.repeat == 0) {
        if (scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER)
            display_.ToggleFullScreen();
        else if (scancode == SDL_SCANCODE_F4)
            closeRequested_ = true;
    }
    input_.KeyDown(ToSet1ScanCode(scancode));
}

void SdlBackend::ShutDown()
{
    if (shutDown_)
        return;
    shutDown_ = true;
    display_.Close();
    SDL_Quit();
    hangUp_.reset();
}

} // namespace platform
