#pragma once
// The in-memory backend: surfaces in memory (rows padded beyond 1280 bytes, so that code ignoring
// the pitch shows), input fed by the caller, a switch that makes the front surface lost, and
// fault injection: any named operation can be made to return a given result code. Presenting keeps
// a copy of the picture. Used by the tests and by the windowless renderer.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/platform/Platform.h"
#include "shell/platform/text/HudFont.h"

namespace platform {

enum class Operation {
    DirectDrawCreate,
    QueryInterface4,
    SetCooperativeLevel,
    SetDisplayMode,
    CreateSurface,
    GetAttachedSurface,
    RestoreDisplayMode,
    DirectInputCreate,
    CreateDevice,
    SetDataFormat,
    DeviceSetCooperativeLevel,
    Acquire,
    Unacquire,
    GetKeyboardState,
    GetMouseState,
    ColourFill,
    Lock,
    Unlock,
    GetDC,
    ReleaseDC,
    BltFast,
};

struct TTextCall {
    int X, Y;
    ColourRef Background, Foreground;
    std::string Text;
};

class HeadlessSurface;

class HeadlessPlatform final : public Platform {
public:
    static constexpr std::int32_t kPitch = 1408; // 1280 bytes of pixels and 128 of padding
    static constexpr std::uint16_t kPaddingWord = 0xA5A5;

    HeadlessPlatform();
    ~HeadlessPlatform();

    // --- what the program calls
    HRESULT DirectDrawCreate(Ref<DirectDraw>& object) override;
    HRESULT DirectInputCreate(std::uint32_t version, Ref<DirectInput>& object) override;
    bool FindWindow(std::string_view className) override;
    bool RegisterClass(std::string_view className, WindowProcedure procedure) override;
    Window* CreateWindow(std::string_view className, std::string_view title, int x, int y,
                         int width, int height) override;
    void UpdateWindow(Window& window) override;
    void ShowCursor(bool show) override;
    void ProcessMessages() override;
    // The in-memory display has no connection that could break.
    void SetDisplayLossHandler(platform::DisplayLossHandler /*handler*/) override {}
    void ShowErrorReport(std::string_view title, std::string_view text, int exitCode) override;

    // --- what the caller (a test, the renderer) controls
    // From the (succeedFirst + 1)-th call on, the operation returns code.
    void InjectFault(Operation operation, HRESULT code, int succeedFirst = 0);
    void ClearFaults() { faults_.clear(); }
    int CallCount(Operation operation) const;

    void SetKey(std::uint8_t scanCode, bool down) { keys_[scanCode] = down ? 0x80 : 0x00; }
    void MoveMouse(std::int32_t dx, std::int32_t dy);
    void SetMouseButton(bool pressed) { mouseButton_ = pressed ? 0x80 : 0x00; }
    void SetFrontLost(bool lost) { frontLost_ = lost; }
    void SetOtherInstanceRunning(bool running) { otherInstance_ = running; }
    void PostCloseRequest() { closeRequested_ = true; }
    // Draw text for real; otherwise it is only recorded.
    void SetDrawText(bool draw) { drawText_ = draw; }

    // --- what the caller can read
    int PresentCount() const { return presentCount_; }
    // The last picture presented, 640 x 480 words, row after row without padding.
    const std::vector<std::uint16_t>& PresentedPicture() const { return presented_; }
    const std::vector<TTextCall>& TextCalls() const { return textCalls_; }
    void ClearTextCalls() { textCalls_.clear(); }
    int CursorShowCount() const { return cursorCount_; }
    bool WindowCreated() const { return window_ != nullptr; }
    const std::vector<std::pair<std::string, std::string>>& ErrorReports() const { return reports_; }
    // Objects of this backend not yet destroyed (surfaces, devices, the two root objects).
    int LiveObjects() const { return liveObjects_; }
    HeadlessSurface* BackBuffer() const { return backBuffer_; }
    HeadlessSurface* FrontSurface() const { return frontSurface_; }

    // --- for the backend's own objects
    HRESULT Call(Operation operation);
    void ObjectCreated() { ++liveObjects_; }
    void ObjectDestroyed() { --liveObjects_; }
    bool FrontLost() const { return frontLost_; }
    const std::array<std::uint8_t, 256>& Keys() const { return keys_; }
    TMouseState TakeMouseState();
    void SurfacesCreated(HeadlessSurface* front, HeadlessSurface* back);
    void SurfaceDestroyed(HeadlessSurface* surface);
    void Presented(const HeadlessSurface& front);
    void TextDrawn(TTextCall call) { textCalls_.push_back(std::move(call)); }
    bool DrawText() const { return drawText_; }
    const HudFont& Font() const { return font_; }

private:
    struct Fault {
        HRESULT Code;
        int SucceedFirst;
    };
    std::map<Operation, Fault> faults_;
    std::map<Operation, int> calls_;
    std::array<std::uint8_t, 256> keys_{};
    std::int32_t mouseDx_ = 0, mouseDy_ = 0;
    std::uint8_t mouseButton_ = 0;
    bool frontLost_ = false;
    bool otherInstance_ = false;
    bool closeRequested_ = false;
    bool drawText_ = true;
    WindowProcedure procedure_;
    std::string className_;
    std::unique_ptr<Window> window_;
    int cursorCount_ = 0;
    int presentCount_ = 0;
    std::vector<std::uint16_t> presented_;
    std::vector<TTextCall> textCalls_;
    std::vector<std::pair<std::string, std::string>> reports_;
    int liveObjects_ = 0;
    HeadlessSurface* frontSurface_ = nullptr;
    HeadlessSurface* backBuffer_ = nullptr;
    HudFont font_;
};

// A 640 x 480 surface in memory.
class HeadlessSurface final : public Surface, private DeviceContext {
public:
    HeadlessSurface(HeadlessPlatform& platform, bool primary);
    ~HeadlessSurface() override;

    HRESULT IsLost() override;
    HRESULT ColourFill(const TBltFx& fx) override;
    HRESULT Lock(TSurfaceDesc& desc) override;
    HRESULT Unlock() override;
    HRESULT GetDC(DeviceContext*& context) override;
    HRESULT ReleaseDC(DeviceContext* context) override;
    HRESULT BltFast(int x, int y, Surface& source, const TRect& sourceRect) override;
    HRESULT GetAttachedSurface(Ref<Surface>& backBuffer) override;

    void Attach(Ref<Surface> backBuffer) { attached_ = std::move(backBuffer); }
    bool Locked() const { return locked_; }
    std::uint16_t Pixel(int x, int y) const;
    void SetPixel(int x, int y, std::uint16_t value);
    std::vector<std::uint16_t> Picture() const;
    // True when no write went into the padding beyond each row's 640 pixels.
    bool PaddingIntact() const;

private:
    void SetBkColor(ColourRef colour) override { background_ = colour; }
    void SetTextColor(ColourRef colour) override { foreground_ = colour; }
    void TextOut(int x, int y, std::string_view text) override;

    HeadlessPlatform& platform_;
    bool primary_;
    std::vector<std::uint16_t> memory_; // kPitch / 2 words per row
    bool locked_ = false;
    bool contextOut_ = false;
    ColourRef background_ = 0xFFFFFF;
    ColourRef foreground_ = 0;
    Ref<Surface> attached_;
};

} // namespace platform
