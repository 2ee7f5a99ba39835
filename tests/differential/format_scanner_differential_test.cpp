// Differential test of the frame scanner under random frame formats: frames
// built by encode_format_body against a literal reference of the scanner's
// rules.
//
// Each case draws a format (a sync word of 8 to 64 random bits, a random
// CRC of 8 to 32 bits or none, either byte order, any whitening, length
// rule and scrambler) and records of junk and frames built under it, some
// with differing sync bits, short preambles, flipped bits or cut short. The
// reference walks the bits one position at a time and reads each frame
// with check_format_body; the scanner, fed the same bits in random pieces
// as text, unpacked and packed bytes (fast and plain forms), must report
// exactly its frames, in records, after the sync word, in a stream of
// records and under every split of a record in two. Where the junk holds no
// other sync word, the frames found are exactly the frames put in, their
// payloads the bodies built.
// RADIOFRAME_DIFF_SCALE (default 1) scales the number of cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "radioframe/format.hpp"
#include "radioframe/scanner.hpp"
#include "random_cases.hpp"
#include "scan_forms.hpp"

namespace rf = radioframe;

namespace {

using diffcases::case_rng;
using diffcases::chance;
using diffcases::pick;
using diffcases::scaled;
using Bytes = std::vector<std::uint8_t>;

// Each bit is drawn on its own, a one in about half the places, so a sync word can turn up in junk
// by chance. Tests that rely on the planted frames alone have to count the sync words first.
std::string junk(std::mt19937& rng, int length)
{
    std::string text(static_cast<std::size_t>(length), '0');
    for (char& c : text) {
        c = chance(rng, 50) ? '1' : '0';
    }
    return text;
}

void flip(std::string& text, std::size_t at) { text[at] = text[at] == '1' ? '0' : '1'; }

// The most significant of the low `bits` bits comes first, the order in which a frame is sent:
// value 5 in 4 bits gives "0101". `bits` may be 64, as the largest shift is then 63.
std::string bits_of(std::uint64_t value, unsigned bits)
{
    std::string text;
    for (unsigned i = 0; i < bits; ++i) {
        text += ((value >> (bits - 1 - i)) & 1U) != 0 ? '1' : '0';
    }
    return text;
}

std::string bits_of(const Bytes& bytes)
{
    std::string text;
    for (const std::uint8_t byte : bytes) {
        text += bits_of(byte, 8);
    }
    return text;
}

// Packs eight bits to a byte, the first in the top bit, and drops what is left behind the last
// whole byte: 19 bits give 2 bytes. Callers who need every bit must pad to a multiple of 8 first.
Bytes bytes_of(const std::string& bits)
{
    Bytes bytes(bits.size() / 8, 0);
    for (std::size_t i = 0; i < 8 * bytes.size(); ++i) {
        bytes[i / 8] = static_cast<std::uint8_t>(bytes[i / 8] << 1 | (bits[i] == '1' ? 1 : 0));
    }
    return bytes;
}

// ---------------------------------------------------------------------------
// Random formats

std::uint32_t random_bits(std::mt19937& rng, unsigned bits)
{
    const std::uint64_t value = (std::uint64_t{rng()} << 32) | rng();
    // The mask is built in 64 bits, and for 32 bits the cast alone cuts the value, so `bits` may
    // be the full width of the result.
    return static_cast<std::uint32_t>(bits >= 32 ? value
                                                 : value & ((std::uint64_t{1} << bits) - 1));
}

rf::FrameFormat draw_format(std::mt19937& rng)
{
    rf::FrameFormat f;
    // Whole-byte sync words are drawn on purpose in some cases. The rest take any length from the
    // minimum up, so the scanner is also tried with sync words that do not end on a byte.
    const auto sync_bits = static_cast<std::uint8_t>(
        chance(rng, 30) ? 8 * pick(rng, 1, 8) : pick(rng, rf::FORMAT_MIN_SYNC_BITS, 64));
    std::uint64_t sync = (std::uint64_t{rng()} << 32) | rng();
    // A shift by 64 is undefined, so a 64-bit sync word is kept as drawn and only shorter ones are
    // masked.
    if (sync_bits < 64) {
        sync &= (std::uint64_t{1} << sync_bits) - 1;
    }
    f.sync = {sync_bits, sync};
    const auto preamble_bits = static_cast<std::uint8_t>(pick(rng, 0, 40));
    // The shift keeps the top `preamble_bits` bits of the alternating pattern: 4 bits give 1010.
    // With 0 bits the shift would be 64, which is undefined. The maximum makes it 63, and the
    // value of 1 that this leaves is cleared below.
    f.preamble = {preamble_bits, 0xAAAAAAAAAAAAAAAAULL >> (64 - std::max<int>(preamble_bits, 1))};
    if (preamble_bits == 0) {
        f.preamble.value = 0;
    }
    switch (pick(rng, 0, 2)) {
        case 0:
            f.length = rf::LengthRule::byte;
            break;
        case 1:
            f.length = rf::LengthRule::byte_and_check;
            break;
        default:
            f.length = rf::LengthRule::fixed;
            f.fixed_bytes = static_cast<std::uint16_t>(chance(rng, 5) ? 255 : pick(rng, 1, 30));
            break;
    }
    f.whitening = static_cast<rf::Whitening>(pick(rng, 0, 2));
    if (chance(rng, 15)) {
        f.has_check = false;
        f.check = rf::CrcModel{0, 0, 0, 0, false};
    } else {
        const auto width = static_cast<std::uint8_t>(8 * pick(rng, 1, 4));
        f.check = {width, random_bits(rng, width) | 1U, random_bits(rng, width),
                   random_bits(rng, width), chance(rng, 50)};
    }
    f.check_order = chance(rng, 50) ? rf::CheckOrder::high_first : rf::CheckOrder::low_first;
    f.scrambler = chance(rng, 50) ? rf::Scrambler::chain : rf::Scrambler::none;
    // The length byte behind others, the coverage from a later byte, the
    // check over the bytes as sent.
    if (f.length != rf::LengthRule::fixed && f.scrambler == rf::Scrambler::none &&
        chance(rng, 30)) {
        f.length_at = static_cast<std::uint8_t>(pick(rng, 1, rf::FORMAT_MAX_LENGTH_AT));
    }
    // The coverage has to start inside the body. A fixed body of 5 bytes allows a start from 1 to
    // 4, and one of a single byte leaves only 0. With a length byte the start may be up to 8, and
    // draw_body makes the payload long enough for it.
    if (f.has_check && chance(rng, 25)) {
        const int most = f.length == rf::LengthRule::fixed ? std::min(8, f.fixed_bytes - 1) : 8;
        f.check_from = static_cast<std::uint8_t>(most < 1 ? 0 : pick(rng, 1, most));
    }
    if (f.has_check && chance(rng, 25)) {
        f.check_over = rf::CheckOver::air;
    }
    return f;
}

std::string describe(const rf::FrameFormat& format)
{
    std::array<char, rf::FORMAT_TEXT_CAPACITY> text{};
    const std::size_t size = rf::write_format_text(format, text);
    return std::string(text.data(), size);
}

// ---------------------------------------------------------------------------
// The reference: the scanner's rules, position by position.

struct Frame {
    // Index of the first bit of the sync word. It stays 0 for the frame that begins right at the
    // input when the scan starts after the sync word.
    std::uint64_t offset = 0;
    std::int32_t preamble_bits = 0;
    std::int32_t sync_errors = 0;
    // Counts the whole frame when it is complete, but only the whole bytes received when it was
    // cut short.
    std::int32_t bytes = 0;
    // Stays -1 when the input ends before the length byte.
    std::int32_t length_byte = -1;
    // Both check values are empty for a format without a check and for a frame cut short. An empty
    // value differs from a check of 0 in the comparison.
    std::optional<std::uint32_t> check_received;
    std::optional<std::uint32_t> check_computed;
    bool valid = false;
    bool truncated = false;
    Bytes payload;
    Bytes frame;
    bool operator==(const Frame&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Frame& f)
{
    out << "{offset " << f.offset << ", preamble " << f.preamble_bits << ", errors "
        << f.sync_errors << ", bytes " << f.bytes << ", length " << f.length_byte << ", valid "
        << f.valid << ", truncated " << f.truncated << ", frame " << bits_of(f.frame) << "}";
    return out;
}

// Copies the payload and frame bytes into vectors, because scan_pieces reads the next frame into
// the same ScannedFrame while it keeps the earlier results.
Frame plain_of(const rf::ScannedFrame& s)
{
    Frame f{s.offset,
            s.preamble_bits,
            s.sync_errors,
            s.bytes,
            s.length_byte,
            std::nullopt,
            std::nullopt,
            s.valid,
            s.truncated,
            Bytes(s.payload.begin(), s.payload.end()),
            Bytes(s.frame.begin(), s.frame.end())};
    // The check values are taken over only under this flag, so whatever the fields hold otherwise
    // cannot make two equal frames differ.
    if (s.has_check) {
        f.check_received = s.check_received;
        f.check_computed = s.check_computed;
    }
    return f;
}

// Keeps a reference to the compiled format but a copy of the settings. The Case must outlive it,
// and a setting changed after it is built has no effect here. `sync` is the format's sync word as
// text.
struct Reference {
    const rf::CompiledFormat& format;
    rf::ScanSettings settings;
    std::string sync;

