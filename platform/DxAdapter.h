#pragma once
// The display and input operations the program calls (Platform.h), written once over a Backend:
// the flip chain's surfaces are pictures in memory, the devices read the backend's polled input,
// and every check and result code is the same on every target. Any named operation can be made to
// fail with a chosen result code, so that every failure path of the program can be run; tests do
// that through DxAdapterFaults (tests/DxAdapterFaults.h), the adapter's one friend.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Backend.h"
#include "platform/Platform.h"
#include "platform/text/HudFont.h"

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
    BltFast, // the last
};
constexpr std::size_t kOperationCount = static_cast<std::size_t>(Operation::BltFast) + 1;

class DxSurface;

// A text the HUD drew through a device context, as a test may record it.
struct TextCall {
    int X, Y;
    ColourRef Background, Foreground;
    std::string Text;
};

class DxAdapter final : public Platform {
public:
    static constexpr int kTightPitch = kScreenWidth * 2;

    // pitch: the bytes from one row of a surface to the next; wider than kTightPitch leaves
    // padding that is filled with kPaddingWord, so that code ignoring the pitch shows.
    explicit DxAdapter(Backend& backend, int pitch = kTightPitch);
    DxAdapter(const DxAdapter&) = delete;
    DxAdapter& operator=(const DxAdapter&) = delete;
    ~DxAdapter();

    static constexpr std::uint16_t kPaddingWord = 0xA5A5;

    HRESULT DirectDrawCreate(Ref<DirectDraw>& object) override;
    HRESULT DirectInputCreate(std::uint32_t version, Ref<DirectInput>& object) override;
    bool FindWindow(std::string_view className) override;
    bool RegisterClass(std::string_view className, WindowProcedure procedure) override;
    Window* CreateWindow(std::string_view className, std::string_view title, int x, int y, int width,
                         int height) override;
    void UpdateWindow(Window& window) override;
    void ShowCursor(bool show) override;
    void PollInput() override;
    const InputSnapshot& Input() const override { return snapshot_; }
    void ProcessMessages() override;
    void WantTypedText(bool want) override { backend_.WantTypedText(want); }
    void SetDisplayLossHandler(DisplayLossHandler handler) override;
    void ShowErrorReport(std::string_view title, std::string_view text, int exitCode) override;

    // The HUD's text is drawn by the adapter, through the one font of every target. A test may
    // leave it out of the picture (whose HUD figures are timings) and keep a record instead.
    void SetDrawText(bool draw) { drawText_ = draw; }
    void RecordTextCalls(std::vector<TextCall>* record) { textRecord_ = record; }

    // Display and input objects not yet destroyed (surfaces, devices, the two root objects).
    int LiveObjects() const { return liveObjects_; }
    // The surfaces of the flip chain while they exist, for reading the picture back.
    DxSurface* FrontSurface() const { return frontSurface_; }
    DxSurface* BackBuffer() const { return backBuffer_; }

    // --- for the adapter's own objects
    // Every named operation runs its body through here, which counts the call and returns the
    // fault injected into it instead, if any.
    template <class Body>
    HRESULT Perform(Operation operation, Body&& body)
    {
        if (const HRESULT fault = CountCall(operation); fault != DD_OK)
            return fault;
        return body();
    }
    Backend& GetBackend() { return backend_; }
    Window* MainWindow() const { return window_.get(); }
    int Pitch() const { return pitch_; }
    void ObjectCreated() { ++liveObjects_; }
    void ObjectDestroyed() { --liveObjects_; }
    void DrawText(std::uint16_t* picture, int pitch, int x, int y, std::string_view text, ColourRef background,
                  ColourRef foreground);
    // The one way a picture reaches the backend: a whole back buffer copied onto the screen.
    HRESULT Present(const DxSurface& picture);
    void SurfacesCreated(DxSurface* front, DxSurface* back);
    void SurfaceDestroyed(DxSurface* surface);

private:
    friend class DxAdapterFaults;

    // The call's fault code, DD_OK when it is to run.
    HRESULT CountCall(Operation operation);

    struct Fault {
        HRESULT Code = DD_OK;
        int FailFrom = std::numeric_limits<int>::max(); // the first call (from 0) that fails
    };

    Backend& backend_;
    const int pitch_;
    std::array<Fault, kOperationCount> faults_{};
    std::array<int, kOperationCount> calls_{};
    std::map<std::string, WindowProcedure, std::less<>> classes_;
    std::unique_ptr<Window> window_;
    InputSnapshot snapshot_;
    bool messagesDispatched_ = false; // the last poll's close request has reached the window
    HudFont font_;
    bool drawText_ = true;
    std::vector<TextCall>* textRecord_ = nullptr;
    int liveObjects_ = 0;
    DxSurface* frontSurface_ = nullptr;
    DxSurface* backBuffer_ = nullptr;
};

// A 640 x 480 picture of 16-bit pixels in memory (the back buffer), or the screen (the front
// surface), which holds no picture of its own: a whole back buffer copied onto it is presented, and
// nothing else can be done to it.
class DxSurface final : public Surface, private DeviceContext {
public:
    DxSurface(DxAdapter& adapter, bool front);
    ~DxSurface() override;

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
    std::uint16_t Pixel(int x, int y) const { return *Row(y, x); }
    void SetPixel(int x, int y, std::uint16_t value) { *Row(y, x) = value; }
    // The picture row after row, 640 words a row, without padding.
    std::vector<std::uint16_t> Picture() const;
    // True when no write went into the padding beyond each row's 640 pixels.
    bool PaddingIntact() const;
    // Pixel 0,0 and the bytes from one row to the next.
    const std::uint16_t* Words() const { return memory_.data(); }
    int PitchBytes() const { return rowWords_ * 2; }

private:
    void SetBkColor(ColourRef colour) override { background_ = colour; }
    void SetTextColor(ColourRef colour) override { foreground_ = colour; }
    void TextOut(int x, int y, std::string_view text) override;

    // Locked, or its device context is out: no other access until that ends.
    bool Busy() const { return locked_ || contextOut_; }
    std::uint16_t* Row(int y, int x = 0) { return memory_.data() + static_cast<std::ptrdiff_t>(y) * rowWords_ + x; }
    const std::uint16_t* Row(int y, int x = 0) const
    {
        return memory_.data() + static_cast<std::ptrdiff_t>(y) * rowWords_ + x;
    }

    DxAdapter& adapter_;
    const bool front_;
    const int rowWords_;
    std::vector<std::uint16_t> memory_;
    bool locked_ = false;
    bool contextOut_ = false;
    ColourRef background_ = 0;
    ColourRef foreground_ = 0;
    Ref<Surface> attached_;
};

} // namespace platform
