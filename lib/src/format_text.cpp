// The format as text: reading key=value pairs, and writing them back.
#include <algorithm>
#include <cstring>

#include "radioframe/crccatalogue.hpp"
#include "radioframe/format.hpp"
#include "radioframe/hextext.hpp"

namespace radioframe {

const std::array<NamedFormat, NAMED_FORMAT_COUNT> NAMED_FORMATS = {{
    {"default",
     "preamble={32}aaaaaaaa,sync={32}e9cae9ca,length=byte,whitening=pn9,check=CRC-16/CMS,"
     "scrambler=chain",
     "this toolkit's own frame"},
    {"cc1101",
     "preamble={32}aaaaaaaa,sync={32}d391d391,length=byte,whitening=pn9,check=CRC-16/CMS,"
     "scrambler=none",
     "TI CC1101 (and CC1100, CC110L, CC1120): 30/32 sync bits, variable length"},
    {"cc1101-16",
     "preamble={32}aaaaaaaa,sync={16}d391,length=byte,whitening=pn9,check=CRC-16/CMS,"
     "scrambler=none",
     "TI CC1101 with a 16-bit sync word"},
    {"sx1231",
     "preamble={24}aaaaaa,sync={16}2dd4,length=byte,whitening=pn9-ccitt,check=16:1021:1d0f:ffff,"
     "scrambler=none",
     "Semtech SX1231 and HopeRF RFM69: variable length, CCITT CRC, whitening on"},
    {"wmbus-c",
     "preamble={16}5555,sync={32}543d543d,length=byte+check,whitening=none,check=CRC-16/EN-13757,"
     "scrambler=none",
     "Wireless M-Bus mode C, frame format B, frames of up to 126 bytes behind the length byte"},
    {"rfm12-emontx",
     "preamble={24}aaaaaa,sync={8}2d,length=fixed:29,whitening=none,check=CRC-16/MODBUS,"
     "check-order=low-first,scrambler=none",
     "HopeRF RFM12 packets of JeeLib as the emonTx sends them: group, header, length, 26 bytes"},
}};

namespace {

constexpr std::string_view KEYS =
    "preamble, sync, length, length-at, whitening, check, check-order, check-from, check-over, "
    "scrambler";

// The message of a ParsedFormat, put together from pieces; cut at its capacity.
struct Writer {
    ParsedFormat& parsed;

    Writer& operator<<(std::string_view piece)
    {
        const std::size_t room = parsed.message.size() - parsed.message_size;
        const std::size_t count = std::min(room, piece.size());
        std::memcpy(parsed.message.data() + parsed.message_size, piece.data(), count);
        parsed.message_size += count;
        return *this;
    }

    Writer& operator<<(std::size_t number)
    {
        std::array<char, 20> digits{};
        std::size_t count = 0;
        do {
            digits[count++] = static_cast<char>('0' + number % 10);
            number /= 10;
        } while (number != 0);
        std::reverse(digits.begin(), digits.begin() + static_cast<std::ptrdiff_t>(count));
        return *this << std::string_view(digits.data(), count);
    }
};

// Fails the parse with `first` and what follows it.
Writer fail(ParsedFormat& parsed)
{
    parsed.ok = false;
    parsed.message_size = 0;
    return Writer{parsed};
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

const NamedFormat* find_named(std::string_view name)
{
    const auto* const found = std::find_if(NAMED_FORMATS.begin(), NAMED_FORMATS.end(),
                                           [&](const NamedFormat& f) { return f.name == name; });
    return found == NAMED_FORMATS.end() ? nullptr : found;
}

// A hex number of at most 8 digits into `value`; an optional 0x in front.
bool read_hex(std::string_view text, std::uint32_t& value)
{
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
    }
    if (text.empty() || text.size() > 8) {
        return false;
    }
    std::uint32_t number = 0;
    for (const char c : text) {
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<std::uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        } else {
            return false;
        }
        number = number << 4 | digit;
    }
    value = number;
    return true;
}

// A decimal number of at most 5 digits.
bool read_decimal(std::string_view text, std::uint32_t& value)
{
    if (text.empty() || text.size() > 5) {
        return false;
    }
    std::uint32_t number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        number = 10 * number + static_cast<std::uint32_t>(c - '0');
    }
    value = number;
    return true;
}

