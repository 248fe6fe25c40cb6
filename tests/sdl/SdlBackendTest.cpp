// The SDL target under SDL's dummy video driver: the program's whole display and input set-up
// through the adapter, the HUD text, presenting, and SDL's events reaching the polled input. No
// window appears.

#include "backends/sdl/SdlBackend.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "platform/DxAdapter.h"
#include "tests/TestEnvironment.h"

namespace {

using namespace platform;

// Sets an environment variable for the life of the object.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value)
        : ScopedEnvironment(name, value != nullptr ? std::optional<std::filesystem::path>(value) : std::nullopt)
    {
    }
    ScopedEnvironment(const char* name, std::optional<std::filesystem::path> value) : name_(name)
    {
        if (const char* previous = std::getenv(name))
            previous_ = previous;
        if (value)
            test_environment::SetVariable(name, *value);
        else
            test_environment::UnsetVariable(name);
    }
    ~ScopedEnvironment()
    {
        if (previous_)
            test_environment::SetVariable(name_, *previous_);
        else
            test_environment::UnsetVariable(name_);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    std::optional<std::string> previous_;
};

std::filesystem::path MakeRuntimeDirectory()
{
    return test_environment::MakeTemporaryDirectory("sdl-platform");
}

TSurfaceDesc SurfaceDesc()
{
    TSurfaceDesc desc{};
    desc.Size = sizeof desc;
    return desc;
}

void Push(SDL_Event event)
{
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

SDL_Event KeyEvent(Uint32 type, SDL_Scancode scancode, Uint16 modifiers = KMOD_NONE)
{
    SDL_Event event{};
    event.type = type;
    event.key.keysym.scancode = scancode;
    event.key.keysym.mod = modifiers;
    return event;
}

class SdlBackendTest : public testing::Test {
protected:
    void SetUp() override
    {
#ifdef _WIN32
        GTEST_SKIP() << "SDL's dummy video driver on Windows refuses the relative mouse these tests "
                        "acquire; the real driver is tested end to end under wine (tests/wine)";
#endif
        ASSERT_FALSE(runtimeDirectory_.empty());
        ASSERT_TRUE(adapter_.RegisterClass("DXTest", [this](WindowMessage message) { messages_.push_back(message); }));
    }
    void TearDown() override { std::filesystem::remove_all(runtimeDirectory_); }

    // The program's own set-up, in its order.
    void SetUpDisplayAndInput()
    {
        window_ = adapter_.CreateWindow("DXTest", "DirectX - Test", 0, 0, 640, 480);
        ASSERT_NE(window_, nullptr);
        adapter_.UpdateWindow(*window_);
        adapter_.ShowCursor(false);
        ASSERT_EQ(adapter_.DirectDrawCreate(directDraw_), DD_OK);
        ASSERT_EQ(directDraw_->QueryInterface4(directDraw4_), DD_OK);
        ASSERT_EQ(directDraw4_->SetCooperativeLevel(*window_, kScreenExclusiveFullScreen), DD_OK);
        ASSERT_EQ(directDraw4_->SetDisplayMode(640, 480, 8), DD_OK);
        ASSERT_EQ(directDraw4_->SetDisplayMode(640, 480, 16), DD_OK);
        TSurfaceDesc desc = SurfaceDesc();
        desc.Caps = kCapsPrimaryFlipComplex;
        desc.BackBufferCount = 1;
        ASSERT_EQ(directDraw4_->CreateSurface(desc, front_), DD_OK);
        ASSERT_EQ(front_->GetAttachedSurface(back_), DD_OK);
        ASSERT_EQ(adapter_.DirectInputCreate(kDirectInputVersion, directInput_), DI_OK);
        ASSERT_EQ(directInput_->CreateDevice(DeviceKind::Keyboard, keyboard_), DI_OK);
        ASSERT_EQ(keyboard_->SetDataFormat(DeviceKind::Keyboard), DI_OK);
        ASSERT_EQ(keyboard_->SetCooperativeLevel(*window_, kInputNonExclusive | kInputForeground), DI_OK);
        ASSERT_EQ(keyboard_->Acquire(), DI_OK);
        ASSERT_EQ(directInput_->CreateDevice(DeviceKind::Mouse, mouse_), DI_OK);
        ASSERT_EQ(mouse_->SetDataFormat(DeviceKind::Mouse), DI_OK);
        ASSERT_EQ(mouse_->SetCooperativeLevel(*window_, kInputExclusive | kInputForeground), DI_OK);
        ASSERT_EQ(mouse_->Acquire(), DI_OK);
    }

    InputSnapshot Poll()
    {
        InputSnapshot input;
        backend_.PollInput(input);
        return input;
    }

    std::filesystem::path runtimeDirectory_ = MakeRuntimeDirectory();
    ScopedEnvironment runtime_{"XDG_RUNTIME_DIR", runtimeDirectory_};
    ScopedEnvironment localAppData_{"LOCALAPPDATA", runtimeDirectory_}; // the instance lock on Windows
    ScopedEnvironment driver_{"SDL_VIDEODRIVER", "dummy"};
    SdlBackend backend_;
    DxAdapter adapter_{backend_};
    std::vector<WindowMessage> messages_;
    Window* window_ = nullptr;
    Ref<DirectDraw> directDraw_, directDraw4_;
    Ref<Surface> front_, back_;
    Ref<DirectInput> directInput_;
    Ref<InputDevice> keyboard_, mouse_;
};

TEST_F(SdlBackendTest, TheProgramsSetUpRunsAFrameAndShutsDown)
{
    ASSERT_FALSE(adapter_.FindWindow("DXTest"));
    SetUpDisplayAndInput();
    EXPECT_TRUE(adapter_.FindWindow("DXTest")) << "the window holds the single-instance key";

    std::vector<std::uint8_t> keys(256, 0x55);
    EXPECT_EQ(keyboard_->GetDeviceState(256, keys.data()), DI_OK);
    EXPECT_EQ(keys, std::vector<std::uint8_t>(256, 0));
    TMouseState mouse{};
    EXPECT_EQ(mouse_->GetDeviceState(sizeof mouse, &mouse), DI_OK);
    EXPECT_EQ(front_->IsLost(), DD_OK);

    TBltFx fx{};
    fx.Size = sizeof fx;
    fx.FillColour = 10714;
    EXPECT_EQ(back_->ColourFill(fx), DD_OK);
    TSurfaceDesc desc = SurfaceDesc();
    ASSERT_EQ(back_->Lock(desc), DD_OK);
    // The record is packed: its pointer is read by value, never bound to a reference.
    auto* pixels = static_cast<std::uint16_t*>(static_cast<void*>(desc.Bits));
    ASSERT_NE(pixels, nullptr);
    pixels[240 * (desc.Pitch / 2) + 320] = 0x7C00;
    EXPECT_EQ(back_->Unlock(), DD_OK);

    DeviceContext* context = nullptr;
    ASSERT_EQ(back_->GetDC(context), DD_OK);
    context->SetBkColor(0);
    context->SetTextColor(0x0000FFFF);
    context->TextOut(0, 0, "60 FPS; 16.7 nSPF       ");
    context->TextOut(0, 460, "Zeit: 1");
    EXPECT_EQ(back_->ReleaseDC(context), DD_OK);

    EXPECT_EQ(front_->BltFast(0, 0, *back_, platform::TRect{0, 0, 640, 480}), DD_OK);

    // The back buffer went to the screen as it is, with the HUD text the adapter drew.
    const DxSurface& shown = *adapter_.BackBuffer();
    EXPECT_EQ(shown.Pixel(320, 240), 0x7C00);
    EXPECT_EQ(shown.Pixel(639, 479), 10714);
    EXPECT_EQ(shown.Pixel(0, 0), 0) << "the text cell's black background";
    int yellow = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 200; ++x)
            yellow += shown.Pixel(x, y) == 0x7FE0 ? 1 : 0;
    EXPECT_GT(yellow, 50);

    EXPECT_EQ(directDraw4_->RestoreDisplayMode(), DD_OK);
    EXPECT_EQ(keyboard_->Unacquire(), DI_OK);
    EXPECT_EQ(mouse_->Unacquire(), DI_OK);
    EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_FALSE);
}

