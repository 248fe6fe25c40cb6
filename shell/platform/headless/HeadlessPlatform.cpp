/*
 * Imitates the DirectDraw and DirectInput objects in memory, so that the program's calls run
 * without a window or devices. Nearly every operation on these objects first goes through
 * HeadlessPlatform::Call, which counts it and may answer with an injected fault; after that come
 * the checks on state and arguments, and only then does anything change. The objects hold a
 * reference back to the platform, which keeps the input, the records and bare pointers to the two
 * surfaces. A picture travels from the back buffer by BltFast to the front surface, and from there
 * into the platform's unpadded copy.
 */
#include "shell/platform/headless/HeadlessPlatform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace platform {

class Window {};

namespace {

// Row length in 16-bit words: 1408 / 2 = 704, which is 640 pixels followed by 64 words of padding.
constexpr int kRowWords = HeadlessPlatform::kPitch / 2;

// Counts itself among the platform's live objects, so tests can see that every reference went.
template <class Base>
class Tracked : public Base {
public:
    // The destructor reports back through this reference, so the platform has to outlive every
    // object it hands out.
    explicit Tracked(HeadlessPlatform& platform) : platform_(platform) { platform_.ObjectCreated(); }
    ~Tracked() override { platform_.ObjectDestroyed(); }

protected:
    HeadlessPlatform& platform_;
};

class HeadlessDirectDraw final : public Tracked<DirectDraw> {
public:
    using Tracked::Tracked;

    HRESULT QueryInterface4(Ref<DirectDraw>& object) override
    {
        if (const HRESULT result = platform_.Call(Operation::QueryInterface4); result != DD_OK)
            return result;
        // The same object answers for the requested interface. Adopt takes over a count that
        // already exists, so the second Ref needs one of its own, or the object would be released
        // once too often.
        AddRef();
        object = Ref<DirectDraw>::Adopt(this);
        return DD_OK;
    }

    HRESULT SetCooperativeLevel(Window&, std::uint32_t flags) override
    {
        if (const HRESULT result = platform_.Call(Operation::SetCooperativeLevel); result != DD_OK)
            return result;
        // Compares against the whole constant, so flags holding just a part of it do not count as
        // exclusive. A later call without them takes the exclusive state away again.
        exclusive_ = (flags & kScreenExclusiveFullScreen) == kScreenExclusiveFullScreen;
        return DD_OK;
    }

    HRESULT SetDisplayMode(int width, int height, int bitsPerPixel) override
    {
        if (const HRESULT result = platform_.Call(Operation::SetDisplayMode); result != DD_OK)
            return result;
        // SetCooperativeLevel must have granted exclusive mode first; this is checked before the
        // mode itself, so a bad size without it still gives DDERR_NOEXCLUSIVEMODE.
        if (!exclusive_)
            return DDERR_NOEXCLUSIVEMODE;
        if (width != kScreenWidth || height != kScreenHeight || (bitsPerPixel != 8 && bitsPerPixel != 16))
            return DDERR_INVALIDMODE;
        return DD_OK;
    }

    HRESULT CreateSurface(const TSurfaceDesc& desc, Ref<Surface>& surface) override
    {
        if (const HRESULT result = platform_.Call(Operation::CreateSurface); result != DD_OK)
            return result;
        // The caller fills in Size before the call, and exactly one back buffer is supported.
        if (desc.Size != sizeof(TSurfaceDesc) || desc.BackBufferCount != 1)
            return DDERR_INVALIDPARAMS;
        auto* front = new HeadlessSurface(platform_, true);
        auto* back = new HeadlessSurface(platform_, false);
        // The front surface owns the back buffer through this reference. The platform gets plain
        // pointers, which keep nothing alive and are cleared by SurfaceDestroyed.
        front->Attach(Ref<Surface>::Adopt(back));
        platform_.SurfacesCreated(front, back);
        surface = Ref<Surface>::Adopt(front);
        return DD_OK;
    }

    HRESULT RestoreDisplayMode() override { return platform_.Call(Operation::RestoreDisplayMode); }

private:
    bool exclusive_ = false;
};

class HeadlessInputDevice final : public Tracked<InputDevice> {
public:
    HeadlessInputDevice(HeadlessPlatform& platform, DeviceKind kind) : Tracked(platform), kind_(kind) {}

    HRESULT SetDataFormat(DeviceKind format) override
    {
        if (const HRESULT result = platform_.Call(Operation::SetDataFormat); result != DI_OK)
            return result;
        if (format != kind_)
            return E_INVALIDARG;
        formatSet_ = true;
        return DI_OK;
    }

