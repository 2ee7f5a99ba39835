// radioframe scan as a user runs it: every frame of each record or stream,
// rtl_433's output as it prints it, the verdicts, the counts and the statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "batch_support.hpp"

using batch::Case;
using batch::check_cases;
using batch::run_radioframe;
using batch::run_radioframe_with_input;
using batch::write_file;

namespace {

// What radioframe build 0b01a0111234566543210203 prints: the 176 bits to
// send behind the preamble and the sync word, and their last once more.
const std::string SENT =
    "1010101010101010101010101010101011101001110010101110100111001010111101001001011011101110"
    "0100010001000101001101011110100111110111000001101001001100010101100110101101011011001110"
    "0";

// The JSON object of that frame, found at `offset` behind `preamble` bits,
// from `where` ("\"file\":...,\"line\":...").
std::string frame_object(const std::string& where, int offset, int preamble = 32,
                         int sync_errors = 0)
{
    return "{" + where + ",\"offset\":" + std::to_string(offset) +
           ",\"preamble_bits\":" + std::to_string(preamble) +
           ",\"sync_errors\":" + std::to_string(sync_errors) +
           ",\"bytes\":22,\"length_byte\":11,\"payload\":"
           "\"01a0111234566543210203\",\"check_received\":\"a659\",\"check_computed\":\"a659\","
           "\"valid\":true,\"truncated\":false,"
           "\"frame\":\"aaaaaaaae9cae9ca0b01a01112345665432102033d74\"}\n";
}

std::string flipped(std::string bits, std::size_t at)
{
    bits[at] = bits[at] == '1' ? '0' : '1';
    return bits;
}

TEST(scan_test, finds_the_frames_that_the_exact_commands_miss)
{
    const std::string line1 = "\"file\":\"-\",\"line\":1";
    check_cases({
        {"trailing bits", {"scan", "--json"}, SENT + "0000000\n", frame_object(line1, 32), "", 0},
        {"a lost preamble bit",
         {"scan", "--json"},
         SENT.substr(1) + "\n",
         frame_object(line1, 31, 31),
         "",
         0},
        {"repeats",
         {"scan", "--json"},
         SENT + "0000" + SENT + "\n",
         frame_object(line1, 32) + frame_object(line1, 213),
         "",
         0},
        {"behind junk, with bits grouped by byte",
         {"scan", "--json"},
         "0111 0010\t" + SENT.substr(0, 80) + " " + SENT.substr(80) + "\n",
         frame_object(line1, 40),
         "",
         0},
        {"a short preamble meets --preamble-bits 4",
         {"scan", "--json", "--preamble-bits", "4"},
         SENT.substr(28) + "\n" + SENT.substr(28) + "\n",
         frame_object(line1, 4, 4) + frame_object("\"file\":\"-\",\"line\":2", 4, 4),
         "",
         0},
        {"for --preamble-bits 8, 4 bits are too few",
         {"scan", "--json", "--preamble-bits", "8"},
         SENT.substr(28) + "\n",
         "",
         "",
         1},
        {"a wrong sync bit needs --sync-errors",
         {"scan", "--sync-errors=1", "--json"},
         flipped(SENT, 40) + "\n",
         frame_object(line1, 32, 32, 1),
         "",
         0},
    });
}

TEST(scan_test, verdicts_counts_and_statuses)
{
    const std::string bad = flipped(SENT, 100);
    check_cases({
        {"a failed check, rows that line up",
         {"scan", "--summary"},
         SENT + "\n" + bad + "\n\n" + std::string(40, '0') + "\n",
         "-:1     at 32        preamble 32  sync errors 0   22 bytes  length 0b  check a659 "
         "computed a659  ok         payload 01a0111234566543210203\n"
         "-:2     at 32        preamble 32  sync errors 0   22 bytes  length 0b  check a659 "
         "computed 2669  BAD        payload 01a0111acc566543210203\n",
         "radioframe: summary: records 3, ok 1, BAD 1, truncated 0, without a frame 1\n",
         1},
        {"the input ends inside a frame",
         {"scan", "--json"},
         SENT.substr(0, 150) + "\n" + SENT.substr(0, 70),
         "{\"file\":\"-\",\"line\":1,\"offset\":32,\"preamble_bits\":32,\"sync_errors\":0,"
         "\"bytes\":18,\"length_byte\":11,\"payload\":\"01a011123456654321\","
         "\"check_received\":null,\"check_computed\":null,\"valid\":false,\"truncated\":true,"
         "\"frame\":\"aaaaaaaae9cae9ca0b01a011123456654321\"}\n"
         "{\"file\":\"-\",\"line\":2,\"offset\":32,\"preamble_bits\":32,\"sync_errors\":0,"
         "\"bytes\":8,\"length_byte\":null,\"payload\":\"\",\"check_received\":null,"
         "\"check_computed\":null,\"valid\":false,\"truncated\":true,"
         "\"frame\":\"aaaaaaaae9cae9ca\"}\n",
         "",
         1},
        {"a truncated row",
         {"scan"},
         SENT.substr(0, 64) + "\n",
         "-:1     at 32        preamble 32  sync errors 0    8 bytes  length --  check ---- "
         "computed ----  truncated  payload -\n",
         "",
         1},
        {"no frame anywhere", {"scan"}, "0101\n\n", "", "", 1},
        {"no input",
         {"scan", "--summary"},
         "",
         "",
         "radioframe: summary: records 0, ok 0, BAD 0, truncated 0, without a frame 0\n",
         1},
        {"a malformed record: its column, and what it reads as",
         {"scan"},
         SENT + "\n10 1x\naaaae9ca\n",
         "-:1     at 32        preamble 32  sync errors 0   22 bytes  length 0b  check a659 "
         "computed a659  ok         payload 01a0111234566543210203\n",
         "radioframe: -:2:5: not a bit 'x'\n"
         "radioframe: -:3:1: not a bit 'a' (this reads as hex: try --from hex)\n",
         1},
        {"control characters and high bytes are quoted",
         {"scan"},
         std::string("01\x01\n1\xe9\n1\0\n", 10),
         "",
         "radioframe: -:1:3: not a bit '\\x01'\nradioframe: -:2:2: not a bit '\\xe9'\n"
         "radioframe: -:3:2: not a bit '\\x00'\n",
         1},
        {"hex",
         {"scan", "--from", "hex", "--json"},
         "0x aaaa aaaa e9ca e9ca f496 ee44 4535 "
         "e9f7 0693 159a d6ce\n",
         frame_object("\"file\":\"-\",\"line\":1", 32),
         "",
         0},
        {"a bad hex digit names its column",
         {"scan", "--from", "hex"},
         "aa aa g\n",
         "",
         "radioframe: -:1:7: not a hex digit 'g'\n",
         1},
    });

    // An unreadable file is status 2, whatever the others hold.
    const std::string good = write_file("good.txt", SENT + "\n");
    const auto missing = run_radioframe({"scan", good, "/nonexistent/x", "--summary"});
    EXPECT_EQ(missing.err,
              "radioframe: /nonexistent/x: No such file or directory\n"
              "radioframe: summary: records 1, ok 1, BAD 0, truncated 0, without a frame 0\n");
    EXPECT_EQ(missing.status, 2);
}

// rtl_433's output, as Debian's rtl-433 22.11 printed it (see rtl433/README.md).
std::string fixture(const std::string& name) { return RADIOFRAME_RTL433_DIR "/" + name; }

TEST(scan_test, reads_rtl433_output_as_it_prints_it)
{
    // Every form holds the same rows: a frame with trailing bits, one with a
    // lost preamble bit, one repeated, and two short rows without a frame.
    // The verbose ones print the bit buffer as well, before and after the
    // decoded rows: each row counts once. The cut one stops inside the
    // fourth row.
    const std::string json_time = ",\"time\":\"2026-12-20 12:30:24\"";
    const std::string csv_levels =
        ",\"time\":\"2026-12-21 02:28:43\",\"mod\":\"ASK\",\"freq\":0.000,\"rssi\":0.000,"
        "\"snr\":0.000,\"noise\":0.000";
    const struct {
        const char* file;
        const char* from;
        std::vector<int> lines;  // of rows 1, 2 and 3
        std::string levels;      // rtl_433's time and levels in each object
        const char* summary;
        int status;
    } forms[] = {
        {"flex.json",
         "rtl433",
         {1, 1, 1},
         json_time,
         "records 5, ok 4, BAD 0, truncated 0, without a frame 2",
         0},
        {"flex.csv",
         "rtl433",
         {2, 2, 2},
         csv_levels,
         "records 5, ok 4, BAD 0, truncated 0, without a frame 2",
         0},
        {"flex.txt",
         "rtl433",
         {31, 31, 31},
         "",
         "records 5, ok 4, BAD 0, truncated 0, without a frame 2",
         0},
        {"verbose.txt",
         "rtl433",
         {8, 9, 10},
         "",
         "records 5, ok 4, BAD 0, truncated 0, without a frame 2",
         0},
        {"verbose-json.txt",
         "rtl433",
         {8, 9, 10},
         "",
         "records 5, ok 4, BAD 0, truncated 0, without a frame 2",
         0},
        {"bitbuffer.txt",
         "rtl433",
         {2, 3, 4},
         "",
         "records 5, ok 4, BAD 0, truncated 0, without a frame 2",
         0},
        {"cut.json",
         "rtl433",
         {1, 1, 1},
         json_time,
         "records 4, ok 4, BAD 0, truncated 0, without a frame 1",
         1},
        {"rows.txt",
         "rows",
         {1, 1, 1},
         "",
         "records 5, ok 4, BAD 0, truncated 0, without a frame 2",
         0},
    };
    for (const auto& form : forms) {
        const std::string path = fixture(form.file);
        const auto at = [&](int row) {
            return "\"file\":\"" + path +
                   "\",\"line\":" + std::to_string(form.lines[static_cast<std::size_t>(row - 1)]) +
                   ",\"row\":" + std::to_string(row);
        };
        const auto object = [&](int row, int offset, int preamble = 32) {
            std::string text = frame_object(at(row), offset, preamble);
            return text.insert(text.size() - 2, form.levels);
        };
        const auto run = run_radioframe({"scan", "--from", form.from, "--json", "--summary", path});
        EXPECT_EQ(run.out, object(1, 32) + object(2, 31, 31) + object(3, 32) + object(3, 213))
            << form.file;
        std::string err = "radioframe: summary: " + std::string(form.summary) + "\n";
        if (form.status != 0) {
            err = "radioframe: " + path + ":1:366: rtl_433's JSON line is cut short here, " +
                  "after 3 whole rows\n" + err;
        }
        EXPECT_EQ(run.err, err) << form.file;
        EXPECT_EQ(run.status, form.status) << form.file;
    }

    // The rows of people name FILE:LINE:ROW.
    const auto rows = run_radioframe({"scan", "--from", "rtl433", fixture("bitbuffer.txt")});
    EXPECT_EQ(batch::lines_of(rows.out).at(1).substr(0, fixture("bitbuffer.txt").size() + 12),
              fixture("bitbuffer.txt") + ":3:2      at")
        << rows.out;
}

TEST(scan_test, rtl433_lines_that_hold_no_rows_and_rows_that_are_wrong)
{
    check_cases({
        {"headers, time and model lines, separators, JSON without rows",
         {"decode", "--from", "rtl433"},
         "rtl_433 version 22.11 (2022-11-19) inputs file rtl_tcp RTL-SDR SoapySDR\n"
         "_ _ _ _ _ _ _ _\n\ntime      : @0.020000s\nmodel     : NAME\n"
         "[  0] Pulse:   26, Gap:   27, Period:   53\n"
         "{\"time\" : \"@0.1s\", \"model\" : \"Cardin-S466\", \"dipswitch\" : \"o-o-+o+--\"}\n",
         "",
         "",
         0},
        {"rows of no bits, whose codes rtl_433 writes unquoted",
         {"expand", "--from", "rtl433"},
         "{\"rows\" : [{\"len\" : 4, \"data\" : \"a\"}, {\"len\" : 0, \"data\" : \"\"}], "
         "\"codes\" : [\"{4}a\", {0}]}\n{\"codes\" : [{0}, \"{1}8\"]}\n",
         "1100011000\n\n\n11\n",
         "",
         0},
        {"codes where there are no rows",
         {"expand", "--from", "rtl433"},
         "{\"model\" : \"x\", \"codes\" : [\"{4}a\", \"{2}c\"]}\ncodes     : {3}e, {0}\n",
         "1100011000\n1111\n111111\n\n",
         "",
         0},
        {"CSV whose first column is codes, beside a JSON line",
         {"expand", "--from", "rtl433"},
         "codes,time,model\n{4}a;{2}c,@1s,Flex\n\"{3}e\",@2s,Flex\n{\"codes\" : [\"{1}8\"]}\n",
         "1100011000\n1111\n111111\n11\n",
         "",
         0},
        {"rows that are wrong name their column",
         {"decode", "--from", "rtl433"},
         "[03] { 8} ff        : 11111110 \n"
         "{\"rows\" : [{\"len\" : 8, \"data\" : \"ff\"}, {\"len\" : 8, \"data\" : \"fg\"}]}\n"
         "{\"rows\" : [{\"len\" : 8, \"data\" : \"ff\"}} {\n",
         "\n\n\n\n",
         "radioframe: -:1:21: row 4: the bits after ':' are not the row's bits\n"
         "radioframe: -:2:63: row 2: not a hex digit 'g'\n"
         "radioframe: -:3:38: row 1: rtl_433's JSON line does not parse here\n",
         1},
    });
}

TEST(scan_test, rows_several_to_a_line)
{
    check_cases({
        {"slashes, rows back to back, {  8}, 0x, spaces between bytes",
         {"expand", "--from", "rows"},
         "{8}ff/{ 8 } 0xf0{12}a5 a0\n \n",
         "1111111111111111\n11111111000000000000\n110001100000011000111100011000\n\n",
         "",
         0},
        {"each row its own record, in messages and JSON",
         {"inspect", "--from", "rows", "--json"},
         "{4}a/{2}\n",
         "{\"file\":\"-\",\"line\":1,\"row\":1,\"preamble_at\":null,\"valid\":false,"
         "\"error\":\"no sync pattern\"}\n"
         "{\"file\":\"-\",\"line\":1,\"row\":2,\"preamble_at\":null,\"valid\":false,"
         "\"error\":\"fewer hex digits than the bit row's count\"}\n",
         "radioframe: -:1:7: row 2: fewer hex digits than the bit row's count\n",
         1},
        {"a message that is not about a column names the row alone",
         {"decode", "--from", "rows"},
         "{8}ff/{2}c\n",
         "\n\n",
         "radioframe: -:1: row 2: 2 characters; decode takes 4 to 65536\n",
         1},
        {"a row in hex that is no row",
         {"scan", "--from", "rows"},
         "aaaa\n",
         "",
         "radioframe: -:1:1: row 1: a bit row starts with {N}, N its number of bits (this reads as "
         "hex: try --from hex)\n",
         1},
    });
}

TEST(scan_test, a_stream_is_one_run_of_bits)
{
    std::string unpacked;
    for (const char c : SENT + "0" + SENT)
        unpacked += c == '1' ? '\x01' : '\x00';
    // The bytes sent, and the repeat 4 bits later: 0 then the frame shifted.
    const std::string packed =
        "\xaa\xaa\xaa\xaa\xe9\xca\xe9\xca\xf4\x96\xee\x44\x45\x35\xe9\xf7\x06\x93\x15\x9a\xd6\xce";
    const std::string stream = "\"file\":\"-\",\"line\":null";
    check_cases({
        {"bit text over lines, white space ignored",
         {"scan", "--stream", "--json"},
         SENT.substr(0, 100) + "\r\n \t" + SENT.substr(100) + "\n" + SENT + "\n",
         frame_object(stream, 32) + frame_object(stream, 209),
         "",
         0},
        {"unpacked bytes",
         {"scan", "--stream", "--from", "unpacked", "--json"},
         unpacked,
         frame_object(stream, 32) + frame_object(stream, 210),
         "",
         0},
        {"packed bytes",
         {"scan", "--stream", "--from=packed", "--json"},
         packed + packed,
         frame_object(stream, 32) + frame_object(stream, 208),
         "",
         0},
        {"rows of a stream have no line",
         {"scan", "--stream"},
         SENT,
         "-  at 32        preamble 32  sync errors 0   22 bytes  length 0b  check a659 computed "
         "a659  ok         payload 01a0111234566543210203\n",
         "",
         0},
        {"a character that is no bit is reported once",
         {"scan", "--stream", "--summary"},
         "01\n1x" + SENT + "yz\n",
         "-  at 35        preamble 32  sync errors 0   22 bytes  length 0b  check a659 computed "
         "a659  ok         payload 01a0111234566543210203\n",
         "radioframe: -:2:2: not a bit 'x'\n"
         "radioframe: summary: records 1, ok 1, BAD 0, truncated 0, without a frame 0\n",
         1},
    });
}

TEST(scan_test, a_stream_keeps_to_little_memory_however_long_it_runs)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#endif
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer needs more address space than the limit leaves";
#endif
    if (std::getenv("RADIOFRAME_VALGRIND") != nullptr)
        GTEST_SKIP() << "valgrind needs more address space than the limit leaves";
    // 64 MB of bits, a frame at the end, in an address space of 16 MB.
    const auto run = testsupport::run_program(
        "/bin/sh", {"sh", "-c",
                    "{ head -c 64000000 /dev/zero | tr '\\0' 0; echo \"$1\"; } | "
                    "{ ulimit -v 16000 && exec \"$0\" scan --stream --json; }",
                    RADIOFRAME_BIN, SENT});
    EXPECT_EQ(run.out, frame_object("\"file\":\"-\",\"line\":null", 64000032));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

// Reads what `fd` gives within `seconds`, until `lines` lines have come or it ends.
std::string read_lines(int fd, std::size_t lines, int seconds)
{
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) < lines) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready = {fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            break;
        char buffer[4096];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

TEST(scan_test, a_stream_from_a_fifo_prints_each_frame_as_it_arrives)
{
    // A writer that sends a frame, then waits until radioframe has printed
    // it to a pipe, before it sends the start of the next. Then the writer
    // ends, and the frame the input ended inside comes out; or radioframe is
    // stopped by SIGTERM while the writer still holds the FIFO, which must
    // end it at once, with nothing more written.
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "stopped by SIGTERM" : "the writer ends");
        const std::string fifo = write_file("bits.fifo", "");
        std::remove(fifo.c_str());
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            const char* valgrind = std::getenv("RADIOFRAME_VALGRIND");
            if (valgrind != nullptr && *valgrind != '\0')
                execlp("valgrind", "valgrind", "--error-exitcode=1", "--quiet", RADIOFRAME_BIN,
                       "scan", "--stream", fifo.c_str(), static_cast<char*>(nullptr));
            execl(RADIOFRAME_BIN, RADIOFRAME_BIN, "scan", "--stream", fifo.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        const int writer = open(fifo.c_str(), O_WRONLY);
        ASSERT_GE(writer, 0);
        const std::string first = "0110" + SENT + "\n";
        ASSERT_EQ(write(writer, first.data(), first.size()), static_cast<ssize_t>(first.size()));
        // The frame's last bit has arrived: its row comes while the writer still holds the FIFO.
        const std::string printed = read_lines(out[0], 1, 30);
        EXPECT_EQ(printed.rfind(fifo + "  at 36 ", 0), 0U) << printed;
        const std::string second = SENT.substr(0, 120);
        ASSERT_EQ(write(writer, second.data(), second.size()), static_cast<ssize_t>(second.size()));
        int status = 0;
        if (stopped) {
            // Give the reader time to take the bits, then stop it: it ends
            // while the writer still holds the FIFO, and writes nothing more.
            usleep(200000);
            kill(child, SIGTERM);
            pid_t ended = 0;
            for (int wait = 0; wait < 1000 && ended == 0; ++wait) {
                ended = waitpid(child, &status, WNOHANG);
                if (ended == 0)
                    usleep(10000);
            }
            close(writer);
            if (ended == 0) {
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
            }
            EXPECT_EQ(ended, child) << "still reading 10 s after SIGTERM";
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
            EXPECT_EQ(read_lines(out[0], 1, 5), "");
            close(out[0]);
        } else {
            close(writer);
            const std::string rest = read_lines(out[0], 1, 30);
            EXPECT_NE(rest.find("truncated"), std::string::npos) << rest;
            close(out[0]);
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 1);  // the second frame is truncated
        }
        std::remove(fifo.c_str());
    }
}

