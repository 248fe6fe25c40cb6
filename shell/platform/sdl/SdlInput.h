#pragma once
// Keyboard and mouse as input devices. The keyboard reports its 256 keys by set-1 scan code; the
// exclusive mouse runs in SDL's relative mode and reports its motion since the previous read,
// unscaled by the picture's scaling to the window.

#include <memory>

#include "shell/platform/Platform.h"

namespace platform {

class SdlBackend;

class SdlInputDevice final : public InputDevice {
public:
    SdlInputDevice(std::shared_ptr<SdlBackend> backend, DeviceKind kind) : backend_(std::move(backend)), kind_(kind)
    {
    }
    ~SdlInputDevice() override;

    HRESULT SetDataFormat(DeviceKind format) override;
    HRESULT SetCooperativeLevel(Window& window, std::uint32_t flags) override;
    HRESULT Acquire() override;
    HRESULT Unacquire() override;
    HRESULT GetDeviceState(std::uint32_t size, void* data) override;

private:
    bool UsesRelativeMode() const { return kind_ == DeviceKind::Mouse && exclusive_; }
    void ReadKeyboard(void* data);
    void ReadMouse(void* data);

    std::shared_ptr<SdlBackend> backend_;
    DeviceKind kind_;
    bool formatSet_ = false;
    bool exclusive_ = false;
    bool acquired_ = false;
};

class SdlDirectInput final : public DirectInput {
public:
    explicit SdlDirectInput(std::shared_ptr<SdlBackend> backend) : backend_(std::move(backend)) {}

    HRESULT CreateDevice(DeviceKind kind, Ref<InputDevice>& device) override;

private:
    std::shared_ptr<SdlBackend> backend_;
};

} // namespace platform
