#pragma once
// The surfaces of the flip chain. Both hold a 640 x 480 picture of 16-bit pixels in memory; the
// front surface is the screen, so whatever changes it is presented at once.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "shell/platform/Platform.h"

namespace platform {

class SdlBackend;

class SdlSurface final : public Surface {
public:
    static constexpr int kPitch = kScreenWidth * static_cast<int>(sizeof(std::uint16_t));

    // A back buffer: a picture in memory only.
    explicit SdlSurface(std::shared_ptr<SdlBackend> backend);
    // The front surface with its back buffer attached; it presents every change.
    SdlSurface(std::shared_ptr<SdlBackend> backend, Ref<Surface> backBuffer);
    ~SdlSurface() override;

    HRESULT IsLost() override;
    HRESULT ColourFill(const TBltFx& fx) override;
    HRESULT Lock(TSurfaceDesc& desc) override;
    HRESULT Unlock() override;
    HRESULT GetDC(DeviceContext*& context) override;
    HRESULT ReleaseDC(DeviceContext* context) override;
    HRESULT BltFast(int x, int y, Surface& source, const TRect& sourceRect) override;
    HRESULT GetAttachedSurface(Ref<Surface>& backBuffer) override;

private:
    // Text through the backend's font onto this surface's picture; a new context starts with the
    // system's colours, black text on white.
    class TextContext final : public DeviceContext {
    public:
        explicit TextContext(SdlSurface& surface) : surface_(surface) {}
        void Reset();
        void SetBkColor(ColourRef colour) override { background_ = colour; }
        void SetTextColor(ColourRef colour) override { foreground_ = colour; }
        void TextOut(int x, int y, std::string_view text) override;

    private:
        SdlSurface& surface_;
        ColourRef background_ = 0;
        ColourRef foreground_ = 0;
    };

    // Locked, or its device context is out: no other access until that ends.
    bool Busy() const { return locked_ || contextOut_; }
    std::uint16_t* Row(int y) { return pixels_.data() + static_cast<std::ptrdiff_t>(y) * kScreenWidth; }
    HRESULT Changed(int x, int y, int width, int height);

    std::shared_ptr<SdlBackend> backend_;
    bool front_;
    std::vector<std::uint16_t> pixels_;
    bool locked_ = false;
    bool contextOut_ = false;
    TextContext context_{*this};
    Ref<Surface> backBuffer_;
};

} // namespace platform
