#include "inspect.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>

#include "json.hpp"
#include "radioframe/frame.hpp"
#include "radioframe/sync.hpp"
#include "rows.hpp"

namespace rf = radioframe;

namespace cli {
namespace {

// Room for a place's line and row numbers, so that rows line up while they stay short.
constexpr std::size_t LINE_DIGITS = 4;
constexpr std::size_t ROW_DIGITS = 2;
// Room for where the preamble starts and for the frame's size.
constexpr std::size_t AT_DIGITS = 5;
constexpr std::size_t BYTES_DIGITS = 4;

// The start of a JSON object: the record's file, line and row.
void write_place(Sink& out, const RecordPlace& place)
{
    sink_write(out, "{\"file\":");
    sink_write(out, place.file_json);
    sink_write(out, ",\"line\":");
    sink_write_number(out, place.line);
    if (place.row > 0) {
        sink_write(out, ",\"row\":");
        sink_write_number(out, place.row);
    }
}

// The start of a row: FILE:LINE (and :ROW), padded, and a gap.
void write_row_place(Sink& out, const RecordPlace& place)
{
    sink_write(out, place.file);
    sink_put(out, ':');
    if (place.row > 0) {
        // The line's digits and the row's share their room.
        const std::size_t before = out.used;
        sink_write_number(out, place.line);
        sink_put(out, ':');
        const std::size_t used = out.used - before;
        const std::size_t room = LINE_DIGITS + 1 + ROW_DIGITS;
        sink_write_number(out, place.row, room > used ? room - used : 0, true);
    } else {
        sink_write_number(out, place.line, LINE_DIGITS, true);
    }
    sink_write(out, "  ");
}

// The capture from the point where the library's search for long texts
// starts, so that the frame's index in it fits the decoder's 32 bits; and
// that point. Captures of up to 2^31 characters are taken whole.
std::string_view near_frame(std::string_view bits, std::int64_t& offset)
{
    offset = rf::frame_search_start(bits);
    if (offset < 0) {
        offset = 0;
        return {};
    }
    return bits.substr(static_cast<std::size_t>(offset));
}

}  // namespace

// The row or object of a record without a frame: no sync pattern, or malformed.
void inspect_no_frame(const Options& options, const RecordPlace& place, std::string_view message,
                      Sink& out)
{
    if (options.json) {
        write_place(out, place);
        sink_write(out, ",\"preamble_at\":null,\"valid\":false,\"error\":");
        sink_write(out, quoting::json_string(message));
        sink_write(out, "}");
    } else {
        write_row_place(out, place);
        sink_write_coloured(out, options.colour, YELLOW, message);
    }
}

Outcome inspect_record(const Options& options, std::string_view bits, const RecordPlace& place,
                       Workspace& workspace, Sink& out)
{
    std::int64_t offset = 0;
    const std::string_view capture = near_frame(bits, offset);
    const std::size_t capacity = rf::frame_capacity(capture.size());
    const std::span<std::uint8_t> plain = grown(workspace.frame, capacity);
    const rf::DecodedFrame frame =
        capture.empty() ? rf::DecodedFrame{}
                        : rf::decode_frame(capture, plain, grown(workspace.work, capacity));
    if (frame.preamble_at < 0) {
        std::string message = "no sync pattern";
        if (options.from == Source::bits) {
            message += notation_hint(options.from, bits);
        }
        inspect_no_frame(options, place, message, out);
        return Outcome::no_sync;
    }
    const auto preamble_at = static_cast<std::uint64_t>(offset + frame.preamble_at);
    const auto n = static_cast<std::size_t>(frame.bytes);
    const std::span<const std::uint8_t> bytes = plain.first(n);
    const std::span<const std::uint8_t> payload = rf::payload_region(bytes, frame.bytes);
    // A frame of 8 bytes has no length byte.
    const bool has_length = n > static_cast<std::size_t>(rf::LENGTH_BYTE);

    if (options.json) {
        write_place(out, place);
        sink_write(out, ",\"preamble_at\":");
        sink_write_number(out, preamble_at);
        sink_write(out, ",\"bytes\":");
        sink_write_number(out, n);
        sink_write(out, ",\"length_byte\":");
        if (has_length) {
            sink_write_number(out, bytes[rf::LENGTH_BYTE]);
        } else {
            sink_write(out, "null");
        }
        sink_write(out, ",\"payload\":\"");
        sink_write_hex(out, payload);
        sink_write(out, "\",\"check_received\":\"");
        sink_write_check(out, frame.check_received);
        sink_write(out, "\",\"check_computed\":\"");
        sink_write_check(out, frame.check_computed);
        sink_write(out, frame.valid ? "\",\"valid\":true" : "\",\"valid\":false");
        sink_write(out, ",\"frame\":\"");
        sink_write_hex(out, bytes);
        sink_write(out, "\"}");
    } else {
        write_row_place(out, place);
        sink_write(out, "at ");
        sink_write_number(out, preamble_at, AT_DIGITS, true);
        sink_write(out, "  ");
        sink_write_number(out, n, BYTES_DIGITS);
        sink_write(out, " bytes  length ");
        if (has_length) {
            sink_write_hex(out, bytes.subspan(rf::LENGTH_BYTE, 1));
        } else {
            sink_write(out, "--");
        }
        sink_write(out, "  check ");
        sink_write_check(out, frame.check_received);
        sink_write(out, " computed ");
        sink_write_check(out, frame.check_computed);
        sink_write(out, "  ");
        sink_write_coloured(out, options.colour, frame.valid ? GREEN : RED,
                            frame.valid ? "ok" : "BAD");
        sink_write(out, frame.valid ? "   payload " : "  payload ");
        if (payload.empty()) {
            sink_write(out, "-");
        }
        sink_write_hex(out, payload);
    }
    return frame.valid ? Outcome::converted : Outcome::bad_check;
}

}  // namespace cli
