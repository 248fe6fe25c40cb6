// The display and input operations over the in-memory target: the program's set-up, the result
// codes of misuse, injected faults, presenting, input reaching the devices and the window
// procedure, and every object going with its last reference.

#include <gtest/gtest.h>

#include "DxAdapterFaults.h"
#include "world/engine/MEngine.h"
#include "diagnostics/UnsichtbareFehler.h"
#include "platform/DxAdapter.h"
#include "backends/headless/HeadlessBackend.h"

namespace {

using namespace platform;

// Lock refuses a description whose Size is not that of the structure, so tests start from this one
// and fill in only what they need.
TSurfaceDesc SurfaceDesc()
{
    TSurfaceDesc desc{};
    desc.Size = sizeof desc;
    return desc;
}

// ColourFill checks Size in the same way; the misuse test sets it to 0 to be refused.
TBltFx FillFx(std::uint16_t colour)
{
    TBltFx fx{};
    fx.Size = sizeof fx;
    fx.FillColour = colour;
    return fx;
}

// The right and bottom edges lie just outside the rectangle: 640 by 480 covers columns 0 to 639
// and rows 0 to 479.
const platform::TRect kWhole{0, 0, kScreenWidth, kScreenHeight};

// Gives each test its own in-memory target with an adapter over it, and collects in messages what
// the window procedure receives. The window and devices are not made here, so that tests can try
// calls before the set-up or out of order.
class DxAdapterTest : public testing::Test {
protected:
    DxAdapterTest()
    {
        adapter.SetDrawText(false);
        // CreateWindow returns null for a class that was not registered, so this comes first. A
        // fatal ASSERT cannot be used in a constructor, hence EXPECT.
        EXPECT_TRUE(adapter.RegisterClass("DXTest", [this](WindowMessage message) { messages.push_back(message); }));
    }

    // The program's own set-up, in its order.
    void SetUpDisplayAndInput()
    {
        // The order matters: DirectDrawCreate needs an open window, SetDisplayMode needs the
        // exclusive level, the surfaces need the 16-bit mode, and Acquire needs a data format.
        // Other tests here break these rules one at a time and expect the refusal.
        window = adapter.CreateWindow("DXTest", "DirectX - Test", 0, 0, 640, 480);
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(adapter.DirectDrawCreate(directDraw), DD_OK);
        ASSERT_EQ(directDraw->QueryInterface4(directDraw4), DD_OK);
        ASSERT_EQ(directDraw4->SetCooperativeLevel(*window, kScreenExclusiveFullScreen), DD_OK);
        ASSERT_EQ(directDraw4->SetDisplayMode(640, 480, 8), DD_OK);
        // The second mode replaces the first; with 8 bits still set, CreateSurface would return
        // DDERR_UNSUPPORTEDMODE.
        ASSERT_EQ(directDraw4->SetDisplayMode(640, 480, 16), DD_OK);
        // A single call creates the front surface and its one back buffer; the back buffer is then
        // fetched from the front surface and not created separately.
        TSurfaceDesc desc = SurfaceDesc();
        desc.Caps = kCapsPrimaryFlipComplex;
        desc.BackBufferCount = 1;
        ASSERT_EQ(directDraw4->CreateSurface(desc, front), DD_OK);
        ASSERT_EQ(front->GetAttachedSurface(back), DD_OK);
        ASSERT_EQ(adapter.DirectInputCreate(kDirectInputVersion, directInput), DI_OK);
        ASSERT_EQ(directInput->CreateDevice(DeviceKind::Keyboard, keyboard), DI_OK);
        ASSERT_EQ(keyboard->SetDataFormat(DeviceKind::Keyboard), DI_OK);
        ASSERT_EQ(keyboard->SetCooperativeLevel(*window, kInputNonExclusive | kInputForeground), DI_OK);
        ASSERT_EQ(keyboard->Acquire(), DI_OK);
        ASSERT_EQ(directInput->CreateDevice(DeviceKind::Mouse, mouse), DI_OK);
        ASSERT_EQ(mouse->SetDataFormat(DeviceKind::Mouse), DI_OK);
        // The mouse is taken exclusively, unlike the keyboard. The set-up test finds the mouse
        // captured after this and free again after Unacquire.
        ASSERT_EQ(mouse->SetCooperativeLevel(*window, kInputExclusive | kInputForeground), DI_OK);
        ASSERT_EQ(mouse->Acquire(), DI_OK);
    }

