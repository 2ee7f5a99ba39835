/*
 * Works out, one character and one bit at a time, the output and exit status expected from the
 * four codecs. The frame codecs turn text into bytes, transform them and turn them back into text,
 * while the stuffing and chip codecs rewrite characters directly. Encoding a frame means finding
 * its start, scrambling, filling in the check sequence and whitening; decoding goes through the
 * same stages backwards, so a change in one direction needs its counterpart in the other. No state
 * is kept between calls, and the public wrappers at the end run the same helpers on whole inputs.
 */
#include "model.hpp"

#include <array>
#include <cstddef>

#include "fixtures.hpp"

namespace model {
namespace {

// Index of the first byte that scrambling and the check sequence cover, after 4 preamble and 4
// sync bytes.
constexpr int scramble_offset = 8;

// Capacity of the frame buffers of the two frame programs.
constexpr int frame_capacity = 8192;
// One byte for each 8 of the 2048 characters scramblecodec accepts, just as frame_capacity is
// 65536 / 8.
constexpr int payload_capacity = 256;

// Character i of a text held in a zero-filled buffer: past the end of the
// text the buffer holds NUL characters.
char char_at(std::string_view text, int i)
{
    if (i < 0)
        return '\0';
    const auto index = static_cast<std::size_t>(i);
    return index < text.size() ? text[index] : '\0';
}

int length_of(std::string_view text) { return static_cast<int>(text.size()); }

bool is_decode(std::string_view mode) { return !mode.empty() && mode[0] == 'd'; }

std::uint8_t byte_from_text(std::string_view text, int start)
{
    unsigned value = 0;
    for (int i = 0; i < 8; ++i) {
        // Any character but '1', including the NUL past the end, adds a zero bit, so "1011" alone
        // gives 0xB0.
        value = value * 2u + (char_at(text, start + i) == '1' ? 1u : 0u);
    }
    return static_cast<std::uint8_t>(value);
}

// Converts text into bytes 0..n-1 of `frame` and returns n.
int text_to_frame(std::string_view text, Bytes& frame)
{
    const int length = length_of(text);
    int group = 0;
    // The bound admits a last group from 4 characters on: length 12 gives 2 bytes, length 11 only
    // one.
    while (group < length - 3) {
        frame.at(static_cast<std::size_t>(group / 8)) = byte_from_text(text, group);
        group += 8;
    }
    return group / 8;
}

std::string byte_to_bits(std::uint8_t byte)
{
    std::string bits;
    for (int bit = 7; bit >= 0; --bit)
        bits += ((byte >> bit) & 1u) != 0 ? '1' : '0';
    return bits;
}

std::string frame_to_text(const Bytes& frame, int n)
{
    std::string text;
    for (int i = 0; i < n; ++i)
        text += byte_to_bits(frame.at(static_cast<std::size_t>(i)));
    return text;
}

std::uint8_t& at(Bytes& frame, int index) { return frame.at(static_cast<std::size_t>(index)); }

std::uint8_t at(const Bytes& frame, int index) { return frame.at(static_cast<std::size_t>(index)); }

std::uint8_t high_byte(std::uint16_t value) { return static_cast<std::uint8_t>(value >> 8); }

std::uint8_t low_byte(std::uint16_t value) { return static_cast<std::uint8_t>(value & 0xFFu); }

std::uint16_t crc_of(const Bytes& frame, int start, int count)
{
    // A count of zero or less leaves this initial value as the result, as happens for frames of 8
    // to 10 bytes.
    unsigned reg = 0xFFFF;
    for (int i = 0; i < count; ++i) {
        unsigned b = at(frame, start + i);
        for (int bit = 0; bit < 8; ++bit) {
            const unsigned top = ((reg >> 8) ^ b) & 0x80u;
            reg = top != 0 ? (reg << 1) ^ 0x8005u : reg << 1;
            reg &= 0xFFFFu;
            b = (b << 1) & 0xFFu;
        }
    }
    return static_cast<std::uint16_t>(reg);
}

char inverted(char c) { return c == '1' ? '0' : '1'; }

// Whitens (or removes the whitening of) text[from..end) in place.
void whiten_in_place(std::string& text, int from)
{
    const int length = length_of(text) - from;
    std::array<int, 9> stage{};
    // With all stages at one the first mask is 0xFF, so the first group is inverted without
    // clocking.
    stage.fill(1);
    auto ch = [&](int k) -> char& { return text[static_cast<std::size_t>(from + k)]; };
    if (length >= 8) {
        for (int j = 0; j < 8; ++j)
            ch(j) = inverted(ch(j));
    }
    for (int k = 8; k < length - 7; k += 8) {
        for (int clock = 0; clock < 8; ++clock) {
            const int feedback = stage[3] ^ stage[8];
            // Shifts from the top down so that each stage takes its neighbour's old value.
            for (std::size_t i = 8; i >= 1; --i)
                stage[i] = stage[i - 1];
            stage[0] = feedback;
        }
        for (int j = 0; j < 8; ++j) {
            // Stages 1 to 8 give the mask from its top bit down. After the first eight clocks they
            // hold 1, 1, 1, 0, 0, 0, 0, 1, which is 0xE1.
            if (stage[static_cast<std::size_t>(j + 1)] == 1)
                ch(k + j) = inverted(ch(k + j));
        }
    }
}

// Counts pattern characters matched in a row. The 32 characters in front must exist but are not
// compared with the preamble, so a match counts only if it ends at index 63 or later.
int find_start(std::string_view text)
{
    int matched = 0;
    for (int i = 0; i < length_of(text); ++i) {
        // Past its last character the pattern holds a NUL, which no
        // argument character equals.
        const char expected = char_at(testsupport::SYNC, matched);
        if (text[static_cast<std::size_t>(i)] == expected) {
            ++matched;
            if (matched == 32 && i >= 63)
                return i - 63;
        } else {
            // The mismatching character is not tried again as the first of a new match. A preamble
            // ending in 0 leaves the count at zero, ready for the sync pattern.
            matched = 0;
        }
    }
    return -1;
}

// Wraps modulo 256: 0x10 gives 0xEC.
std::uint8_t minus_0x24(std::uint8_t value) { return static_cast<std::uint8_t>(value - 0x24); }

void descramble_frame(const Bytes& raw, Bytes& plain, int n)
{
    at(plain, scramble_offset) = at(raw, scramble_offset);
    at(plain, 9) = static_cast<std::uint8_t>(at(raw, 9) ^ 0x76);
    int p = 10;
    while (p < n - 3) {
        // The chain runs over scrambled bytes, hence raw on both sides. With 0x77 and 0xF3 at 9
        // and 10, 0x77 - 0x24 is 0x53, and 0x53 ^ 0xF3 gives 0xA0.
        at(plain, p) = static_cast<std::uint8_t>(minus_0x24(at(raw, p - 1)) ^ at(raw, p));
        ++p;
    }
    // The last payload byte is keyed with plain byte 10, so the loop has to recover that byte
    // first.
    at(plain, p) = static_cast<std::uint8_t>(at(raw, p) ^ at(plain, 10));
}

// Must run upwards, because each step reads the scrambled byte written by the step before. Bytes
// 8, 9 and 10 are written whatever n is, so both buffers need at least 11 bytes.
void scramble_frame(const Bytes& plain, Bytes& raw, int n)
{
    at(raw, scramble_offset) = at(plain, scramble_offset);
    at(raw, 9) = static_cast<std::uint8_t>(at(plain, 9) ^ 0x76);
    int p = 10;
    while (p < n - 3) {
        at(raw, p) = static_cast<std::uint8_t>(minus_0x24(at(raw, p - 1)) ^ at(plain, p));
        ++p;
    }
    at(raw, p) = static_cast<std::uint8_t>(at(plain, p) ^ at(plain, 10));
}

std::string preamble_nibbles(int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += "1010";
    return out;
}

}  // namespace

std::string usage(std::string_view name) { return testsupport::usage_text(name); }

Outcome framecodec(std::string_view mode, std::string_view bits)
{
    const int length = length_of(bits);
    if (length > 65536 || length < 4)
        return {"", 255};
    const int start = find_start(bits);
    if (start < 0)
        return {"", 0};
    // Drops a trailing partial group. A start that was found has at least 64 characters from it
    // on, so n is at least 8.
    const int kept = (length - start) - (length - start) % 8;
    std::string text(bits.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(kept)));

