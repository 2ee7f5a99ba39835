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
    // Bits from the end of the preamble to the first byte behind the sync
    // word (the sync word's bits but those taken from the preamble).
    std::int32_t body_at = 0;
};

// Whether a ranks before b: more captures explained, a length byte before
// a fixed length, a catalogue model, the wider check, init settled, the
// length byte first, the check before whitening, simpler check values,
// the longer sync word, the coverage from the earlier byte, high byte
// first.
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
    // A model of the catalogue is what devices use; few frames let
    // others of every width hold by chance.
    const bool x_named = x.check_name != nullptr;
    if (x_named != (y.check_name != nullptr)) {
        return x_named;
    }
    // Where a frame's bytes hold both, a narrower check whose polynomial
    // divides the wider one's holds wherever the wider holds.
    if (x.check.width != y.check.width) {
        return x.check.width > y.check.width;
    }
    if (x.init_settled != y.init_settled) {
        return x.init_settled;
    }
    // The length byte first behind the sync word (rather than constant
    // bytes of the sync word in front of it), the check before whitening.
    if (x.length_at != y.length_at) {
        return x.length_at < y.length_at;
    }
    if (x.check_over_air != y.check_over_air) {
        return !x.check_over_air;
    }
    if (a.score != b.score) {
        return a.score > b.score;
    }
    if (x.sync_bits != y.sync_bits) {
        return x.sync_bits > y.sync_bits;
    }
    if (x.check_from != y.check_from) {
        return x.check_from < y.check_from;
    }
    return !x.check_low_first && y.check_low_first;  // high byte first
}

// Whether `narrow` only restates `wide`: the same frames, cut the same
// way, behind a sync word shorter by whole bytes (a constant prefix moved
// out of the sync word into the frame and the coverage), with the same
// check or a narrower one ending where the wide one ends (which holds
// wherever the wide one holds, its polynomial a factor of the wide one's).
bool implied_by(const Candidate& narrow_candidate, const Candidate& wide_candidate)
{
    const GuessedFormat& narrow = narrow_candidate.format;
    const GuessedFormat& wide = wide_candidate.format;
    const std::int32_t narrow_bytes = narrow.check.width / 8;
    const std::int32_t wide_bytes = wide.check.width / 8;
    const std::int32_t shift = wide_candidate.body_at - narrow_candidate.body_at;
    if (narrow.whitening != wide.whitening || narrow.length != wide.length ||
        narrow.check_over_air != wide.check_over_air || shift < 0 || shift % 8 != 0 ||
        narrow_bytes > wide_bytes) {
        return false;
    }
    if (narrow_bytes == wide_bytes && (shift == 0 || narrow.check.poly != wide.check.poly ||
                                       narrow.check.reflected != wide.check.reflected ||
                                       narrow.check_low_first != wide.check_low_first)) {
        return false;
    }
    switch (narrow.length) {
        case GuessLength::byte:
            return narrow_bytes == wide_bytes && narrow.length_at == wide.length_at + shift / 8;
        case GuessLength::byte_check:
            return narrow.length_at == wide.length_at + shift / 8;
        default:
            return shift + 8 * (wide.fixed_bytes + wide_bytes) ==
                   8 * (narrow.fixed_bytes + narrow_bytes);
    }
}

// Whether `other` says nothing beyond `first`: implied by it, or the same
// frames as it behind a sync word longer by whole bytes, with a check as
// wide (where the first is a catalogue model behind the shorter one).
bool restates(const Candidate& other, const Candidate& first)
{
    return implied_by(other, first) ||
           (other.format.check.width == first.format.check.width && implied_by(first, other));
}