    std::vector<std::uint8_t> ReadKeys()
    {
        // The filler 0x55 is neither of the values a key can read as here, 0x00 or 0x80, so a byte
        // that GetDeviceState left unwritten would fail the comparison.
        std::vector<std::uint8_t> keys(256, 0x55);
        EXPECT_EQ(keyboard->GetDeviceState(256, keys.data()), DI_OK);
        return keys;
    }
    TMouseState ReadMouse()
    {
        TMouseState state{};
        EXPECT_EQ(mouse->GetDeviceState(sizeof state, &state), DI_OK);
        return state;
    }

    // The order of these members matters: they are destroyed in reverse, so the references let
    // their objects go while the adapter and the backend beneath it still exist.
    HeadlessBackend backend;
    DxAdapter adapter{backend, HeadlessBackend::kPaddedPitch};
    DxAdapterFaults faults{adapter};
    std::vector<WindowMessage> messages;
    Window* window = nullptr;
    Ref<DirectDraw> directDraw, directDraw4;
    Ref<Surface> front, back;
    Ref<DirectInput> directInput;
    Ref<InputDevice> keyboard, mouse;
};

TEST(TCommunicationTest, ANewContextIsEmpty)
{
    // Only WriteErrorLog is passed, so the values checked below come from the type itself.
    const TCommunication communication{WriteErrorLog};
    EXPECT_FALSE(communication.ClearSurface);
    EXPECT_FALSE(communication.ShowStatistics);
    EXPECT_EQ(communication.MouseX, 0);
    EXPECT_EQ(communication.MouseY, 0);
    EXPECT_EQ(communication.MouseButton, 0);
    EXPECT_EQ(communication.Pitch, 0);
    EXPECT_EQ(communication.SurfacePointer, nullptr);
    EXPECT_TRUE(communication.HudText.empty());
    for (std::uint8_t key : communication.Keys)
        EXPECT_EQ(key, 0);
}

TEST_F(DxAdapterTest, TheProgramsSetUpShowsTheOutputAndHoldsTheInstanceKey)
{
    // The same question is asked before and after the set-up, which ties the key to the window and
    // not to registering the class.
    EXPECT_FALSE(adapter.FindWindow("DXTest"));
    SetUpDisplayAndInput();
    EXPECT_TRUE(adapter.FindWindow("DXTest")) << "the window holds the single-instance key";
    EXPECT_TRUE(backend.FullScreen());
    EXPECT_TRUE(backend.MouseCaptured());
    // A second window of the same class is refused while the first one holds the key.
    EXPECT_EQ(adapter.CreateWindow("DXTest", "DirectX - Test", 0, 0, 640, 480), nullptr) << "one window only";

    EXPECT_EQ(back->ColourFill(FillFx(10714)), DD_OK);
    TSurfaceDesc desc = SurfaceDesc();
    ASSERT_EQ(back->Lock(desc), DD_OK);
    auto* pixels = static_cast<std::uint16_t*>(desc.Bits);
    // Pitch counts bytes and a pixel takes two, so half of it is the step from one row to the next
    // in pixels. With a padded pitch this is not 640, and stepping by the width would land on the
    // wrong pixel.
    const int stride = desc.Pitch / 2;
    EXPECT_EQ(desc.Pitch, HeadlessBackend::kPaddedPitch);
    EXPECT_EQ(pixels[479 * stride + 639], 10714);
    // One pixel in the middle gets a value of its own, so that its place can be followed through
    // the copy to the screen.
    pixels[240 * stride + 320] = 0x7C00;
    EXPECT_EQ(back->Unlock(), DD_OK);
    EXPECT_EQ(backend.PresentCount(), 0) << "the back buffer is no screen";

    // Copying onto the front surface is what presents; filling, locking and unlocking the back
    // buffer left the count at 0.
    EXPECT_EQ(front->BltFast(0, 0, *back, kWhole), DD_OK);
    EXPECT_EQ(backend.PresentCount(), 1);
    // The presented picture has no padding, so the row step is 640 here: the pixel at column 320
    // of row 240 is element 153920. It was written with the stride above, so this also checks that
    // the copy converts between the two layouts.
    EXPECT_EQ(backend.PresentedPicture()[240 * 640 + 320], 0x7C00);
    EXPECT_EQ(backend.PresentedPicture()[479 * 640 + 639], 10714);
    // The fill and the pixel write must have left the words after each row's 640 pixels alone.
    EXPECT_TRUE(adapter.BackBuffer()->PaddingIntact());

    EXPECT_EQ(directDraw4->RestoreDisplayMode(), DD_OK);
    EXPECT_FALSE(backend.FullScreen());
    EXPECT_EQ(keyboard->Unacquire(), DI_OK);
    EXPECT_EQ(mouse->Unacquire(), DI_OK);
    EXPECT_FALSE(backend.MouseCaptured());
    std::vector<std::uint8_t> keys(256);
    // Once released, the device refuses to be read instead of repeating its last state.
    EXPECT_EQ(keyboard->GetDeviceState(256, keys.data()), DIERR_NOTACQUIRED);
}

// The calls form one sequence on the same objects, and many results depend on the state the
// previous lines left, such as a held lock or device context. Keep the order when adding cases.
TEST_F(DxAdapterTest, MisuseGivesTheDocumentedResults)
{
    SetUpDisplayAndInput();
    TSurfaceDesc desc = SurfaceDesc();
    DeviceContext* context = nullptr;
    std::vector<std::uint8_t> keys(256);
    TMouseState state{};
    TSurfaceDesc wrongSize = SurfaceDesc();
    // Four bytes short is enough for a refusal: the size must match exactly.
    wrongSize.Size = sizeof(TSurfaceDesc) - 4;
    TBltFx wrongFx = FillFx(0);
    wrongFx.Size = 0;

    EXPECT_EQ(back->Unlock(), DDERR_NOTLOCKED);
    EXPECT_EQ(back->Lock(wrongSize), DDERR_INVALIDPARAMS);
    EXPECT_EQ(back->ColourFill(wrongFx), DDERR_INVALIDPARAMS);
    ASSERT_EQ(back->Lock(desc), DD_OK);
    // While the surface is locked, a second lock, a fill, a device context and even its use as a
    // copy source are refused.
    EXPECT_EQ(back->Lock(desc), DDERR_SURFACEBUSY);
    EXPECT_EQ(back->ColourFill(FillFx(0)), DDERR_SURFACEBUSY);
    EXPECT_EQ(back->GetDC(context), DDERR_SURFACEBUSY);
    EXPECT_EQ(front->BltFast(0, 0, *back, kWhole), DDERR_SURFACEBUSY);
    EXPECT_EQ(back->Unlock(), DD_OK);
    // The refused second Lock must not have been counted: one Unlock ends the lock, and the next
    // finds nothing to release.
    EXPECT_EQ(back->Unlock(), DDERR_NOTLOCKED);

    ASSERT_EQ(back->GetDC(context), DD_OK);
    DeviceContext* second = nullptr;
    // A held device context also excludes a lock, but asking for a second context has a result
    // code of its own.
    EXPECT_EQ(back->GetDC(second), DDERR_DCALREADYCREATED);
    EXPECT_EQ(back->Lock(desc), DDERR_SURFACEBUSY);
    EXPECT_EQ(back->ReleaseDC(context), DD_OK);
    // The pointer still holds the context just given back, and the surface no longer accepts it.
    EXPECT_EQ(back->ReleaseDC(context), DDERR_INVALIDPARAMS);

    // In turn: one column too wide, starting left of the surface, empty because left equals right,
    // and one row too tall.
    for (const platform::TRect& outside : {platform::TRect{0, 0, 641, 480}, platform::TRect{-1, 0, 10, 10}, platform::TRect{5, 5, 5, 10}, platform::TRect{0, 0, 10, 481}})
        EXPECT_EQ(front->BltFast(0, 0, *back, outside), DDERR_INVALIDPARAMS);
    // The source rectangle is valid here, but the target is not: 631 + 10 is 641, one column past
    // the edge. Column 630 would be the last to fit.
    EXPECT_EQ(front->BltFast(631, 0, *back, platform::TRect{0, 0, 10, 10}), DDERR_INVALIDPARAMS);

    Ref<Surface> none;
    // The chain is followed from front to back only; the back buffer has no attached surface to
    // give.
    EXPECT_EQ(back->GetAttachedSurface(none), DDERR_INVALIDPARAMS);

    // A keyboard state is exactly 256 bytes and a mouse state exactly one TMouseState; a buffer
    // that is too large is refused just like one that is too small.
    EXPECT_EQ(keyboard->GetDeviceState(255, keys.data()), DDERR_INVALIDPARAMS);
    EXPECT_EQ(mouse->GetDeviceState(sizeof state + 4, &state), DDERR_INVALIDPARAMS);
    EXPECT_EQ(keyboard->SetDataFormat(DeviceKind::Mouse), DDERR_INVALIDPARAMS);

    EXPECT_EQ(directDraw4->SetDisplayMode(800, 600, 16), DDERR_INVALIDMODE);
    EXPECT_EQ(directDraw4->SetDisplayMode(640, 480, 32), DDERR_INVALIDMODE);
    TSurfaceDesc chain = SurfaceDesc();
    chain.Caps = kCapsPrimaryFlipComplex;
    chain.BackBufferCount = 1;
    Ref<Surface> anotherFront;
    EXPECT_EQ(directDraw4->CreateSurface(chain, anotherFront), DDERR_GENERIC) << "one front surface at a time";
    EXPECT_EQ(directDraw4->SetDisplayMode(640, 480, 8), DD_OK);
    // Both references are dropped so that the old front surface is gone; otherwise the second
    // attempt would run into the rule of one front surface and not show the refusal of the 8-bit
    // mode.
    front.Release();
    back.Release();
    EXPECT_EQ(directDraw4->CreateSurface(chain, anotherFront), DDERR_UNSUPPORTEDMODE) << "no 8-bit surfaces";

    Ref<DirectInput> oldInput;
    EXPECT_EQ(adapter.DirectInputCreate(0x0300, oldInput), DDERR_INVALIDPARAMS);
}

// The front surface is the screen: a whole picture copied onto it is shown, and nothing else can be
// done to it.
TEST_F(DxAdapterTest, TheScreenTakesOnlyAWholePicture)
{
    SetUpDisplayAndInput();
    TSurfaceDesc desc = SurfaceDesc();
    DeviceContext* context = nullptr;
    EXPECT_EQ(front->ColourFill(FillFx(0)), DDERR_UNSUPPORTED);
    EXPECT_EQ(front->Lock(desc), DDERR_UNSUPPORTED);
    EXPECT_EQ(front->GetDC(context), DDERR_UNSUPPORTED);
    // The rectangle itself is valid, so the result is DDERR_UNSUPPORTED and not
    // DDERR_INVALIDPARAMS: it is refused for covering half the picture.
    EXPECT_EQ(front->BltFast(0, 0, *back, platform::TRect{0, 0, 320, 480}), DDERR_UNSUPPORTED);
    // Copying from the screen is refused as well, even for the whole picture.
    EXPECT_EQ(back->BltFast(0, 0, *front, kWhole), DDERR_UNSUPPORTED);
    EXPECT_EQ(backend.PresentCount(), 0);
    // The upper 240 rows go onto the lower 240, which fits exactly and does not overlap. It
    // succeeds without presenting, as the target is not the front surface.
    EXPECT_EQ(back->BltFast(0, 240, *back, platform::TRect{0, 0, 640, 240}), DD_OK) << "within the back buffer";
    EXPECT_EQ(backend.PresentCount(), 0);
    EXPECT_EQ(front->BltFast(0, 0, *back, kWhole), DD_OK);
    EXPECT_EQ(backend.PresentCount(), 1);
}

TEST_F(DxAdapterTest, DisplayNeedsExclusiveModeAndDeviceNeedsAcquiring)
{
    window = adapter.CreateWindow("DXTest", "DirectX - Test", 0, 0, 640, 480);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(adapter.DirectDrawCreate(directDraw), DD_OK);
    // The object exists but no cooperative level has been set, so the mode change is refused.
    EXPECT_EQ(directDraw->SetDisplayMode(640, 480, 16), DDERR_NOEXCLUSIVEMODE);
    EXPECT_EQ(directDraw->SetCooperativeLevel(*window, 0x08 /* normal */), DDERR_UNSUPPORTED);
    EXPECT_FALSE(backend.FullScreen());

    ASSERT_EQ(adapter.DirectInputCreate(kDirectInputVersion, directInput), DI_OK);
    ASSERT_EQ(directInput->CreateDevice(DeviceKind::Keyboard, keyboard), DI_OK);
    // Acquire fails until SetDataFormat has been called, and because it failed the read below
    // reports a device that is not acquired.
    EXPECT_EQ(keyboard->Acquire(), DDERR_INVALIDPARAMS) << "no data format yet";
    std::vector<std::uint8_t> keys(256);
    EXPECT_EQ(keyboard->GetDeviceState(256, keys.data()), DIERR_NOTACQUIRED);
}

TEST_F(DxAdapterTest, AWindowNeedsItsClassAndTheInstanceKey)
{
    EXPECT_EQ(adapter.CreateWindow("Other", "DirectX - Test", 0, 0, 640, 480), nullptr);
    // The key now belongs to another instance, so FindWindow finds it although this adapter has no
    // window. CreateWindow must give up before opening one on the backend.
    backend.SetOtherInstanceRunning(true);
    EXPECT_TRUE(adapter.FindWindow("DXTest"));
    EXPECT_EQ(adapter.CreateWindow("DXTest", "DirectX - Test", 0, 0, 640, 480), nullptr);
    EXPECT_FALSE(backend.WindowCreated());
}

TEST_F(DxAdapterTest, AnInjectedFaultComesBackAsItsCode)
{
    SetUpDisplayAndInput();
    struct Case {
        Operation Which;
        HRESULT Code;
    };
    // The codes include 0x80001234, which has no name here, and the positive values 1 and 2, so
    // the adapter must hand back whatever was injected without translating it or testing its sign.
    for (const Case& c : {Case{Operation::Lock, DDERR_SURFACELOST}, Case{Operation::ColourFill, DDERR_GENERIC},
                          Case{Operation::BltFast, static_cast<HRESULT>(0x80001234)}, Case{Operation::GetDC, 1},
                          Case{Operation::GetKeyboardState, DIERR_INPUTLOST}, Case{Operation::Unacquire, 2}}) {
        faults.Inject(c.Which, c.Code);
        TSurfaceDesc desc = SurfaceDesc();
        DeviceContext* context = nullptr;
        std::vector<std::uint8_t> keys(256);
        HRESULT result = DD_OK;
        switch (c.Which) {
        case Operation::Lock: result = back->Lock(desc); break;
        case Operation::ColourFill: result = back->ColourFill(FillFx(0)); break;
        case Operation::BltFast: result = front->BltFast(0, 0, *back, kWhole); break;
        case Operation::GetKeyboardState: result = keyboard->GetDeviceState(256, keys.data()); break;
        case Operation::Unacquire: result = mouse->Unacquire(); break;
        // Stands for GetDC, the one operation in the list without a case label.
        default: result = back->GetDC(context); break;
        }
        EXPECT_EQ(result, c.Code);
        // Cleared after each round so that a single fault is active at a time.
        faults.Clear();
    }
    // The Unacquire round was aimed at the mouse, and the BltFast round returned its code without
    // showing a picture, so an injected fault replaces the operation's effect as well as its
    // result.
    EXPECT_TRUE(backend.MouseCaptured()) << "a failed Unacquire lets nothing go";
    EXPECT_EQ(backend.PresentCount(), 0);
}

TEST_F(DxAdapterTest, AFaultCanWaitForItsCall)
{
    SetUpDisplayAndInput();
    // Two calls may still succeed. The limit is counted from the calls made so far, which is none
    // for Unlock after the set-up, so calls 1 and 2 run and call 3 fails.
    faults.Inject(Operation::Unlock, DDERR_GENERIC, 2);
    TSurfaceDesc desc = SurfaceDesc();
    for (int call = 0; call < 2; ++call) {
        ASSERT_EQ(back->Lock(desc), DD_OK);
        ASSERT_EQ(back->Unlock(), DD_OK);
    }
    ASSERT_EQ(back->Lock(desc), DD_OK);
    EXPECT_EQ(back->Unlock(), DDERR_GENERIC);
    // The failed call is counted along with the two that ran.
    EXPECT_EQ(faults.CallCount(Operation::Unlock), 3);
}

TEST_F(DxAdapterTest, ALostDisplayIsALostFrontSurface)
{
    SetUpDisplayAndInput();
    EXPECT_EQ(front->IsLost(), DD_OK);
    // This changes the target alone; the adapter learns of it with PollInput, so the state stays
    // the same within a frame.
    backend.SetDisplayLost(true);
    EXPECT_EQ(front->IsLost(), DD_OK) << "the loss is seen with the next frame's poll";
    adapter.PollInput();
    EXPECT_EQ(front->IsLost(), DDERR_SURFACELOST);
    // Only the front surface is lost. The back buffer keeps working, but a copy from it to the
    // screen reports the loss.
    EXPECT_EQ(back->IsLost(), DD_OK);
    EXPECT_EQ(front->BltFast(0, 0, *back, kWhole), DDERR_SURFACELOST);
}

TEST_F(DxAdapterTest, TheDisplayStartsOnlyWhereThereIsOne)
{
    ASSERT_NE(adapter.CreateWindow("DXTest", "DirectX - Test", 0, 0, 640, 480), nullptr);
    HeadlessBackend fresh; // never opened a window: nothing to show pictures on
    // The second adapter has a target of its own, so the window opened through the first does not
    // help it.
    DxAdapter other(fresh);
    EXPECT_EQ(other.DirectDrawCreate(directDraw), DDERR_GENERIC);
    EXPECT_EQ(adapter.DirectDrawCreate(directDraw), DD_OK);
}

// One poll a frame: every reader of that frame (both devices, the lost-surface test, the messages)
// sees the same snapshot, so no reader takes a press away from another.
TEST_F(DxAdapterTest, EveryReaderOfAFrameSeesTheOnePollsSnapshot)
{
    SetUpDisplayAndInput();
    // The key is tapped twice and the button pressed and released before the poll. Both are up
    // again by then, yet must read as down for this frame, or a short press would be missed.
    backend.TapKey(1, 2);
    backend.MoveMouse(3, -4);
    backend.SetMouseButton(true);
    backend.MoveMouse(10, 1);
    backend.SetMouseButton(false);
    backend.PostCloseRequest();
    adapter.PollInput();
    backend.SetKey(0x1E, true); // after the poll: the next frame's
    EXPECT_EQ(front->IsLost(), DD_OK);
    // Reading twice shows that a read takes nothing away. The motion is the sum of both moves: 3 +
    // 10 is 13 across and -4 + 1 is -3 down.
    for (int read = 0; read < 2; ++read) {
        EXPECT_EQ(ReadKeys()[1], 0x80) << read;
        EXPECT_EQ(ReadKeys()[0x1E], 0x00) << read;
        const TMouseState mouseState = ReadMouse();
        EXPECT_EQ(mouseState.lX, 13) << read;
        EXPECT_EQ(mouseState.lY, -3) << read;
        EXPECT_EQ(mouseState.rgbButtons[0], 0x80) << read;
    }
    EXPECT_EQ(adapter.Input().KeyPresses[1], 2) << "two taps between two frames are two presses";
    EXPECT_EQ(adapter.Input().ButtonPresses, 1);

    // The second poll starts a new frame: the taps, the motion and the click are not reported
    // again, and the key set after the first poll appears now.
    adapter.PollInput();
    EXPECT_EQ(ReadKeys()[1], 0x00);
    EXPECT_EQ(ReadKeys()[0x1E], 0x80);
    EXPECT_EQ(ReadMouse().lX, 0);
    EXPECT_EQ(ReadMouse().rgbButtons[0], 0x00);
}

TEST_F(DxAdapterTest, MotionBeforeTheMouseIsAcquiredIsNotReported)
{
    // This motion happens before Acquire and must be dropped; if it were kept, the read below
    // would give 52 and not 2.
    backend.MoveMouse(50, 50);
    SetUpDisplayAndInput();
    backend.MoveMouse(2, 0);
    adapter.PollInput();
    EXPECT_EQ(ReadMouse().lX, 2);
}

// A close request the frame's poll brought reaches the window procedure when the messages are
// processed, once.
TEST_F(DxAdapterTest, CloseRequestsReachTheWindowProcedureOnce)
{
    SetUpDisplayAndInput();
    // The request passes through two stages: PollInput takes it from the target and
    // ProcessMessages hands it to the window procedure. Neither processing without a poll nor
    // reading the keyboard after it may deliver the message.
    backend.PostCloseRequest();
    adapter.ProcessMessages();
    EXPECT_TRUE(messages.empty()) << "not polled yet";
    adapter.PollInput();
    ReadKeys();
    EXPECT_TRUE(messages.empty());
    adapter.ProcessMessages();
    EXPECT_EQ(messages, std::vector<WindowMessage>{WindowMessage::Close});
    // Delivery uses the request up, so neither processing again nor another poll brings a second
    // message.
    adapter.ProcessMessages();
    adapter.PollInput();
    adapter.ProcessMessages();
    EXPECT_EQ(messages.size(), 1U);
}

TEST_F(DxAdapterTest, AnErrorReportGoesToStandardErrorAndTheMessageBox)
{
#ifdef __EMSCRIPTEN__
    GTEST_SKIP() << "standard error cannot be captured under node: WebAssembly writes it to node's console, "
                    "past the descriptor GoogleTest redirects";
#endif
    testing::internal::CaptureStderr();
    adapter.ShowErrorReport("Anwendungsfehler", "Bereichsüberschreitung", 1);
    const std::string written = testing::internal::GetCapturedStderr();
    // Title and text are joined by a colon and a space and end in a line feed; the third argument,
    // 1, does not appear in the line.
    EXPECT_EQ(written, "Anwendungsfehler: Bereichsüberschreitung\n");
    ASSERT_EQ(backend.MessageBoxes().size(), 1U);
    EXPECT_EQ(backend.MessageBoxes()[0].first, "Anwendungsfehler");
}

// A target that writes only the operations every target needs: the optional ones keep the
// Backend's defaults, and the program's set-up and a present work over it.
class MinimalBackend final : public Backend {
public:
    bool OpenWindow(std::string_view /*title*/) override { return true; }
    bool ShowFullScreen() override { return true; }
    void Hide() override {}
    PresentResult Present(const std::uint16_t* picture, int /*pitch*/) override
    {
        // Takes a copy of the first pixel, so the test can check the picture's content without
        // depending on how long the pointer stays valid.
        firstWord = picture[0];
        ++presents;
        return PresentResult::Shown;
    }
    // Leaves the snapshot as it was handed in, so this target reports no input.
    void PollInput(InputSnapshot& /*snapshot*/) override {}
    bool CaptureMouse(bool /*capture*/) override { return true; }
    void ShowMessageBox(std::string_view /*title*/, std::string_view /*text*/, int /*exitCode*/) override {}

