// The functions of radioframe_cli: the record reader, the ordered pool, the
// notes of messages, JSON strings and the coloured inspect row, which a pipe
// never shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#include "convert.hpp"
#include "inspect.hpp"
#include "io/pool.hpp"
#include "io/ranges.hpp"
#include "io/records.hpp"
#include "json.hpp"
#include "messages.hpp"
#include "run.hpp"

namespace {

// The records that the reader makes of `input`, read through a memory file
// in reads of `block` characters into a ring of three buffers.
std::vector<std::string> records_of(const std::string& input, std::size_t block = cli::READ_BLOCK)
{
    std::string copy = input;
    std::FILE* const file =
        copy.empty() ? std::fopen("/dev/null", "rb") : fmemopen(copy.data(), copy.size(), "rb");
    EXPECT_NE(file, nullptr);
    cli::RecordReader reader = cli::open_records(file, block);
    cli::PageBuffer ring[3];
    std::vector<std::string> records;
    std::string_view lines;
    for (std::size_t turn = 0; cli::next_block(reader, ring[turn % 3], lines); ++turn) {
        EXPECT_FALSE(lines.empty());
        for (std::string_view record; cli::take_record(lines, record);)
            records.emplace_back(record);
    }
    EXPECT_EQ(reader.error, 0);
    std::fclose(file);
    return records;
}

TEST(records_test, lines_become_records)
{
    const std::string megabyte(1 << 20, '1');
    const struct {
        const char* name;
        std::string input;
        std::vector<std::string> records;
    } cases[] = {
        {"empty input", "", {}},
        {"one empty line", "\n", {""}},
        {"no final newline", "ab\ncd", {"ab", "cd"}},
        {"CR LF ends a line", "ab\r\ncd\r\n", {"ab", "cd"}},
        {"CR without LF stays", "a\rb\n\r", {"a\rb", "\r"}},
        {"only the last CR goes", "ab\r\r\n", {"ab\r"}},
        {"NUL and high bytes stay", std::string("a\0b\xff\n", 5), {std::string("a\0b\xff", 4)}},
        {"empty lines between", "a\n\n\nb\n", {"a", "", "", "b"}},
        {"a line longer than a read", megabyte + "\nx\n" + megabyte, {megabyte, "x", megabyte}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(records_of(c.input), c.records) << c.name;
        // Reads of a few characters: every line end falls on a read's edge somewhere.
        for (std::size_t block = 1; block <= 5; ++block)
            EXPECT_EQ(records_of(c.input, block), c.records) << c.name << ", reads of " << block;
    }
}

TEST(records_test, records_across_read_blocks_come_out_whole)
{
    // Lines of every length around the read block, so that line ends fall
    // on and next to every block boundary.
    constexpr std::size_t BLOCK = 64;
    std::string input;
    std::vector<std::string> expected;
    for (std::size_t length = 0; length <= 3 * BLOCK; ++length) {
        expected.emplace_back(length, static_cast<char>('a' + length % 26));
        input += expected.back() + (length % 2 == 0 ? "\n" : "\r\n");
    }
    EXPECT_EQ(records_of(input, BLOCK), expected);
    EXPECT_EQ(records_of(input), expected);
}

// The records that read_lines_at makes of `input` when a file of it is
// read in ranges of `range` characters, one range after another, as the
// threads of a run share it out; and how far the reads went.
std::vector<std::string> records_by_range(const std::string& input, off_t range, off_t& reached)
{
    char path[] = "/tmp/radioframe_records_XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, input.data(), input.size()), static_cast<ssize_t>(input.size()));
    unlink(path);
    std::vector<std::string> records;
    cli::PageBuffer text;
    reached = 0;
    const auto size = static_cast<off_t>(input.size());
    for (off_t begin = 0; begin < size; begin += range) {
        std::string_view lines;
        off_t after = 0;
        int error = 0;
        EXPECT_TRUE(cli::read_lines_at(fd, begin, std::min(begin + range, size), text, lines, after,
                                       error));
        for (std::string_view record; cli::take_record(lines, record);)
            records.emplace_back(record);
        reached = std::max(reached, after);
    }
    close(fd);
    return records;
}

TEST(records_test, ranges_of_a_file_give_each_record_once)
{
    // Lines of every length around the range, so that line ends fall on and
    // next to every range boundary, and lines that span several ranges.
    constexpr off_t RANGE = 64;
    std::string input;
    std::vector<std::string> expected;
    for (std::size_t length = 0; length <= 3 * RANGE; ++length) {
        expected.emplace_back(length, static_cast<char>('a' + length % 26));
        input += expected.back() + (length % 3 == 0 ? "\r\n" : "\n");
    }
    const std::string long_line(100000, '1');
    const struct {
        const char* name;
        std::string input;
        std::vector<std::string> records;
    } cases[] = {
        {"lines around the range", input, expected},
        {"no final newline", input + "end",
         [&] {
             auto records = expected;
             records.emplace_back("end");
             return records;
         }()},
        {"one empty line", "\n", {""}},
        {"empty lines only", "\n\n\n", {"", "", ""}},
        {"a line over many ranges",
         "a\n" + long_line + "\nb\n" + long_line,
         {"a", long_line, "b", long_line}},
        {"NUL and CR stay", std::string("a\0b\r\rc\n\r", 8), {std::string("a\0b\r\rc", 6), "\r"}},
    };
    for (const auto& c : cases) {
        for (const off_t range :
             {off_t{1}, off_t{2}, off_t{3}, RANGE - 1, RANGE, off_t{8192}, off_t{1} << 20}) {
            off_t reached = 0;
            EXPECT_EQ(records_by_range(c.input, range, reached), c.records)
                << c.name << ", ranges of " << range;
            EXPECT_EQ(reached, static_cast<off_t>(c.input.size()))
                << c.name << ", ranges of " << range;
        }
    }
}

TEST(records_test, a_read_no_larger_than_its_bound_stops_before_the_line_past_it)
{
    // A short line, then one that goes on past the range and past the
    // buffer's bound: the read gives the short line, stops where the long
    // one starts, and leaves the buffer at its bound. Without a bound it
    // reads the long line whole.
    const std::string input = "0101\n" + std::string(100000, '1') + "\n";
    char path[] = "/tmp/radioframe_records_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, input.data(), input.size()), static_cast<ssize_t>(input.size()));
    unlink(path);
    for (const std::size_t most : {std::size_t{16384}, std::numeric_limits<std::size_t>::max()}) {
        cli::PageBuffer text;
        cli::grow_buffer(text, 16384);
        std::string_view lines;
        off_t after = 0;
        int error = 0;
        const bool whole = cli::read_lines_at(fd, 0, 64, text, lines, after, error, 0, most);
        if (most == 16384) {
            EXPECT_FALSE(whole);
            EXPECT_EQ(error, ENOMEM);
            EXPECT_EQ(lines, "0101\n");
            EXPECT_EQ(after, 5);
            EXPECT_EQ(text.size, std::size_t{16384});
        } else {
            EXPECT_TRUE(whole);
            EXPECT_EQ(lines, input);
            EXPECT_EQ(after, static_cast<off_t>(input.size()));
        }
    }
    close(fd);
}

TEST(records_test, json_strings_are_escaped_and_valid_utf8)
{
    const struct {
        const char* name;
        std::string text;
        std::string json;
    } cases[] = {
        {"plain", "captures.txt", "\"captures.txt\""},
        {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
        {"control characters", std::string("\n\t\0\x7f", 4), "\"\\u000a\\u0009\\u0000\\u007f\""},
        {"UTF-8 stays", "gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x93\xa1",
         "\"gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x93\xa1\""},
        {"lone continuation byte", "a\x80z", "\"a\\ufffdz\""},
        {"cut sequence", "a\xe2\x82", "\"a\\ufffd\\ufffd\""},
        {"overlong form", "\xc0\xaf", "\"\\ufffd\\ufffd\""},
        {"surrogate", "\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cli::quoting::json_string(c.text), c.json) << c.name;
}

// What convert_record writes for one record.
std::string converted(const cli::Options& options, const std::string& record, cli::Outcome& outcome)
{
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* const memory = open_memstream(&text, &size);
    cli::Sink out = cli::open_sink(memory);
    cli::Workspace workspace;
    const cli::RecordPlace place = {"c.txt", "\"c.txt\"", 4};
    outcome =
        cli::convert_record(cli::record_settings(options), record, place, workspace, out).outcome;
    cli::sink_flush(out);
    std::fclose(memory);
    std::string result(text, size);
    std::free(text);
    return result;
}

TEST(records_test, inspect_colours_only_the_verdict_and_the_missing_frame)
{
    // The capture of examples/capture.bits, and the same with one payload bit flipped.
    const std::string good =
        "0110100101010101010101010101010101010101110100111001010111010011100101011110100100101101"
        "110111001000100010001010011010111101001111101110000011010010011000101011001101011010110"
        "110011100";
    std::string bad = good;
    bad[100] = bad[100] == '1' ? '0' : '1';
    cli::Options options;
    options.command = cli::Command::inspect;
    options.colour = true;
    const struct {
        const char* name;
        std::string record;
        std::string row;
        cli::Outcome outcome;
    } cases[] = {
        {"passes its check", good,
         "c.txt:4     at 7        22 bytes  length 0b  check a659 computed a659  \x1b[32mok\x1b[0m"
         "   payload 01a0111234566543210203\n",
         cli::Outcome::converted},
        {"fails its check", bad,
         "c.txt:4     at 7        22 bytes  length 0b  check a659 computed 3fda  "
         "\x1b[1;31mBAD\x1b[0m  payload 01a0151e34566543210203\n",
         cli::Outcome::bad_check},
        {"no sync pattern", "0101", "c.txt:4     \x1b[33mno sync pattern\x1b[0m\n",
         cli::Outcome::no_sync},
    };
    for (const auto& c : cases) {
        cli::Outcome outcome{};
        EXPECT_EQ(converted(options, c.record, outcome), c.row) << c.name;
        EXPECT_EQ(outcome, c.outcome) << c.name;
    }
}

}  // namespace

TEST(records_test, the_ordered_pool_gives_results_in_order)
{
    struct Slot {
        int input = 0;
        int output = 0;
    };
    struct Local {
        int runs = 0;
    };
    // Work that takes longer for some slots than for others, and throws for one.
    const auto work = [](Slot& slot, Local& local) {
        ++local.runs;
        if (slot.input == 57)
            throw std::runtime_error("fifty-seven");
        std::this_thread::sleep_for(std::chrono::microseconds(slot.input % 7 * 50));
        slot.output = slot.input * slot.input;
    };
    for (const std::size_t helpers : {std::size_t{0}, std::size_t{1}, std::size_t{4}}) {
        cli::pool::OrderedPool<Slot, Local> pool(2 * helpers + 2, helpers, work);
        std::vector<int> outputs;
        std::vector<int> failed;
        int next = 0;
        while (next < 100 || !pool.empty()) {
            while (next < 100 && !pool.full()) {
                pool.next().input = next++;
                pool.hand_in();
            }
            try {
                outputs.push_back(pool.take().output);
            } catch (const std::runtime_error&) {
                failed.push_back(static_cast<int>(outputs.size() + failed.size()));
            }
        }
        ASSERT_EQ(outputs.size(), 99U) << helpers;
        for (int i = 0; i < 99; ++i) {
            const int input = i < 57 ? i : i + 1;
            EXPECT_EQ(outputs[static_cast<std::size_t>(i)], input * input) << helpers;
        }
        EXPECT_EQ(failed, std::vector<int>{57}) << helpers;
        EXPECT_LE(pool.helpers(), helpers);
        EXPECT_GE(pool.helpers(), helpers > 0 ? 1U : 0U);
    }
    // Work handed in one piece at a time is done on the owner's thread alone.
    cli::pool::OrderedPool<Slot, Local> pool(10, 4, work);
    for (int i = 0; i < 20; ++i) {
        pool.next().input = i;
        pool.hand_in();
        EXPECT_EQ(pool.take().output, i * i);
    }
    EXPECT_EQ(pool.helpers(), 0U);
}

TEST(records_test, a_short_file_starts_no_thread)
{
    const off_t range = 256 * 1024;
    const struct {
        off_t size;
        std::size_t cpus;
        std::size_t helpers;
    } cases[] = {
        {1, 15, 0},          {range, 15, 0},         {11 * range, 15, 0},  {11 * range + 1, 15, 1},
        {30 * range, 15, 2}, {1000 * range, 15, 15}, {1000 * range, 2, 2}, {1000 * range, 1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cli::ranges::helpers_for(c.size, c.cpus), c.helpers)
            << c.size << " bytes, " << c.cpus << " processors";
}

TEST(records_test, notes_give_each_message_its_line)
{
    // Messages that repeat, alternate, and more different ones than the
    // table of a run holds, noted at scattered records; one of two lines.
    std::vector<std::pair<std::size_t, std::string>> noted;
    for (std::size_t index = 3; index < 5000; index += 1 + index % 3) {
        const std::size_t kind = index % 11;
        noted.emplace_back(index, kind < 4   ? ": the same"
                                  : kind < 6 ? ": other " + std::to_string(index % 2)
                                  : kind < 7 ? ":1: first row\n:2: second row"
                                             : ": own " + std::to_string(index));
    }
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* const memory = open_memstream(&text, &size);
    cli::Sink messages = cli::open_sink(memory);
    cli::messages::Notes notes;
    for (int turn = 0; turn < 2; ++turn) {  // the notes are used again once reported
        for (const auto& [index, message] : noted)
            cli::messages::note(notes, index, message);
        cli::messages::report_notes(messages, "f", 1000, notes);
    }
    cli::sink_flush(messages);
    std::fclose(memory);
    const std::string reported(text, size);
    std::free(text);
    std::string expected;
    for (int turn = 0; turn < 2; ++turn) {
        for (const auto& [index, message] : noted) {
            const std::string head = "radioframe: f:" + std::to_string(1000 + index + 1);
            for (std::size_t at = 0, end = 0; at < message.size(); at = end + 1) {
                end = std::min(message.find('\n', at), message.size());
                expected += head + message.substr(at, end - at) + "\n";
            }
        }
    }
    EXPECT_TRUE(reported == expected) << reported.substr(0, 300);
}
