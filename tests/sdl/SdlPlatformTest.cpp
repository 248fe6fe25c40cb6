// The SDL backend under SDL's dummy video driver: the whole display and input set-up, the result
// codes of misuse, the HUD text, presenting, and events reaching the devices and the window
// procedure. No window appears.

#include "shell/platform/sdl/SdlPlatform.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

namespace {

using namespace platform;

// Sets an environment variable for the life of the object.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name_(name)
    {
        if (const char* previous = std::getenv(name))
            previous_ = previous;
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (previous_)
            ::setenv(name_, previous_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    std::optional<std::string> previous_;
};

std::filesystem::path MakeRuntimeDirectory()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "sdl-platform-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return {};
    return pattern;
}

TSurfaceDesc SurfaceDesc()
{
    TSurfaceDesc desc{};
    desc.Size = sizeof desc;
    return desc;
}

TBltFx FillFx(std::uint16_t colour)
{
    TBltFx fx{};
    fx.Size = sizeof fx;
    fx.FillColour = colour;
    return fx;
}

class SdlPlatformTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(runtimeDirectory_.empty());
        ASSERT_TRUE(platform_.RegisterClass("DXTest", [this](WindowMessage message) { messages_.push_back(message); }));
    }
    void TearDown() override { std::filesystem::remove_all(runtimeDirectory_); }

    // The program's own set-up, in its order.
    void SetUpDisplayAndInput()
    {
        window_ = platform_.CreateWindow("DXTest", "DirectX - Test", 0, 0, 640, 480);
        ASSERT_NE(window_, nullptr);
        platform_.UpdateWindow(*window_);
        platform_.ShowCursor(false);
        ASSERT_EQ(platform_.DirectDrawCreate(directDraw_), DD_OK);
        ASSERT_EQ(directDraw_->QueryInterface4(directDraw4_), DD_OK);
        ASSERT_EQ(directDraw4_->SetCooperativeLevel(*window_, kScreenExclusiveFullScreen), DD_OK);
        ASSERT_EQ(directDraw4_->SetDisplayMode(640, 480, 8), DD_OK);
        ASSERT_EQ(directDraw4_->SetDisplayMode(640, 480, 16), DD_OK);
        TSurfaceDesc desc = SurfaceDesc();
        desc.Caps = kCapsPrimaryFlipComplex;
        desc.BackBufferCount = 1;
        ASSERT_EQ(directDraw4_->CreateSurface(desc, front_), DD_OK);
        ASSERT_EQ(front_->GetAttachedSurface(back_), DD_OK);
        ASSERT_EQ(platform_.DirectInputCreate(kDirectInputVersion, directInput_), DI_OK);
        ASSERT_EQ(directInput_->CreateDevice(DeviceKind::Keyboard, keyboard_), DI_OK);
        ASSERT_EQ(keyboard_->SetDataFormat(DeviceKind::Keyboard), DI_OK);
        ASSERT_EQ(keyboard_->SetCooperativeLevel(*window_, kInputNonExclusive | kInputForeground), DI_OK);
        ASSERT_EQ(keyboard_->Acquire(), DI_OK);
        ASSERT_EQ(directInput_->CreateDevice(DeviceKind::Mouse, mouse_), DI_OK);
        ASSERT_EQ(mouse_->SetDataFormat(DeviceKind::Mouse), DI_OK);
        ASSERT_EQ(mouse_->SetCooperativeLevel(*window_, kInputExclusive | kInputForeground), DI_OK);
        ASSERT_EQ(mouse_->Acquire(), DI_OK);
    }

    std::vector<std::uint8_t> ReadKeys()
    {
        std::vector<std::uint8_t> keys(256, 0x55);
        EXPECT_EQ(keyboard_->GetDeviceState(256, keys.data()), DI_OK);
        return keys;
    }

    std::filesystem::path runtimeDirectory_ = MakeRuntimeDirectory();
    ScopedEnvironment runtime_{"XDG_RUNTIME_DIR", runtimeDirectory_.c_str()};
    ScopedEnvironment driver_{"SDL_VIDEODRIVER", "dummy"};
    SdlPlatform platform_;
    std::vector<WindowMessage> messages_;
    Window* window_ = nullptr;
    Ref<DirectDraw> directDraw_, directDraw4_;
    Ref<Surface> front_, back_;
    Ref<DirectInput> directInput_;
    Ref<InputDevice> keyboard_, mouse_;
};

