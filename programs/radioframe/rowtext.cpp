// rowtext.cpp -- the rows of a line and their bits: split at '/', "{N}HEX" read
// with its blanks, "0x" and rtl_433's echoed bits, and the notation a record
// reads as. It needs nothing of the command line but rows.hpp, so that the
// workbench reads rows and gives the same hints with it too.
#include "rows.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

#include "radioframe/hextext.hpp"
#include "radioframe/rtl433.hpp"

namespace rf = radioframe;

namespace cli {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The index of the first character at or after `from` in `text` that is no blank.
std::size_t skip_blanks(std::string_view text, std::size_t from)
{
    while (from < text.size() && is_blank(text[from])) {
        ++from;
    }
    return from;
}

RowBits fault(std::string message, std::size_t index) { return {0, std::move(message), index + 1}; }

}  // namespace

std::string parse_message(rf::ParseError error, std::string_view record, std::size_t at)
{
    std::array<char, rf::PARSE_MESSAGE_CAPACITY> text{};
    return {text.data(), rf::write_parse_message(error, record, at, text)};
}

std::string colon_number(std::size_t number)
{
    std::string text = ":";
    text += std::to_string(number);
    return text;
}

std::string row_name(std::size_t row)
{
    std::string text = ": row ";
    text += std::to_string(row);
    return text;
}

std::string quoted(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '\'' && c != '\\') {
        return std::string{'\'', c, '\''};
    }
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "'\\x%02x'", static_cast<unsigned>(byte));
    return text.data();
}

LineRow line_row(const rf::Rtl433Row& row)
{
    LineRow added;
    added.row = row.row;
    added.text = row.text;
    added.at = row.at;
    added.echo = row.echo;
    added.json_length = row.length;
    added.broken = row.broken;
    return added;
}

std::string_view notation_hint(Source from, std::string_view record)
{
    std::vector<LineRow> rows;
    std::vector<char> bits;
    const auto all_parse = [&] {
        for (const LineRow& row : rows) {
            bits.resize(row_bits_capacity(row));
            if (!row_to_bit_text(row, bits).message.empty()) {
                return false;
            }
        }
        return !rows.empty();
    };
    if (from != Source::rtl433) {
        // Room for the rows the line holds, not for all it could hold.
        rf::Rtl433Reader reader;
        std::vector<rf::Rtl433Row> read(16);
        rf::Rtl433Line line = rf::rtl433_read_line(reader, record, read);
        if (line.too_small) {
            read.resize(line.rows);
            line = rf::rtl433_read_line(reader, record, read);
        }
        rows.clear();
        for (std::size_t i = 0; i < line.rows; ++i) {
            rows.push_back(line_row(read[i]));
        }
        if (all_parse()) {
            return " (this reads as rtl_433's output: try --from rtl433)";
        }
    }
    if (from != Source::rows) {
        split_rows(record, rows);
        if (all_parse()) {
            return " (this reads as bit rows: try --from rows)";
        }
    }
    if (from != Source::hex) {
        // Hex, and not only the bits 0 and 1. The bits are only counted, so
        // their buffer is left as it comes rather than filled first.
        const std::size_t capacity = rf::parsed_bits_capacity(record.size());
        const std::unique_ptr<char[]> hex_bits(new char[capacity]);
        const rf::ParsedBits parsed = rf::hex_to_bits(record, {hex_bits.get(), capacity});
        const bool only_bits = record.find_first_not_of("01 \t") == std::string_view::npos;
        if (parsed.error == rf::ParseError::none && parsed.size > 0 && !only_bits) {
            return " (this reads as hex: try --from hex)";
        }
    }
    return {};
}

std::size_t row_bits_capacity(const LineRow& row)
{
    return rf::parsed_bits_capacity(row.text.size());
}