TEST_F(SdlBackendTest, TheExclusiveMouseRunsInRelativeModeWhileAcquired)
{
    SetUpDisplayAndInput();
    EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_TRUE);
    mouse_.Release();
    EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_FALSE) << "a released device lets the pointer go";
}

TEST_F(SdlBackendTest, AKeyTappedBetweenTwoPollsIsSeenOnce)
{
    SetUpDisplayAndInput();
    Push(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE));
    Push(KeyEvent(SDL_KEYUP, SDL_SCANCODE_ESCAPE));
    EXPECT_EQ(Poll().Keys[1], 0x80);
    EXPECT_EQ(Poll().Keys[1], 0x00);
}

TEST_F(SdlBackendTest, ButtonClickedBetweenTwoPollsIsSeenOnce)
{
    SetUpDisplayAndInput();
    for (const Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event event{};
        event.type = type;
        event.button.button = SDL_BUTTON_LEFT;
        Push(event);
    }
    EXPECT_EQ(Poll().Button, 0x80);
    EXPECT_EQ(Poll().Button, 0x00);
}

// Alt+F4 and the window's close button are close requests; F4 alone is a key like any other. The
// scene sees Alt+F4's keys all the same.
TEST_F(SdlBackendTest, CloseRequestsArePolledAndReachTheWindowProcedure)
{
    SetUpDisplayAndInput();
    struct Case {
        const char* Name;
        SDL_Event Event;
        bool Closes;
    };
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;

    for (const Case& sample : {Case{"SDL_QUIT", quit, true}, Case{"window close", close, true},
                               Case{"Alt+F4", KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_F4, KMOD_LALT), true},
                               Case{"F4", KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_F4), false}}) {
        messages_.clear();
        Push(sample.Event);
        adapter_.PollInput();
        std::vector<std::uint8_t> keys(256);
        ASSERT_EQ(keyboard_->GetDeviceState(256, keys.data()), DI_OK);
        adapter_.ProcessMessages();
        EXPECT_EQ(messages_.size(), sample.Closes ? 1U : 0U) << sample.Name;
        if (sample.Event.type == SDL_KEYDOWN) {
            EXPECT_EQ(keys[0x3E], 0x80) << sample.Name;
        }
        Push(KeyEvent(SDL_KEYUP, SDL_SCANCODE_F4));
    }
}

