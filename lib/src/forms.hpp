// forms.hpp -- the plain and the fast forms of the steps that have both.
//
// Private to the library: its own steps call the form fastpath.hpp chooses,
// the unit tests hold every fast form against the plain one in the same
// binary, and the library benchmark times them side by side. Not installed.
// Each form takes exactly what its step has already checked: sizes here are
// the caller's promise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "radioframe/bittext.hpp"
#include "radioframe/hextext.hpp"

namespace radioframe::forms {

// Bit text into bytes: `groups` whole groups of 8 characters of `text` into
// as many bytes of `bytes`, only '1' a one bit.
// plain: character by character.
void groups_to_bytes_plain(const char* text, std::size_t groups, std::uint8_t* bytes);
// words: 8 characters inside one 64-bit word (str2byte).
void groups_to_bytes_words(const char* text, std::size_t groups, std::uint8_t* bytes);
// sse2: 16 characters a step; defined only where fastpath::sse2 holds.
void groups_to_bytes_sse2(const char* text, std::size_t groups, std::uint8_t* bytes);

// Bytes into bit text: `count` bytes of `bytes` as 8 characters each at
// `text`, the most significant bit first, no terminator.
// plain: a byte's eight characters from a table.
void bytes_to_text_plain(const std::uint8_t* bytes, std::size_t count, char* text);
// sse2: sixteen bytes a step, each spread over eight lanes and compared with
// its bits; defined only where fastpath::sse2 holds.
void bytes_to_text_sse2(const std::uint8_t* bytes, std::size_t count, char* text);

// The count of bit characters at the start of `text` (bit_text_run).
// plain: character by character.
std::size_t bit_run_plain(std::string_view text);
// sse2: sixteen characters a step; defined only where fastpath::sse2 holds.
std::size_t bit_run_sse2(std::string_view text);

// Bit text with blanks and line ends into its bits (read_bit_text), from
// the first min(text.size(), bits.size()) bytes of `text`; `bits` may start
// where `text` does.
// plain: byte by byte.
std::size_t bit_text_plain(std::span<const std::uint8_t> text, std::span<std::uint8_t> bits,
                           BitTextReader& reader);
// sse2: sixteen bytes a step, those with a byte other than a bit byte by
// byte; defined only where fastpath::sse2 holds.
std::size_t bit_text_sse2(std::span<const std::uint8_t> text, std::span<std::uint8_t> bits,
                          BitTextReader& reader);

// The index of the sync pattern's first occurrence in `text`, or npos.
// plain: the pattern compared at every place in turn.
std::size_t first_occurrence_plain(std::string_view text);
// words: the pattern's first 8 characters compared as one 64-bit word.
std::size_t first_occurrence_words(std::string_view text);
// sse2: sixteen places a step; defined only where fastpath::sse2 holds.
std::size_t first_occurrence_sse2(std::string_view text);

// The whole sync search (find_preamble_start_in_bit) in its plain form: the
// match counter run over the text from its start.
std::int32_t sync_search_plain(std::string_view text);

// The frame scanner's ring of bits: bit q is bit 7 - q % 8 of
// ring[q / 8 % ring.size()], and the ring's size is a power of two.
// The alternating bits right before bit p, counted back from p and capped at
// 32 and at p: the run ends in either bit.
// plain: bit by bit.
std::int32_t alternating_run_plain(std::span<const std::uint8_t> ring, std::uint64_t p);
// word: the 32 bits before p in one word, compared with themselves a bit on.
std::int32_t alternating_run_word(std::span<const std::uint8_t> ring, std::uint64_t p);
// The `count` bytes of bits from bit q on into `into`, the first bit the most
// significant.
// plain: a byte at a time, each from the two bytes it spans.
void ring_bytes_plain(std::span<const std::uint8_t> ring, std::uint64_t q, std::size_t count,
                      std::uint8_t* into);
// words: eight bytes a step, shifted inside one 64-bit word where the ring's
// bytes lie contiguous.
void ring_bytes_words(std::span<const std::uint8_t> ring, std::uint64_t q, std::size_t count,
                      std::uint8_t* into);

// The check sequence of `data`.
// plain: the register shifted bit by bit.
std::uint16_t crc_plain(std::span<const std::uint8_t> data);
// algebra: sixteen bits a step by the polynomial's algebra, without a table.
std::uint16_t crc_algebra(std::span<const std::uint8_t> data);
// table: eight bits a step through a table of 256 entries.
std::uint16_t crc_table(std::span<const std::uint8_t> data);
// pairs: sixteen bits a step through two tables of 256 entries.
std::uint16_t crc_pairs(std::span<const std::uint8_t> data);

// The bits of the hex digits of `text` (blanks skipped) written into `bits`
// until `limit` bits are written or the text ends: the count, or an error
// for a character that is neither.
// plain: one bit character at a time.
ParsedBits hex_digits_plain(std::string_view text, std::size_t limit, std::span<char> bits);
// table: a digit's four characters at once from a table.
ParsedBits hex_digits_table(std::string_view text, std::size_t limit, std::span<char> bits);

}  // namespace radioframe::forms