    // Needs a whole sync word's worth of bits from `p` on, as there is no bounds check here.
    // Callers go through matches() or qualifies() first, or pass a position already found that
    // way.
    int errors_at(const std::string& bits, std::size_t p) const
    {
        int errors = 0;
        for (std::size_t i = 0; i < sync.size(); ++i) {
            errors += bits[p + i] != sync[i] ? 1 : 0;
        }
        return errors;
    }

    // Counts back from the bit in front of `p` as long as neighbours differ, up to 32. The first
    // bit counts whatever its value: "11010" in front of `p` gives 4, since the two leading ones
    // are equal. At the start of the input the run is 0.
    static int preamble_before(const std::string& bits, std::size_t p)
    {
        int run = 0;
        while (run < 32 && static_cast<std::size_t>(run) < p &&
               (run == 0 || bits[p - 1 - static_cast<std::size_t>(run)] !=
                                bits[p - static_cast<std::size_t>(run)])) {
            ++run;
        }
        return run;
    }

    bool matches(const std::string& bits, std::size_t p) const
    {
        // The length test has to come first: it keeps errors_at from reading past the end.
        return p + sync.size() <= bits.size() && errors_at(bits, p) <= settings.sync_errors;
    }

    bool qualifies(const std::string& bits, std::size_t p) const
    {
        return matches(bits, p) && preamble_before(bits, p) >= settings.preamble_bits;
    }

