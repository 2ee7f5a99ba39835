// radioframe as a user runs it: exact standard output, standard error and exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include "batch_support.hpp"

using batch::Case;
using batch::check_cases;
using batch::run_radioframe;
using batch::run_radioframe_with_input;
using batch::write_file;

namespace {

// clang tells of its sanitizers by __has_feature.
#if defined(__has_feature)
#define SANITIZED_BY_CLANG (__has_feature(address_sanitizer) || __has_feature(thread_sanitizer))
#else
#define SANITIZED_BY_CLANG 0
#endif

// The frame of examples/capture.bits as sent behind 7 lead-in bits, its
// decode, its plain form with placeholder check sequence, and what that encodes to.
const std::string CAPTURE =
    "0110100101010101010101010101010101010101110100111001010111010011100101011110100100101101"
    "1101110010001000100010100110101111010011111011100000110100100110001010110011010110101101"
    "10011100";
const std::string DECODED =
    "1010101010101010101010101010101010101110100111001010111010011100101000001011000000011010"
    "0000000100010001001000110100010101100110010101000011001000010000001000000011001111010111"
    "0100";
const std::string PLAIN =
    "1010101010101010101010101010101011101001110010101110100111001010000010110000000110100000"
    "0001000100010010001101000101011001100101010000110010000100000010000000110000000000000000";
const std::string ENCODED =
    "1010101010101010101010101010101011101001110010101110100111001010111101001001011011101110"
    "0100010001000101001101011110100111110111000001101001001100010101100110101101011011001110"
    "0";

const std::string SHORT_USAGE =
    "Usage: radioframe <command> [options] [FILE...]\n"
    "Try 'radioframe --help' for more information.\n";

TEST(radioframe_test, each_command_converts_each_record)
{
    check_cases({
        {"decode",
         {"decode"},
         CAPTURE + "\n" + CAPTURE + "\n",
         DECODED + "\n" + DECODED + "\n",
         "",
         0},
        {"encode drops the program's newline", {"encode"}, PLAIN + "\n", ENCODED + "\n", "", 0},
        {"descramble",
         {"descramble"},
         "1010101010101010101010101010101011101001110010101110100111001010000010110111011111110011"
         "\n",
         "1010101010101010101010101010101011101001110010101110100111001010000010110000000000000000"
         "\n",
         "",
         0},
        {"scramble",
         {"scramble"},
         std::string(104, '1') + "\n",
         std::string(72, '1') + "10001001" + std::string(24, '0') + "\n",
         "",
         0},
        {"stuff and its odd characters",
         {"stuff"},
         "1011001110110011\nabc\n\n",
         "1010100111011010100111\nabc0\n\n",
         "",
         0},
        {"unstuff", {"unstuff"}, "1010100111011010100111\n", "1011001110110011\n", "", 0},
        {"expand", {"expand"}, "0110\na0\n", "0001111000\n11000\n", "", 0},
        {"collapse", {"collapse"}, "000110001111100\n00\n", "01011\n\n", "", 0},
        {"build", {"build", "0b01a0111234566543210203"}, "", ENCODED + "\n", "", 0},
        {"build from standard input",
         {"build", "-"},
         "0b01a0111234566543210203\n\n",
         ENCODED + "\n" +
             "101010101010101010101010101010101110100111001010111010011100101000000000000111100\n",
         "",
         0},
    });
}

TEST(radioframe_test, refused_records_get_an_empty_line_and_an_error)
{
    check_cases({
        {"too short for decode",
         {"decode"},
         "101\n" + CAPTURE + "\n",
         "\n" + DECODED + "\n",
         "radioframe: -:1: 3 characters; decode takes 4 to 65536\n",
         1},
        {"too long for decode",
         {"decode"},
         std::string(65537, '1') + "\n" + CAPTURE,
         "\n" + DECODED + "\n",
         "radioframe: -:1: 65537 characters; decode takes 4 to 65536\n",
         1},
        {"blank lines are no captures", {"encode"}, "\n \t\n", "\n\n", "", 0},
        {"too long for scramble",
         {"scramble"},
         std::string(2049, '0') + "\n1111\n",
         "\n00000000\n",
         "radioframe: -:1: 2049 characters; scramble takes 4 to 2048\n",
         1},
        {"a NUL byte",
         {"stuff"},
         std::string("10\0"
                     "1\n0\n",
                     6),
         "\n0\n",
         "radioframe: -:1: NUL byte at character 3, which no argument can hold\n",
         1},
        {"no sync pattern is not an error", {"decode"}, std::string(200, '0') + "\n", "\n", "", 0},
    });
}

TEST(radioframe_test, records_are_lines_whatever_they_hold)
{
    check_cases({
        {"CR LF", {"unstuff"}, "101010011101\r\n101\r\n", "10110011\n101\n", "", 0},
        {"no final newline", {"expand"}, "01\n10", "00011\n11000\n", "", 0},
        {"CR without LF is a character", {"stuff"}, "1\r1\n", "1\r10\n", "", 0},
        {"empty input", {"decode"}, "", "", "", 0},
        {"high bytes", {"expand"}, "\xff\xfe\n", "1111\n", "", 0},
    });
}

TEST(radioframe_test, from_and_to_change_the_notation)
{
    const std::string capture_hex =
        "69 55 55 55 55 d3 95 d3 95 e9 2d dc 88 8a 6b d3 ee 0d 26 "
        "2b 35 ad 9c";  // CAPTURE and one zero bit
    check_cases({
        {"hex with 0x, spaces, upper case",
         {"expand", "--from", "hex"},
         "0x0F\n 0 f \nF\n",
         "00000000000011111111\n00000000000011111111\n11111111\n",
         "",
         0},
        {"rows", {"expand", "--from=rows"}, "{3}e0\n{0}\n", "111111\n\n", "", 0},
        {"malformed records go on",
         {"expand", "--from", "rows"},
         "3}e0\n{9}e0\n{2}g\n{1}8\n",
         "\n\n\n11\n",
         "radioframe: -:1:1: row 1: a bit row starts with {N}, N its number of bits\n"
         "radioframe: -:2:2: row 1: fewer hex digits than the bit row's count\n"
         "radioframe: -:3:4: row 1: not a hex digit 'g'\n",
         1},
        {"a capture as hex",
         {"decode", "--from", "hex"},
         capture_hex + "\n",
         DECODED + "\n",
         "",
         0},
        {"decode to hex",
         {"decode", "--to", "hex"},
         CAPTURE + "\n",
         "aaaaaaaae9cae9ca0b01a01112345665432102033d74\n",
         "",
         0},
        {"encode to hex",
         {"encode", "--to=hex"},
         PLAIN + "\n",
         "aaaaaaaae9cae9caf496ee444535e9f70693159ad6ce\n",
         "",
         0},
        {"build to hex",
         {"build", "--to", "hex", "0B01A011 1234566543210203"},
         "",
         "aaaaaaaae9cae9caf496ee444535e9f70693159ad6ce\n",
         "",
         0},
        {"build refuses bad hex",
         {"build", "0b0", "zz", "0b01"},
         "",
         "\n\n10101010101010101010101010101010111010011100101011101001110010101111010010010110"
         "00100110101001100\n",
         "radioframe: argument 1:3: an odd number of hex digits\n"
         "radioframe: argument 2:1: not a hex digit 'z'\n",
         1},
    });
}

TEST(radioframe_test, inspect_shows_each_frame_and_its_verdict)
{
    std::string bad = CAPTURE;
    bad[100] = bad[100] == '1' ? '0' : '1';
    check_cases({
        {"rows",
         {"inspect"},
         CAPTURE + "\n0101\n",
         "-:1     at 7        22 bytes  length 0b  check a659 computed a659  ok   payload "
         "01a0111234566543210203\n-:2     no sync pattern\n",
         "",
         1},
        {"every frame passes",
         {"inspect", "--json"},
         CAPTURE + "\n",
         "{\"file\":\"-\",\"line\":1,\"preamble_at\":7,\"bytes\":22,\"length_byte\":11,"
         "\"payload\":\"01a0111234566543210203\",\"check_received\":\"a659\","
         "\"check_computed\":\"a659\",\"valid\":true,"
         "\"frame\":\"aaaaaaaae9cae9ca0b01a01112345665432102033d74\"}\n",
         "",
         0},
        {"a failed check",
         {"inspect", "--json"},
         bad + "\n",
         "{\"file\":\"-\",\"line\":1,\"preamble_at\":7,\"bytes\":22,\"length_byte\":11,"
         "\"payload\":\"01a0151e34566543210203\",\"check_received\":\"a659\","
         "\"check_computed\":\"3fda\",\"valid\":false,"
         "\"frame\":\"aaaaaaaae9cae9ca0b01a0151e34566543210203d00f\"}\n",
         "",
         1},
        {"no sync pattern and a malformed record",
         {"inspect", "--json", "--from", "hex"},
         "00\nxy\n",
         "{\"file\":\"-\",\"line\":1,\"preamble_at\":null,\"valid\":false,"
         "\"error\":\"no sync pattern\"}\n"
         "{\"file\":\"-\",\"line\":2,\"preamble_at\":null,\"valid\":false,"
         "\"error\":\"not a hex digit 'x'\"}\n",
         "radioframe: -:2:1: not a hex digit 'x'\n",
         1},
    });
}

TEST(radioframe_test, inspect_says_what_a_record_reads_as_and_counts_on_request)
{
    std::string bad = CAPTURE;
    bad[100] = bad[100] == '1' ? '0' : '1';
    check_cases({
        {"hints, blank lines and the summary",
         {"inspect", "--summary"},
         "aaaae9ca\n{8}e9\n\n \t\n" + bad + "\n",
         "-:1     no sync pattern (this reads as hex: try --from hex)\n"
         "-:2     no sync pattern (this reads as bit rows: try --from rows)\n"
         "-:5     at 7        22 bytes  length 0b  check a659 computed 3fda  BAD  payload "
         "01a0151e34566543210203\n",
         "radioframe: summary: records 3, ok 0, BAD 1, without a frame 2\n",
         1},
        {"what reads as rtl_433's output",
         {"inspect", "--json"},
         "codes     : {8}ff\n",
         "{\"file\":\"-\",\"line\":1,\"preamble_at\":null,\"valid\":false,\"error\":\"no sync "
         "pattern (this reads as rtl_433's output: try --from rtl433)\"}\n",
         "",
         1},
        {"rtl_433's output",
         {"inspect", "--json", "--from", "rtl433"},
         "codes     : {8}ff\n",
         "{\"file\":\"-\",\"line\":1,\"row\":1,\"preamble_at\":null,\"valid\":false,"
         "\"error\":\"no sync pattern\"}\n",
         "",
         1},
    });
}

TEST(radioframe_test, to_rows_prints_the_bits_to_send_as_rtl433_takes_them)
{
    check_cases({
        {"build",
         {"build", "--to", "rows", "0b01a0111234566543210203"},
         "",
         "{176}aaaaaaaae9cae9caf496ee444535e9f70693159ad6ce\n",
         "",
         0},
        {"encode, with the lead-in nibbles",
         {"encode", "--to=rows"},
         "0110" + PLAIN + "\n",
         "{180}aaaaaaaaae9cae9caf496ee444535e9f70693159ad6ce\n",
         "",
         0},
    });
    // What it prints is a row that the rows notation reads back as the same bits.
    const auto back =
        run_radioframe_with_input({"decode", "--from", "rows", "--to", "hex"},
                                  "{176}aaaaaaaae9cae9caf496ee444535e9f70693159ad6ce\n");
    EXPECT_EQ(back.out, "aaaaaaaae9cae9ca0b01a01112345665432102033d74\n");
}

TEST(radioframe_test, decode_help_says_how_a_failed_check_shows)
{
    const auto help = run_radioframe({"decode", "--help"});
    EXPECT_NE(help.out.find("D0 0F"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("radioframe inspect and radioframe scan report"), std::string::npos)
        << help.out;
}

// Runs radioframe inspect with a terminal as standard output and `environment` set.
std::string on_a_terminal(const std::vector<std::string>& environment)
{
    const std::string input = write_file("terminal.txt", CAPTURE + "\n");
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        unsetenv("NO_COLOR");
        unsetenv("TERM");
        for (const std::string& setting : environment)
            putenv(const_cast<char*>(setting.c_str()));
        execl(RADIOFRAME_BIN, RADIOFRAME_BIN, "inspect", input.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string out;
    char buffer[4096];
    for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(got));
    close(terminal);
    int status = 0;
    waitpid(child, &status, 0);
    return out;
}

TEST(radioframe_test, colour_only_on_a_terminal_that_wants_it)
{
    const std::string green = "\x1b[32mok\x1b[0m";
    const struct {
        const char* name;
        std::vector<std::string> environment;
        bool colour;
    } cases[] = {
        {"a terminal", {"TERM=xterm"}, true},
        {"NO_COLOR empty is not set", {"TERM=xterm", "NO_COLOR="}, true},
        {"NO_COLOR set", {"TERM=xterm", "NO_COLOR=1"}, false},
        {"a dumb terminal", {"TERM=dumb"}, false},
    };
    for (const auto& c : cases) {
        const std::string out = on_a_terminal(c.environment);
        EXPECT_NE(out.find("computed a659"), std::string::npos) << c.name << ": " << out;
        EXPECT_EQ(out.find(green) != std::string::npos, c.colour) << c.name << ": " << out;
    }
}

TEST(radioframe_test, inspect_shows_frames_of_any_size)
{
    // 9008 bytes: more than framecodec's largest argument can hold.
    const auto run = run_radioframe_with_input(
        {"inspect", "--json"}, "1010101010101010101010101010101011101001110010101110100111001010" +
                                   std::string(8 * 9000, '0') + "\n");
    const std::string start =
        "{\"file\":\"-\",\"line\":1,\"preamble_at\":0,\"bytes\":9008,\"length_byte\":255,";
    EXPECT_EQ(run.out.substr(0, start.size()), start);
    const std::size_t frame = run.out.find("\"frame\":\"");
    ASSERT_NE(frame, std::string::npos);
    EXPECT_EQ(run.out.size() - frame, 9 + 2 * 9008 + 3) << run.out.substr(0, 200);
    EXPECT_EQ(run.status, 1);
}

TEST(radioframe_test, inspect_names_files_as_given)
{
    const std::string path = write_file("we \"ird\".txt", CAPTURE);
    const auto run = run_radioframe({"inspect", "--json", path});
    EXPECT_EQ(run.out.rfind("{\"file\":\"" + path.substr(0, path.rfind('/')) +
                                "/we \\\"ird\\\".txt\",\"line\":1,",
                            0),
              0U)
        << run.out;
    EXPECT_EQ(run.status, 0);
}

TEST(radioframe_test, files_are_read_in_order_and_unreadable_ones_reported)
{
    const std::string first = write_file("first.txt", "01\n");
    const std::string second = write_file("second.txt", "10");
    check_cases({
        {"two files and standard input",
         {"expand", first, "-", second},
         "1\n",
         "00011\n11\n11000\n",
         "",
         0},
        {"a missing file",
         {"expand", first, "/nonexistent/x", second},
         "",
         "00011\n11000\n",
         "radioframe: /nonexistent/x: No such file or directory\n",
         2},
        {"a directory", {"expand", "/"}, "", "", "radioframe: /: Is a directory\n", 2},
        {"options after files and --",
         {"expand", first, "--from", "hex", "--", "-"},
         "a\n",
         "00000000000000000000011\n1100011000\n",
         "",
         0},
    });
}

TEST(radioframe_test, a_large_file_keeps_every_record_in_its_place)
{
    // Megabytes of records, which the run shares out among its threads:
    // captures, refused lines (one far longer than a share) and empty lines,
    // each of whose output and message is known, in an order that puts the
    // edges of the shares everywhere.
    struct Kind {
        std::string record;
        std::string out;
        std::string message;  // after "radioframe: FILE:LINE: "
    };
    const std::vector<Kind> kinds = {
        {CAPTURE, DECODED, ""},
        {CAPTURE + "\r", DECODED, ""},
        {"", "", ""},
        {std::string(300000, '1'), "", "300000 characters; decode takes 4 to 65536"},
        {"101", "", "3 characters; decode takes 4 to 65536"},
        {std::string(500, '0'), "", ""},
    };
    std::string input;
    std::string out;
    std::string err;
    const std::string path_placeholder = "@";
    std::size_t line = 0;
    for (std::size_t i = 0; input.size() < 4 * 1024 * 1024; ++i) {
        // Mostly captures; now and then one of the others.
        const Kind& kind = kinds[i % 7 == 6 ? 2 + (i / 7) % 4 : i % 2];
        input += kind.record + "\n";
        out += kind.out + "\n";
        ++line;
        if (!kind.message.empty())
            err += "radioframe: " + path_placeholder + ":" + std::to_string(line) + ": " +
                   kind.message + "\n";
    }
    input += CAPTURE;  // no final newline
    out += DECODED + "\n";
    const std::string path = write_file("large.txt", input);
    const auto named = [&](const std::string& name) {
        std::string text = err;
        for (std::size_t at; (at = text.find("@:")) != std::string::npos;)
            text.replace(at, 1, name);
        return text;
    };

    const auto from_file = run_radioframe({"decode", path});
    EXPECT_TRUE(from_file.out == out) << "the output differs";
    EXPECT_EQ(from_file.err, named(path));
    EXPECT_EQ(from_file.status, 1);

    // The same through a pipe, which is read in order.
    const auto from_pipe = testsupport::run_program(
        "/bin/sh", {"sh", "-c", "cat \"$1\" | \"$0\" decode", RADIOFRAME_BIN, path});
    EXPECT_TRUE(from_pipe.out == out) << "the output differs";
    EXPECT_EQ(from_pipe.err, named("-"));
    EXPECT_EQ(from_pipe.status, 1);
}

TEST(radioframe_test, a_large_file_numbers_every_row_as_a_pipe_does)
{
    // inspect and scan print each record's line number, which the threads
    // that share a file out learn from the line counts of the shares
    // before theirs. Twelve megabytes of captures, lines with no frame,
    // refused lines (one far longer than a share, one with a NUL byte) and
    // empty lines give the same rows and messages by file as through a
    // pipe, which is read in order on one thread, once the file's name
    // stands for "-".
    const std::vector<std::string> kinds = {
        CAPTURE,
        "1" + CAPTURE,
        "",
        std::string(300000, '1'),
        "1012",
        std::string("10\0"
                    "01",
                    5),
        std::string(500, '0'),
        CAPTURE.substr(0, 100),
    };
    std::string input;
    for (std::size_t i = 0; input.size() < 12 * 1024 * 1024; ++i)
        input += kinds[i % 5 == 4 ? 2 + (i / 5) % 6 : i % 2] + "\n";
    input += CAPTURE;  // no final newline
    const std::string path = write_file("numbered.txt", input);
    // What a pipe gives, with "-" at the start of each row and message named as the file.
    const auto named = [&](const std::string& text, const std::string& before) {
        std::string renamed;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
            std::string_view line(text.data() + at, end - at);
            if (line.starts_with(before + "-:")) {
                renamed += before + path;
                line.remove_prefix(before.size() + 1);
            }
            renamed += line;
            at = end;
        }
        return renamed;
    };
    for (const char* command : {"inspect", "scan"}) {
        const auto from_file = run_radioframe({command, path});
        const auto from_pipe = testsupport::run_program(
            "/bin/sh", {"sh", "-c", "cat \"$1\" | \"$0\" \"$2\"", RADIOFRAME_BIN, path, command});
        EXPECT_TRUE(from_file.out == named(from_pipe.out, "")) << command << ": the rows differ";
        EXPECT_EQ(from_file.err, named(from_pipe.err, "radioframe: ")) << command;
        EXPECT_EQ(from_file.status, from_pipe.status) << command;
        EXPECT_EQ(from_file.status, 1) << command;
        EXPECT_NE(from_file.err, "") << command;
    }
    std::remove(path.c_str());
}

TEST(radioframe_test, too_little_memory_for_threads_or_a_line)
{
    // With little address space most helper threads get no stack; the run
    // goes on with those that started, or on its own.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || SANITIZED_BY_CLANG
    GTEST_SKIP() << "the sanitizers need more address space than the limit leaves";
#endif
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer needs more address space than the limit leaves";
#endif
    if (std::getenv("RADIOFRAME_VALGRIND") != nullptr)
        GTEST_SKIP() << "valgrind needs more address space than the limit leaves";
    std::string input;
    std::string expected;
    for (int i = 0; i < 10000; ++i) {
        input += CAPTURE + "\n";
        expected += DECODED + "\n";
    }
    const std::string path = write_file("threads.txt", input);
    const auto run = testsupport::run_program(
        "/bin/sh",
        {"sh", "-c", "ulimit -v 40000 && exec \"$0\" decode \"$1\"", RADIOFRAME_BIN, path});
    EXPECT_TRUE(run.out == expected) << "the output differs";
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);

