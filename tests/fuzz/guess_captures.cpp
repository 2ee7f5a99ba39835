// Property: the format search takes any captures without fault, and what it
// answers holds: each format it reports explains exactly as many captures as
// the plain reference (guess_explains) finds it explaining, every format it
// lists explains as many as the first, its format text reads back as the
// same format, and a status other than `found` reports no format. Its cost is bounded by
// libFuzzer's -timeout.
//
// Input: a mode byte. Even: the rest is captures as bit text, one a line.
// Odd: the rest describes a frame format (sync word, check, whitening,
// length rule, where the length byte stands and what the check covers) and
// frame bodies, from which the captures are built behind
// lead-in bits, with bits behind them.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "radioframe/format.hpp"
#include "radioframe/guess.hpp"

namespace rf = radioframe;
using fuzzsupport::require;

namespace {

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    unsigned next() { return at < size ? data[at++] : 0U; }
    bool done() const { return at >= size; }
};

std::vector<std::string> raw_captures(Reader& in)
{
    std::vector<std::string> captures(1);
    while (!in.done() && captures.size() <= rf::GUESS_MAX_CAPTURES + 2) {
        const char c = static_cast<char>(in.next());
        if (c == '\n') {
            captures.emplace_back();
        } else {
            captures.back() += c;
        }
    }
    return captures;
}

std::string random_bits(Reader& in, std::size_t count)
{
    std::string bits;
    for (std::size_t i = 0; i < count; ++i) {
        bits += (in.next() & 1U) != 0 ? '1' : '0';
    }
    return bits;
}

std::vector<std::string> built_captures(Reader& in)
{
    rf::FrameFormat format;
    const unsigned sync_bits = 8 + in.next() % 57;
    std::uint64_t sync = 0;
    for (unsigned i = 0; i < 8; ++i) {
        sync = (sync << 8) | in.next();
    }
    format.sync = {static_cast<std::uint8_t>(sync_bits),
                   sync_bits >= 64 ? sync : sync & ((std::uint64_t{1} << sync_bits) - 1U)};
    format.preamble = {32, 0xAAAAAAAAU};
    const unsigned widths[] = {8, 16, 24, 32};
    const unsigned width = widths[in.next() % 4];
    const std::uint32_t mask = width == 32 ? 0xFFFFFFFFU : (std::uint32_t{1} << width) - 1U;
    std::uint32_t values[3] = {};
    for (std::uint32_t& value : values) {
        for (int i = 0; i < 4; ++i) {
            value = (value << 8) | in.next();
        }
        value &= mask;
    }
    format.has_check = true;
    format.check = {static_cast<std::uint8_t>(width), values[0] | 1U, values[1], values[2],
                    (in.next() & 1U) != 0};
    format.check_order =
        (in.next() & 1U) != 0 ? rf::CheckOrder::low_first : rf::CheckOrder::high_first;
    format.whitening = static_cast<rf::Whitening>(in.next() % 3);
    format.scrambler = rf::Scrambler::none;
    const unsigned rule = in.next() % 3;
    format.length = static_cast<rf::LengthRule>(rule);
    format.fixed_bytes = rule == 2 ? static_cast<std::uint16_t>(1 + in.next() % 24) : 0;
    const unsigned keys = in.next();
    format.length_at = rule != 2 ? static_cast<std::uint8_t>(keys % 3) : 0;
    format.check_from = static_cast<std::uint8_t>((keys >> 2) % 3);
    format.check_over = static_cast<rf::CheckOver>((keys >> 4) & 1U);
    if (!rf::format_valid(format)) {
        return {};
    }
    const rf::CompiledFormat compiled = rf::compile_format(format);
    std::vector<std::string> captures;
    const unsigned frames = 1 + in.next() % 12;
    for (unsigned f = 0; f < frames && !in.done(); ++f) {
        std::vector<std::uint8_t> body;
        const std::size_t payload = rule == 2 ? format.fixed_bytes : in.next() % 24;
        for (std::size_t i = 0; rule != 2 && i < format.length_at; ++i) {
            body.push_back(static_cast<std::uint8_t>(in.next()));
        }
        if (rule != 2) {
            const std::size_t counted = payload + (rule == 1 ? rf::check_bytes(format) : 0);
            body.push_back(static_cast<std::uint8_t>(counted));
        }
        for (std::size_t i = 0; i < payload; ++i) {
            body.push_back(static_cast<std::uint8_t>(in.next()));
        }
        std::vector<std::uint8_t> on_air(rf::format_frame_bytes(format, body.size()));
        std::vector<std::uint8_t> work(rf::format_work_capacity(body.size()));
        const std::size_t made = rf::encode_format_body(compiled, body, on_air, work);
        require(made == on_air.size(), "a built frame fits its buffers", {});
        std::string text(rf::format_frame_bits(format, body.size()), '0');
        const std::size_t bits = rf::write_format_frame_bits(format, on_air, text);
        require(bits == text.size(), "a built frame's bits fit their buffer", {});
        captures.push_back(random_bits(in, in.next() % 24) + text +
                           random_bits(in, in.next() % 24));
    }
    return captures;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) {
        return 0;
    }
    Reader in{data + 1, size - 1};
    const bool after_sync = (data[0] & 2U) != 0;
    const std::vector<std::string> captures =
        (data[0] & 1U) != 0 ? built_captures(in) : raw_captures(in);
    const std::vector<std::string_view> views(captures.begin(), captures.end());
    const auto workspace = std::make_unique<rf::GuessWorkspace>();
    const rf::GuessResult result = rf::guess_format(views, {after_sync}, *workspace);
    std::vector<std::string> texts(captures.begin(), captures.end());
    require(result.captures == captures.size(), "every capture is counted", texts);
    if (result.status != rf::GuessStatus::found) {
        require(result.count == 0, "a search that found nothing reports no format", texts);
        return 0;
    }
    require(result.count >= 1 && result.count <= rf::GUESS_MAX_FORMATS,
            "a search that found a format reports it", texts);
    for (std::uint32_t i = 0; i < result.count; ++i) {
        const rf::GuessedFormat& format = result.formats[i];
        std::uint32_t explained = 0;
        for (const std::string_view capture : views) {
            explained += rf::guess_explains(format, capture, after_sync) ? 1U : 0U;
        }
        require(explained == format.explained, "a format explains the captures it says it does",
                texts);
        require(format.explained == result.formats[0].explained,
                "the formats listed explain as many captures as the first", texts);
        // Its text, the first line a user pastes into scan --format, reads
        // back as the same format.
        if (!after_sync) {
            const rf::FrameFormat frame_format = rf::guess_frame_format(format);
            std::array<char, rf::FORMAT_TEXT_CAPACITY> text{};
            const std::size_t written = rf::write_format_text(frame_format, text);
            const rf::ParsedFormat parsed = rf::parse_format({text.data(), written});
            require(parsed.ok && parsed.format == frame_format,
                    "the format's text reads back as the same format", texts);
        }
    }
    return 0;
}