    // The frame whose bytes behind the sync word start at bit `body`.
    Frame frame_at(const std::string& bits, std::size_t body) const
    {
        Frame frame;
        // Every frame's bytes, and none of what follows that a longest frame would not need.
        const Bytes received = bytes_of(bits.substr(body, 8 * rf::SCAN_MAX_BODY_BYTES));
        const std::size_t check = rf::check_bytes(format.format);
        Bytes plain(rf::SCAN_MAX_BODY_BYTES + 8);
        Bytes work(rf::format_work_capacity(plain.size()));
        rf::CheckedBody checked = rf::check_format_body(format, received, plain, work);
        EXPECT_FALSE(checked.too_small);
        if (!checked.truncated) {
            frame.bytes = static_cast<std::int32_t>(checked.bytes);
            frame.length_byte = checked.length_byte;
            if (check != 0) {
                frame.check_received = checked.check_received;
                frame.check_computed = checked.check_computed;
            }
            frame.valid = checked.valid;
            frame.frame.assign(plain.begin(), plain.begin() + frame.bytes);
            // The payload starts behind the length byte: with the length byte at 2 it starts at 3.
            // The bytes in front of it, and the length byte itself, stay in `frame` only.
            const std::size_t payload_at =
                format.format.length == rf::LengthRule::fixed ? 0 : format.format.length_at + 1U;
            frame.payload.assign(
                plain.begin() + static_cast<std::ptrdiff_t>(payload_at),
                plain.begin() + static_cast<std::ptrdiff_t>(payload_at + checked.payload_bytes));
            return frame;
        }
        // Cut short: the bytes received, made plain as the whole frame with
        // de-whitened zeros for the bytes missing.
        frame.truncated = true;
        frame.bytes = static_cast<std::int32_t>(received.size());
        const bool has_length = format.format.length != rf::LengthRule::fixed;
        // The byte at index `length_at` needs `length_at` + 1 bytes received, so an equal count is
        // still too few. Without it the frame's size is unknown and no padding can be made.
        if (has_length && received.size() <= format.format.length_at) {
            // The length byte not received: the bytes received, de-whitened.
            for (std::size_t j = 0; j < received.size(); ++j) {
                frame.frame.push_back(static_cast<std::uint8_t>(
                    received[j] ^
                    (format.format.whitening == rf::Whitening::none ? 0 : format.masks[j])));
            }
            return frame;
        }
        Bytes padded = received;
        // `checked.bytes` is the whole frame's size from the first call. A missing byte is filled
        // with its own whitening mask, because mask xor mask is 0 once the whitening is taken off.
        for (std::size_t j = padded.size(); j < checked.bytes; ++j) {
            padded.push_back(format.format.whitening == rf::Whitening::none ? 0 : format.masks[j]);
        }
        // The second call undoes whitening and scrambler as for a whole frame. Its verdict on the
        // check is not used, as it would rest on made-up bytes: `valid` stays false and the check
        // values stay empty.
        checked = rf::check_format_body(format, padded, plain, work);
        EXPECT_FALSE(checked.truncated);
        frame.length_byte = checked.length_byte;
        frame.frame.assign(plain.begin(), plain.begin() + frame.bytes);
        const std::size_t payload_at = has_length ? format.format.length_at + 1U : 0;
        if (received.size() > payload_at) {
            // Check bytes received must not count as payload. With the length byte at 0, a payload
            // of 10 and a 2-byte check, 12 of 13 bytes received leave 11 behind the length byte,
            // and the count is 10.
            const std::size_t count = std::min(received.size() - payload_at, checked.payload_bytes);
            frame.payload.assign(plain.begin() + static_cast<std::ptrdiff_t>(payload_at),
                                 plain.begin() + static_cast<std::ptrdiff_t>(payload_at + count));
        }
        return frame;
    }

