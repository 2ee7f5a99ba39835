#include <algorithm>
#include <array>
#include <tuple>

#include "guess_check.hpp"
#include "radioframe/crccatalogue.hpp"
#include "radioframe/crcmodel.hpp"
#include "radioframe/guess.hpp"

namespace radioframe {

const char* guess_check_name(const CrcModel& model)
{
    // The catalogue's names are literals, so they end in NUL.
    const CatalogueModel* const entry = find_crc_model_of(model);
    return entry == nullptr ? nullptr : entry->name.data();
}

namespace guess_detail {
namespace {

std::uint32_t width_mask(unsigned width)
{
    return width >= 32 ? 0xFFFFFFFFU : (std::uint32_t{1} << width) - 1U;
}

// A polynomial over GF(2) of a frame's size: bit i is the coefficient of x^i.
constexpr std::size_t POLY_WORDS = (GUESS_MAX_BODY_BYTES * 8 + 64) / 64 + 1;

struct Poly {
    std::array<std::uint64_t, POLY_WORDS> words{};
    int degree = -1;  // -1 for the zero polynomial
};

bool coefficient(const Poly& p, int i)
{
    return ((p.words[static_cast<std::size_t>(i) / 64] >> (static_cast<unsigned>(i) % 64)) & 1U) !=
           0;
}

void settle_degree(Poly& p, int from)
{
    for (int word = from / 64; word >= 0; --word) {
        const std::uint64_t value = p.words[static_cast<std::size_t>(word)];
        if (value != 0) {
            p.degree = word * 64 + 63 - __builtin_clzll(value);
            return;
        }
    }
    p.degree = -1;
}

// The bits of `data`, then the `width` bits of `check`, read as one
// polynomial with the first bit the highest power.
void add_frame(Poly& p, std::span<const std::uint8_t> data, std::uint32_t check, unsigned width)
{
    const std::size_t total = 8 * data.size() + width;
    const auto set = [&](std::size_t power) {
        p.words[power / 64] ^= std::uint64_t{1} << (power % 64);
    };
    for (std::size_t i = 0; i < data.size(); ++i) {
        for (unsigned bit = 0; bit < 8; ++bit) {
            if (((data[i] >> (7 - bit)) & 1U) != 0) {
                set(total - 1 - (8 * i + bit));
            }
        }
    }
    for (unsigned bit = 0; bit < width; ++bit) {
        if (((check >> bit) & 1U) != 0) {
            set(bit);
        }
    }
}

// a ^= b * x^shift
void xor_shifted(Poly& a, const Poly& b, int shift)
{
    const auto words = static_cast<std::size_t>(shift / 64);
    const auto bits = static_cast<unsigned>(shift % 64);
    const auto last = static_cast<std::size_t>(b.degree / 64);
    for (std::size_t i = 0; i <= last; ++i) {
        const std::uint64_t value = b.words[i];
        a.words[i + words] ^= value << bits;
        if (bits != 0 && i + words + 1 < POLY_WORDS) {
            a.words[i + words + 1] ^= value >> (64 - bits);
        }
    }
}

// a mod b, in place; b is not zero.
void reduce(Poly& a, const Poly& b)
{
    while (a.degree >= b.degree) {
        const int top = a.degree;
        xor_shifted(a, b, top - b.degree);
        settle_degree(a, top);
    }
}

// gcd(a, b), left in a or b; returns which.
const Poly& gcd_in_place(Poly& a, Poly& b)
{
    Poly* x = &a;
    Poly* y = &b;
    while (y->degree >= 0) {
        reduce(*x, *y);
        std::swap(x, y);
    }
    return *x;
}

// Whether x^width + poly divides `g`: the remainder of g's bits, highest first.
bool divides(const Poly& g, std::uint32_t poly, unsigned width)
{
    const std::uint64_t top = std::uint64_t{1} << width;
    std::uint64_t rest = 0;
    for (int i = g.degree; i >= 0; --i) {
        rest = (rest << 1) | (coefficient(g, i) ? 1U : 0U);
        if ((rest & top) != 0) {
            rest ^= top | poly;
        }
    }
    return rest == 0;
}

// The candidates for a polynomial that divides g, each of degree `width`
// with an x^0 term, as their low `width` bits. Returns how many, or -1 when
// more than the search would try.
constexpr std::size_t MAX_POLYS = 16;
constexpr unsigned MAX_TRIAL_BITS = 20;

constexpr unsigned QUICK_TRIAL_BITS = 12;

int divisors(const Poly& g, unsigned width, std::array<std::uint32_t, MAX_POLYS>& polys,
             bool thorough)
{
    if (g.degree < static_cast<int>(width)) {
        return 0;
    }
    const auto excess = static_cast<unsigned>(g.degree) - width;
    std::size_t found = 0;
    const auto add = [&](std::uint32_t poly) {
        if ((poly & 1U) == 0 || found == MAX_POLYS) {
            return;
        }
        if (std::find(polys.begin(), polys.begin() + static_cast<std::ptrdiff_t>(found), poly) ==
            polys.begin() + static_cast<std::ptrdiff_t>(found)) {
            polys[found++] = poly;
        }
    };
    if (excess == 0) {
        add(static_cast<std::uint32_t>(g.words[0]) & width_mask(width));
        return static_cast<int>(found);
    }
    if (!thorough && excess > QUICK_TRIAL_BITS) {
        return -1;
    }
    if (width - 1 <= MAX_TRIAL_BITS && width - 1 <= excess) {
        // Every polynomial of the width, tried as a divisor.
        for (std::uint32_t low = 0; low < (std::uint32_t{1} << (width - 1)); ++low) {
            const std::uint32_t poly = (low << 1) | 1U;
            if (divides(g, poly, width)) {
                add(poly);
            }
        }
        return static_cast<int>(found);
    }
    if (excess > MAX_TRIAL_BITS) {
        return -1;
    }
    // g fits in 64 bits here: every quotient of the excess degree, tried.
    const std::uint64_t whole = g.words[0];
    for (std::uint64_t low = 0; low < (std::uint64_t{1} << excess); ++low) {
        const std::uint64_t quotient = (std::uint64_t{1} << excess) | low;
        // whole / quotient by long division.
        std::uint64_t rest = whole;
        std::uint64_t result = 0;
        for (int i = g.degree; i >= static_cast<int>(excess); --i) {
            if (((rest >> i) & 1U) != 0) {
                rest ^= quotient << (static_cast<unsigned>(i) - excess);
                result |= std::uint64_t{1} << (static_cast<unsigned>(i) - excess);
            }
        }
        if (rest == 0) {
            add(static_cast<std::uint32_t>(result) & width_mask(width));
        }
    }
    return static_cast<int>(found);
}

// Linear equations over GF(2) in init (bits 0 to width-1) and the final
// XOR as the register holds it (bits 32 to 32+width-1).
struct Equations {
    std::array<std::uint64_t, 64> rows{};  // by pivot: the row whose highest unknown is that bit
    std::array<bool, 64> rhs{};
    std::array<bool, 64> used{};
    int rank = 0;
    int last = -1;  // the pivot added last
};

// Adds `row` = `value`; false (and nothing changed) when it contradicts the others.
bool add_equation(Equations& eq, std::uint64_t row, bool value)
{
    while (row != 0) {
        const int pivot = 63 - __builtin_clzll(row);
        const auto p = static_cast<std::size_t>(pivot);
        if (!eq.used[p]) {
            eq.rows[p] = row;
            eq.rhs[p] = value;
            eq.used[p] = true;
            eq.last = pivot;
            ++eq.rank;
            return true;
        }
        row ^= eq.rows[p];
        value = value != eq.rhs[p];
    }
    return !value;
}

// One solution, the unknowns without an equation of their own set as in
// `x`; with `homogeneous`, of the equations with every right side 0.
std::uint64_t solution(const Equations& eq, std::uint64_t x = 0, bool homogeneous = false)
{
    for (std::size_t p = 0; p < 64; ++p) {
        if (eq.used[p]) {
            const std::uint64_t lower = eq.rows[p] & ~(std::uint64_t{1} << p);
            const bool bit =
                (eq.rhs[p] && !homogeneous) != ((__builtin_popcountll(lower & x) & 1) != 0);
            if (bit) {
                x |= std::uint64_t{1} << p;
            }
        }
    }
    return x;
}

constexpr int XOROUT_AT = 32;

// Adds the equations of one frame: e = init * x^n mod P + xorout, where e
// is the check value as the register holds it XOR the zero-init register
// over the frame. False (and `eq` unchanged) when they contradict it.
bool add_frame_equations(Equations& eq, std::uint32_t e, std::size_t bits, std::uint32_t poly,
                         unsigned width)
{
    const std::uint32_t mask = width_mask(width);
    const std::uint32_t top = std::uint32_t{1} << (width - 1);
    const auto times_x = [&](std::uint32_t r) {
        const bool carry = (r & top) != 0;
        r = (r << 1) & mask;
        return carry ? r ^ poly : r;
    };
    // x^n mod P, then the columns x^(n+t) mod P for each bit t of init.
    std::uint32_t r = 1;
    for (std::size_t i = 0; i < bits; ++i) {
        r = times_x(r);
    }
    std::array<std::uint32_t, 32> columns{};
    for (unsigned t = 0; t < width; ++t) {
        columns[t] = r;
        r = times_x(r);
    }
    // The pivots this frame adds, taken back if it contradicts the others.
    std::array<int, 32> added{};
    int count = 0;
    for (unsigned j = 0; j < width; ++j) {
        std::uint64_t row = std::uint64_t{1} << (XOROUT_AT + static_cast<int>(j));
        for (unsigned t = 0; t < width; ++t) {
            if (((columns[t] >> j) & 1U) != 0) {
                row |= std::uint64_t{1} << t;
            }
        }
        const int rank = eq.rank;
        if (!add_equation(eq, row, ((e >> j) & 1U) != 0)) {
            for (int i = 0; i < count; ++i) {
                eq.used[static_cast<std::size_t>(added[static_cast<std::size_t>(i)])] = false;
            }
            eq.rank -= count;
            return false;
        }
        if (eq.rank > rank) {
            added[static_cast<std::size_t>(count++)] = eq.last;
        }
    }
    return true;
}

// Adds "init = init_value" (when `init`) and "xorout = xorout_value" (when `xorout`).
bool fix_values(Equations& eq, bool init, std::uint32_t init_value, bool xorout,
                std::uint32_t xorout_value, unsigned width)
{
    for (unsigned t = 0; t < width; ++t) {
        if (init && !add_equation(eq, std::uint64_t{1} << t, ((init_value >> t) & 1U) != 0)) {
            return false;
        }
        if (xorout && !add_equation(eq, std::uint64_t{1} << (XOROUT_AT + static_cast<int>(t)),
                                    ((xorout_value >> t) & 1U) != 0)) {
            return false;
        }
    }
    return true;
}

// The register's form of a frame: its bytes as the register takes them and
// its check value as the register ends.
std::span<const std::uint8_t> register_bytes(const CheckFrame& frame, bool reflected)
{
    return reflected ? frame.reversed : frame.data;
}

std::uint32_t register_check(const CheckFrame& frame, bool reflected, unsigned width)
{
    return reflected ? reflect_bits(frame.check, width) : frame.check;
}

std::uint32_t explained_by(const CrcModel& model, std::span<const CheckFrame> frames)
{
    return static_cast<std::uint32_t>(
        std::count_if(frames.begin(), frames.end(), [&](const CheckFrame& frame) {
            return crc_model_compute(model, frame.data) == frame.check;
        }));
}

// Whether every (init, final XOR) pair that the equations allow gives the
// same check values for frames of every length in whole bytes: each
// difference d of init that they leave open (with the difference of final
// XOR it brings) must then satisfy d * x^8 = d mod P, and bring the same
// difference to the final XOR. Where x + 1 divides P, such differences
// exist, and no capture could tell them apart.
bool settled_for_every_length(const Equations& eq, std::uint32_t poly, unsigned width)
{
    const std::uint32_t mask = width_mask(width);
    const std::uint32_t top = std::uint32_t{1} << (width - 1);
    constexpr auto xorout_at = static_cast<unsigned>(XOROUT_AT);
    for (unsigned f = 0; f < 64; ++f) {
        const bool in_init = f < width;
        const bool in_xorout = f >= xorout_at && f < xorout_at + width;
        if ((!in_init && !in_xorout) || eq.used[f]) {
            continue;
        }
        const std::uint64_t d = solution(eq, std::uint64_t{1} << f, true);
        const auto d_init = static_cast<std::uint32_t>(d) & mask;
        const auto d_xorout = static_cast<std::uint32_t>(d >> XOROUT_AT) & mask;
        std::uint32_t r = d_init;
        for (int i = 0; i < 8; ++i) {
            const bool carry = (r & top) != 0;
            r = (r << 1) & mask;
            r = carry ? r ^ poly : r;
        }
        if (r != d_init || d_xorout != d_init) {
            return false;
        }
    }
    return true;
}

// The (init, final XOR) pair that the equations allow and a reader would
// pick: a catalogue model's, then both 0 or all ones, then one of them so.
CheckSolution pick_solution(const Equations& eq, std::uint32_t poly, unsigned width, bool reflected)
{
    const std::uint32_t ones = width_mask(width);
    const bool settled = settled_for_every_length(eq, poly, width);
    const auto model_of = [&](std::uint64_t x) {
        const auto init = static_cast<std::uint32_t>(x) & ones;
        const auto xorout = static_cast<std::uint32_t>(x >> XOROUT_AT) & ones;
        return CrcModel{static_cast<std::uint8_t>(width), poly, init,
                        reflected ? reflect_bits(xorout, width) : xorout, reflected};
    };
    const auto nice = [&](std::uint32_t v) { return v == 0 || v == ones; };
    const auto score_of = [&](const CrcModel& m) {
        return (nice(m.init) ? 1 : 0) + (nice(m.xorout) ? 1 : 0);
    };
    // The catalogue's models of this polynomial.
    for (const CatalogueModel& named : CRC_CATALOGUE) {
        const CrcModel& m = named.model;
        if (m.width != width || m.poly != poly || m.reflected != reflected) {
            continue;
        }
        Equations trial = eq;
        const std::uint32_t xorout = reflected ? reflect_bits(m.xorout, width) : m.xorout;
        if (fix_values(trial, true, m.init, true, xorout, width)) {
            return {m, settled, named.name.data(), 3, 0};
        }
    }
    const std::array<std::uint32_t, 2> simple = {0, ones};
    for (const std::uint32_t init : simple) {
        for (const std::uint32_t xorout : simple) {
            Equations trial = eq;
            if (fix_values(trial, true, init, true, xorout, width)) {
                return {model_of(solution(trial)), settled, nullptr, 2, 0};
            }
        }
    }
    for (const std::uint32_t value : simple) {
        Equations trial = eq;
        if (fix_values(trial, true, value, false, 0, width)) {
            const CrcModel m = model_of(solution(trial));
            return {m, settled, nullptr, score_of(m), 0};
        }
        trial = eq;
        if (fix_values(trial, false, 0, true, value, width)) {
            const CrcModel m = model_of(solution(trial));
            return {m, settled, nullptr, score_of(m), 0};
        }
    }
    const CrcModel m = model_of(solution(eq));
    return {m, settled, guess_check_name(m), score_of(m), 0};
}

}  // namespace

std::uint8_t reverse_byte(std::uint8_t byte)
{
    return static_cast<std::uint8_t>(reflect_bits(byte, 8));
}

std::uint32_t reflect_bits(std::uint32_t value, unsigned width)
{
    std::uint32_t out = 0;
    for (unsigned bit = 0; bit < width; ++bit) {
        out = (out << 1) | ((value >> bit) & 1U);
    }
    return out;
}

namespace {

// The polynomials that divide the GCD of the XORs of frames of one length.
struct PolySearch {
    std::array<std::uint32_t, MAX_POLYS> polys{};
    int count = 0;  // -1: too many to try
    bool pair = false;
};

// The GCD of the XORs of every frame with the next one of its length, in
// order, from the `start`th pair on. A frame that fails its check spoils
// the pairs it is in: a pair whose XOR leaves the GCD below the width is
// passed over, and two such in a row behind the first pair give it up.
struct PairGcd {
    Poly g;
    std::size_t pairs = 0;  // pairs of frames that differ
    std::size_t used = 0;   // of them, those in g
};

PairGcd pair_gcd(std::span<const CheckFrame> frames, unsigned width, bool reflected,
                 std::size_t start)
{
    PairGcd out;
    std::size_t spoilt = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        std::size_t j = i + 1;
        while (j < frames.size() && frames[j].data.size() != frames[i].data.size()) {
            ++j;
        }
        if (j == frames.size()) {
            continue;
        }
        Poly d;
        add_frame(d, register_bytes(frames[i], reflected),
                  register_check(frames[i], reflected, width), width);
        add_frame(d, register_bytes(frames[j], reflected),
                  register_check(frames[j], reflected, width), width);
        settle_degree(d, static_cast<int>(POLY_WORDS * 64 - 1));
        if (d.degree < 0 || out.pairs++ < start) {
            continue;  // two frames alike tell nothing
        }
        if (out.used == 0) {
            out.g = d;
            out.used = 1;
            continue;
        }
        Poly before = out.g;
        const Poly& next = gcd_in_place(before, d);
        if (next.degree >= static_cast<int>(width)) {
            out.g = next;
            ++out.used;
        } else if (out.used == 1 && ++spoilt == 2) {
            break;  // the first pair agrees with none: start from the next
        }
    }
    return out;
}

// The candidates for the polynomial: the divisors of the GCD of as many
// pairs as agree, starting again from a later pair where the first was
// spoilt; the divisors of the last GCD come from `cache` when it holds them.
PolySearch find_polys(std::span<const CheckFrame> frames, unsigned width, bool reflected,
                      DivisorCache& cache, bool thorough)
{
    PolySearch found;
    constexpr std::size_t MAX_STARTS = 3;
    std::size_t best_used = 0;
    for (std::size_t start = 0; start < MAX_STARTS; ++start) {
        const PairGcd gcd = pair_gcd(frames, width, reflected, start);
        found.pair = found.pair || gcd.pairs > 0;
        if (gcd.used == 0) {
            break;
        }
        if (gcd.used > best_used) {
            best_used = gcd.used;
            static_assert(POLY_WORDS <= std::tuple_size_v<decltype(cache.key)>);
            const bool same = cache.valid &&
                              std::equal(gcd.g.words.begin(), gcd.g.words.end(), cache.key.begin());
            if (!same) {
                cache.count = divisors(gcd.g, width, cache.polys, thorough);
                std::copy(gcd.g.words.begin(), gcd.g.words.end(), cache.key.begin());
                cache.valid = true;
            }
            found.count = cache.count;
            found.polys = cache.polys;
        }
        if (gcd.used > 1 || gcd.pairs <= start + 1) {
            break;
        }
    }
    return found;
}

}  // namespace

CheckSearch solve_check(std::span<const CheckFrame> frames, unsigned width, bool reflected,
                        std::span<CheckSolution> out, DivisorCache& cache, bool thorough)
{
    CheckSearch search;
    const PolySearch polys = find_polys(frames, width, reflected, cache, thorough);
    search.pair = polys.pair;
    if (polys.count < 0) {
        search.too_open = true;
        return search;
    }
    // Each polynomial: init and final XOR from every frame that agrees with
    // the frames before it, then each model held against every frame.
    std::uint32_t most = 2;
    for (int k = 0; k < polys.count; ++k) {
        const std::uint32_t poly = polys.polys[static_cast<std::size_t>(k)];
        const CrcModel zero{static_cast<std::uint8_t>(width), poly, 0, 0, false};
        Equations eq;
        for (const CheckFrame& frame : frames) {
            const std::span<const std::uint8_t> bytes = register_bytes(frame, reflected);
            const std::uint32_t e =
                register_check(frame, reflected, width) ^ crc_model_compute(zero, bytes);
            add_frame_equations(eq, e, 8 * bytes.size(), poly, width);
        }
        CheckSolution solution = pick_solution(eq, poly, width, reflected);
        solution.explained = explained_by(solution.model, frames);
        if (solution.explained < most) {
            continue;
        }
        if (solution.explained > most) {
            most = solution.explained;
            search.count = 0;
        }
        if (search.count < out.size()) {
            out[search.count++] = solution;
        }
    }
    return search;
}

}  // namespace guess_detail
}  // namespace radioframe