// Whether b tells nothing a already says: the same format but for the
// coverage's start and the check values, which a constant prefix trades
// for each other.
bool same_shape(const GuessedFormat& a, const GuessedFormat& b)
{
    return a.sync == b.sync && a.sync_bits == b.sync_bits && a.whitening == b.whitening &&
           a.length == b.length && a.fixed_bytes == b.fixed_bytes && a.length_at == b.length_at &&
           a.check_over_air == b.check_over_air && a.check.width == b.check.width &&
           a.check.poly == b.check.poly && a.check.reflected == b.check.reflected &&
           a.check_low_first == b.check_low_first;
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
        // Full: the one that ranks last makes room for one before it.
        kept.more = true;
        Candidate* const last = std::max_element(kept.list.begin(), kept.list.end(), ranks_before);
        if (ranks_before(c, *last)) {
            *last = c;
        }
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
    std::int32_t body_at = 0;  // the sync word's bits behind the preamble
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
    const bool air = base.check_over_air;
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
                    const std::span<const std::uint8_t> all(air ? ws.raw[w] : ws.body[w]);
                    frames[n].data = all.subspan(start, end - start);
                    frames[n].reversed =
                        std::span<const std::uint8_t>(air ? ws.raw_reversed[w] : ws.reversed[w])
                            .subspan(start, end - start);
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
                    c.body_at = body.body_at;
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

// Reads the bytes behind the sync word as received.
void read_bodies(const Body& body, GuessWorkspace& ws, std::span<const std::string_view> captures,
                 const std::array<std::size_t, GUESS_MAX_CAPTURES>& capture_of)
{
    for (std::size_t k = 0; k < body.captures; ++k) {
        const std::size_t w = body.index[k];
        const std::size_t got =
            bytes_from(captures[capture_of[w]], ws.body_start[w], std::span(ws.raw[w]));
        ws.available[w] = static_cast<std::uint32_t>(got);
        for (std::size_t i = 0; i < got; ++i) {
            ws.raw_reversed[w][i] = guess_detail::reverse_byte(ws.raw[w][i]);
        }
    }
}

// De-whitens the bodies behind the sync word for `whitening`.
void dewhiten(const Body& body, GuessWorkspace& ws, GuessWhitening whitening)
{
    for (std::size_t k = 0; k < body.captures; ++k) {
        const std::size_t w = body.index[k];
        for (std::size_t i = 0; i < ws.available[w]; ++i) {
            ws.body[w][i] = static_cast<std::uint8_t>(ws.raw[w][i] ^ mask_byte(whitening, i));
            ws.reversed[w][i] = guess_detail::reverse_byte(ws.body[w][i]);
        }
    }
}

// Whether the first format kept explains every capture behind `body`'s
// sync word on enough bits: a length byte further back than its or a check
// over the whitened bytes where its is not are then not searched, of any
// width. Only chance, on well over 64 bits, would make one of those explain
// every frame as well; a wider check at the same place still is searched.
bool settled(const Kept& kept, const Body& body)
{
    return kept.count > 0 && kept.list[0].format.explained >= body.captures &&
           strong(kept.list[0].format);
}

// The frames a length byte `length_at` bytes behind the sync word cuts
// out, under `rule`, with a check of `bytes`; false when no two of them
// have one length, which the polynomial needs.
bool length_byte_extent(const Body& body, const GuessWorkspace& ws, GuessLength rule,
                        std::int32_t length_at, unsigned bytes, Extent& extent)
{
    std::array<std::int32_t, 256> per_length{};
    bool pair = false;
    for (std::size_t k = 0; k < body.captures; ++k) {
        const std::size_t w = body.index[k];
        extent.end[k] = -1;
        if (static_cast<std::int32_t>(ws.available[w]) <= length_at) {
            continue;
        }
        const std::int32_t length = ws.body[w][length_at];
        const std::int32_t end = length_at + 1 + length -
                                 (rule == GuessLength::byte ? 0 : static_cast<std::int32_t>(bytes));
        if (end >= length_at + 1 &&
            end + static_cast<std::int32_t>(bytes) <= static_cast<std::int32_t>(ws.available[w])) {
            extent.end[k] = end;
            pair = pair || per_length[static_cast<std::size_t>(length)] > 0;
            ++per_length[static_cast<std::size_t>(length)];
        }
    }
    return pair;
}

// Every check form of `bytes` behind a length byte, under both rules and
// at each place the length byte may stand.
void search_length_byte(const Body& body, GuessWorkspace& ws, unsigned bytes, GuessedFormat base,
                        bool thorough, Kept& kept, bool& any_pair)
{
    for (std::int32_t length_at = 0; length_at <= GUESS_MAX_LENGTH_AT; ++length_at) {
        // Not behind a check with the length byte further forward that
        // explains every frame.
        if (length_at > 0 && settled(kept, body) && kept.list[0].format.length_at < length_at) {
            return;
        }
        for (const GuessLength rule : {GuessLength::byte, GuessLength::byte_check}) {
            Extent extent;
            if (!length_byte_extent(body, ws, rule, length_at, bytes, extent)) {
                continue;
            }
            any_pair = true;
            base.length = rule;
            base.length_at = length_at;
            base.fixed_bytes = 0;
            search_checks(body, ws, extent, bytes, base, kept, thorough);
        }
    }
}

// Every check form of `bytes` over frames of each fixed length the
// shortest capture holds.
void search_fixed(const Body& body, GuessWorkspace& ws, unsigned bytes, GuessedFormat base,
                  bool thorough, Kept& kept, bool& any_pair)
{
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
        base.length_at = 0;
        base.fixed_bytes = static_cast<std::int32_t>(payload);
        search_checks(body, ws, extent, bytes, base, kept, thorough);
    }
}