    HRESULT SetCooperativeLevel(Window&, std::uint32_t) override
    {
        return platform_.Call(Operation::DeviceSetCooperativeLevel);
    }

    HRESULT Acquire() override
    {
        if (const HRESULT result = platform_.Call(Operation::Acquire); result != DI_OK)
            return result;
        // A device can be acquired only after SetDataFormat has accepted its own kind.
        if (!formatSet_)
            return E_INVALIDARG;
        acquired_ = true;
        return DI_OK;
    }

    HRESULT Unacquire() override
    {
        if (const HRESULT result = platform_.Call(Operation::Unacquire); result != DI_OK)
            return result;
        acquired_ = false;
        return DI_OK;
    }

    HRESULT GetDeviceState(std::uint32_t size, void* data) override
    {
        const bool keyboard = kind_ == DeviceKind::Keyboard;
        // Keyboard and mouse reads count as separate operations, so a fault can hit one and spare
        // the other. An injected fault leaves acquired_ alone: once it is cleared, reads work
        // again without a new Acquire.
        if (const HRESULT result =
                platform_.Call(keyboard ? Operation::GetKeyboardState : Operation::GetMouseState);
            result != DI_OK)
            return result;
        if (!acquired_)
            return DIERR_NOTACQUIRED;
        if (keyboard) {
            if (size != kKeyboardStateSize)
                return E_INVALIDARG;
            std::memcpy(data, platform_.Keys().data(), kKeyboardStateSize);
        } else {
            if (size != sizeof(TMouseState))
                return E_INVALIDARG;
            // Taking the state resets the motion, so it happens after the size check; a refused
            // read loses no movement.
            const TMouseState state = platform_.TakeMouseState();
            std::memcpy(data, &state, sizeof state);
        }
        return DI_OK;
    }

private:
    DeviceKind kind_;
    bool formatSet_ = false;
    bool acquired_ = false;
};

class HeadlessDirectInput final : public Tracked<DirectInput> {
public:
    using Tracked::Tracked;

    HRESULT CreateDevice(DeviceKind kind, Ref<InputDevice>& device) override
    {
        if (const HRESULT result = platform_.Call(Operation::CreateDevice); result != DI_OK)
            return result;
        device = Ref<InputDevice>::Adopt(new HeadlessInputDevice(platform_, kind));
        return DI_OK;
    }
};

} // namespace

// ---------------------------------------------------------------- HeadlessPlatform

HeadlessPlatform::HeadlessPlatform() = default;
HeadlessPlatform::~HeadlessPlatform() = default;

HRESULT HeadlessPlatform::Call(Operation operation)
{
    // The number of this call, counted from 0. Failed calls count too, so the count goes on while
    // a fault is active.
    const int call = calls_[operation]++;
    if (auto fault = faults_.find(operation); fault != faults_.end() && call >= fault->second.SucceedFirst)
        return fault->second.Code;
    return DD_OK;
}

void HeadlessPlatform::InjectFault(Operation operation, HRESULT code, int succeedFirst)
{
    // Faults are stored against the running count, so succeedFirst is relative to now. After 5
    // calls, a succeedFirst of 2 stores 7: calls 5 and 6 pass, and from number 7 on each one fails
    // until ClearFaults. A second fault for the same operation replaces the first.
    faults_[operation] = Fault{code, CallCount(operation) + succeedFirst};
}

int HeadlessPlatform::CallCount(Operation operation) const
{
    const auto found = calls_.find(operation);
    return found == calls_.end() ? 0 : found->second;
}

HRESULT HeadlessPlatform::DirectDrawCreate(Ref<DirectDraw>& object)
{
    if (const HRESULT result = Call(Operation::DirectDrawCreate); result != DD_OK)
        return result;
    object = Ref<DirectDraw>::Adopt(new HeadlessDirectDraw(*this));
    return DD_OK;
}

HRESULT HeadlessPlatform::DirectInputCreate(std::uint32_t version, Ref<DirectInput>& object)
{
    if (const HRESULT result = Call(Operation::DirectInputCreate); result != DI_OK)
        return result;
    if (version != kDirectInputVersion)
        return E_INVALIDARG;
    object = Ref<DirectInput>::Adopt(new HeadlessDirectInput(*this));
    return DI_OK;
}

bool HeadlessPlatform::FindWindow(std::string_view className)
{
    // The program's own window is found as well, once it has been created under this class name.
    return otherInstance_ || (window_ != nullptr && className == className_);
}

bool HeadlessPlatform::RegisterClass(std::string_view className, WindowProcedure procedure)
{
    className_ = className;
    procedure_ = std::move(procedure);
    return true;
}

