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
    communication.Surface = BackBuffer;
    communication.ClearSurface = true;
    communication.Keys = KeyState;
    communication.MouseX = MouseX;
    communication.MouseY = MouseY;
    communication.MouseButton = static_cast<std::uint8_t>(MouseButton);
    communication.Pitch = 0;
    communication.SurfacePointer = nullptr;
    communication.HudText.clear();

    Quit = Scene->Step() == -1;
    if (communication.Keys[1] != 0)
        Quit = true;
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
