#pragma once
// The real platform: one SDL window shown full screen on the desktop, the keyboard and mouse read
// through SDL, and a lock file as the single-instance key.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "shell/platform/Platform.h"
#include "shell/platform/sdl/InstanceLock.h"

namespace platform {

class SdlBackend;

class SdlPlatform final : public Platform {
public:
    SdlPlatform();
    SdlPlatform(const SdlPlatform&) = delete;
    SdlPlatform& operator=(const SdlPlatform&) = delete;
    // Ends SDL; display and input objects still held afterwards only report failures.
    ~SdlPlatform();

    HRESULT DirectDrawCreate(Ref<DirectDraw>& object) override;
    HRESULT DirectInputCreate(std::uint32_t version, Ref<DirectInput>& object) override;

    bool FindWindow(std::string_view className) override;
    bool RegisterClass(std::string_view className, WindowProcedure procedure) override;
    Window* CreateWindow(std::string_view className, std::string_view title, int x, int y, int width,
                         int height) override;
    void UpdateWindow(Window& window) override;
    void ShowCursor(bool show) override;
    void ProcessMessages() override;
    void SetDisplayLossHandler(DisplayLossHandler handler) override;

    void ShowErrorReport(std::string_view title, std::string_view text, int exitCode) override;

private:
    std::shared_ptr<SdlBackend> backend_;
    std::map<std::string, WindowProcedure, std::less<>> classes_;
    InstanceLock instanceLock_;
    std::optional<bool> boxCanBeSeen_; // decided at the first report, while the display is there
};

} // namespace platform
