// Property: a frame's bytes under any format, read by check_format_body from
// buffers of exactly the sizes it asks for, never touch anything outside
// them; a frame read whole is valid exactly when its check sequence agrees,
// and building its plain body again gives back the bytes received. The
// formats hold every key: a length byte behind others, a coverage from a
// later byte, a check over the bytes as sent.
//
// The input's first 16 bytes choose the format, the rest are the bytes
// received behind the sync word.
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "radioframe/format.hpp"

namespace rf = radioframe;
using fuzzsupport::require;

namespace {

constexpr std::size_t CHOICE = 16;

std::uint32_t word(const std::uint8_t* bytes)
{
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
           std::uint32_t{bytes[2]} << 8 | bytes[3];
}

rf::FrameFormat format_of(const std::uint8_t* choice)
{
    rf::FrameFormat format;
    format.sync.bits = static_cast<std::uint8_t>(8 + choice[0] % 57);
    // A word of 32 bits at the most, so the value fits any width from 8 to 64.
    format.sync.value = word(choice + 4) >> (format.sync.bits >= 32 ? 0 : 32 - format.sync.bits);
    format.preamble = {0, 0};
    format.length = static_cast<rf::LengthRule>(choice[1] % 3);
    format.fixed_bytes =
        format.length == rf::LengthRule::fixed ? static_cast<std::uint16_t>(1 + choice[2] % 64) : 0;
    format.whitening = static_cast<rf::Whitening>(choice[3] % 3);
    format.has_check = (choice[1] & 0x80U) == 0;
    if (format.has_check) {
        const auto width = static_cast<std::uint8_t>(8 * (1 + (choice[2] >> 6)));
        const std::uint32_t mask = rf::crc_width_mask(width);
        format.check = {width, word(choice + 8) & mask, word(choice + 12) & mask,
                        (word(choice + 8) ^ word(choice + 12)) & mask, (choice[3] & 0x80U) != 0};
    } else {
        format.check = {0, 0, 0, 0, false};
    }
    format.check_order = static_cast<rf::CheckOrder>((choice[3] >> 4) & 1U);
    format.scrambler = static_cast<rf::Scrambler>((choice[3] >> 5) & 1U);
    // Bits of the sync word's bytes also place the length byte and the
    // coverage, and say what the check is computed over.
    if (format.length != rf::LengthRule::fixed && format.scrambler == rf::Scrambler::none) {
        format.length_at = static_cast<std::uint8_t>(choice[7] % (rf::FORMAT_MAX_LENGTH_AT + 1));
    }
    if (format.has_check) {
        const unsigned from = (choice[6] >> 4) % 6U;
        format.check_from = static_cast<std::uint8_t>(
            format.length == rf::LengthRule::fixed ? from % format.fixed_bytes : from);
        format.check_over = static_cast<rf::CheckOver>(choice[6] & 1U);
    }
    return format;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < CHOICE) {
        return 0;
    }
    const rf::FrameFormat format = format_of(data);
    const std::vector<std::string> args = {std::string(reinterpret_cast<const char*>(data), size)};
    require(rf::format_valid(format), "the chosen format is valid", args);
    const rf::CompiledFormat compiled = rf::compile_format(format);

    const std::size_t count = size - CHOICE;
    const auto received = std::make_unique<std::uint8_t[]>(count);
    std::copy(data + CHOICE, data + size, received.get());
    const auto plain = std::make_unique<std::uint8_t[]>(count);
    const std::size_t work_size = rf::format_work_capacity(count);
    const auto work = std::make_unique<std::uint8_t[]>(work_size);
    const rf::CheckedBody checked = rf::check_format_body(
        compiled, {received.get(), count}, {plain.get(), count}, {work.get(), work_size});
    require(!checked.too_small, "the buffers are large enough", args);
    if (checked.truncated) {
        require(!checked.valid, "a truncated frame is not valid", args);
        return 0;
    }
    require(checked.bytes <= count, "the frame lies inside what was received", args);
    const std::size_t body = checked.bytes - rf::check_bytes(format);
    require(checked.valid ==
                (checked.check_received == checked.check_computed && body > format.check_from &&
                 (format.length != rf::LengthRule::byte_and_check ||
                  checked.length_byte >= static_cast<int>(rf::check_bytes(format)))),
            "valid when the check agrees", args);
    if (checked.valid && (format.scrambler == rf::Scrambler::none || body >= 4)) {
        std::vector<std::uint8_t> sent(checked.bytes);
        std::vector<std::uint8_t> scratch(rf::format_work_capacity(body));
        require(rf::encode_format_body(compiled, {plain.get(), body}, sent, scratch) == sent.size(),
                "the body builds", args);
        require(std::equal(sent.begin(), sent.end(), received.get()),
                "building the plain body gives back the bytes received", args);
    }
    return 0;
}
