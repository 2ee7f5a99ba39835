#include "convert.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "formats.hpp"
#include "inspect.hpp"
#include "radioframe/bittext.hpp"
#include "radioframe/chips.hpp"
#include "radioframe/frame.hpp"
#include "radioframe/hextext.hpp"
#include "radioframe/limits.hpp"
#include "radioframe/linecode.hpp"
#include "radioframe/scramble.hpp"
#include "rows.hpp"
#include "scan.hpp"

namespace rf = radioframe;

namespace cli {
namespace {

// The lengths a program accepts as its argument.
rf::limits::AcceptedLengths accepted_lengths(Command command)
{
    switch (command) {
        case Command::decode:
        case Command::encode:
            return rf::limits::FRAMECODEC_LENGTHS;
        case Command::descramble:
        case Command::scramble:
            return rf::limits::SCRAMBLECODEC_LENGTHS;
        default:
            return rf::limits::ANY_LENGTH;
    }
}

Verdict verdict(Outcome outcome) { return {outcome, {}, {}}; }

// What is wrong with a record that gives no bits: refused or malformed,
// the place after its line (":COL" or none) and the message.
struct Fault {
    Outcome outcome = Outcome::malformed;
    std::string where;
    std::string text;
};

// A record that does not parse: the message names the column at fault and
// quotes a bad digit.
Fault parse_fault(rf::ParseError error, std::size_t at, std::string_view record)
{
    return {Outcome::malformed, colon_number(at + 1), parse_message(error, record, at)};
}

// The bit text that `record` stands for, written as --from says (bits or
// hex), or what is wrong with it.
bool record_bits(Source from, std::string_view record, Workspace& workspace, std::string_view& bits,
                 Fault& fault)
{
    if (from == Source::bits) {
        const void* const nul = std::memchr(record.data(), '\0', record.size());
        if (nul != nullptr) {
            const auto at = static_cast<const char*>(nul) - record.data();
            fault = {
                Outcome::refused, "",
                "NUL byte at character " + std::to_string(at + 1) + ", which no argument can hold"};
            return false;
        }
        bits = record;
        return true;
    }
    const std::span<char> text = grown(workspace.bits, rf::parsed_bits_capacity(record.size()));
    const rf::ParsedBits parsed = rf::hex_to_bits(record, text);
    if (parsed.error != rf::ParseError::none) {
        fault = parse_fault(parsed.error, parsed.at, record);
        return false;
    }
    bits = std::string_view(text.data(), parsed.size);
    return true;
}

Outcome decode(const RecordSettings& options, std::string_view bits, Workspace& workspace,
               Sink& out)
{
    const std::size_t capacity = rf::frame_capacity(bits.size());
    const std::span<std::uint8_t> plain = grown(workspace.frame, capacity);
    const rf::DecodedFrame frame = rf::decode_frame(bits, plain, grown(workspace.work, capacity));
    if (frame.preamble_at < 0) {
        return Outcome::no_sync;
    }
    if (options.to == Target::hex) {
        sink_write_hex(out, plain.first(static_cast<std::size_t>(frame.bytes)));
    } else {
        const std::span<char> text = sink_space(out, rf::decoded_text_size(frame) + 1);
        sink_commit(out, rf::write_decoded_text(frame, plain, text));
    }
    return Outcome::converted;
}

// Writes an encoded frame as --to says: the bits to send as framecodec e
// prints them, the bytes sent in hex, or the bits to send as a bit row.
void write_encoded(const RecordSettings& options, const rf::EncodedFrame& frame,
                   std::span<const std::uint8_t> on_air, Sink& out)
{
    if (options.to == Target::hex) {
        sink_write_hex(out, on_air.first(static_cast<std::size_t>(frame.bytes)));
    } else if (options.to == Target::rows) {
        // The bits to send, lead-in nibbles (1010, a hex 'a') included, without
        // the repeated last character.
        const auto nibbles = static_cast<std::size_t>(frame.lead_in_nibbles);
        const auto bytes = static_cast<std::size_t>(frame.bytes);
        sink_put(out, '{');
        sink_write(out, std::to_string(4 * nibbles + 8 * bytes));
        sink_put(out, '}');
        const std::span<char> lead_in = sink_space(out, nibbles);
        std::fill(lead_in.begin(), lead_in.begin() + static_cast<std::ptrdiff_t>(nibbles), 'a');
        sink_commit(out, nibbles);
        sink_write_hex(out, on_air.first(bytes));
    } else {
        const std::span<char> text = sink_space(out, rf::encoded_text_size(frame) + 1);
        sink_commit(out, rf::write_encoded_text(frame, on_air, text));
    }
}

// Encodes the plain frame in `bits`.
Outcome encode(const RecordSettings& options, std::string_view bits, Workspace& workspace,
               Sink& out)
{
    const std::size_t capacity = rf::frame_capacity(bits.size());
    const std::span<std::uint8_t> on_air = grown(workspace.frame, capacity);
    const rf::EncodedFrame frame = rf::encode_frame(bits, on_air, grown(workspace.work, capacity));
    if (frame.preamble_at < 0) {
        return Outcome::no_sync;
    }
    write_encoded(options, frame, on_air, out);
    return Outcome::converted;
}

// scramblecodec: the payload (de)scrambled and the check sequence zeroed.
void scramble(bool descrambling, std::string_view bits, Sink& out)
{
    std::array<std::uint8_t, rf::limits::SCRAMBLECODEC_FRAME_CAPACITY> frame{};
    std::array<std::uint8_t, rf::limits::SCRAMBLECODEC_FRAME_CAPACITY> work{};
    const std::int32_t n = rf::convert_payload(bits, descrambling, frame, work);
    const auto size = static_cast<std::size_t>(n) * rf::BITS_PER_BYTE;
    rf::bytes_to_bitstring(frame, n, sink_space(out, size + 1));
    sink_commit(out, size);
}

// The codecs of the payload, the line code and the chips.
void convert_line_code(Command command, std::string_view bits, Sink& out)
{
    switch (command) {
        case Command::descramble:
            scramble(true, bits, out);
            break;
        case Command::scramble:
            scramble(false, bits, out);
            break;
        case Command::unstuff:
            sink_commit(out, rf::remove_sync_bits(bits, 0, sink_space(out, bits.size())));
            break;
        case Command::stuff:
            sink_commit(out,
                        rf::insert_sync_bits(bits, 0, true,
                                             sink_space(out, rf::stuffed_capacity(bits.size()))));
            break;
        case Command::expand:
            sink_commit(
                out, rf::expand_chips(bits, sink_space(out, rf::expanded_capacity(bits.size()))));
            break;
        default: {
            rf::ChipRun run;
            sink_commit(out, rf::collapse_chips(
                                 bits, run, sink_space(out, rf::collapsed_capacity(bits.size()))));
            break;
        }
    }
}

// build: the frame around the body in hex, built and encoded by the library.
Verdict build(const RecordSettings& options, std::string_view record, Workspace& workspace,
              Sink& out)
{
    if (options.format != rf::DEFAULT_FORMAT) {
        return build_formatted(options, record, workspace, out);
    }
    const std::span<std::uint8_t> body = grown(workspace.body, record.size() / 2);
    const rf::ParsedBytes parsed = rf::hex_to_bytes(record, body);
    if (parsed.error != rf::ParseError::none) {
        const Fault fault = parse_fault(parsed.error, parsed.at, record);
        Verdict result;
        result.outcome = Outcome::malformed;
        add_message(result, fault.where, fault.text);
        return result;
    }
    const std::size_t capacity = rf::built_frame_capacity(parsed.size);
    const std::span<std::uint8_t> on_air = grown(workspace.frame, capacity);
    const rf::EncodedFrame frame =
        rf::build_frame(body.first(parsed.size), on_air, grown(workspace.work, capacity));
    write_encoded(options, frame, on_air, out);
    return verdict(Outcome::converted);
}

}  // namespace

void add_message(Verdict& verdict, std::string_view where, std::string_view text)
{
    if (!verdict.message.empty()) {
        verdict.message += '\n';
    }
    verdict.message.append(where);
    verdict.message += ": ";
    verdict.message.append(text);
}

bool is_blank_record(std::string_view record)
{
    return record.find_first_not_of(" \t") == std::string_view::npos;
}

Verdict malformed_record(const RecordSettings& options, const RecordPlace& place,
                         std::string_view where, std::string_view text, Sink& out)
{
    Verdict result;
    result.outcome = Outcome::malformed;
    add_message(result, where, text);
    result.tally.records = 1;
    result.tally.without_frame = 1;
    result.tally.malformed = 1;
    if (options.kind == Kind::row) {
        inspect_no_frame(options, place, text, out);
    }
    if (options.kind != Kind::frames) {
        sink_put(out, '\n');
    }
    return result;
}

Verdict convert_record(const RecordSettings& options, std::string_view record,
                       const RecordPlace& place, Workspace& workspace, Sink& out)
{
    Verdict result;
    if (options.kind == Kind::built) {
        result = build(options, record, workspace, out);
        sink_put(out, '\n');
        return result;
    }
    if (options.from == Source::rows || options.from == Source::rtl433) {
        return convert_rows(options, record, place, workspace, out);
    }
    if (is_blank_record(record)) {
        // No capture: an empty line, and nothing from inspect and scan.
        if (!shows_frames(options.kind)) {
            sink_put(out, '\n');
        }
        return result;
    }

    if (options.kind == Kind::frames && options.from == Source::bits) {
        // scan reads the bit text itself; a NUL is one more character that is no bit.
        return convert_bits(options, record, place, workspace, out);
    }
    std::string_view bits;
    Fault fault;
    if (!record_bits(options.from, record, workspace, bits, fault)) {
        if (fault.outcome == Outcome::malformed && shows_frames(options.kind)) {
            fault.text += notation_hint(options.from, record);
        }
        result = malformed_record(options, place, fault.where, fault.text, out);
        result.outcome = fault.outcome;
        return result;
    }
    return convert_bits(options, bits, place, workspace, out);
}

Verdict convert_bits(const RecordSettings& options, std::string_view bits, const RecordPlace& place,
                     Workspace& workspace, Sink& out)
{
    Verdict result;
    // A record of a line of rows is named by its row, a whole line by the line alone.
    const std::string where = place.row > 0 ? row_name(place.row) : std::string();
    if (options.kind == Kind::frames) {
        scan_record(options, bits, place, out, result);
        return result;
    }
    // A record that starts at the length byte: the preamble and the sync
    // word that the receiver matched go in front, and the command runs on that
    // (inspect under another format hands the record to the scanner as it is).
    std::string made;
    if (options.after_sync && !(options.kind == Kind::row && options.scan_format)) {
        made.reserve(2 * rf::SYNC_PATTERN.size() + bits.size());
        for (std::int32_t i = 0; i < rf::PREAMBLE_LENGTH; ++i) {
            made += i % 2 == 0 ? '1' : '0';
        }
        made.append(rf::SYNC_PATTERN);
        made.append(bits);
        bits = made;
    }
    const rf::limits::AcceptedLengths accepted = accepted_lengths(options.command);
    if (!rf::limits::accepts(accepted, bits.size())) {
        sink_put(out, '\n');
        result.outcome = Outcome::refused;
        add_message(result, where,
                    std::to_string(bits.size()) + " characters" +
                        (options.after_sync ? " with the preamble and sync word" : "") + "; " +
                        std::string(command_name(options.command)) + " takes " +
                        std::to_string(accepted.shortest) + " to " +
                        std::to_string(accepted.longest));
        return result;
    }

    switch (options.command) {
        case Command::decode:
            result.outcome = decode(options, bits, workspace, out);
            break;
        case Command::encode:
            result.outcome = encode(options, bits, workspace, out);
            break;
        case Command::inspect:
            result.outcome = inspect_record(options, bits, place, workspace, out);
            result.tally.records = 1;
            result.tally.ok = result.outcome == Outcome::converted ? 1 : 0;
            result.tally.bad = result.outcome == Outcome::bad_check ? 1 : 0;
            result.tally.without_frame = result.outcome == Outcome::no_sync ? 1 : 0;
            break;
        default:
            convert_line_code(options.command, bits, out);
            break;
    }
    sink_put(out, '\n');
    return result;
}

}  // namespace cli
