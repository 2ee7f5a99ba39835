// radioframe formats and build --format, as a user runs them.
#include <gtest/gtest.h>

#include <string>

#include "batch_support.hpp"

using batch::check_cases;

namespace {

const std::string SHORT_USAGE =
    "Usage: radioframe <command> [options] [FILE...]\n"
    "Try 'radioframe --help' for more information.\n";

// A frame under a format that is not whitened, checked or scrambled: what
// build prints can be read off the keys.
const std::string PLAIN_FORMAT =
    "preamble={4}a,sync={8}2d,whitening=none,check=none,scrambler=none";

TEST(formats_test, formats_lists_and_writes_out_formats)
{
    check_cases({
        {"the named formats",
         {"formats"},
         "",
         "default       preamble={32}aaaaaaaa,sync={32}e9cae9ca,length=byte,whitening=pn9,"
         "check=CRC-16/CMS,scrambler=chain\n"
         "cc1101        preamble={32}aaaaaaaa,sync={32}d391d391,length=byte,whitening=pn9,"
         "check=CRC-16/CMS,scrambler=none\n"
         "cc1101-16     preamble={32}aaaaaaaa,sync={16}d391,length=byte,whitening=pn9,"
         "check=CRC-16/CMS,scrambler=none\n"
         "sx1231        preamble={24}aaaaaa,sync={16}2dd4,length=byte,whitening=pn9-ccitt,"
         "check=16:1021:1d0f:ffff,scrambler=none\n"
         "wmbus-c       preamble={16}5555,sync={32}543d543d,length=byte+check,whitening=none,"
         "check=CRC-16/EN-13757,scrambler=none\n"
         "rfm12-emontx  preamble={24}aaaaaa,sync={8}2d,length=fixed:29,whitening=none,"
         "check=CRC-16/MODBUS,check-order=low-first,scrambler=none\n",
         "",
         0},
        {"each text written out in full",
         {"formats", "cc1101,sync={16}d391", "check=crc-16/ccitt-false,length=fixed:3"},
         "",
         "preamble={32}aaaaaaaa,sync={16}d391,length=byte,whitening=pn9,check=CRC-16/CMS,"
         "scrambler=none\n"
         "preamble={32}aaaaaaaa,sync={32}e9cae9ca,length=fixed:3,whitening=pn9,"
         "check=CRC-16/IBM-3740,scrambler=chain\n",
         "",
         0},
        {"a bad text is a usage error",
         {"formats", "default", "sync={7}7f"},
         "",
         "",
         "radioframe: 'sync={7}7f': sync: 8 to 64 bits\n" + SHORT_USAGE,
         2},
    });
}

TEST(formats_test, build_makes_exactly_the_frames_bits)
{
    check_cases({
        // a, 2d, then the body as given: no repeated last character.
        {"the bits",
         {"build", "--format", PLAIN_FORMAT, "01ff", "00"},
         "",
         "1010"
         "00101101"
         "00000001"
         "11111111\n"
         "1010"
         "00101101"
         "00000000\n",
         "",
         0},
        {"hex and rows padded to a whole byte",
         {"build", "--format", PLAIN_FORMAT, "--to", "rows", "01ff"},
         "",
         "{28}a2d01ff0\n",
         "",
         0},
        {"hex",
         {"build", "--format=" + PLAIN_FORMAT, "--to", "hex", "01ff"},
         "",
         "a2d01ff0\n",
         "",
         0},
        // The catalogue's check value of "123456789", 0x31C3, low byte first.
        {"the check sequence",
         {"build", "--format",
          "preamble={0},sync={8}2d,check=CRC-16/XMODEM,check-order=low-first,whitening=none,"
          "scrambler=none",
          "--to", "hex", "313233343536373839"},
         "",
         "2d313233343536373839c331\n",
         "",
         0},
        {"the default format is build's own",
         {"build", "--format", "default", "--to", "hex", "0B01A0111234566543210203"},
         "",
         "aaaaaaaae9cae9caf496ee444535e9f70693159ad6ce\n",
         "",
         0},
        {"frames that do not fit the format go on",
         {"build", "--format", "rfm12-emontx", "00", "--", "zz"},
         "",
         "\n\n",
         "radioframe: argument 1: the format's frames hold 29 bytes behind the sync word, not 1\n"
         "radioframe: argument 2:1: not a hex digit 'z'\n",
         1},
        {"a length byte is needed",
         {"build", "--format", "cc1101", ""},
         "",
         "\n",
         "radioframe: argument 1: the format's frames start with a length byte: give at least one "
         "byte\n",
         1},
    });
}

TEST(formats_test, format_is_refused_where_it_cannot_apply)
{
    check_cases({
        {"a bad format",
         {"build", "--format", "sync={7}7f", "00"},
         "",
         "",
         "radioframe: --format: sync: 8 to 64 bits\n" + SHORT_USAGE,
         2},
        {"decode keeps the default",
         {"decode", "--format", "cc1101"},
         "",
         "",
         "radioframe: --format: decode and encode are framecodec's steps and keep its frame, the "
         "default format; build makes frames of any format\n" +
             SHORT_USAGE,
         2},
        {"encode keeps the default",
         {"encode", "--format=sx1231"},
         "",
         "",
         "radioframe: --format: decode and encode are framecodec's steps and keep its frame, the "
         "default format; build makes frames of any format\n" +
             SHORT_USAGE,
         2},
        {"decode takes the default", {"decode", "--format", "default"}, "", "", "", 0},
        {"an option of the frame commands",
         {"stuff", "--format", "default"},
         "",
         "",
         "radioframe: --format is an option of build, decode, encode, inspect and scan\n" +
             SHORT_USAGE,
         2},
        {"no value",
         {"build", "00", "--format"},
         "",
         "",
         "radioframe: --format needs a value: a format's name or key=value pairs\n" + SHORT_USAGE,
         2},
    });
}

}  // namespace