TEST_F(SdlPlatformTest, TheProgramsSetUpRunsAFrameAndShutsDown)
{
    ASSERT_FALSE(platform_.FindWindow("DXTest"));
    SetUpDisplayAndInput();
    EXPECT_TRUE(platform_.FindWindow("DXTest")) << "the window holds the single-instance key";

    std::vector<std::uint8_t> keys = ReadKeys();
    EXPECT_EQ(keys, std::vector<std::uint8_t>(256, 0));
    TMouseState mouse{};
    EXPECT_EQ(mouse_->GetDeviceState(sizeof mouse, &mouse), DI_OK);
    EXPECT_EQ(front_->IsLost(), DD_OK);

    EXPECT_EQ(back_->ColourFill(FillFx(10714)), DD_OK);
    TSurfaceDesc desc = SurfaceDesc();
    ASSERT_EQ(back_->Lock(desc), DD_OK);
    // The record is packed: its pointer is read by value, never bound to a reference.
    auto* pixels = static_cast<std::uint16_t*>(static_cast<void*>(desc.Bits));
    ASSERT_NE(pixels, nullptr);
    ASSERT_GE(static_cast<int>(desc.Pitch), 1280);
    EXPECT_EQ(pixels[0], 10714);
    EXPECT_EQ(pixels[479 * (desc.Pitch / 2) + 639], 10714);
    pixels[240 * (desc.Pitch / 2) + 320] = 0x7C00;
    EXPECT_EQ(back_->Unlock(), DD_OK);

    DeviceContext* context = nullptr;
    ASSERT_EQ(back_->GetDC(context), DD_OK);
    context->SetBkColor(0);
    context->SetTextColor(0x0000FFFF);
    context->TextOut(0, 0, "60 FPS; 16.7 nSPF       ");
    context->TextOut(0, 460, "Zeit: 1");
    EXPECT_EQ(back_->ReleaseDC(context), DD_OK);

    EXPECT_EQ(front_->BltFast(0, 0, *back_, TRect{0, 0, 640, 480}), DD_OK);

    // The front surface shows what the back buffer held.
    TSurfaceDesc frontDesc = SurfaceDesc();
    ASSERT_EQ(front_->Lock(frontDesc), DD_OK);
    const auto* shown = static_cast<const std::uint16_t*>(frontDesc.Bits);
    const int stride = frontDesc.Pitch / 2;
    EXPECT_EQ(shown[240 * stride + 320], 0x7C00);
    EXPECT_EQ(shown[479 * stride + 639], 10714);
    EXPECT_EQ(shown[0], 0) << "the text cell's black background";
    int yellow = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 200; ++x)
            yellow += shown[y * stride + x] == 0x7FE0 ? 1 : 0;
    EXPECT_GT(yellow, 50);
    EXPECT_EQ(front_->Unlock(), DD_OK);

    EXPECT_EQ(directDraw4_->RestoreDisplayMode(), DD_OK);
    EXPECT_EQ(keyboard_->Unacquire(), DI_OK);
    EXPECT_EQ(mouse_->Unacquire(), DI_OK);
    EXPECT_EQ(keyboard_->GetDeviceState(256, keys.data()), DIERR_NOTACQUIRED);
}

