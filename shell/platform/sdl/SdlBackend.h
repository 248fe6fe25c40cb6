#pragma once
// SDL itself for the SDL target: its video, the display, the font, the key and button state and the
// close requests. Every SDL event is handled here, in one place, whoever polls.

#include <memory>
#include <optional>
#include <string>

#include <SDL2/SDL.h>

#include "shell/platform/InputState.h"
#include "shell/platform/sdl/SdlDisplay.h"
#include "shell/platform/sdl/Signals.h"
#include "shell/platform/text/HudFont.h"

namespace platform {

class SdlBackend {
public:
    SdlBackend() = default;
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;
    ~SdlBackend();

    // Starts SDL's video (and with it the event queue) once. False with the reason in error.
    bool StartVideo(std::string& error);
    bool VideoStarted() const { return videoStarted_; }
    // SDL runs a video driver that shows nothing: there is no display.
    bool DriverShowsNothing() const;
    // The user chose the video driver through SDL_VIDEODRIVER.
    bool DriverWasAskedFor() const;
    const char* DriverName() const;

    // The program's one window, not yet visible. False with the reason in error.
    bool OpenWindow(const std::string& title, std::string& error);

    SdlDisplay& Display() { return display_; }
    // Run when the display connection breaks under a call; see Platform::SetDisplayLossHandler.
    DisplayLossHandler& OnDisplayLoss() { return onDisplayLoss_; }
    InputState& Input() { return input_; }

    const HudFont& Font() const { return font_; }

    // Handles every waiting SDL event.
    void PumpEvents();
    // True once when a close request (or several) arrived since the previous call.
    bool TakeCloseRequest();

    bool IsShutDown() const { return shutDown_; }
    // Destroys the display and the window and ends SDL; objects that outlive it report failures.
    void ShutDown();

private:
    void Handle(const SDL_Event& event);
    void HandleKeyDown(const SDL_KeyboardEvent& key);

    bool videoStarted_ = false;
    bool shutDown_ = false;
    SdlDisplay display_;
    InputState input_;
    HudFont font_;
    bool closeRequested_ = false;
    DisplayLossHandler onDisplayLoss_;
    std::optional<HangUpAsCloseRequest> hangUp_; // while SDL's video runs, as its SIGTERM handling
};

} // namespace platform