    // A line that does not fit in the memory there is.
    const std::string huge = write_file("huge.txt", std::string(64 << 20, '1') + "\n");
    const auto short_of_memory = testsupport::run_program(
        "/bin/sh",
        {"sh", "-c", "ulimit -v 40000 && exec \"$0\" decode \"$1\"", RADIOFRAME_BIN, huge});
    EXPECT_EQ(short_of_memory.err, "radioframe: " + huge + ":1: out of memory for this line\n");
    EXPECT_EQ(short_of_memory.status, 2);
    std::remove(huge.c_str());

    // Lines of 65 characters: the threads are sized by the memory there is.
    std::string short_lines;
    for (int i = 0; i < 300000; ++i)
        short_lines += std::string(64, i % 3 == 0 ? '1' : '0') + "\n";
    const std::string many = write_file("many.txt", short_lines);
    const auto expanded = run_radioframe({"expand", many});
    for (const char* limit : {"40000", "60000", "100000"}) {
        const auto limited = testsupport::run_program(
            "/bin/sh",
            {"sh", "-c", std::string("ulimit -v ") + limit + " && exec \"$0\" expand \"$1\"",
             RADIOFRAME_BIN, many});
        EXPECT_TRUE(limited.out == expanded.out) << "the output differs at ulimit -v " << limit;
        EXPECT_EQ(limited.err, "") << limit;
        EXPECT_EQ(limited.status, 0) << limit;
    }
    std::remove(many.c_str());
}

