// rowtext.cpp -- the rows of a line and their messages, by the library's one
// reading of rows, and the notation a record reads as.
#include "rows.hpp"

#include <array>
#include <memory>

#include "radioframe/hextext.hpp"
#include "radioframe/notation.hpp"
#include "radioframe/rtl433.hpp"

namespace rf = radioframe;

namespace cli {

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

std::string_view notation_hint(Source from, std::string_view record)
{
    const rf::Notation read_as = from == Source::bits     ? rf::Notation::bits
                                 : from == Source::hex    ? rf::Notation::hex
                                 : from == Source::rows   ? rf::Notation::rows
                                 : from == Source::rtl433 ? rf::Notation::rtl433
                                                          : rf::Notation::other;
    // The bits are only looked at, so their buffer is left as it comes.
    const std::size_t capacity = rf::parsed_bits_capacity(record.size());
    const std::unique_ptr<char[]> bits(new char[capacity]);
    std::vector<rf::BitRow> rows(rf::notation_rows_capacity(record));
    return rf::notation_hint(read_as, record, {bits.get(), capacity}, rows).text;
}

RowBits read_row(const LineRow& row, std::span<char> bits)
{
    const rf::RowBits parsed = rf::row_to_bit_text(row, bits);
    if (parsed.error == rf::RowError::none) {
        return {parsed.size, {}, 0};
    }
    std::string message(rf::row_message_capacity(row), '\0');
    message.resize(rf::write_row_message(row, parsed, message));
    return {0, std::move(message), parsed.column};
}

void split_rows(std::string_view line, std::vector<LineRow>& rows)
{
    rows.clear();
    rf::RowCursor cursor;
    for (LineRow row; rf::next_row(line, cursor, row);) {
        rows.push_back(row);
    }
}

}  // namespace cli
