#include "radioframe/found.hpp"

#include "found_forms.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <numeric>

namespace radioframe {
namespace {

// Room for a place's line and row numbers, so that rows line up while they stay short.
constexpr std::size_t LINE_DIGITS = 4;
constexpr std::size_t ROW_DIGITS = 2;
// Room for an offset, and for the longest verdict.
constexpr std::size_t OFFSET_DIGITS = 8;
constexpr std::size_t VERDICT_WIDTH = 9;
// The colours of the verdicts on a terminal.
constexpr std::string_view GREEN = "\x1b[32m";
constexpr std::string_view RED = "\x1b[1;31m";
constexpr std::string_view YELLOW = "\x1b[33m";
constexpr std::string_view PLAIN = "\x1b[0m";

constexpr std::string_view HEX = "0123456789abcdef";

// The text being written; found_text_capacity has made sure it holds all.
// Numbers and hex are written by the plain form (a digit at a time) or from
// tables (two digits at a time).
struct Out {
    char* at;
    bool tables = true;
};

// The two decimal digits of 0 to 99, and the two hex digits of every byte.
constexpr std::array<char, 200> DECIMAL_PAIRS = [] {
    std::array<char, 200> table{};
    for (std::size_t i = 0; i < 100; ++i) {
        table[2 * i] = static_cast<char>('0' + i / 10);
        table[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return table;
}();
constexpr std::array<char, 512> HEX_PAIRS = [] {
    std::array<char, 512> table{};
    for (std::size_t i = 0; i < 256; ++i) {
        table[2 * i] = "0123456789abcdef"[i >> 4];
        table[2 * i + 1] = "0123456789abcdef"[i & 15];
    }
    return table;
}();

void put(Out& out, char c) { *out.at++ = c; }

void write(Out& out, std::string_view text)
{
    std::memcpy(out.at, text.data(), text.size());
    out.at += text.size();
}

void spaces(Out& out, std::size_t count)
{
    for (; count > 0; --count) {
        *out.at++ = ' ';
    }
}

// The number of decimal digits of `value`.
std::size_t decimal_size(std::uint64_t value)
{
    std::size_t size = 1;
    for (; value >= 100; value /= 100) {
        size += 2;
    }
    return value >= 10 ? size + 1 : size;
}

// The `size` decimal digits of `value`, two at a time from the last.
void decimal_from_table(Out& out, std::uint64_t value, std::size_t size)
{
    char* at = out.at + size;
    out.at = at;
    while (value >= 100) {
        at -= 2;
        std::memcpy(at, &DECIMAL_PAIRS[2 * static_cast<std::size_t>(value % 100)], 2);
        value /= 100;
    }
    if (value >= 10) {
        std::memcpy(at - 2, &DECIMAL_PAIRS[2 * static_cast<std::size_t>(value)], 2);
    } else {
        at[-1] = static_cast<char>('0' + value);
    }
}

// `number` in decimal, with spaces after it (`left`) or before it to fill `width`.
void number(Out& out, std::uint64_t value, std::size_t width = 0, bool left = false)
{
    if (out.tables) {
        const std::size_t size = decimal_size(value);
        const std::size_t pad = width > size ? width - size : 0;
        if (!left) {
            spaces(out, pad);
        }
        decimal_from_table(out, value, size);
        if (left) {
            spaces(out, pad);
        }
        return;
    }
    std::array<char, 20> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    const auto size = static_cast<std::size_t>(result.ptr - digits.data());
    const std::size_t pad = width > size ? width - size : 0;
    if (!left) {
        spaces(out, pad);
    }
    write(out, {digits.data(), size});
    if (left) {
        spaces(out, pad);
    }
}

void hex(Out& out, std::span<const std::uint8_t> bytes)
{
    if (out.tables) {
        for (const std::uint8_t byte : bytes) {
            std::memcpy(out.at, &HEX_PAIRS[2 * std::size_t{byte}], 2);
            out.at += 2;
        }
        return;
    }
    for (const std::uint8_t byte : bytes) {
        put(out, HEX[byte >> 4]);
        put(out, HEX[byte & 0x0F]);
    }
}

// The low `bytes` bytes of a check value in hex, high byte first.
void check_value(Out& out, std::uint32_t value, std::size_t bytes)
{
    bytes = std::min<std::size_t>(bytes, 4);
    for (std::size_t i = 0; i < bytes; ++i) {
        const auto byte = static_cast<std::uint8_t>(value >> (8 * (bytes - 1 - i)));
        hex(out, std::span(&byte, 1));
    }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_hex_digit(char c)
{
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whether `text` is a number as JSON writes one.
bool is_json_number(std::string_view text)
{
    std::size_t i = text.substr(0, 1) == "-" ? 1 : 0;
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < text.size() && is_digit(text[i])) {
            ++i;
        }
        return i > from;
    };
    if (i < text.size() && text[i] == '0') {
        ++i;
    } else if (!digits()) {
        return false;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (!digits()) {
            return false;
        }
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        if (!digits()) {
            return false;
        }
    }
    return i == text.size();
}

// Whether a '\\' at `i` of `text` starts one of JSON's escapes.
bool is_json_escape(std::string_view text, std::size_t i)
{
    const char next = text[i + 1];
    const bool unicode = next == 'u' && i + 5 < text.size() && is_hex_digit(text[i + 2]) &&
                         is_hex_digit(text[i + 3]) && is_hex_digit(text[i + 4]) &&
                         is_hex_digit(text[i + 5]);
    return unicode || std::string_view("\"\\/bfnrt").find(next) != std::string_view::npos;
}

// A string's content as rtl_433 wrote it, as a JSON string: its escapes
// kept where they are JSON's, everything else escaped.
void json_content(Out& out, std::string_view text)
{
    put(out, '"');
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' && i + 1 < text.size() && is_json_escape(text, i)) {
            put(out, c);
            put(out, text[++i]);
        } else if (c == '"' || c == '\\') {
            put(out, '\\');
            put(out, c);
        } else if (byte < 0x20 || byte == 0x7F) {
            write(out, "\\u00");
            put(out, HEX[byte >> 4]);
            put(out, HEX[byte & 15]);
        } else {
            put(out, c);
        }
    }
    put(out, '"');
}

// Calls `write(name, value)` for each of rtl_433's time and levels that
// came with the frame, in rtl_433's order.
template <typename Write>
void each_level(const FoundPlace& place, Write write)
{
    if (place.levels == nullptr) {
        return;
    }
    for (std::size_t i = 0; i < RTL433_LEVELS; ++i) {
        const Rtl433Value& value = (*place.levels)[i];
        if (value.present) {
            write(rtl433_level_name(static_cast<Rtl433Level>(i)), value);
        }
    }
}

// rtl_433's time and levels, in a row: "  time @0.5s  rssi -4.4", control
// characters shown as '?'.
void levels_text(Out& out, const FoundPlace& place)
{
    each_level(place, [&](std::string_view name, const Rtl433Value& value) {
        write(out, "  ");
        write(out, name);
        put(out, ' ');
        for (const char c : value.text) {
            const auto byte = static_cast<unsigned char>(c);
            put(out, byte < 0x20 || byte == 0x7F ? '?' : c);
        }
    });
}

// rtl_433's time and levels, as members of an object under rtl_433's names.
void levels_json(Out& out, const FoundPlace& place)
{
    each_level(place, [&](std::string_view name, const Rtl433Value& value) {
        write(out, ",\"");
        write(out, name);
        write(out, "\":");
        if (!value.quoted && is_json_number(value.text)) {
            write(out, value.text);
        } else {
            json_content(out, value.text);
        }
    });
}

// FILE:LINE(:ROW), padded as a whole.
void row_place(Out& out, const FoundPlace& place)
{
    const char* const before = out.at;
    std::size_t width = place.file.size();
    write(out, place.file);
    if (place.line > 0) {
        put(out, ':');
        number(out, place.line);
        width += 1 + LINE_DIGITS;
    }
    if (place.row > 0) {
        put(out, ':');
        number(out, place.row);
        width += 1 + ROW_DIGITS;
    }
    const auto written = static_cast<std::size_t>(out.at - before);
    spaces(out, width - std::min(width, written));
}

// "check RRRR computed CCCC", dashes for what was not received.
void row_check(Out& out, const ScannedFrame& frame, std::size_t check)
{
    write(out, "  check ");
    if (frame.has_check) {
        check_value(out, frame.check_received, check);
        write(out, " computed ");
        check_value(out, frame.check_computed, check);
        return;
    }
    const std::string_view dashes = "--------";
    const std::string_view none =
        check == 0 ? "-" : dashes.substr(0, 2 * std::min<std::size_t>(check, 4));
    write(out, none);
    write(out, " computed ");
    write(out, none);
}

void row_verdict(Out& out, const ScannedFrame& frame, bool colour)
{
    const std::string_view verdict = frame.truncated ? "truncated" : frame.valid ? "ok" : "BAD";
    write(out, "  ");
    if (colour) {
        write(out, frame.truncated ? YELLOW : frame.valid ? GREEN : RED);
    }
    write(out, verdict);
    if (colour) {
        write(out, PLAIN);
    }
    spaces(out, VERDICT_WIDTH - verdict.size());
}

// Each member's name as the object writes it, ,"name": in a slot of its
// own, made from the key list at compile time (a longer key fails to compile).
struct MemberText {
    std::array<char, 24> text{};
    std::size_t size = 0;
};

constexpr std::array<MemberText, FOUND_KEYS> MEMBER_TEXTS = [] {
    std::array<MemberText, FOUND_KEYS> texts{};
    for (std::size_t k = 0; k < FOUND_KEYS; ++k) {
        MemberText& slot = texts[k];
        slot.text[slot.size++] = ',';
        slot.text[slot.size++] = '"';
        for (const char c : FOUND_JSON_KEYS[k]) {
            slot.text[slot.size++] = c;
        }
        slot.text[slot.size++] = '"';
        slot.text[slot.size++] = ':';
    }
    return texts;
}();

// The name of a member of a found frame's object, ,"name": (with no comma
// for the first).
void member(Out& out, FoundKey key, bool first = false)
{
    const MemberText& slot = MEMBER_TEXTS[static_cast<std::size_t>(key)];
    const std::size_t skip = first ? 1 : 0;
    write(out, {slot.text.data() + skip, slot.size - skip});
}

// Bytes as a JSON string of lowercase hex.
void hex_string(Out& out, std::span<const std::uint8_t> bytes)
{
    put(out, '"');
    hex(out, bytes);
    put(out, '"');
}

// A check sequence's member: a string of hex, or null for a frame with none.
void check_member(Out& out, FoundKey key, const ScannedFrame& frame, std::uint32_t value,
                  const FoundStyle& style)
{
    member(out, key);
    if (frame.has_check) {
        put(out, '"');
        check_value(out, value, style.check_bytes);
        put(out, '"');
    } else {
        write(out, "null");
    }
}

}  // namespace

std::size_t found_text_capacity(const ScannedFrame& frame, const FoundPlace& place)
{
    // The fixed text and the numbers of either form, with room to spare.
    constexpr std::size_t FIXED = 512;
    std::size_t size = FIXED + place.file.size() + place.file_json.size() +
                       2 * (frame.payload.size() + frame.frame.size());
    if (place.levels != nullptr) {
        // Each ,"name": and its text, each character escaped as \u00XX at the most.
        size = std::accumulate(place.levels->begin(), place.levels->end(), size,
                               [](std::size_t sum, const Rtl433Value& value) {
                                   return sum + 18 + 6 * value.text.size();
                               });
    }
    return size;
}

std::size_t forms::found_row(const ScannedFrame& frame, const FoundPlace& place,
                             const FoundStyle& style, std::span<char> text, bool tables)
{
    if (text.size() < found_text_capacity(frame, place)) {
        return 0;
    }
    Out out{text.data(), tables};
    row_place(out, place);
    write(out, "  at ");
    number(out, frame.offset, OFFSET_DIGITS, true);
    write(out, "  preamble ");
    number(out, static_cast<std::uint64_t>(frame.preamble_bits), 2, true);
    write(out, "  sync errors ");
    number(out, static_cast<std::uint64_t>(frame.sync_errors));
    write(out, "  ");
    number(out, static_cast<std::uint64_t>(frame.bytes), 3);
    write(out, " bytes  length ");
    if (frame.length_byte >= 0) {
        const auto length = static_cast<std::uint8_t>(frame.length_byte);
        hex(out, std::span(&length, 1));
    } else {
        write(out, "--");
    }
    row_check(out, frame, style.check_bytes);
    row_verdict(out, frame, style.colour);
    write(out, "  payload ");
    if (frame.payload.empty()) {
        write(out, "-");
    }
    hex(out, frame.payload);
    levels_text(out, place);
    return static_cast<std::size_t>(out.at - text.data());
}

std::size_t forms::found_json(const ScannedFrame& frame, const FoundPlace& place,
                              const FoundStyle& style, std::span<char> text, bool tables)
{
    if (text.size() < found_text_capacity(frame, place)) {
        return 0;
    }
    Out out{text.data(), tables};
    put(out, '{');
    member(out, FoundKey::file, true);
    write(out, place.file_json);
    member(out, FoundKey::line);
    if (place.line > 0) {
        number(out, place.line);
    } else {
        write(out, "null");
    }
    if (place.row > 0) {
        member(out, FoundKey::row);
        number(out, place.row);
    }
    member(out, FoundKey::offset);
    number(out, frame.offset);
    member(out, FoundKey::preamble_bits);
    number(out, static_cast<std::uint64_t>(frame.preamble_bits));
    member(out, FoundKey::sync_errors);
    number(out, static_cast<std::uint64_t>(frame.sync_errors));
    member(out, FoundKey::bytes);
    number(out, static_cast<std::uint64_t>(frame.bytes));
    member(out, FoundKey::length_byte);
    if (frame.length_byte >= 0) {
        number(out, static_cast<std::uint64_t>(frame.length_byte));
    } else {
        write(out, "null");
    }
    member(out, FoundKey::payload);
    hex_string(out, frame.payload);
    check_member(out, FoundKey::check_received, frame, frame.check_received, style);
    check_member(out, FoundKey::check_computed, frame, frame.check_computed, style);
    member(out, FoundKey::valid);
    write(out, frame.valid ? "true" : "false");
    member(out, FoundKey::truncated);
    write(out, frame.truncated ? "true" : "false");
    member(out, FoundKey::frame);
    hex_string(out, frame.frame);
    levels_json(out, place);
    write(out, "}");
    return static_cast<std::size_t>(out.at - text.data());
}

std::size_t write_found_row(const ScannedFrame& frame, const FoundPlace& place,
                            const FoundStyle& style, std::span<char> text)
{
    return forms::found_row(frame, place, style, text, true);
}

std::size_t write_found_json(const ScannedFrame& frame, const FoundPlace& place,
                             const FoundStyle& style, std::span<char> text)
{
    return forms::found_json(frame, place, style, text, true);
}

}  // namespace radioframe