TEST(radioframe_test, a_line_too_long_for_memory_keeps_the_records_before_it)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || SANITIZED_BY_CLANG
    GTEST_SKIP() << "the sanitizers need more address space than the limit leaves";
#endif
    if (std::getenv("RADIOFRAME_VALGRIND") != nullptr)
        GTEST_SKIP() << "valgrind needs more address space than the limit leaves";
    // Two records, a line of 200 MB of NUL bytes (a hole in the file), a record.
    const std::string path = write_file("hole.txt", "01\n10\n");
    ASSERT_EQ(truncate(path.c_str(), 6 + (200 << 20)), 0);
    {
        std::FILE* const file = std::fopen(path.c_str(), "ab");
        std::fputs("\n11\n", file);
        std::fclose(file);
    }
    const std::string before = run_radioframe_with_input({"expand"}, "01\n10\n").out;
    const struct {
        const char* name;
        std::string script;
        std::string shown;
    } ways[] = {
        {"by file", "ulimit -v 100000 && exec \"$0\" expand \"$1\"", path},
        {"through a pipe", "cat \"$1\" | { ulimit -v 100000 && exec \"$0\" expand; }", "-"},
    };
    for (const auto& way : ways) {
        const auto run =
            testsupport::run_program("/bin/sh", {"sh", "-c", way.script, RADIOFRAME_BIN, path});
        EXPECT_EQ(run.out, before) << way.name;
        EXPECT_EQ(run.err, "radioframe: " + way.shown + ":3: out of memory for this line\n")
            << way.name;
        EXPECT_EQ(run.status, 2) << way.name;
    }
    std::remove(path.c_str());
}

