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
#include "scan.hpp"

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

// What inspect shows of a frame, under any format.
struct Shown {
    std::int64_t preamble_at = 0;  // where the format's preamble would start
    bool missed_by_decode = false;
    std::size_t bytes = 0;
    std::int32_t length_byte = -1;  // -1: none
    std::span<const std::uint8_t> payload;
    std::span<const std::uint8_t> frame;
    bool has_check = true;
    std::size_t check_bytes = static_cast<std::size_t>(rf::CHECK_SEQUENCE_BYTES);
    std::uint32_t check_received = 0;
    std::uint32_t check_computed = 0;
    bool valid = false;
};

// Writes a check value of the frame's width.
void write_check_of(Sink& out, const Shown& shown, std::uint32_t value)
{
    if (shown.check_bytes == 2) {
        sink_write_check(out, static_cast<std::uint16_t>(value));
    } else {
        write_check_value(out, value, shown.check_bytes);
    }
}

// Inlined into both callers, so that the default format's row costs what
// it did before other formats.
[[gnu::always_inline]] inline void write_shown(const RecordSettings& options,
                                               const RecordPlace& place, const Shown& shown,
                                               Sink& out)
{
    if (options.json) {
        write_place(out, place);
        sink_write(out, ",\"preamble_at\":");
        write_signed(out, shown.preamble_at, 0);
        if (shown.missed_by_decode) {
            sink_write(out, ",\"decode_finds\":false");
        }
        sink_write(out, ",\"bytes\":");
        sink_write_number(out, shown.bytes);
        sink_write(out, ",\"length_byte\":");
        if (shown.length_byte >= 0) {
            sink_write_number(out, static_cast<std::uint64_t>(shown.length_byte));
        } else {
            sink_write(out, "null");
        }
        sink_write(out, ",\"payload\":\"");
        sink_write_hex(out, shown.payload);
        if (shown.has_check) {
            sink_write(out, "\",\"check_received\":\"");
            write_check_of(out, shown, shown.check_received);
            sink_write(out, "\",\"check_computed\":\"");
            write_check_of(out, shown, shown.check_computed);
            sink_write(out, "\"");
        } else {
            sink_write(out, "\",\"check_received\":null,\"check_computed\":null");
        }
        sink_write(out, shown.valid ? ",\"valid\":true" : ",\"valid\":false");
        sink_write(out, ",\"frame\":\"");
        sink_write_hex(out, shown.frame);
        sink_write(out, "\"}");
    } else {
        write_row_place(out, place);
        sink_write(out, "at ");
        write_signed(out, shown.preamble_at, AT_DIGITS);
        sink_write(out, "  ");
        sink_write_number(out, shown.bytes, BYTES_DIGITS);
        sink_write(out, " bytes  length ");
        if (shown.length_byte >= 0) {
            const auto length = static_cast<std::uint8_t>(shown.length_byte);
            sink_write_hex(out, std::span(&length, 1));
        } else {
            sink_write(out, "--");
        }
        sink_write(out, "  check ");
        if (shown.has_check) {
            write_check_of(out, shown, shown.check_received);
            sink_write(out, " computed ");
            write_check_of(out, shown, shown.check_computed);
        } else {
            const std::string_view dashes = "--------";
            const std::string_view no_check =
                shown.check_bytes == 0 ? "-" : dashes.substr(0, 2 * shown.check_bytes);
            sink_write(out, no_check);
            sink_write(out, " computed ");
            sink_write(out, no_check);
        }
        sink_write(out, "  ");
        sink_write_coloured(out, options.colour, shown.valid ? GREEN : RED,
                            shown.valid ? "ok" : "BAD");
        sink_write(out, shown.valid ? "   payload " : "  payload ");
        if (shown.payload.empty()) {
            sink_write(out, "-");
        }
        sink_write_hex(out, shown.payload);
        if (shown.missed_by_decode) {
            sink_write(out, "  (decode's sync search misses this frame)");
        }
    }
}

// inspect under a format other than the default: the first frame the
// scanner finds in the record (a frame the record ends inside is BAD, its
// check not received).
Outcome inspect_format_record(const RecordSettings& options, std::string_view bits,
                              const RecordPlace& place, Sink& out)
{
    static thread_local rf::FrameScanner scanner;
    rf::scan_start(scanner, scan_settings(options), rf::BitForm::text);
    rf::scan_feed(scanner,
                  std::span(reinterpret_cast<const std::uint8_t*>(bits.data()), bits.size()));
    rf::scan_finish(scanner);
    rf::ScannedFrame frame;
    if (rf::scan_next(scanner, frame) != rf::ScanStep::frame) {
        std::string message = "no sync word";
        if (options.from == Source::bits) {
            message += notation_hint(options.from, bits);
        }
        inspect_no_frame(options, place, message, out);
        return Outcome::no_sync;
    }
    const rf::FrameFormat& format = options.scan_format->compiled.format;
    Shown shown;
    // After the sync word, the preamble and the sync word stand in front of
    // the record, as for the default format: the preamble at 0.
    shown.preamble_at =
        options.after_sync ? 0 : static_cast<std::int64_t>(frame.offset) - format.preamble.bits;
    shown.bytes = static_cast<std::size_t>(frame.bytes);
    shown.length_byte = frame.length_byte;
    shown.payload = frame.payload;
    shown.frame = frame.frame;
    shown.has_check = frame.has_check;
    shown.check_bytes = rf::check_bytes(format);
    shown.check_received = frame.check_received;
    shown.check_computed = frame.check_computed;
    shown.valid = frame.valid;
    write_shown(options, place, shown, out);
    return frame.valid ? Outcome::converted : Outcome::bad_check;
}

}  // namespace

// The row or object of a record without a frame: no sync pattern, or malformed.
void inspect_no_frame(const RecordSettings& options, const RecordPlace& place,
                      std::string_view message, Sink& out)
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

Outcome inspect_record(const RecordSettings& options, std::string_view bits,
                       const RecordPlace& place, Workspace& workspace, Sink& out)
{
    if (options.scan_format) {
        return inspect_format_record(options, bits, place, out);
    }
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
    const auto n = static_cast<std::size_t>(frame.bytes);
    const std::span<const std::uint8_t> bytes = plain.first(n);
    Shown shown;
    shown.preamble_at = offset + frame.preamble_at;
    shown.missed_by_decode = missed_by_decode;
    shown.bytes = n;
    // A frame of 8 bytes has no length byte.
    if (n > static_cast<std::size_t>(rf::LENGTH_BYTE)) {
        shown.length_byte = bytes[rf::LENGTH_BYTE];
    }
    shown.payload = rf::payload_region(bytes, frame.bytes);
    shown.frame = bytes;
    shown.check_received = frame.check_received;
    shown.check_computed = frame.check_computed;
    shown.valid = frame.valid;
    write_shown(options, place, shown, out);
    return frame.valid ? Outcome::converted : Outcome::bad_check;
}

}  // namespace cli