void search_body(const Body& body, GuessWorkspace& ws, std::span<const std::string_view> captures,
                 const std::array<std::size_t, GUESS_MAX_CAPTURES>& capture_of, bool fixed,
                 bool thorough, Kept& kept, bool& any_pair)
{
    constexpr std::array<GuessWhitening, 3> WHITENINGS = {GuessWhitening::none, GuessWhitening::pn9,
                                                          GuessWhitening::pn9_ccitt};
    read_bodies(body, ws, captures, capture_of);
    for (const GuessWhitening whitening : WHITENINGS) {
        dewhiten(body, ws, whitening);
        GuessedFormat base;
        base.sync = body.sync;
        base.sync_bits = body.sync_bits;
        base.preamble_bits = body.preamble_bits;
        base.whitening = whitening;
        // Over the whitened bytes only where there is a whitening, and
        // frames of several lengths: over frames of one length the masks of
        // the bytes and of the check are constants that init and the final
        // XOR take up either way. Nor with every divisor of one pair, which
        // would double the cost of a few captures: a check over the
        // whitened bytes needs two pairs of frames of one length each.
        const int airs = whitening == GuessWhitening::none || fixed || thorough ? 1 : 2;
        for (int air = 0; air < airs; ++air) {
            base.check_over_air = air != 0;
            for (unsigned bytes = 1; bytes <= 4; ++bytes) {
                // Not behind a check before whitening that explains every
                // frame; behind one over the whitened bytes, which the other
                // PN9 order may explain too.
                if (air != 0 && settled(kept, body) && !kept.list[0].format.check_over_air) {
                    continue;
                }
                if (fixed) {
                    search_fixed(body, ws, bytes, base, thorough, kept, any_pair);
                } else {
                    search_length_byte(body, ws, bytes, base, thorough, kept, any_pair);
                }
            }
        }
    }
}

// Where each capture's sync word would start, and how far the captures
// agree from there with the first one that has a preamble.
struct Located {
    std::array<std::size_t, GUESS_MAX_CAPTURES> capture_of{};  // the capture of each used
    std::size_t used = 0;
    std::array<std::size_t, GUESS_MAX_CAPTURES> sync_at{};
    std::array<std::size_t, GUESS_MAX_CAPTURES> preamble_bits{};
    std::array<std::size_t, GUESS_MAX_CAPTURES> agree{};
    std::size_t common = 0;  // the sync word's bits that most of them share
};

bool locate(std::span<const std::string_view> captures, bool after_sync, Located& at)
{
    for (std::size_t i = 0; i < captures.size() && at.used < GUESS_MAX_CAPTURES; ++i) {
        if (after_sync) {
            at.capture_of[at.used] = i;
            at.sync_at[at.used++] = 0;
            continue;
        }
        const Preamble preamble = find_preamble(captures[i]);
        if (preamble.found) {
            at.capture_of[at.used] = i;
            at.preamble_bits[at.used] = preamble.sync - preamble.start;
            at.sync_at[at.used++] = preamble.sync;
        }
    }
    if (after_sync) {
        return true;
    }
    if (at.used < 2) {
        return false;
    }
    const std::string_view first = captures[at.capture_of[0]];
    for (std::size_t k = 0; k < at.used; ++k) {
        const std::string_view c = captures[at.capture_of[k]];
        std::size_t n = 0;
        while (n < static_cast<std::size_t>(GUESS_MAX_SYNC_BITS) && at.sync_at[k] + n < c.size() &&
               at.sync_at[0] + n < first.size() &&
               bit_at(c, at.sync_at[k] + n) == bit_at(first, at.sync_at[0] + n)) {
            ++n;
        }
        at.agree[k] = n;
    }
    // What more than half of them share; the others lack the sync word.
    std::array<std::size_t, GUESS_MAX_CAPTURES> sorted = at.agree;
    std::sort(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(at.used),
              std::greater<>());
    at.common = at.used == 2 ? std::min(at.agree[0], at.agree[1]) : sorted[(at.used - 1) / 2];
    return at.common != 0;
}

