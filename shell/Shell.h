#pragma once
// What the shell owns for the life of the program: the window, the display and input objects, the
// frame context, the scene, the stopwatch and the statistics, and the quit flag.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "diagnostics/UnsichtbareFehler.h"
#include "diagnostics/ZeitMess.h"
#include "world/engine/MEngine.h"
#include "os/Os.h"
#include "runtime/Random.h"
#include "world/scene/Menu1.h"
#include "shell/FramePace.h"
#include "shell/Guide.h"
#include "shell/Hud.h"
#include "platform/Platform.h"

constexpr char kWindowClassName[] = "DXTest";
constexpr char kWindowTitle[] = "DirectX - Test";

// The title scene InitAll builds over the frame context and the random generator: TMenu1 unless a
// test asks for another.
using TSceneFactory = std::function<std::unique_ptr<TMasseEngine>(TCommunication&, TRandom&)>;

struct TShellOptions {
    // The generator is seeded in InitAll from the clock, or from Seed when one is set (the
    // windowless renderer and the tests repeat a scene that way).
    std::optional<std::uint32_t> Seed = {};
    TSceneFactory MakeScene = {}; // empty: the title scene, TMenu1
    // The text the title spells (Windows-1252, one letter mass a byte, a newline starting a new
    // row); TitelTextProblem says whether it fits.
    std::string TitleText = kTitelText;
    // Start in the sandbox (TSandkasten) instead of the title; Tab switches between the two.
    bool Sandbox = false;
    // At most this many frames a second (the frame waits after presenting); 0: back to back.
    std::uint32_t FramesPerSecond = 0;
    // The heads-up display over every picture; without it the pictures show the scene alone.
    bool Hud = true;
    // Runs in every frame once the scene has drawn its picture, before the HUD (whose figures are
    // timings), with the picture still locked: a replay's hashes and the renderer's state dumps.
    std::function<void(const TMasseEngine& scene, const std::uint8_t* pixels, std::int32_t pitch)> SceneDrawn = {};
    // What the pace, the stopwatch and the statistics' seconds read: the system's clocks.
    os::Clock Clock = {};
    // The on-screen guide (TGuide: F1's help, the first line, notices, where a replay stands),
    // drawn after the HUD; the renderer and the tests leave it off.
    bool Guide = false;
    // Runs in every frame once its picture is whole (the scene, the HUD, the guide), before it is
    // presented, with the picture locked: the program's own keys that keep it read it here, and
    // tell the user through the guide.
    std::function<void(const std::uint16_t* picture, std::int32_t pitch, TGuide& guide)> PictureDone = {};
    // While a replay plays: the frames played so far (this one included) and how many it has;
    // nothing when none plays. With it the guide says where the replay stands, the Right arrow
    // held plays four frames a picture, and End runs the rest without showing them.
    std::function<std::optional<std::pair<std::uint32_t, std::uint32_t>>()> ReplayPosition = {};
    // Where the shell's own entries go (InitAll, a failed mass step): the error log. A run played
    // beside the live one (a clip's) leaves the log to the live run, which logged the same.
    TStepFailureReport ErrorLog = WriteErrorLog;
    // Runs once as the run ends, however it ends, before the modules finalise (the glyphs are
    // freed there): work beside the run that plays the world stops here.
    std::function<void()> RunEnding = {};
};

class TShell {
public:
    explicit TShell(platform::Platform& platform, TShellOptions options = {});
    TShell(const TShell&) = delete;
    TShell& operator=(const TShell&) = delete;
    // The final clean-up: whatever is still set is released once, in the order of the error path.
    ~TShell();

    // Builds the running system; raises on the first failure (the caller ends the process with 1).
    void InitAll();
    // Takes it down again; raises on a failed checked call.
    void ShutDown();
    // One turn of the picture: the input's one poll, the display check, the scene's step with the
    // quit decision, the HUD, the present, and the wait when frames are held to a rate.
    void Frame();
    // The scene's part of a frame alone, with the input of the last poll: the step with the quit
    // decision.
    void StepScene();

    // Set by a close request, Esc or the scene: the main loop ends before another frame.
    bool QuitRequested() const { return quit_; }
    // What a frame left behind, for the renderer's state dumps and for tests. Valid between
    // InitAll and ShutDown.
    const TMasseEngine& Scene() const { return *scene_; }
    const TCommunication& Communication() const { return *communication_; }
    TGuide& Guide() { return guide_; }

private:
    void PollInput();
    void DrawStatistics();
    // F1, the scene's notice, where a replay stands; then the guide's lines over the picture.
    void DrawGuide();
    // Whether this frame's picture is shown: not while End runs a replay to its end, one in four
    // while the Right arrow is held during one.
    bool ShowsThisFrame();
    void Present();
    void SetUpDisplay();
    void SetUpKeyboard();
    void SetUpMouse();
    // Fills and locks the back buffer, publishes the pixel view, steps the scene, unlocks; the
    // scene's result.
    std::int32_t StepSceneOnLockedPicture();
    // Close request or destruction of the window.
    void WindowProc(platform::WindowMessage message);
    // Shows the sandbox (which wants typed characters) or the title (which reads keys only).
    void ShowScene(bool sandbox);
    std::unique_ptr<TMasseEngine> BuildScene(bool sandbox);
    // Captures the mouse for its relative motion (the title) or frees it for the pointer (the
    // sandbox).
    void HoldMouse(bool hold);
    // Tab went down since the previous frame: the other scene replaces the one shown.
    void SwitchSceneOnTab();

    platform::Platform& platform_;
    TShellOptions options_;
    bool quit_ = false;
    platform::Window* window_ = nullptr;

    platform::Ref<platform::DirectDraw> directDrawObject_;
    platform::Ref<platform::DirectDraw> directDraw4Object_;
    platform::Ref<platform::Surface> frontSurface_;
    platform::Ref<platform::Surface> backBuffer_;
    platform::Ref<platform::DirectInput> directInputObject_;
    platform::Ref<platform::InputDevice> keyboard_;
    platform::Ref<platform::InputDevice> mouse_;

    std::int32_t mouseX_ = 0;
    std::int32_t mouseY_ = 0;

    std::uint32_t seed_ = 0;
    TRandom random_;
    bool sandboxShown_ = false;
    TFramePace pace_;
    std::unique_ptr<TCommunication> communication_;
    std::unique_ptr<TMasseEngine> scene_;
    std::unique_ptr<TMasseEngine> keptSandbox_; // the sandbox while the title shows
    std::unique_ptr<TStopwatch> frameClock_;
    TFrameStatistics statistics_;
    TGuide guide_;
    bool replayWasPlaying_ = false;
    bool runToReplayEnd_ = false;
    std::uint32_t fastFrames_ = 0; // frames played fast since the last one shown
};

// Fills the whole surface with Farbe (the low 16 bits) by the platform's colour fill; raises
// EDirectX when the fill fails. The surface must not be locked; the reference taken for the call
// is dropped on every path.
void FillSurface(platform::Ref<platform::Surface> Surface, std::uint32_t Farbe);

// Milliseconds since midnight, universal time: the seed of every run.
std::uint32_t MillisecondsSinceMidnightUtc();
