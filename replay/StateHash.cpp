#include "replay/StateHash.h"

#include <cstring>

namespace replay {

namespace {

constexpr std::uint64_t kOffsetBasis = 0xCBF29CE484222325ULL;
constexpr std::uint64_t kPrime = 0x00000100000001B3ULL;

inline std::uint64_t Mix(std::uint64_t hash, std::uint32_t value)
{
    return (hash ^ value) * kPrime;
}

} // namespace

std::uint64_t HashGrid(const TZellen& cells)
{
    std::uint64_t hash = kOffsetBasis;
    for (const TZelle& cell : cells)
        hash = Mix(hash, cell.Besitzer | static_cast<std::uint32_t>(cell.Hoehe) << 8);
    return hash;
}

std::uint64_t HashPicture(const std::uint8_t* pixels, std::int32_t pitch)
{
    std::uint64_t hash = kOffsetBasis;
    for (int y = 0; y < kGridHeight; ++y) {
        const std::uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * pitch;
        for (int x = 0; x < kGridWidth; ++x) {
            std::uint16_t word = 0;
            std::memcpy(&word, row + 2 * x, sizeof word);
            hash = Mix(hash, word);
        }
    }
    return hash;
}

} // namespace replay
