/*
 * Checks the reader that takes rtl_433's output line by line and gives the bit rows that count.
 * The reader keeps state between lines: whether decoded rows have come, which bit buffers stand in
 * for decoded rows still to come, and the CSV header in force. The order of the lines is therefore
 * part of each case. Further tests cover the level values, JSON cut short, and spans too small,
 * which must leave that state as it was.
 */
#include "radioframe/rtl433.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rf = radioframe;

namespace {

// The rows of each line read in turn by one reader, as "ROW:TEXT" each.
std::vector<std::vector<std::string>> read_lines(const std::vector<std::string>& lines)
{
    // One reader for all the lines, since a new one for each would forget the bit buffers and the
    // header, and echoes would count again.
    rf::Rtl433Reader reader;
    std::vector<std::vector<std::string>> result;
    for (const std::string& line : lines) {
        std::vector<rf::Rtl433Row> rows(rf::rtl433_rows_capacity(line.size()));
        const rf::Rtl433Line read = rf::rtl433_read_line(reader, line, rows);
        EXPECT_FALSE(read.too_small) << line;
        std::vector<std::string> texts;
        for (std::size_t i = 0; i < read.rows; ++i) {
            const rf::Rtl433Row& row = rows[i];
            // A broken row is reduced to one word, so the tables need not repeat its message.
            texts.push_back(std::to_string(row.row) + ":" +
                            (row.broken.empty() ? std::string(row.text) : "broken"));
        }
        result.push_back(texts);
    }
    return result;
}

// The same twelve bits stand under both "rows" and "codes", yet the cases expect a single row from
// this line, 1:a5a.
const std::string JSON_A =
    R"({"time" : "@1s", "rows" : [{"len" : 12, "data" : "a5a"}], "codes" : ["{12}a5a"]})";
// The row of JSON_A as a bit buffer: a5a filled up to whole bytes as a5 a0, then its twelve bits
// spelled out. The reader has to see the two as equal although their texts differ.
const std::string BUFFER_A = "[00] {12} a5 a0       : 10100101 1010";
// BUFFER_A read as a row.
const std::string ROW_A = "1:{12} a5 a0       : 10100101 1010";
const std::string HEADING = "radioframe: bitbuffer:: Number of rows: 1 ";

TEST(rtl433_test, each_transmission_counts_once_beside_its_echoes)
{
    using Lines = std::vector<std::vector<std::string>>;
    const struct {
        const char* what;
        std::vector<std::string> lines;
        // One list for each input line, in the same order; an empty list is a line that adds
        // nothing to the count.
        Lines rows;
    } cases[] = {
        {"the bit buffer first stands in for the decoded rows, the echo after adds none",
         {HEADING, BUFFER_A, JSON_A, "bitbuffer:: Number of rows: 1", BUFFER_A},
         {{}, {ROW_A}, {}, {}, {}}},
        {"the decoded rows first: no bit buffer counts after them",
         {JSON_A, HEADING, BUFFER_A, "[00] {8} ff"},
         {{"1:a5a"}, {}, {}, {}}},
        {"repeats that a device sent count each time",
         {JSON_A, JSON_A, "codes     : {12}a5a, {12}a5a"},
         {{"1:a5a"}, {"1:a5a"}, {"1: {12}a5a", "2: {12}a5a"}}},
        {"a stand-in matches its row in every form: text, CSV",
         {BUFFER_A, "codes     : {12}a5a", BUFFER_A, "time,codes", "@2s,{12}a5a"},
         {{ROW_A}, {}, {}, {}, {"1:{12}a5a"}}},
        {"a bit buffer printed again right behind itself counts once",
         {HEADING, BUFFER_A, "pulse_slicer_pcm(): General purpose decoder", HEADING, BUFFER_A},
         {{}, {ROW_A}, {}, {}, {}}},
        {"a new package between: the same bits are a transmission again",
         {BUFFER_A, "Detected FSK package\t@0.5s", BUFFER_A},
         {{ROW_A}, {}, {ROW_A}}},
        {"a line that is no JSON is no decoded output: bit buffers still count",
         {"{ banner", BUFFER_A, JSON_A},
         {{"1:broken"}, {ROW_A}, {}}},
        {"a bit buffer whose bits do not repeat its hex stands in for nothing",
         {"[00] {12} a5 a0       : 10100101 1011", JSON_A},
         {{"1:{12} a5 a0       : 10100101 1011"}, {"1:a5a"}}},
        {"the last digit's bits past the count are no part of the row",
         {"[00] {10} a5 40", R"({"rows" : [{"len" : 10, "data" : "a54"}]})",
          R"({"rows" : [{"len" : 10, "data" : "a58"}]})"},
         {{"1:{10} a5 40"}, {}, {"1:a58"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_lines(c.lines), c.rows) << c.what;
    }
}

TEST(rtl433_test, csv_is_read_under_its_header)
{
    const std::string header = "time,msg,codes,mod,freq,freq1,freq2,rssi,snr,noise,model";
    // The first line comes before any header and gives nothing. The quoted field with a comma and
    // doubled quotes must not shift the columns, or codes would be taken from the wrong place. A
    // ';' parts two rows within codes. An empty codes field, a line with too few columns and a
    // repeated header give no rows.
    EXPECT_EQ(
        read_lines({"a5a,x", header, "\"@1s\",\"a, \"\"b\"\"\",{12}a5a;{8}ff,FSK,,1,2,3,4,5,rf",
                    "@2s,,,FSK,,1,2,3,4,5,rf", "a,b", header}),
        (std::vector<std::vector<std::string>>{{}, {}, {"1:{12}a5a", "2:{8}ff"}, {}, {}, {}}));

    // Under a header that puts "codes" first, a line starts with rtl_433's
    // "{N}HEX": CSV where it has the header's columns and does not read as
    // JSON. A JSON line among them (rtl_433 -F csv -F json) stays JSON; a
    // line that is neither is JSON that does not parse.
    EXPECT_EQ(
        read_lines({"codes,time,model", "{12}a5a;{8}ff,@1s,rf", "\"{4}a\",@2s,rf", " {0},@3s,rf",
                    JSON_A, "{12}a5a,@4s", "{\"rows\" : [{\"len\" : 4,"}),
        (std::vector<std::vector<std::string>>{
            {}, {"1:{12}a5a", "2:{8}ff"}, {"1:{4}a"}, {"1: {0}"}, {"1:a5a"}, {"1:broken"}, {}}));

    rf::Rtl433Reader reader;
    std::vector<rf::Rtl433Row> rows(8);
    // The header has to be read first, as the next line's values get their meaning from its
    // columns.
    rf::rtl433_read_line(reader, header, rows);
    const rf::Rtl433Line read =
        rf::rtl433_read_line(reader, "@1s,,{12}a5a,FSK,,433.9,,-4.5,17,-21,rf", rows);
    EXPECT_EQ(read.form, rf::Rtl433Form::csv);
    // Spells out a value as its text and kind. An empty CSV field counts as absent, and time and
    // mod are strings even though nothing quotes them in this line.
    const auto level = [&](rf::Rtl433Level which) {
        const rf::Rtl433Value& value = read.levels[static_cast<std::size_t>(which)];
        return value.present ? std::string(value.text) + (value.quoted ? " string" : " number")
                             : std::string("none");
    };
    EXPECT_EQ(level(rf::Rtl433Level::time), "@1s string");
    EXPECT_EQ(level(rf::Rtl433Level::mod), "FSK string");
    EXPECT_EQ(level(rf::Rtl433Level::freq), "none");
    EXPECT_EQ(level(rf::Rtl433Level::freq1), "433.9 number");
    EXPECT_EQ(level(rf::Rtl433Level::freq2), "none");
    EXPECT_EQ(level(rf::Rtl433Level::rssi), "-4.5 number");
    EXPECT_EQ(level(rf::Rtl433Level::noise), "-21 number");
}

TEST(rtl433_test, json_levels_are_given_as_they_stand)
{
    rf::Rtl433Reader reader;
    std::vector<rf::Rtl433Row> rows(4);
    const rf::Rtl433Line read = rf::rtl433_read_line(
        reader,
        R"({"time" : "@0.5\"s", "rows" : [{"len" : 4, "data" : "a"}], "mod" : "FSK", )"
        R"("freq1" : 433.957, "rssi" : -4.464, "snr" : true, "noise" : [1]})",
        rows);
    ASSERT_EQ(read.rows, 1U);
    const auto& time = read.levels[static_cast<std::size_t>(rf::Rtl433Level::time)];
    EXPECT_TRUE(time.present && time.quoted);
    // The backslash is still there: the text is given as it stands in the line, with its escape
    // not decoded.
    EXPECT_EQ(time.text, "@0.5\\\"s");
    EXPECT_EQ(read.levels[static_cast<std::size_t>(rf::Rtl433Level::freq1)].text, "433.957");
    EXPECT_EQ(read.levels[static_cast<std::size_t>(rf::Rtl433Level::rssi)].text, "-4.464");
    // Values that are no number and no string are left out.
    EXPECT_FALSE(read.levels[static_cast<std::size_t>(rf::Rtl433Level::snr)].present);
    EXPECT_FALSE(read.levels[static_cast<std::size_t>(rf::Rtl433Level::noise)].present);
    EXPECT_EQ(rf::rtl433_level_name(rf::Rtl433Level::freq2), "freq2");
}

TEST(rtl433_test, a_json_line_cut_anywhere_gives_its_whole_rows)
{
    // Each prefix of the line is the line as rtl_433 left it, stopped there.
    const std::string line =
        R"({"time" : "@1s", "count" : 3, "rows" : [{"len" : 4, "data" : "a"}, )"
        R"({"len" : 8, "data" : "ff"}], "codes" : ["{4}a", "{8}ff"], "x" : [true, null]})";
    // A row is whole once its closing brace is in.
    const std::size_t first_end = line.find("\"a\"}") + 3;
    // This is the index of the brace itself, so a prefix contains it only if its size is greater,
    // hence the '>' in the count below.
    const std::size_t second_end = line.find("\"ff\"}") + 4;
    // Starts at 1, since an empty prefix has no opening brace to tell it is JSON.
    for (std::size_t size = 1; size <= line.size(); ++size) {
        // A fresh reader for each prefix, so that none is read with state left by the one before.
        rf::Rtl433Reader reader;
        std::vector<rf::Rtl433Row> rows(8);
        const std::string part = line.substr(0, size);  // the rows point into it
        const rf::Rtl433Line read = rf::rtl433_read_line(reader, part, rows);
        const std::size_t whole = (size > first_end ? 1 : 0) + (size > second_end ? 1 : 0);
        EXPECT_EQ(read.form, rf::Rtl433Form::json) << size;
        EXPECT_EQ(read.cut, size < line.size()) << size;
        ASSERT_EQ(read.rows, whole) << size;
        for (std::size_t i = 0; i < read.rows; ++i) {
            EXPECT_TRUE(rows[i].broken.empty()) << size;
            EXPECT_EQ(rows[i].text, i == 0 ? "a" : "ff") << size;
        }
    }
}

TEST(rtl433_test, a_span_too_small_gets_the_count_and_changes_nothing)
{
    rf::Rtl433Reader reader;
    // With no room at all, even a line of one row is too much.
    std::vector<rf::Rtl433Row> none;
    const rf::Rtl433Line buffer = rf::rtl433_read_line(reader, BUFFER_A, none);
    EXPECT_TRUE(buffer.too_small);
    EXPECT_EQ(buffer.rows, 1U);
    std::vector<rf::Rtl433Row> one(1);
    const rf::Rtl433Line codes = rf::rtl433_read_line(reader, "codes : {4}a, {12}a5a", one);
    EXPECT_TRUE(codes.too_small);
    EXPECT_EQ(codes.rows, 2U);
    // Neither stood in nor was seen: the decoded rows count, and then a bit buffer does not.
    std::vector<rf::Rtl433Row> rows(4);
    EXPECT_EQ(rf::rtl433_read_line(reader, JSON_A, rows).rows, 1U);
    // Decoded rows have now been accepted, so the bit buffer that was refused before adds nothing.
    EXPECT_EQ(rf::rtl433_read_line(reader, BUFFER_A, rows).rows, 0U);
    // The x stands where a value should start, which is an error and not an early end. It yields
    // one broken row, and cut stays false, unlike for the prefixes in the test above.
    const rf::Rtl433Line broken = rf::rtl433_read_line(reader, "{\"rows\" : x}", one);
    EXPECT_EQ(broken.rows, 1U);
    EXPECT_EQ(one[0].broken, "rtl_433's JSON line does not parse here");
    EXPECT_FALSE(broken.cut);
}

}  // namespace
