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

enum class StoredHash { Grid, Picture };

// Flips a bit of one hash stored for frame (a multiple of 60, or the last), in the uncompressed
// replay; the other hash stays as it was.
inline void SpoilStoredHash(std::vector<std::uint8_t>& replay, std::uint32_t frame, StoredHash which = StoredHash::Grid)
{
    replay::MemorySource source(replay);
    replay::Reader reader(source);
    platform::InputSnapshot input;
    std::optional<replay::Checkpoint> checkpoint;
    while (reader.NextFrame(input, checkpoint) && reader.FramesRead() < frame) {
    }
    ASSERT_TRUE(checkpoint.has_value()) << "frame " << frame << " stores no hash";
    const std::uint64_t hash = which == StoredHash::Grid ? checkpoint->GridHash : checkpoint->PictureHash;
    // 8 bytes of a hash: the only copy of them in the file.
    std::array<std::uint8_t, 8> bytes{};
    for (std::size_t k = 0; k < bytes.size(); ++k)
        bytes[k] = static_cast<std::uint8_t>(hash >> (8 * k));
    const auto at = std::search(replay.begin(), replay.end(), bytes.begin(), bytes.end());
    ASSERT_NE(at, replay.end());
    *at ^= 1;
}
