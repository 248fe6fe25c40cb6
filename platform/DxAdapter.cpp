/*
 * Carries out the program's DirectDraw, DirectInput and window calls on one Backend. The display
 * object must be made exclusive and then set to 16 bits before it creates the front surface with
 * its attached back buffer. Drawing goes into the back buffer, and a whole-picture BltFast onto
 * the front surface hands that memory to the backend. PollInput takes one snapshot a frame, which
 * the input devices, ProcessMessages and the front surface's IsLost share. Objects report their
 * creation and destruction to the adapter, which keeps plain pointers to the current surfaces.
 */
#include "platform/DxAdapter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace platform {

// The program's one window: the class it was made with.
class Window {
public:
    explicit Window(std::string className) : className_(std::move(className)) {}
    const std::string& ClassName() const { return className_; }

private:
    // ProcessMessages looks up the window procedure by this name, so it has to be the name the
    // class was registered under.
    std::string className_;
};

namespace {

void WriteNote(const std::string& note)
{
    // The line is put together first so that it goes out in one fwrite call.
    const std::string line = "dxtest: " + note + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// Counts itself among the adapter's live objects, so that tests can see every reference go.
template <class Base>
class Tracked : public Base {
public:
    explicit Tracked(DxAdapter& adapter) : adapter_(adapter) { adapter_.ObjectCreated(); }
    ~Tracked() override { adapter_.ObjectDestroyed(); }

protected:
    // Used even in the destructor, so the adapter has to outlive every object it hands out.
    DxAdapter& adapter_;
};

class DxDirectDraw final : public Tracked<DirectDraw> {
public:
    using Tracked::Tracked;

    HRESULT QueryInterface4(Ref<DirectDraw>& object) override
    {
        return adapter_.Perform(Operation::QueryInterface4, [&] {
            // The new handle refers to this same object, so a reference is added for it before
            // Adopt; a freshly made object is adopted without this step.
            AddRef();
            object = Ref<DirectDraw>::Adopt(this);
            return DD_OK;
        });
    }

    HRESULT SetCooperativeLevel(Window& window, std::uint32_t flags) override
    {
        return adapter_.Perform(Operation::SetCooperativeLevel, [&] {
            if (&window != adapter_.MainWindow())
                return DDERR_INVALIDPARAMS;
            // A window on the desktop beside others is not offered: the picture is always the whole
            // screen (the target's own switch to a window aside, which the user chooses).
            if ((flags & kScreenExclusiveFullScreen) != kScreenExclusiveFullScreen)
                return DDERR_UNSUPPORTED;
            // Stays set for the rest of the object's life: RestoreDisplayMode clears only the
            // depth.
            exclusive_ = true;
            return DD_OK;
        });
    }

    // 640 x 480 at 8 or 16 bits is all the program asks for; 8 bits is accepted as a step on the
    // way (no surface can be made in it).
    HRESULT SetDisplayMode(int width, int height, int bitsPerPixel) override
    {
        return adapter_.Perform(Operation::SetDisplayMode, [&] {
            if (!exclusive_)
                return DDERR_NOEXCLUSIVEMODE;
            if (width != kScreenWidth || height != kScreenHeight || (bitsPerPixel != 8 && bitsPerPixel != 16))
                return DDERR_INVALIDMODE;
            // Runs for 8 bits as well as for 16, so a program that steps through 8 bits gets here
            // twice. The depth is recorded only after success; a failure leaves the earlier one in
            // place.
            if (!adapter_.GetBackend().ShowFullScreen())
                return DDERR_GENERIC;
            bitsPerPixel_ = bitsPerPixel;
            return DD_OK;
        });
    }

    HRESULT CreateSurface(const TSurfaceDesc& desc, Ref<Surface>& surface) override
    {
        return adapter_.Perform(Operation::CreateSurface, [&] {
            // The caller fills in Size before the call; a description of any other size is refused
            // before its other fields are read.
            if (desc.Size != sizeof(TSurfaceDesc))
                return DDERR_INVALIDPARAMS;
            if ((desc.Caps & kCapsPrimaryFlipComplex) != kCapsPrimaryFlipComplex || desc.BackBufferCount != 1)
                return DDERR_UNSUPPORTED; // the flip chain of the screen is the only surface there is
            if (!exclusive_)
                return DDERR_NOEXCLUSIVEMODE;
            if (bitsPerPixel_ != 16)
                return DDERR_UNSUPPORTEDMODE; // surfaces are 16 bits per pixel only
            // The pointer is cleared when the front surface is destroyed, so a second chain can be
            // made only after the first front surface is gone.
            if (adapter_.FrontSurface() != nullptr)
                return DDERR_GENERIC; // a front surface exists already
            auto* front = new DxSurface(adapter_, true);
            auto* back = new DxSurface(adapter_, false);
            // The front surface takes over the back buffer here. The pointers given to the adapter
            // next own nothing.
            front->Attach(Ref<Surface>::Adopt(back));
            adapter_.SurfacesCreated(front, back);
            surface = Ref<Surface>::Adopt(front);
            return DD_OK;
        });
    }

    HRESULT RestoreDisplayMode() override
    {
        return adapter_.Perform(Operation::RestoreDisplayMode, [&] {
            adapter_.GetBackend().Hide();
            // CreateSurface now answers DDERR_UNSUPPORTEDMODE until SetDisplayMode sets 16 bits
            // again. The exclusive level is kept, so that step need not be repeated.
            bitsPerPixel_ = 0;
            return DD_OK;
        });
    }

private:
    bool exclusive_ = false;
    int bitsPerPixel_ = 0; // 0 while the desktop's own mode is set
};

// The keyboard reports its 256 keys by set-1 scan code; the exclusive mouse holds the pointer and
// reports its motion since the previous read.
class DxInputDevice final : public Tracked<InputDevice> {
public:
    DxInputDevice(DxAdapter& adapter, DeviceKind kind) : Tracked(adapter), kind_(kind) {}
    // A mouse dropped while it is acquired still gives the pointer back. This body runs before the
    // Tracked base, so the adapter is told last.
    ~DxInputDevice() override { LetGo(); }

    HRESULT SetDataFormat(DeviceKind format) override
    {
        return adapter_.Perform(Operation::SetDataFormat, [&] {
            // The format is named by device kind, so a keyboard accepts only the keyboard's and a
            // mouse only the mouse's.
            if (format != kind_)
                return DDERR_INVALIDPARAMS;
            formatSet_ = true;
            return DI_OK;
        });
    }

    HRESULT SetCooperativeLevel(Window& window, std::uint32_t flags) override
    {
        return adapter_.Perform(Operation::DeviceSetCooperativeLevel, [&] {
            if (&window != adapter_.MainWindow())
                return DDERR_INVALIDPARAMS;
            // Exactly one of the two sharing flags must be given: with neither the result is 0,
            // with both it is the full mask, and the test below refuses either. Other flags are
            // ignored.
            const std::uint32_t sharing = flags & (kInputExclusive | kInputNonExclusive);
            if (sharing != kInputExclusive && sharing != kInputNonExclusive)
                return DDERR_INVALIDPARAMS;
            exclusive_ = sharing == kInputExclusive;
            return DI_OK;
        });
    }

    HRESULT Acquire() override
    {
        return adapter_.Perform(Operation::Acquire, [&] {
            if (!formatSet_)
                return DDERR_INVALIDPARAMS;
            // A repeated call succeeds without capturing the pointer a second time.
            if (acquired_)
                return DI_OK;
            if (kind_ == DeviceKind::Mouse) {
                // Captured, the backend reports motion from here on.
                if (HoldsPointer() && !adapter_.GetBackend().CaptureMouse(true))
                    return DDERR_GENERIC;
            }
            // Set only once the capture has succeeded, so after a failed Acquire LetGo has nothing
            // to release. A non-exclusive mouse gets here without any capture.
            acquired_ = true;
            return DI_OK;
        });
    }

    HRESULT Unacquire() override
    {
        return adapter_.Perform(Operation::Unacquire, [&] {
            // Succeeds on a device that was not acquired too, since LetGo then changes nothing.
            LetGo();
            return DI_OK;
        });
    }

    HRESULT GetDeviceState(std::uint32_t size, void* data) override
    {
        // Also picks the operation, so keyboard and mouse reads are counted, and can be made to
        // fail, separately.
        const bool keyboard = kind_ == DeviceKind::Keyboard;
        return adapter_.Perform(keyboard ? Operation::GetKeyboardState : Operation::GetMouseState, [&] {
            if (!acquired_)
                return DIERR_NOTACQUIRED;
            // The size must match exactly; a larger buffer is refused as well as a smaller one.
            const std::uint32_t expected = keyboard ? kKeyboardStateSize : sizeof(TMouseState);
            if (data == nullptr || size != expected)
                return DDERR_INVALIDPARAMS;
            // Both devices read the frame's one snapshot.
            const InputSnapshot& input = adapter_.Input();
            // A read does not use the snapshot up: a second one before the next PollInput gives
            // the same keys and the same motion again.
            if (keyboard) {
                std::memcpy(data, input.Keys.data(), kKeyboardStateSize);
            } else {
                // The snapshot supplies two motions and three buttons; the remaining motion and
                // button are reported as 0.
                const TMouseState state{input.MotionX, input.MotionY, 0,
                                        {input.Button, input.RightButton, input.MiddleButton, 0}};
                std::memcpy(data, &state, sizeof state);
            }
            return DI_OK;
        });
    }

private:
    bool HoldsPointer() const { return kind_ == DeviceKind::Mouse && exclusive_; }
    // Only an acquired, exclusive mouse gives the capture back, so Unacquire and the destructor
    // can both call this, in any state and more than once.
    void LetGo()
    {
        if (acquired_ && HoldsPointer())
            adapter_.GetBackend().CaptureMouse(false);
        acquired_ = false;
    }

    DeviceKind kind_;
    bool formatSet_ = false;
    bool exclusive_ = false;
    bool acquired_ = false;
};

class DxDirectInput final : public Tracked<DirectInput> {
public:
    using Tracked::Tracked;

    HRESULT CreateDevice(DeviceKind kind, Ref<InputDevice>& device) override
    {
        return adapter_.Perform(Operation::CreateDevice, [&] {
            // The device starts without a format, non-exclusive and not acquired, so SetDataFormat
            // has to come before Acquire.
            device = Ref<InputDevice>::Adopt(new DxInputDevice(adapter_, kind));
            return DI_OK;
        });
    }
};

// Right and bottom lie just past the last pixel: 0, 0, 640, 480 is inside, while an empty or
// reversed rectangle is not, because left must be less than right and top less than bottom.
bool IsInside(int left, int top, int right, int bottom)
{
    return left >= 0 && top >= 0 && left < right && top < bottom && right <= kScreenWidth && bottom <= kScreenHeight;
}

} // namespace

// ---------------------------------------------------------------- DxAdapter

DxAdapter::DxAdapter(Backend& backend, int pitch) : backend_(backend), pitch_(std::max(pitch, kTightPitch) & ~1) {}

// Defined here because destroying the owned Window needs its complete type.
DxAdapter::~DxAdapter() = default;

// Each operation has its own count, starting at 0, and its own fault. With FailFrom at 2 the first
// two calls pass, and the third and all later ones get the fault's code. Failing calls are counted
// too.
HRESULT DxAdapter::CountCall(Operation operation)
{
    const auto index = static_cast<std::size_t>(operation);
    const int call = calls_[index]++;
    const Fault& fault = faults_[index];
    return call >= fault.FailFrom ? fault.Code : DD_OK;
}

void DxAdapter::PollInput()
{
    // Cleared first so that nothing from the previous frame can remain in a field.
    snapshot_ = InputSnapshot{};
    backend_.PollInput(snapshot_);
    // Lets a close request found by this poll be delivered once, whatever happened in the frame
    // before.
    messagesDispatched_ = false;
}

HRESULT DxAdapter::DirectDrawCreate(Ref<DirectDraw>& object)
{
    return Perform(Operation::DirectDrawCreate, [&] {
        // StartDisplay expects an open window, so CreateWindow comes before this call. The two
        // failures get different codes so that the caller can tell a machine without a screen from
        // an output that could not be set up.
        switch (backend_.StartDisplay()) {
        case DisplayStart::Ready:
            break;
        case DisplayStart::NoDisplay:
            return DDERR_NODIRECTDRAWHW;
        case DisplayStart::Failed:
            return DDERR_GENERIC;
        }
        object = Ref<DirectDraw>::Adopt(new DxDirectDraw(*this));
        return DD_OK;
    });
}

HRESULT DxAdapter::DirectInputCreate(std::uint32_t version, Ref<DirectInput>& object)
{
    return Perform(Operation::DirectInputCreate, [&] {
        if (version != kDirectInputVersion)
            return DDERR_INVALIDPARAMS;
        object = Ref<DirectInput>::Adopt(new DxDirectInput(*this));
        return DI_OK;
    });
}

// Asks about the key that CreateWindow claims, not about this adapter's own window. A key held by
// this process counts as well, so the question tells of another run only before CreateWindow.
bool DxAdapter::FindWindow(std::string_view className)
{
    return backend_.InstanceRunning(className);
}

// A name that is registered already keeps its first procedure, and the call returns false.
bool DxAdapter::RegisterClass(std::string_view className, WindowProcedure procedure)
{
    return classes_.emplace(std::string(className), std::move(procedure)).second;
}

// The position and size are ignored because the picture fills the screen. The class must be
// registered first, and an adapter makes one window at most; a refusal returns null.
Window* DxAdapter::CreateWindow(std::string_view className, std::string_view title, int /*x*/, int /*y*/,
                                int /*width*/, int /*height*/)
{
    if (window_ != nullptr) {
        WriteNote("the program has its window already");
        return nullptr;
    }
    if (classes_.find(className) == classes_.end()) {
        WriteNote("the window class " + std::string(className) + " is not registered");
        return nullptr;
    }
    // The window's class is the single-instance key: whoever makes the window holds it.
    if (!backend_.ClaimInstance(className) || !backend_.OpenWindow(title))
        return nullptr;
    // Recorded only after both backend steps succeeded, so a failed attempt leaves the adapter
    // without a window.
    window_ = std::make_unique<Window>(std::string(className));
    return window_.get();
}

// Nothing to paint ahead: the output stays hidden until the display mode is set, and from then on
// every present paints it.
void DxAdapter::UpdateWindow(Window& /*window*/) {}

void DxAdapter::ShowCursor(bool show)
{
    backend_.ShowCursor(show);
}

// The only message that reaches the window procedure is the close request the frame's poll
// brought.
void DxAdapter::ProcessMessages()
{
    if (!snapshot_.CloseRequested || messagesDispatched_)
        return;
    // Marked before the procedure runs, so that a procedure which itself calls ProcessMessages
    // does not receive the same request again.
    messagesDispatched_ = true;
    if (window_ == nullptr)
        return;
    const auto windowClass = classes_.find(window_->ClassName());
    // A class may have been registered with an empty procedure, which must not be called.
    if (windowClass != classes_.end() && windowClass->second)
        windowClass->second(WindowMessage::Close);
}

void DxAdapter::DrawText(std::uint16_t* picture, int pitch, int x, int y, std::string_view text,
                         ColourRef background, ColourRef foreground)
{
    // Recording does not depend on drawing: the text is noted even while drawing is switched off.
    // It is copied into a string because the view may not outlast the call.
    if (textRecord_ != nullptr)
        textRecord_->push_back(TextCall{x, y, background, foreground, std::string(text)});
    if (drawText_)
        font_.Draw(picture, pitch, kScreenWidth, kScreenHeight, x, y, text, background, foreground);
}

// BltFast returns this result to the program, which therefore learns of a lost display as a lost
// surface.
HRESULT DxAdapter::Present(const DxSurface& picture)
{
    switch (backend_.Present(picture.Words(), picture.PitchBytes())) {
    case PresentResult::Shown:
        return DD_OK;
    case PresentResult::Lost:
        return DDERR_SURFACELOST;
    case PresentResult::Failed:
        break;
    }
    return DDERR_GENERIC;
}

void DxAdapter::SetDisplayLossHandler(DisplayLossHandler handler)
{
    backend_.SetDisplayLossHandler(std::move(handler));
}

void DxAdapter::ShowErrorReport(std::string_view title, std::string_view text, int exitCode)
{
    std::string line(title);
    line.append(": ").append(text).append("\n");
    std::fwrite(line.data(), 1, line.size(), stderr);
    // The text is out before the box waits, since the process may be ended while it is still open.
    std::fflush(stderr);
    backend_.ShowMessageBox(title, text, exitCode);
}

void DxAdapter::SurfacesCreated(DxSurface* front, DxSurface* back)
{
    frontSurface_ = front;
    backBuffer_ = back;
}

// Keeps the adapter from holding a pointer to a destroyed surface. The other surface's pointer is
// left alone.
void DxAdapter::SurfaceDestroyed(DxSurface* surface)
{
    if (surface == frontSurface_)
        frontSurface_ = nullptr;
    if (surface == backBuffer_)
        backBuffer_ = nullptr;
}

// ---------------------------------------------------------------- DxSurface

DxSurface::DxSurface(DxAdapter& adapter, bool front)
    : adapter_(adapter), front_(front), rowWords_(adapter.Pitch() / 2),
      memory_(front ? 0 : static_cast<std::size_t>(rowWords_) * kScreenHeight, DxAdapter::kPaddingWord)
{
    // Blackens only the 640 visible words of each row; the rest keep kPaddingWord, which
    // PaddingIntact looks for later. A pitch of 1300 bytes makes rows of 650 words, 10 of them
    // padding. The front surface has no memory, so the loop does not run for it.
    for (int y = 0; !front_ && y < kScreenHeight; ++y)
        std::fill_n(Row(y), kScreenWidth, std::uint16_t{0});
    adapter_.ObjectCreated();
}

DxSurface::~DxSurface()
{
    adapter_.SurfaceDestroyed(this);
    adapter_.ObjectDestroyed();
}

// Only the front surface can be lost, as the back buffer is ordinary memory. The answer comes from
// the last poll, so it stays the same within a frame.
HRESULT DxSurface::IsLost()
{
    return front_ && adapter_.Input().DisplayLost ? DDERR_SURFACELOST : DD_OK;
}

HRESULT DxSurface::ColourFill(const TBltFx& fx)
{
    return adapter_.Perform(Operation::ColourFill, [&] {
        if (fx.Size != sizeof(TBltFx))
            return DDERR_INVALIDPARAMS;
        if (front_)
            return DDERR_UNSUPPORTED;
        if (Busy())
            return DDERR_SURFACEBUSY;
        // The first row is filled and then copied: a block copy is the fastest store the WebAssembly
        // build has (memory.copy), and natively as fast as the fill.
        const auto value = static_cast<std::uint16_t>(fx.FillColour & 0xFFFFU);
        // Only the low 16 bits of the colour count: 0x00017FFF fills with 0x7FFF. Filling and
        // copying both stop at 640 words, so the padding is left as it was.
        std::fill_n(Row(0), kScreenWidth, value);
        for (int y = 1; y < kScreenHeight; ++y)
            std::memcpy(Row(y), Row(0), kScreenWidth * sizeof(std::uint16_t));
        return DD_OK;
    });
}

HRESULT DxSurface::Lock(TSurfaceDesc& desc)
{
    return adapter_.Perform(Operation::Lock, [&] {
        if (desc.Size != sizeof(TSurfaceDesc))
            return DDERR_INVALIDPARAMS;
        if (front_)
            return DDERR_UNSUPPORTED;
        if (Busy())
            return DDERR_SURFACEBUSY;
        desc.Width = kScreenWidth;
        desc.Height = kScreenHeight;
        // In bytes, as the caller steps from row to row: 650 words make 1300. It can be more than
        // the 1280 bytes of visible pixels, so rows must not be taken as adjoining.
        desc.Pitch = rowWords_ * 2;
        // The caller writes straight into the surface, so Unlock has nothing to copy back.
        desc.Bits = memory_.data();
        locked_ = true;
        return DD_OK;
    });
}

HRESULT DxSurface::Unlock()
{
    return adapter_.Perform(Operation::Unlock, [&] {
        if (!locked_)
            return DDERR_NOTLOCKED;
        locked_ = false;
        return DD_OK;
    });
}

// A new context starts with the system's colours, black text on white.
HRESULT DxSurface::GetDC(DeviceContext*& context)
{
    return adapter_.Perform(Operation::GetDC, [&] {
        if (front_)
            return DDERR_UNSUPPORTED;
        // Tested before the lock so that a second GetDC gets its own error code.
        if (contextOut_)
            return DDERR_DCALREADYCREATED;
        if (locked_)
            return DDERR_SURFACEBUSY;
        background_ = 0x00FFFFFF;
        foreground_ = 0;
        contextOut_ = true;
        // The surface is its own device context, so nothing is allocated, and the pointer is good
        // only while the surface lives.
        context = this;
        return DD_OK;
    });
}

HRESULT DxSurface::ReleaseDC(DeviceContext* context)
{
    return adapter_.Perform(Operation::ReleaseDC, [&] {
        // The context must be out and must be this surface's own; a second release is refused.
        if (!contextOut_ || context != this)
            return DDERR_INVALIDPARAMS;
        contextOut_ = false;
        return DD_OK;
    });
}

// Goes through the adapter, where text is recorded and drawing can be switched off, with the
// colours the context holds at this moment.
void DxSurface::TextOut(int x, int y, std::string_view text)
{
    adapter_.DrawText(memory_.data(), PitchBytes(), x, y, text, background_, foreground_);
}

HRESULT DxSurface::BltFast(int x, int y, Surface& source, const TRect& sourceRect)
{
    return adapter_.Perform(Operation::BltFast, [&] {
        auto& from = static_cast<DxSurface&>(source); // the adapter's surfaces are the only ones
        const int width = sourceRect.Right - sourceRect.Left;
        const int height = sourceRect.Bottom - sourceRect.Top;
        // Nothing is clipped: 100 pixels placed at x = 600 would end at 700, past 640, and the
        // whole copy is refused. The source is tested first, so the width and height are positive
        // by the time the target is.
        if (!IsInside(sourceRect.Left, sourceRect.Top, sourceRect.Right, sourceRect.Bottom) ||
            !IsInside(x, y, x + width, y + height))
            return DDERR_INVALIDPARAMS;
        if (Busy() || from.Busy())
            return DDERR_SURFACEBUSY;
        // The front surface has no memory to read from. Past this test the source is a surface
        // with a picture.
        if (from.front_)
            return DDERR_UNSUPPORTED;
        // The present: the whole picture onto the screen goes to the backend as it is, uncopied.
        if (front_) {
            const bool whole = x == 0 && y == 0 && width == kScreenWidth && height == kScreenHeight;
            return whole ? adapter_.Present(from) : DDERR_UNSUPPORTED;
        }
        // Within one surface the rows may overlap: copy them in the order that reads each before it is
        // overwritten.
        const bool bottomUp = &from == this && y > sourceRect.Top;
        // Moving ten rows from 0 down to 5 starts with row 9 onto 14. From the top, row 0 would
        // land on row 5 before that row had been read.
        for (int step = 0; step < height; ++step) {
            const int row = bottomUp ? height - 1 - step : step;
            // A sideways move within one row overlaps itself, which memmove allows and memcpy does
            // not.
            std::memmove(Row(y + row, x), from.Row(sourceRect.Top + row, sourceRect.Left),
                         static_cast<std::size_t>(width) * sizeof(std::uint16_t));
        }
        return DD_OK;
    });
}

HRESULT DxSurface::GetAttachedSurface(Ref<Surface>& backBuffer)
{
    return adapter_.Perform(Operation::GetAttachedSurface, [&] {
        if (!attached_)
            return DDERR_INVALIDPARAMS; // only the front surface has one
        // The caller gets the same back buffer that the front surface holds, not a new one.
        backBuffer = attached_;
        return DD_OK;
    });
}

// Copies the visible pixels without the padding, so the result has the same layout at every pitch:
// the pixel at x = 5 in row 2 is word 1285. It needs a surface with memory, which the front one
// lacks.
std::vector<std::uint16_t> DxSurface::Picture() const
{
    std::vector<std::uint16_t> picture(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
    for (int y = 0; y < kScreenHeight; ++y)
        std::copy_n(Row(y), kScreenWidth, picture.begin() + std::ptrdiff_t{y} * kScreenWidth);
    return picture;
}

// Finds writes that ran past the visible part of a row. At a pitch of 1280 bytes there is no
// padding, each range is empty and the answer is true.
bool DxSurface::PaddingIntact() const
{
    for (int y = 0; y < kScreenHeight; ++y)
        if (!std::all_of(Row(y, kScreenWidth), Row(y, rowWords_),
                         [](std::uint16_t word) { return word == DxAdapter::kPaddingWord; }))
            return false;
    return true;
}

} // namespace platform
