// radioframe as a user runs it on frames whose preamble the receiver ate, or
// whose rows start behind the sync word: every intact frame reported, the
// sync words a preamble minimum turns away counted, --after-sync for each
// command that reads records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch_support.hpp"

using batch::Case;
using batch::check_cases;
using batch::run_radioframe;
using batch::run_radioframe_with_input;

namespace {

// What radioframe build prints for the worked frame, without its newline.
std::string sent()
{
    const auto run = run_radioframe({"build", "0b01a0111234566543210203"});
    EXPECT_EQ(run.status, 0);
    return run.out.substr(0, run.out.size() - 1);
}

const std::string PAYLOAD = "01a0111234566543210203";
const std::string FRAME_HEX =
    "aaaaaaaae9cae9ca0b01a0111234566543210203"
    "3d74";

// The JSON object of the worked frame found on line `line` at `offset` behind `preamble` bits.
std::string frame_object(int line, int offset, int preamble, const std::string& row = "")
{
    return "{\"file\":\"-\",\"line\":" + std::to_string(line) + row +
           ",\"offset\":" + std::to_string(offset) +
           ",\"preamble_bits\":" + std::to_string(preamble) +
           ",\"sync_errors\":0,\"bytes\":22,\"length_byte\":11,\"payload\":\"" + PAYLOAD +
           "\",\"check_received\":\"a659\",\"check_computed\":\"a659\",\"valid\":true,"
           "\"truncated\":false,\"frame\":\"" +
           FRAME_HEX + "\"}\n";
}

// The scan row of the worked frame on line `line`, at `offset` behind `preamble` bits.
std::string frame_row(int line, const std::string& offset, const std::string& preamble)
{
    return "-:" + std::to_string(line) + "     at " + offset + "preamble " + preamble +
           "sync errors 0   22 bytes  length 0b  check a659 computed a659  ok         payload " +
           PAYLOAD + "\n";
}

TEST(preamble_test, a_frame_whose_sync_word_arrived_is_reported_whatever_its_preamble)
{
    const std::string whole = sent();
    const std::string from_sync = whole.substr(32);
    const std::string two = "10" + from_sync;
    // 33 alternating bits in front, the last a 1: the preamble slipped by a bit.
    const std::string slipped = whole.substr(0, 32) + "1" + from_sync;
    check_cases({
        {"two preamble bits left", {"scan"}, two + "\n", frame_row(1, "2         ", "2   "), "", 0},
        {"a slipped preamble, none left, and as JSON",
         {"scan", "--json"},
         slipped + "\n" + from_sync + "\n",
         frame_object(1, 33, 32) + frame_object(2, 0, 0),
         "",
         0},
        {"a slipped preamble counts towards a minimum",
         {"scan", "--json", "--preamble-bits", "32"},
         slipped + "\n",
         frame_object(1, 33, 32),
         "",
         0},
        {"a minimum turns a short preamble away, and the summary counts it",
         {"scan", "--preamble-bits", "8", "--summary"},
         two + "\n" + whole + "\n" + "0000" + from_sync + "\n",
         frame_row(2, "32        ", "32  "),
         "radioframe: summary: records 3, ok 1, BAD 0, truncated 0, without a frame 2, "
         "turned away 2\n",
         0},
        {"a stream counts them too",
         {"scan", "--stream", "--preamble-bits", "8", "--summary"},
         two + "\n" + two + "\n",
         "",
         "radioframe: summary: records 1, ok 0, BAD 0, truncated 0, without a frame 1, "
         "turned away 2\n",
         1},
        {"with no minimum nothing is turned away, and the summary says nothing of it",
         {"scan", "--summary"},
         two + "\n",
         frame_row(1, "2         ", "2   "),
         "radioframe: summary: records 1, ok 1, BAD 0, truncated 0, without a frame 0\n",
         0},
    });
}

TEST(preamble_test, inspect_shows_a_frame_that_decode_does_not_find)
{
    const std::string whole = sent();
    const std::string from_sync = whole.substr(32);
    const std::string row_tail =
        "22 bytes  length 0b  check a659 computed a659  ok   payload " + PAYLOAD;
    const std::string missed = "  (decode's sync search misses this frame)";
    check_cases({
        {"behind two preamble bits, behind a slipped preamble, behind a whole one",
         {"inspect"},
         "10" + from_sync + "\n" + whole.substr(0, 32) + "1" + from_sync + "\n" + whole + "\n",
         "-:1     at -30      " + row_tail + missed + "\n" + "-:2     at 1        " + row_tail +
             missed + "\n" + "-:3     at 0        " + row_tail + "\n",
         "",
         0},
        {"as JSON",
         {"inspect", "--json"},
         "0110" + from_sync + "\n",
         "{\"file\":\"-\",\"line\":1,\"preamble_at\":-28,\"decode_finds\":false,\"bytes\":22,"
         "\"length_byte\":11,\"payload\":\"" +
             PAYLOAD +
             "\",\"check_received\":\"a659\",\"check_computed\":\"a659\",\"valid\":true,"
             "\"frame\":\"" +
             FRAME_HEX + "\"}\n",
         "",
         0},
        // decode stays framecodec's: no frame without 32 bits in front of the sync pattern.
        {"decode prints nothing for it", {"decode"}, "10" + from_sync + "\n", "\n", "", 0},
    });
}

TEST(preamble_test, after_sync_each_record_starts_at_the_length_byte)
{
    const std::string whole = sent();
    const std::string body = whole.substr(64);
    const std::string front = whole.substr(0, 64);
    check_cases({
        {"scan: the first frame at 0, a repeat behind it found by its sync word",
         {"scan", "--after-sync", "--json"},
         body + "\n" + body + "0000" + whole + "\n",
         frame_object(1, 0, 0) + frame_object(2, 0, 0) +
             frame_object(2, static_cast<int>(body.size()) + 4 + 32, 32),
         "",
         0},
        {"scan: rows as rtl_433 prints them once told the sync word",
         {"scan", "--after-sync", "--from", "rtl433", "--json"},
         "{\"model\" : \"rf\", \"rows\" : [{\"len\" : 112, \"data\" : "
         "\"f496ee444535e9f70693159ad6ce\"}], \"codes\" : "
         "[\"{112}f496ee444535e9f70693159ad6ce\"]}\n",
         frame_object(1, 0, 0, ",\"row\":1"),
         "",
         0},
        {"scan: without it, nothing is found in those rows",
         {"scan", "--from", "rows"},
         "{112}f496ee444535e9f70693159ad6ce\n",
         "",
         "",
         1},
        {"scan: a stream, cut short",
         {"scan", "--stream", "--after-sync", "--json"},
         body.substr(0, 8 * 13) + "\n",
         "{\"file\":\"-\",\"line\":null,\"offset\":0,\"preamble_bits\":0,\"sync_errors\":0,"
         "\"bytes\":21,\"length_byte\":11,\"payload\":\"01a0111234566543210203\","
         "\"check_received\":null,\"check_computed\":null,\"valid\":false,\"truncated\":true,"
         "\"frame\":\"aaaaaaaae9cae9ca0b01a0111234566543210203a6\"}\n",
         "",
         1},
        {"inspect: the preamble and sync word put in front",
         {"inspect", "--after-sync"},
         body + "\n",
         "-:1     at 0        22 bytes  length 0b  check a659 computed a659  ok   payload " +
             PAYLOAD + "\n",
         "",
         0},
        {"a blank record is still none", {"decode", "--after-sync"}, "\n", "\n", "", 0},
        {"the length refused counts what was put in front",
         {"descramble", "--after-sync"},
         std::string(2000, '1') + "\n",
         "\n",
         "radioframe: -:1: 2064 characters with the preamble and sync word; descramble takes 4 "
         "to 2048\n",
         1},
    });
    // decode, encode, descramble and scramble run on the record behind the
    // preamble and sync word, as on the whole capture.
    for (const std::string command : {"decode", "encode", "descramble", "scramble"}) {
        const auto after = run_radioframe_with_input({command, "--after-sync"}, body + "\n");
        const auto in_full = run_radioframe_with_input({command}, front + body + "\n");
        EXPECT_EQ(after.out, in_full.out) << command;
        EXPECT_EQ(after.status, in_full.status) << command;
        EXPECT_NE(after.out, "\n") << command;
    }
}

TEST(preamble_test, after_sync_is_no_option_of_the_line_codes_and_build)
{
    for (const std::string command : {"stuff", "unstuff", "expand", "collapse", "build"}) {
        const auto run = run_radioframe({command, "--after-sync", "00"});
        EXPECT_EQ(run.out, "") << command;
        EXPECT_EQ(run.err,
                  "radioframe: --after-sync is an option of decode, encode, descramble, scramble, "
                  "inspect, scan and guess\n"
                  "Usage: radioframe <command> [options] [FILE...]\n"
                  "Try 'radioframe --help' for more information.\n")
            << command;
        EXPECT_EQ(run.status, 2) << command;
    }
    const auto help = run_radioframe({"scan", "--help"});
    EXPECT_NE(help.out.find("--after-sync"), std::string::npos);
    EXPECT_NE(help.out.find("default 0"), std::string::npos);
}

}  // namespace