RowBits row_to_bit_text(const LineRow& row, std::span<char> bits)
{
    if (!row.broken.empty()) {
        return fault(std::string(row.broken), row.at);
    }
    const std::string_view text = row.text;
    std::size_t count = 0;
    std::size_t count_at = 0;  // index in `text` of the count, for a row too short
    std::size_t hex_from = 0;
    if (row.json_length != -2) {
        if (row.json_length < 0) {
            return fault("a row of rtl_433's JSON needs a \"len\" that is a whole number", row.at);
        }
        count = static_cast<std::size_t>(row.json_length);
    } else {
        // "{N}", blanks allowed inside the braces.
        std::size_t i = skip_blanks(text, 0);
        if (i == text.size() || text[i] != '{') {
            return fault(std::string(rf::parse_error_message(rf::ParseError::bad_row_count)),
                         row.at + i);
        }
        i = skip_blanks(text, i + 1);
        count_at = i;
        const std::size_t first = i;
        for (; i < text.size() && is_digit(text[i]); ++i) {
            // No row holds more bits than 4 per character of its text.
            count = 10 * count + static_cast<std::size_t>(text[i] - '0');
            if (count > bits.size()) {
                return fault(std::string(rf::parse_error_message(rf::ParseError::row_too_short)),
                             row.at + count_at);
            }
        }
        const std::size_t last = skip_blanks(text, i);
        if (i == first || last == text.size() || text[last] != '}') {
            return fault(std::string(rf::parse_error_message(rf::ParseError::bad_row_count)),
                         row.at + last);
        }
        hex_from = last + 1;
    }

    // The hex, up to the ':' in front of the echoed bits.
    std::string_view hex = text.substr(hex_from);
    std::string_view echo;
    if (row.echo) {
        const std::size_t colon = hex.find(':');
        if (colon != std::string_view::npos) {
            echo = hex.substr(colon + 1);
            hex = hex.substr(0, colon);
        }
    }
    const rf::ParsedBits parsed = rf::hex_to_bits(hex, bits);
    if (parsed.error != rf::ParseError::none) {
        return fault(parse_message(parsed.error, hex, parsed.at), row.at + hex_from + parsed.at);
    }
    if (parsed.size < count) {
        return fault(std::string(rf::parse_error_message(rf::ParseError::row_too_short)),
                     row.at + count_at);
    }
    if (!echo.empty()) {
        // The bits behind the colon must repeat the first N bits of the hex.
        std::size_t matched = 0;
        bool same = true;
        for (const char c : echo) {
            if (is_blank(c)) {
                continue;
            }
            same = same && matched < count && c == bits[matched];
            ++matched;
        }
        if (!same || matched != count) {
            return fault("the bits after ':' are not the row's bits",
                         row.at + hex_from + hex.size());
        }
    }
    return {count, {}, 0};
}

void add_row(std::vector<LineRow>& rows, std::size_t row, std::string_view text, std::size_t at)
{
    LineRow added;
    added.row = row;
    added.text = text;
    added.at = at;
    rows.push_back(added);
}

void split_rows(std::string_view line, std::vector<LineRow>& rows)
{
    rows.clear();
    // The first '/' and the first '{' at or after `from`, and the first '{'
    // after that one: each searched for again only once the rows have passed
    // it, so that the line is read once however many rows it holds.
    constexpr std::size_t none = std::string_view::npos;
    std::size_t slash = line.find('/');
    std::size_t brace = line.find('{');
    std::size_t next_brace = brace == none ? none : line.find('{', brace + 1);
    std::size_t from = 0;
    for (std::size_t row = 1;; ++row) {
        if (slash != none && slash < from) {
            slash = line.find('/', from);
        }
        if (brace != none && brace < from) {
            brace = next_brace != none && next_brace >= from ? next_brace : line.find('{', from);
            next_brace = brace == none ? none : line.find('{', brace + 1);
        }
        // A row ends at a '/', or where the next '{' starts another, as
        // rtl_433 -y reads rows written back to back.
        const std::size_t end = std::min({slash, next_brace, line.size()});
        add_row(rows, row, line.substr(from, end - from), from);
        if (end == line.size()) {
            return;
        }
        from = end == slash ? end + 1 : end;
    }
}

}  // namespace cli
