// scanner_parts.hpp -- the frame scanner's three parts, as its sources share them.
//
// Private to the library. The scanner is one idea a source:
//   - scanner_ring.cpp, the input ring: the piece's units written into the
//     ring as bits, and the ring's bits read back (bytes at any bit, the
//     preamble's alternating run);
//   - scanner_counts.cpp, the window counts: the bits of every window of the
//     sync word's length that differ from it, the bytes passed over whose
//     windows cannot qualify, and a format's tables (scan_format_make);
//   - scanner.cpp, the state machine: searching, grouping the sync words
//     that overlap, gathering a frame and reporting it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "radioframe/scanner.hpp"

namespace radioframe::scanner_parts {

enum Stage : std::uint8_t {
    searching,  // looking for a sync word
    grouping,   // one found: looking on for a better one that overlaps it
    gathering,  // one chosen: waiting for the frame's bits
    finished,   // the input is over and every frame was reported
};

// ---------------------------------------------------------------------------
// The input ring (scanner_ring.cpp)

inline std::uint8_t ring_byte(const FrameScanner& s, std::uint64_t t)
{
    return s.ring[t % SCAN_RING_BYTES];
}

inline std::size_t units_left(const FrameScanner& s) { return s.piece_size - s.piece_at; }

// The 8 bits from bit q on, the first the most significant.
std::uint8_t byte_at(const FrameScanner& s, std::uint64_t q);

// The `count` bytes of bits from bit q on into `into`.
void bytes_at(const FrameScanner& s, std::uint64_t q, std::size_t count, std::uint8_t* into);

// The alternating bits right before bit p, counted back from p and capped
// at 32 and at the bits that exist.
std::int32_t preamble_run(const FrameScanner& s, std::uint64_t p);

// Writes up to `wanted` bits of the piece (whole units) into the ring, as far
// as the bits still needed leave room.
void fill(FrameScanner& s, std::uint64_t wanted);

// ---------------------------------------------------------------------------
// The window counts (scanner_counts.cpp)

// The windows ending in byte t whose counts are within the limit: `hits` has
// 0x80 in byte e for the window ending at bit e, and `counts` holds in byte e
// that window's differing bits.
struct Hits {
    std::uint64_t t = 0;
    std::uint64_t counts = 0;
    std::uint64_t hits = 0;
};

// The counts of the windows ending in the bytes from s.search_byte on, from
// the bytes before it.
void recount(FrameScanner& s);

// Counts the windows of byte after byte from s.search_byte on, below `end`,
// and stops behind the first byte that has a hit.
Hits count_windows(FrameScanner& s, std::uint64_t end);

// The search's next step over the bytes below `whole`: in the fast form,
// it passes over those whose windows cannot hold a sync word and counts the
// windows of the byte it reaches; in the plain form it counts the windows
// of the bytes below `end`. Stops behind the first byte with a hit.
Hits next_hits(FrameScanner& s, std::uint64_t whole, std::uint64_t end);

}  // namespace radioframe::scanner_parts