    Outcome result;
    if (is_decode(mode)) {
        whiten_in_place(text, 64);
        Bytes raw(frame_capacity, 0);
        const int n = text_to_frame(text, raw);
        Bytes plain = raw;
        // The check covers bytes 8 to n - 3 in scrambled form, so it must be taken before
        // descramble_frame changes plain.
        const std::uint16_t received = crc_of(plain, scramble_offset, n - 10);
        const bool valid =
            high_byte(received) == at(plain, n - 2) && low_byte(received) == at(plain, n - 1);
        descramble_frame(raw, plain, n);
        if (valid) {
            // A valid frame gets a new check sequence over its descrambled bytes; an invalid one
            // gets two fixed bytes instead.
            const std::uint16_t fresh = crc_of(plain, scramble_offset, n - 10);
            at(plain, n - 2) = high_byte(fresh);
            at(plain, n - 1) = low_byte(fresh);
        } else {
            at(plain, n - 2) = 0xD0;
            at(plain, n - 1) = 0x0F;
        }
        // The characters before the frame are not copied: each whole four become "1010", so a
        // start of 6 gives one group.
        if (start > 0)
            result.out += preamble_nibbles(start / 4);
        result.out += frame_to_text(plain, n);
    } else {
        Bytes plain(frame_capacity, 0);
        const int n = text_to_frame(text, plain);
        Bytes raw = plain;
        scramble_frame(plain, raw, n);
        const std::uint16_t sum = crc_of(raw, scramble_offset, n - 10);
        at(raw, n - 1) = low_byte(sum);
        at(raw, n - 2) = high_byte(sum);
        text = frame_to_text(raw, n);
        whiten_in_place(text, 64);
        if (start > 0)
            result.out += preamble_nibbles(start / 4);
        result.out += text;
        // Encoded text ends with its last character repeated and a newline; decoded text has
        // neither.
        result.out += text.back();
        result.out += '\n';
    }
    return result;
}

