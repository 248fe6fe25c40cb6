#pragma once
// The picture's pixel format, X1R5G5B5: bits 10-14 red, 5-9 green, 0-4 blue, bit 15 unused.

#include <cstdint>

namespace platform {

// A 5-bit channel at 8 bits, its top bits repeated below so that 0 stays 0 and 31 becomes 255.
constexpr std::uint8_t WidenChannel(std::uint32_t fiveBits)
{
    return static_cast<std::uint8_t>((fiveBits << 3U) | (fiveBits >> 2U));
}

// One X1R5G5B5 pixel at 8 bits a channel.
struct Rgb8 {
    std::uint8_t Red, Green, Blue;
};

constexpr Rgb8 WidenPixel(std::uint16_t pixel)
{
    return {WidenChannel((pixel >> 10U) & 31U), WidenChannel((pixel >> 5U) & 31U), WidenChannel(pixel & 31U)};
}

// An 8-bit-per-channel colour as a pixel: each channel keeps its top five bits.
constexpr std::uint16_t ToX1R5G5B5(std::uint32_t red, std::uint32_t green, std::uint32_t blue)
{
    return static_cast<std::uint16_t>(((red >> 3U) << 10U) | ((green >> 3U) << 5U) | (blue >> 3U));
}

} // namespace platform
