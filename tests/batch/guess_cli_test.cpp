// radioframe guess as a user runs it: frames that radioframe build makes,
// in every notation, the format text on the first line, the statuses and
// the messages for captures that settle nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch_support.hpp"

using batch::Case;
using batch::check_cases;
using batch::run_radioframe;
using batch::run_radioframe_with_input;

namespace {

const std::string DEFAULT_TEXT =
    "preamble={32}aaaaaaaa,sync={32}e9cae9ca,length=byte,whitening=pn9,check=CRC-16/CMS,"
    "scrambler=chain";

// What radioframe build sends for each frame, behind a few junk bits and
// with a few bits behind, one capture a line.
std::string built_captures(const std::vector<std::string>& bodies)
{
    std::vector<std::string> args = {"build"};
    args.insert(args.end(), bodies.begin(), bodies.end());
    const auto run = run_radioframe(args);
    EXPECT_EQ(run.status, 0);
    std::string captures;
    int junk = 0;
    for (const std::string& line : batch::lines_of(run.out)) {
        captures += std::string("0110111").substr(0, static_cast<std::size_t>(junk++ % 7)) + line +
                    "0110\n";
    }
    return captures;
}

const std::vector<std::string> BODIES = {
    "0b01a0111234566543210203", "0401020304", "0401020305", "0701020304050607",
    "0b01a0111234566543210204",
};

TEST(guess_cli_test, finds_the_default_format_in_built_frames)
{
    const std::string captures = built_captures(BODIES);
    const auto run = run_radioframe_with_input({"guess"}, captures);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    ASSERT_FALSE(run.out.empty());
    EXPECT_EQ(batch::lines_of(run.out)[0], DEFAULT_TEXT);
    EXPECT_NE(run.out.find("valid in 5 of 5 captures"), std::string::npos) << run.out;

    // The same captures as hex rows and as JSON.
    std::string rows;
    for (const std::string& line : batch::lines_of(captures)) {
        const std::string whole = line.substr(0, line.size() - line.size() % 4);
        rows += batch::row_of_bits(whole) + "\n";
    }
    const auto json = run_radioframe_with_input({"guess", "--from", "rows", "--json"}, rows);
    EXPECT_EQ(json.status, 0) << json.out << json.err;
    EXPECT_EQ(json.out.substr(0, 11 + DEFAULT_TEXT.size() + 2),
              "{\"format\":\"" + DEFAULT_TEXT + "\",");
    EXPECT_NE(json.out.find(
                  "\"check\":{\"name\":\"CRC-16/CMS\",\"width\":16,\"poly\":\"8005\","
                  "\"init\":\"ffff\",\"xorout\":\"0000\",\"reflected\":false,"
                  "\"order\":\"high-first\",\"from\":0,\"over\":\"plain\",\"init_settled\":true,"
                  "\"captures\":5}"),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"alternatives\":[],\"more\":false,\"open\":[]}"), std::string::npos);
}

TEST(guess_cli_test, says_what_captures_that_settle_nothing_lack)
{
    const std::string one = built_captures({BODIES[0]});
    // Two frames of one length: the polynomial, but not init apart from xorout.
    const std::string two = built_captures({BODIES[1], BODIES[2]});
    const auto run = run_radioframe_with_input({"guess"}, two);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("not settled: init: two frames of different lengths separate init "
                           "from xorout\n"),
              std::string::npos)
        << run.out;
    check_cases({
        {"no captures",
         {"guess"},
         "",
         "",
         "radioframe: guess: no captures: give the captures, one a line, in a FILE or on "
         "standard input\n",
         1},
        {"blank lines only",
         {"guess"},
         "\n \t\n",
         "",
         "radioframe: guess: no captures: give the captures, one a line, in a FILE or on "
         "standard input\n",
         1},
        {"a single frame",
         {"guess"},
         one,
         "",
         "radioframe: guess: a single frame: the check sequence needs at least two frames of "
         "one length, and a third of another length to separate init from xorout\n",
         1},
        {"no common sync word",
         {"guess"},
         "0000000011111111\n1111111100000000\n",
         "",
         "radioframe: guess: the captures share no sync word behind an alternating preamble "
         "(with --after-sync, each capture starts behind its sync word)\n",
         1},
        {"JSON of a failure",
         {"guess", "--json"},
         "",
         "{\"format\":null,\"error\":\"no captures: "
         "give the captures, one a line, in a FILE or on standard input\"}\n",
         "radioframe: guess: no captures: give the captures, one a line, in a FILE or on "
         "standard input\n",
         1},
        {"a bad character",
         {"guess"},
         "0101x\n",
         "",
         "radioframe: -:1:5: not a bit 'x'\n"
         "radioframe: guess: no captures: give the captures, one a line, in a FILE or on "
         "standard input\n",
         1},
        {"a bad hex digit",
         {"guess", "--from", "hex"},
         "abg\n",
         "",
         "radioframe: -:1:3: not a hex digit 'g'\n"
         "radioframe: guess: no captures: give the captures, one a line, in a FILE or on "
         "standard input\n",
         1},
        {"after-sync where no record holds a frame",
         {"build", "--after-sync", "00"},
         "",
         "",
         "radioframe: --after-sync is an option of decode, encode, descramble, scramble, "
         "inspect, scan and guess\n"
         "Usage: radioframe <command> [options] [FILE...]\n"
         "Try 'radioframe --help' for more information.\n",
         2},
        {"a stream",
         {"guess", "--stream"},
         "",
         "",
         "radioframe: --stream, --preamble-bits and --sync-errors are options of scan\n"
         "Usage: radioframe <command> [options] [FILE...]\n"
         "Try 'radioframe --help' for more information.\n",
         2},
    });
    const auto missing = run_radioframe({"guess", "/nonexistent/captures"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "radioframe: /nonexistent/captures: No such file or directory\n");
}