Window* HeadlessPlatform::CreateWindow(std::string_view className, std::string_view, int, int, int, int)
{
    // RegisterClass has to come first, with the same name and a callable procedure. Creating a
    // window again destroys the former one, and pointers to it go stale.
    if (className != className_ || !procedure_)
        return nullptr;
    window_ = std::make_unique<Window>();
    return window_.get();
}

void HeadlessPlatform::UpdateWindow(Window&) {}

void HeadlessPlatform::ShowCursor(bool show)
{
    cursorCount_ += show ? 1 : -1;
}

void HeadlessPlatform::ProcessMessages()
{
    if (closeRequested_ && procedure_) {
        // Reset before the call, so that a close request posted from within the procedure is kept
        // for the next round. Without a procedure the request stays pending.
        closeRequested_ = false;
        procedure_(WindowMessage::Close);
    }
}

void HeadlessPlatform::ShowErrorReport(std::string_view title, std::string_view text, int /*exitCode*/)
{
    // A string_view need not end in a null character, hence the explicit lengths.
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(title.size()), title.data(),
                 static_cast<int>(text.size()), text.data());
    reports_.emplace_back(title, text);
}

void HeadlessPlatform::MoveMouse(std::int32_t dx, std::int32_t dy)
{
    mouseDx_ += dx;
    mouseDy_ += dy;
}

TMouseState HeadlessPlatform::TakeMouseState()
{
    TMouseState state{mouseDx_, mouseDy_, 0, {mouseButton_, 0, 0, 0}};
    // Motion is relative and is reported once; the button is a level and stays until the caller
    // changes it.
    mouseDx_ = mouseDy_ = 0;
    return state;
}

void HeadlessPlatform::SurfacesCreated(HeadlessSurface* front, HeadlessSurface* back)
{
    frontSurface_ = front;
    backBuffer_ = back;
}

void HeadlessPlatform::SurfaceDestroyed(HeadlessSurface* surface)
{
    // Compared first, because a newer pair may already have taken these places; the end of an
    // older surface must not clear them.
    if (surface == frontSurface_)
        frontSurface_ = nullptr;
    if (surface == backBuffer_)
        backBuffer_ = nullptr;
}

void HeadlessPlatform::Presented(const HeadlessSurface& front)
{
    presented_ = front.Picture();
    ++presentCount_;
}

// ---------------------------------------------------------------- HeadlessSurface

HeadlessSurface::HeadlessSurface(HeadlessPlatform& platform, bool primary)
    : platform_(platform), primary_(primary),
      memory_(static_cast<std::size_t>(kRowWords) * kScreenHeight, HeadlessPlatform::kPaddingWord)
{
    // The whole buffer starts out as the padding word. Clearing just the visible 640 words of each
    // row leaves the marker that PaddingIntact looks for.
    for (int y = 0; y < kScreenHeight; ++y)
        std::fill_n(memory_.begin() + y * kRowWords, kScreenWidth, std::uint16_t{0});
    platform_.ObjectCreated();
}

HeadlessSurface::~HeadlessSurface()
{
    platform_.SurfaceDestroyed(this);
    platform_.ObjectDestroyed();
}

HRESULT HeadlessSurface::IsLost()
{
    // Only the front surface can be lost; the back buffer always answers DD_OK.
    return primary_ && platform_.FrontLost() ? DDERR_SURFACELOST : DD_OK;
}

HRESULT HeadlessSurface::ColourFill(const TBltFx& fx)
{
    if (const HRESULT result = platform_.Call(Operation::ColourFill); result != DD_OK)
        return result;
    if (fx.Size != sizeof(TBltFx))
        return DDERR_INVALIDPARAMS;
    // A lock and a device context exclude each other, and filling needs both to be given back.
    if (locked_ || contextOut_)
        return DDERR_SURFACEBUSY;
    // Pixels are 16 bits wide, so the upper half of the fill colour is dropped.
    const auto value = static_cast<std::uint16_t>(fx.FillColour);
    for (int y = 0; y < kScreenHeight; ++y)
        std::fill_n(memory_.begin() + y * kRowWords, kScreenWidth, value);
    return DD_OK;
}

HRESULT HeadlessSurface::Lock(TSurfaceDesc& desc)
{
    if (const HRESULT result = platform_.Call(Operation::Lock); result != DD_OK)
        return result;
    if (desc.Size != sizeof(TSurfaceDesc))
        return DDERR_INVALIDPARAMS;
    if (locked_ || contextOut_)
        return DDERR_SURFACEBUSY;
    locked_ = true;
    desc.Width = kScreenWidth;
    desc.Height = kScreenHeight;
    desc.Pitch = HeadlessPlatform::kPitch;
    // The caller writes straight into the surface memory and must step by Pitch, not by Width * 2,
    // to stay off the padding.
    desc.Bits = memory_.data();
    return DD_OK;
}

