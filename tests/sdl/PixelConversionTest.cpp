#include "backends/sdl/PixelConversion.h"

#include <array>
#include <vector>

#include <gtest/gtest.h>

namespace {

using platform::ConvertToXrgb8888;
using platform::ToXrgb8888;

TEST(PixelConversion, WidensEveryChannel)
{
    struct Case {
        std::uint16_t Pixel;
        std::uint32_t Expected;
    };
    const Case cases[] = {
        {0x0000, 0x000000}, {0x7FFF, 0xFFFFFF}, // black and white stay exact
        {0x7C00, 0xFF0000}, {0x03E0, 0x00FF00}, {0x001F, 0x0000FF}, // each channel in its place
        {10714, 0x5273D6},                                          // red 10, green 14, blue 26
        {0x8000, 0x000000}, {0xFFFF, 0xFFFFFF},                     // bit 15 is ignored
        {(16 << 10) | (1 << 5) | 30, 0x8408F7},
    };
    for (const Case& sample : cases)
        EXPECT_EQ(ToXrgb8888(sample.Pixel), sample.Expected) << std::hex << sample.Pixel;
}

TEST(PixelConversion, HonoursBothPitches)
{
    // 3 x 2 pixels in rows of 5 (source) and 4 (target); the rest of each row must stay untouched.
    const std::vector<std::uint16_t> source = {
        0x7C00, 0x03E0, 0x001F, 0x1111, 0x1111, //
        0x7FFF, 0x0000, 0x8000, 0x1111, 0x1111,
    };
    std::vector<std::uint32_t> target(8, 0xDEADBEEF);
    ConvertToXrgb8888(source.data(), 5 * 2, target.data(), 4 * 4, 3, 2);
    const std::vector<std::uint32_t> expected = {
        0xFF0000, 0x00FF00, 0x0000FF, 0xDEADBEEF, //
        0xFFFFFF, 0x000000, 0x000000, 0xDEADBEEF,
    };
    EXPECT_EQ(target, expected);
}

} // namespace
