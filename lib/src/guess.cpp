#include "radioframe/guess.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <functional>

#include "guess_check.hpp"
#include "radioframe/crcmodel.hpp"
#include "radioframe/whitening.hpp"

namespace radioframe {
namespace {

using guess_detail::CheckFrame;
using guess_detail::CheckSearch;
using guess_detail::CheckSolution;

bool bit_at(std::string_view capture, std::size_t i) { return capture[i] == '1'; }

std::uint8_t mask_byte(GuessWhitening whitening, std::size_t group)
{
    const std::uint8_t mask = pn9_mask(static_cast<std::int32_t>(group % 511));
    switch (whitening) {
        case GuessWhitening::pn9:
            return mask;
        case GuessWhitening::pn9_ccitt:
            return guess_detail::reverse_byte(mask);
        default:
            return 0;
    }
}

// The whole bytes of `capture` from bit `from` on, up to `bytes.size()`.
std::size_t bytes_from(std::string_view capture, std::size_t from, std::span<std::uint8_t> bytes)
{
    const std::size_t count =
        from >= capture.size() ? 0 : std::min((capture.size() - from) / 8, bytes.size());
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t value = 0;
        for (std::size_t bit = 0; bit < 8; ++bit) {
            value = (value << 1) | (bit_at(capture, from + 8 * i + bit) ? 1U : 0U);
        }
        bytes[i] = static_cast<std::uint8_t>(value);
    }
    return count;
}

// The preamble of a capture: its longest run of alternating bits (the
// first of equal ones), and where the sync word behind it starts: behind
// the run's last 0, since the preamble ends in 0 before the sync word.
struct Preamble {
    bool found = false;
    std::size_t start = 0;  // of the run
    std::size_t sync = 0;   // where the sync word starts
};

Preamble find_preamble(std::string_view capture)
{
    Preamble best;
    std::size_t best_length = 0;
    std::size_t run = 0;
    for (std::size_t i = 1; i <= capture.size(); ++i) {
        if (i < capture.size() && bit_at(capture, i) != bit_at(capture, i - 1)) {
            continue;
        }
        // The run [run, i) ends; bits i-1 and i are equal (or i is the end).
        const std::size_t length = i - run;
        if (i < capture.size() && length > best_length &&
            length >= static_cast<std::size_t>(GUESS_MIN_PREAMBLE_BITS)) {
            best_length = length;
            best.found = true;
            best.start = run;
            best.sync = bit_at(capture, i - 1) ? i - 1 : i;
        }
        run = i;
    }
    return best;
}

// Check bits beyond those the unknowns take up that an answer needs to be settled.
constexpr std::uint32_t GUESS_MIN_EVIDENCE_BITS = 16;

// Whether a format's check holds on enough bits that chance would hardly
// make it hold: 64 bits beyond the two words init and the final XOR take.
bool strong(const GuessedFormat& f)
{
    return f.explained * f.check.width >= 2U * f.check.width + 64U;
}

// The sync word's ends tried with a length byte: those within two bytes
// of where the captures stop agreeing.
constexpr std::size_t BYTE_RULE_CUTS = 16;
// With a fixed length, a sync word longer by whole bytes of what all the
// frames share makes the same frames: one byte's worth of ends is enough.
constexpr std::size_t FIXED_RULE_CUTS = 8;

// A format found, with what ranks it among the others.
struct Candidate {
    GuessedFormat format;
    int score = 0;  // of its check: catalogue, simple values
};

// Whether a ranks before b: more captures explained, a length byte before
// a fixed length, simpler check values, the longer sync word, the coverage
// from the earlier byte, the narrower check.
bool ranks_before(const Candidate& a, const Candidate& b)
{
    const GuessedFormat& x = a.format;
    const GuessedFormat& y = b.format;
    if (x.explained != y.explained) {
        return x.explained > y.explained;
    }
    const bool x_byte = x.length != GuessLength::fixed;
    const bool y_byte = y.length != GuessLength::fixed;
    if (x_byte != y_byte) {
        return x_byte;
    }
    // Where a frame's bytes hold both, a narrower check whose polynomial
    // divides the wider one's holds wherever the wider holds.
    if (x.check.width != y.check.width) {
        return x.check.width > y.check.width;
    }
    if (x.init_settled != y.init_settled) {
        return x.init_settled;
    }
    if (a.score != b.score) {
        return a.score > b.score;
    }
    if (x.sync_bits != y.sync_bits) {
        return x.sync_bits > y.sync_bits;
    }
    return x.check_from < y.check_from;
}

// Whether `narrow` only restates `wide`: the same frames, cut the same way
// (the check's end where the wide check's ends), with a narrower check
// that holds wherever the wide one holds.
bool implied_by(const GuessedFormat& narrow, const GuessedFormat& wide)
{
    const std::int32_t narrow_bytes = narrow.check.width / 8;
    const std::int32_t wide_bytes = wide.check.width / 8;
    const bool same_end =
        (narrow.length == GuessLength::byte_check && wide.length == GuessLength::byte_check) ||
        (narrow.length == GuessLength::fixed && wide.length == GuessLength::fixed &&
         narrow.fixed_bytes + narrow_bytes == wide.fixed_bytes + wide_bytes);
    if (same_end && narrow_bytes < wide_bytes && narrow.sync == wide.sync &&
        narrow.sync_bits == wide.sync_bits && narrow.whitening == wide.whitening) {
        return true;
    }
    // A fixed length behind a shorter sync word that ends where the frames
    // end behind the longer one: the same frames, a constant prefix moved
    // out of the sync word into the coverage.
    return narrow.length == GuessLength::fixed && wide.length == GuessLength::fixed &&
           narrow.sync_bits < wide.sync_bits && narrow.whitening == wide.whitening &&
           narrow_bytes == wide_bytes && narrow.check.poly == wide.check.poly &&
           narrow.check.reflected == wide.check.reflected &&
           narrow.check_low_first == wide.check_low_first &&
           narrow.sync_bits + 8 * narrow.fixed_bytes == wide.sync_bits + 8 * wide.fixed_bytes;
}

// Whether b tells nothing a already says: the same format but for the
// coverage's start and the check values, which a constant prefix trades
// for each other.
bool same_shape(const GuessedFormat& a, const GuessedFormat& b)
{
    return a.sync == b.sync && a.sync_bits == b.sync_bits && a.whitening == b.whitening &&
           a.length == b.length && a.fixed_bytes == b.fixed_bytes &&
           a.check.width == b.check.width && a.check.poly == b.check.poly &&
           a.check.reflected == b.check.reflected && a.check_low_first == b.check_low_first;
}

// The formats kept while searching: the best ones, those that explain as
// many captures as the best.
constexpr std::size_t KEPT = 32;

struct Kept {
    std::array<Candidate, KEPT> list{};
    std::size_t count = 0;
    bool more = false;
};

void keep(Kept& kept, const Candidate& c)
{
    if (kept.count > 0 && c.format.explained < kept.list[0].format.explained) {
        return;
    }
    if (kept.count > 0 && c.format.explained > kept.list[0].format.explained) {
        kept.count = 0;
        kept.more = false;
    }
    for (std::size_t i = 0; i < kept.count; ++i) {
        if (same_shape(kept.list[i].format, c.format)) {
            if (ranks_before(c, kept.list[i])) {
                kept.list[i] = c;
            }
            return;
        }
    }
    if (kept.count == KEPT) {
        kept.more = true;
        return;
    }
    kept.list[kept.count++] = c;
}

// What one sync word and the captures behind it give.
struct Body {
    std::size_t captures = 0;                             // those used, at most GUESS_MAX_CAPTURES
    std::array<std::size_t, GUESS_MAX_CAPTURES> index{};  // of each in the workspace
    std::uint64_t sync = 0;
    std::int32_t sync_bits = 0;
    std::int32_t preamble_bits = 0;
};

std::uint32_t read_check(std::span<const std::uint8_t> bytes, bool low_first)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint8_t byte = low_first ? bytes[bytes.size() - 1 - i] : bytes[i];
        value = (value << 8) | byte;
    }
    return value;
}

