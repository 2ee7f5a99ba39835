// Property: every library function that writes into a caller's buffer,
// given a buffer smaller than its capacity function asks for, returns its
// documented "too small" result and writes nothing, not into that buffer,
// not into the others and not around them; given exactly what the capacity
// function asks for, it never writes outside. Each buffer is its own heap
// block with guard bytes on either side, so AddressSanitizer sees any read
// or write past the block and the guards show any write past the buffer.
//
// Input: byte 0 picks the function, byte 1 how much too small the buffer is
// (255: empty), byte 2 holds flags (bit 0: which of two buffers is short,
// bit 1: the direction or the last chunk, bits 2-7: an offset, whose bit 0
// makes both of two buffers short); the rest is the function's text or bytes.
//
// The committed corpus is also the table of named cases that ctest replays:
// each seed's file name says which function and buffer it holds short.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "guarded.hpp"
#include "radioframe/bittext.hpp"
#include "radioframe/chips.hpp"
#include "radioframe/format.hpp"
#include "radioframe/found.hpp"
#include "radioframe/frame.hpp"
#include "radioframe/hextext.hpp"
#include "radioframe/layout.hpp"
#include "radioframe/linecode.hpp"
#include "radioframe/notation.hpp"
#include "radioframe/rows.hpp"
#include "radioframe/scramble.hpp"

namespace rf = radioframe;

