// Differential test: the built programs against the reference model.
//
// Each generator family draws thousands of inputs from a seeded std::mt19937
// (one generator per case, seeded with the family's seed and the case index,
// so a failing case can be regenerated on its own), runs the real program and
// requires standard output and exit status to equal the model's outcome
// byte for byte, with nothing on standard error. RADIOFRAME_DIFF_SCALE
// (default 1) scales the number of random cases; below 1 it also thins the
// length sweeps, above 1 it repeats them with fresh contents.
#include "fixtures.hpp"
#include "model.hpp"
#include "random_cases.hpp"
#include "run_program.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using diffcases::case_rng;
using diffcases::chance;
using diffcases::diff_scale;
using diffcases::pick;
using diffcases::scaled;
using model::Bytes;
using model::Program;

const std::string& preamble = testsupport::PREAMBLE;
const std::string& sync = testsupport::SYNC;

const std::vector<std::string> decode_modes = {"d", "decode", "d\xff", "dx"};
const std::vector<std::string> encode_modes = {"e", "x", "", "D", "encode", "\xe9", "0", " d"};

// ---------------------------------------------------------------------------
// Scale and random helpers

// Step through a length sweep: every length at scale 1 or more.
int sweep_stride()
{
    const double scale = diff_scale();
    return scale >= 1.0 ? 1 : std::max(1, static_cast<int>(std::lround(1.0 / scale)));
}

// Number of passes over a length sweep.
int sweep_passes() { return std::max(1, static_cast<int>(std::floor(diff_scale()))); }

template <typename T>
const T& pick_from(std::mt19937& rng, const std::vector<T>& items)
{
    return items[static_cast<std::size_t>(pick(rng, 0, static_cast<int>(items.size()) - 1))];
}

// A character that is neither '0' nor '1' (and not NUL).
char odd_char(std::mt19937& rng)
{
    static const std::string common = "abcxyzDE23789 .-_*\t\n";
    switch (pick(rng, 0, 3)) {
        case 0:
            return static_cast<char>(pick(rng, 1, 31));
        case 1:
            return static_cast<char>(pick(rng, 0x80, 0xFF));
        default:
            return common[static_cast<std::size_t>(
                pick(rng, 0, static_cast<int>(common.size()) - 1))];
    }
}

enum class Alphabet { binary, sprinkled, any_byte, ones, zeros };

Alphabet pick_alphabet(std::mt19937& rng)
{
    const int roll = pick(rng, 0, 19);
    if (roll < 12)
        return Alphabet::binary;
    if (roll < 15)
        return Alphabet::sprinkled;
    if (roll < 17)
        return Alphabet::any_byte;
    return roll < 19 ? Alphabet::ones : Alphabet::zeros;
}

std::string random_text(std::mt19937& rng, int length, Alphabet alphabet)
{
    std::string text;
    text.reserve(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i) {
        switch (alphabet) {
            case Alphabet::binary:
                text += chance(rng, 50) ? '1' : '0';
                break;
            case Alphabet::sprinkled:
                text += chance(rng, 8) ? odd_char(rng) : (chance(rng, 50) ? '1' : '0');
                break;
            case Alphabet::any_byte:
                text += static_cast<char>(pick(rng, 1, 255));
                break;
            case Alphabet::ones:
                text += '1';
                break;
            case Alphabet::zeros:
                text += '0';
                break;
        }
    }
    return text;
}

std::string random_bits(std::mt19937& rng, int length)
{
    return random_text(rng, length, Alphabet::binary);
}

std::string repeated(std::string_view piece, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

// A plain frame of n bytes as text: preamble, sync pattern, n - 8 random bytes.
std::string plain_frame(std::mt19937& rng, int n)
{
    return preamble + sync + random_bits(rng, 8 * (n - 8));
}

// What a receiver would capture: the encoder's output without its repeated
// last character and newline.
std::string capture_of(const std::string& frame_text)
{
    std::string out = model::framecodec("e", frame_text).out;
    if (out.size() >= 2)
        out.resize(out.size() - 2);
    return out;
}

char flipped(char c) { return c == '1' ? '0' : '1'; }

// ---------------------------------------------------------------------------
// Reporting

std::string printable(std::string_view text, std::size_t limit)
{
    std::string shown;
    const std::size_t count = std::min(text.size(), limit);
    for (std::size_t i = 0; i < count; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            shown += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            shown += escaped;
        }
    }
    if (text.size() > limit)
        shown += "...";
    return shown;
}