    int presents = 0;
    std::uint16_t firstWord = 0;
};

TEST(DxAdapterObjects, ATargetWithOnlyTheNeededOperationsRunsTheSetUpAndPresents)
{
    MinimalBackend backend;
    DxAdapter adapter(backend);
    ASSERT_TRUE(adapter.RegisterClass("DXTest", [](WindowMessage) {}));
    EXPECT_FALSE(adapter.FindWindow("DXTest")) << "by default no other instance runs";
    Window* window = adapter.CreateWindow("DXTest", "DirectX - Test", 0, 0, 640, 480);
    ASSERT_NE(window, nullptr) << "by default the key is taken";
    // MinimalBackend overrides nothing for a display-loss handler or the cursor, so both calls
    // must get by without its help.
    adapter.SetDisplayLossHandler([] { return 1; });
    adapter.ShowCursor(false);
    Ref<DirectDraw> directDraw;
    ASSERT_EQ(adapter.DirectDrawCreate(directDraw), DD_OK) << "by default the display is there";
    ASSERT_EQ(directDraw->SetCooperativeLevel(*window, kScreenExclusiveFullScreen), DD_OK);
    ASSERT_EQ(directDraw->SetDisplayMode(640, 480, 16), DD_OK);
    TSurfaceDesc desc = SurfaceDesc();
    desc.Caps = kCapsPrimaryFlipComplex;
    desc.BackBufferCount = 1;
    Ref<Surface> front;
    Ref<Surface> back;
    ASSERT_EQ(directDraw->CreateSurface(desc, front), DD_OK);
    ASSERT_EQ(front->GetAttachedSurface(back), DD_OK);
    ASSERT_EQ(back->ColourFill(FillFx(0x7C00)), DD_OK);
    EXPECT_EQ(front->BltFast(0, 0, *back, kWhole), DD_OK);
    EXPECT_EQ(backend.presents, 1);
    // The fill colour has travelled from the back buffer through the copy to Present, which shows
    // that the real picture arrived and not just a call.
    EXPECT_EQ(backend.firstWord, 0x7C00);
}

TEST(DxAdapterObjects, EveryObjectGoesWithItsLastReference)
{
    HeadlessBackend backend;
    DxAdapter adapter(backend);
    ASSERT_TRUE(adapter.RegisterClass("DXTest", [](WindowMessage) {}));
    ASSERT_NE(adapter.CreateWindow("DXTest", "DirectX - Test", 0, 0, 640, 480), nullptr);
    Ref<DirectDraw> directDraw;
    ASSERT_EQ(adapter.DirectDrawCreate(directDraw), DD_OK);
    Ref<DirectDraw> four;
    ASSERT_EQ(directDraw->QueryInterface4(four), DD_OK);
    // The count stays at 1 because QueryInterface4 gives a second reference to the same object,
    // not a new object.
    EXPECT_EQ(adapter.LiveObjects(), 1);
    // Release empties this reference, but the object lives on through the other one; only when
    // that is released too does the count fall to 0.
    directDraw.Release();
    EXPECT_FALSE(directDraw);
    EXPECT_EQ(adapter.LiveObjects(), 1);
    four.Release();
    EXPECT_EQ(adapter.LiveObjects(), 0);
}

} // namespace
