#pragma once
// The SDL2 target: one window shown full screen on the desktop (Alt+Enter switches to a 640 x 480
// window and back), the keyboard by set-1 scan codes and the mouse in relative mode, SDL's
// message box, and a lock file as the single-instance key.

#include <optional>

#include "shell/platform/Backend.h"
#include "os/InstanceLock.h"
#include "shell/platform/sdl/SdlBackend.h"

namespace platform {

class SdlPlatform final : public Backend {
public:
    SdlPlatform() = default;
    SdlPlatform(const SdlPlatform&) = delete;
    SdlPlatform& operator=(const SdlPlatform&) = delete;
    // Ends SDL.
    ~SdlPlatform();

    bool InstanceRunning(std::string_view key) override;
    bool ClaimInstance(std::string_view key) override;
    bool OpenWindow(std::string_view title) override;
    DisplayStart StartDisplay() override;
    bool ShowFullScreen() override;
    void Hide() override;
    void SetDisplayLossHandler(DisplayLossHandler handler) override;
    PresentResult Present(const std::uint16_t* picture, int pitch) override;
    void DrawText(std::uint16_t* picture, int pitch, int x, int y, std::string_view text, ColourRef background,
                  ColourRef foreground) override;
    void PollInput(PolledInput& input) override;
    bool CaptureMouse(bool capture) override;
    void ShowCursor(bool show) override;
    void ShowMessageBox(std::string_view title, std::string_view text, int exitCode) override;

private:
    bool Running() const { return sdl_.VideoStarted() && !sdl_.IsShutDown(); }

    SdlBackend sdl_;
    os::InstanceLock instanceLock_;
    std::optional<bool> boxCanBeSeen_; // decided at the first report, while the display is there
};

} // namespace platform
