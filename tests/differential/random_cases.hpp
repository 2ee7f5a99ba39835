// random_cases.hpp -- what the differential tests share: how many cases, and
// the random choices each case makes from its own seed.
//
// RADIOFRAME_DIFF_SCALE (default 1) scales the number of cases; every case is
// drawn from a generator seeded by the test's seed and the case's index, so a
// failing case is repeated by its index alone.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>

namespace diffcases {

// The scale RADIOFRAME_DIFF_SCALE asks for: a positive number, 1 if unset or not one.
inline double diff_scale()
{
    const char* text = std::getenv("RADIOFRAME_DIFF_SCALE");
    if (text == nullptr || *text == '\0')
        return 1.0;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || !(value > 0.0))
        return 1.0;
    return value;
}

// `base` cases at the scale asked for, at least one.
inline int scaled(int base)
{
    return std::max(1, static_cast<int>(std::lround(base * diff_scale())));
}

inline std::mt19937 case_rng(std::uint32_t seed, int index)
{
    std::seed_seq sequence{seed, static_cast<std::uint32_t>(index)};
    return std::mt19937(sequence);
}

inline int pick(std::mt19937& rng, int low, int high)
{
    return std::uniform_int_distribution<int>(low, high)(rng);
}

inline bool chance(std::mt19937& rng, int percent) { return pick(rng, 0, 99) < percent; }

}  // namespace diffcases
