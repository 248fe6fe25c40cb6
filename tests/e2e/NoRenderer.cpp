// Loaded into the real program with LD_PRELOAD: no renderer can be created, so the start-up fails
// after the window exists, as on a machine whose graphics stack is broken.

#include <SDL2/SDL.h>

extern "C" SDL_Renderer* SDL_CreateRenderer(SDL_Window* /*window*/, int /*index*/, Uint32 /*flags*/)
{
    SDL_SetError("no renderer on this machine (end-to-end test)");
    return nullptr;
}
