#include "runtime/Random.h"

namespace {
// A 64-bit linear congruential step (Knuth's MMIX constants) whose high bits are mixed by a
// data-dependent rotation before they are handed out: the low bits of a bare LCG are poor.
constexpr std::uint64_t kMultiplier = 6364136223846793005ULL;
constexpr std::uint64_t kIncrement = 1442695040888963407ULL;

std::uint32_t RotateRight(std::uint32_t value, unsigned count)
{
    return (value >> count) | (value << ((32U - count) & 31U));
}
} // namespace

void TRandom::Seed(std::uint64_t seed)
{
    state_ = 0;
    Next32();
    state_ += seed;
    Next32();
}

std::uint32_t TRandom::Next32()
{
    const std::uint64_t old = state_;
    state_ = old * kMultiplier + kIncrement;
    const auto mixed = static_cast<std::uint32_t>(((old >> 18U) ^ old) >> 27U);
    return RotateRight(mixed, static_cast<unsigned>(old >> 59U));
}

std::uint32_t TRandom::Random(std::uint32_t n)
{
    if (n == 0)
        return 0;
    // Multiply-and-shift maps 32 random bits onto 0..n-1; drawing again for the few low products
    // that would favour some values keeps the result exactly uniform.
    const std::uint32_t threshold = (0U - n) % n;
    for (;;) {
        const std::uint64_t product = static_cast<std::uint64_t>(Next32()) * n;
        if (static_cast<std::uint32_t>(product) >= threshold)
            return static_cast<std::uint32_t>(product >> 32U);
    }
}