// Every check form over the frames that `extent` cuts out of the
// de-whitened bodies; keeps what explains the most.
struct Extent {
    std::array<std::int32_t, GUESS_MAX_CAPTURES> end{};  // the covered bytes end here; -1: no frame
};

void search_checks(const Body& body, GuessWorkspace& ws, const Extent& extent, unsigned bytes,
                   GuessedFormat base, Kept& kept, bool thorough)
{
    std::array<CheckFrame, GUESS_MAX_CAPTURES> frames{};
    std::array<CheckSolution, 8> solutions{};
    std::int32_t shortest = INT32_MAX;
    std::size_t fitting = 0;
    for (std::size_t k = 0; k < body.captures; ++k) {
        if (extent.end[k] >= 0) {
            ++fitting;
            shortest = std::min(shortest, extent.end[k]);
        }
    }
    if (fitting < 2) {
        return;
    }
    const unsigned width = 8 * bytes;
    // Trying every divisor of one pair's XOR costs most: the coverage's
    // start then stays within the first two bytes.
    const std::int32_t last_from = std::min(thorough ? 2 : GUESS_MAX_CHECK_FROM, shortest - 1);
    for (int low_first = 0; low_first < (bytes > 1 ? 2 : 1); ++low_first) {
        for (int reflected = 0; reflected < 2; ++reflected) {
            std::uint32_t best = 0;
            guess_detail::DivisorCache cache;
            for (std::int32_t from = 0; from <= last_from; ++from) {
                std::size_t n = 0;
                for (std::size_t k = 0; k < body.captures; ++k) {
                    if (extent.end[k] < 0) {
                        continue;
                    }
                    const std::size_t w = body.index[k];
                    const auto end = static_cast<std::size_t>(extent.end[k]);
                    const auto start = static_cast<std::size_t>(from);
                    const std::span<const std::uint8_t> all(ws.body[w]);
                    frames[n].data = all.subspan(start, end - start);
                    frames[n].reversed =
                        std::span<const std::uint8_t>(ws.reversed[w]).subspan(start, end - start);
                    frames[n].check = read_check(all.subspan(end, bytes), low_first != 0);
                    ++n;
                }
                const CheckSearch search = guess_detail::solve_check(
                    std::span(frames).first(n), width, reflected != 0, solutions, cache, thorough);
                for (std::size_t s = 0; s < search.count; ++s) {
                    // A later start only where the earlier ones explain less.
                    if (solutions[s].explained <= best) {
                        continue;
                    }
                    Candidate c;
                    c.format = base;
                    c.format.check = solutions[s].model;
                    c.format.check_name = solutions[s].name;
                    c.format.init_settled = solutions[s].init_settled;
                    c.format.check_low_first = low_first != 0;
                    c.format.check_from = from;
                    c.format.explained = solutions[s].explained;
                    c.score = solutions[s].score;
                    keep(kept, c);
                }
                for (std::size_t s = 0; s < search.count; ++s) {
                    best = std::max(best, solutions[s].explained);
                }
                if (best == fitting) {
                    break;
                }
            }
        }
    }
}