// The captures behind a sync word of `sync_bits` of the shared bits; a
// sync word shorter than 8 bits takes preamble bits in front.
Body body_behind(std::span<const std::string_view> captures, bool after_sync, const Located& at,
                 std::size_t sync_bits, GuessWorkspace& ws)
{
    Body body;
    const std::size_t front =
        !after_sync && sync_bits < static_cast<std::size_t>(GUESS_MIN_SYNC_BITS)
            ? static_cast<std::size_t>(GUESS_MIN_SYNC_BITS) - sync_bits
            : 0;
    std::size_t fewest_preamble = SIZE_MAX;
    for (std::size_t k = 0; k < at.used; ++k) {
        if (!after_sync &&
            (at.agree[k] < sync_bits || at.preamble_bits[k] < front + 1 || at.sync_at[k] < front)) {
            continue;
        }
        ws.body_start[k] = static_cast<std::uint32_t>(at.sync_at[k] + sync_bits);
        body.index[body.captures++] = k;
        if (!after_sync) {
            fewest_preamble = std::min(fewest_preamble, at.preamble_bits[k] - front);
        }
    }
    body.body_at = static_cast<std::int32_t>(sync_bits);
    if (after_sync || body.captures < 2) {
        return body;
    }
    const std::string_view first = captures[at.capture_of[body.index[0]]];
    const std::size_t from = at.sync_at[body.index[0]] - front;
    for (std::size_t b = 0; b < sync_bits + front; ++b) {
        body.sync = (body.sync << 1) | (bit_at(first, from + b) ? 1U : 0U);
    }
    body.sync_bits = static_cast<std::int32_t>(sync_bits + front);
    body.preamble_bits = static_cast<std::int32_t>(fewest_preamble);
    return body;
}

// The search's passes: a length byte first, with the polynomials that
// several pairs of frames narrow down, then, where that explains not every
// frame or on too few bits, with every divisor of one pair; then a fixed
// length. With a fixed length every capture is a frame of one length, so
// two pairs narrow the polynomial down whenever there are three captures:
// one pair alone is not tried divisor by divisor. Returns the most
// captures behind one sync word.
std::uint32_t search_passes(std::span<const std::string_view> captures, bool after_sync,
                            const Located& at, GuessWorkspace& ws, Kept& kept, bool& any_pair)
{
    std::uint32_t best_with_sync = 0;
    for (int pass = 0; pass < 3; ++pass) {
        const bool fixed = pass == 2;
        const bool thorough = pass == 1;
        const GuessedFormat& best = kept.list[0].format;
        const bool all = kept.count > 0 && best.explained == at.used;
        if (kept.count > 0 && (strong(best) || (all && fixed))) {
            break;  // nothing later would rank before it
        }
        // Each end of the sync word the shared bits allow, the longest
        // first: with a length byte, the captures part within their first
        // byte behind the sync word, unless most of them share it.
        const std::size_t ends =
            after_sync ? 1 : std::min(at.common, fixed ? FIXED_RULE_CUTS : BYTE_RULE_CUTS);
        for (std::size_t cut = 0; cut < ends; ++cut) {
            const Body body = body_behind(captures, after_sync, at, at.common - cut, ws);
            if (body.captures < 2) {
                continue;
            }
            best_with_sync = std::max(best_with_sync, static_cast<std::uint32_t>(body.captures));
            search_body(body, ws, captures, at.capture_of, fixed, thorough, kept, any_pair);
        }
    }
    return best_with_sync;
}

