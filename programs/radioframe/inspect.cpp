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

// A number that may be negative, left-aligned in `width` characters.
void write_signed(Sink& out, std::int64_t number, std::size_t width)
{
    if (number >= 0) {
        sink_write_number(out, static_cast<std::uint64_t>(number), width, true);
        return;
    }
    const std::size_t before = out.used;
    sink_put(out, '-');
    sink_write_number(out, static_cast<std::uint64_t>(-(number + 1)) + 1);
    for (std::size_t i = out.used - before; i < width; ++i) {
        sink_put(out, ' ');
    }
}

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

// The 32 alternating bits of a full preamble, ending in 0 as sent.
constexpr std::string_view FULL_PREAMBLE = "10101010101010101010101010101010";
static_assert(FULL_PREAMBLE.size() == static_cast<std::size_t>(rf::PREAMBLE_LENGTH));

// A capture in which decode's sync search accepts no sync pattern may still
// hold one that arrived exactly, behind what is left of its preamble (or
// hidden from the search by the bits in front of it). That frame is shown as
// decode would show it behind a whole preamble: `made` gets the 32 bits of
// one and the capture from its first exact sync pattern on, and `offset`
// where those 32 bits would have started (negative when fewer stand in
// front). False when the capture holds no exact sync pattern.
bool behind_short_preamble(std::string_view bits, std::string& made, std::int64_t& offset)
{
    const std::size_t sync_at = bits.find(rf::SYNC_PATTERN);
    if (sync_at == std::string_view::npos ||
        bits.size() - sync_at > static_cast<std::size_t>(INT32_MAX) - FULL_PREAMBLE.size()) {
        return false;
    }
    made.assign(FULL_PREAMBLE);
    made.append(bits.substr(sync_at));
    offset = static_cast<std::int64_t>(sync_at) - rf::PREAMBLE_LENGTH;
    return true;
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
    std::string_view capture = near_frame(bits, offset);
    const auto decode = [&workspace](std::string_view text) {
        const std::size_t capacity = rf::frame_capacity(text.size());
        return text.empty() ? rf::DecodedFrame{}
                            : rf::decode_frame(text, grown(workspace.frame, capacity),
                                               grown(workspace.work, capacity));
    };
    rf::DecodedFrame frame = decode(capture);
    // Found by its sync word alone, not by decode's search.
    bool missed_by_decode = false;
    std::string made;
    if (frame.preamble_at < 0 && behind_short_preamble(bits, made, offset)) {
        capture = made;
        frame = decode(capture);
        missed_by_decode = frame.preamble_at >= 0;
    }
    const std::span<std::uint8_t> plain(workspace.frame);
    if (frame.preamble_at < 0) {
        std::string message = "no sync pattern";
        if (options.from == Source::bits) {
            message += notation_hint(options.from, bits);
        }
        inspect_no_frame(options, place, message, out);
        return Outcome::no_sync;
    }
    const std::int64_t preamble_at = offset + frame.preamble_at;
    const auto n = static_cast<std::size_t>(frame.bytes);
    const std::span<const std::uint8_t> bytes = plain.first(n);
    const std::span<const std::uint8_t> payload = rf::payload_region(bytes, frame.bytes);
    // A frame of 8 bytes has no length byte.
    const bool has_length = n > static_cast<std::size_t>(rf::LENGTH_BYTE);

    if (options.json) {
        write_place(out, place);
        sink_write(out, ",\"preamble_at\":");
        write_signed(out, preamble_at, 0);
        if (missed_by_decode) {
            sink_write(out, ",\"decode_finds\":false");
        }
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
        write_signed(out, preamble_at, AT_DIGITS);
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
        if (missed_by_decode) {
            sink_write(out, "  (decode's sync search misses this frame)");
        }
    }
    return frame.valid ? Outcome::converted : Outcome::bad_check;
}

}  // namespace cli