// Characters of a {N}HEX value that a field of 64 bits can take, blanks aside.
constexpr std::size_t LONGEST_BITS_VALUE = 40;

// Reads `value`, "{N}HEX", into `bits`: at most `most` bits, at least
// `least`, and the hex exactly N bits long (padded with zero bits to whole
// digits, as rtl_433 writes a row).
bool read_bits(ParsedFormat& parsed, std::string_view key, std::string_view value,
               std::uint8_t least, std::uint8_t most, FormatBits& bits)
{
    const auto out_of_range = [&] {
        fail(parsed) << key << ": " << (least == 0 ? "0" : "8") << " to 64 bits";
    };
    if (value.size() > LONGEST_BITS_VALUE) {
        out_of_range();
        return false;
    }
    std::array<char, parsed_bits_capacity(LONGEST_BITS_VALUE)> text{};
    const ParsedBits row = row_to_bits(value, text);
    if (row.error == ParseError::bad_row_count || row.error == ParseError::bad_hex_digit) {
        fail(parsed) << key << ": {N}HEX, N bits of hex, as " << key << "={16}d391";
        return false;
    }
    // The hex behind the count, all of its bits.
    const std::size_t close = value.find('}');
    std::array<char, parsed_bits_capacity(LONGEST_BITS_VALUE)> all{};
    const ParsedBits hex = hex_to_bits(value.substr(close + 1), all);
    if (hex.error != ParseError::none) {
        fail(parsed) << key << ": {N}HEX, N bits of hex, as " << key << "={16}d391";
        return false;
    }
    std::uint32_t count = 0;
    const std::string_view count_text = trimmed(value.substr(0, close)).substr(1);
    if (!read_decimal(trimmed(count_text), count) || count < least || count > most) {
        out_of_range();
        return false;
    }
    const bool agrees = row.error == ParseError::none && hex.size == 4 * ((count + 3) / 4) &&
                        std::all_of(all.begin() + static_cast<std::ptrdiff_t>(count),
                                    all.begin() + static_cast<std::ptrdiff_t>(hex.size),
                                    [](char c) { return c == '0'; });
    if (!agrees) {
        fail(parsed) << key << ": {" << std::size_t{count}
                     << "} disagrees with its hex: " << std::size_t{count} << " bits take "
                     << std::size_t{(count + 3) / 4} << " hex digits, the bits past them zero, not "
                     << value;
        return false;
    }
    std::uint64_t number = 0;
    for (std::size_t i = 0; i < count; ++i) {
        number = number << 1 | (text[i] == '1' ? 1U : 0U);
    }
    bits = {static_cast<std::uint8_t>(count), number};
    return true;
}

bool read_length(ParsedFormat& parsed, std::string_view value, FrameFormat& format)
{
    std::uint32_t fixed = 0;
    if (value == "byte") {
        format.length = LengthRule::byte;
        format.fixed_bytes = 0;
    } else if (value == "byte+check") {
        format.length = LengthRule::byte_and_check;
        format.fixed_bytes = 0;
    } else if (value.substr(0, 6) == "fixed:" && read_decimal(value.substr(6), fixed) &&
               fixed >= 1 && fixed <= FORMAT_MAX_FIXED_BYTES) {
        format.length = LengthRule::fixed;
        format.fixed_bytes = static_cast<std::uint16_t>(fixed);
    } else {
        fail(parsed) << "length: byte, byte+check or fixed:N (N payload bytes, 1 to 255)";
        return false;
    }
    return true;
}

