// Output that cannot be written: standard output on a full device or closed.
//
// A run whose output is lost must not look like a success to the script that
// started it: it ends with status 1, still with nothing on standard error.
// Runs that print nothing keep their status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bit_text.hpp"
#include "run_program.hpp"

using testsupport::CLOSED_STDOUT;
using testsupport::run_program;

namespace {

const std::string FRAME =
    testsupport::PREAMBLE + testsupport::SYNC + "000010110111011111110011000000000000000000000000";

const std::vector<std::string> BROKEN_OUTPUTS = {"/dev/full", CLOSED_STDOUT};

struct Case {
    const char* name;
    std::string path;
    std::vector<std::string> args;  // after the program name; fewer than two print the usage text
    int status;                     // with output that cannot be written
};

void expect_status(const Case& c)
{
    std::vector<std::string> argv = {c.path};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    for (const std::string& out : BROKEN_OUTPUTS) {
        const auto run = run_program(c.path, argv, out);
        EXPECT_EQ(run.status, c.status) << c.name << " to " << out;
        EXPECT_EQ(run.err, "") << c.name << " to " << out;
    }
}

TEST(output_failure_test, lost_output_ends_with_status_1)
{
    const std::string long_frame = FRAME + std::string(60000, '1');
    const std::string long_bits(100000, '0');
    const Case cases[] = {
        {"framecodec usage", FRAMECODEC_BIN, {}, 1},
        {"framecodec usage, mode given", FRAMECODEC_BIN, {"d"}, 1},
        {"framecodec decode", FRAMECODEC_BIN, {"d", FRAME}, 1},
        {"framecodec encode", FRAMECODEC_BIN, {"e", FRAME}, 1},
        {"framecodec long decode", FRAMECODEC_BIN, {"d", long_frame}, 1},
        {"framecodec long encode", FRAMECODEC_BIN, {"e", "0000" + long_frame}, 1},
        {"scramblecodec usage", SCRAMBLECODEC_BIN, {}, 1},
        {"scramblecodec decode", SCRAMBLECODEC_BIN, {"d", FRAME}, 1},
        {"scramblecodec encode", SCRAMBLECODEC_BIN, {"e", FRAME}, 1},
        {"scramblecodec longest", SCRAMBLECODEC_BIN, {"e", std::string(2048, '1')}, 1},
        {"stuffcodec usage", STUFFCODEC_BIN, {}, 1},
        {"stuffcodec decode", STUFFCODEC_BIN, {"d", "101010011101"}, 1},
        {"stuffcodec encode", STUFFCODEC_BIN, {"e", "10110011"}, 1},
        {"stuffcodec long decode", STUFFCODEC_BIN, {"d", long_bits}, 1},
        {"stuffcodec long encode", STUFFCODEC_BIN, {"e", long_bits}, 1},
        {"chipcodec expand", CHIPCODEC_BIN, {"d", "0110"}, 1},
        {"chipcodec collapse", CHIPCODEC_BIN, {"e", "0001111000"}, 1},
        {"chipcodec long expand", CHIPCODEC_BIN, {"d", long_bits}, 1},
        {"chipcodec long collapse", CHIPCODEC_BIN, {"e", long_bits}, 1},
    };
    for (const Case& c : cases) {
        expect_status(c);
    }
}

TEST(output_failure_test, runs_that_print_nothing_keep_their_status)
{
    const Case cases[] = {
        {"chipcodec usage prints nothing", CHIPCODEC_BIN, {}, 0},
        {"chipcodec with a mode only", CHIPCODEC_BIN, {"d"}, 0},
        {"chipcodec empty", CHIPCODEC_BIN, {"d", ""}, 0},
        {"chipcodec too short a run", CHIPCODEC_BIN, {"e", "00"}, 0},
        {"stuffcodec empty", STUFFCODEC_BIN, {"e", ""}, 0},
        {"framecodec no sync pattern", FRAMECODEC_BIN, {"d", std::string(200, '0')}, 0},
        {"framecodec too short", FRAMECODEC_BIN, {"e", "101"}, 255},
        {"framecodec too long", FRAMECODEC_BIN, {"d", std::string(65537, '1')}, 255},
        {"scramblecodec too short", SCRAMBLECODEC_BIN, {"d", "101"}, 255},
        {"scramblecodec too long", SCRAMBLECODEC_BIN, {"e", std::string(2049, '1')}, 255},
    };
    for (const Case& c : cases) {
        expect_status(c);
    }
}

}  // namespace