TEST(radioframe_test, standard_input_is_read_from_where_it_stands)
{
    // A file given as standard input is read from its current offset on and
    // left at its end, as a shell script that reads it in turns expects.
    const std::string path = write_file("turns.txt", "0101\n" + CAPTURE + "\n");
    const auto run = testsupport::run_program(
        "/bin/sh",
        {"sh", "-c", "{ dd bs=5 count=1 status=none; \"$0\" decode; echo rest:; cat; } < \"$1\"",
         RADIOFRAME_BIN, path});
    EXPECT_EQ(run.out, "0101\n" + DECODED + "\nrest:\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

TEST(radioframe_test, standard_input_may_start_within_a_line)
{
    // Whatever the shell read before, the rest of the line the input stands
    // in is the first record: by file as through a pipe.
    const std::string text = "0110\n1001\n" + CAPTURE + "\n\n101";
    const std::string path = write_file("midline.txt", text);
    for (const char* command : {"expand", "decode", "inspect"}) {
        for (std::size_t skip = 1; skip < text.size(); skip += skip < 12 ? 1 : 37) {
            const auto by_file = testsupport::run_program(
                "/bin/sh",
                {"sh", "-c",
                 "{ dd bs=\"$2\" count=1 status=none >/dev/null; \"$0\" \"$3\"; } < \"$1\"",
                 RADIOFRAME_BIN, path, std::to_string(skip), command});
            const auto piped = run_radioframe_with_input({command}, text.substr(skip));
            EXPECT_EQ(by_file.out, piped.out) << command << " after " << skip;
            EXPECT_EQ(by_file.err, piped.err) << command << " after " << skip;
            EXPECT_EQ(by_file.status, piped.status) << command << " after " << skip;
        }
    }
    const auto expand = testsupport::run_program(
        "/bin/sh", {"sh", "-c", "{ head -c 2 >/dev/null; \"$0\" expand; } < \"$1\"", RADIOFRAME_BIN,
                    write_file("off.txt", "0110\n1001\n")});
    EXPECT_EQ(expand.out, "11000\n1100000011\n");
}

TEST(radioframe_test, an_input_that_is_the_output_is_refused)
{
    // As cat does: the file is not read, the other inputs are.
    const std::string first = write_file("one.txt", "01\n");
    const std::string last = write_file("two.txt", "10\n");
    const struct {
        const char* name;
        std::string script;
        std::string shown;
    } ways[] = {
        {"named", "\"$0\" expand \"$1\" \"$2\" \"$3\" >>\"$2\"", "@"},
        {"as standard input", "\"$0\" expand \"$1\" - \"$3\" <\"$2\" >>\"$2\"", "-"},
    };
    for (const auto& way : ways) {
        const std::string output = write_file("output.txt", "0110\n");
        const auto run = testsupport::run_program(
            "/bin/sh", {"sh", "-c", way.script, RADIOFRAME_BIN, first, output, last});
        EXPECT_EQ(run.out, "") << way.name;
        EXPECT_EQ(run.err, "radioframe: " + (way.shown == "@" ? output : way.shown) +
                               ": input file is output file\n")
            << way.name;
        EXPECT_EQ(run.status, 2) << way.name;
        std::FILE* const file = std::fopen(output.c_str(), "rb");
        char text[64] = {};
        const std::size_t got = std::fread(text, 1, sizeof text, file);
        std::fclose(file);
        EXPECT_EQ(std::string(text, got), "0110\n00011\n11000\n") << way.name;
    }
    // An output file that the input has no more to read from is no trouble.
    const std::string output = write_file("output.txt", "0110\n");
    const auto at_end = testsupport::run_program(
        "/bin/sh", {"sh", "-c", "{ cat >/dev/null; \"$0\" expand; } <\"$1\" >>\"$1\"",
                    RADIOFRAME_BIN, output});
    EXPECT_EQ(at_end.err, "");
    EXPECT_EQ(at_end.status, 0);
}

TEST(radioframe_test, names_with_control_characters_are_quoted)
{
    const std::string dir = [] {
        const std::string probe = write_file("probe.txt", "");
        return probe.substr(0, probe.rfind('/') + 1);
    }();
    const struct {
        std::string name;
        std::string shown;  // after the directory
    } cases[] = {
        {"plain \"name\".txt", "plain \"name\".txt"},
        {"new\nline.txt", "\"" + dir + "new\\nline.txt\""},
        {"\x1b[31mred\t.txt", "\"" + dir + "\\x1b[31mred\\t.txt\""},
        {"c1\xc2\x9b.txt", "\"" + dir + "c1\\xc2\\x9b.txt\""},
        {"quote\"\\\r.txt", "\"" + dir + "quote\\\"\\\\\\r.txt\""},
        {"caf\xc3\xa9.txt", "caf\xc3\xa9.txt"},
    };
    for (const auto& c : cases) {
        const std::string path = write_file(c.name, CAPTURE + "\n101\n");
        const std::string shown = c.shown[0] == '"' ? c.shown : dir + c.shown;
        const auto inspect = run_radioframe({"inspect", path});
        EXPECT_EQ(inspect.out.substr(0, shown.size() + 4), shown + ":1  ") << c.shown;
        EXPECT_NE(inspect.out.find("\n" + shown + ":2  "), std::string::npos) << c.shown;
        const auto decode = run_radioframe({"decode", path});
        EXPECT_EQ(decode.err,
                  "radioframe: " + shown + ":2: 3 characters; decode takes 4 to 65536\n");
        const auto missing = run_radioframe({"decode", path + "\n"});
        EXPECT_EQ(missing.err.find('\n'), missing.err.size() - 1) << c.shown;
    }
}

TEST(radioframe_test, a_stopped_run_leaves_whole_lines)
{
    std::string input;
    for (int i = 0; i < 200000; ++i)
        input += CAPTURE + "\n";
    const std::string path = write_file("stopped.txt", input);
    const std::string output = path + ".out";
    for (const char* signal : {"TERM", "INT", "TERM", "INT", "TERM", "INT"}) {
        for (const char* way :
             {"\"$0\" decode \"$1\" >\"$2\"", "cat \"$1\" | \"$0\" decode >\"$2\""}) {
            const auto run = testsupport::run_program(
                "/bin/sh", {"sh", "-c",
                            std::string(way) + " & pid=$!; sleep 0.02; kill -" + signal +
                                " $pid; wait $pid; echo $?",
                            RADIOFRAME_BIN, path, output, signal});
            std::FILE* const file = std::fopen(output.c_str(), "rb");
            std::string text;
            char chunk[65536];
            for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
                text.append(chunk, got);
            std::fclose(file);
            EXPECT_TRUE(text.empty() || text.back() == '\n')
                << signal << ", " << way << ": " << text.size() << " bytes";
            EXPECT_EQ(text.size() % (DECODED.size() + 1), 0U) << signal << ", " << way;
        }
    }
    std::remove(output.c_str());
}

TEST(radioframe_test, usage_errors_help_and_version)
{
    check_cases({
        {"no command", {}, "", "", "radioframe: no command given\n" + SHORT_USAGE, 2},
        {"unknown command",
         {"decodex"},
         "",
         "",
         "radioframe: unknown command 'decodex'\n" + SHORT_USAGE,
         2},
        {"unknown option",
         {"decode", "-x"},
         "",
         "",
         "radioframe: unknown option '-x'\n" + SHORT_USAGE,
         2},
        {"bad --from",
         {"decode", "--from", "oct"},
         "",
         "",
         "radioframe: --from takes bits, hex, rows or rtl433, not 'oct'\n" + SHORT_USAGE,
         2},
        {"--to without value",
         {"decode", "--to"},
         "",
         "",
         "radioframe: --to needs a value: bits, hex or rows\n" + SHORT_USAGE,
         2},
        {"--to of another command",
         {"stuff", "--to", "hex"},
         "",
         "",
         "radioframe: --to is an option of decode, encode and build\n" + SHORT_USAGE,
         2},
        {"--json of another command",
         {"decode", "--json"},
         "",
         "",
         "radioframe: --json is an option of inspect, scan and guess\n" + SHORT_USAGE,
         2},
        {"build without frames",
         {"build"},
         "",
         "",
         "radioframe: build needs at least one frame in hex, or - for standard input\n" +
             SHORT_USAGE,
         2},
        {"version", {"--version"}, "", "radioframe 0.1.0\n", "", 0},
    });
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"-h"}, {"decode", "--help"}, {"-h", "inspect"}, {"build", "--help"}}) {
        const auto run = run_radioframe(args);
        EXPECT_EQ(run.out.rfind("Usage: radioframe ", 0), 0U) << args[0];
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
    }
    EXPECT_NE(run_radioframe({"--help"}).out.find("  inspect "), std::string::npos);
    EXPECT_NE(run_radioframe({"inspect", "--help"}).out.find("--json"), std::string::npos);
}

TEST(radioframe_test, output_that_cannot_be_written)
{
    const std::string input = write_file("many.txt", std::string(100000, '\n'));
    const auto full =
        testsupport::run_program(RADIOFRAME_BIN, {RADIOFRAME_BIN, "stuff", input}, "/dev/full");
    EXPECT_EQ(full.err, "radioframe: standard output: No space left on device\n");
    EXPECT_EQ(full.status, 2);

    // A reader that stops early ends the run quietly.
    const std::string big = write_file("big.txt", [] {
        std::string text;
        for (int i = 0; i < 20000; ++i)
            text += CAPTURE + "\n";
        return text;
    }());
    const auto head = testsupport::run_program(
        "/bin/sh", {"sh", "-c", "\"$0\" decode \"$1\" | head -n 1", RADIOFRAME_BIN, big});
    EXPECT_EQ(head.out, DECODED + "\n");
    EXPECT_EQ(head.err, "");
    EXPECT_EQ(head.status, 0);
}

}  // namespace