// W:POLY:INIT:XOROUT with an optional :reflected.
bool read_check_parameters(std::string_view value, CrcModel& model)
{
    std::array<std::string_view, 5> parts{};
    std::size_t count = 0;
    while (count < parts.size()) {
        const std::size_t colon = value.find(':');
        parts[count++] = value.substr(0, colon);
        if (colon == std::string_view::npos) {
            value = {};
            break;
        }
        value.remove_prefix(colon + 1);
    }
    if (!value.empty() || count < 4 || (count == 5 && parts[4] != "reflected")) {
        return false;
    }
    std::uint32_t width = 0;
    CrcModel read;
    if (!read_decimal(parts[0], width) ||
        (width != 8 && width != 16 && width != 24 && width != 32) ||
        !read_hex(parts[1], read.poly) || !read_hex(parts[2], read.init) ||
        !read_hex(parts[3], read.xorout)) {
        return false;
    }
    read.width = static_cast<std::uint8_t>(width);
    read.reflected = count == 5;
    model = read;
    return true;
}

bool read_check(ParsedFormat& parsed, std::string_view value, FrameFormat& format)
{
    if (value == "none") {
        format.has_check = false;
        format.check = CrcModel{0, 0, 0, 0, false};
        return true;
    }
    if (const CatalogueModel* const entry = find_crc_model(value); entry != nullptr) {
        format.has_check = true;
        format.check = entry->model;
        return true;
    }
    if (value.find(':') == std::string_view::npos) {
        std::array<std::string_view, 3> nearest{};
        const std::size_t count = nearest_crc_names(value, nearest);
        Writer out = fail(parsed);
        out << "check: no model '" << value.substr(0, 40) << "' in the catalogue; nearest:";
        for (std::size_t i = 0; i < count; ++i) {
            out << (i == 0 ? " " : ", ") << nearest[i];
        }
        return false;
    }
    CrcModel model;
    if (!read_check_parameters(value, model)) {
        fail(parsed) << "check: a catalogue name, none, or W:POLY:INIT:XOROUT in hex with W 8, "
                        "16, 24 or 32 (and :reflected), as 16:1021:1d0f:ffff";
        return false;
    }
    if (!crc_model_valid(model)) {
        fail(parsed) << "check: POLY, INIT and XOROUT must fit in W bits";
        return false;
    }
    format.has_check = true;
    format.check = model;
    return true;
}

// One key=value pair; `given` holds the keys seen so far.
bool read_pair(ParsedFormat& parsed, std::string_view key, std::string_view value,
               FrameFormat& format)
{
    if (key == "preamble") {
        return read_bits(parsed, key, value, 0, FORMAT_MAX_PREAMBLE_BITS, format.preamble);
    }
    if (key == "sync") {
        return read_bits(parsed, key, value, FORMAT_MIN_SYNC_BITS, FORMAT_MAX_SYNC_BITS,
                         format.sync);
    }
    if (key == "length") {
        return read_length(parsed, value, format);
    }
    if (key == "whitening") {
        if (value == "pn9") {
            format.whitening = Whitening::pn9;
        } else if (value == "pn9-ccitt") {
            format.whitening = Whitening::pn9_ccitt;
        } else if (value == "none") {
            format.whitening = Whitening::none;
        } else {
            fail(parsed) << "whitening: pn9, pn9-ccitt or none";
            return false;
        }
        return true;
    }
    if (key == "check") {
        return read_check(parsed, value, format);
    }
    if (key == "check-order") {
        if (value == "high-first") {
            format.check_order = CheckOrder::high_first;
        } else if (value == "low-first") {
            format.check_order = CheckOrder::low_first;
        } else {
            fail(parsed) << "check-order: high-first or low-first";
            return false;
        }
        return true;
    }
    if (key == "length-at" || key == "check-from") {
        const bool length_at = key == "length-at";
        const std::uint32_t most = length_at ? FORMAT_MAX_LENGTH_AT : FORMAT_MAX_CHECK_FROM;
        std::uint32_t number = 0;
        if (!read_decimal(value, number) || number > most) {
            fail(parsed) << key << ": 0 to " << std::size_t{most} << " bytes behind the sync word "
                         << (length_at ? "in front of the length byte"
                                       : "in front of the bytes the check covers");
            return false;
        }
        (length_at ? format.length_at : format.check_from) = static_cast<std::uint8_t>(number);
        return true;
    }
    if (key == "check-over") {
        if (value == "plain") {
            format.check_over = CheckOver::plain;
        } else if (value == "air") {
            format.check_over = CheckOver::air;
        } else {
            fail(parsed) << "check-over: plain (the bytes before whitening) or air (as sent, "
                            "after whitening)";
            return false;
        }
        return true;
    }
    if (key == "scrambler") {
        if (value == "chain") {
            format.scrambler = Scrambler::chain;
        } else if (value == "none") {
            format.scrambler = Scrambler::none;
        } else {
            fail(parsed) << "scrambler: chain or none";
            return false;
        }
        return true;
    }
    fail(parsed) << "unknown key '" << key.substr(0, 40) << "': the keys are " << KEYS;
    return false;
}

