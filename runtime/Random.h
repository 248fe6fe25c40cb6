#pragma once
// The program's one pseudo-random generator. Integer arithmetic only, so one seed gives the same
// scene with every compiler and on every platform.

#include <cstdint>

class TRandom {
public:
    explicit TRandom(std::uint64_t seed = 0) { Seed(seed); }

    void Seed(std::uint64_t seed);

    // A uniform integer from 0 to n - 1; 0 when n is 0.
    std::uint32_t Random(std::uint32_t n);

private:
    std::uint32_t Next32();

    std::uint64_t state_ = 0;
};
