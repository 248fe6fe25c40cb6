#pragma once
// SDL itself for the SDL target: its video, the display, the key and button state and the
// close requests. Every SDL event is handled here, in one place, whoever polls.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <SDL2/SDL.h>

#include "platform/InputState.h"
#include "backends/sdl/SdlDisplay.h"
#include "backends/sdl/Signals.h"

namespace platform {

class SdlSession {
public:
    SdlSession() = default;
    SdlSession(const SdlSession&) = delete;
    SdlSession& operator=(const SdlSession&) = delete;
    ~SdlSession();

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
    // Run for each file dropped on the window (a file manager's drag), while the events are
    // handled; without a handler a drop is ignored.
    using FileDropHandler = std::function<void(const std::filesystem::path& file)>;
    void SetFileDropHandler(FileDropHandler handler) { onFileDrop_ = std::move(handler); }

    // Handles every waiting SDL event into Input(): keys, the left button, the pointer over the
    // picture, typed characters (in Windows-1252; characters outside that set are left out) and
    // close requests.
    void PumpEvents();

    bool IsShutDown() const { return shutDown_; }
    // Destroys the display and the window and ends SDL; objects that outlive it report failures.
    void ShutDown();

private:
    void Handle(const SDL_Event& event);
    void HandleKeyDown(const SDL_KeyboardEvent& key);
    void HandleDrop(const SDL_DropEvent& drop);
    // Where the pointer is over the picture, asked of the system rather than taken from events.
    void FindPointer();

    bool videoStarted_ = false;
    bool shutDown_ = false;
    // The mouse moved since the pointer's place over the picture was last looked up.
    bool pointerToFind_ = false;
    // Until then (SDL's ticks) the pointer is looked up every frame: the window moved or changed
    // its size under it a moment ago, and may still be placed.
    static constexpr Uint64 kWatchPointerAfterWindowChange = 1000;
    Uint64 watchPointerUntil_ = 0;
    SdlDisplay display_;
    InputState input_;
    DisplayLossHandler onDisplayLoss_;
    FileDropHandler onFileDrop_;
    std::optional<HangUpAsCloseRequest> hangUp_; // while SDL's video runs, as its SIGTERM handling
};

} // namespace platform
