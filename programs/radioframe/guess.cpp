#include "guess.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "io/input.hpp"
#include "json.hpp"
#include "messages.hpp"
#include "radioframe/format.hpp"
#include "radioframe/hextext.hpp"
#include "rows.hpp"
#include "rtl433.hpp"

namespace rf = radioframe;
using cli::quoting::json_string;

namespace cli {
namespace {

std::string hex_of(std::uint64_t value, int digits)
{
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i) {
        out[static_cast<std::size_t>(i)] = DIGITS[value & 0xFU];
        value >>= 4;
    }
    return out;
}

// {N}HEX of the low `bits` bits of `value`, first bit highest, the hex
// filled with zero bits behind to a whole digit.
std::string bit_row(std::uint64_t value, int bits)
{
    const int digits = (bits + 3) / 4;
    const int pad = 4 * digits - bits;
    std::string out = "{";
    out += std::to_string(bits);
    out += '}';
    out += hex_of(value << pad, digits);
    return out;
}

std::string_view whitening_name(rf::GuessWhitening whitening)
{
    switch (whitening) {
        case rf::GuessWhitening::pn9:
            return "pn9";
        case rf::GuessWhitening::pn9_ccitt:
            return "pn9-ccitt";
        default:
            return "none";
    }
}

std::string length_text(const rf::GuessedFormat& f)
{
    switch (f.length) {
        case rf::GuessLength::byte:
            return "byte";
        case rf::GuessLength::byte_check:
            return "byte+check";
        default:
            return "fixed:" + std::to_string(f.fixed_bytes);
    }
}

std::string check_values(const rf::CrcModel& m)
{
    const int digits = m.width / 4;
    std::string out = std::to_string(m.width) + ":" + hex_of(m.poly, digits) + ":" +
                      hex_of(m.init, digits) + ":" + hex_of(m.xorout, digits);
    if (m.reflected) {
        out += ":reflected";
    }
    return out;
}

std::string_view failure_message(rf::GuessStatus status)
{
    switch (status) {
        case rf::GuessStatus::no_captures:
            return "no captures: give the captures, one a line, in a FILE or on standard input";
        case rf::GuessStatus::single_frame:
            return "a single frame: the check sequence needs at least two frames of one length, "
                   "and a third of another length to separate init from xorout";
        case rf::GuessStatus::no_sync:
            return "the captures share no sync word behind an alternating preamble (with "
                   "--after-sync, each capture starts behind its sync word)";
        case rf::GuessStatus::no_pair:
            return "no two frames have one length: the check's polynomial needs two frames of "
                   "one length";
        default:
            return "no check sequence of 8, 16, 24 or 32 bits explains two of the captures";
    }
}

std::string count_of(std::uint32_t part, std::uint32_t all)
{
    return std::to_string(part) + " of " + std::to_string(all) + " captures";
}

std::string report_text(const rf::GuessResult& r, bool after_sync)
{
    const rf::GuessedFormat& f = r.formats[0];
    std::string out = format_text(f, after_sync) + "\n";
    if (after_sync) {
        out +=
            "sync word  none: each capture starts behind it: " + count_of(r.with_sync, r.captures) +
            "\n";
    } else {
        out += "sync word  " + bit_row(f.sync, f.sync_bits) + ", behind at least " +
               std::to_string(f.preamble_bits) +
               " alternating bits: " + count_of(r.with_sync, r.captures) + "\n";
    }
    out += "whitening  " + std::string(whitening_name(f.whitening)) + "\n";
    out += "length     " + length_text(f);
    const std::string length_byte = f.length_at == 0
                                        ? std::string("the first byte")
                                        : "byte " + std::to_string(f.length_at + 1) +
                                              " (length-at=" + std::to_string(f.length_at) + ")";
    switch (f.length) {
        case rf::GuessLength::byte:
            out += ": " + length_byte + " behind the sync word counts the payload behind it";
            break;
        case rf::GuessLength::byte_check:
            out += ": " + length_byte +
                   " behind the sync word counts the payload behind it and the check";
            break;
        default:
            out += " payload bytes, no length byte";
            break;
    }
    out += ": frames fit in " + count_of(r.fitting, r.captures) + "\n";
    out += "check      " + check_values(f.check);
    if (f.check_name != nullptr) {
        out += " (" + std::string(f.check_name) + ")";
    }
    out += f.check_low_first ? ", low byte first" : ", high byte first";
    out += ", over the bytes from the ";
    out += f.check_from == 0 ? std::string("first") : "byte " + std::to_string(f.check_from + 1);
    out += " behind the sync word through the payload, ";
    out += f.check_over_air ? "as sent, after whitening (the check sent as computed)"
                            : "before whitening";
    out += ": valid in " + count_of(f.explained, r.captures) + "\n";
    out += f.scrambler == rf::GuessScrambler::chain
               ? "scrambler  chain: the default format's own frames (the check covers the "
                 "payload as sent, so it does not show the scrambler)\n"
               : "scrambler  none (the check covers the payload as sent, so it does not show "
                 "a scrambler)\n";
    if (r.count > 1) {
        out += "the captures are explained as well by:\n";
        for (std::uint32_t i = 1; i < r.count; ++i) {
            out += "  " + format_text(r.formats[i], after_sync) + "\n";
        }
        if (r.more) {
            out += "  and more\n";
        }
    }
    for (const rf::GuessOpenPart& part : rf::GUESS_OPEN_PARTS) {
        if ((r.open & part.bit) != 0) {
            out +=
                "not settled: " + std::string(part.part) + ": " + std::string(part.settle) + "\n";
        }
    }
    if (f.explained < r.captures) {
        out += "unexplained: " + std::to_string(r.captures - f.explained) + " of " +
               std::to_string(r.captures) + " captures\n";
    }
    return out;
}

std::string json_text(const rf::GuessResult& r, bool after_sync)
{
    const rf::GuessedFormat& f = r.formats[0];
    const auto json_count = [](std::uint32_t n) { return std::to_string(n); };
    std::string out = "{\"format\":" + json_string(format_text(f, after_sync));
    out += ",\"captures\":" + json_count(r.captures);
    out += ",\"explained\":" + json_count(f.explained);
    if (after_sync) {
        out += ",\"sync\":null";
    } else {
        std::string row = bit_row(f.sync, f.sync_bits);
        out += ",\"sync\":{\"bits\":" + std::to_string(f.sync_bits) + ",\"hex\":\"" +
               row.substr(row.find('}') + 1) +
               "\",\"preamble_bits\":" + std::to_string(f.preamble_bits) +
               ",\"captures\":" + json_count(r.with_sync) + "}";
    }
    out += ",\"whitening\":\"";
    out += whitening_name(f.whitening);
    out += '"';
    out += ",\"length\":{\"rule\":\"" + length_text(f) +
           "\",\"at\":" + std::to_string(f.length_at) + ",\"captures\":" + json_count(r.fitting) +
           "}";
    const int digits = f.check.width / 4;
    out += ",\"check\":{\"name\":" +
           (f.check_name != nullptr ? json_string(f.check_name) : std::string("null")) +
           ",\"width\":" + std::to_string(f.check.width) + ",\"poly\":\"" +
           hex_of(f.check.poly, digits) + "\",\"init\":\"" + hex_of(f.check.init, digits) +
           "\",\"xorout\":\"" + hex_of(f.check.xorout, digits) +
           "\",\"reflected\":" + (f.check.reflected ? "true" : "false") + ",\"order\":\"" +
           (f.check_low_first ? "low-first" : "high-first") +
           "\",\"from\":" + std::to_string(f.check_from) +
           ",\"over\":" + (f.check_over_air ? "\"air\"" : "\"plain\"") +
           ",\"init_settled\":" + (f.init_settled ? "true" : "false") +
           ",\"captures\":" + json_count(f.explained) + "}";
    out += ",\"scrambler\":\"";
    out += f.scrambler == rf::GuessScrambler::chain ? "chain\"" : "none\"";
    out += ",\"alternatives\":[";
    for (std::uint32_t i = 1; i < r.count; ++i) {
        if (i > 1) {
            out += ',';
        }
        out += json_string(format_text(r.formats[i], after_sync));
    }
    out += "],\"more\":";
    out += r.more ? "true" : "false";
    out += ",\"open\":[";
    bool first = true;
    for (const rf::GuessOpenPart& part : rf::GUESS_OPEN_PARTS) {
        if ((r.open & part.bit) != 0) {
            if (!first) {
                out += ',';
            }
            out += "{\"part\":\"";
            out += part.part;
            out += "\",\"settle\":";
            out += json_string(part.settle);
            out += '}';
            first = false;
        }
    }
    out += "]}\n";
    return out;
}

// The captures of one input, in order; false when it could not be read.
struct Reader {
    const Options& options;
    std::vector<std::string>& captures;
    Sink& messages;
    bool malformed = false;
    // rtl_433's output: what the lines before told of the next, and the rows read.
    radioframe::Rtl433Reader rtl433;
    std::vector<radioframe::Rtl433Row> scratch;
};

void add_line(Reader& reader, std::string_view name, std::size_t number, std::string_view line)
{
    const auto report = [&](std::string_view where, std::string_view text) {
        messages::report(reader.messages, name, number,
                         std::string(where) + ": " + std::string(text));
        reader.malformed = true;
    };
    const Source from = reader.options.from;
    if (from == Source::rows || from == Source::rtl433) {
        std::vector<LineRow> rows;
        if (from == Source::rows) {
            split_rows(line, rows);
        } else {
            rtl433_rows(reader.rtl433, line, reader.scratch, rows);
        }
        for (const LineRow& row : rows) {
            std::string bits(row_bits_capacity(row), '\0');
            const RowBits parsed = read_row(row, bits);
            if (!parsed.message.empty()) {
                report(colon_number(parsed.column) + row_name(row.row), parsed.message);
                continue;
            }
            bits.resize(parsed.size);
            reader.captures.push_back(std::move(bits));
        }
        return;
    }
    if (line.find_first_not_of(" \t") == std::string_view::npos) {
        return;
    }
    if (from == Source::hex) {
        std::string bits(rf::parsed_bits_capacity(line.size()), '\0');
        const rf::ParsedBits parsed = rf::hex_to_bits(line, bits);
        if (parsed.error != rf::ParseError::none) {
            report(colon_number(parsed.at + 1), parse_message(parsed.error, line, parsed.at));
            return;
        }
        bits.resize(parsed.size);
        reader.captures.push_back(std::move(bits));
        return;
    }
    std::string bits;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '0' || c == '1') {
            bits += c;
        } else if (c != ' ' && c != '\t') {
            report(colon_number(i + 1), "not a bit " + quoted(c));
            return;
        }
    }
    reader.captures.push_back(std::move(bits));
}

