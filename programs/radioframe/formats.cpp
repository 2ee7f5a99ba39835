#include "formats.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "convert.hpp"
#include "messages.hpp"
#include "radioframe/format.hpp"
#include "radioframe/hextext.hpp"

namespace rf = radioframe;

namespace cli {
namespace {

// The frame's bits as bytes, the last one padded with zero bits.
std::span<const std::uint8_t> packed(std::span<const char> bits, std::vector<std::uint8_t>& bytes)
{
    bytes.assign((bits.size() + 7) / 8, 0);
    for (std::size_t i = 0; i < bits.size(); ++i) {
        if (bits[i] == '1') {
            bytes[i / 8] = static_cast<std::uint8_t>(bytes[i / 8] | (0x80U >> (i % 8)));
        }
    }
    return bytes;
}

Verdict refused(std::string_view text)
{
    Verdict result;
    result.outcome = Outcome::malformed;
    add_message(result, "", text);
    return result;
}

}  // namespace

Verdict build_formatted(const RecordSettings& options, std::string_view record,
                        Workspace& workspace, Sink& out)
{
    const rf::FrameFormat& format = options.format;
    const std::span<std::uint8_t> body = grown(workspace.body, record.size() / 2);
    const rf::ParsedBytes parsed = rf::hex_to_bytes(record, body);
    if (parsed.error != rf::ParseError::none) {
        Verdict result;
        result.outcome = Outcome::malformed;
        add_message(result, colon_number(parsed.at + 1),
                    parse_message(parsed.error, record, parsed.at));
        return result;
    }
    const std::size_t size = parsed.size;
    if (format.length == rf::LengthRule::fixed && size != format.fixed_bytes) {
        return refused("the format's frames hold " + std::to_string(format.fixed_bytes) +
                       " bytes behind the sync word, not " + std::to_string(size));
    }
    if (format.length != rf::LengthRule::fixed && size <= format.length_at) {
        return refused(format.length_at == 0
                           ? std::string("the format's frames start with a length byte: give at "
                                         "least one byte")
                           : "the format's length byte is byte " +
                                 std::to_string(format.length_at + 1) + ": give at least " +
                                 std::to_string(format.length_at + 1) + " bytes");
    }
    if (format.has_check && size <= format.check_from) {
        return refused("the format's check covers the bytes from byte " +
                       std::to_string(format.check_from + 1) + " on: give at least " +
                       std::to_string(format.check_from + 1) + " bytes");
    }
    const rf::CompiledFormat compiled = rf::compile_format(format);
    const std::span<std::uint8_t> on_air =
        grown(workspace.frame, rf::format_frame_bytes(format, size));
    const std::size_t sent = rf::encode_format_body(
        compiled, body.first(size), on_air, grown(workspace.work, rf::format_work_capacity(size)));
    const std::span<char> bits = grown(workspace.bits, rf::format_frame_bits(format, size));
    const std::size_t count = rf::write_format_frame_bits(format, on_air.first(sent), bits);
    if (options.to == Target::bits) {
        sink_write(out, std::string_view(bits.data(), count));
    } else {
        std::vector<std::uint8_t> bytes;
        if (options.to == Target::rows) {
            sink_put(out, '{');
            sink_write_number(out, count);
            sink_put(out, '}');
        }
        sink_write_hex(out, packed(bits.first(count), bytes));
    }
    Verdict result;
    result.outcome = Outcome::converted;
    return result;
}

void write_formats(const Options& options, Sink& out)
{
    if (!options.inputs.empty()) {
        std::array<char, rf::FORMAT_TEXT_CAPACITY> text{};
        for (const std::string& input : options.inputs) {
            const rf::ParsedFormat parsed = rf::parse_format(input);
            sink_write(out,
                       std::string_view(text.data(), rf::write_format_text(parsed.format, text)));
            sink_put(out, '\n');
        }
        return;
    }
    std::size_t widest = 0;
    for (const rf::NamedFormat& named : rf::NAMED_FORMATS) {
        widest = std::max(widest, named.name.size());
    }
    for (const rf::NamedFormat& named : rf::NAMED_FORMATS) {
        sink_write(out, named.name);
        sink_write(out, std::string(widest + 2 - named.name.size(), ' '));
        sink_write(out, named.text);
        sink_put(out, '\n');
    }
}

}  // namespace cli
