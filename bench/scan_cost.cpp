// scan_cost -- one operation on 2^20 pseudo-random bits, repeated, for
// callgrind's instruction counts (bench/scan_cost.sh): the sync search on
// the bits as text, or the frame scanner on them in one of its three forms.
// The work is inside measure(), so that only it is counted.
//
// Usage: scan_cost sync|text|unpacked|packed [sync errors] [repeats]
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "radioframe/bittext.hpp"
#include "radioframe/scanner.hpp"
#include "radioframe/sync.hpp"

namespace rf = radioframe;

namespace {

constexpr std::size_t BITS = std::size_t{1} << 20;

[[gnu::noinline]] std::size_t measure(const std::string& op, const std::string& text,
                                      const std::vector<std::uint8_t>& input, rf::BitForm form,
                                      std::int32_t sync_errors)
{
    if (op == "sync") {
        return static_cast<std::size_t>(rf::find_preamble_start_in_bit(text) + 1);
    }
    static rf::FrameScanner scanner;
    rf::scan_start(scanner, {.preamble_bits = 8, .sync_errors = sync_errors}, form);
    rf::scan_feed(scanner, input);
    rf::scan_finish(scanner);
    rf::ScannedFrame frame;
    std::size_t frames = 0;
    while (rf::scan_next(scanner, frame) == rf::ScanStep::frame) {
        ++frames;
    }
    return frames;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string op = argc > 1 ? argv[1] : "sync";
    const std::int32_t sync_errors = argc > 2 ? std::atoi(argv[2]) : 0;
    const int repeats = argc > 3 ? std::atoi(argv[3]) : 4;
    std::mt19937 random(2026);
    std::string text(BITS, '0');
    for (char& c : text) {
        c = (random() & 1U) != 0 ? '1' : '0';
    }
    rf::BitForm form = rf::BitForm::text;
    std::vector<std::uint8_t> input(text.begin(), text.end());
    if (op == "unpacked") {
        form = rf::BitForm::unpacked;
        for (std::uint8_t& bit : input) {
            bit = bit == '1' ? 1 : 0;
        }
    } else if (op == "packed") {
        form = rf::BitForm::packed;
        input.resize(BITS / 8);
        rf::bitstring_to_bytes(text, input);
    }
    std::size_t found = 0;
    for (int i = 0; i < repeats; ++i) {
        found += measure(op, text, input, form, sync_errors);
    }
    return found == 0 ? 0 : 1;
}