// Captures that start behind their sync word, as rtl_433's flex decoder
// prints them once told it: the format text then names no sync word.
TEST(guess_cli_test, after_sync)
{
    std::string captures;
    for (const std::string& line : batch::lines_of(built_captures(BODIES))) {
        captures += line.substr(line.find("11101001110010101110100111001010") + 32) + "\n";
    }
    const auto run = run_radioframe_with_input({"guess", "--after-sync"}, captures);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(batch::lines_of(run.out)[0],
              "length=byte,whitening=pn9,check=CRC-16/CMS,scrambler=none");
}

}  // namespace

namespace {

// Frames that radioframe build makes under `format`, one capture a line.
std::string captures_under(const std::string& format, const std::vector<std::string>& bodies)
{
    std::vector<std::string> args = {"build", "--format", format};
    args.insert(args.end(), bodies.begin(), bodies.end());
    const auto run = run_radioframe(args);
    EXPECT_EQ(run.status, 0) << format << run.err;
    std::string captures;
    for (const std::string& line : batch::lines_of(run.out)) {
        captures += "0110" + line + "0101\n";
    }
    return captures;
}

}  // namespace

// What a user does with the answer: paste its first line into scan --format,
// which then finds every frame valid, with the payload built.
TEST(guess_cli_test, its_first_line_is_a_format_under_which_scan_finds_every_frame)
{
    const struct {
        const char* format;
        std::vector<std::string> bodies;
        std::size_t front = 1;  // bytes up to the length byte, which the payload follows
        // A check over the whitened bytes shows the whitening only through
        // the length byte, whose mask both PN9 orders share: listed as open.
        bool settled = true;
    } cases[] = {
        {"cc1101",
         {"0548656c6c6f", "0348692e", "07616263646566a0", "0548656c6c70",
          "0a30313233343536373839"}},
        {"sx1231",
         {"0548656c6c6f", "0348692e", "07616263646566a0", "0548656c6c70",
          "0a30313233343536373839"}},
        {"sync={16}2dd4,length=byte+check,whitening=none,check=CRC-16/XMODEM,scrambler=none",
         {"0748656c6c6f", "0548692e", "09616263646566a0", "0748656c6c70",
          "0c30313233343536373839"}},
        // The coverage from a later byte, the check over the whitened bytes,
        // the length byte third (group, header, length, as an RFM12 sends).
        {"cc1101,check-from=1",
         {"0548656c6c6f", "0348692e", "07616263646566a0", "0548656c6c70",
          "0a30313233343536373839"}},
        {"cc1101,check-over=air",
         {"0548656c6c6f", "0348692e", "07616263646566a0", "0548656c6c70", "0a30313233343536373839"},
         1,
         false},
        {"sx1231,scrambler=none,length-at=1,check-over=air",
         {"010548656c6c6f", "020348692e", "0307616263646566a0", "040548656c6c70",
          "050a30313233343536373839", "060348692f"},
         2},
        {"sync={8}2d,length-at=2,whitening=none,check=CRC-16/MODBUS,check-order=low-first,"
         "scrambler=none",
         {"d2050548656c6c6f", "d2210348692e", "d20607616263646566a0", "d2810548656c6c70",
          "d2050a30313233343536373839"},
         3},
    };
    for (const auto& c : cases) {
        const std::string captures = captures_under(c.format, c.bodies);
        const auto guessed = run_radioframe_with_input({"guess"}, captures);
        EXPECT_EQ(guessed.status, c.settled ? 0 : 1) << c.format << "\n"
                                                     << guessed.out << guessed.err;
        EXPECT_EQ(guessed.out.find("not settled: whitening") != std::string::npos, !c.settled)
            << guessed.out;
        ASSERT_FALSE(guessed.out.empty()) << c.format;
        const std::string text = batch::lines_of(guessed.out)[0];
        const auto scanned =
            run_radioframe_with_input({"scan", "--format", text, "--json"}, captures);
        EXPECT_EQ(scanned.status, 0) << c.format << " as " << text << "\n" << scanned.err;
        const std::vector<std::string> frames = batch::lines_of(scanned.out);
        ASSERT_EQ(frames.size(), c.bodies.size()) << c.format << " as " << text << "\n"
                                                  << scanned.out;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const std::string payload = c.bodies[i].substr(2 * c.front);
            EXPECT_NE(frames[i].find("\"valid\":true"), std::string::npos)
                << c.format << ": " << frames[i];
            EXPECT_NE(frames[i].find("\"payload\":\"" + payload + "\""), std::string::npos)
                << c.format << ": " << frames[i];
        }
    }
}