std::string excerpt(std::string_view text, std::size_t at)
{
    const std::size_t from = at > 24 ? at - 24 : 0;
    const std::size_t to = std::min(text.size(), at + 24);
    if (from >= to)
        return "<end>";
    std::string shown = from > 0 ? "..." : "";
    shown += printable(text.substr(from, at - from), 64);
    if (at < text.size()) {
        shown += "[" + printable(text.substr(at, 1), 1) + "]";
        shown += printable(text.substr(at + 1, to - at - 1), 64);
    } else {
        shown += "[<end>]";
    }
    if (to < text.size())
        shown += "...";
    return shown;
}

std::string first_difference(const std::string& expected, const std::string& actual)
{
    std::size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at])
        ++at;
    std::ostringstream text;
    text << "stdout differs at index " << at << " (expected " << expected.size()
         << " characters, got " << actual.size() << ")\n  expected: " << excerpt(expected, at)
         << "\n  actual:   " << excerpt(actual, at);
    return text.str();
}

// Runs one program against the model over many cases and reports the first
// few mismatches in detail.
class Comparison {
   public:
    Comparison(Program program, std::string path, std::uint32_t seed)
        : program_(program), path_(std::move(path)), seed_(seed)
    {
    }

    Comparison(const Comparison&) = delete;
    Comparison& operator=(const Comparison&) = delete;

    ~Comparison()
    {
        EXPECT_EQ(mismatches_, 0) << mismatches_ << " of " << cases_ << " cases mismatched ("
                                  << path_ << ", seed 0x" << std::hex << seed_ << std::dec << ")";
        testing::Test::RecordProperty("cases", cases_);
    }

    void codec(int index, const std::string& mode, const std::string& bits, std::string_view what)
    {
        arguments(index, {path_, mode, bits}, what);
    }

    void arguments(int index, const std::vector<std::string>& args, std::string_view what)
    {
        ++cases_;
        const testsupport::ProgramRun run = testsupport::run_program(path_, args);
        const model::Outcome expected = model::run(program_, args);
        if (run.out == expected.out && run.status == expected.status && run.err.empty())
            return;
        if (++mismatches_ > max_reports)
            return;

        std::ostringstream report;
        report << path_ << ", seed 0x" << std::hex << seed_ << std::dec << " case " << index << " ("
               << what << "), " << args.size() << " arguments";
        if (args.size() >= 2)
            report << ", mode \"" << printable(args[1], 16) << "\"";
        if (args.size() >= 3) {
            report << ", bit sequence of " << args[2].size() << " characters: \""
                   << printable(args[2], 96) << "\"";
        }
        report << "\n";
        if (run.status != expected.status) {
            report << "exit status " << run.status << ", expected " << expected.status << "\n";
        }
        if (!run.err.empty())
            report << "stderr: \"" << printable(run.err, 200) << "\"\n";
        if (run.out != expected.out)
            report << first_difference(expected.out, run.out) << "\n";
        ADD_FAILURE() << report.str();
    }

   private:
    static constexpr int max_reports = 6;
    Program program_;
    std::string path_;
    std::uint32_t seed_;
    int cases_ = 0;
    int mismatches_ = 0;
};

// ---------------------------------------------------------------------------
// Reference self-checks against published values

Bytes bytes_of(std::initializer_list<int> values)
{
    Bytes bytes;
    for (const int v : values)
        bytes.push_back(static_cast<std::uint8_t>(v));
    return bytes;
}

