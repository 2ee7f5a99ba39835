// Differential test of the frame scanner: generated receiver bits against a
// literal reference of the scanner's rules, built on the reference model.
//
// Each case draws (from a seeded std::mt19937, one per case) records of junk
// and frames: frames at random offsets behind random junk, repeated, with
// short preambles, differing sync bits, flipped bits, corrupt length bytes,
// and the last one cut short. The reference below walks the bits one
// position at a time and decodes each frame with the model's framecodec on
// the preamble, the sync pattern and the frame's received bits; the scanner,
// fed the same bits in random pieces as text, unpacked and packed bytes,
// must report exactly its frames. Junk that imitates a sync word is drawn
// again, so the frames found are also exactly the frames put in. A sample
// of the frames goes through the built framecodec as well.
// RADIOFRAME_DIFF_SCALE (default 1) scales the number of cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "model.hpp"
#include "radioframe/convenience.hpp"
#include "radioframe/scanner.hpp"
#include "random_cases.hpp"
#include "run_program.hpp"
#include "scan_forms.hpp"

namespace rf = radioframe;

namespace {

using diffcases::case_rng;
using diffcases::chance;
using diffcases::diff_scale;
using diffcases::pick;
using diffcases::scaled;
using model::Bytes;

const std::string& preamble = testsupport::PREAMBLE;
const std::string& sync = testsupport::SYNC;

std::string junk(std::mt19937& rng, int length)
{
    std::string text(static_cast<std::size_t>(length), '0');
    for (char& c : text) {
        c = chance(rng, 50) ? '1' : '0';
    }
    return text;
}

void flip(std::string& text, std::size_t at) { text[at] = text[at] == '1' ? '0' : '1'; }

// ---------------------------------------------------------------------------
// The reference: the scanner's rules, position by position.

// What the scanner reports of a frame, in plain values.
struct Frame {
    std::uint64_t offset = 0;
    std::int32_t preamble_bits = 0;
    std::int32_t sync_errors = 0;
    std::int32_t bytes = 0;
    std::optional<std::uint8_t> length_byte;
    std::optional<std::uint16_t> check_received;
    std::optional<std::uint16_t> check_computed;
    bool valid = false;
    bool truncated = false;
    Bytes payload;
    Bytes frame;
    bool operator==(const Frame&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Frame& f)
{
    out << "{offset " << f.offset << ", preamble " << f.preamble_bits << ", errors "
        << f.sync_errors << ", bytes " << f.bytes << ", valid " << f.valid << ", truncated "
        << f.truncated << ", frame " << model::to_bits(f.frame) << "}";
    return out;
}

Frame plain_of(const rf::FoundFrame& found)
{
    return {found.offset,      found.preamble_bits,  found.sync_errors,    found.bytes,
            found.length_byte, found.check_received, found.check_computed, found.valid,
            found.truncated,   found.payload,        found.frame};
}

// Bits of the 32 from p that differ from the sync pattern.
int sync_errors_at(const std::string& bits, std::size_t p)
{
    int errors = 0;
    for (std::size_t i = 0; i < sync.size(); ++i) {
        errors += bits[p + i] != sync[i] ? 1 : 0;
    }
    return errors;
}

// The alternating run right before p, ending in either bit, at most 32 bits.
int preamble_before(const std::string& bits, std::size_t p)
{
    int run = 0;
    while (run < 32 && static_cast<std::size_t>(run) < p &&
           (run == 0 || bits[p - 1 - static_cast<std::size_t>(run)] !=
                            bits[p - static_cast<std::size_t>(run)])) {
        ++run;
    }
    return run;
}

bool matches(const std::string& bits, std::size_t p, const rf::ScanSettings& settings)
{
    return p + sync.size() <= bits.size() && sync_errors_at(bits, p) <= settings.sync_errors;
}

bool qualifies(const std::string& bits, std::size_t p, const rf::ScanSettings& settings)
{
    return matches(bits, p, settings) && preamble_before(bits, p) >= settings.preamble_bits;
}

const Bytes head = testsupport::FRAME_HEAD;

Frame reference_frame(const std::string& bits, std::size_t p)
{
    Frame frame;
    frame.offset = p;
    frame.preamble_bits = preamble_before(bits, p);
    frame.sync_errors = sync_errors_at(bits, p);
    const std::string body = bits.substr(p + sync.size());
    const std::size_t received = body.size() / 8;
    if (received == 0) {
        frame.bytes = 8;
        frame.truncated = true;
        frame.frame = head;
        return frame;
    }
    const Bytes dewhitened = model::to_bytes(model::whiten(body.substr(0, 8 * received)));
    const int n = dewhitened[0] + 11;
    frame.length_byte = dewhitened[0];
    if (received < static_cast<std::size_t>(n - 8)) {
        // Cut short: descrambled as the whole frame, zeros for what is missing.
        Bytes whole = head;
        whole.insert(whole.end(), dewhitened.begin(), dewhitened.end());
        whole.resize(static_cast<std::size_t>(n), 0);
        Bytes plain = model::descramble(whole);
        for (std::size_t i = static_cast<std::size_t>(n - 2); i < whole.size(); ++i) {
            plain[i] = whole[i];
        }
        frame.bytes = static_cast<int>(8 + received);
        frame.truncated = true;
        frame.frame.assign(plain.begin(), plain.begin() + frame.bytes);
        const int payload_end = std::min(frame.bytes, n - 2);
        if (payload_end > 9) {
            frame.payload.assign(plain.begin() + 9, plain.begin() + payload_end);
        }
        return frame;
    }
    const std::string own = body.substr(0, 8 * static_cast<std::size_t>(n - 8));
    const Bytes raw = model::to_bytes(model::whiten(own));
    const auto at = static_cast<std::size_t>(n - 10);
    frame.bytes = n;
    frame.check_received = static_cast<std::uint16_t>(raw[at] << 8 | raw[at + 1]);
    frame.check_computed = model::crc16(Bytes(raw.begin(), raw.begin() + n - 10));
    frame.valid = frame.check_received == frame.check_computed;
    frame.frame = model::to_bytes(model::framecodec("d", preamble + sync + own).out);
    frame.payload.assign(frame.frame.begin() + 9, frame.frame.end() - 2);
    return frame;
}

// The frames of `bits`, and in `turned_away` the sync words that matched
// but had too short a preamble, those starting within the 32 bits of one
// counted counting with it.
std::vector<Frame> reference_scan(const std::string& bits, const rf::ScanSettings& settings,
                                  std::uint64_t* turned_away = nullptr)
{
    std::vector<Frame> frames;
    std::size_t from = 0;
    std::uint64_t turned = 0;
    std::size_t last_turned = 0;
    if (settings.after_sync && !bits.empty()) {
        // The first frame from the first bit on, as if its preamble and sync
        // word stood in front.
        Frame first = reference_frame(preamble + sync + bits, preamble.size());
        first.offset = 0;
        first.preamble_bits = 0;
        first.sync_errors = 0;
        frames.push_back(first);
        from = first.valid ? 8 * static_cast<std::size_t>(first.bytes - 8) : 0;
    }
    for (;;) {
        std::size_t first = from;
        while (first + sync.size() <= bits.size() && !qualifies(bits, first, settings)) {
            if (matches(bits, first, settings) &&
                (turned == 0 || first >= last_turned + sync.size())) {
                ++turned;
                last_turned = first;
            }
            ++first;
        }
        if (turned_away != nullptr) {
            *turned_away = turned;
        }
        if (first + sync.size() > bits.size()) {
            return frames;
        }
        // Of the sync words that start within the first's 32 bits, the one
        // with the fewest differing bits, the first of equal ones.
        std::size_t best = first;
        for (std::size_t p = first + 1; p < first + sync.size(); ++p) {
            if (qualifies(bits, p, settings) &&
                sync_errors_at(bits, p) < sync_errors_at(bits, best)) {
                best = p;
            }
        }
        const Frame frame = reference_frame(bits, best);
        frames.push_back(frame);
        from = best + sync.size();
        if (frame.valid) {
            from += 8 * static_cast<std::size_t>(frame.bytes - 8);
        }
    }
}

// ---------------------------------------------------------------------------
// Generated records

struct Planted {
    std::size_t sync_at = 0;
    bool intact = true;       // found valid
    bool cut = false;         // found truncated
    bool length_hit = false;  // its length byte is corrupt: not valid, maybe truncated
};

struct Record {
    std::string bits;
    std::vector<Planted> frames;
};

// The bits sent for a frame with a random payload of `size` bytes.
std::string sent_frame(std::mt19937& rng, int size)
{
    Bytes plain = head;
    plain.push_back(static_cast<std::uint8_t>(size));
    for (int i = 0; i < size + 2; ++i) {
        plain.push_back(static_cast<std::uint8_t>(pick(rng, 0, 255)));
    }
    const std::string text = model::framecodec("e", model::to_bits(plain)).out;
    return text.substr(0, 8 * plain.size());
}

Record draw_record(std::mt19937& rng, const rf::ScanSettings& settings, bool whole_bytes)
{
    Record record;
    const int parts = pick(rng, 0, 4);
    for (int part = 0; part < parts; ++part) {
        record.bits += junk(rng, chance(rng, 20) ? 0 : pick(rng, 1, 150));
        const int size = chance(rng, 5) ? pick(rng, 0, 255) : pick(rng, 0, 30);
        std::string frame = sent_frame(rng, size);
        Planted planted;
        // A short preamble, differing sync bits, a flipped bit, a corrupt length byte.
        std::size_t dropped = 0;
        if (settings.preamble_bits < 32 && chance(rng, 30)) {
            dropped = static_cast<std::size_t>(pick(rng, 1, 32 - settings.preamble_bits));
        }
        for (int errors = pick(rng, 0, settings.sync_errors); errors > 0; --errors) {
            flip(frame, 32 + static_cast<std::size_t>(pick(rng, 0, 31)));
        }
        if (chance(rng, 15)) {
            flip(frame, 72 + static_cast<std::size_t>(pick(rng, 0, 8 * size + 15)));
            planted.intact = false;
        }
        if (chance(rng, 10)) {
            flip(frame, 64 + static_cast<std::size_t>(pick(rng, 0, 7)));
            planted.intact = false;
            planted.length_hit = true;
        }
        if (static_cast<int>(dropped) < 32 - settings.preamble_bits && chance(rng, 15)) {
            // A flipped preamble bit that leaves at least the required run
            // in front of the sync word.
            flip(frame, static_cast<std::size_t>(
                            pick(rng, static_cast<int>(dropped), 31 - settings.preamble_bits)));
        }
        frame.erase(0, dropped);
        const int copies = chance(rng, 20) ? pick(rng, 2, 3) : 1;
        for (int copy = 0; copy < copies; ++copy) {
            if (copy > 0) {
                record.bits += chance(rng, 50) ? "0000" : junk(rng, pick(rng, 0, 8));
            }
            planted.sync_at = record.bits.size() + 32 - dropped;
            record.frames.push_back(planted);
            record.bits += frame;
        }
    }
    if (!record.frames.empty() && chance(rng, 20)) {
        // Cut inside the last frame, behind its sync word.
        Planted& last = record.frames.back();
        const std::size_t from = last.sync_at + 32;
        // Short of its last byte, so that no padding to whole bytes completes it.
        const int room = static_cast<int>(record.bits.size() - from) - 9;
        record.bits.resize(from + static_cast<std::size_t>(pick(rng, 0, room)));
        last.intact = false;
        last.cut = true;
    } else {
        record.bits += junk(rng, pick(rng, 0, 12));
    }
    if (whole_bytes) {
        record.bits += junk(rng, static_cast<int>((8 - record.bits.size() % 8) % 8));
    }
    return record;
}

// Whether a sync word qualifies anywhere but where a frame was put, other
// than one overlapping a frame's sync word that loses to it: with more
// differing bits when it starts before it, with as many or more behind it.
bool imitated(const Record& record, const rf::ScanSettings& settings)
{
    std::set<std::size_t> planted;
    for (const Planted& frame : record.frames) {
        planted.insert(frame.sync_at);
    }
    const auto loses = [&record](std::size_t q, std::size_t p) {
        const int theirs = sync_errors_at(record.bits, q);
        const int ours = sync_errors_at(record.bits, p);
        return (q < p && p - q < sync.size() && theirs > ours) ||
               (q > p && q - p < sync.size() && theirs >= ours);
    };
    for (std::size_t q = 0; q + sync.size() <= record.bits.size(); ++q) {
        if (planted.count(q) != 0 || !qualifies(record.bits, q, settings)) {
            continue;
        }
        const bool harmless = std::any_of(planted.begin(), planted.end(),
                                          [&loses, q](std::size_t p) { return loses(q, p); });
        if (!harmless) {
            return true;
        }
    }
    return false;
}

Bytes in_form(const std::string& bits, rf::BitForm form, std::mt19937& rng)
{
    Bytes bytes;
    switch (form) {
        case rf::BitForm::text:
            // Any character but '1' is a zero.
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
            bytes = model::to_bytes(bits);
            break;
    }
    return bytes;
}

// The scanner's frames of one record, fed in random pieces.
std::vector<Frame> scan_record(rf::FrameScanner& scanner, const Bytes& input, rf::BitForm form,
                               const rf::ScanSettings& settings, std::mt19937& rng,
                               std::uint64_t* turned_away = nullptr)
{
    EXPECT_TRUE(rf::scan_start(scanner, settings, form));
    std::vector<Frame> frames;
    rf::ScannedFrame frame;
    std::size_t at = 0;
    while (at < input.size()) {
        const std::size_t size = std::min<std::size_t>(
            input.size() - at,
            static_cast<std::size_t>(chance(rng, 50) ? pick(rng, 1, 9) : pick(rng, 10, 400)));
        rf::scan_feed(scanner, std::span<const std::uint8_t>(input).subspan(at, size));
        at += size;
        while (rf::scan_next(scanner, frame) == rf::ScanStep::frame) {
            frames.push_back(plain_of(rf::found_frame(frame)));
        }
    }
    rf::scan_finish(scanner);
    while (rf::scan_next(scanner, frame) == rf::ScanStep::frame) {
        frames.push_back(plain_of(rf::found_frame(frame)));
    }
    if (turned_away != nullptr) {
        *turned_away = rf::scan_turned_away(scanner);
    }
    return frames;
}

rf::ScanSettings draw_settings(std::mt19937& rng)
{
    rf::ScanSettings settings;
    if (chance(rng, 60)) {
        settings.preamble_bits = pick(rng, 0, 32);
    }
    if (chance(rng, 60)) {
        settings.sync_errors = pick(rng, 0, 4);
    }
    return settings;
}

TEST(scanner_differential_test, records_in_every_form_give_the_reference_frames)
{
    const int cases = scaled(600);
    // One scanner for all records: each scan_start begins a record.
    rf::FrameScanner scanner;
    rf::FrameScanner plain_scanner;
    rf::scan_use_plain_forms(plain_scanner, true);
    int framecodec_runs = 0;
    for (int index = 0; index < cases; ++index) {
        std::mt19937 rng = case_rng(1601, index);
        const rf::ScanSettings settings = draw_settings(rng);
        for (const rf::BitForm form :
             {rf::BitForm::text, rf::BitForm::unpacked, rf::BitForm::packed}) {
            Record record = draw_record(rng, settings, form == rf::BitForm::packed);
            while (imitated(record, settings)) {
                record = draw_record(rng, settings, form == rf::BitForm::packed);
            }
            SCOPED_TRACE("case " + std::to_string(index) + ", form " +
                         std::to_string(static_cast<int>(form)) + ", preamble " +
                         std::to_string(settings.preamble_bits) + ", errors " +
                         std::to_string(settings.sync_errors) + ", bits " + record.bits);
            std::uint64_t turned = 0;
            const std::vector<Frame> expected = reference_scan(record.bits, settings, &turned);
            const Bytes input = in_form(record.bits, form, rng);
            std::uint64_t scanner_turned = 0;
            ASSERT_EQ(scan_record(scanner, input, form, settings, rng, &scanner_turned), expected);
            EXPECT_EQ(scanner_turned, turned);
            ASSERT_EQ(scan_record(plain_scanner, input, form, settings, rng, &scanner_turned),
                      expected);
            EXPECT_EQ(scanner_turned, turned);

            // Exactly the frames put in, with the verdicts they were given.
            ASSERT_EQ(expected.size(), record.frames.size());
            for (std::size_t i = 0; i < expected.size(); ++i) {
                const Planted& planted = record.frames[i];
                EXPECT_EQ(expected[i].offset, planted.sync_at) << i;
                EXPECT_EQ(expected[i].valid, planted.intact) << i;
                if (!planted.length_hit) {
                    EXPECT_EQ(expected[i].truncated, planted.cut) << i;
                }
            }

            // A few frames through the built framecodec too.
            for (const Frame& frame : expected) {
                if (frame.truncated || framecodec_runs >= 200 || !chance(rng, 10)) {
                    continue;
                }
                ++framecodec_runs;
                const std::size_t body = frame.offset + 32;
                const std::string capture =
                    preamble + sync +
                    record.bits.substr(body, 8 * static_cast<std::size_t>(frame.bytes - 8));
                const testsupport::ProgramRun run =
                    testsupport::run_codec(FRAMECODEC_BIN, "d", capture);
                EXPECT_EQ(run.status, 0);
                EXPECT_EQ(run.out, model::to_bits(frame.frame));
            }
        }
    }
}

TEST(scanner_differential_test, records_after_the_sync_word_give_the_reference_frames)
{
    // A record cut right behind its first frame's sync word, as a receiver
    // that matched the sync word prints it: the first frame from the first
    // bit on, whatever it holds (BAD, truncated), and the search behind it.
    const int cases = scaled(300);
    rf::FrameScanner scanner;
    for (int index = 0; index < cases; ++index) {
        std::mt19937 rng = case_rng(1603, index);
        rf::ScanSettings settings = draw_settings(rng);
        settings.after_sync = true;
        for (const rf::BitForm form :
             {rf::BitForm::text, rf::BitForm::unpacked, rf::BitForm::packed}) {
            const Record record = draw_record(rng, settings, false);
            std::string bits = record.bits;
            if (!record.frames.empty()) {
                bits.erase(0, record.frames.front().sync_at + sync.size());
            }
            if (form == rf::BitForm::packed) {
                bits += junk(rng, static_cast<int>((8 - bits.size() % 8) % 8));
            }
            SCOPED_TRACE("case " + std::to_string(index) + ", form " +
                         std::to_string(static_cast<int>(form)) + ", preamble " +
                         std::to_string(settings.preamble_bits) + ", errors " +
                         std::to_string(settings.sync_errors) + ", bits " + bits);
            std::uint64_t turned = 0;
            const std::vector<Frame> expected = reference_scan(bits, settings, &turned);
            ASSERT_EQ(expected.empty(), bits.empty());
            std::uint64_t scanner_turned = 0;
            ASSERT_EQ(scan_record(scanner, in_form(bits, form, rng), form, settings, rng,
                                  &scanner_turned),
                      expected);
            EXPECT_EQ(scanner_turned, turned);
        }
    }
}

TEST(scanner_differential_test, a_stream_of_records_is_one_scan)
{
    // The records of a case back to back as one stream, in each form: the
    // frames are the reference's on the whole stream, offsets from its start.
    const int cases = scaled(150);
    for (int index = 0; index < cases; ++index) {
        std::mt19937 rng = case_rng(1602, index);
        const rf::ScanSettings settings = draw_settings(rng);
        std::string stream;
        for (int records = pick(rng, 2, 8); records > 0; --records) {
            stream += draw_record(rng, settings, true).bits;
        }
        SCOPED_TRACE("case " + std::to_string(index) + ", bits " + stream);
        const std::vector<Frame> expected = reference_scan(stream, settings);
        for (const rf::BitForm form :
             {rf::BitForm::text, rf::BitForm::unpacked, rf::BitForm::packed}) {
            rf::FrameScanner scanner;
            const Bytes input = in_form(stream, form, rng);
            ASSERT_EQ(scan_record(scanner, input, form, settings, rng), expected);
            std::vector<Frame> whole;
            for (const rf::FoundFrame& found : rf::scan(input, form, settings)) {
                whole.push_back(plain_of(found));
            }
            ASSERT_EQ(whole, expected);
        }
    }
}

}  // namespace
