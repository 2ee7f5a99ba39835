// Library benchmarks: every conversion of a frame's way through the programs,
// at 22 bytes (a typical frame), 1024 and 8192 bytes (the largest frame).
// Throughput is given in frame bytes per second for every function, so the
// steps of one run can be compared with each other. A step with a fast form
// is timed in each of its forms, the plain one first (bm_<step>/<form>/<bytes>),
// so that the gain of each fast form is measured in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "fastpath.hpp"
#include "forms.hpp"
#include "radioframe/radioframe.hpp"
#include "radioframe/scanner.hpp"
#include "scan_forms.hpp"

namespace rf = radioframe;
namespace forms = radioframe::forms;

namespace {

const std::string PREAMBLE = "10101010101010101010101010101010";

// `n` fixed pseudo-random bytes, and never fewer than the scrambling touches.
std::vector<std::uint8_t> random_bytes(std::size_t n)
{
    std::vector<std::uint8_t> bytes(std::max(n, rf::FRAME_MIN_CAPACITY));
    std::mt19937 random(static_cast<std::uint32_t>(n));
    for (std::uint8_t& byte : bytes) {
        byte = static_cast<std::uint8_t>(random());
    }
    return bytes;
}

// A frame of `n` bytes: preamble and sync word, then pseudo-random bytes.
std::vector<std::uint8_t> random_frame(std::size_t n)
{
    std::vector<std::uint8_t> frame = random_bytes(n);
    const std::uint8_t head[8] = {0xAA, 0xAA, 0xAA, 0xAA, 0xE9, 0xCA, 0xE9, 0xCA};
    std::copy(std::begin(head), std::end(head), frame.begin());
    return frame;
}

// The frame's `n` bytes as bit text, with room for the terminator.
std::vector<char> text_of(const std::vector<std::uint8_t>& frame, std::size_t n)
{
    std::vector<char> text(8 * n + 1);
    rf::bytes_to_bitstring(frame, static_cast<std::int32_t>(n), text);
    return text;
}

std::size_t frame_size(const benchmark::State& state)
{
    return static_cast<std::size_t>(state.range(0));
}

void count_bytes(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

using GroupsToBytes = void(const char*, std::size_t, std::uint8_t*);

void bm_bitstring_to_bytes(benchmark::State& state, GroupsToBytes* form)
{
    const std::size_t n = frame_size(state);
    const std::vector<char> text = text_of(random_frame(n), n);
    std::vector<std::uint8_t> frame(n);
    for (auto _ : state) {
        form(text.data(), n, frame.data());
        benchmark::ClobberMemory();
    }
    count_bytes(state);
}

using BytesToText = void(const std::uint8_t*, std::size_t, char*);

void bm_bytes_to_bitstring(benchmark::State& state, BytesToText* form)
{
    const std::size_t n = frame_size(state);
    const std::vector<std::uint8_t> frame = random_frame(n);
    std::vector<char> text(8 * n + 1);
    for (auto _ : state) {
        form(frame.data(), n, text.data());
        benchmark::ClobberMemory();
    }
    count_bytes(state);
}

using Crc = std::uint16_t(std::span<const std::uint8_t>);

// Over the checked region: 12 bytes of a 22-byte frame.
void bm_crc(benchmark::State& state, Crc* form)
{
    const std::size_t n = frame_size(state);
    const std::vector<std::uint8_t> frame = random_frame(n);
    const auto region = rf::checked_region(frame, static_cast<std::int32_t>(n));
    for (auto _ : state) {
        benchmark::DoNotOptimize(form(region));
    }
    count_bytes(state);
}

void bm_xor_lfsr(benchmark::State& state)
{
    const std::size_t n = frame_size(state);
    std::vector<char> text = text_of(random_frame(n), n);
    for (auto _ : state) {
        rf::xor_lfsr(std::span(text).first(8 * n));
        benchmark::ClobberMemory();
    }
    count_bytes(state);
}

void bm_xor_lfsr_bytes(benchmark::State& state)
{
    const std::size_t n = frame_size(state);
    std::vector<std::uint8_t> frame = random_frame(n);
    for (auto _ : state) {
        rf::xor_lfsr_bytes(std::span(frame).first(n));
        benchmark::ClobberMemory();
    }
    count_bytes(state);
}

// The search reads the whole capture: lead-in bits fill it up to the
// preamble and sync pattern at its end.
std::string capture_of(std::size_t n)
{
    const std::vector<char> lead_in = text_of(random_bytes(n), n);
    const std::string frame_start = PREAMBLE + std::string(rf::SYNC_PATTERN);
    std::string capture(lead_in.data(), 8 * n);
    capture.replace(capture.size() - frame_start.size(), frame_start.size(), frame_start);
    return capture;
}

using FirstOccurrence = std::size_t(std::string_view);

void bm_first_occurrence(benchmark::State& state, FirstOccurrence* form)
{
    const std::string capture = capture_of(frame_size(state));
    for (auto _ : state) {
        benchmark::DoNotOptimize(form(capture));
    }
    count_bytes(state);
}

using SyncSearch = std::int32_t(std::string_view);

// plain: the counter from the start; fast: the build's whole search.
void bm_find_preamble_start_in_bit(benchmark::State& state, SyncSearch* form)
{
    const std::string capture = capture_of(frame_size(state));
    for (auto _ : state) {
        benchmark::DoNotOptimize(form(capture));
    }
    count_bytes(state);
}

using HexDigits = rf::ParsedBits(std::string_view, std::size_t, std::span<char>);

// The frame as hex digits into bit text, as `--from hex` reads it.
void bm_hex_to_bits(benchmark::State& state, HexDigits* form)
{
    const std::size_t n = frame_size(state);
    const std::vector<std::uint8_t> frame = random_frame(n);
    std::vector<char> hex(2 * n);
    rf::bytes_to_hex(std::span(frame).first(n), hex);
    std::vector<char> bits(8 * n);
    for (auto _ : state) {
        benchmark::DoNotOptimize(form({hex.data(), hex.size()}, bits.size(), bits));
        benchmark::ClobberMemory();
    }
    count_bytes(state);
}

using BitText = std::size_t(std::span<const std::uint8_t>, std::span<std::uint8_t>,
                            rf::BitTextReader&);

// The frame's bit text as a stream holds it, a line end behind every 64
// characters, read into a buffer of its own.
void bm_read_bit_text(benchmark::State& state, BitText* form)
{
    const std::size_t n = frame_size(state);
    const std::vector<char> bits = text_of(random_frame(n), n);
    std::vector<std::uint8_t> text;
    for (std::size_t i = 0; i < 8 * n; ++i) {
        text.push_back(static_cast<std::uint8_t>(bits[i]));
        if (i % 64 == 63) {
            text.push_back('\n');
        }
    }
    std::vector<std::uint8_t> kept(text.size());
    for (auto _ : state) {
        rf::BitTextReader reader;
        benchmark::DoNotOptimize(form(text, kept, reader));
        benchmark::ClobberMemory();
    }
    count_bytes(state);
}

void bm_scramble_payload(benchmark::State& state)
{
    const std::size_t n = frame_size(state);
    const std::vector<std::uint8_t> plain = random_frame(n);
    std::vector<std::uint8_t> raw = plain;
    for (auto _ : state) {
        rf::scramble_payload(plain, raw, static_cast<std::int32_t>(n));
        benchmark::ClobberMemory();
    }
    count_bytes(state);
}

void bm_descramble_payload(benchmark::State& state)
{
    const std::size_t n = frame_size(state);
    const std::vector<std::uint8_t> raw = random_frame(n);
    std::vector<std::uint8_t> plain = raw;
    for (auto _ : state) {
        rf::descramble_payload(raw, plain, static_cast<std::int32_t>(n));
        benchmark::ClobberMemory();
    }
    count_bytes(state);
}

// The scanner over the same capture as the sync search, with a whole frame
// at its end, in each of the three forms; every bit is searched once. One
// call is one whole scan, kept out of line so that instruction counts of it
// can be taken on their own.
std::vector<std::uint8_t> scan_input(std::size_t n, rf::BitForm form)
{
    const std::vector<char> lead_in = text_of(random_bytes(n), n);
    std::string capture(lead_in.data(), 8 * n);
    // The bits sent for a frame of 22 bytes.
    std::vector<std::uint8_t> plain = random_frame(22);
    plain[rf::LENGTH_BYTE] = 11;
    const std::vector<char> plain_text = text_of(plain, 22);
    std::vector<std::uint8_t> sent(22);
    std::vector<std::uint8_t> work(22);
    rf::encode_frame({plain_text.data(), 8 * 22}, sent, work);
    const std::vector<char> frame = text_of(sent, 22);
    const std::size_t tail = std::min<std::size_t>(8 * 22, capture.size());
    capture.replace(capture.size() - tail, tail, frame.data() + 8 * 22 - tail, tail);
    std::vector<std::uint8_t> input;
    switch (form) {
        case rf::BitForm::text:
            input.assign(capture.begin(), capture.end());
            break;
        case rf::BitForm::unpacked:
            for (const char c : capture) {
                input.push_back(c == '1' ? 1 : 0);
            }
            break;
        case rf::BitForm::packed:
            input.resize(n);
            rf::bitstring_to_bytes(capture, input);
            break;
    }
    return input;
}

[[gnu::noinline]] std::size_t scan_whole(rf::FrameScanner& scanner,
                                         std::span<const std::uint8_t> input, rf::BitForm form)
{
    rf::scan_start(scanner, {}, form);
    rf::scan_feed(scanner, input);
    rf::scan_finish(scanner);
    rf::ScannedFrame frame;
    std::size_t frames = 0;
    while (rf::scan_next(scanner, frame) == rf::ScanStep::frame) {
        ++frames;
    }
    return frames;
}

void bm_scan(benchmark::State& state, rf::BitForm form, bool plain)
{
    const std::vector<std::uint8_t> input = scan_input(frame_size(state), form);
    rf::FrameScanner scanner;
    rf::scan_use_plain_forms(scanner, plain);
    for (auto _ : state) {
        benchmark::DoNotOptimize(scan_whole(scanner, input, form));
    }
    count_bytes(state);
}

void bm_scan_text(benchmark::State& state, bool plain) { bm_scan(state, rf::BitForm::text, plain); }
void bm_scan_unpacked(benchmark::State& state, bool plain)
{
    bm_scan(state, rf::BitForm::unpacked, plain);
}
void bm_scan_packed(benchmark::State& state, bool plain)
{
    bm_scan(state, rf::BitForm::packed, plain);
}

// A typical frame of 22 bytes, a middling one and the largest.
void sizes(benchmark::internal::Benchmark* benchmark) { benchmark->Arg(22)->Arg(1024)->Arg(8192); }

}  // namespace

BENCHMARK_CAPTURE(bm_bitstring_to_bytes, plain, forms::groups_to_bytes_plain)->Apply(sizes);
BENCHMARK_CAPTURE(bm_bitstring_to_bytes, words, forms::groups_to_bytes_words)->Apply(sizes);
#if RADIOFRAME_FAST_SSE2
BENCHMARK_CAPTURE(bm_bitstring_to_bytes, sse2, forms::groups_to_bytes_sse2)->Apply(sizes);
#endif
BENCHMARK_CAPTURE(bm_bytes_to_bitstring, plain, forms::bytes_to_text_plain)->Apply(sizes);
#if RADIOFRAME_FAST_SSE2
BENCHMARK_CAPTURE(bm_bytes_to_bitstring, sse2, forms::bytes_to_text_sse2)->Apply(sizes);
#endif
BENCHMARK_CAPTURE(bm_read_bit_text, plain, forms::bit_text_plain)->Apply(sizes);
#if RADIOFRAME_FAST_SSE2
BENCHMARK_CAPTURE(bm_read_bit_text, sse2, forms::bit_text_sse2)->Apply(sizes);
#endif
BENCHMARK_CAPTURE(bm_crc, plain, forms::crc_plain)->Apply(sizes);
BENCHMARK_CAPTURE(bm_crc, algebra, forms::crc_algebra)->Apply(sizes);
BENCHMARK_CAPTURE(bm_crc, table, forms::crc_table)->Apply(sizes);
BENCHMARK_CAPTURE(bm_crc, pairs, forms::crc_pairs)->Apply(sizes);
BENCHMARK(bm_xor_lfsr)->Apply(sizes);
BENCHMARK(bm_xor_lfsr_bytes)->Apply(sizes);
BENCHMARK_CAPTURE(bm_first_occurrence, plain, forms::first_occurrence_plain)->Apply(sizes);
BENCHMARK_CAPTURE(bm_first_occurrence, words, forms::first_occurrence_words)->Apply(sizes);
#if RADIOFRAME_FAST_SSE2
BENCHMARK_CAPTURE(bm_first_occurrence, sse2, forms::first_occurrence_sse2)->Apply(sizes);
#endif
BENCHMARK_CAPTURE(bm_find_preamble_start_in_bit, plain, forms::sync_search_plain)->Apply(sizes);
BENCHMARK_CAPTURE(bm_find_preamble_start_in_bit, fast, rf::find_preamble_start_in_bit)
    ->Apply(sizes);
BENCHMARK_CAPTURE(bm_hex_to_bits, plain, forms::hex_digits_plain)->Apply(sizes);
BENCHMARK_CAPTURE(bm_hex_to_bits, table, forms::hex_digits_table)->Apply(sizes);
BENCHMARK(bm_scramble_payload)->Apply(sizes);
BENCHMARK(bm_descramble_payload)->Apply(sizes);
BENCHMARK_CAPTURE(bm_scan_text, plain, true)->Apply(sizes);
BENCHMARK_CAPTURE(bm_scan_text, fast, false)->Apply(sizes);
BENCHMARK_CAPTURE(bm_scan_unpacked, plain, true)->Apply(sizes);
BENCHMARK_CAPTURE(bm_scan_unpacked, fast, false)->Apply(sizes);
BENCHMARK_CAPTURE(bm_scan_packed, plain, true)->Apply(sizes);
BENCHMARK_CAPTURE(bm_scan_packed, fast, false)->Apply(sizes);
