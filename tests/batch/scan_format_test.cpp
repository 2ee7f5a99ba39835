// radioframe scan and inspect under --format, as a user runs them: frames
// that build --format made, read back with check values as wide as the
// format's, no length byte under a fixed length, and the frame's plain bytes.
// The check values were taken from Debian's python3-crccheck (Crc16Cms,
// Crc32, Crc8) over the bodies below.
#include <gtest/gtest.h>

#include <string>

#include "batch_support.hpp"

using batch::check_cases;
using batch::run_radioframe;

namespace {

// CC1101's frame, a length byte of 5 and "Hello": CRC-16/CMS AF 1B.
const std::string CC1101 = "cc1101";
const std::string HELLO = "0548656c6c6f";
// A fixed length of 3 bytes under CRC-32 (F365B175 over A1 B2 C3), stored
// low byte first, whitened in the other bit order, behind a 12-bit sync word.
const std::string WIDE =
    "sync={12}abc,length=fixed:3,check=CRC-32,check-order=low-first,whitening=pn9-ccitt,"
    "scrambler=none";
// An 8-bit sync word and an 8-bit check (CD over 02 01 02), nothing whitened.
const std::string NARROW = "sync={8}2d,whitening=none,check=CRC-8,scrambler=none";
// No check sequence at all.
const std::string UNCHECKED = "sync={8}2d,whitening=none,check=none,scrambler=none";

std::string built(const std::string& format, const std::string& body)
{
    const testsupport::ProgramRun run = run_radioframe({"build", "--format", format, body});
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out.substr(0, run.out.size() - 1);  // without the newline
}

TEST(scan_format_test, scan_reads_the_frames_of_any_format)
{
    const std::string cc1101 = built(CC1101, HELLO);
    check_cases({
        {"rows: the check as wide as the format's",
         {"scan", "--format", CC1101},
         "0101" + cc1101 + "1100\n",
         "-:1     at 36        preamble 32  sync errors 0    8 bytes  length 05  check af1b "
         "computed af1b  ok         payload 48656c6c6f\n",
         "",
         0},
        {"a 32-bit check, low byte first, and no length byte",
         {"scan", "--json", "--format", WIDE},
         built(WIDE, "a1b2c3") + "\n",
         "{\"file\":\"-\",\"line\":1,\"offset\":32,\"preamble_bits\":32,\"sync_errors\":0,"
         "\"bytes\":7,\"length_byte\":null,\"payload\":\"a1b2c3\",\"check_received\":\"f365b175\","
         "\"check_computed\":\"f365b175\",\"valid\":true,\"truncated\":false,"
         "\"frame\":\"a1b2c375b165f3\"}\n",
         "",
         0},
        {"an 8-bit check",
         {"scan", "--json", "--format", NARROW},
         built(NARROW, "020102") + "\n",
         "{\"file\":\"-\",\"line\":1,\"offset\":32,\"preamble_bits\":32,\"sync_errors\":0,"
         "\"bytes\":4,\"length_byte\":2,\"payload\":\"0102\",\"check_received\":\"cd\","
         "\"check_computed\":\"cd\",\"valid\":true,\"truncated\":false,\"frame\":\"020102cd\"}\n",
         "",
         0},
        {"a format without a check sequence",
         {"scan", "--format", UNCHECKED},
         built(UNCHECKED, "020102") + "\n",
         "-:1     at 32        preamble 32  sync errors 0    3 bytes  length 02  check - "
         "computed -  ok         payload 0102\n",
         "",
         0},
        {"a corrupt frame is BAD, one cut short truncated",
         {"scan", "--json", "--format", CC1101},
         cc1101.substr(0, cc1101.size() - 1) + (cc1101.back() == '1' ? "0" : "1") + "\n" +
             cc1101.substr(0, 32 + 32 + 8 * 4) + "\n",
         "{\"file\":\"-\",\"line\":1,\"offset\":32,\"preamble_bits\":32,\"sync_errors\":0,"
         "\"bytes\":8,\"length_byte\":5,\"payload\":\"48656c6c6f\",\"check_received\":\"af1a\","
         "\"check_computed\":\"af1b\",\"valid\":false,\"truncated\":false,"
         "\"frame\":\"0548656c6c6faf1a\"}\n"
         "{\"file\":\"-\",\"line\":2,\"offset\":32,\"preamble_bits\":32,\"sync_errors\":0,"
         "\"bytes\":4,\"length_byte\":5,\"payload\":\"48656c\",\"check_received\":null,"
         "\"check_computed\":null,\"valid\":false,\"truncated\":true,\"frame\":\"0548656c\"}\n",
         "",
         1},
        {"the default's frames are not the format's",
         {"scan", "--format", CC1101},
         built("default", HELLO) + "\n",
         "",
         "",
         1},
        {"after the sync word",
         {"scan", "--after-sync", "--format", CC1101},
         cc1101.substr(64) + "\n",
         "-:1     at 0         preamble 0   sync errors 0    8 bytes  length 05  check af1b "
         "computed af1b  ok         payload 48656c6c6f\n",
         "",
         0},
        {"a stream across its lines",
         {"scan", "--stream", "--format", CC1101},
         cc1101.substr(0, 70) + "\n" + cc1101.substr(70) + "\n",
         "-  at 32        preamble 32  sync errors 0    8 bytes  length 05  check af1b "
         "computed af1b  ok         payload 48656c6c6f\n",
         "",
         0},
    });
}

TEST(scan_format_test, inspect_shows_each_records_first_frame_under_the_format)
{
    const std::string cc1101 = built(CC1101, HELLO);
    check_cases({
        {"rows, a record without the sync word, the preamble's place",
         {"inspect", "--format", CC1101},
         cc1101 + "\n0101\n" + "11" + built(WIDE, "a1b2c3") + "\n",
         "-:1     at 0         8 bytes  length 05  check af1b computed af1b  ok   payload "
         "48656c6c6f\n"
         "-:2     no sync word\n"
         "-:3     no sync word\n",
         "",
         1},
        {"JSON: a fixed length and a 32-bit check",
         {"inspect", "--json", "--format", WIDE},
         "11" + built(WIDE, "a1b2c3") + "\n",
         "{\"file\":\"-\",\"line\":1,\"preamble_at\":2,\"bytes\":7,\"length_byte\":null,"
         "\"payload\":\"a1b2c3\",\"check_received\":\"f365b175\",\"check_computed\":\"f365b175\","
         "\"valid\":true,\"frame\":\"a1b2c375b165f3\"}\n",
         "",
         0},
        {"a format with the default's frames reads them as the default does",
         {"inspect", "--format", "preamble={8}aa"},
         built("default", HELLO) + "\n",
         "-:1     at 0        16 bytes  length 05  check 9f0c computed 9f0c  ok   payload "
         "48656c6c6f\n",
         "",
         0},
        {"after the sync word, the record as it is",
         {"inspect", "--after-sync", "--json", "--format", CC1101},
         cc1101.substr(64) + "\n",
         "{\"file\":\"-\",\"line\":1,\"preamble_at\":0,\"bytes\":8,\"length_byte\":5,"
         "\"payload\":\"48656c6c6f\",\"check_received\":\"af1b\",\"check_computed\":\"af1b\","
         "\"valid\":true,\"frame\":\"0548656c6c6faf1b\"}\n",
         "",
         0},
        {"a frame cut short is BAD, its check not received",
         {"inspect", "--json", "--format", CC1101},
         cc1101.substr(0, 32 + 32 + 8 * 4) + "\n",
         "{\"file\":\"-\",\"line\":1,\"preamble_at\":0,\"bytes\":4,\"length_byte\":5,"
         "\"payload\":\"48656c\",\"check_received\":null,\"check_computed\":null,"
         "\"valid\":false,\"frame\":\"0548656c\"}\n",
         "",
         1},
    });
}

}  // namespace
