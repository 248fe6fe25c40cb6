/*
 * Turns 16-bit pixels into 32-bit ones by lookup in a table built at compile time. The
 * single-pixel and the block function read the same table, so they agree on every colour.
 */
#include "backends/sdl/PixelConversion.h"

#include <array>
#include <cstddef>

#include "platform/PixelFormat.h"

namespace platform {

namespace {

constexpr std::array<std::uint32_t, 32768> BuildTable()
{
    std::array<std::uint32_t, 32768> table{};
    for (std::uint32_t colour = 0; colour < table.size(); ++colour) {
        const std::uint32_t red = WidenChannel((colour >> 10U) & 0x1FU);
        const std::uint32_t green = WidenChannel((colour >> 5U) & 0x1FU);
        const std::uint32_t blue = WidenChannel(colour & 0x1FU);
        // The top byte stays 0: pixel 0x7C00 has red 31 and becomes 0x00FF0000.
        table[colour] = (red << 16U) | (green << 8U) | blue;
    }
    return table;
}

constexpr std::array<std::uint32_t, 32768> kTable = BuildTable();

} // namespace

std::uint32_t ToXrgb8888(std::uint16_t pixel)
{
    // Without the mask, a pixel with bit 15 set would index past the 32768 entries.
    return kTable[pixel & 0x7FFFU];
}

void ConvertToXrgb8888(const std::uint16_t* source, int sourcePitch, std::uint32_t* target, int targetPitch,
                       int width, int height)
{
    const auto* sourceBytes = reinterpret_cast<const unsigned char*>(source);
    auto* targetBytes = reinterpret_cast<unsigned char*>(target);
    for (int row = 0; row < height; ++row) {
        // Either pitch may include padding, so rows are stepped in bytes before the cast.
        const auto* from = reinterpret_cast<const std::uint16_t*>(sourceBytes + std::ptrdiff_t{row} * sourcePitch);
        auto* to = reinterpret_cast<std::uint32_t*>(targetBytes + std::ptrdiff_t{row} * targetPitch);
        for (int column = 0; column < width; ++column)
            to[column] = kTable[from[column] & 0x7FFFU];
    }
}

} // namespace platform
