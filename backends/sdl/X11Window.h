#pragma once
// What SDL does not tell about a window it drives through X11: the size the X server really gave
// it, and the loss of the connection. On any other video driver these do nothing.

#include <SDL2/SDL.h>

#include "platform/Platform.h"

namespace platform {

// SDL takes a full-screen request as done and lays the picture out for the desktop's size; without
// a window manager to carry the request out, the window keeps its own size. When the size on the
// X server differs from SDL's, SDL is told the real one the way a window manager tells a client,
// by a ConfigureNotify event; SDL then reports the change like any other. True when they differed.
bool ReportRealSizeToSdl(SDL_Window* window);

// Where the pointer is, in the window's own coordinates, asked of the system now: SDL's idea of it
// is the place of the newest motion event, which goes stale when the window moves or changes its
// size under a pointer that stands still. False where the pointer is on no screen of ours.
bool PointerInWindow(SDL_Window* window, int& x, int& y);

// Xlib ends the process with 1 when the connection to the X server breaks, from inside whichever
// call noticed it (a GL driver's among them, where nothing can go on). From here on the process
// still ends there, but only after endProgram (when set) has ended the program its own way, and
// with the exit code it returns. endProgram must outlive the connection.
void EndProgramOnLossOfConnection(SDL_Window* window, DisplayLossHandler& endProgram);

} // namespace platform
