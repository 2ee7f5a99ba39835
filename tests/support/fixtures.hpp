// fixtures -- the values every kind of test checks against, written down once.
//
// The preamble and sync pattern of a frame, the worked reference frame (plain,
// scrambled and its check sequence), the usage text, and where the example
// files are. Plain standard types only, so that the reference model, the unit,
// CLI, differential and stress tests and the fuzz targets can all share them.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// The 32-character preamble and the sync pattern of a frame.
inline const std::string PREAMBLE = "10101010101010101010101010101010";
inline const std::string SYNC = "11101001110010101110100111001010";

// Bytes 0 to 7 of every frame: the preamble and the sync word.
inline const std::vector<std::uint8_t> FRAME_HEAD = {0xAA, 0xAA, 0xAA, 0xAA,
                                                     0xE9, 0xCA, 0xE9, 0xCA};

// The worked frame, bytes 8 to 19 (length byte and payload), plain and as
// scrambled on air, and the check sequence over the plain bytes.
inline const std::vector<std::uint8_t> REFERENCE_PLAIN = {0x0B, 0x01, 0xA0, 0x11, 0x12, 0x34,
                                                          0x56, 0x65, 0x43, 0x21, 0x02, 0x03};
inline const std::vector<std::uint8_t> REFERENCE_SCRAMBLED = {0x0B, 0x77, 0xF3, 0xDE, 0xA8, 0xB0,
                                                              0xDA, 0xD3, 0xEC, 0xE9, 0xC7, 0xA3};
inline constexpr std::uint16_t REFERENCE_CHECK = 0x3D74;

// The check value of the check sequence: "123456789" gives 0xAEE7.
inline constexpr std::string_view CHECK_INPUT = "123456789";
inline constexpr std::uint16_t CHECK_VALUE = 0xAEE7;

// The first 16 bytes of the PN9 whitening sequence.
inline const std::vector<std::uint8_t> PN9_MASKS = {0xFF, 0xE1, 0x1D, 0x9A, 0xED, 0x85, 0x33, 0x24,
                                                    0xEA, 0x7A, 0xD2, 0x39, 0x70, 0x97, 0x57, 0x0A};

// What framecodec, scramblecodec and stuffcodec print with too few arguments.
inline std::string usage_text(std::string_view name)
{
    return "Usage: " + std::string(name) +
           " <d/e> <bit sequence>\n\td - decode\n\te - encode\n\tbit sequence as string of 0 and "
           "1.\n";
}

// The contents of examples/<name>, without a final newline.
inline std::string example_file(const std::string& name)
{
    std::ifstream in(std::string(EXAMPLES_DIR) + "/" + name, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

}  // namespace testsupport
