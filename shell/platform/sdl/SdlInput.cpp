#include "shell/platform/sdl/SdlInput.h"

#include <cstring>

#include <SDL2/SDL.h>

#include "shell/platform/sdl/SdlBackend.h"

namespace platform {

SdlInputDevice::~SdlInputDevice()
{
    Unacquire();
}

HRESULT SdlInputDevice::SetDataFormat(DeviceKind format)
{
    if (format != kind_)
        return DDERR_INVALIDPARAMS;
    formatSet_ = true;
    return DI_OK;
}

HRESULT SdlInputDevice::SetCooperativeLevel(Window& window, std::uint32_t flags)
{
    if (&window != backend_->MainWindow())
        return DDERR_INVALIDPARAMS;
    const std::uint32_t sharing = flags & (kInputExclusive | kInputNonExclusive);
    if (sharing != kInputExclusive && sharing != kInputNonExclusive)
        return DDERR_INVALIDPARAMS;
    exclusive_ = sharing == kInputExclusive;
    return DI_OK;
}

HRESULT SdlInputDevice::Acquire()
{
    if (!formatSet_)
        return DDERR_INVALIDPARAMS;
    if (backend_->IsShutDown() || !backend_->VideoStarted())
        return DIERR_NOTINITIALIZED;
    if (acquired_)
        return DI_OK;
    if (kind_ == DeviceKind::Mouse) {
        if (UsesRelativeMode() && SDL_SetRelativeMouseMode(SDL_TRUE) != 0)
            return DDERR_GENERIC;
        // The first read reports the motion from here on.
        backend_->PumpEvents();
        SDL_GetRelativeMouseState(nullptr, nullptr);
        backend_->Input().TakeWheel();
    }
    acquired_ = true;
    return DI_OK;
}

HRESULT SdlInputDevice::Unacquire()
{
    if (acquired_ && UsesRelativeMode() && !backend_->IsShutDown())
        SDL_SetRelativeMouseMode(SDL_FALSE);
    acquired_ = false;
    return DI_OK;
}

HRESULT SdlInputDevice::GetDeviceState(std::uint32_t size, void* data)
{
    if (!acquired_)
        return DIERR_NOTACQUIRED;
    if (backend_->IsShutDown())
        return DIERR_INPUTLOST;
    const std::uint32_t expected = kind_ == DeviceKind::Keyboard ? kKeyboardStateSize : sizeof(TMouseState);
    if (data == nullptr || size != expected)
        return DDERR_INVALIDPARAMS;
    backend_->PumpEvents();
    if (kind_ == DeviceKind::Keyboard)
        ReadKeyboard(data);
    else
        ReadMouse(data);
    return DI_OK;
}

void SdlInputDevice::ReadKeyboard(void* data)
{
    backend_->Input().ReadKeys(static_cast<std::uint8_t*>(data));
}

void SdlInputDevice::ReadMouse(void* data)
{
    TMouseState state{};
    int motionX = 0;
    int motionY = 0;
    SDL_GetRelativeMouseState(&motionX, &motionY);
    state.lX = motionX;
    state.lY = motionY;
    state.lZ = backend_->Input().TakeWheel();
    backend_->Input().ReadButtons(state.rgbButtons);
    std::memcpy(data, &state, sizeof state);
}

HRESULT SdlDirectInput::CreateDevice(DeviceKind kind, Ref<InputDevice>& device)
{
    device = Ref<InputDevice>::Adopt(new SdlInputDevice(backend_, kind));
    return DI_OK;
}

} // namespace platform
