#pragma once
// The SDL2 target: one window shown full screen on the desktop (Alt+Enter switches to a 640 x 480
// window and back), the keyboard by set-1 scan codes and the mouse in relative mode, SDL's
// message box, and a lock file as the single-instance key.

#include <optional>
#include <utility>

#include "platform/Backend.h"
#include "os/InstanceLock.h"
#include "backends/sdl/SdlSession.h"

namespace platform {

class SdlBackend final : public Backend {
public:
    SdlBackend() = default;
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;
    // Ends SDL.
    ~SdlBackend();

    bool InstanceRunning(std::string_view key) override;
    bool ClaimInstance(std::string_view key) override;
    bool OpenWindow(std::string_view title) override;
    DisplayStart StartDisplay() override;
    bool ShowFullScreen() override;
    void Hide() override;
    void SetDisplayLossHandler(DisplayLossHandler handler) override;
    PresentResult Present(const std::uint16_t* picture, int pitch) override;
    void PollInput(InputSnapshot& snapshot) override;
    bool CaptureMouse(bool capture) override;
    void ShowCursor(bool show) override;
    void WantTypedText(bool want) override;
    void ShowMessageBox(std::string_view title, std::string_view text, int exitCode) override;

    // The desktop's own: files dropped on the window go to handler, and RequestClose ends the run
    // as closing the window does.
    void SetFileDropHandler(SdlSession::FileDropHandler handler) { sdl_.SetFileDropHandler(std::move(handler)); }
    void RequestClose() { sdl_.Input().RequestClose(); }

private:
    bool Running() const { return sdl_.VideoStarted() && !sdl_.IsShutDown(); }

    SdlSession sdl_;
    os::InstanceLock instanceLock_;
    std::optional<bool> boxCanBeSeen_; // decided at the first report, while the display is there
};

} // namespace platform
