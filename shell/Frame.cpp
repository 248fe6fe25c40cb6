// One frame: poll the input, check the display, hand input and surface to the scene, step it,
// decide about quitting, draw the HUD and present the picture.

#include <cstring>

#include "diagnostics/DXTools.h"
#include "shell/Shell.h"

void TShell::PollInput()
{
    CheckDXResult(Keyboard->GetDeviceState(platform::kKeyboardStateSize, KeyState.data()));
    CheckDXResult(Mouse->GetDeviceState(sizeof MouseState, &MouseState));
    MouseX += MouseState.lX;
    MouseY += MouseState.lY;
    if (MouseX < 0)
        MouseX = 0;
    if (MouseX > platform::kScreenWidth - 1)
        MouseX = platform::kScreenWidth - 1;
    if (MouseY < 0)
        MouseY = 0;
    if (MouseY > platform::kScreenHeight - 1)
        MouseY = platform::kScreenHeight - 1;
    MouseButton = MouseState.rgbButtons[0];
}

void TShell::Frame()
{
    PollInput();
    if (FrontSurface->IsLost() != 0)
        throw Exception("Front surface lost");
    StepScene();
    // The frame in which the program decides to end is still drawn and presented.
    DrawStatistics();
    Present();
}

void TShell::StepScene()
{
    TCommunication& communication = *Communication;
    communication.ClearSurface = true;
    communication.Keys = KeyState;
    communication.MouseX = MouseX;
    communication.MouseY = MouseY;
    communication.MouseButton = static_cast<std::uint8_t>(MouseButton);
    communication.Pitch = 0;
    communication.SurfacePointer = nullptr;
    communication.HudText.clear();

    Quit = StepSceneOnLockedPicture() == -1;
    if (communication.Keys[1] != 0)
        Quit = true;
}

// The picture is rebuilt from scratch each frame: the background, then the masses over it in the
// locked back buffer. A failed lock leaves the masses unstepped; an error in a step leaves the
// buffer locked, and the frame ends with it.
std::int32_t TShell::StepSceneOnLockedPicture()
{
    TCommunication& communication = *Communication;
    if (communication.ClearSurface)
        FuelleFlaeche(BackBuffer, TitleColour);

    platform::TSurfaceDesc desc;
    ClearDXRecord(&desc, sizeof desc);
    CheckDXResult(BackBuffer->Lock(desc));
    communication.Pitch = desc.Pitch;
    communication.SurfacePointer = static_cast<std::uint8_t*>(desc.Bits);

    const std::int32_t result = Scene->Step();
    CheckDXResult(BackBuffer->Unlock());
    return result;
}

void TShell::DrawStatistics()
{
    Communication->ShowStatistics = true;
    Statistics.DrawHud(*Communication, *BackBuffer);
}

void TShell::Present()
{
    const platform::TRect whole{0, 0, platform::kScreenWidth, platform::kScreenHeight};
    CheckDXResult(FrontSurface->BltFast(0, 0, *BackBuffer, whole));
}

void FuelleFlaeche(platform::Ref<platform::Surface> Surface, std::uint32_t Farbe)
{
    platform::TBltFx fx;
    ClearDXRecord(&fx, sizeof fx);
    fx.FillColour = Farbe;
    CheckDXResult(Surface->ColourFill(fx));
}