Bytes concat(Bytes head, const Bytes& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

const Bytes& header = testsupport::FRAME_HEAD;
const Bytes& worked_plain = testsupport::REFERENCE_PLAIN;
const Bytes& worked_scrambled = testsupport::REFERENCE_SCRAMBLED;

TEST(ReferenceModel, BytesFromText)
{
    const std::vector<std::pair<std::string, Bytes>> table = {
        {"11111111", bytes_of({0xFF})},
        {"1111", bytes_of({0xF0})},
        {"111111111111", bytes_of({0xFF, 0xF0})},
        {"11111111111", bytes_of({0xFF})},
        {"1x1y1z1w", bytes_of({0xAA})},
        {"111", {}},
        {"", {}},
    };
    for (const auto& [text, bytes] : table)
        EXPECT_EQ(model::to_bytes(text), bytes) << text;
    EXPECT_EQ(model::to_bits(bytes_of({0x05})), "00000101");
}

TEST(ReferenceModel, CheckSequence)
{
    Bytes zeros(300, 0);
    Bytes counting;
    for (int i = 0; i < 300; ++i)
        counting.push_back(static_cast<std::uint8_t>(i % 256));
    const std::vector<std::pair<Bytes, int>> table = {
        {bytes_of({'1', '2', '3', '4', '5', '6', '7', '8', '9'}), 0xAEE7},
        {{}, 0xFFFF},
        {worked_plain, 0x3D74},
        {worked_scrambled, 0xA659},
        {zeros, 0xA60C},
        {counting, 0xFED9},
    };
    for (const auto& [bytes, sum] : table) {
        EXPECT_EQ(model::crc16(bytes), sum) << model::to_bits(bytes).substr(0, 64);
    }
}

TEST(ReferenceModel, Whitening)
{
    EXPECT_EQ(model::whitening_masks(16),
              bytes_of({0xFF, 0xE1, 0x1D, 0x9A, 0xED, 0x85, 0x33, 0x24, 0xEA, 0x7A, 0xD2, 0x39,
                        0x70, 0x97, 0x57, 0x0A}));
    const std::vector<std::pair<std::string, std::string>> table = {
        {"00000000", "11111111"},
        {"0000000000000000", "1111111111100001"},
        {"000000001111", "111111111111"},  // a partial last group stays
        {"0000000", "0000000"},
        {"", ""},
        {"abcdefgh", "11111111"},
        {"11111111abcdefgh", "00000000111defg1"},  // odd characters: '1' under a mask bit
    };
    for (const auto& [text, whitened] : table)
        EXPECT_EQ(model::whiten(text), whitened) << text;

    std::mt19937 rng(7);
    const std::string text = random_bits(rng, 1000);
    EXPECT_EQ(model::whiten(model::whiten(text)), text);
}

TEST(ReferenceModel, SyncSearch)
{
    const std::vector<std::pair<std::string, int>> table = {
        {preamble + sync, 0},
        {preamble.substr(1) + sync, -1},
        {preamble + "0" + sync, 1},
        {preamble + "1" + sync, -1},
        {preamble + "11" + sync, -1},
        {preamble + "1111" + sync, 4},
        {preamble + "1" + sync + "0" + sync, 34},
        {std::string(40, '0') + sync, 8},
        {sync + sync, -1},
        {sync + sync + sync, 16},
        {preamble + preamble, -1},
        {"", -1},
    };
    for (const auto& [text, start] : table)
        EXPECT_EQ(model::find_frame_start(text), start) << text;
}

TEST(ReferenceModel, PayloadScrambling)
{
    const Bytes plain = concat(concat(header, worked_plain), bytes_of({0x00, 0x00}));
    const Bytes raw = concat(concat(header, worked_scrambled), bytes_of({0x00, 0x00}));
    EXPECT_EQ(model::scramble(plain), raw);
    EXPECT_EQ(model::descramble(raw), plain);

    Bytes nine_zero(10, 0);
    EXPECT_EQ(model::scramble(nine_zero)[9], 0x76);
    nine_zero[9] = 0x76;
    EXPECT_EQ(model::descramble(nine_zero)[9], 0x00);

    // 13 bytes: byte 10 is the last byte of the scrambled region and becomes 0.
    const Bytes thirteen(13, 0x5A);
    EXPECT_EQ(model::scramble(thirteen)[10], 0);
    EXPECT_EQ(model::descramble(thirteen)[10], 0);
    // 14 bytes: byte 11 is combined with byte 10.
    Bytes fourteen(14, 0);
    fourteen[10] = 0x3C;
    fourteen[11] = 0x11;
    EXPECT_EQ(model::scramble(fourteen)[11], 0x11 ^ 0x3C);

    std::mt19937 rng(11);
    for (int n = 14; n < 200; ++n) {
        const Bytes frame = model::to_bytes(random_bits(rng, 8 * n));
        const Bytes back = model::descramble(model::scramble(frame));
        EXPECT_TRUE(std::equal(frame.begin(), frame.end() - 2, back.begin())) << n;
    }
}

TEST(ReferenceModel, FrameCodecExamples)
{
    const std::string plain_text =
        preamble + sync + model::to_bits(concat(worked_plain, bytes_of({0x00, 0x00})));
    ASSERT_EQ(plain_text.size(), 176u);
    const model::Outcome encoded = model::framecodec("e", plain_text);
    EXPECT_EQ(encoded.status, 0);
    ASSERT_EQ(encoded.out.size(), 178u);
    EXPECT_EQ(encoded.out.back(), '\n');
    EXPECT_EQ(encoded.out[176], encoded.out[175]);

    const std::string capture = encoded.out.substr(0, 176);
    const std::string decoded_text =
        preamble + sync + model::to_bits(concat(worked_plain, bytes_of({0x3D, 0x74})));
    EXPECT_EQ(model::framecodec("d", capture).out, decoded_text);

    // Any flip after the sync pattern makes the check fail; the repeated last
    // character is an incomplete byte and is dropped.
    const std::string marker = model::to_bits(bytes_of({0xD0, 0x0F}));
    for (std::size_t i = 64; i < capture.size(); ++i) {
        std::string damaged = capture;
        damaged[i] = flipped(damaged[i]);
        const std::string decoded = model::framecodec("d", damaged).out;
        EXPECT_EQ(decoded.size(), 176u) << i;
        EXPECT_TRUE(decoded.ends_with(marker)) << i;
    }
    EXPECT_EQ(model::framecodec("d", encoded.out.substr(0, 177)).out, decoded_text);

    // Lead-in junk is replaced by whole preamble nibbles.
    const std::vector<std::pair<int, std::string>> lead_ins = {
        {1, ""}, {3, ""}, {5, "1010"}, {8, "10101010"}};
    for (const auto& [count, nibbles] : lead_ins) {
        EXPECT_EQ(
            model::framecodec("d", std::string(static_cast<std::size_t>(count), '0') + capture).out,
            nibbles + decoded_text)
            << count;
    }

    // Only preamble and sync pattern.
    EXPECT_EQ(model::framecodec("d", preamble + sync).out,
              preamble + sync.substr(0, 16) + model::to_bits(bytes_of({0xD0, 0x0F})));
    EXPECT_EQ(model::framecodec("e", preamble + sync).out,
              preamble + sync.substr(0, 16) + std::string(16, '1') + "1\n");

    const std::vector<std::pair<std::string, model::Outcome>> limits = {
        {"111", {"", 255}},
        {std::string(65537, '0'), {"", 255}},
        {"1110", {"", 0}},
        {preamble.substr(1) + sync, {"", 0}},
    };
    for (const auto& [bits, outcome] : limits) {
        for (const char* mode : {"d", "e"}) {
            const model::Outcome got = model::framecodec(mode, bits);
            EXPECT_EQ(got.out, outcome.out) << mode << " " << bits.size();
            EXPECT_EQ(got.status, outcome.status) << mode << " " << bits.size();
        }
    }
}

// Decoding an encoded frame gives back the plain frame with a check sequence
// over its plain bytes (byte 10 of a 13-byte frame comes back as 0, frames of
// 8 and 9 bytes lose their sync pattern).
TEST(ReferenceModel, FrameRoundTrip)
{
    for (int n = 8; n < 300; ++n) {
        std::mt19937 rng = case_rng(21, n);
        const std::string text = plain_frame(rng, n);
        const std::string decoded = model::framecodec("d", capture_of(text)).out;
        if (n < 10) {
            EXPECT_EQ(decoded, "") << n;
            continue;
        }
        Bytes expected = model::to_bytes(text);
        if (n == 13)
            expected[10] = 0;
        const Bytes covered(expected.begin() + 8, expected.end() - 2);
        const std::uint16_t sum = model::crc16(covered);
        expected[static_cast<std::size_t>(n - 2)] = static_cast<std::uint8_t>(sum >> 8);
        expected[static_cast<std::size_t>(n - 1)] = static_cast<std::uint8_t>(sum & 0xFF);
        EXPECT_EQ(decoded, model::to_bits(expected)) << n;
    }
}

TEST(ReferenceModel, PayloadCodecExamples)
{
    const Bytes raw = concat(concat(header, worked_scrambled), bytes_of({0x5C, 0x33}));
    const Bytes plain = concat(concat(header, worked_plain), bytes_of({0x00, 0x00}));
    const std::vector<std::tuple<std::string, std::string, model::Outcome>> table = {
        {"d", model::to_bits(raw), {model::to_bits(plain), 0}},
        {"d", "1111", {"00000000", 0}},
        {"e", "1111", {"00000000", 0}},
        {"d", std::string(12, '1'), {std::string(16, '0'), 0}},
        {"e", std::string(104, '1'), {std::string(72, '1') + "10001001" + std::string(24, '0'), 0}},
        {"e", std::string(2049, '1'), {"", 255}},
        {"d", "111", {"", 255}},
    };
    for (const auto& [mode, bits, outcome] : table) {
        const model::Outcome got = model::scramblecodec(mode, bits);
        EXPECT_EQ(got.out, outcome.out) << mode << " " << bits;
        EXPECT_EQ(got.status, outcome.status) << mode << " " << bits;
    }
    EXPECT_EQ(model::scramblecodec("e", std::string(2048, '0')).out.size(), 2048u);
}

TEST(ReferenceModel, LineCodeExamples)
{
    const std::vector<std::tuple<std::string, std::string, std::string>> table = {
        {"e", "10110011", "1010100111"},
        {"e", "1011001110110011", "1010100111011010100111"},
        {"d", "101010011101", "10110011"},
        {"d", "1010100111011010100111", "1011001110110011"},
        {"e", "x", "x"},
        {"e", "abc", "abc0"},
        {"e", "", ""},
        {"d", "", ""},
    };
    for (const auto& [mode, bits, out] : table) {
        EXPECT_EQ(model::stuffcodec(mode, bits).out, out) << mode << " " << bits;
    }
}

TEST(ReferenceModel, ChipCodeExamples)
{
    const std::vector<std::tuple<std::string, std::string, std::string>> table = {
        {"d", "0110", "0001111000"},
        {"e", "0001111000", "0110"},
        {"e", "000110001111100", "01011"},
        {"e", "00", ""},
        {"e", "1", ""},
        {"e", "000000", "00"},
        {"d", "a0", "11000"},
    };
    for (const auto& [mode, bits, out] : table) {
        EXPECT_EQ(model::chipcodec(mode, bits).out, out) << mode << " " << bits;
    }
}

TEST(ReferenceModel, ArgumentCounts)
{
    EXPECT_EQ(model::run(Program::stuffcodec, {"stuffcodec"}).out,
              testsupport::usage_text("stuffcodec"));
    EXPECT_EQ(model::run(Program::chipcodec, {"chipcodec", "d"}).out, "");
    EXPECT_EQ(model::run(Program::framecodec, {"f", "d", "1", "ignored"}).status, 255);
}

// ---------------------------------------------------------------------------
// Command line

TEST(CommandLineDifferential, ArgumentCounts)
{
    const std::vector<std::pair<Program, std::string>> programs = {
        {Program::framecodec, FRAMECODEC_BIN},
        {Program::scramblecodec, SCRAMBLECODEC_BIN},
        {Program::stuffcodec, STUFFCODEC_BIN},
        {Program::chipcodec, CHIPCODEC_BIN},
    };
    std::mt19937 rng(5);
    const std::string frame = capture_of(plain_frame(rng, 30));
    for (const auto& [program, path] : programs) {
        Comparison comparison(program, path, 5);
        const std::vector<std::vector<std::string>> table = {
            {path},
            {"codec"},
            {"my codec \xff"},
            {""},
            {path, "d"},
            {path, "e"},
            {path, ""},
            {"other name", "d", frame, "extra"},
            {path, "e", frame, "e", "1111"},
            {path, "d", "", "x"},
            {path, "d", "01", ""},
        };
        int index = 0;
        for (const auto& args : table)
            comparison.arguments(index++, args, "argument vector");
    }
}

// ---------------------------------------------------------------------------
// scramblecodec

void scramble_sweep(const std::vector<std::string>& modes, std::uint32_t seed)
{
    Comparison comparison(Program::scramblecodec, SCRAMBLECODEC_BIN, seed);
    int index = 0;
    for (int pass = 0; pass < sweep_passes(); ++pass) {
        for (int length = 0; length <= 2100; length += sweep_stride()) {
            std::mt19937 rng = case_rng(seed, index);
            const std::string bits = random_text(rng, length, pick_alphabet(rng));
            comparison.codec(index++, pick_from(rng, modes), bits, "every length");
        }
    }
    for (const int length : {2047, 2048, 2049, 4096, 65536}) {
        std::mt19937 rng = case_rng(seed, index);
        comparison.codec(index++, pick_from(rng, modes), random_bits(rng, length), "limit");
    }
}

TEST(ScramblecodecDifferential, DecodeEveryLength) { scramble_sweep(decode_modes, 0x5C01); }

TEST(ScramblecodecDifferential, EncodeEveryLength) { scramble_sweep(encode_modes, 0x5C02); }

// ---------------------------------------------------------------------------
// framecodec

// Frame sizes in bytes: every size up to 320, then a spread up to the largest.
std::vector<int> frame_sizes(std::uint32_t seed, int repeat_small, int random_large)
{
    std::vector<int> sizes;
    for (int r = 0; r < repeat_small; ++r) {
        for (int n = 8; n <= 320; ++n)
            sizes.push_back(n);
    }
    std::mt19937 rng(seed);
    for (int i = 0; i < random_large; ++i)
        sizes.push_back(pick(rng, 321, 8192));
    for (const int n : {1023, 1024, 1025, 1026, 1027, 4096, 8190, 8191, 8192})
        sizes.push_back(n);
    return sizes;
}

TEST(FramecodecDifferential, EncodePlainFrames)
{
    const std::uint32_t seed = 0xF001;
    Comparison comparison(Program::framecodec, FRAMECODEC_BIN, seed);
    int index = 0;
    for (const int n : frame_sizes(seed, sweep_passes() + 1, scaled(200))) {
        if (sweep_stride() > 1 && n <= 320 && n % sweep_stride() != 0)
            continue;
        std::mt19937 rng = case_rng(seed, index);
        std::string frame = plain_frame(rng, n);
        if (chance(rng, 15)) {
            // odd characters in the body or the preamble
            const int count = pick(rng, 1, 6);
            for (int k = 0; k < count; ++k) {
                const int at = chance(rng, 20) ? pick(rng, 0, 31) : pick(rng, 64, 8 * n - 1);
                frame[static_cast<std::size_t>(at)] = odd_char(rng);
            }
        }
        const int lead = chance(rng, 30) ? 0 : pick(rng, 0, 40);
        const int tail = chance(rng, 50) ? 0 : pick(rng, 1, 9);
        const std::string bits = random_bits(rng, lead) + frame + random_bits(rng, tail);
        comparison.codec(index++, pick_from(rng, encode_modes), bits, "plain frame");
    }
}

TEST(FramecodecDifferential, DecodeEncoderOutput)
{
    const std::uint32_t seed = 0xF002;
    Comparison comparison(Program::framecodec, FRAMECODEC_BIN, seed);
    int index = 0;
    for (const int n : frame_sizes(seed, sweep_passes() + 2, scaled(250))) {
        if (sweep_stride() > 1 && n <= 320 && n % sweep_stride() != 0)
            continue;
        std::mt19937 rng = case_rng(seed, index);
        // the encoder takes at most 65536 characters
        const int lead = std::min(chance(rng, 30) ? 0 : pick(rng, 0, 40), 65536 - 8 * n);
        std::string encoded =
            model::framecodec("e", random_bits(rng, lead) + plain_frame(rng, n)).out;
        ASSERT_GE(encoded.size(), 66u) << "frame of " << n << " bytes";
        const int nibbles = 4 * (lead / 4);
        std::string bits = encoded.substr(0, encoded.size() - 2);
        const int frame_end = static_cast<int>(bits.size());
        std::string what;
        switch (pick(rng, 0, 8)) {
            case 0:
            case 1:
                what = "intact";
                break;
            case 2:
                what = "with repeated last character";
                bits = encoded.substr(0, encoded.size() - (chance(rng, 50) ? 1 : 0));
                break;
            case 3: {
                what = "one flip after the sync pattern";
                const int at = pick(rng, nibbles + 64, frame_end - 1);
                bits[static_cast<std::size_t>(at)] = flipped(bits[static_cast<std::size_t>(at)]);
                break;
            }
            case 4: {
                what = "several flips";
                const int count = pick(rng, 2, 6);
                for (int k = 0; k < count; ++k) {
                    const int at = pick(rng, 0, frame_end - 1);
                    bits[static_cast<std::size_t>(at)] =
                        flipped(bits[static_cast<std::size_t>(at)]);
                }
                break;
            }
            case 5:
                what = "truncated";
                bits.resize(static_cast<std::size_t>(pick(rng, 0, frame_end)));
                break;
            case 6:
                what = "fresh junk lead-in";
                bits = random_bits(rng, pick(rng, 0, 40)) +
                       bits.substr(static_cast<std::size_t>(nibbles));
                break;
            case 7: {
                what = "odd characters";
                const int count = pick(rng, 1, 5);
                for (int k = 0; k < count; ++k) {
                    bits[static_cast<std::size_t>(pick(rng, 0, frame_end - 1))] = odd_char(rng);
                }
                break;
            }
            default:
                what = "trailing junk";
                bits += random_text(rng, pick(rng, 1, 20), pick_alphabet(rng));
                break;
        }
        comparison.codec(index++, pick_from(rng, decode_modes), bits, what);
    }
}

// Inputs built from pieces around the sync pattern: cut-short and repeated
// patterns, runs of ones in front of it, odd offsets and look-alikes.
std::string sync_puzzle(std::mt19937& rng)
{
    // enough characters in front for an early pattern to count
    std::string text = chance(rng, 50) ? random_bits(rng, pick(rng, 24, 40)) : "";
    const int pieces = pick(rng, 1, 8);
    for (int k = 0; k < pieces; ++k) {
        switch (pick(rng, 0, 9)) {
            case 0:
                text += preamble;
                break;
            case 1:
            case 2:
                text += sync;
                break;
            case 3:
                text += sync.substr(0, static_cast<std::size_t>(pick(rng, 1, 31)));
                break;
            case 4:
                text += sync.substr(static_cast<std::size_t>(pick(rng, 1, 31)));
                break;
            case 5:
                text += std::string(static_cast<std::size_t>(pick(rng, 1, 9)), '1');
                break;
            case 6:
                text += std::string(static_cast<std::size_t>(pick(rng, 1, 9)), '0');
                break;
            case 7:
                text += repeated("10", pick(rng, 0, 20)) + (chance(rng, 50) ? "1" : "");
                break;
            case 8: {
                std::string near = sync;
                const auto at = static_cast<std::size_t>(pick(rng, 0, 31));
                near[at] = chance(rng, 70) ? flipped(near[at]) : odd_char(rng);
                text += near;
                break;
            }
            default:
                text += random_text(rng, pick(rng, 0, 50),
                                    chance(rng, 80) ? Alphabet::binary : Alphabet::sprinkled);
                break;
        }
    }
    text += random_bits(rng, chance(rng, 50) ? pick(rng, 0, 16) : pick(rng, 0, 400));
    return text;
}

TEST(FramecodecDifferential, SyncPatternPlacement)
{
    const std::uint32_t seed = 0xF003;
    Comparison comparison(Program::framecodec, FRAMECODEC_BIN, seed);
    const int cases = scaled(1600);
    for (int index = 0; index < cases; ++index) {
        std::mt19937 rng = case_rng(seed, index);
        const std::string bits = sync_puzzle(rng);
        const auto& modes = index % 2 == 0 ? decode_modes : encode_modes;
        comparison.codec(index, pick_from(rng, modes), bits, "sync pattern puzzle");
    }
}

TEST(FramecodecDifferential, OddCharacters)
{
    const std::uint32_t seed = 0xF004;
    Comparison comparison(Program::framecodec, FRAMECODEC_BIN, seed);
    const int cases = scaled(600);
    for (int index = 0; index < cases; ++index) {
        std::mt19937 rng = case_rng(seed, index);
        const int n = pick(rng, 8, chance(rng, 90) ? 64 : 2000);
        std::string bits;
        if (chance(rng, 50)) {
            // any bytes around a sync pattern, the preamble made of odd characters too
            bits = random_text(rng, pick(rng, 32, 60), Alphabet::any_byte) + sync +
                   random_text(rng, 8 * (n - 8) + pick(rng, 0, 7), Alphabet::any_byte);
        } else {
            bits = chance(rng, 50) ? capture_of(plain_frame(rng, n)) : plain_frame(rng, n);
            ASSERT_GE(bits.size(), 64u) << "frame of " << n << " bytes";
            // odd characters only in the preamble leave the check sequence intact
            const bool preamble_only = chance(rng, 30);
            const int last = preamble_only ? 31 : static_cast<int>(bits.size()) - 1;
            const int count = pick(rng, 1, preamble_only ? 10 : 40);
            for (int k = 0; k < count; ++k) {
                const auto at = static_cast<std::size_t>(pick(rng, 0, last));
                if (at < 32 || at >= 64)
                    bits[at] = odd_char(rng);
            }
        }
        const auto& modes = index % 2 == 0 ? decode_modes : encode_modes;
        comparison.codec(index, pick_from(rng, modes), bits, "odd characters");
    }
}

TEST(FramecodecDifferential, LengthLimits)
{
    const std::uint32_t seed = 0xF005;
    Comparison comparison(Program::framecodec, FRAMECODEC_BIN, seed);
    int index = 0;
    for (const int length :
         {0, 1, 2, 3, 4, 5, 63, 64, 65, 71, 72, 8199, 8200, 65535, 65536, 65537, 70000}) {
        for (int placement = 0; placement < 3; ++placement) {
            for (const char* mode : {"d", "e"}) {
                std::mt19937 rng = case_rng(seed, index);
                std::string bits;
                if (placement == 0 || length < 64) {
                    bits = std::string(static_cast<std::size_t>(length), '0');
                } else if (placement == 1) {
                    bits = preamble + sync + random_bits(rng, length - 64);
                } else {
                    bits = random_bits(rng, length - 64) + "0000" + preamble.substr(4) + sync;
                    bits = bits.substr(bits.size() - static_cast<std::size_t>(length));
                }
                comparison.codec(index++, mode, bits, "length limit");
            }
        }
    }
}

// ---------------------------------------------------------------------------
// stuffcodec

std::string line_text(std::mt19937& rng, int length)
{
    if (chance(rng, 50))
        return random_text(rng, length, pick_alphabet(rng));
    // an encoded data text cut to the wanted length, sometimes damaged
    std::string text = model::stuffcodec("e", random_bits(rng, length)).out;
    text.resize(static_cast<std::size_t>(length));
    if (chance(rng, 30)) {
        for (int k = pick(rng, 1, 5); k > 0 && length > 0; --k) {
            text[static_cast<std::size_t>(pick(rng, 0, length - 1))] = odd_char(rng);
        }
    }
    return text;
}

// Every length from 0 to 800 (by the sweep stride), each with one text from `make`.
template <typename Make>
void sweep_short_lengths(Program program, const char* path, std::uint32_t seed,
                         const std::vector<std::string>& modes, Make make)
{
    Comparison comparison(program, path, seed);
    int index = 0;
    for (int pass = 0; pass < sweep_passes(); ++pass) {
        for (int length = 0; length <= 800; length += sweep_stride()) {
            std::mt19937 rng = case_rng(seed, index);
            const std::string text = make(rng, length);
            comparison.codec(index++, pick_from(rng, modes), text, "every length");
        }
    }
}

// Long texts up to 100000 characters, the first four at set lengths; even cases
// take `make_even` with `even_modes`, odd ones `make_odd` with `odd_modes`.
template <typename MakeEven, typename MakeOdd>
void long_texts(Program program, const char* path, std::uint32_t seed,
                const std::vector<std::string>& even_modes, MakeEven make_even,
                const std::vector<std::string>& odd_modes, MakeOdd make_odd)
{
    Comparison comparison(program, path, seed);
    const std::vector<int> set_lengths = {65536, 65537, 99999, 100000};
    const int cases = scaled(400);
    for (int index = 0; index < cases; ++index) {
        std::mt19937 rng = case_rng(seed, index);
        const int length =
            index < 4 ? set_lengths[static_cast<std::size_t>(index)] : pick(rng, 801, 100000);
        const bool even = index % 2 == 0;
        const std::string text = even ? make_even(rng, length) : make_odd(rng, length);
        comparison.codec(index, pick_from(rng, even ? even_modes : odd_modes), text, "long");
    }
}

std::string any_text(std::mt19937& rng, int length)
{
    return random_text(rng, length, pick_alphabet(rng));
}

TEST(StuffcodecDifferential, EncodeEveryShortLength)
{
    sweep_short_lengths(Program::stuffcodec, STUFFCODEC_BIN, 0x5701, encode_modes, any_text);
}

TEST(StuffcodecDifferential, DecodeEveryShortLength)
{
    sweep_short_lengths(Program::stuffcodec, STUFFCODEC_BIN, 0x5702, decode_modes, line_text);
}

TEST(StuffcodecDifferential, LongTexts)
{
    long_texts(Program::stuffcodec, STUFFCODEC_BIN, 0x5703, decode_modes, line_text, encode_modes,
               any_text);
}

// ---------------------------------------------------------------------------
// chipcodec

// Runs of chips of random lengths; a one chip is sometimes an odd character.
std::string chip_text(std::mt19937& rng, int length)
{
    if (chance(rng, 25))
        return random_text(rng, length, pick_alphabet(rng));
    std::string text;
    bool zero = chance(rng, 50);
    const bool odd_ones = chance(rng, 20);
    while (static_cast<int>(text.size()) < length) {
        const int run = pick(rng, 1, 8);
        for (int k = 0; k < run; ++k) {
            text += zero ? '0' : (odd_ones && chance(rng, 30) ? odd_char(rng) : '1');
        }
        zero = !zero;
    }
    text.resize(static_cast<std::size_t>(length));
    return text;
}

TEST(ChipcodecDifferential, ExpandEveryShortLength)
{
    sweep_short_lengths(Program::chipcodec, CHIPCODEC_BIN, 0xC101, decode_modes, any_text);
}

TEST(ChipcodecDifferential, CollapseEveryShortLength)
{
    sweep_short_lengths(Program::chipcodec, CHIPCODEC_BIN, 0xC102, encode_modes, chip_text);
}

TEST(ChipcodecDifferential, LongTexts)
{
    long_texts(Program::chipcodec, CHIPCODEC_BIN, 0xC103, encode_modes, chip_text, decode_modes,
               any_text);
}

}  // namespace
