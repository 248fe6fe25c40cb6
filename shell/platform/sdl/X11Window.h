#pragma once
// What SDL does not tell about a window it drives through X11: the size the X server really gave
// it, and the loss of the connection. On any other video driver these do nothing.

#include <SDL2/SDL.h>

namespace platform {

// SDL takes a full-screen request as done and lays the picture out for the desktop's size; without
// a window manager to carry the request out, the window keeps its own size. When the size on the
// X server differs from SDL's, SDL is told the real one the way a window manager tells a client,
// by a ConfigureNotify event; SDL then reports the change like any other. True when they differed.
bool ReportRealSizeToSdl(SDL_Window* window);

// Xlib ends the process when the connection to the X server breaks. From here on it sets lost
// instead and returns; every later call on the connection fails, and the caller ends the program
// its own way. lost must outlive the connection.
void NoteLossOfConnection(SDL_Window* window, bool& lost);

} // namespace platform