void unknown_name(ParsedFormat& parsed, std::string_view name)
{
    Writer out = fail(parsed);
    out << "unknown format '" << name.substr(0, 40) << "': a name (";
    for (std::size_t i = 0; i < NAMED_FORMATS.size(); ++i) {
        out << (i == 0 ? "" : ", ") << NAMED_FORMATS[i].name;
    }
    out << ") or key=value pairs, the keys " << KEYS;
}

// What one key takes of another, once every key is read.
bool keys_agree(ParsedFormat& parsed, const FrameFormat& format)
{
    if (format.length_at != 0 && format.length == LengthRule::fixed) {
        fail(parsed) << "length-at: takes a length byte, length=byte or byte+check";
        return false;
    }
    if (format.length_at != 0 && format.scrambler == Scrambler::chain) {
        fail(parsed) << "length-at: a length byte other than the first takes scrambler=none";
        return false;
    }
    if (!format.has_check && (format.check_from != 0 || format.check_over != CheckOver::plain)) {
        fail(parsed) << (format.check_from != 0 ? "check-from" : "check-over")
                     << ": takes a check sequence, not check=none";
        return false;
    }
    if (format.length == LengthRule::fixed && format.check_from >= format.fixed_bytes) {
        fail(parsed) << "check-from: " << std::size_t{format.check_from}
                     << " leaves nothing of the fixed length's " << std::size_t{format.fixed_bytes}
                     << " bytes to cover";
        return false;
    }
    return true;
}

// Writes `number`, 0 to 999, in decimal.
std::size_t write_decimal(std::uint32_t number, char* out)
{
    char digits[3] = {};
    std::size_t count = 0;
    for (std::uint32_t n = number; n != 0 || count == 0; n /= 10) {
        digits[count++] = static_cast<char>('0' + n % 10);
    }
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = digits[count - 1 - i];
    }
    return count;
}

// The bits of `field` as {N}HEX, the hex padded with zero bits to whole digits.
std::size_t write_bits(const FormatBits& field, char* out)
{
    std::size_t size = 0;
    out[size++] = '{';
    if (field.bits >= 10) {
        out[size++] = static_cast<char>('0' + field.bits / 10);
    }
    out[size++] = static_cast<char>('0' + field.bits % 10);
    out[size++] = '}';
    const unsigned digits = (field.bits + 3U) / 4U;
    // Left-aligned in the digits, as the first bit sent leads.
    const unsigned pad = 4U * digits - field.bits;
    const std::uint64_t padded = field.value << pad;  // 4 * digits <= 64 bits
    constexpr std::string_view HEX = "0123456789abcdef";
    for (unsigned d = 0; d < digits; ++d) {
        out[size++] = HEX[(padded >> (4U * (digits - 1U - d))) & 0xFU];
    }
    return size;
}

std::size_t write_hex(std::uint32_t value, unsigned digits, char* out)
{
    constexpr std::string_view HEX = "0123456789abcdef";
    for (unsigned d = 0; d < digits; ++d) {
        out[d] = HEX[(value >> (4U * (digits - 1U - d))) & 0xFU];
    }
    return digits;
}

}  // namespace

