#include "shell/platform/sdl/SdlSurface.h"

#include <algorithm>
#include <cstring>

#include "shell/platform/sdl/SdlBackend.h"

namespace platform {

namespace {

constexpr ColourRef kWhite = 0x00FFFFFF;
constexpr ColourRef kBlack = 0;

bool IsInside(int left, int top, int right, int bottom)
{
    return left >= 0 && top >= 0 && left < right && top < bottom && right <= kScreenWidth &&
           bottom <= kScreenHeight;
}

} // namespace

SdlSurface::SdlSurface(std::shared_ptr<SdlBackend> backend)
    : backend_(std::move(backend)), front_(false), pixels_(static_cast<std::size_t>(kScreenWidth) * kScreenHeight, 0)
{
}

SdlSurface::SdlSurface(std::shared_ptr<SdlBackend> backend, Ref<Surface> backBuffer)
    : backend_(std::move(backend)), front_(true), pixels_(static_cast<std::size_t>(kScreenWidth) * kScreenHeight, 0),
      backBuffer_(std::move(backBuffer))
{
}

SdlSurface::~SdlSurface()
{
    // Releasing the screen ends its texture and renderer; the window stays with the platform.
    if (front_)
        backend_->Display().ClosePresenter();
}

HRESULT SdlSurface::IsLost()
{
    return backend_->IsShutDown() || backend_->Display().IsLost() ? DDERR_SURFACELOST : DD_OK;
}

HRESULT SdlSurface::ColourFill(const TBltFx& fx)
{
    if (fx.Size != sizeof(TBltFx))
        return DDERR_INVALIDPARAMS;
    if (Busy())
        return DDERR_SURFACEBUSY;
    std::fill(pixels_.begin(), pixels_.end(), static_cast<std::uint16_t>(fx.FillColour & 0xFFFFU));
    return Changed(0, 0, kScreenWidth, kScreenHeight);
}

HRESULT SdlSurface::Lock(TSurfaceDesc& desc)
{
    if (desc.Size != sizeof(TSurfaceDesc))
        return DDERR_INVALIDPARAMS;
    if (Busy())
        return DDERR_SURFACEBUSY;
    desc.Width = kScreenWidth;
    desc.Height = kScreenHeight;
    desc.Pitch = kPitch;
    desc.Bits = pixels_.data();
    locked_ = true;
    return DD_OK;
}

HRESULT SdlSurface::Unlock()
{
    if (!locked_)
        return DDERR_NOTLOCKED;
    locked_ = false;
    return Changed(0, 0, kScreenWidth, kScreenHeight);
}

HRESULT SdlSurface::GetDC(DeviceContext*& context)
{
    if (contextOut_)
        return DDERR_DCALREADYCREATED;
    if (locked_)
        return DDERR_SURFACEBUSY;
    context_.Reset();
    contextOut_ = true;
    context = &context_;
    return DD_OK;
}

HRESULT SdlSurface::ReleaseDC(DeviceContext* context)
{
    if (!contextOut_ || context != &context_)
        return DDERR_INVALIDPARAMS;
    contextOut_ = false;
    return Changed(0, 0, kScreenWidth, kScreenHeight);
}

HRESULT SdlSurface::BltFast(int x, int y, Surface& source, const TRect& sourceRect)
{
    auto* const from = dynamic_cast<SdlSurface*>(&source);
    if (from == nullptr)
        return DDERR_INVALIDPARAMS;
    const int width = sourceRect.Right - sourceRect.Left;
    const int height = sourceRect.Bottom - sourceRect.Top;
    if (!IsInside(sourceRect.Left, sourceRect.Top, sourceRect.Right, sourceRect.Bottom) ||
        !IsInside(x, y, x + width, y + height))
        return DDERR_INVALIDPARAMS;
    if (Busy() || from->Busy())
        return DDERR_SURFACEBUSY;
    // Within one surface the rows may overlap: copy them in the order that reads each before it is
    // overwritten.
    const bool bottomUp = from == this && y > sourceRect.Top;
    for (int step = 0; step < height; ++step) {
        const int row = bottomUp ? height - 1 - step : step;
        std::memmove(Row(y + row) + x, from->Row(sourceRect.Top + row) + sourceRect.Left,
                     static_cast<std::size_t>(width) * sizeof(std::uint16_t));
    }
    return Changed(x, y, width, height);
}

HRESULT SdlSurface::GetAttachedSurface(Ref<Surface>& backBuffer)
{
    if (!backBuffer_)
        return DDERR_INVALIDPARAMS; // only the front surface has one
    backBuffer = backBuffer_;
    return DD_OK;
}

HRESULT SdlSurface::Changed(int x, int y, int width, int height)
{
    if (!front_)
        return DD_OK;
    return backend_->Display().Present(pixels_.data(), kPitch, SDL_Rect{x, y, width, height});
}

void SdlSurface::TextContext::Reset()
{
    background_ = kWhite;
    foreground_ = kBlack;
}

void SdlSurface::TextContext::TextOut(int x, int y, std::string_view text)
{
    surface_.backend_->Font().Draw(surface_.pixels_.data(), kPitch, kScreenWidth, kScreenHeight, x, y, text,
                                   background_, foreground_);
}

} // namespace platform
