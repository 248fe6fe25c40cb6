// Windows has no X server: SDL's window there is a Win32 one, which reports its real size itself,
// and there is no connection that could break. Both checks have nothing to do; the pointer is
// where the system's cursor is.

#include "backends/sdl/X11Window.h"

namespace platform {

bool PointerInWindow(SDL_Window* window, int& x, int& y)
{
    int screenX = 0;
    int screenY = 0;
    int windowLeft = 0;
    int windowTop = 0;
    SDL_GetGlobalMouseState(&screenX, &screenY);
    SDL_GetWindowPosition(window, &windowLeft, &windowTop);
    x = screenX - windowLeft;
    y = screenY - windowTop;
    return true;
}

bool ReportRealSizeToSdl(SDL_Window* /*window*/)
{
    return false;
}

void EndProgramOnLossOfConnection(SDL_Window* /*window*/, DisplayLossHandler& /*endProgram*/) {}

} // namespace platform