ParsedFormat parse_format(std::string_view text)
{
    ParsedFormat parsed;
    FrameFormat format = DEFAULT_FORMAT;
    // The keys given so far, one bit each in the order of KEYS.
    constexpr std::array<std::string_view, 10> NAMES = {
        "preamble", "sync",        "length",     "length-at",  "whitening",
        "check",    "check-order", "check-from", "check-over", "scrambler"};
    unsigned given = 0;
    bool first = true;
    if (trimmed(text).empty()) {
        fail(parsed) << "empty format: a name or key=value pairs, the keys " << KEYS;
        return parsed;
    }
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view item = trimmed(text.substr(0, comma));
        const std::size_t equals = item.find('=');
        if (equals == std::string_view::npos) {
            const NamedFormat* const named = first ? find_named(item) : nullptr;
            if (named == nullptr) {
                if (first || item.empty()) {
                    unknown_name(parsed, item);
                } else {
                    fail(parsed) << "'" << item.substr(0, 40)
                                 << "': key=value, or a format's name first; the keys are " << KEYS;
                }
                return parsed;
            }
            const ParsedFormat base = parse_format(named->text);
            format = base.format;
        } else {
            const std::string_view key = trimmed(item.substr(0, equals));
            const std::string_view value = trimmed(item.substr(equals + 1));
            const auto* const known = std::find(NAMES.begin(), NAMES.end(), key);
            if (known != NAMES.end()) {
                const unsigned bit = 1U << static_cast<unsigned>(known - NAMES.begin());
                if ((given & bit) != 0) {
                    fail(parsed) << key << ": given twice";
                    return parsed;
                }
                given |= bit;
            }
            if (!read_pair(parsed, key, value, format)) {
                return parsed;
            }
        }
        first = false;
        if (comma == std::string_view::npos) {
            break;
        }
        text.remove_prefix(comma + 1);
    }
    if (!keys_agree(parsed, format)) {
        return parsed;
    }
    parsed.format = format;
    parsed.ok = true;
    return parsed;
}

std::size_t write_format_text(const FrameFormat& format, std::span<char> text)
{
    if (text.size() < FORMAT_TEXT_CAPACITY) {
        return 0;
    }
    char* const out = text.data();
    std::size_t size = 0;
    const auto put = [&](std::string_view piece) {
        std::memcpy(out + size, piece.data(), piece.size());
        size += piece.size();
    };
    put("preamble=");
    size += write_bits(format.preamble, out + size);
    put(",sync=");
    size += write_bits(format.sync, out + size);
    put(",length=");
    if (format.length == LengthRule::byte) {
        put("byte");
    } else if (format.length == LengthRule::byte_and_check) {
        put("byte+check");
    } else {
        put("fixed:");
        size += write_decimal(format.fixed_bytes, out + size);
    }
    if (format.length_at != 0) {
        put(",length-at=");
        size += write_decimal(format.length_at, out + size);
    }
    put(",whitening=");
    put(format.whitening == Whitening::pn9         ? "pn9"
        : format.whitening == Whitening::pn9_ccitt ? "pn9-ccitt"
                                                   : "none");
    put(",check=");
    if (!format.has_check) {
        put("none");
    } else if (const CatalogueModel* const entry = find_crc_model_of(format.check);
               entry != nullptr) {
        put(entry->name);
    } else {
        const unsigned width = format.check.width;
        const unsigned digits = width / 4U;
        put(width == 8 ? "8" : width == 16 ? "16" : width == 24 ? "24" : "32");
        put(":");
        size += write_hex(format.check.poly, digits, out + size);
        put(":");
        size += write_hex(format.check.init, digits, out + size);
        put(":");
        size += write_hex(format.check.xorout, digits, out + size);
        if (format.check.reflected) {
            put(":reflected");
        }
    }
    if (format.check_order == CheckOrder::low_first) {
        put(",check-order=low-first");
    }
    if (format.check_from != 0) {
        put(",check-from=");
        size += write_decimal(format.check_from, out + size);
    }
    if (format.check_over == CheckOver::air) {
        put(",check-over=air");
    }
    put(",scrambler=");
    put(format.scrambler == Scrambler::chain ? "chain" : "none");
    return size;
}

}  // namespace radioframe
