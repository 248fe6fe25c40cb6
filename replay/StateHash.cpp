#include "replay/StateHash.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

namespace replay {

namespace {

// Eight lanes, each a 64-bit FNV-1a over 64-bit words (xor the word in, multiply by the FNV
// prime); word i goes into lane i % 8. Independent lanes keep the multipliers busy, so that a
// hash costs about a third of what one lane would. The lanes fold into one more FNV-1a.
constexpr std::size_t kLanes = 8;
constexpr std::uint64_t kOffsetBasis = 0xCBF29CE484222325ULL;
constexpr std::uint64_t kPrime = 0x00000100000001B3ULL;

using Lanes = std::array<std::uint64_t, kLanes>;

static_assert(kGridCells % (2 * kLanes) == 0 && kGridWidth % (4 * kLanes) == 0);
// The words are read as the bytes lie: little-endian on every target the program has.
static_assert(std::endian::native == std::endian::little);
static_assert(sizeof(TZelle) == 4 && offsetof(TZelle, Besitzer) == 0 && offsetof(TZelle, Hoehe) == 2);

Lanes StartLanes()
{
    Lanes lanes;
    lanes.fill(kOffsetBasis);
    return lanes;
}

std::uint64_t Fold(const Lanes& lanes)
{
    std::uint64_t hash = kOffsetBasis;
    for (const std::uint64_t lane : lanes)
        hash = (hash ^ lane) * kPrime;
    return hash;
}

// A cell's 32-bit value: its owner, and its height above it. The cell's padding byte is masked away.
std::uint64_t CellValue(std::uint32_t raw)
{
    return (raw & 0xFFU) | (raw >> 16) << 8;
}

} // namespace

std::uint64_t HashGrid(const TZellen& cells)
{
    Lanes lanes = StartLanes();
    for (std::size_t at = 0; at < cells.size(); at += 2 * kLanes) {
        // Eight cells as they lie, two a word: the first in the low half.
        std::array<std::uint32_t, 2 * kLanes> raw;
        std::memcpy(raw.data(), &cells[at], sizeof raw);
        for (std::size_t lane = 0; lane < kLanes; ++lane)
            lanes[lane] = (lanes[lane] ^ (CellValue(raw[2 * lane]) | CellValue(raw[2 * lane + 1]) << 32)) * kPrime;
    }
    return Fold(lanes);
}

std::uint64_t HashPicture(const std::uint8_t* pixels, std::int32_t pitch)
{
    Lanes lanes = StartLanes();
    for (int y = 0; y < kGridHeight; ++y) {
        const std::uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * pitch;
        // Four pixels a word, the leftmost in the lowest quarter.
        for (std::size_t at = 0; at < kGridWidth * sizeof(std::uint16_t); at += kLanes * sizeof(std::uint64_t)) {
            std::array<std::uint64_t, kLanes> words;
            std::memcpy(words.data(), row + at, sizeof words);
            for (std::size_t lane = 0; lane < kLanes; ++lane)
                lanes[lane] = (lanes[lane] ^ words[lane]) * kPrime;
        }
    }
    return Fold(lanes);
}

} // namespace replay
