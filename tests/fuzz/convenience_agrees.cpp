// Property: the convenience layer (what Python and the page call) gives for
// any input what the four programs print for it, as the reference model
// says, and what the buffer functions give: the same bits for hex and bit
// rows, the same error where they refuse, the same frames from a scan as the
// scanner fed a piece at a time, and an inspected frame that is the one
// decode prints.
//
// Input: a selector byte (modulo 8), a settings byte for the scan (preamble
// bits modulo 33, then sync errors, form and piece length from its bits),
// then the text or bytes.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "model.hpp"
#include "radioframe/convenience.hpp"
#include "radioframe/hextext.hpp"
#include "radioframe/scanner.hpp"

namespace rf = radioframe;
using fuzzsupport::require;

namespace {

// The bits the buffer function gives for `text`, or its message.
struct Parsed {
    std::string bits;
    std::string message;  // empty when the text parsed
};

Parsed buffer_parse(std::string_view text,
                    rf::ParsedBits (*parse)(std::string_view, std::span<char>))
{
    std::string bits(rf::parsed_bits_capacity(text.size()), '\0');
    const rf::ParsedBits parsed = parse(text, bits);
    if (parsed.error != rf::ParseError::none) {
        std::string message(rf::PARSE_MESSAGE_CAPACITY, '\0');
        message.resize(rf::write_parse_message(parsed.error, text, parsed.at, message));
        return {{}, message};
    }
    bits.resize(parsed.size);
    return {bits, {}};
}

Parsed convenience_parse(std::string_view text, std::string (*parse)(std::string_view))
{
    try {
        return {parse(text), {}};
    } catch (const std::invalid_argument& error) {
        return {{}, error.what()};
    }
}

struct Found {
    std::uint64_t offset;
    std::int32_t preamble_bits;
    std::int32_t sync_errors;
    std::int32_t bytes;
    std::int32_t length_byte;
    bool has_check;
    std::uint32_t check_received;
    std::uint32_t check_computed;
    bool valid;
    bool truncated;
    std::vector<std::uint8_t> payload;
    std::vector<std::uint8_t> frame;
    bool operator==(const Found&) const = default;
};

Found found_of(const rf::FoundFrame& frame)
{
    return {frame.offset,
            frame.preamble_bits,
            frame.sync_errors,
            frame.bytes,
            frame.length_byte ? *frame.length_byte : -1,
            frame.check_received.has_value(),
            frame.check_received.value_or(0),
            frame.check_computed.value_or(0),
            frame.valid,
            frame.truncated,
            frame.payload,
            frame.frame};
}

Found found_of(const rf::ScannedFrame& frame)
{
    return {frame.offset,
            frame.preamble_bits,
            frame.sync_errors,
            frame.bytes,
            frame.length_byte,
            frame.has_check,
            frame.has_check ? frame.check_received : std::uint32_t{0},
            frame.has_check ? frame.check_computed : std::uint32_t{0},
            frame.valid,
            frame.truncated,
            {frame.payload.begin(), frame.payload.end()},
            {frame.frame.begin(), frame.frame.end()}};
}

// The frames the scanner finds in `input` fed `piece` bytes at a time.
std::vector<Found> scanned_in_pieces(std::span<const std::uint8_t> input, rf::BitForm form,
                                     const rf::ScanSettings& settings, std::size_t piece)
{
    rf::FrameScanner scanner;
    std::vector<Found> found;
    if (!rf::scan_start(scanner, settings, form))
        return found;
    rf::ScannedFrame frame;
    for (std::size_t at = 0; at < input.size(); at += piece) {
        rf::scan_feed(scanner, input.subspan(at, std::min(piece, input.size() - at)));
        while (rf::scan_next(scanner, frame) == rf::ScanStep::frame)
            found.push_back(found_of(frame));
    }
    rf::scan_finish(scanner);
    while (rf::scan_next(scanner, frame) == rf::ScanStep::frame)
        found.push_back(found_of(frame));
    return found;
}

// The model's output of `program` for `mode` and `bits`, when it accepts them.
bool model_output(model::Program program, const char* mode, std::string_view bits, std::string& out)
{
    const model::Outcome outcome = model::run(program, {"fuzz", mode, std::string(bits)});
    out = outcome.out;
    return outcome.status == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::span<const std::uint8_t> bytes(data + 2, size - 2);
    const std::vector<std::string> args = {std::to_string(data[0] % 8), std::to_string(data[1]),
                                           std::string(text)};
    // The programs read their argument up to its first NUL.
    const std::string_view argument = text.substr(0, text.find('\0'));
    std::string expected;
    switch (data[0] % 8) {
        case 0:
            if (model_output(model::Program::framecodec, "d", argument, expected))
                require(rf::decode(argument) == expected, "decode prints what framecodec d prints",
                        args);
            break;
        case 1:
            if (model_output(model::Program::framecodec, "e", argument, expected)) {
                const std::string encoded = rf::encode(argument);
                require(expected.empty() ? encoded.empty() : encoded + '\n' == expected,
                        "encode prints what framecodec e prints", args);
            }
            break;
        case 2:
            if (model_output(model::Program::scramblecodec, "d", argument, expected))
                require(rf::descramble(argument) == expected,
                        "descramble prints what scramblecodec d prints", args);
            if (model_output(model::Program::scramblecodec, "e", argument, expected))
                require(rf::scramble(argument) == expected,
                        "scramble prints what scramblecodec e prints", args);
            break;
        case 3:
            model_output(model::Program::stuffcodec, "d", argument, expected);
            require(rf::unstuff(argument) == expected, "unstuff prints what stuffcodec d prints",
                    args);
            model_output(model::Program::stuffcodec, "e", argument, expected);
            require(rf::stuff(argument) == expected, "stuff prints what stuffcodec e prints", args);
            break;
        case 4:
            model_output(model::Program::chipcodec, "d", argument, expected);
            require(rf::expand(argument) == expected, "expand prints what chipcodec d prints",
                    args);
            model_output(model::Program::chipcodec, "e", argument, expected);
            require(rf::collapse(argument) == expected, "collapse prints what chipcodec e prints",
                    args);
            break;
        case 5: {
            const Parsed hex = buffer_parse(text, rf::hex_to_bits);
            const Parsed convenient_hex = convenience_parse(text, rf::parse_hex);
            require(convenient_hex.bits == hex.bits && convenient_hex.message == hex.message,
                    "parse_hex as hex_to_bits", args);
            const Parsed rows = buffer_parse(text, rf::row_to_bits);
            const Parsed convenient_rows = convenience_parse(text, rf::parse_rows);
            require(convenient_rows.bits == rows.bits && convenient_rows.message == rows.message,
                    "parse_rows as row_to_bits", args);
            break;
        }
        case 6: {
            const rf::InspectedFrame frame = rf::inspect(text);
            require(frame.valid ==
                        (frame.preamble_at >= 0 && frame.check_received == frame.check_computed),
                    "a frame is valid when its checks agree", args);
            if (frame.preamble_at < 0) {
                require(frame.bytes == 0 && frame.frame.empty() && frame.payload.empty(),
                        "no sync pattern, no frame", args);
                require(rf::decode(text).empty(), "no sync pattern, nothing decoded", args);
                break;
            }
            require(frame.frame.size() == static_cast<std::size_t>(frame.bytes),
                    "the frame holds its bytes", args);
            // decode prints the preamble's nibbles, then the frame; whatever
            // the check, the frame up to its last two bytes is the one inspected.
            const std::string decoded = rf::decode(text);
            const std::string bits = model::to_bits(frame.frame);
            require(decoded.size() >= bits.size() &&
                        decoded.compare(decoded.size() - bits.size(), bits.size() - 16, bits, 0,
                                        bits.size() - 16) == 0,
                    "the inspected frame is the decoded one", args);
            break;
        }
        default: {
            rf::ScanSettings settings;
            settings.preamble_bits = data[1] % 34;  // 33: out of range
            settings.sync_errors = (data[1] >> 6) + (data[1] == 0xFF ? 2 : 0);
            const auto form = static_cast<rf::BitForm>((data[1] >> 3) % 3);
            const std::size_t piece = 1 + (data[1] >> 2) % 7;
            const bool usable = rf::scan_settings_valid(settings);
            std::vector<Found> convenient;
            bool threw = false;
            try {
                for (const rf::FoundFrame& frame : rf::scan(bytes, form, settings))
                    convenient.push_back(found_of(frame));
            } catch (const std::invalid_argument&) {
                threw = true;
            }
            require(threw == !usable, "scan refuses exactly the settings out of range", args);
            require(convenient == scanned_in_pieces(bytes, form, settings, piece),
                    "scan finds what the scanner finds in pieces", args);
            break;
        }
    }
    return 0;
}
