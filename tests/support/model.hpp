// model -- a slow, literal reference for what the four codec programs print.
//
// Every function here works character by character and bit by bit on plain
// standard containers, so that its result can be checked by reading the code
// against the description of the radio format. It is the one reference of the
// tests: the differential and stress tests run the real programs, and the fuzz
// targets run the programs and call the library, and all compare what they get
// with the outcome computed here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace model {

// What a run of a program shows to the shell: its standard output and its
// exit status (a main returning -1 is seen as 255). Nothing is ever written
// to standard error.
struct Outcome {
    std::string out;
    int status = 0;
};

enum class Program { framecodec, scramblecodec, stuffcodec, chipcodec };

// The usage text with `name` as the invocation name.
std::string usage(std::string_view name);

// The four programs run with argv = {name, mode, bits}.
Outcome framecodec(std::string_view mode, std::string_view bits);
Outcome scramblecodec(std::string_view mode, std::string_view bits);
Outcome stuffcodec(std::string_view mode, std::string_view bits);
Outcome chipcodec(std::string_view mode, std::string_view bits);

// A program run with a whole argument vector; args[0] is the invocation
// name and must be present. Arguments after the bit sequence are ignored.
Outcome run(Program program, const std::vector<std::string>& args);

// Building blocks, exposed so that the reference itself can be checked
// against published values.
using Bytes = std::vector<std::uint8_t>;

// Bytes formed from text: 8 characters per byte, most significant bit first,
// only '1' a one bit; a last group of 4..7 characters still makes a byte
// (missing characters are zero bits), a last group of 1..3 is dropped.
Bytes to_bytes(std::string_view text);

// Each byte as 8 characters '0'/'1', most significant bit first.
std::string to_bits(const Bytes& bytes);

// CRC-16 (polynomial 0x8005, initial value 0xFFFF, no reflection, no final
// XOR) of all of `bytes`.
std::uint16_t crc16(const Bytes& bytes);

// The whitening applied to a whole text: whole groups of 8 characters are
// masked with the PN9 sequence, a last partial group is left as it is.
std::string whiten(std::string_view text);

// The first `count` whitening mask bytes.
Bytes whitening_masks(std::size_t count);

// Index of the first preamble character in front of the first accepted sync
// pattern, or -1.
int find_frame_start(std::string_view text);

// Scrambled / descrambled form of a whole frame of bytes.size() bytes (at
// least 1); bytes outside the scrambled region are copied unchanged.
Bytes scramble(const Bytes& plain);
Bytes descramble(const Bytes& raw);

}  // namespace model