// The formats kept, each held to every capture as a reader finds its sync
// word (the first place behind a preamble, which may differ from where the
// search put it), ranked, those the first implies left out.
void rank_kept(Kept& kept, std::span<const std::string_view> captures, bool after_sync,
               GuessResult& result)
{
    std::sort(kept.list.begin(), kept.list.begin() + static_cast<std::ptrdiff_t>(kept.count),
              ranks_before);
    result.more = kept.more;
    for (std::size_t i = 0; i < kept.count; ++i) {
        GuessedFormat& f = kept.list[i].format;
        f.explained = 0;
        for (const std::string_view capture : captures) {
            f.explained += guess_explains(f, capture, after_sync) ? 1U : 0U;
        }
    }
    std::stable_sort(kept.list.begin(), kept.list.begin() + static_cast<std::ptrdiff_t>(kept.count),
                     ranks_before);
    result.count = 0;
    for (std::size_t i = 0; i < kept.count; ++i) {
        if (i > 0 && (kept.list[i].format.explained < kept.list[0].format.explained ||
                      restates(kept.list[i], kept.list[0]))) {
            continue;
        }
        if (result.count == GUESS_MAX_FORMATS) {
            result.more = true;
            break;
        }
        result.formats[result.count++] = kept.list[i].format;
    }
}

// Whether `f` makes the default format's own frames.
bool default_frames(const GuessedFormat& f)
{
    return f.whitening == GuessWhitening::pn9 && f.sync_bits == 32 && f.sync == 0xE9CAE9CAU &&
           f.length == GuessLength::byte && f.length_at == 0 && f.check_name != nullptr &&
           f.check == CrcModel{16, 0x8005, 0xFFFF, 0, false} && !f.check_low_first &&
           f.check_from == 0 && !f.check_over_air;
}

// The parts the formats listed answer differently, and whether the first
// holds on enough bits.
std::uint32_t open_parts(const GuessResult& result)
{
    const GuessedFormat& answer = result.formats[0];
    std::uint32_t open = 0;
    // A pair of frames spends one word on the polynomial, init and the
    // final XOR take two: what the frames hold beyond that is the evidence.
    if (answer.explained < 3 ||
        (answer.explained - 3) * answer.check.width < GUESS_MIN_EVIDENCE_BITS) {
        open |= GUESS_OPEN_EVIDENCE;
    }
    for (std::size_t i = 0; i < result.count; ++i) {
        const GuessedFormat& f = result.formats[i];
        const auto differ = [&](bool different, std::uint32_t bit) {
            open |= i > 0 && different ? bit : 0U;
        };
        open |= f.init_settled ? 0U : GUESS_OPEN_INIT;
        differ(f.check.poly != answer.check.poly, GUESS_OPEN_POLY);
        differ(f.whitening != answer.whitening, GUESS_OPEN_WHITENING);
        differ(f.length != answer.length || f.fixed_bytes != answer.fixed_bytes ||
                   f.length_at != answer.length_at,
               GUESS_OPEN_LENGTH);
        differ(f.check.width != answer.check.width || f.check.reflected != answer.check.reflected ||
                   f.check_low_first != answer.check_low_first ||
                   f.check_over_air != answer.check_over_air,
               GUESS_OPEN_CHECK_FORM);
        differ(f.sync_bits != answer.sync_bits || f.sync != answer.sync, GUESS_OPEN_SYNC);
    }
    return open;
}

}  // namespace

