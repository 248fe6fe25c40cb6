// Windows has no X server: SDL's window there is a Win32 one, which reports its real size itself,
// and there is no connection that could break. Both checks have nothing to do.

#include "shell/platform/sdl/X11Window.h"

namespace platform {

bool ReportRealSizeToSdl(SDL_Window* /*window*/)
{
    return false;
}

void EndProgramOnLossOfConnection(SDL_Window* /*window*/, DisplayLossHandler& /*endProgram*/) {}

} // namespace platform
