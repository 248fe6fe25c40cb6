#pragma once
// The display and input operations as the program calls them, in the shape of DirectDraw,
// DirectInput and the window system. Every operation whose result the program looks at returns a
// signed 32-bit result code (0 = success, see ResultCodes.h) that the caller hands to
// CheckDXResult. Surfaces and devices are counted references. One implementation, DxAdapter,
// serves every target over its Backend (Backend.h); nothing outside platform knows which
// target runs.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/Backend.h"
#include "diagnostics/ResultCodes.h"

namespace platform {

// Counted reference: a new object holds one reference; Release drops one and destroys the object
// when none is left.
class RefCounted {
public:
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

    std::uint32_t AddRef() { return ++references_; }
    std::uint32_t Release()
    {
        const std::uint32_t left = --references_;
        if (left == 0)
            delete this;
        return left;
    }
    std::uint32_t ReferenceCount() const { return references_; }

protected:
    RefCounted() = default;
    virtual ~RefCounted() = default;

private:
    std::uint32_t references_ = 1;
};

// Holds one reference to a counted object, or none.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(const Ref& other) : object_(other.object_)
    {
        if (object_ != nullptr)
            object_->AddRef();
    }
    Ref(Ref&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
    Ref& operator=(const Ref& other)
    {
        Ref copy(other);
        std::swap(object_, copy.object_);
        return *this;
    }
    Ref& operator=(Ref&& other) noexcept
    {
        Ref moved(std::move(other));
        std::swap(object_, moved.object_);
        return *this;
    }
    ~Ref() { Release(); }

    // Takes over a reference the caller already holds (a new object's first one).
    static Ref Adopt(T* object)
    {
        Ref ref;
        ref.object_ = object;
        return ref;
    }

    // Drops the reference if one is held, and leaves this empty.
    void Release()
    {
        T* object = object_;
        object_ = nullptr;
        if (object != nullptr)
            object->Release();
    }

    T* Get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};

constexpr ColourRef MakeColourRef(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    return static_cast<ColourRef>(red) | (static_cast<ColourRef>(green) << 8U) |
           (static_cast<ColourRef>(blue) << 16U);
}

// Description record of a colour-fill blit; Size must hold sizeof(TBltFx) (ClearDXRecord).
struct TBltFx {
    std::uint32_t Size;
    std::uint32_t FillColour; // the 16-bit surface uses the low 16 bits
    std::uint8_t Reserved[92];
};
static_assert(sizeof(TBltFx) == 100);

// Description record of a surface, for creating the flip chain and for locking; Size must hold
// sizeof(TSurfaceDesc).
#pragma pack(push, 4)
struct TSurfaceDesc {
    std::uint32_t Size;
    std::uint32_t Flags;
    std::uint32_t Height;
    std::uint32_t Width;
    std::int32_t Pitch;          // filled by Lock: bytes from one row to the next
    std::uint32_t BackBufferCount;
    std::uint32_t Caps;
    void* Bits;                  // filled by Lock: address of pixel 0,0
    std::uint8_t Reserved[88];
};
#pragma pack(pop)
// 124 bytes where an address takes 8, 120 where it takes 4 (wasm32, 32-bit Windows).
static_assert(sizeof(TSurfaceDesc) == 7 * 4 + sizeof(void*) + 88);

// TSurfaceDesc.Caps for the primary surface of a flip chain with one back buffer.
constexpr std::uint32_t kCapsPrimaryFlipComplex = 0x0200U | 0x0010U | 0x0008U;

struct TRect {
    std::int32_t Left, Top, Right, Bottom; // Right and Bottom exclusive, as the blit takes them
};

// Text drawing on a surface. Strings are single-byte (Windows-1252).
class DeviceContext {
public:
    virtual void SetBkColor(ColourRef colour) = 0;
    virtual void SetTextColor(ColourRef colour) = 0;
    virtual void TextOut(int x, int y, std::string_view text) = 0;

protected:
    ~DeviceContext() = default;
};

// A 640 x 480 picture of 16-bit X1R5G5B5 pixels.
class Surface : public RefCounted {
public:
    virtual HRESULT IsLost() = 0; // 0 while the surface is usable
    virtual HRESULT ColourFill(const TBltFx& fx) = 0; // whole surface, waits for the blitter
    virtual HRESULT Lock(TSurfaceDesc& desc) = 0;     // whole surface, waits; fills Bits, Pitch
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDC(DeviceContext*& context) = 0;
    virtual HRESULT ReleaseDC(DeviceContext* context) = 0;
    // Copies the source rectangle onto this surface at x, y (no colour key, no waiting).
    virtual HRESULT BltFast(int x, int y, Surface& source, const TRect& sourceRect) = 0;
    virtual HRESULT GetAttachedSurface(Ref<Surface>& backBuffer) = 0;
};

class Window; // the program's one window, reached only through the Platform

constexpr std::uint32_t kScreenExclusiveFullScreen = 0x01U | 0x10U; // DDSCL_EXCLUSIVE | FULLSCREEN

class DirectDraw : public RefCounted {
public:
    // The newer interface of the same object (not checked by the program).
    virtual HRESULT QueryInterface4(Ref<DirectDraw>& object) = 0;
    virtual HRESULT SetCooperativeLevel(Window& window, std::uint32_t flags) = 0;
    virtual HRESULT SetDisplayMode(int width, int height, int bitsPerPixel) = 0;
    virtual HRESULT CreateSurface(const TSurfaceDesc& desc, Ref<Surface>& surface) = 0;
    virtual HRESULT RestoreDisplayMode() = 0;
};

enum class DeviceKind { Keyboard, Mouse };

constexpr std::uint32_t kInputExclusive = 0x01U;
constexpr std::uint32_t kInputNonExclusive = 0x02U;
constexpr std::uint32_t kInputForeground = 0x04U;

constexpr std::uint32_t kKeyboardStateSize = 256;

// The mouse state record: motion since the previous read, and one state byte per button
// (bit 7 set while pressed).
struct TMouseState {
    std::int32_t lX;
    std::int32_t lY;
    std::int32_t lZ;
    std::uint8_t rgbButtons[4];
};
static_assert(sizeof(TMouseState) == 16);

class InputDevice : public RefCounted {
public:
    virtual HRESULT SetDataFormat(DeviceKind format) = 0;
    virtual HRESULT SetCooperativeLevel(Window& window, std::uint32_t flags) = 0;
    virtual HRESULT Acquire() = 0;
    virtual HRESULT Unacquire() = 0;
    // Keyboard: 256 bytes by set-1 scan code, bit 7 set while down (extended keys at 0x80 + code).
    // Mouse: a TMouseState.
    virtual HRESULT GetDeviceState(std::uint32_t size, void* data) = 0;
};

constexpr std::uint32_t kDirectInputVersion = 0x0500;

class DirectInput : public RefCounted {
public:
    virtual HRESULT CreateDevice(DeviceKind kind, Ref<InputDevice>& device) = 0;
};

enum class WindowMessage { Close, Destroy };
using WindowProcedure = std::function<void(WindowMessage)>;

// The entry points of display and input, and what the program needs of the window system.
class Platform {
public:
    virtual HRESULT DirectDrawCreate(Ref<DirectDraw>& object) = 0;
    virtual HRESULT DirectInputCreate(std::uint32_t version, Ref<DirectInput>& object) = 0;

