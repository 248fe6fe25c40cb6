#include "backends/sdl/SdlSession.h"

#include <cstring>

#include "os/Os.h"
#include "runtime/Windows1252.h"
#include "backends/sdl/ScanCodes.h"
#include "backends/sdl/X11Window.h"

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

SdlSession::~SdlSession()
{
    ShutDown();
}

bool SdlSession::StartVideo(std::string& error)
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

const char* SdlSession::DriverName() const
{
    const char* name = videoStarted_ ? SDL_GetCurrentVideoDriver() : nullptr;
    return name != nullptr ? name : "";
}

bool SdlSession::DriverShowsNothing() const
{
    const std::string name = DriverName();
    return name == "offscreen" || name == "dummy" || name == "evdev";
}

bool SdlSession::DriverWasAskedFor() const
{
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    const char* name = DriverName();
    return asked != nullptr && name[0] != '\0' && std::strstr(asked, name) != nullptr;
}

bool SdlSession::OpenWindow(const std::string& title, std::string& error)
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

void SdlSession::PumpEvents()
{
    if (!videoStarted_ || shutDown_)
        return;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0)
        Handle(event);
    if (pointerToFind_ || SDL_GetTicks64() < watchPointerUntil_) {
        pointerToFind_ = false;
        FindPointer();
    }
    if (HangUpAsCloseRequest::Take())
        input_.RequestClose();
}

// The pointer's place over the picture is asked of the system once the frame's events are
// handled, never taken from a motion event's coordinates: while the window moves or changes its
// size (Alt+Enter), SDL maps those with the layout of before, and no further motion comes to
// mend them while the mouse stands still. While the mouse is captured only its motion counts.
void SdlSession::FindPointer()
{
    SDL_Window* window = display_.SdlWindow();
    if (window == nullptr)
        return;
    if (SDL_GetRelativeMouseMode() == SDL_TRUE) {
        input_.PointerAt(std::nullopt);
        return;
    }
    int windowX = 0;
    int windowY = 0;
    int pictureX = 0;
    int pictureY = 0;
    if (PointerInWindow(window, windowX, windowY) && display_.PictureAt(windowX, windowY, pictureX, pictureY))
        input_.PointerAt(PicturePoint{pictureX, pictureY});
    else
        input_.PointerAt(std::nullopt);
}

void SdlSession::Handle(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        input_.RequestClose();
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE)
            input_.RequestClose();
        else if (event.window.event == SDL_WINDOWEVENT_LEAVE)
            input_.PointerAt(std::nullopt);
        else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            display_.OnSizeChanged();
        // The window moved or changed its size under the pointer, which may not have moved at all.
        // The window manager may place it again after SDL's last report of it (full screen
        // regained), so the pointer is looked up every frame for a while.
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || event.window.event == SDL_WINDOWEVENT_MOVED ||
            event.window.event == SDL_WINDOWEVENT_ENTER || event.window.event == SDL_WINDOWEVENT_SHOWN)
            watchPointerUntil_ = SDL_GetTicks64() + kWatchPointerAfterWindowChange;
        break;
    case SDL_KEYDOWN:
        HandleKeyDown(event.key);
        break;
    case SDL_KEYUP:
        input_.KeyUp(ToSet1ScanCode(event.key.keysym.scancode));
        break;
    case SDL_TEXTINPUT: // what one key (or an input method) typed, as UTF-8
        input_.Type(windows1252::FromTypedUtf8(event.text.text));
        break;
    case SDL_MOUSEMOTION:
        pointerToFind_ = true;
        break;
    case SDL_MOUSEBUTTONDOWN:
        input_.ButtonDown(ButtonIndex(event.button.button));
        break;
    case SDL_MOUSEBUTTONUP:
        input_.ButtonUp(ButtonIndex(event.button.button));
        break;
    case SDL_MOUSEWHEEL:
        input_.Wheel(event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y);
        break;
    case SDL_DROPFILE:
        HandleDrop(event.drop);
        break;
    case SDL_RENDER_DEVICE_RESET:
        display_.OnDeviceReset();
        break;
    default:
        break;
    }
}

// Alt+Enter and Alt+F4 are the window's own keys, yet the scene sees them like every other key.
void SdlSession::HandleKeyDown(const SDL_KeyboardEvent& key)
{
    const SDL_Scancode scancode = key.keysym.scancode;
    if ((key.keysym.mod & KMOD_ALT) != 0 && key.repeat == 0) {
        if (scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER)
            display_.ToggleFullScreen();
        else if (scancode == SDL_SCANCODE_F4)
            input_.RequestClose();
    }
    input_.KeyDown(ToSet1ScanCode(scancode));
}

void SdlSession::HandleDrop(const SDL_DropEvent& drop)
{
    // SDL hands the name over as UTF-8 in memory of its own, which is the receiver's to free.
    const std::unique_ptr<char, decltype(&SDL_free)> name(drop.file, SDL_free);
    if (name && onFileDrop_)
        onFileDrop_(os::PathFromUtf8(name.get()));
}

void SdlSession::ShutDown()
{
    if (shutDown_)
        return;
    shutDown_ = true;
    display_.Close();
    SDL_Quit();
    hangUp_.reset();
}

} // namespace platform