TEST(scan_test, usage_errors)
{
    const std::string usage =
        "Usage: radioframe <command> [options] [FILE...]\n"
        "Try 'radioframe --help' for more information.\n";
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"scan", "--from", "unpacked"},
         "--from unpacked and --from packed read a stream: add --stream"},
        {{"scan", "--stream", "--from", "hex"},
         "--stream reads bits, unpacked or packed, not records"},
        {{"scan", "--preamble-bits", "33"}, "--preamble-bits takes a number from 0 to 32"},
        {{"scan", "--sync-errors", "-1"}, "--sync-errors takes a number from 0 to 4"},
        {{"scan", "--sync-errors"}, "--sync-errors takes a number from 0 to 4"},
        {{"decode", "--stream"}, "--stream, --preamble-bits and --sync-errors are options of scan"},
        {{"decode", "--summary"}, "--summary is an option of inspect and scan"},
        {{"decode", "--to", "rows"}, "--to rows is an option of encode and build"},
    };
    for (const auto& c : cases) {
        const auto run = run_radioframe(c.args);
        EXPECT_EQ(run.out, "") << c.message;
        EXPECT_EQ(run.err, "radioframe: " + c.message + "\n" + usage) << c.message;
        EXPECT_EQ(run.status, 2) << c.message;
    }
    const auto help = run_radioframe({"scan", "--help"});
    EXPECT_NE(help.out.find("--stream"), std::string::npos);
    EXPECT_EQ(help.status, 0);
}

}  // namespace