TEST_F(SdlPlatformTest, MisuseGivesTheDocumentedResults)
{
    SetUpDisplayAndInput();
    TSurfaceDesc desc = SurfaceDesc();
    DeviceContext* context = nullptr;
    std::vector<std::uint8_t> keys(256);
    TMouseState mouse{};
    TSurfaceDesc wrongSize = SurfaceDesc();
    wrongSize.Size = sizeof(TSurfaceDesc) - 4;
    TBltFx wrongFx = FillFx(0);
    wrongFx.Size = 0;

    EXPECT_EQ(back_->Unlock(), DDERR_NOTLOCKED);
    EXPECT_EQ(back_->Lock(wrongSize), DDERR_INVALIDPARAMS);
    EXPECT_EQ(back_->ColourFill(wrongFx), DDERR_INVALIDPARAMS);
    ASSERT_EQ(back_->Lock(desc), DD_OK);
    EXPECT_EQ(back_->Lock(desc), DDERR_SURFACEBUSY);
    EXPECT_EQ(back_->ColourFill(FillFx(0)), DDERR_SURFACEBUSY);
    EXPECT_EQ(back_->GetDC(context), DDERR_SURFACEBUSY);
    EXPECT_EQ(front_->BltFast(0, 0, *back_, TRect{0, 0, 640, 480}), DDERR_SURFACEBUSY);
    EXPECT_EQ(back_->Unlock(), DD_OK);
    EXPECT_EQ(back_->Unlock(), DDERR_NOTLOCKED);

    ASSERT_EQ(back_->GetDC(context), DD_OK);
    DeviceContext* second = nullptr;
    EXPECT_EQ(back_->GetDC(second), DDERR_DCALREADYCREATED);
    EXPECT_EQ(back_->Lock(desc), DDERR_SURFACEBUSY);
    EXPECT_EQ(back_->ReleaseDC(context), DD_OK);
    EXPECT_EQ(back_->ReleaseDC(context), DDERR_INVALIDPARAMS);

    for (const TRect& outside : {TRect{0, 0, 641, 480}, TRect{-1, 0, 10, 10}, TRect{5, 5, 5, 10}, TRect{0, 0, 10, 481}})
        EXPECT_EQ(front_->BltFast(0, 0, *back_, outside), DDERR_INVALIDPARAMS);
    EXPECT_EQ(front_->BltFast(631, 0, *back_, TRect{0, 0, 10, 10}), DDERR_INVALIDPARAMS);

    Ref<Surface> none;
    EXPECT_EQ(back_->GetAttachedSurface(none), DDERR_INVALIDPARAMS);

    EXPECT_EQ(keyboard_->GetDeviceState(255, keys.data()), DDERR_INVALIDPARAMS);
    EXPECT_EQ(mouse_->GetDeviceState(sizeof mouse + 4, &mouse), DDERR_INVALIDPARAMS);
    EXPECT_EQ(keyboard_->SetDataFormat(DeviceKind::Mouse), DDERR_INVALIDPARAMS);

    EXPECT_EQ(directDraw4_->SetDisplayMode(800, 600, 16), DDERR_INVALIDMODE);
    EXPECT_EQ(directDraw4_->SetDisplayMode(640, 480, 32), DDERR_INVALIDMODE);
    TSurfaceDesc chain = SurfaceDesc();
    chain.Caps = kCapsPrimaryFlipComplex;
    chain.BackBufferCount = 1;
    Ref<Surface> anotherFront;
    EXPECT_EQ(directDraw4_->CreateSurface(chain, anotherFront), DDERR_GENERIC) << "one front surface at a time";
    EXPECT_EQ(directDraw4_->SetDisplayMode(640, 480, 8), DD_OK);
    front_.Release();
    back_.Release();
    EXPECT_EQ(directDraw4_->CreateSurface(chain, anotherFront), DDERR_UNSUPPORTEDMODE) << "no 8-bit surfaces";

    Ref<DirectInput> oldInput;
    EXPECT_EQ(platform_.DirectInputCreate(0x0300, oldInput), DDERR_INVALIDPARAMS);
}

TEST_F(SdlPlatformTest, DisplayNeedsExclusiveModeAndDeviceNeedsAcquiring)
{
    window_ = platform_.CreateWindow("DXTest", "DirectX - Test", 0, 0, 640, 480);
    ASSERT_NE(window_, nullptr);
    ASSERT_EQ(platform_.DirectDrawCreate(directDraw_), DD_OK);
    EXPECT_EQ(directDraw_->SetDisplayMode(640, 480, 16), DDERR_NOEXCLUSIVEMODE);
    EXPECT_EQ(directDraw_->SetCooperativeLevel(*window_, 0x08 /* normal */), DDERR_UNSUPPORTED);

    ASSERT_EQ(platform_.DirectInputCreate(kDirectInputVersion, directInput_), DI_OK);
    ASSERT_EQ(directInput_->CreateDevice(DeviceKind::Keyboard, keyboard_), DI_OK);
    EXPECT_EQ(keyboard_->Acquire(), DDERR_INVALIDPARAMS) << "no data format yet";
    std::vector<std::uint8_t> keys(256);
    EXPECT_EQ(keyboard_->GetDeviceState(256, keys.data()), DIERR_NOTACQUIRED);
}