    // Each round finds the first qualifying sync word, looks for a better one overlapping it,
    // reads the frame and moves on. `from` grows by at least the sync word's length each round, so
    // the loop ends.
    std::vector<Frame> scan(const std::string& bits) const
    {
        std::vector<Frame> frames;
        std::size_t from = 0;
        if (settings.after_sync && !bits.empty()) {
            Frame first = frame_at(bits, 0);
            frames.push_back(first);
            // The first frame is reported whether or not it is valid. Only a valid one is skipped.
            // Otherwise the search begins again at bit 0, so a sync word inside those bits is
            // still found.
            from = first.valid ? 8 * static_cast<std::size_t>(first.bytes) : 0;
        }
        for (;;) {
            std::size_t first = from;
            while (first + sync.size() <= bits.size() && !qualifies(bits, first)) {
                ++first;
            }
            if (first + sync.size() > bits.size()) {
                return frames;
            }
            std::size_t best = first;
            // Positions that overlap the first match compete with it, and only strictly fewer
            // errors win, so the earliest wins a tie. With a 24-bit sync word, a match at 100 with
            // 2 errors gives way to one at 103 with none. The window is counted from `first` and
            // does not move with `best`.
            for (std::size_t p = first + 1; p < first + sync.size(); ++p) {
                if (qualifies(bits, p) && errors_at(bits, p) < errors_at(bits, best)) {
                    best = p;
                }
            }
            Frame frame = frame_at(bits, best + sync.size());
            frame.offset = best;
            frame.preamble_bits = preamble_before(bits, best);
            frame.sync_errors = errors_at(bits, best);
            frames.push_back(frame);
            from = best + sync.size();
            // An invalid or cut frame gives up only its sync word, so a true frame that starts
            // within its supposed body can still be found. A valid frame is passed over whole.
            if (frame.valid) {
                from += 8 * static_cast<std::size_t>(frame.bytes);
            }
        }
    }
};

// ---------------------------------------------------------------------------
// Generated records

struct Planted {
    // Index in the record's bits of the first sync bit, the same count as Frame's offset.
    std::size_t sync_at = 0;
    Bytes payload;  // the payload built
    // Set on every flip and cut, even when two flips hit the same bit and restore it. A false
    // value therefore proves that the frame is as built.
    bool altered = false;
};

struct Record {
    std::string bits;
    std::vector<Planted> frames;
};

// A body under the format's length rule, and the payload it holds.
Bytes draw_body(std::mt19937& rng, const rf::FrameFormat& f, Bytes& payload)
{
    const std::size_t check = rf::check_bytes(f);
    // At most 251 payload bytes, so that a check of 4 bytes still fits the length byte when it
    // counts both: 251 + 4 = 255.
    int size = f.length == rf::LengthRule::fixed ? f.fixed_bytes
               : chance(rng, 5)                  ? pick(rng, 0, 251)
                                                 : pick(rng, 0, 30);
    if (f.length != rf::LengthRule::fixed) {
        // A body that ends where the coverage starts has no valid check.
        size = std::max<int>(size, f.check_from);
    }
    payload.clear();
    for (int i = 0; i < size; ++i) {
        payload.push_back(static_cast<std::uint8_t>(pick(rng, 0, 255)));
    }
    // Made in place: the bytes in front of the length byte and the length
    // byte where the rule has one, then the payload.
    const std::size_t at = f.length == rf::LengthRule::fixed ? 0 : f.length_at + 1U;
    Bytes body(at + payload.size(), 0);
    // Fills only the bytes in front of the length byte: with `at` 3 these are 0 and 1. The
    // condition is written as a sum because `at` is unsigned and may be 0.
    for (std::size_t i = 0; i + 1 < at; ++i) {
        body[i] = static_cast<std::uint8_t>(pick(rng, 0, 255));
    }
    // Neither rule counts the bytes in front of the length byte or the length byte itself. A
    // payload of 10 with a 2-byte check is sent as 10 under the first rule and as 12 under the
    // second.
    if (f.length == rf::LengthRule::byte) {
        body[f.length_at] = static_cast<std::uint8_t>(size);
    } else if (f.length == rf::LengthRule::byte_and_check) {
        body[f.length_at] = static_cast<std::uint8_t>(static_cast<std::size_t>(size) + check);
    }
    std::copy(payload.begin(), payload.end(), body.begin() + static_cast<std::ptrdiff_t>(at));
    return body;
}

Record draw_record(std::mt19937& rng, const rf::CompiledFormat& format,
                   const rf::ScanSettings& settings, bool whole_bytes)
{
    const rf::FrameFormat& f = format.format;
    Record record;
    for (int part = pick(rng, 0, 3); part > 0; --part) {
        // Some frames follow the one before without a gap, which tries whether the scan goes on at
        // exactly the right bit after a valid frame.
        record.bits += junk(rng, chance(rng, 20) ? 0 : pick(rng, 1, 120));
        Planted planted;
        const Bytes body = draw_body(rng, f, planted.payload);
        Bytes on_air(rf::format_frame_bytes(f, body.size()));
        Bytes work(rf::format_work_capacity(body.size()));
        EXPECT_EQ(rf::encode_format_body(format, body, on_air, work), on_air.size());
        // Alternating bits in front, as many as the scan wants.
        // (A preamble of the format ends in 0; grown in front as far as the scan wants.)
        const int bits = std::max<int>(f.preamble.bits, settings.preamble_bits);
        // Filled from the back so that the last bit is 0 for any length: 4 bits give 1010 and 5
        // give 01010.
        std::string front(static_cast<std::size_t>(bits), '0');
        for (int i = 0; i < bits; ++i) {
            front[static_cast<std::size_t>(i)] = (bits - i) % 2 == 0 ? '1' : '0';
        }
        std::string frame = front + bits_of(f.sync.value, f.sync.bits) + bits_of(on_air);
        // No more flips than the settings allow, so the sync word stays within the limit. A bit
        // hit twice only lowers the count.
        for (int errors = pick(rng, 0, settings.sync_errors); errors > 0; --errors) {
            flip(frame, front.size() + static_cast<std::size_t>(pick(rng, 0, f.sync.bits - 1)));
            planted.altered = true;
        }
        if (chance(rng, 15)) {
            flip(frame, front.size() + f.sync.bits +
                            static_cast<std::size_t>(
                                pick(rng, 0, 8 * static_cast<int>(on_air.size()) - 1)));
            planted.altered = true;
        }
        // Taken before the frame is appended, while the record's size is still the place where the
        // frame begins.
        planted.sync_at = record.bits.size() + front.size();
        record.frames.push_back(planted);
        record.bits += frame;
    }
    // Cuts only behind the last sync word and by at least one bit, so the sync word stays whole
    // and the frame is short. No junk follows, as its bits would be read as the missing bytes.
    if (!record.frames.empty() && chance(rng, 20)) {
        const std::size_t from = record.frames.back().sync_at + f.sync.bits;
        record.bits.resize(from + static_cast<std::size_t>(pick(
                                      rng, 0, static_cast<int>(record.bits.size() - from) - 1)));
        record.frames.back().altered = true;
    } else {
        record.bits += junk(rng, pick(rng, 0, 12));
    }
    if (whole_bytes) {
        // Packed input holds whole bytes only, and bytes_of would drop the rest: 19 bits get 5
        // more, 16 get none.
        record.bits += junk(rng, static_cast<int>((8 - record.bits.size() % 8) % 8));
    }
    return record;
}

// Writes the bits with the freedom the scanner must accept: in text any character but '1' is a
// zero, in unpacked bytes any value but 0 is a one. The packed form needs a multiple of 8 bits.
Bytes in_form(const std::string& bits, rf::BitForm form, std::mt19937& rng)
{
    Bytes bytes;
    switch (form) {
        case rf::BitForm::text:
            for (const char c : bits) {
                bytes.push_back(c == '1' ? '1' : (chance(rng, 10) ? 'z' : '0'));
            }
            break;
        case rf::BitForm::unpacked:
            for (const char c : bits) {
                bytes.push_back(c == '1' ? static_cast<std::uint8_t>(pick(rng, 1, 255)) : 0);
            }
            break;
        case rf::BitForm::packed:
            bytes = bytes_of(bits);
            break;
    }
    return bytes;
}

// The scanner's frames of `input`, fed in the pieces that `cuts` ends.
std::vector<Frame> scan_pieces(rf::FrameScanner& scanner, const Bytes& input, rf::BitForm form,
                               const rf::ScanSettings& settings,
                               const std::vector<std::size_t>& cuts)
{
    // The tests reuse one scanner for many inputs, so this start must also clear whatever the
    // previous scan left behind.
    EXPECT_TRUE(rf::scan_start(scanner, settings, form));
    std::vector<Frame> frames;
    rf::ScannedFrame frame;
    std::size_t at = 0;
    // The cuts must rise and end at the input's size, or its tail would not be fed. The scanner is
    // emptied of frames after each piece, before the next is fed.
    for (const std::size_t cut : cuts) {
        rf::scan_feed(scanner, std::span<const std::uint8_t>(input).subspan(at, cut - at));
        at = cut;
        while (rf::scan_next(scanner, frame) == rf::ScanStep::frame) {
            frames.push_back(plain_of(frame));
        }
    }
    // A frame cut short can be told from one still arriving only when the input is known to end,
    // so frames are collected once more after this call.
    rf::scan_finish(scanner);
    while (rf::scan_next(scanner, frame) == rf::ScanStep::frame) {
        frames.push_back(plain_of(frame));
    }
    return frames;
}

std::vector<std::size_t> random_cuts(std::mt19937& rng, std::size_t size)
{
    std::vector<std::size_t> cuts;
    // Short and long pieces are mixed so that cuts fall within sync words as well as far beyond
    // them. The last cut is the size itself, and empty input gives no cuts.
    for (std::size_t at = 0; at < size;) {
        at = std::min(size, at + static_cast<std::size_t>(chance(rng, 50) ? pick(rng, 1, 9)
                                                                          : pick(rng, 10, 400)));
        cuts.push_back(at);
    }
    return cuts;
}

rf::ScanSettings draw_settings(std::mt19937& rng, const rf::FrameFormat& f)
{
    rf::ScanSettings settings;
    if (chance(rng, 40)) {
        settings.preamble_bits = pick(rng, 0, 32);
    }
    // Differing bits only where the sync word is long enough to keep junk out.
    if (f.sync.bits >= 24 && chance(rng, 50)) {
        // The limit grows with the sync word: 24 bits allow 1 error, 40 allow 3, and from 48 on it
        // is 4.
        settings.sync_errors = pick(rng, 0, std::min(4, (f.sync.bits - 16) / 8));
    }
    return settings;
}

// `settings.format` points at `scan_format` in the same object, so a Case must not be copied or
// moved once drawn. The tests allocate one and draw each case into it.
struct Case {
    rf::ScanFormat scan_format;
    rf::ScanSettings settings;
};

// Draws again until the format is valid and differs from the default one, then compiles it. The
// settings are replaced as a whole, so nothing set for the case before carries over.
void draw_case(std::mt19937& rng, Case& c)
{
    rf::FrameFormat f = draw_format(rng);
    while (!rf::format_valid(f) || f == rf::DEFAULT_FORMAT) {
        f = draw_format(rng);
    }
    rf::scan_format_make(c.scan_format, f);
    c.settings = draw_settings(rng, f);
    c.settings.format = &c.scan_format;
}

constexpr std::array<rf::BitForm, 3> FORMS = {rf::BitForm::text, rf::BitForm::unpacked,
                                              rf::BitForm::packed};

TEST(format_scanner_differential_test, records_give_the_reference_frames_and_the_frames_built)
{
    const int cases = scaled(400);
    auto c = std::make_unique<Case>();
    auto scanner = std::make_unique<rf::FrameScanner>();
    auto plain_scanner = std::make_unique<rf::FrameScanner>();
    rf::scan_use_plain_forms(*plain_scanner, true);
    int exact_records = 0;
    for (int index = 0; index < cases; ++index) {
        // The generator is made anew from the test's number and the index, so the draws of one
        // case do not depend on how many the others made.
        std::mt19937 rng = case_rng(2401, index);
        draw_case(rng, *c);
        const rf::CompiledFormat& format = c->scan_format.compiled;
        const Reference reference{format, c->settings,
                                  bits_of(format.format.sync.value, format.format.sync.bits)};
        for (const rf::BitForm form : FORMS) {
            const Record record =
                draw_record(rng, format, c->settings, form == rf::BitForm::packed);
            SCOPED_TRACE("case " + std::to_string(index) + ", format " + describe(format.format) +
                         ", form " + std::to_string(static_cast<int>(form)) + ", preamble " +
                         std::to_string(c->settings.preamble_bits) + ", errors " +
                         std::to_string(c->settings.sync_errors) + ", bits " + record.bits);
            const std::vector<Frame> expected = reference.scan(record.bits);
            const Bytes input = in_form(record.bits, form, rng);
            ASSERT_EQ(
                scan_pieces(*scanner, input, form, c->settings, random_cuts(rng, input.size())),
                expected);
            // The same input goes to the scanner with plain forms, but in pieces cut anew, so both
            // must agree with the reference whatever the cuts.
            ASSERT_EQ(scan_pieces(*plain_scanner, input, form, c->settings,
                                  random_cuts(rng, input.size())),
                      expected);

            // Without other sync words in the junk: exactly the frames built.
            std::size_t found = 0;
            for (std::size_t p = 0; p + reference.sync.size() <= record.bits.size(); ++p) {
                found += reference.qualifies(record.bits, p) ? 1 : 0;
            }
            const bool untouched = std::none_of(record.frames.begin(), record.frames.end(),
                                                [](const Planted& p) { return p.altered; });
            // With no errors allowed and no frame altered, every planted sync word qualifies. An
            // equal count therefore means that there are no others, in the junk or inside a frame.
            // A record without frames can pass too, and must then give none.
            if (found != record.frames.size() || !untouched || c->settings.sync_errors != 0) {
                continue;
            }
            ++exact_records;
            ASSERT_EQ(expected.size(), record.frames.size());
            for (std::size_t i = 0; i < expected.size(); ++i) {
                EXPECT_EQ(expected[i].offset, record.frames[i].sync_at) << i;
                EXPECT_TRUE(expected[i].valid) << i;
                // The payload chain gives back frames of 4 body bytes or more exactly.
                const std::size_t body = record.frames[i].payload.size() +
                                         (format.format.length == rf::LengthRule::fixed ? 0 : 1);
                if (format.format.scrambler == rf::Scrambler::none || body >= 4) {
                    EXPECT_EQ(expected[i].payload, record.frames[i].payload) << i;
                }
            }
        }
    }
    // Guards against a test that skips its exact comparison nearly everywhere: 400 cases draw 1200
    // records, of which more than 200 must get that far.
    EXPECT_GT(exact_records, cases / 2);
}

TEST(format_scanner_differential_test, records_after_the_sync_word_give_the_reference_frames)
{
    const int cases = scaled(200);
    auto c = std::make_unique<Case>();
    auto scanner = std::make_unique<rf::FrameScanner>();
    for (int index = 0; index < cases; ++index) {
        std::mt19937 rng = case_rng(2402, index);
        draw_case(rng, *c);
        // Must be set before the Reference is built, since that copies the settings.
        c->settings.after_sync = true;
        const rf::CompiledFormat& format = c->scan_format.compiled;
        const Reference reference{format, c->settings,
                                  bits_of(format.format.sync.value, format.format.sync.bits)};
        for (const rf::BitForm form : FORMS) {
            const Record record = draw_record(rng, format, c->settings, false);
            std::string bits = record.bits;
            if (!record.frames.empty()) {
                // Removes everything through the first sync word, so the input begins with that
                // frame's own bytes. A record without frames stays as it is, and its junk is read
                // as a frame.
                bits.erase(0, record.frames.front().sync_at + format.format.sync.bits);
            }
            // Padding has to wait until here: erasing the front changes the length, so a record
            // padded earlier might no longer end on a byte.
            if (form == rf::BitForm::packed) {
                bits += junk(rng, static_cast<int>((8 - bits.size() % 8) % 8));
            }
            SCOPED_TRACE("case " + std::to_string(index) + ", format " + describe(format.format) +
                         ", bits " + bits);
            const std::vector<Frame> expected = reference.scan(bits);
            // A scan after the sync word reports a frame for any input that holds a bit, and none
            // for empty input, as when the cut left nothing behind the sync word.
            ASSERT_EQ(expected.empty(), bits.empty());
            const Bytes input = in_form(bits, form, rng);
            ASSERT_EQ(
                scan_pieces(*scanner, input, form, c->settings, random_cuts(rng, input.size())),
                expected);
        }
    }
}

TEST(format_scanner_differential_test, a_stream_of_records_is_one_scan_under_every_split)
{
    // The records of a case back to back as one stream: the reference's
    // frames on the whole stream in random pieces; and for the first record
    // alone, under every split of its input in two.
    const int cases = scaled(80);
    auto c = std::make_unique<Case>();
    auto scanner = std::make_unique<rf::FrameScanner>();
    for (int index = 0; index < cases; ++index) {
        std::mt19937 rng = case_rng(2403, index);
        draw_case(rng, *c);
        const rf::CompiledFormat& format = c->scan_format.compiled;
        const Reference reference{format, c->settings,
                                  bits_of(format.format.sync.value, format.format.sync.bits)};
        std::string stream;
        std::string first;
        for (int records = pick(rng, 2, 6); records > 0; --records) {
            // Padded to whole bytes so that one stream and one list of expected frames serve all
            // three forms.
            stream += draw_record(rng, format, c->settings, true).bits;
            // Records may be empty. The first one that is not becomes `first`, and the stream
            // holds nothing else at that point.
            if (first.empty()) {
                first = stream;
            }
        }
        SCOPED_TRACE("case " + std::to_string(index) + ", format " + describe(format.format) +
                     ", bits " + stream);
        const std::vector<Frame> expected = reference.scan(stream);
        const std::vector<Frame> expected_first = reference.scan(first);
        for (const rf::BitForm form : FORMS) {
            const Bytes input = in_form(stream, form, rng);
            ASSERT_EQ(
                scan_pieces(*scanner, input, form, c->settings, random_cuts(rng, input.size())),
                expected);
            // Trying every split scans the record once for each byte of input, so only every
            // fourth case does it.
            if (index % 4 != 0) {
                continue;
            }
            const Bytes alone = in_form(first, form, rng);
            // Both ends are included, which feeds an empty piece first or last. In text and
            // unpacked form the split falls at every bit, in packed form at every byte.
            for (std::size_t split = 0; split <= alone.size(); ++split) {
                ASSERT_EQ(scan_pieces(*scanner, alone, form, c->settings, {split, alone.size()}),
                          expected_first)
                    << "split at " << split;
            }
        }
    }
}

}  // namespace
