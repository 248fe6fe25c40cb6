#pragma once
// The hashes a replay stores to tell that a playback is still in step, over 32-bit words: one a cell
// (its owner, and its height above it), one a pair of pixels (their 16-bit words), row after row;
// docs/replay-format.md gives the arithmetic.

#include <cstdint>

#include "world/engine/MEngine.h"
#include "replay/ReplayFormat.h"

namespace replay {

std::uint64_t HashGrid(const TZellen& cells);
// The 640 x 480 picture whose rows lie pitch bytes apart.
std::uint64_t HashPicture(const std::uint8_t* pixels, std::int32_t pitch);

inline Checkpoint HashState(const TZellen& cells, const std::uint8_t* pixels, std::int32_t pitch)
{
    return Checkpoint{HashGrid(cells), HashPicture(pixels, pitch)};
}

} // namespace replay