// De-whitens the bodies behind the sync word for `whitening`.
void dewhiten(const Body& body, GuessWorkspace& ws, GuessWhitening whitening,
              std::span<const std::string_view> captures,
              const std::array<std::size_t, GUESS_MAX_CAPTURES>& capture_of)
{
    for (std::size_t k = 0; k < body.captures; ++k) {
        const std::size_t w = body.index[k];
        const std::size_t got =
            bytes_from(captures[capture_of[w]], ws.body_start[w], std::span(ws.body[w]));
        ws.available[w] = static_cast<std::uint32_t>(got);
        for (std::size_t i = 0; i < got; ++i) {
            ws.body[w][i] ^= mask_byte(whitening, i);
            ws.reversed[w][i] = guess_detail::reverse_byte(ws.body[w][i]);
        }
    }
}

void search_body(const Body& body, GuessWorkspace& ws, std::span<const std::string_view> captures,
                 const std::array<std::size_t, GUESS_MAX_CAPTURES>& capture_of, bool fixed,
                 bool thorough, Kept& kept, bool& any_pair)
{
    constexpr std::array<GuessWhitening, 3> WHITENINGS = {GuessWhitening::none, GuessWhitening::pn9,
                                                          GuessWhitening::pn9_ccitt};
    for (const GuessWhitening whitening : WHITENINGS) {
        dewhiten(body, ws, whitening, captures, capture_of);
        GuessedFormat base;
        base.sync = body.sync;
        base.sync_bits = body.sync_bits;
        base.preamble_bits = body.preamble_bits;
        base.whitening = whitening;
        for (unsigned bytes = 1; bytes <= 4; ++bytes) {
            if (!fixed) {
                for (const GuessLength rule : {GuessLength::byte, GuessLength::byte_check}) {
                    Extent extent;
                    std::array<std::int32_t, 256> per_length{};
                    for (std::size_t k = 0; k < body.captures; ++k) {
                        const std::size_t w = body.index[k];
                        extent.end[k] = -1;
                        if (ws.available[w] == 0) {
                            continue;
                        }
                        const std::int32_t length = ws.body[w][0];
                        const std::int32_t end =
                            rule == GuessLength::byte
                                ? 1 + length
                                : 1 + length - static_cast<std::int32_t>(bytes);
                        if (end >= 1 && end + static_cast<std::int32_t>(bytes) <=
                                            static_cast<std::int32_t>(ws.available[w])) {
                            extent.end[k] = end;
                            ++per_length[static_cast<std::size_t>(length)];
                        }
                    }
                    if (std::find_if(per_length.begin(), per_length.end(),
                                     [](std::int32_t n) { return n > 1; }) == per_length.end()) {
                        continue;
                    }
                    any_pair = true;
                    base.length = rule;
                    base.fixed_bytes = 0;
                    search_checks(body, ws, extent, bytes, base, kept, thorough);
                }
                continue;
            }
            // A fixed length: every length the shortest capture holds.
            std::uint32_t shortest = UINT32_MAX;
            for (std::size_t k = 0; k < body.captures; ++k) {
                shortest = std::min(shortest, ws.available[body.index[k]]);
            }
            for (std::uint32_t payload = 1; payload + bytes <= shortest && shortest != UINT32_MAX;
                 ++payload) {
                Extent extent;
                for (std::size_t k = 0; k < body.captures; ++k) {
                    extent.end[k] = static_cast<std::int32_t>(payload);
                }
                any_pair = true;
                base.length = GuessLength::fixed;
                base.fixed_bytes = static_cast<std::int32_t>(payload);
                search_checks(body, ws, extent, bytes, base, kept, thorough);
            }
        }
    }
}

}  // namespace