GuessResult guess_format(std::span<const std::string_view> captures, const GuessSettings& settings,
                         GuessWorkspace& workspace)
{
    GuessResult result;
    result.captures = static_cast<std::uint32_t>(captures.size());
    if (captures.size() < 2) {
        result.status = captures.empty() ? GuessStatus::no_captures : GuessStatus::single_frame;
        return result;
    }
    Located at;
    if (!locate(captures, settings.after_sync, at)) {
        result.status = GuessStatus::no_sync;
        return result;
    }
    Kept kept;
    bool any_pair = false;
    const std::uint32_t best_with_sync =
        search_passes(captures, settings.after_sync, at, workspace, kept, any_pair);
    result.with_sync = settings.after_sync ? result.captures : best_with_sync;
    if (kept.count == 0) {
        result.status = any_pair ? GuessStatus::no_check : GuessStatus::no_pair;
        return result;
    }
    result.status = GuessStatus::found;
    rank_kept(kept, captures, settings.after_sync, result);
    // Where the first format stands with every capture, those past the
    // search's own included.
    GuessedFormat& answer = result.formats[0];
    if (default_frames(answer)) {
        answer.scrambler = GuessScrambler::chain;
    }
    answer.explained = 0;
    result.with_sync = 0;
    for (const std::string_view capture : captures) {
        const GuessFit fit = guess_fit(answer, capture, settings.after_sync);
        result.with_sync += fit != GuessFit::no_sync ? 1U : 0U;
        result.fitting += fit == GuessFit::bad_check || fit == GuessFit::valid ? 1U : 0U;
        answer.explained += fit == GuessFit::valid ? 1U : 0U;
    }
    result.open = open_parts(result);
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
    std::array<std::uint8_t, GUESS_MAX_BODY_BYTES> raw{};
    const std::size_t got =
        bytes_from(capture, at + static_cast<std::size_t>(format.sync_bits), raw);
    std::array<std::uint8_t, GUESS_MAX_BODY_BYTES> body{};
    for (std::size_t i = 0; i < got; ++i) {
        body[i] = static_cast<std::uint8_t>(raw[i] ^ mask_byte(format.whitening, i));
    }
    const auto bytes = static_cast<std::int32_t>(format.check.width / 8);
    const std::int32_t front = format.length_at + 1;
    const bool has_length = got > static_cast<std::size_t>(format.length_at);
    const std::int32_t length = has_length ? body[static_cast<std::size_t>(format.length_at)] : 0;
    std::int32_t end = 0;
    switch (format.length) {
        case GuessLength::byte:
            end = has_length ? front + length : -1;
            break;
        case GuessLength::byte_check:
            end = has_length && length >= bytes ? front + length - bytes : -1;
            break;
        case GuessLength::fixed:
            end = format.fixed_bytes;
            break;
    }
    if (end <= format.check_from || end + bytes > static_cast<std::int32_t>(got)) {
        return GuessFit::no_frame;
    }
    const std::span<const std::uint8_t> covered(format.check_over_air ? raw : body);
    const std::span<const std::uint8_t> stored_at(format.check_over_air ? raw : body);
    const auto from = static_cast<std::size_t>(format.check_from);
    const auto stop = static_cast<std::size_t>(end);
    const std::uint32_t stored = read_check(
        stored_at.subspan(stop, static_cast<std::size_t>(bytes)), format.check_low_first);
    return crc_model_compute(format.check, covered.subspan(from, stop - from)) == stored
               ? GuessFit::valid
               : GuessFit::bad_check;
}

bool guess_explains(const GuessedFormat& format, std::string_view capture, bool after_sync)
{
    return guess_fit(format, capture, after_sync) == GuessFit::valid;
}

FrameFormat guess_frame_format(const GuessedFormat& f)
{
    FrameFormat format;
    const int bytes = std::clamp(f.preamble_bits / 8, 1, 8);
    format.preamble = {static_cast<std::uint8_t>(8 * bytes),
                       0xAAAAAAAAAAAAAAAAULL >> (64 - 8 * bytes)};
    format.sync = {static_cast<std::uint8_t>(f.sync_bits), f.sync};
    switch (f.length) {
        case GuessLength::byte:
            format.length = LengthRule::byte;
            break;
        case GuessLength::byte_check:
            format.length = LengthRule::byte_and_check;
            break;
        default:
            format.length = LengthRule::fixed;
            format.fixed_bytes = static_cast<std::uint16_t>(f.fixed_bytes);
            break;
    }
    format.length_at = static_cast<std::uint8_t>(f.length_at);
    format.whitening = f.whitening == GuessWhitening::pn9         ? Whitening::pn9
                       : f.whitening == GuessWhitening::pn9_ccitt ? Whitening::pn9_ccitt
                                                                  : Whitening::none;
    format.has_check = true;
    format.check = f.check;
    format.check_order = f.check_low_first ? CheckOrder::low_first : CheckOrder::high_first;
    format.check_from = static_cast<std::uint8_t>(f.check_from);
    format.check_over = f.check_over_air ? CheckOver::air : CheckOver::plain;
    format.scrambler = f.scrambler == GuessScrambler::chain ? Scrambler::chain : Scrambler::none;
    return format;
}

}  // namespace radioframe