// A renderer that lost its textures is not a lost screen: the texture is made again and the
// whole picture uploaded with the next present.
TEST_F(SdlBackendTest, DeviceResetIsRecovered)
{
    SetUpDisplayAndInput();
    SDL_Event reset{};
    reset.type = SDL_RENDER_DEVICE_RESET;
    Push(reset);
    adapter_.PollInput();
    EXPECT_FALSE(adapter_.Input().DisplayLost);
    EXPECT_EQ(front_->IsLost(), DD_OK);
    EXPECT_EQ(front_->BltFast(0, 0, *back_, platform::TRect{0, 0, 640, 480}), DD_OK);
}

// The report is the process's last word: the single-instance key and the display are let go of
// first, so a box waiting for the user holds neither.
TEST_F(SdlBackendTest, ErrorReportGoesToStandardErrorAndLetsGoOfTheInstanceKeyAndTheDisplay)
{
    SetUpDisplayAndInput();
    ASSERT_TRUE(adapter_.FindWindow("DXTest"));
    testing::internal::CaptureStderr();
    adapter_.ShowErrorReport("Anwendungsfehler", "Bereichsüberschreitung", 1);
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_NE(written.find("Anwendungsfehler: Bereichsüberschreitung\n"), std::string::npos) << written;
    EXPECT_FALSE(adapter_.FindWindow("DXTest"));
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0U);
    adapter_.PollInput();
    EXPECT_EQ(front_->IsLost(), DDERR_SURFACELOST);
}

// A hang-up is a close request like SIGTERM, not the end of the process.
TEST_F(SdlBackendTest, HangUpReachesTheWindowProcedureAsACloseRequest)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no hang-up signal; the end of the session comes as a close request";
#else
    SetUpDisplayAndInput();
    ASSERT_EQ(std::raise(SIGHUP), 0);
    adapter_.PollInput();
    adapter_.ProcessMessages();
    EXPECT_EQ(messages_, std::vector<WindowMessage>{WindowMessage::Close});
    messages_.clear();
    adapter_.ProcessMessages();
    adapter_.PollInput();
    adapter_.ProcessMessages();
    EXPECT_TRUE(messages_.empty()) << "one request per hang-up";
#endif
}

TEST(SdlPlatformWithoutDisplay, DriverThatShowsNothingIsRefusedUnlessAskedFor)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows always has its desktop to show on; DISPLAY and WAYLAND_DISPLAY are X11's and Wayland's";
#endif
    if (std::filesystem::exists("/dev/dri"))
        GTEST_SKIP() << "SDL may find a display through the kernel's mode setting here";
    ScopedEnvironment display("DISPLAY", nullptr);
    ScopedEnvironment wayland("WAYLAND_DISPLAY", nullptr);
    {
        ScopedEnvironment driver("SDL_VIDEODRIVER", nullptr);
        SdlBackend backend;
        DxAdapter adapter(backend);
        Ref<DirectDraw> directDraw;
        testing::internal::CaptureStderr();
        EXPECT_EQ(adapter.DirectDrawCreate(directDraw), DDERR_NODIRECTDRAWHW);
        const std::string written = testing::internal::GetCapturedStderr();
        EXPECT_NE(written.find("no display"), std::string::npos) << written;
        EXPECT_NE(written.find("dxtest-render"), std::string::npos) << written;
    }
    {
        ScopedEnvironment driver("SDL_VIDEODRIVER", "offscreen");
        SdlBackend backend;
        EXPECT_EQ(backend.StartDisplay(), DisplayStart::Ready);
    }
}

} // namespace
