#pragma once
// What replay tests share: a recorded replay with one stored hash spoilt, as an edited or
// mismatched replay shows it to a player.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "replay/ReplayFormat.h"

// Flips a bit of the grid hash stored for frame (a multiple of 60, or the last), in the
// uncompressed replay.
inline void SpoilStoredHash(std::vector<std::uint8_t>& replay, std::uint32_t frame)
{
    replay::MemorySource source(replay);
    replay::Reader reader(source);
    platform::InputSnapshot input;
    std::optional<replay::Checkpoint> checkpoint;
    while (reader.NextFrame(input, checkpoint) && reader.FramesRead() < frame) {
    }
    ASSERT_TRUE(checkpoint.has_value()) << "frame " << frame << " stores no hash";
    // 8 bytes of a hash: the only copy of them in the file.
    std::array<std::uint8_t, 8> grid{};
    for (std::size_t k = 0; k < grid.size(); ++k)
        grid[k] = static_cast<std::uint8_t>(checkpoint->GridHash >> (8 * k));
    const auto at = std::search(replay.begin(), replay.end(), grid.begin(), grid.end());
    ASSERT_NE(at, replay.end());
    *at ^= 1;
}