TEST_F(SdlPlatformTest, AKeyTappedBetweenTwoPollsIsSeenOnce)
{
    SetUpDisplayAndInput();
    for (const Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
        SDL_Event event{};
        event.type = type;
        event.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    EXPECT_EQ(ReadKeys()[1], 0x80);
    EXPECT_EQ(ReadKeys()[1], 0x00);
}

TEST_F(SdlPlatformTest, ButtonClickedBetweenTwoPollsIsSeenOnce)
{
    SetUpDisplayAndInput();
    for (const Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event event{};
        event.type = type;
        event.button.button = SDL_BUTTON_LEFT;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    TMouseState mouse{};
    ASSERT_EQ(mouse_->GetDeviceState(sizeof mouse, &mouse), DI_OK);
    EXPECT_EQ(mouse.rgbButtons[0], 0x80);
    ASSERT_EQ(mouse_->GetDeviceState(sizeof mouse, &mouse), DI_OK);
    EXPECT_EQ(mouse.rgbButtons[0], 0x00);
}

// Reading the keyboard drains SDL's queue; a close request that arrives with the keys must still
// reach the window procedure when the messages are processed.
TEST_F(SdlPlatformTest, CloseRequestsReachTheWindowProcedure)
{
    SetUpDisplayAndInput();
    struct Case {
        const char* Name;
        SDL_Event Event;
    };
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_Event altF4{};
    altF4.type = SDL_KEYDOWN;
    altF4.key.keysym.scancode = SDL_SCANCODE_F4;
    altF4.key.keysym.mod = KMOD_LALT;
    SDL_Event plainF4 = altF4;
    plainF4.key.keysym.mod = KMOD_NONE;

    for (const Case& sample : {Case{"SDL_QUIT", quit}, Case{"window close", close}, Case{"Alt+F4", altF4}}) {
        messages_.clear();
        SDL_Event event = sample.Event;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
        ReadKeys();
        platform_.ProcessMessages();
        EXPECT_EQ(messages_, std::vector<WindowMessage>{WindowMessage::Close}) << sample.Name;
    }

    messages_.clear();
    ASSERT_EQ(SDL_PushEvent(&plainF4), 1);
    EXPECT_EQ(ReadKeys()[0x3E], 0x80);
    platform_.ProcessMessages();
    EXPECT_TRUE(messages_.empty()) << "F4 alone is a key like any other";
}

// A renderer that lost its textures is not a lost screen: the texture is made again and the
// whole picture uploaded with the next present.
TEST_F(SdlPlatformTest, DeviceResetIsRecovered)
{
    SetUpDisplayAndInput();
    SDL_Event reset{};
    reset.type = SDL_RENDER_DEVICE_RESET;
    ASSERT_EQ(SDL_PushEvent(&reset), 1);
    ReadKeys();
    EXPECT_EQ(front_->IsLost(), DD_OK);
    EXPECT_EQ(front_->BltFast(0, 0, *back_, TRect{0, 0, 16, 16}), DD_OK);
}

// The report is the process's last word: the single-instance key and the display are let go of
// first, so a box waiting for the user holds neither.
TEST_F(SdlPlatformTest, ErrorReportGoesToStandardErrorAndLetsGoOfTheInstanceKeyAndTheDisplay)
{
    SetUpDisplayAndInput();
    ASSERT_TRUE(platform_.FindWindow("DXTest"));
    testing::internal::CaptureStderr();
    platform_.ShowErrorReport("Anwendungsfehler", "Bereichsüberschreitung", 1);
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_NE(written.find("Anwendungsfehler: Bereichsüberschreitung\n"), std::string::npos) << written;
    EXPECT_FALSE(platform_.FindWindow("DXTest"));
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0U);
    EXPECT_EQ(front_->IsLost(), DDERR_SURFACELOST);
}

// A hang-up is a close request like SIGTERM, not the end of the process.
TEST_F(SdlPlatformTest, HangUpReachesTheWindowProcedureAsACloseRequest)
{
    SetUpDisplayAndInput();
    ASSERT_EQ(std::raise(SIGHUP), 0);
    platform_.ProcessMessages();
    EXPECT_EQ(messages_, std::vector<WindowMessage>{WindowMessage::Close});
    messages_.clear();
    platform_.ProcessMessages();
    EXPECT_TRUE(messages_.empty()) << "one request per hang-up";
}

TEST(SdlPlatformWithoutDisplay, DriverThatShowsNothingIsRefusedUnlessAskedFor)
{
    if (std::filesystem::exists("/dev/dri"))
        GTEST_SKIP() << "SDL may find a display through the kernel's mode setting here";
    ScopedEnvironment display("DISPLAY", nullptr);
    ScopedEnvironment wayland("WAYLAND_DISPLAY", nullptr);
    {
        ScopedEnvironment driver("SDL_VIDEODRIVER", nullptr);
        SdlPlatform platform;
        Ref<DirectDraw> directDraw;
        testing::internal::CaptureStderr();
        EXPECT_EQ(platform.DirectDrawCreate(directDraw), DDERR_NODIRECTDRAWHW);
        const std::string written = testing::internal::GetCapturedStderr();
        EXPECT_NE(written.find("no display"), std::string::npos) << written;
        EXPECT_NE(written.find("dxtest-render"), std::string::npos) << written;
    }
    {
        ScopedEnvironment driver("SDL_VIDEODRIVER", "offscreen");
        SdlPlatform platform;
        Ref<DirectDraw> directDraw;
        EXPECT_EQ(platform.DirectDrawCreate(directDraw), DD_OK);
    }
}

} // namespace