bool read_input(Reader& reader, std::FILE* file, std::string_view name)
{
    char* line = nullptr;
    std::size_t room = 0;
    std::size_t number = 0;
    for (;;) {
        const ssize_t got = getline(&line, &room, file);
        if (got < 0) {
            break;
        }
        auto size = static_cast<std::size_t>(got);
        if (size > 0 && line[size - 1] == '\n') {
            --size;
        }
        add_line(reader, name, ++number, std::string_view(line, size));
    }
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    std::free(line);
    if (failed) {
        messages::report_file(reader.messages, name, error);
    }
    return !failed;
}

}  // namespace

std::string format_text(const rf::GuessedFormat& f, bool after_sync)
{
    std::array<char, rf::FORMAT_TEXT_CAPACITY> text{};
    const std::string_view written(text.data(),
                                   rf::write_format_text(rf::guess_frame_format(f), text));
    if (!after_sync) {
        return std::string(written);
    }
    // No sync word: the text from the length rule on.
    return std::string(written.substr(written.find(",length=") + 1));
}

int run_guess(const Options& options, Sink& out, std::FILE* err)
{
    Sink messages = open_sink(err);
    std::vector<std::string> captures;
    Reader reader{options, captures, messages, false, {}, {}};
    int status = STATUS_OK;
    const auto read_named = [&](std::FILE* file, std::string_view name) {
        if (!read_input(reader, file, quoting::shown_name(name))) {
            status = STATUS_TROUBLE;
        }
    };
    if (options.inputs.empty()) {
        read_named(stdin, "-");
    }
    for (const std::string& name : options.inputs) {
        if (name == "-") {
            read_named(stdin, "-");
            continue;
        }
        std::FILE* const file = std::fopen(name.c_str(), "rb");
        if (file == nullptr) {
            messages::report_file(messages, quoting::shown_name(name), errno);
            status = STATUS_TROUBLE;
            continue;
        }
        read_named(file, name);
        std::fclose(file);
    }
    if (status == STATUS_OK) {
        const std::vector<std::string_view> views(captures.begin(), captures.end());
        const auto workspace = std::make_unique<rf::GuessWorkspace>();
        const rf::GuessResult result = rf::guess_format(views, {options.after_sync}, *workspace);
        if (result.status != rf::GuessStatus::found) {
            messages::report_input(messages, "guess", failure_message(result.status));
            if (options.json) {
                sink_write(out, "{\"format\":null,\"error\":" +
                                    json_string(failure_message(result.status)) + "}\n");
            }
            status = STATUS_RECORDS;
        } else {
            sink_write(out, options.json ? json_text(result, options.after_sync)
                                         : report_text(result, options.after_sync));
            const rf::GuessedFormat& f = result.formats[0];
            const bool settled = result.count == 1 && result.open == 0 && !result.more;
            status = f.explained == result.captures && settled && !reader.malformed
                         ? STATUS_OK
                         : STATUS_RECORDS;
        }
    }
    const bool written = sink_flush(out);
    if (!written && out.error != EPIPE) {
        messages::report_file(messages, "standard output", out.error);
    }
    sink_flush(messages);
    return written ? status : STATUS_TROUBLE;
}

}  // namespace cli
