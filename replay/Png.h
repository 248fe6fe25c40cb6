#pragma once
// A picture as a PNG file's bytes: 640 x 480, 8-bit RGB, each X1R5G5B5 pixel widened as the
// renderer widens it, so that a screenshot and a rendered frame of one picture hold the same
// pixels. zlib does the deflating; the chunks are written here.

#include <cstdint>
#include <vector>

namespace replay {

// picture: 480 rows of 640 X1R5G5B5 pixels, pitch bytes apart.
std::vector<std::uint8_t> EncodePng(const std::uint16_t* picture, std::int32_t pitch);

} // namespace replay
