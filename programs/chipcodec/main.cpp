// chipcodec -- expands bits into pulse-width chips or collapses chips into bits.
//
// A 0 bit is sent as three zero chips, a 1 bit as two one chips. Expanding
// (d) prints "000" for every '0' and "11" for every other character.
// Collapsing (any other letter) turns each run of k zero chips into k div 3
// zeros and each run of k one chips (any character but '0') into k div 2
// ones; what is left of a run is dropped. With fewer than two arguments it
// prints nothing.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

constexpr std::size_t ZERO_CHIPS = 3;
constexpr std::size_t ONE_CHIPS = 2;

// Characters buffered before a write; expanding one input character makes at most 3.
constexpr std::size_t BUFFER_SIZE = 64 * 1024;
// Input characters expanded per write: whole groups of 8, whose chips and the
// spare characters of the last store fit the buffer.
constexpr std::size_t EXPAND_CHUNK = (BUFFER_SIZE - 8) / ZERO_CHIPS / 8 * 8;

using Output = std::array<char, BUFFER_SIZE>;

bool is_zero(char c) { return c == '0'; }

constexpr std::uint64_t EACH_BYTE = 0x0101010101010101ULL;

// Chips looked at together: one bit each in a 64-bit word.
constexpr std::size_t BLOCK = 64;

// Bit i set exactly when byte i of `word`, in memory order, holds any character but '0'.
std::uint64_t nonzero_chips8(std::uint64_t word)
{
    if constexpr (std::endian::native == std::endian::big) {
        word = __builtin_bswap64(word);
    }
    // The top bit of (diff & 0x7F..) + 0x7F.. (no carry crosses a byte) or
    // of diff is set exactly where a byte of diff is not zero.
    const std::uint64_t diff = word ^ (EACH_BYTE * '0');
    const std::uint64_t low7 = EACH_BYTE * 0x7F;
    const std::uint64_t nonzero = (((diff & low7) + low7) | diff) & (EACH_BYTE * 0x80);
    // Bit 8i + 7 times 2^(49 - 7i) lands on bit 56 + i; no two products share a bit.
    return (nonzero * 0x0002040810204081ULL) >> 56;
}

// The chips of every group of 8 bits, indexed by the group's mask of
// characters other than '0' (bit i for character i), and how many there are.
struct GroupChips {
    std::array<char, 8 * ZERO_CHIPS> chips;
    std::size_t count;
};
constexpr std::array<GroupChips, 256> GROUP_CHIPS = []() {
    std::array<GroupChips, 256> table{};
    for (std::size_t mask = 0; mask < table.size(); ++mask) {
        std::size_t count = 0;
        for (std::size_t i = 0; i < 8; ++i) {
            const bool one = ((mask >> i) & 1U) != 0;
            for (std::size_t chip = 0; chip < (one ? ONE_CHIPS : ZERO_CHIPS); ++chip) {
                table[mask].chips[count++] = one ? '1' : '0';
            }
        }
        table[mask].count = count;
    }
    return table;
}();

void expand(std::string_view bits, Output& out)
{
    for (std::size_t start = 0; start < bits.size(); start += EXPAND_CHUNK) {
        const std::size_t end = std::min(bits.size(), start + EXPAND_CHUNK);
        char* o = out.data();
        std::size_t i = start;
        // Whole groups: all 24 characters are stored; the next group overwrites the spare ones.
        for (; i + 8 <= end; i += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, bits.data() + i, sizeof word);
            const GroupChips& group = GROUP_CHIPS[nonzero_chips8(word)];
            std::memcpy(o, group.chips.data(), group.chips.size());
            o += group.count;
        }
        for (; i < end; ++i) {
            // Four bytes are stored either way; the next character overwrites the spare ones.
            const bool zero = is_zero(bits[i]);
            std::memcpy(o, zero ? "000" : "11\0", 4);
            o += zero ? ZERO_CHIPS : ONE_CHIPS;
        }
        std::fwrite(out.data(), 1, static_cast<std::size_t>(o - out.data()), stdout);
    }
}

