#pragma once
// SDL reports keys by their USB usage; the program's key state is indexed by PC set-1 scan codes,
// with the E0-prefixed (extended) keys at 0x80 + their code.

#include <cstdint>

#include <SDL2/SDL_scancode.h>

namespace platform {

// The set-1 code of a key, or 0 for a key that has none.
std::uint8_t ToSet1ScanCode(SDL_Scancode scancode);

} // namespace platform
