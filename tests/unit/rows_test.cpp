/*
 * Checks the path of a line of bit rows: it is split into rows with their places, each row is read
 * into '0'/'1' characters, and a fault becomes a column and a message. The hint that names another
 * notation for a record is tested as well. The reading tests build their rows by hand, so they do
 * not depend on the splitter. Small comparable structs hold the results and print themselves when
 * a case fails.
 */
#include "radioframe/rows.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "radioframe/notation.hpp"

namespace rf = radioframe;

namespace {

// A row's place: its text and where it starts in the line.
struct Place {
    std::string text;
    std::size_t at;
    bool operator==(const Place&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Place& place)
{
    return out << '"' << place.text << "\"@" << place.at;
}

std::vector<Place> rows_of(std::string_view line)
{
    std::vector<rf::BitRow> rows(rf::rows_capacity(line.size()));
    const rf::SplitRows split = rf::split_rows(line, rows);
    EXPECT_FALSE(split.too_small);
    std::vector<Place> places;
    for (std::size_t i = 0; i < split.rows; ++i) {
        // Rows are numbered from 1, in the order they stand in the line.
        EXPECT_EQ(rows[i].row, i + 1);
        places.push_back({std::string(rows[i].text), rows[i].at});
    }
    return places;
}

TEST(rows_test, a_line_splits_at_slashes_and_where_a_brace_starts_a_row)
{
    // A blank behind a '/' belongs to the next row, so in the "both" case the third row starts at
    // 10, the blank, and not at its brace. A brace splits where a row stands before it, as at 5 in
    // "{8}ff{4}a", but not behind the plain x of "x{8}ff".
    const struct {
        const char* name;
        std::string line;
        std::vector<Place> rows;
    } cases[] = {
        {"one row", "{8}ff", {{"{8}ff", 0}}},
        {"apart by '/'", "{8}ff/{4}a", {{"{8}ff", 0}, {"{4}a", 6}}},
        {"back to back", "{8}ff{4}a", {{"{8}ff", 0}, {"{4}a", 5}}},
        {"both", "{8}ff{4}a/ {2}c", {{"{8}ff", 0}, {"{4}a", 5}, {" {2}c", 10}}},
        {"an empty line is one empty row", "", {{"", 0}}},
        {"a '/' at the end leaves an empty row", "{8}ff/", {{"{8}ff", 0}, {"", 6}}},
        {"text in front of a brace stays with it", "x{8}ff", {{"x{8}ff", 0}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rows_of(c.line), c.rows) << c.name;
    }
}

TEST(rows_test, a_span_too_small_gets_the_count_and_nothing_written)
{
    std::vector<rf::BitRow> rows(1);
    // A mark that a written row would replace, since the first row's number is 1. It shows that
    // not even the one row that fits is stored, while the count still covers all three.
    rows[0].row = 99;
    const rf::SplitRows split = rf::split_rows("{8}ff/{4}a/{4}b", rows);
    EXPECT_TRUE(split.too_small);
    EXPECT_EQ(split.rows, 3U);
    EXPECT_EQ(rows[0].row, 99U);
}

// What a row reads as: its bits, or its fault's column and message.
struct Read {
    std::string bits;
    // Stays 0 for a row that reads well. A fault's column counts from 1 in the whole line, so one
    // at the very start of a row placed at index 3 gives 4.
    std::size_t column = 0;
    std::string message;
    bool operator==(const Read&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Read& read)
{
    return out << '"' << read.bits << "\" column " << read.column << " '" << read.message << "'";
}

// Reads the row and, only if that fails, asks for the message, handing on the failed result
// because the message is built from it.
Read read(const rf::BitRow& row)
{
    std::string bits(rf::row_bits_capacity(row), '\0');
    const rf::RowBits parsed = rf::row_to_bit_text(row, bits);
    if (parsed.error == rf::RowError::none) {
        return {bits.substr(0, parsed.size), 0, ""};
    }
    std::string message(rf::row_message_capacity(row), '\0');
    message.resize(rf::write_row_message(row, parsed, message));
    return {"", parsed.column, message};
}

rf::BitRow row(std::string_view text, std::size_t at = 0)
{
    rf::BitRow made;
    made.row = 1;
    made.text = text;
    made.at = at;
    return made;
}

// For text in the form of a bit buffer, where the bits behind ':' must repeat those of the hex
// digits.
rf::BitRow echo_row(std::string_view text)
{
    rf::BitRow made = row(text);
    made.echo = true;
    return made;
}

// The hex carries no {N} here; the count comes from length, and -1 is a row that gave none. The
// place is fixed at 20, so the faults in the table below are expected at column 21.
rf::BitRow json_row(std::string_view hex, long long length)
{
    rf::BitRow made = row(hex, 20);
    made.length = length;
    return made;
}

TEST(rows_test, a_row_reads_as_its_first_n_bits_or_names_its_fault)
{
    // The text itself would read well, so this case proves that a broken line's message wins over
    // the row's content.
    rf::BitRow broken = row("{8}ff", 7);
    broken.broken = "rtl_433's JSON line does not parse";
    // Columns add the row's place, the index within the row and 1: in {8}fg at place 10 the g has
    // index 4, which gives 15. A short row is blamed on its count, and a differing echo on its
    // ':', which has index 7 in "{8} ff : 11111110" and so gives column 8.
    const struct {
        const char* name;
        rf::BitRow row;
        Read expected;
    } cases[] = {
        {"bits", row("{8}a5"), {"10100101", 0, ""}},
        {"the first N bits only", row("{5}ff"), {"11111", 0, ""}},
        {"blanks inside the braces and 0x", row(" { 8 } 0x96"), {"10010110", 0, ""}},
        {"no brace", row("8}ff", 3), {"", 4, "a bit row starts with {N}, N its number of bits"}},
        {"too few digits", row("{12}ff", 3), {"", 5, "fewer hex digits than the bit row's count"}},
        {"a bad digit, quoted, its column in the line",
         row("{8}fg", 10),
         {"", 15, "not a hex digit 'g'"}},
        {"a bit buffer's echo", echo_row("{8} ff : 1111 1111"), {"11111111", 0, ""}},
        {"an echo that differs",
         echo_row("{8} ff : 11111110"),
         {"", 8, "the bits after ':' are not the row's bits"}},
        {"an echo too long",
         echo_row("{4} f : 11111"),
         {"", 7, "the bits after ':' are not the row's bits"}},
        {"JSON's len", json_row("ff", 6), {"111111", 0, ""}},
        {"JSON's len over the hex",
         json_row("ff", 9),
         {"", 21, "fewer hex digits than the bit row's count"}},
        {"JSON without a len",
         json_row("ff", -1),
         {"", 21, "a row of rtl_433's JSON needs a \"len\" that is a whole number"}},
        {"a broken line", broken, {"", 8, "rtl_433's JSON line does not parse"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read(c.row), c.expected) << c.name;
    }
}

TEST(rows_test, buffers_too_small_get_their_error_and_nothing_written)
{
    const rf::BitRow r = row("{8}ff");
    // One character short of the stated capacity, filled with 'x' so that any partial write would
    // be seen.
    std::string bits(rf::row_bits_capacity(r) - 1, 'x');
    const rf::RowBits parsed = rf::row_to_bit_text(r, bits);
    EXPECT_EQ(parsed.error, rf::RowError::buffer_too_small);
    EXPECT_EQ(parsed.size, 0U);
    EXPECT_EQ(bits, std::string(bits.size(), 'x'));

    const rf::BitRow bad = row("{8}fg");
    // This buffer has its full size, so that the fault is the bad digit and not the lack of room.
    // Only the message buffer below is one short.
    std::string full(rf::row_bits_capacity(bad), '\0');
    const rf::RowBits fault = rf::row_to_bit_text(bad, full);
    std::string message(rf::row_message_capacity(bad) - 1, 'x');
    EXPECT_EQ(rf::write_row_message(bad, fault, message), 0U);
    EXPECT_EQ(message, std::string(message.size(), 'x'));
}

// An empty result means that no other notation is suggested. Both buffers are sized from the
// record, as the hint needs room to try its rows.
std::string hint(rf::Notation from, std::string_view record)
{
    std::string bits(rf::parsed_bits_capacity(record.size()), '\0');
    std::vector<rf::BitRow> rows(rf::notation_rows_capacity(record));
    const rf::NotationHint found = rf::notation_hint(from, record, bits, rows);
    EXPECT_FALSE(found.too_small);
    return std::string(found.text);
}

TEST(rows_test, the_hint_names_the_first_notation_that_every_row_reads_in)
{
    const std::string rtl433 = " (this reads as rtl_433's output: try --from rtl433)";
    const std::string rows = " (this reads as bit rows: try --from rows)";
    const std::string hex = " (this reads as hex: try --from hex)";
    // One faulty row is enough to withhold the hint: in "{8}ff/{4}" the second row asks for four
    // bits and has no digits. The notation already in use is not suggested either, so the codes
    // line read as rtl433 gets nothing.
    const struct {
        rf::Notation from;
        std::string record;
        std::string expected;
    } cases[] = {
        {rf::Notation::bits, "{8}ff/{4}a", rows},
        {rf::Notation::bits, "a5", hex},
        {rf::Notation::bits, "codes : {8}ff", rtl433},
        {rf::Notation::rtl433, "codes : {8}ff", ""},
        {rf::Notation::rows, "a5", hex},
        {rf::Notation::hex, "{8}ff", rows},
        {rf::Notation::rows, "{8}ff/{4}", ""},
        {rf::Notation::hex, "0101", ""},
        {rf::Notation::other, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hint(c.from, c.record), c.expected) << c.record;
    }
}

TEST(rows_test, the_hint_with_buffers_too_small_is_empty_and_says_so)
{
    const std::string_view record = "codes : {8}ff, {8}aa";
    std::string bits(rf::parsed_bits_capacity(record.size()), '\0');
    std::vector<rf::BitRow> rows(rf::notation_rows_capacity(record));
    // Pins the capacity to the record's two rows, so that the span of one row below is known to be
    // too short.
    ASSERT_EQ(rows.size(), 2U);
    const rf::NotationHint short_rows =
        rf::notation_hint(rf::Notation::bits, record, bits, std::span(rows).first(1));
    EXPECT_TRUE(short_rows.too_small);
    EXPECT_TRUE(short_rows.text.empty());
    // Now the rows have their full size and only the bits are one short, so each buffer's check is
    // tested on its own.
    const rf::NotationHint short_bits =
        rf::notation_hint(rf::Notation::bits, record, std::span(bits).first(bits.size() - 1), rows);
    EXPECT_TRUE(short_bits.too_small);
}

}  // namespace