// Bit k of the result is set exactly when chips[k] is '0', for k below
// `count` (at most BLOCK); the bits from `count` on are clear.
std::uint64_t zero_chips(const char* chips, std::size_t count)
{
    std::uint64_t nonzero = 0;
    if (count == BLOCK) {
        for (std::size_t k = 0; k < BLOCK; k += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, chips + k, sizeof word);
            nonzero |= nonzero_chips8(word) << k;
        }
        return ~nonzero;
    }
    std::uint64_t zeros = 0;
    for (std::size_t k = 0; k < count; ++k) {
        zeros |= static_cast<std::uint64_t>(is_zero(chips[k])) << k;
    }
    return zeros;
}

// Indexed by the level of a run (1 for zero chips): eight characters of its
// bit, and the factor that divides the run's length by the chips per bit as
// (length * factor) >> 33, exact for every length below 2^32.
constexpr std::array<std::uint64_t, 2> FILL = {EACH_BYTE * '1', EACH_BYTE * '0'};
constexpr std::array<std::uint64_t, 2> DIVIDE = {std::uint64_t{1} << 32, 0xAAAAAAABULL};
static_assert(ONE_CHIPS == 2 && ZERO_CHIPS == 3);

// Room that must be left in the output buffer before a store of eight characters.
constexpr std::size_t STORE = 8;

// Stores `count` characters of `fill` eight at a time from out[used] on,
// writing out the buffer whenever fewer than STORE places are left.
// Kept out of line, so that the common case stays small enough to inline.
[[gnu::noinline]] void put_long_run(std::uint64_t fill, std::size_t count, Output& out,
                                    std::size_t& used)
{
    while (count > 0) {
        std::memcpy(out.data() + used, &fill, STORE);
        const std::size_t stored = std::min(count, STORE);
        used += stored;
        count -= stored;
        if (used > out.size() - STORE) {
            std::fwrite(out.data(), 1, used, stdout);
            used = 0;
        }
    }
}

// Appends the bits of one run of `length` chips (zero chips when `zero`). At
// most STORE bits, the common case, take a single store; its spare
// characters are overwritten by the next run or never written out. Between
// calls at least STORE places are left in the buffer.
void put_run(bool zero, std::size_t length, Output& out, std::size_t& used)
{
    const std::size_t count = static_cast<std::size_t>((length * DIVIDE[zero]) >> 33);
    const std::uint64_t fill = FILL[zero];
    if (count > STORE) {
        put_long_run(fill, count, out, used);
        return;
    }
    std::memcpy(out.data() + used, &fill, STORE);
    used += count;
    if (used > out.size() - STORE) {
        std::fwrite(out.data(), 1, used, stdout);
        used = 0;
    }
}

void collapse(std::string_view chips, Output& out)
{
    if (chips.empty()) {
        return;
    }
    std::size_t used = 0;
    // A run starts at every change of level, so the chip count never carries over.
    bool zero = is_zero(chips[0]);
    std::size_t run_start = 0;
    // The level of the chip in front of a block; chip 0 gets its own, so no run starts there.
    std::uint64_t level_before = zero ? 1 : 0;
    for (std::size_t base = 0; base < chips.size(); base += BLOCK) {
        const std::size_t count = std::min(BLOCK, chips.size() - base);
        const std::uint64_t zeros = zero_chips(chips.data() + base, count);
        // Bit k set where chip k differs from the chip before it.
        std::uint64_t starts = zeros ^ ((zeros << 1) | level_before);
        if (count < BLOCK) {
            starts &= (std::uint64_t{1} << count) - 1;
        }
        level_before = zeros >> (BLOCK - 1);
        for (; starts != 0; starts &= starts - 1) {
            const std::size_t at = base + static_cast<std::size_t>(std::countr_zero(starts));
            put_run(zero, at - run_start, out, used);
            zero = !zero;
            run_start = at;
        }
    }
    put_run(zero, chips.size() - run_start, out, used);
    std::fwrite(out.data(), 1, used, stdout);
}

int finish(int status) { return std::fflush(stdout) != 0 || std::ferror(stdout) != 0 ? 1 : status; }

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        return 0;
    }
    const std::string_view input = argv[2];
    Output out;  // only characters stored before are ever written out
    if (argv[1][0] == 'd') {
        expand(input, out);
    } else {
        collapse(input, out);
    }
    return finish(0);
}