GuessResult guess_format(std::span<const std::string_view> captures, const GuessSettings& settings,
                         GuessWorkspace& workspace)
{
    GuessWorkspace& ws = workspace;
    GuessResult result;
    result.captures = static_cast<std::uint32_t>(captures.size());
    if (captures.empty()) {
        result.status = GuessStatus::no_captures;
        return result;
    }
    if (captures.size() == 1) {
        result.status = GuessStatus::single_frame;
        return result;
    }

    // Where each capture's sync word would start, and how far the captures
    // agree from there with the first one that has a preamble.
    std::array<std::size_t, GUESS_MAX_CAPTURES> capture_of{};
    std::size_t used = 0;
    std::array<std::size_t, GUESS_MAX_CAPTURES> sync_at{};
    std::array<std::size_t, GUESS_MAX_CAPTURES> preamble_bits{};
    for (std::size_t i = 0; i < captures.size() && used < GUESS_MAX_CAPTURES; ++i) {
        if (settings.after_sync) {
            capture_of[used] = i;
            sync_at[used++] = 0;
            continue;
        }
        const Preamble preamble = find_preamble(captures[i]);
        if (preamble.found) {
            capture_of[used] = i;
            preamble_bits[used] = preamble.sync - preamble.start;
            sync_at[used++] = preamble.sync;
        }
    }
    std::array<std::size_t, GUESS_MAX_CAPTURES> agree{};
    std::size_t common = 0;
    if (!settings.after_sync) {
        if (used < 2) {
            result.status = GuessStatus::no_sync;
            return result;
        }
        const std::string_view first = captures[capture_of[0]];
        for (std::size_t k = 0; k < used; ++k) {
            const std::string_view c = captures[capture_of[k]];
            std::size_t n = 0;
            while (n < static_cast<std::size_t>(GUESS_MAX_SYNC_BITS) && sync_at[k] + n < c.size() &&
                   sync_at[0] + n < first.size() &&
                   bit_at(c, sync_at[k] + n) == bit_at(first, sync_at[0] + n)) {
                ++n;
            }
            agree[k] = n;
        }
        // What more than half of them share; the others lack the sync word.
        std::array<std::size_t, GUESS_MAX_CAPTURES> sorted = agree;
        std::sort(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(used),
                  std::greater<>());
        common = sorted[(used - 1) / 2];
        if (used == 2) {
            common = std::min(agree[0], agree[1]);
        }
        if (common == 0) {
            result.status = GuessStatus::no_sync;
            return result;
        }
    }

    // Each end of the sync word the shared bits allow, the longest first;
    // a sync word shorter than 8 bits takes preamble bits in front.
    Kept kept;
    bool any_pair = false;
    std::uint32_t best_with_sync = 0;
    // A length byte first, with the polynomials that several pairs of
    // frames narrow down, then, where that explains not every frame or on
    // too few bits, with every divisor of one pair; then a fixed length.
    // With a fixed length every capture is a frame of one length, so two
    // pairs narrow the polynomial down whenever there are three captures:
    // one pair alone is not tried divisor by divisor.
    for (int pass = 0; pass < 3; ++pass) {
        const bool fixed = pass == 2;
        const bool thorough = pass == 1;
        const GuessedFormat& best = kept.list[0].format;
        const bool all = kept.count > 0 && best.explained == used;
        if (kept.count > 0 && (strong(best) || (all && fixed))) {
            break;  // nothing later would rank before it
        }
        // With a length byte, the captures part within their first byte
        // behind the sync word, unless most of them share it.
        const std::size_t ends =
            settings.after_sync ? 1 : std::min(common, fixed ? FIXED_RULE_CUTS : BYTE_RULE_CUTS);
        for (std::size_t cut = 0; cut < ends; ++cut) {
            const std::size_t sync_bits = common - cut;
            Body body;
            const std::size_t front =
                !settings.after_sync && sync_bits < static_cast<std::size_t>(GUESS_MIN_SYNC_BITS)
                    ? static_cast<std::size_t>(GUESS_MIN_SYNC_BITS) - sync_bits
                    : 0;
            std::size_t fewest_preamble = SIZE_MAX;
            for (std::size_t k = 0; k < used; ++k) {
                if (!settings.after_sync &&
                    (agree[k] < sync_bits || preamble_bits[k] < front + 1 || sync_at[k] < front)) {
                    continue;
                }
                ws.body_start[k] = static_cast<std::uint32_t>(sync_at[k] + sync_bits);
                body.index[body.captures++] = k;
                if (!settings.after_sync) {
                    fewest_preamble = std::min(fewest_preamble, preamble_bits[k] - front);
                }
            }
            if (body.captures < 2) {
                continue;
            }
            if (!settings.after_sync) {
                const std::string_view first = captures[capture_of[body.index[0]]];
                const std::size_t from = sync_at[body.index[0]] - front;
                for (std::size_t b = 0; b < sync_bits + front; ++b) {
                    body.sync = (body.sync << 1) | (bit_at(first, from + b) ? 1U : 0U);
                }
                body.sync_bits = static_cast<std::int32_t>(sync_bits + front);
                body.preamble_bits = static_cast<std::int32_t>(fewest_preamble);
            }
            best_with_sync = std::max(best_with_sync, static_cast<std::uint32_t>(body.captures));
            search_body(body, ws, captures, capture_of, fixed, thorough, kept, any_pair);
        }
    }
    result.with_sync = settings.after_sync ? result.captures : best_with_sync;

    if (kept.count == 0) {
        result.status = any_pair ? GuessStatus::no_check : GuessStatus::no_pair;
        return result;
    }
    std::sort(kept.list.begin(), kept.list.begin() + static_cast<std::ptrdiff_t>(kept.count),
              ranks_before);
    result.status = GuessStatus::found;
    result.more = kept.more;
    // Each format held to every capture as a reader finds its sync word
    // (the first place behind a preamble), which may differ from where
    // the search put it.
    for (std::size_t i = 0; i < kept.count; ++i) {
        GuessedFormat& f = kept.list[i].format;
        f.explained = 0;
        for (const std::string_view capture : captures) {
            f.explained += guess_explains(f, capture, settings.after_sync) ? 1U : 0U;
        }
    }
    std::stable_sort(kept.list.begin(), kept.list.begin() + static_cast<std::ptrdiff_t>(kept.count),
                     ranks_before);
    result.count = 0;
    for (std::size_t i = 0; i < kept.count; ++i) {
        if (i > 0 && (kept.list[i].format.explained < kept.list[0].format.explained ||
                      implied_by(kept.list[i].format, kept.list[0].format))) {
            continue;
        }
        if (result.count == GUESS_MAX_FORMATS) {
            result.more = true;
            break;
        }
        result.formats[result.count++] = kept.list[i].format;
    }
    // Where the first format stands with every capture, those past the
    // search's own included.
    GuessedFormat& answer = result.formats[0];
    if (answer.whitening == GuessWhitening::pn9 && answer.sync_bits == 32 &&
        answer.sync == 0xE9CAE9CAU && answer.length == GuessLength::byte &&
        answer.check_name != nullptr && answer.check.width == 16 && answer.check.poly == 0x8005 &&
        answer.check.init == 0xFFFF && answer.check.xorout == 0 && !answer.check.reflected &&
        !answer.check_low_first && answer.check_from == 0) {
        answer.scrambler = GuessScrambler::chain;  // the default format's own frames
    }
    answer.explained = 0;
    result.with_sync = 0;
    for (const std::string_view capture : captures) {
        const GuessFit fit = guess_fit(answer, capture, settings.after_sync);
        result.with_sync += fit != GuessFit::no_sync ? 1U : 0U;
        result.fitting += fit == GuessFit::bad_check || fit == GuessFit::valid ? 1U : 0U;
        answer.explained += fit == GuessFit::valid ? 1U : 0U;
    }
    // A pair of frames spends one word on the polynomial, init and the
    // final XOR take two: what the frames hold beyond that is the evidence.
    if (answer.explained < 3 ||
        (answer.explained - 3) * answer.check.width < GUESS_MIN_EVIDENCE_BITS) {
        result.open |= GUESS_OPEN_EVIDENCE;
    }
    // The parts the other formats answer differently.
    for (std::size_t i = 0; i < result.count; ++i) {
        const GuessedFormat& f = result.formats[i];
        if (!f.init_settled) {
            result.open |= GUESS_OPEN_INIT;
        }
        if (i == 0) {
            continue;
        }
        if (f.check.poly != answer.check.poly) {
            result.open |= GUESS_OPEN_POLY;
        }
        if (f.whitening != answer.whitening) {
            result.open |= GUESS_OPEN_WHITENING;
        }
        if (f.length != answer.length || f.fixed_bytes != answer.fixed_bytes) {
            result.open |= GUESS_OPEN_LENGTH;
        }
        if (f.check.width != answer.check.width || f.check.reflected != answer.check.reflected ||
            f.check_low_first != answer.check_low_first) {
            result.open |= GUESS_OPEN_CHECK_FORM;
        }
        if (f.sync_bits != answer.sync_bits || f.sync != answer.sync) {
            result.open |= GUESS_OPEN_SYNC;
        }
    }
    return result;
}