namespace {

using Bytes = testsupport::GuardedBytes;
using Text = testsupport::GuardedText;

// One run: the capacity asked for, and how much less the short buffer gets.
struct Run {
    std::uint8_t shortfall = 0;
    bool second = false;  // the second of two buffers is the short one
    bool flag = false;
    std::size_t offset = 0;
    std::string text;
    std::vector<std::uint8_t> bytes;
    std::vector<std::string> report;  // what a finding shows
};

// The size of the short buffer for `capacity`, or the capacity itself when
// `exact`. A capacity of 0 has no short form; the calls leave it out.
std::size_t sized(const Run& run, std::size_t capacity, bool exact)
{
    if (exact) {
        return capacity;
    }
    if (run.shortfall == 255 || capacity == 0) {
        return 0;
    }
    return capacity - 1 - run.shortfall % capacity;
}

void require(const Run& run, bool ok, const char* what)
{
    fuzzsupport::require(ok, what, run.report);
}

// Checks a call given buffers of `capacity`: short, `too_small` must hold
// and nothing may be written; exact, `too_small` must not hold and no guard
// may be touched.
template <typename... Buffers>
void expect(const Run& run, bool exact, bool too_small, const Buffers&... buffers)
{
    if (exact) {
        require(run, !too_small, "the capacity asked for is enough");
        require(run, (buffers.guards_kept() && ...), "nothing written outside a buffer");
    } else {
        require(run, too_small, "the too-small result");
        require(run, (buffers.untouched() && ...), "nothing written anywhere");
    }
}

// Both of two buffers are short, not just the one that `second` picks.
bool both(const Run& run) { return (run.offset & 1U) != 0; }

// Two buffers of `capacity` (or of `first_capacity` and `second_capacity`),
// one of them short unless `exact`, or both.
struct Pair {
    Pair(const Run& run, std::size_t capacity, bool exact) : Pair(run, capacity, capacity, exact) {}
    Pair(const Run& run, std::size_t first_capacity, std::size_t second_capacity, bool exact)
        : first(run.second && !both(run) ? first_capacity : sized(run, first_capacity, exact)),
          second(run.second || both(run) ? sized(run, second_capacity, exact) : second_capacity)
    {
    }
    Bytes first;
    Bytes second;
};

// The functions by the number that byte 0 gives, for a finding's report.
constexpr std::size_t FUNCTIONS = 29;
constexpr const char* FUNCTION_NAMES[FUNCTIONS] = {
    "bitstring_to_bytes",   "bytes_to_bitstring",
    "decode_frame",         "encode_frame",
    "build_frame",          "write_decoded_text",
    "write_encoded_text",   "build_plain_frame",
    "write_check_sequence", "descramble_payload",
    "scramble_payload",     "convert_payload",
    "expand_chips",         "collapse_chips",
    "insert_sync_bits",     "remove_sync_bits",
    "hex_to_bits",          "row_to_bits",
    "hex_to_bytes",         "bytes_to_hex",
    "encode_format_body",   "write_format_frame_bits",
    "check_format_body",    "write_format_text",
    "row_to_bit_text",      "write_row_message",
    "notation_hint",        "write_found_row",
    "write_found_json"};

void call(std::uint8_t function, Run& run, bool exact)
{
    const std::string_view text = run.text;
    const std::span<const std::uint8_t> bytes = run.bytes;
    switch (function % FUNCTIONS) {
        case 0: {
            if (rf::bytes_capacity(text.size()) == 0 && !exact) {
                break;
            }
            Bytes frame(sized(run, rf::bytes_capacity(text.size()), exact));
            expect(run, exact, rf::bitstring_to_bytes(text, frame.span()) == 0 && !exact, frame);
            break;
        }
        case 1: {
            Text out(sized(run, rf::bitstring_capacity(bytes.size()), exact));
            const auto n = static_cast<std::int32_t>(bytes.size());
            expect(run, exact, rf::bytes_to_bitstring(bytes, n, out.span()) == 0 && !exact, out);
            break;
        }
        case 2: {
            Pair buffers(run, rf::frame_capacity(text.size()), exact);
            const rf::DecodedFrame frame =
                rf::decode_frame(text, buffers.first.span(), buffers.second.span());
            require(run, !frame.too_small || frame.preamble_at < 0, "no frame when too small");
            expect(run, exact, frame.too_small, buffers.first, buffers.second);
            break;
        }
        case 3: {
            Pair buffers(run, rf::frame_capacity(text.size()), exact);
            const rf::EncodedFrame frame =
                rf::encode_frame(text, buffers.first.span(), buffers.second.span());
            require(run, !frame.too_small || frame.preamble_at < 0, "no frame when too small");
            expect(run, exact, frame.too_small, buffers.first, buffers.second);
            break;
        }
        case 4: {
            Pair buffers(run, rf::built_frame_capacity(bytes.size()), exact);
            const rf::EncodedFrame frame =
                rf::build_frame(bytes, buffers.first.span(), buffers.second.span());
            require(run, !frame.too_small || frame.preamble_at < 0, "no frame when too small");
            expect(run, exact, frame.too_small, buffers.first, buffers.second);
            break;
        }
        case 5:
        case 6: {
            std::vector<std::uint8_t> frame(rf::frame_capacity(text.size()));
            std::vector<std::uint8_t> work(frame.size());
            std::size_t size = 0;
            std::size_t written = 0;
            if (function % FUNCTIONS == 5) {
                const rf::DecodedFrame decoded = rf::decode_frame(text, frame, work);
                size = rf::decoded_text_size(decoded);
                Text out(sized(run, size + 1, exact));
                written = rf::write_decoded_text(decoded, frame, out.span());
                expect(run, exact, written == 0 && !exact, out);
            } else {
                const rf::EncodedFrame encoded = rf::encode_frame(text, frame, work);
                size = rf::encoded_text_size(encoded);
                Text out(sized(run, size + 1, exact));
                written = rf::write_encoded_text(encoded, frame, out.span());
                expect(run, exact, written == 0 && !exact, out);
            }
            require(run, !exact || written == size, "the whole text written");
            break;
        }
        case 7: {
            Bytes frame(sized(run, rf::built_frame_size(bytes.size()), exact));
            expect(run, exact, rf::build_plain_frame(bytes, frame.span()) == 0 && !exact, frame);
            break;
        }
        case 8: {
            const auto n = static_cast<std::int32_t>(bytes.size());
            if (n < rf::CHECK_SEQUENCE_BYTES) {
                break;
            }
            Bytes frame(sized(run, bytes.size(), exact));
            expect(run, exact, !rf::write_check_sequence(frame.span(), n, 0xA55A), frame);
            break;
        }
        case 9:
        case 10: {
            const auto n = static_cast<std::int32_t>(bytes.size());
            if (n < 1) {
                break;
            }
            Pair buffers(run, rf::scrambled_capacity(n), exact);
            const bool done =
                function % FUNCTIONS == 9
                    ? rf::descramble_payload(buffers.first.span(), buffers.second.span(), n)
                    : rf::scramble_payload(buffers.first.span(), buffers.second.span(), n);
            // The source is read only, so only the target's guards are asked after.
            expect(run, exact, !done, buffers.second);
            require(run, buffers.first.untouched(), "the source never written");
            break;
        }
        case 11: {
            Pair buffers(run, rf::payload_capacity(text.size()), exact);
            const std::int32_t n =
                rf::convert_payload(text, run.flag, buffers.first.span(), buffers.second.span());
            expect(run, exact, n == 0 && !exact, buffers.first, buffers.second);
            break;
        }
        case 12: {
            const std::size_t capacity = rf::expanded_capacity(text.size());
            if (capacity == 0 && !exact) {
                break;
            }
            Text out(sized(run, capacity, exact));
            expect(run, exact, rf::expand_chips(text, out.span()) == 0 && !exact, out);
            break;
        }
        case 13: {
            Text out(sized(run, rf::collapsed_capacity(text.size()), exact));
            rf::ChipRun chip_run{run.flag, static_cast<std::uint32_t>(run.offset % 3)};
            const rf::ChipRun before = chip_run;
            const std::size_t written = rf::collapse_chips(text, chip_run, out.span());
            expect(run, exact, written == 0 && !exact, out);
            require(run,
                    exact || (chip_run.zero == before.zero && chip_run.pending == before.pending),
                    "the run kept when too small");
            break;
        }
        case 14: {
            Text out(sized(run, rf::stuffed_capacity(text.size()), exact));
            expect(run, exact,
                   rf::insert_sync_bits(text, run.offset, run.flag, out.span()) == 0 && !exact,
                   out);
            break;
        }
        case 15: {
            if (text.empty() && !exact) {
                break;
            }
            Text out(sized(run, text.size(), exact));
            expect(run, exact, rf::remove_sync_bits(text, run.offset, out.span()) == 0 && !exact,
                   out);
            break;
        }
        case 16:
        case 17: {
            const std::size_t capacity = rf::parsed_bits_capacity(text.size());
            if (capacity == 0 && !exact) {
                break;
            }
            Text out(sized(run, capacity, exact));
            const rf::ParsedBits parsed = function % FUNCTIONS == 16
                                              ? rf::hex_to_bits(text, out.span())
                                              : rf::row_to_bits(text, out.span());
            require(run, parsed.error != rf::ParseError::buffer_too_small || parsed.size == 0,
                    "no bits when too small");
            expect(run, exact, parsed.error == rf::ParseError::buffer_too_small, out);
            break;
        }
        case 18: {
            if (text.size() < 2 && !exact) {
                break;
            }
            Bytes out(sized(run, text.size() / 2, exact));
            const rf::ParsedBytes parsed = rf::hex_to_bytes(text, out.span());
            require(run, parsed.error != rf::ParseError::buffer_too_small || parsed.size == 0,
                    "no bytes when too small");
            expect(run, exact, parsed.error == rf::ParseError::buffer_too_small, out);
            break;
        }
        case 20: {
            Pair buffers(run, rf::format_frame_bytes(rf::DEFAULT_FORMAT, bytes.size()),
                         rf::format_work_capacity(bytes.size()), exact);
            const std::size_t written = rf::encode_format_body(
                rf::DEFAULT_COMPILED, bytes, buffers.first.span(), buffers.second.span());
            expect(run, exact, written == 0 && !exact, buffers.first, buffers.second);
            break;
        }
        case 21: {
            const rf::FrameFormat& format = rf::DEFAULT_FORMAT;
            Text out(sized(run, format.preamble.bits + format.sync.bits + 8 * bytes.size(), exact));
            expect(run, exact,
                   rf::write_format_frame_bits(format, bytes, out.span()) == 0 && !exact, out);
            break;
        }
        case 22: {
            // The plain body needs as many bytes as were received: none for none.
            if (bytes.empty() && !exact && (!run.second || both(run))) {
                break;
            }
            Pair buffers(run, bytes.size(), rf::format_work_capacity(bytes.size()), exact);
            const rf::CheckedBody checked = rf::check_format_body(
                rf::DEFAULT_COMPILED, bytes, buffers.first.span(), buffers.second.span());
            expect(run, exact, checked.too_small, buffers.first, buffers.second);
            break;
        }
        case 23: {
            Text out(sized(run, rf::FORMAT_TEXT_CAPACITY, exact));
            expect(run, exact, rf::write_format_text(rf::DEFAULT_FORMAT, out.span()) == 0 && !exact,
                   out);
            break;
        }
        default: {
            if (bytes.empty() && !exact) {
                break;
            }
            Text out(sized(run, 2 * bytes.size(), exact));
            expect(run, exact, rf::bytes_to_hex(bytes, out.span()) == 0 && !exact, out);
            break;
        }
    }
}

// The row of `run`'s text: a bit buffer's with its echo when `flag` is set.
rf::BitRow row_of(const Run& run)
{
    rf::BitRow row;
    row.row = 1;
    row.text = run.text;
    row.echo = run.flag;
    return row;
}

// A frame found whose bytes are `run`'s, at a place named by its text.
void found_frame(const Run& run, bool exact, bool json)
{
    rf::ScannedFrame frame;
    frame.offset = run.bytes.size();
    frame.bytes = static_cast<std::int32_t>(run.bytes.size());
    frame.length_byte = run.flag ? -1 : 7;
    frame.has_check = !run.flag;
    frame.frame = run.bytes;
    frame.payload =
        std::span(run.bytes).subspan(std::min<std::size_t>(run.offset, run.bytes.size()));
    const rf::FoundPlace place = {run.text, run.text, run.offset, run.offset, nullptr};
    const rf::FoundStyle style = {run.offset % 5, run.flag};
    Text out(sized(run, rf::found_text_capacity(frame, place), exact));
    const std::size_t size = json ? rf::write_found_json(frame, place, style, out.span())
                                  : rf::write_found_row(frame, place, style, out.span());
    expect(run, exact, size == 0, out);
}

// The functions of the rows, the notation hint and the found frame.
void call_rows_and_found(std::uint8_t function, Run& run, bool exact)
{
    const rf::BitRow row = row_of(run);
    switch (function % FUNCTIONS) {
        case 24: {
            if (rf::row_bits_capacity(row) == 0 && !exact) {
                break;
            }
            Text out(sized(run, rf::row_bits_capacity(row), exact));
            const rf::RowBits parsed = rf::row_to_bit_text(row, out.span());
            expect(run, exact, parsed.error == rf::RowError::buffer_too_small, out);
            break;
        }
        case 25: {
            std::string bits(rf::row_bits_capacity(row), '\0');
            const rf::RowBits parsed = rf::row_to_bit_text(row, bits);
            if (parsed.error == rf::RowError::none) {
                break;
            }
            Text out(sized(run, rf::row_message_capacity(row), exact));
            expect(run, exact, rf::write_row_message(row, parsed, out.span()) == 0, out);
            break;
        }
        case 26: {
            // The rows are no guarded buffer: only the bits are held short
            // unless `second`, which holds the rows short.
            const std::size_t rows_capacity = rf::notation_rows_capacity(run.text);
            if ((run.second ? rows_capacity : rf::parsed_bits_capacity(run.text.size())) == 0 &&
                !exact) {
                break;
            }
            Text bits(run.second ? rf::parsed_bits_capacity(run.text.size())
                                 : sized(run, rf::parsed_bits_capacity(run.text.size()), exact));
            std::vector<rf::BitRow> rows(run.second ? sized(run, rows_capacity, exact)
                                                    : rows_capacity);
            const rf::NotationHint hint =
                rf::notation_hint(rf::Notation::other, run.text, bits.span(), rows);
            require(run, !hint.too_small || hint.text.empty(), "no hint when too small");
            expect(run, exact, hint.too_small, bits);
            break;
        }
        default:
            found_frame(run, exact, function % FUNCTIONS == 28);
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3) {
        return 0;
    }
    Run run;
    run.shortfall = data[1];
    run.second = (data[2] & 1U) != 0;
    run.flag = (data[2] & 2U) != 0;
    run.offset = data[2] >> 2U;
    run.bytes.assign(data + 3, data + size);
    run.text.assign(run.bytes.begin(), run.bytes.end());
    run.report = {FUNCTION_NAMES[data[0] % FUNCTIONS], fuzzsupport::text_of({data, 3}), run.text};
    if (data[0] % FUNCTIONS >= 24) {
        call_rows_and_found(data[0], run, false);
        call_rows_and_found(data[0], run, true);
        return 0;
    }
    call(data[0], run, false);
    call(data[0], run, true);
    return 0;
}
