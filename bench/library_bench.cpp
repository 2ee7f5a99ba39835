// Library benchmarks: every conversion of a frame's way through the programs,
// at 22 bytes (a typical frame), 1024 and 8192 bytes (the largest frame).
// Throughput is given in frame bytes per second for every function, so the
// steps of one run can be compared with each other.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "radioframe/radioframe.hpp"
#include "radioframe/scanner.hpp"

namespace rf = radioframe;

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

void bm_bitstring_to_bytes(benchmark::State& state)
{
    const std::size_t n = frame_size(state);
    const std::vector<char> text = text_of(random_frame(n), n);
    std::vector<std::uint8_t> frame(n);
    for (auto _ : state) {
        benchmark::DoNotOptimize(rf::bitstring_to_bytes({text.data(), 8 * n}, frame));
        benchmark::ClobberMemory();
    }
    count_bytes(state);
}

void bm_bytes_to_bitstring(benchmark::State& state)
{
    const std::size_t n = frame_size(state);
    const std::vector<std::uint8_t> frame = random_frame(n);
    std::vector<char> text(8 * n + 1);
    for (auto _ : state) {
        rf::bytes_to_bitstring(frame, static_cast<std::int32_t>(n), text);
        benchmark::ClobberMemory();
    }
    count_bytes(state);
}

void bm_crc(benchmark::State& state)
{
    const std::size_t n = frame_size(state);
    const std::vector<std::uint8_t> frame = random_frame(n);
    const auto region = rf::checked_region(frame, static_cast<std::int32_t>(n));
    for (auto _ : state) {
        benchmark::DoNotOptimize(rf::crc(region));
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
void bm_find_preamble_start_in_bit(benchmark::State& state)
{
    const std::size_t n = frame_size(state);
    const std::vector<char> lead_in = text_of(random_bytes(n), n);
    const std::string frame_start = PREAMBLE + std::string(rf::SYNC_PATTERN);
    std::string capture(lead_in.data(), 8 * n);
    capture.replace(capture.size() - frame_start.size(), frame_start.size(), frame_start);
    for (auto _ : state) {
        benchmark::DoNotOptimize(rf::find_preamble_start_in_bit(capture));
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

void bm_scan(benchmark::State& state, rf::BitForm form)
{
    const std::vector<std::uint8_t> input = scan_input(frame_size(state), form);
    rf::FrameScanner scanner;
    for (auto _ : state) {
        benchmark::DoNotOptimize(scan_whole(scanner, input, form));
    }
    count_bytes(state);
}

void bm_scan_text(benchmark::State& state) { bm_scan(state, rf::BitForm::text); }
void bm_scan_unpacked(benchmark::State& state) { bm_scan(state, rf::BitForm::unpacked); }
void bm_scan_packed(benchmark::State& state) { bm_scan(state, rf::BitForm::packed); }

}  // namespace

BENCHMARK(bm_bitstring_to_bytes)->Arg(22)->Arg(1024)->Arg(8192);
BENCHMARK(bm_bytes_to_bitstring)->Arg(22)->Arg(1024)->Arg(8192);
BENCHMARK(bm_crc)->Arg(22)->Arg(1024)->Arg(8192);
BENCHMARK(bm_xor_lfsr)->Arg(22)->Arg(1024)->Arg(8192);
BENCHMARK(bm_xor_lfsr_bytes)->Arg(22)->Arg(1024)->Arg(8192);
BENCHMARK(bm_find_preamble_start_in_bit)->Arg(22)->Arg(1024)->Arg(8192);
BENCHMARK(bm_scramble_payload)->Arg(22)->Arg(1024)->Arg(8192);
BENCHMARK(bm_descramble_payload)->Arg(22)->Arg(1024)->Arg(8192);
BENCHMARK(bm_scan_text)->Arg(22)->Arg(1024)->Arg(8192);
BENCHMARK(bm_scan_unpacked)->Arg(22)->Arg(1024)->Arg(8192);
BENCHMARK(bm_scan_packed)->Arg(22)->Arg(1024)->Arg(8192);