Outcome scramblecodec(std::string_view mode, std::string_view bits)
{
    const int length = length_of(bits);
    if (length > 2048 || length < 4)
        return {"", 255};
    Bytes from(payload_capacity, 0);
    const int n = text_to_frame(bits, from);
    Bytes to = from;
    if (is_decode(mode)) {
        descramble_frame(from, to, n);
    } else {
        scramble_frame(from, to, n);
    }
    at(to, n - 1) = 0;
    // A text of 4 to 11 characters makes a single byte, and then there is no byte at n - 2.
    if (n >= 2)
        at(to, n - 2) = 0;
    return {frame_to_text(to, n), 0};
}

Outcome stuffcodec(std::string_view mode, std::string_view bits)
{
    const int length = length_of(bits);
    std::string out;
    if (is_decode(mode)) {
        for (int i = 0; i < length; ++i) {
            const int position = i % 12;
            // These are the places in each 12 characters that the encoder fills with inserted
            // ones.
            if (position == 3 || position == 7 || position == 10 || position == 11)
                continue;
            out += bits[static_cast<std::size_t>(i)];
        }
    } else {
        for (int i = 0; i < length; ++i) {
            const char c = bits[static_cast<std::size_t>(i)];
            const int r = i % 8;
            out += c;
            if (r == 2 || r == 5)
                out += c == '0' ? '1' : '0';
            // The separator goes between groups, not after the final character: "00000000" alone
            // becomes "0001000100".
            if (r == 7 && i < length - 1)
                out += "01";
        }
    }
    return {out, 0};
}

// Decoding lengthens the text, while encoding shortens runs: "0001100" gives "01", and the
// unfinished last run is dropped.
Outcome chipcodec(std::string_view mode, std::string_view bits)
{
    std::string out;
    if (is_decode(mode)) {
        for (const char c : bits)
            out += c == '0' ? "000" : "11";
        return {out, 0};
    }
    enum class Level { none, zero, one };
    Level level = Level::none;
    int counter = 0;
    for (const char c : bits) {
        if (c == '0') {
            // A change of level discards an unfinished run, so "00100" gives nothing.
            if (level == Level::one)
                counter = 0;
            level = Level::zero;
            ++counter;
            if (counter == 3) {
                out += '0';
                counter = 0;
            }
        } else {
            if (level == Level::zero)
                counter = 0;
            level = Level::one;
            ++counter;
            if (counter == 2) {
                out += '1';
                counter = 0;
            }
        }
    }
    return {out, 0};
}

Outcome run(Program program, const std::vector<std::string>& args)
{
    if (args.size() < 3) {
        if (program == Program::chipcodec)
            return {"", 0};
        // An empty args makes at(0) throw here, whereas chipcodec has already returned.
        return {usage(args.at(0)), 0};
    }
    switch (program) {
        case Program::framecodec:
            return framecodec(args[1], args[2]);
        case Program::scramblecodec:
            return scramblecodec(args[1], args[2]);
        case Program::stuffcodec:
            return stuffcodec(args[1], args[2]);
        case Program::chipcodec:
            return chipcodec(args[1], args[2]);
    }
    return {};
}

Bytes to_bytes(std::string_view text)
{
    // The extra byte leaves room for a last group of 4 to 7 characters; the resize then cuts to
    // the count really made.
    Bytes frame(text.size() / 8 + 1, 0);
    frame.resize(static_cast<std::size_t>(text_to_frame(text, frame)));
    return frame;
}

std::string to_bits(const Bytes& bytes)
{
    return frame_to_text(bytes, static_cast<int>(bytes.size()));
}

std::uint16_t crc16(const Bytes& bytes) { return crc_of(bytes, 0, static_cast<int>(bytes.size())); }

std::string whiten(std::string_view text)
{
    std::string copy(text);
    whiten_in_place(copy, 0);
    return copy;
}

// Whitening zeros turns exactly the masked characters into '1', so the result is the mask itself.
Bytes whitening_masks(std::size_t count) { return to_bytes(whiten(std::string(count * 8, '0'))); }

int find_frame_start(std::string_view text) { return find_start(text); }

Bytes scramble(const Bytes& plain)
{
    const int n = static_cast<int>(plain.size());
    Bytes from = plain;
    // Padding covers the bytes scramble_frame writes beyond a short frame; n keeps the real size
    // and the last resize removes the padding.
    if (from.size() < 11)
        from.resize(11, 0);
    Bytes to = from;
    scramble_frame(from, to, n);
    to.resize(plain.size());
    return to;
}

Bytes descramble(const Bytes& raw)
{
    const int n = static_cast<int>(raw.size());
    Bytes from = raw;
    if (from.size() < 11)
        from.resize(11, 0);
    Bytes to = from;
    descramble_frame(from, to, n);
    to.resize(raw.size());
    return to;
}

}  // namespace model
