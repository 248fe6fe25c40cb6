#pragma once
// The display object: exclusive full screen on the one window, the 640 x 480 modes, and the flip
// chain of a front surface with one back buffer.

#include <memory>

#include "shell/platform/Platform.h"

namespace platform {

class SdlBackend;

class SdlDirectDraw final : public DirectDraw {
public:
    explicit SdlDirectDraw(std::shared_ptr<SdlBackend> backend) : backend_(std::move(backend)) {}

    HRESULT QueryInterface4(Ref<DirectDraw>& object) override;
    HRESULT SetCooperativeLevel(Window& window, std::uint32_t flags) override;
    HRESULT SetDisplayMode(int width, int height, int bitsPerPixel) override;
    HRESULT CreateSurface(const TSurfaceDesc& desc, Ref<Surface>& surface) override;
    HRESULT RestoreDisplayMode() override;

private:
    std::shared_ptr<SdlBackend> backend_;
    bool exclusive_ = false;
    int bitsPerPixel_ = 0; // 0 while the desktop's own mode is set
};

} // namespace platform
