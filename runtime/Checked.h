#pragma once
// Checked arithmetic and indexing: a failed check raises ERangeError or EIntOverflow.
// Check where a value is stored, not per operation; the passing path is one compare.

#include <cstdint>

#include "runtime/Errors.h"

inline std::int32_t CheckedAdd(std::int32_t a, std::int32_t b)
{
    std::int32_t sum;
    if (__builtin_add_overflow(a, b, &sum)) [[unlikely]]
        RaiseIntOverflow();
    return sum;
}

inline std::int32_t CheckedSub(std::int32_t a, std::int32_t b)
{
    std::int32_t difference;
    if (__builtin_sub_overflow(a, b, &difference)) [[unlikely]]
        RaiseIntOverflow();
    return difference;
}

// An index checked against its declared bounds low..high (inclusive).
inline int CheckIndex(int index, int low, int high)
{
    if (index < low || index > high) [[unlikely]]
        RaiseRangeError();
    return index;
}
