#pragma once
// What the shell owns for the life of the program: the window, the display and input objects, the
// frame context, the scene, the stopwatch and the statistics, and the quit flag.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "diagnostics/ZeitMess.h"
#include "engine/MEngine.h"
#include "runtime/Random.h"
#include "scene/Menu1.h"
#include "shell/Hud.h"
#include "shell/platform/Platform.h"

constexpr char kWindowClassName[] = "DXTest";
constexpr char kWindowTitle[] = "DirectX - Test";

class TShell {
public:
    explicit TShell(platform::Platform& platform) : platform_(platform) {}
    TShell(const TShell&) = delete;
    TShell& operator=(const TShell&) = delete;
    // The final clean-up: whatever is still set is released once, in the order of the error path.
    ~TShell();

    // Builds the running system; raises on the first failure (the caller ends the process with 1).
    void InitAll();
    // Takes it down again; raises on a failed checked call.
    void ShutDown();
    // One turn of the picture: input, scene, quit decision, HUD, present.
    void Frame();
    void PollInput();
    // The parts of a frame after the input: the scene's step with the quit decision, the HUD, and
    // the copy onto the front surface (the windowless renderer runs them without input).
    void StepScene();
    void DrawStatistics();
    void Present();
    // Close request or destruction of the window: the main loop ends before another frame.
    void WindowProc(platform::WindowMessage message);

    bool Quit = false;
    platform::Window* Window = nullptr;

    platform::Ref<platform::DirectDraw> DirectDrawObject;
    platform::Ref<platform::DirectDraw> DirectDraw4Object;
    platform::Ref<platform::Surface> FrontSurface;
    platform::Ref<platform::Surface> BackBuffer;
    platform::Ref<platform::DirectInput> DirectInputObject;
    platform::Ref<platform::InputDevice> Keyboard;
    platform::Ref<platform::InputDevice> Mouse;

    std::array<std::uint8_t, 256> KeyState{};
    platform::TMouseState MouseState{};
    std::int32_t MouseX = 0;
    std::int32_t MouseY = 0;
    std::int32_t MouseButton = 0;

    // The generator is seeded in InitAll from the clock, or from Seed when one is set (the
    // windowless renderer and the tests repeat a scene that way).
    std::optional<std::uint32_t> Seed;
    TRandom Zufall;
    std::unique_ptr<TCommunication> Communication;
    std::unique_ptr<TMasseEngine> Scene; // the title scene, TMenu1
    std::unique_ptr<TUhr> FrameClock;
    TFrameStatistics Statistics;

private:
    void SetUpDisplay();
    void SetUpKeyboard();
    void SetUpMouse();
    // Fills and locks the back buffer, publishes the pixel view, steps the scene, unlocks; the
    // scene's result.
    std::int32_t StepSceneOnLockedPicture();

    platform::Platform& platform_;
};

// Fills the whole surface with Farbe (the low 16 bits) by the platform's colour fill; raises
// EDirectX when the fill fails. The surface must not be locked; the reference taken for the call
// is dropped on every path.
void FuelleFlaeche(platform::Ref<platform::Surface> Surface, std::uint32_t Farbe);

// Milliseconds since midnight, universal time: the seed of every run.
std::uint32_t MillisecondsSinceMidnightUtc();
