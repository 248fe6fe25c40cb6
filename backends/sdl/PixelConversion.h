#pragma once
// The picture is 16-bit X1R5G5B5; the screen texture is XRGB8888. Converting by a table of all
// 32768 colours is several times faster than leaving the conversion to SDL on every present.

#include <cstdint>

namespace platform {

// The 8-bit-per-channel colour of a pixel: each 5-bit channel widened so that 0 stays 0 and 31
// becomes 255; bit 15 is ignored.
std::uint32_t ToXrgb8888(std::uint16_t pixel);

// Converts a width x height block; each pitch is in bytes.
void ConvertToXrgb8888(const std::uint16_t* source, int sourcePitch, std::uint32_t* target, int targetPitch,
                       int width, int height);

} // namespace platform
