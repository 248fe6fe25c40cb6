// One frame: poll the input, check the display, hand input and surface to the scene, step it,
// decide about quitting, draw the HUD and present the picture.

#include <cstring>

#include "diagnostics/DXTools.h"
#include "world/engine/ScanCodes.h"
#include "shell/Shell.h"

// The world's grid is the picture, one cell a pixel: the scene draws its cells where they are.
static_assert(kGridWidth == platform::kScreenWidth && kGridHeight == platform::kScreenHeight);

// The frame's one poll: everything in the frame reads its snapshot.
void TShell::PollInput()
{
    platform_.PollInput();
    const platform::InputSnapshot& input = platform_.Input();
    mouseX_ += input.MotionX;
    mouseY_ += input.MotionY;
    // The sandbox's cursor is the pointer where the target knows it, and moves on from there by
    // the relative motion where it does not (the pointer away from the picture, a device that
    // reports motion only). The title's cursor stays the sum of the motion.
    if (const std::optional<platform::PicturePoint>& pointer = input.Pointer; sandboxShown_ && pointer) {
        mouseX_ = pointer->X;
        mouseY_ = pointer->Y;
    }
    if (mouseX_ < 0)
        mouseX_ = 0;
    if (mouseX_ > platform::kScreenWidth - 1)
        mouseX_ = platform::kScreenWidth - 1;
    if (mouseY_ < 0)
        mouseY_ = 0;
    if (mouseY_ > platform::kScreenHeight - 1)
        mouseY_ = platform::kScreenHeight - 1;
}

void TShell::Frame()
{
    PollInput();
    if (frontSurface_->IsLost() != 0)
        throw Exception("Front surface lost");
    StepScene();
    // The frame in which the program decides to end is still drawn and presented.
    if (options_.Hud)
        DrawStatistics();
    if (options_.Guide)
        DrawGuide();
    if (options_.PictureDone) {
        platform::TSurfaceDesc desc;
        ClearDXRecord(&desc, sizeof desc);
        CheckDXResult(backBuffer_->Lock(desc));
        options_.PictureDone(static_cast<const std::uint16_t*>(desc.Bits), desc.Pitch, guide_);
        CheckDXResult(backBuffer_->Unlock());
    }
    if (ShowsThisFrame()) {
        Present();
        pace_.WaitForNextFrame();
    }
}

bool TShell::ShowsThisFrame()
{
    const auto position = options_.ReplayPosition ? options_.ReplayPosition() : std::nullopt;
    if (!position) {
        runToReplayEnd_ = false;
        fastFrames_ = 0;
        return true;
    }
    const platform::InputSnapshot& input = platform_.Input();
    if (input.KeyPresses[kScanEnd] != 0)
        runToReplayEnd_ = true;
    const bool last = position->first >= position->second;
    if (runToReplayEnd_)
        return last;
    if (input.Keys[kScanRight] == 0 || last) {
        fastFrames_ = 0;
        return true;
    }
    fastFrames_ = (fastFrames_ + 1) % 4;
    return fastFrames_ == 0;
}

void TShell::DrawGuide()
{
    const platform::InputSnapshot& input = platform_.Input();
    for (int press = 0; press < input.KeyPresses[kScanF1]; ++press)
        guide_.ToggleHelp();
    if (!communication_->Notice.empty())
        guide_.Notice(communication_->Notice);
    const auto position = options_.ReplayPosition ? options_.ReplayPosition() : std::nullopt;
    if (position) {
        guide_.SetStatus("Replay: frame " + std::to_string(position->first) + " of " +
                         std::to_string(position->second) + "   (F1: keys)");
    } else {
        guide_.SetStatus("");
        if (replayWasPlaying_)
            guide_.Notice("Your turn");
    }
    replayWasPlaying_ = position.has_value();

    platform::DeviceContext* context = nullptr;
    CheckDXResult(backBuffer_->GetDC(context));
    guide_.Draw(*context, sandboxShown_, communication_->PaletteChoice);
    CheckDXResult(backBuffer_->ReleaseDC(context));
}

void TShell::StepScene()
{
    TCommunication& communication = *communication_;
    communication.ClearSurface = true;
    // The scene's input: the snapshot's, copied once, with the cursor the shell keeps.
    const platform::InputSnapshot& input = platform_.Input();
    communication.Keys = input.Keys;
    communication.KeyPresses = input.KeyPresses;
    communication.MouseX = mouseX_;
    communication.MouseY = mouseY_;
    communication.MouseButton = input.Button;
    communication.MouseButtonPresses = input.ButtonPresses;
    communication.MouseRightButton = input.RightButton;
    communication.MouseRightButtonPresses = input.RightButtonPresses;
    communication.MouseMiddleButton = input.MiddleButton;
    communication.MouseMiddleButtonPresses = input.MiddleButtonPresses;
    communication.Wheel = input.Wheel;
    communication.TypedText = input.Text;
    communication.PaletteChoice.reset();
    communication.Pitch = 0;
    communication.SurfacePointer = nullptr;
    communication.HudText.clear();
    communication.HudStatusText.clear();
    communication.Notice.clear();

    SwitchSceneOnTab();
    quit_ = StepSceneOnLockedPicture() == -1;
    if (communication.Keys[kScanEsc] != 0)
        quit_ = true;
}

// The picture is rebuilt from scratch each frame: the background, then the masses over it in the
// locked back buffer. A failed lock leaves the masses unstepped; an error in a step leaves the
// buffer locked, and the frame ends with it.
std::int32_t TShell::StepSceneOnLockedPicture()
{
    TCommunication& communication = *communication_;
    if (communication.ClearSurface)
        FillSurface(backBuffer_, kTitelfarbe);

    platform::TSurfaceDesc desc;
    ClearDXRecord(&desc, sizeof desc);
    CheckDXResult(backBuffer_->Lock(desc));
    communication.Pitch = desc.Pitch;
    communication.SurfacePointer = static_cast<std::uint8_t*>(desc.Bits);

    const std::int32_t result = scene_->Step();
    if (options_.SceneDrawn)
        options_.SceneDrawn(*scene_, communication.SurfacePointer, communication.Pitch);
    CheckDXResult(backBuffer_->Unlock());
    return result;
}

void TShell::DrawStatistics()
{
    communication_->ShowStatistics = true;
    statistics_.DrawHud(*communication_, *backBuffer_);
}

// The one place a picture leaves the program: the back buffer onto the front surface, which is
// the screen.
void TShell::Present()
{
    const platform::TRect whole{0, 0, platform::kScreenWidth, platform::kScreenHeight};
    CheckDXResult(frontSurface_->BltFast(0, 0, *backBuffer_, whole));
}

void FillSurface(platform::Ref<platform::Surface> Surface, std::uint32_t Farbe)
{
    platform::TBltFx fx;
    ClearDXRecord(&fx, sizeof fx);
    fx.FillColour = Farbe;
    CheckDXResult(Surface->ColourFill(fx));
}
