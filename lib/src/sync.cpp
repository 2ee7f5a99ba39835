#include "radioframe/sync.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "fastpath.hpp"
#include "forms.hpp"

#if RADIOFRAME_FAST_SSE2
#include <emmintrin.h>
#endif

namespace radioframe {
namespace {

constexpr std::size_t SYNC_END_OFFSET = PREAMBLE_LENGTH + SYNC_PATTERN.size() - 1;

// The character each count of matched characters expects next, as an
// unsigned value, and behind the whole pattern one that no character equals.
constexpr std::array<int, SYNC_PATTERN.size() + 1> EXPECTED = []() {
    std::array<int, SYNC_PATTERN.size() + 1> expected{};
    for (std::size_t i = 0; i < SYNC_PATTERN.size(); ++i) {
        expected[i] = static_cast<unsigned char>(SYNC_PATTERN[i]);
    }
    expected[SYNC_PATTERN.size()] = -1;
    return expected;
}();

// Texts behind which the counter stands at 0 whatever came before: no prefix
// of the pattern ends in them, and no full match either. (The pattern holds
// neither text and starts with "111".)
constexpr std::array<std::string_view, 2> RESETS = {"000", "101010"};

// The last index r <= end behind one of RESETS, or 0: the scan from r with
// the counter at 0 sees exactly what the scan from the text's start sees.
std::size_t known_reset(std::string_view text, std::size_t end)
{
    for (std::size_t r = end; r > 0; --r) {
        const auto ends_here = [text, r](std::string_view reset) {
            return r >= reset.size() && text.substr(r - reset.size(), reset.size()) == reset;
        };
        if (std::any_of(RESETS.begin(), RESETS.end(), ends_here)) {
            return r;
        }
    }
    return 0;
}

// The match counter from `from` on, where it stands at `matched`: the first
// accepted occurrence's preamble start, or -1.
std::int64_t run_counter(std::string_view text, std::size_t from, std::size_t matched)
{
    for (std::size_t i = from; i < text.size(); ++i) {
        // A complete match that came too early stands at the pattern's end,
        // where nothing matches: the next character is a forced mismatch.
        if (static_cast<unsigned char>(text[i]) == EXPECTED[matched]) {
            ++matched;
            if (matched == SYNC_PATTERN.size() && i >= SYNC_END_OFFSET) {
                return static_cast<std::int64_t>(i - SYNC_END_OFFSET);
            }
        } else {
            // No backing up: this character is not tried against the pattern's start.
            matched = 0;
        }
    }
    return -1;
}

// A position as find_preamble_start_in_bit returns it: -1 beyond 32 bits.
std::int32_t in_32_bits(std::int64_t at)
{
    return at <= INT32_MAX ? static_cast<std::int32_t>(at) : -1;
}

}  // namespace

std::size_t forms::first_occurrence_plain(std::string_view text)
{
    for (std::size_t i = 0; i + SYNC_PATTERN.size() <= text.size(); ++i) {
        if (text.substr(i, SYNC_PATTERN.size()) == SYNC_PATTERN) {
            return i;
        }
    }
    return std::string_view::npos;
}

// The first 8 characters are compared at once as a word, both sides loaded
// the same way, so the byte order does not matter.
std::size_t forms::first_occurrence_words(std::string_view text)
{
    std::uint64_t head = 0;
    std::memcpy(&head, SYNC_PATTERN.data(), sizeof head);
    for (std::size_t i = 0; i + SYNC_PATTERN.size() <= text.size(); ++i) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + i, sizeof word);
        if (word == head && text.substr(i, SYNC_PATTERN.size()) == SYNC_PATTERN) {
            return i;
        }
    }
    return std::string_view::npos;
}

#if RADIOFRAME_FAST_SSE2
// Sixteen places at a time: the bit of place i + k in `starts` is set when
// the pattern's first 8 characters stand there; each is then checked in
// full. The loads reach at most 8 + 15 characters past i, which the
// pattern's length keeps inside the text. The last places go one by one.
std::size_t forms::first_occurrence_sse2(std::string_view text)
{
    static_assert(SYNC_PATTERN.size() >= 8 + 15);
    std::size_t i = 0;
    for (; i + 16 + SYNC_PATTERN.size() <= text.size() + 1; i += 16) {
        __m128i all = _mm_set1_epi8(-1);
        for (std::size_t k = 0; k < 8; ++k) {
            const __m128i chars =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i + k));
            all = _mm_and_si128(all, _mm_cmpeq_epi8(chars, _mm_set1_epi8(SYNC_PATTERN[k])));
        }
        for (auto starts = static_cast<unsigned>(_mm_movemask_epi8(all)); starts != 0;
             starts &= starts - 1) {
            const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(starts));
            if (text.substr(at, SYNC_PATTERN.size()) == SYNC_PATTERN) {
                return at;
            }
        }
    }
    const std::size_t rest = first_occurrence_words(text.substr(i));
    return rest == std::string_view::npos ? rest : i + rest;
}
#endif

std::int32_t forms::sync_search_plain(std::string_view text)
{
    return in_32_bits(run_counter(text, 0, 0));
}

std::int32_t find_preamble_start_in_bit(std::string_view text)
{
    return in_32_bits(find_preamble_start(text));
}

std::int64_t find_preamble_start(std::string_view text)
{
    // Every accepted occurrence is an occurrence, so none lies before the
    // first one. The counter is run only from the last point in front of it
    // where it is known to be 0 (in a capture, just behind the preamble).
    std::size_t first = 0;
    if constexpr (fastpath::sse2) {
        first = forms::first_occurrence_sse2(text);
    } else {
        first = forms::first_occurrence_words(text);
    }
    if (first == std::string_view::npos) {
        return -1;
    }
    std::size_t i = known_reset(text, first);
    std::size_t matched = 0;
    for (; i < first; ++i) {
        matched = static_cast<unsigned char>(text[i]) == EXPECTED[matched] ? matched + 1 : 0;
    }
    // Met at 0, the pattern is counted through to its end: accepted when
    // the preamble fits in front of it.
    if (matched == 0 && first >= static_cast<std::size_t>(PREAMBLE_LENGTH)) {
        return static_cast<std::int64_t>(first) - PREAMBLE_LENGTH;
    }
    // Otherwise the counter goes on as it stands.
    return run_counter(text, i, matched);
}

std::int64_t frame_search_start(std::string_view text)
{
    // How far in front of a frame a point is looked for where the search
    // stands at its start.
    constexpr std::size_t RESET_WINDOW = 1 << 20;
    if (text.size() <= static_cast<std::size_t>(INT32_MAX)) {
        return 0;
    }
    const std::int64_t start = find_preamble_start(text);
    if (start < 0) {
        return -1;
    }
    // Behind "000" or "101010" the search has matched nothing, whatever
    // came before; one stands close in front of almost every frame. Without
    // one, the preamble's start is taken.
    const auto at = static_cast<std::size_t>(start);
    const std::size_t from = at - std::min<std::size_t>(at, RESET_WINDOW);
    const std::string_view window = text.substr(from, at - from);
    std::size_t cut = 0;
    for (const std::string_view reset : {std::string_view("000"), std::string_view("101010")}) {
        const std::size_t found = window.rfind(reset);
        if (found != std::string_view::npos) {
            cut = std::max(cut, from + found + reset.size());
        }
    }
    return static_cast<std::int64_t>(cut > 0 ? cut : at);
}

}  // namespace radioframe
