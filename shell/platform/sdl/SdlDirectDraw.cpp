#include "shell/platform/sdl/SdlDirectDraw.h"

#include "shell/platform/sdl/SdlBackend.h"
#include "shell/platform/sdl/SdlSurface.h"
#include "shell/platform/sdl/StandardError.h"

namespace platform {

HRESULT SdlDirectDraw::QueryInterface4(Ref<DirectDraw>& object)
{
    AddRef();
    object = Ref<DirectDraw>::Adopt(this);
    return DD_OK;
}

HRESULT SdlDirectDraw::SetCooperativeLevel(Window& window, std::uint32_t flags)
{
    if (&window != backend_->MainWindow())
        return DDERR_INVALIDPARAMS;
    // A window on the desktop beside others is not offered: the picture is always the whole screen
    // (Alt+Enter aside, which the user chooses).
    if ((flags & kScreenExclusiveFullScreen) != kScreenExclusiveFullScreen)
        return DDERR_UNSUPPORTED;
    exclusive_ = true;
    return DD_OK;
}

// 640 x 480 at 8 or 16 bits is all the program asks for; 8 bits is accepted as a step on the way
// (no surface can be made in it).
HRESULT SdlDirectDraw::SetDisplayMode(int width, int height, int bitsPerPixel)
{
    if (!exclusive_)
        return DDERR_NOEXCLUSIVEMODE;
    if (width != kScreenWidth || height != kScreenHeight || (bitsPerPixel != 8 && bitsPerPixel != 16))
        return DDERR_INVALIDMODE;
    std::string error;
    if (!backend_->Display().EnterFullScreen(error)) {
        WriteStandardError(error);
        return DDERR_GENERIC;
    }
    bitsPerPixel_ = bitsPerPixel;
    return DD_OK;
}

HRESULT SdlDirectDraw::CreateSurface(const TSurfaceDesc& desc, Ref<Surface>& surface)
{
    if (desc.Size != sizeof(TSurfaceDesc))
        return DDERR_INVALIDPARAMS;
    if ((desc.Caps & kCapsPrimaryFlipComplex) != kCapsPrimaryFlipComplex || desc.BackBufferCount != 1)
        return DDERR_UNSUPPORTED; // the flip chain of the screen is the only surface there is
    if (!exclusive_)
        return DDERR_NOEXCLUSIVEMODE;
    if (bitsPerPixel_ != 16)
        return DDERR_UNSUPPORTEDMODE; // surfaces are 16 bits per pixel only
    if (backend_->Display().HasPresenter())
        return DDERR_GENERIC; // a front surface exists already
    std::string error;
    if (!backend_->Display().OpenPresenter(error)) {
        WriteStandardError(error);
        return DDERR_GENERIC;
    }
    auto backBuffer = Ref<Surface>::Adopt(new SdlSurface(backend_));
    surface = Ref<Surface>::Adopt(new SdlSurface(backend_, std::move(backBuffer)));
    return DD_OK;
}

HRESULT SdlDirectDraw::RestoreDisplayMode()
{
    backend_->Display().Hide();
    bitsPerPixel_ = 0;
    return DD_OK;
}

} // namespace platform
