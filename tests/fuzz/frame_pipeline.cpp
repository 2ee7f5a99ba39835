// Property: decode_frame and encode_frame with write_decoded_text and
// write_encoded_text give, for any capture within framecodec's lengths,
// exactly the text the reference model prints, and the decoded fields agree
// with it: where the preamble starts, the lead-in nibbles, the frame's size,
// and a check that is valid exactly when the two check sequences match.
//
// Input: "<mode>\0<capture>", the argument form of the program's corpus.
#include <vector>

#include "fuzz_support.hpp"
#include "radioframe/frame.hpp"
#include "radioframe/limits.hpp"

namespace rf = radioframe;
using fuzzsupport::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto args = fuzzsupport::arguments_of({data, size}, "framecodec");
    if (args.size() < 3 || args[2].size() < rf::limits::FRAMECODEC_MIN_INPUT ||
        args[2].size() > rf::limits::FRAMECODEC_MAX_INPUT) {
        return 0;
    }
    const std::string& capture = args[2];
    const bool decoding = args[1][0] == 'd';
    const std::string expected = model::framecodec(args[1], capture).out;

    // Buffers of exactly the documented sizes: the sanitizer sees any access past them.
    std::vector<std::uint8_t> frame(rf::frame_capacity(capture.size()));
    std::vector<std::uint8_t> work(frame.size());
    std::string text;
    std::int32_t preamble_at = -1;
    std::int32_t bytes = 0;
    std::int32_t nibbles = 0;
    if (decoding) {
        const rf::DecodedFrame decoded = rf::decode_frame(capture, frame, work);
        text.resize(rf::decoded_text_size(decoded) + 1);
        text.resize(rf::write_decoded_text(decoded, frame, text));
        preamble_at = decoded.preamble_at;
        bytes = decoded.bytes;
        nibbles = decoded.lead_in_nibbles;
        require(decoded.preamble_at < 0 ||
                    decoded.valid == (decoded.check_received == decoded.check_computed),
                "valid exactly when the check sequences agree", args);
        require(decoded.valid || decoded.bytes < 2 ||
                    rf::read_check_sequence(frame, decoded.bytes) == rf::CHECK_FAILED_MARKER,
                "a failed check leaves D0 0F", args);
    } else {
        const rf::EncodedFrame encoded = rf::encode_frame(capture, frame, work);
        text.resize(rf::encoded_text_size(encoded) + 1);
        text.resize(rf::write_encoded_text(encoded, frame, text));
        if (!text.empty()) {
            text += '\n';
        }
        preamble_at = encoded.preamble_at;
        bytes = encoded.bytes;
        nibbles = encoded.lead_in_nibbles;
    }
    require(text == expected, "the model's text", args);
    require(preamble_at == model::find_frame_start(capture), "the model's preamble start", args);
    if (preamble_at >= 0) {
        const auto start = static_cast<std::size_t>(preamble_at);
        require(nibbles == preamble_at / 4, "a nibble for every four lead-in characters", args);
        require(static_cast<std::size_t>(bytes) == (capture.size() - start) / 8,
                "the frame runs to the last whole byte", args);
    } else {
        require(nibbles == 0 && bytes == 0 && text.empty(), "no sync pattern, no frame", args);
    }
    return 0;
}