    // True when a top-level window of this class exists, in this process or another.
    virtual bool FindWindow(std::string_view className) = 0;
    virtual bool RegisterClass(std::string_view className, WindowProcedure procedure) = 0;
    // A pop-up window, not yet visible; the platform owns it. Null when it cannot be made.
    virtual Window* CreateWindow(std::string_view className, std::string_view title, int x, int y,
                                 int width, int height) = 0;
    virtual void UpdateWindow(Window& window) = 0;
    virtual void ShowCursor(bool show) = 0;
    // Polls the keyboard, the mouse and the window once, at the start of a frame: the input
    // devices' reads, the lost-surface test and ProcessMessages all read that one snapshot.
    virtual void PollInput() = 0;
    // The snapshot of the last poll: also what the old devices' records have no room for (how
    // often each key went down, the pointer over the picture, the typed characters).
    virtual const InputSnapshot& Input() const = 0;
    // Dispatches the messages the last poll brought to its window's procedure, once each.
    virtual void ProcessMessages() = 0;
    // Whether the program wants typed characters (off at the start): the sandbox does, the title
    // reads keys only.
    virtual void WantTypedText(bool want) = 0;
    // Where a display can vanish under a call (a broken connection to a display server), the
    // backend runs handler (while one is set) and ends the process with its exit code.
    virtual void SetDisplayLossHandler(DisplayLossHandler handler) = 0;

    // The run time's report of an error that ends the process with exitCode: always on standard
    // error, and in a message box where a display is there. Whatever the process no longer needs
    // (the window, the display, the single-instance key) is let go of before the box waits, and
    // a process ended while it waits ends with exitCode.
    virtual void ShowErrorReport(std::string_view title, std::string_view text, int exitCode) = 0;

protected:
    ~Platform() = default;
};

} // namespace platform
