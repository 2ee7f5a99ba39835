// guess_check.hpp -- the check sequence's part of the format search (private).
//
// Frames come in as their covered bytes and the check value as stored. The
// polynomial is found from the GCD of the XORs of frames of one length, init
// and final XOR from the linear equations that every frame gives once the
// polynomial is known; every solution is then held against each frame with
// crc_model_compute.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "radioframe/crcmodel.hpp"

namespace radioframe::guess_detail {

struct CheckFrame {
    std::span<const std::uint8_t> data;      // the covered bytes
    std::span<const std::uint8_t> reversed;  // the same bytes, each bit-reversed
    std::uint32_t check = 0;                 // the check value as stored, in its byte order
};

struct CheckSolution {
    CrcModel model;
    bool init_settled = true;
    const char* name = nullptr;  // catalogue name, or null
    int score = 0;  // 3 catalogue, 2 init and final XOR both 0 or all ones, 1 one of them, 0
    std::uint32_t explained = 0;
};

// What solve_check found besides its solutions.
struct CheckSearch {
    std::size_t count = 0;  // solutions written
    bool pair = false;      // two frames of one length (and different contents) were found
    bool too_open = false;  // the polynomial was left with too many candidates to try
};

// The polynomials tried last, kept for the next call: a later start of
// the coverage leaves the XOR of two frames of one length (whose first
// bytes agree) as it was, and trying every divisor again would cost most.
struct DivisorCache {
    std::array<std::uint64_t, 40> key{};  // the GCD's words the polynomials came from
    bool valid = false;
    int count = 0;
    std::array<std::uint32_t, 16> polys{};
};

// Bit `reflected` is the model's; `frames` all fit `width`. Writes the
// models of `width` that explain the most frames (at least two) into `out`.
// Unless `thorough`, a GCD far above the width (from one pair of frames,
// mostly) is left as too open rather than tried divisor by divisor.
CheckSearch solve_check(std::span<const CheckFrame> frames, unsigned width, bool reflected,
                        std::span<CheckSolution> out, DivisorCache& cache, bool thorough);

// `byte` with its bits in the other order.
std::uint8_t reverse_byte(std::uint8_t byte);

// The low `width` bits of `value` in the other order.
std::uint32_t reflect_bits(std::uint32_t value, unsigned width);

}  // namespace radioframe::guess_detail