HRESULT HeadlessSurface::Unlock()
{
    if (const HRESULT result = platform_.Call(Operation::Unlock); result != DD_OK)
        return result;
    if (!locked_)
        return DDERR_NOTLOCKED;
    locked_ = false;
    return DD_OK;
}

HRESULT HeadlessSurface::GetDC(DeviceContext*& context)
{
    if (const HRESULT result = platform_.Call(Operation::GetDC); result != DD_OK)
        return result;
    if (contextOut_)
        return DDERR_DCALREADYCREATED;
    if (locked_)
        return DDERR_SURFACEBUSY;
    contextOut_ = true;
    // Each new context starts with white behind black text; colours set on an earlier one do not
    // carry over.
    background_ = 0xFFFFFF;
    foreground_ = 0;
    context = this;
    return DD_OK;
}

HRESULT HeadlessSurface::ReleaseDC(DeviceContext* context)
{
    if (const HRESULT result = platform_.Call(Operation::ReleaseDC); result != DD_OK)
        return result;
    // The surface is its own device context, so a context from another surface is refused.
    if (!contextOut_ || context != this)
        return DDERR_INVALIDPARAMS;
    contextOut_ = false;
    return DD_OK;
}

void HeadlessSurface::TextOut(int x, int y, std::string_view text)
{
    // Recorded even when drawing is off, with the colours in force at this moment.
    platform_.TextDrawn(TTextCall{x, y, background_, foreground_, std::string(text)});
    if (platform_.DrawText())
        platform_.Font().Draw(memory_.data(), HeadlessPlatform::kPitch, kScreenWidth, kScreenHeight,
                               x, y, text, background_, foreground_);
}

HRESULT HeadlessSurface::BltFast(int x, int y, Surface& source, const TRect& sourceRect)
{
    if (const HRESULT result = platform_.Call(Operation::BltFast); result != DD_OK)
        return result;
    // Tests the destination: a lost front surface refuses the copy before the arguments are looked
    // at, and the last presented picture stays.
    if (IsLost() != DD_OK)
        return DDERR_SURFACELOST;
    // The source has to be a surface of this backend, since the cast does not check it. Only a
    // full-screen copy to the origin is accepted.
    auto& from = static_cast<HeadlessSurface&>(source);
    if (x != 0 || y != 0 || sourceRect.Left != 0 || sourceRect.Top != 0 ||
        sourceRect.Right != kScreenWidth || sourceRect.Bottom != kScreenHeight)
        return DDERR_INVALIDPARAMS;
    if (locked_ || from.locked_)
        return DDERR_SURFACEBUSY;
    // The padding is copied along, so an overrun in the back buffer shows in the front surface
    // too.
    memory_ = from.memory_;
    if (primary_)
        platform_.Presented(*this);
    return DD_OK;
}

HRESULT HeadlessSurface::GetAttachedSurface(Ref<Surface>& backBuffer)
{
    if (const HRESULT result = platform_.Call(Operation::GetAttachedSurface); result != DD_OK)
        return result;
    if (!attached_)
        return DDERR_INVALIDPARAMS;
    backBuffer = attached_;
    return DD_OK;
}

std::uint16_t HeadlessSurface::Pixel(int x, int y) const
{
    // Pixel (3, 2) is word 2 * 704 + 3 = 1411. There is no range check; an x from 640 to 703
    // reaches the padding of the row.
    return memory_[static_cast<std::size_t>(y) * kRowWords + static_cast<std::size_t>(x)];
}

void HeadlessSurface::SetPixel(int x, int y, std::uint16_t value)
{
    memory_[static_cast<std::size_t>(y) * kRowWords + static_cast<std::size_t>(x)] = value;
}

std::vector<std::uint16_t> HeadlessSurface::Picture() const
{
    std::vector<std::uint16_t> picture(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
    // Drops the padding: row 2 is read from word 1408 and written to word 1280.
    for (int y = 0; y < kScreenHeight; ++y)
        std::copy_n(memory_.begin() + y * kRowWords, kScreenWidth, picture.begin() + y * kScreenWidth);
    return picture;
}

bool HeadlessSurface::PaddingIntact() const
{
    for (int y = 0; y < kScreenHeight; ++y) {
        const auto row = memory_.begin() + y * kRowWords;
        // Checks the 64 words after the pixels of each row, up to the start of the next.
        if (!std::all_of(row + kScreenWidth, row + kRowWords,
                         [](std::uint16_t word) { return word == HeadlessPlatform::kPaddingWord; }))
            return false;
    }
    return true;
}

} // namespace platform