namespace {

// Where `format`'s sync word starts in `capture` behind a preamble, or npos.
std::size_t find_sync(const GuessedFormat& format, std::string_view capture)
{
    const auto bits = static_cast<std::size_t>(format.sync_bits);
    for (std::size_t at = 0; at + bits <= capture.size(); ++at) {
        bool match = true;
        for (std::size_t b = 0; b < bits && match; ++b) {
            match = bit_at(capture, at + b) == (((format.sync >> (bits - 1 - b)) & 1U) != 0);
        }
        if (!match) {
            continue;
        }
        // The bits right in front alternate, ending in 0.
        const auto wanted =
            static_cast<std::size_t>(std::clamp(format.preamble_bits, 1, GUESS_MIN_PREAMBLE_BITS));
        bool preamble = at >= wanted;
        for (std::size_t b = 1; b <= wanted && preamble; ++b) {
            preamble = bit_at(capture, at - b) == (b % 2 == 0);
        }
        if (preamble) {
            return at;
        }
    }
    return std::string_view::npos;
}

}  // namespace

GuessFit guess_fit(const GuessedFormat& format, std::string_view capture, bool after_sync)
{
    const std::size_t at = after_sync ? 0 : find_sync(format, capture);
    if (at == std::string_view::npos) {
        return GuessFit::no_sync;
    }
    std::array<std::uint8_t, GUESS_MAX_BODY_BYTES> body{};
    const std::size_t got =
        bytes_from(capture, at + static_cast<std::size_t>(format.sync_bits), body);
    for (std::size_t i = 0; i < got; ++i) {
        body[i] ^= mask_byte(format.whitening, i);
    }
    const auto bytes = static_cast<std::int32_t>(format.check.width / 8);
    std::int32_t end = 0;
    switch (format.length) {
        case GuessLength::byte:
            end = got > 0 ? 1 + body[0] : -1;
            break;
        case GuessLength::byte_check:
            end = got > 0 ? 1 + body[0] - bytes : -1;
            break;
        case GuessLength::fixed:
            end = format.fixed_bytes;
            break;
    }
    if (end <= format.check_from || end + bytes > static_cast<std::int32_t>(got)) {
        return GuessFit::no_frame;
    }
    const std::span<const std::uint8_t> all(body);
    const auto from = static_cast<std::size_t>(format.check_from);
    const auto stop = static_cast<std::size_t>(end);
    const std::uint32_t stored =
        read_check(all.subspan(stop, static_cast<std::size_t>(bytes)), format.check_low_first);
    return crc_model_compute(format.check, all.subspan(from, stop - from)) == stored
               ? GuessFit::valid
               : GuessFit::bad_check;
}

bool guess_explains(const GuessedFormat& format, std::string_view capture, bool after_sync)
{
    return guess_fit(format, capture, after_sync) == GuessFit::valid;
}

}  // namespace radioframe
