// Property: under any frame format, the frame scanner finds the same frames
// however its input is cut into pieces, in whichever of the three forms the
// same bits are written, with the plain search as with the one that passes
// over bytes; and every whole frame it reports is what check_format_body
// reads of the bits behind its sync word.
//
// Input: a byte t, then t characters of format text (inputs whose text
// parse_format refuses are skipped), a form byte (0 text, 1 unpacked, 2
// packed, modulo 3), the required preamble bits (modulo 33), the sync bits
// allowed to differ (modulo 5; the next bit of that byte: whether the input
// starts after a sync word), a count c, then c piece lengths (bytes, as
// chunks_of reads them) and the bits in that form.
#include <memory>
#include <string>
#include <vector>

#include "bit_forms.hpp"
#include "chunks.hpp"
#include "fuzz_support.hpp"
#include "radioframe/format.hpp"
#include "radioframe/scanner.hpp"
#include "scan_forms.hpp"

namespace rf = radioframe;
using fuzzsupport::require;

namespace {

struct Found {
    std::uint64_t offset;
    std::int32_t sync_errors;
    std::int32_t bytes;
    std::int32_t length_byte;
    std::uint32_t check_received;
    std::uint32_t check_computed;
    bool valid;
    bool truncated;
    std::vector<std::uint8_t> frame;
    std::vector<std::uint8_t> payload;
    bool operator==(const Found&) const = default;
};

std::vector<Found> scan_in_pieces(std::string_view input, rf::BitForm form,
                                  const rf::ScanSettings& settings, std::string_view lengths,
                                  bool plainly)
{
    static auto scanner = std::make_unique<rf::FrameScanner>();
    rf::scan_use_plain_forms(*scanner, plainly);
    rf::scan_start(*scanner, settings, form);
    std::vector<Found> found;
    rf::ScannedFrame frame;
    const auto take = [&found, &frame]() {
        found.push_back({frame.offset, frame.sync_errors, frame.bytes, frame.length_byte,
                         frame.check_received, frame.check_computed, frame.valid, frame.truncated,
                         std::vector<std::uint8_t>(frame.frame.begin(), frame.frame.end()),
                         std::vector<std::uint8_t>(frame.payload.begin(), frame.payload.end())});
    };
    for (const std::string_view piece : fuzzsupport::chunks_of(input, lengths)) {
        rf::scan_feed(*scanner,
                      {reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()});
        while (rf::scan_next(*scanner, frame) == rf::ScanStep::frame) {
            take();
        }
    }
    rf::scan_finish(*scanner);
    while (rf::scan_next(*scanner, frame) == rf::ScanStep::frame) {
        take();
    }
    return found;
}

std::vector<std::uint8_t> bytes_of(std::string_view bits)
{
    std::vector<std::uint8_t> bytes(bits.size() / 8, 0);
    for (std::size_t i = 0; i < 8 * bytes.size(); ++i) {
        bytes[i / 8] = static_cast<std::uint8_t>(bytes[i / 8] << 1 | (bits[i] == '1' ? 1 : 0));
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size < 1 + std::size_t{data[0]} + 4) {
        return 0;
    }
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const rf::ParsedFormat parsed = rf::parse_format(all.substr(1, data[0]));
    if (!parsed.ok) {
        return 0;
    }
    static auto scan_format = std::make_unique<rf::ScanFormat>();
    rf::scan_format_make(*scan_format, parsed.format);
    const std::size_t at = 1 + std::size_t{data[0]};
    if (size < at + 4 + std::size_t{data[at + 3]}) {
        return 0;
    }
    const auto form = static_cast<rf::BitForm>(data[at] % 3);
    const rf::ScanSettings settings{.preamble_bits = data[at + 1] % 33,
                                    .sync_errors = data[at + 2] % 5,
                                    .after_sync = data[at + 2] / 5 % 2 == 1,
                                    .format = scan_format.get()};
    const std::string_view lengths = all.substr(at + 4, data[at + 3]);
    const std::string_view input = all.substr(at + 4 + std::size_t{data[at + 3]});
    const std::vector<std::string> texts = {fuzzsupport::text_of({data, size})};

    const std::vector<Found> whole = scan_in_pieces(input, form, settings, {}, false);
    require(scan_in_pieces(input, form, settings, lengths, false) == whole,
            "pieces give the frames of the whole", texts);
    require(scan_in_pieces(input, form, settings, lengths, true) == whole,
            "the plain search gives the same frames", texts);

    const std::string bits = fuzzsupport::bits_of(input, form);
    for (const rf::BitForm other :
         {rf::BitForm::text, rf::BitForm::unpacked, rf::BitForm::packed}) {
        if (other == form || (other == rf::BitForm::packed && bits.size() % 8 != 0)) {
            continue;
        }
        require(scan_in_pieces(fuzzsupport::written_as(bits, other), other, settings, lengths,
                               false) == whole,
                "the same bits in another form give the same frames", texts);
    }

    const bool default_frames = [&parsed] {
        rf::FrameFormat same = parsed.format;
        same.preamble = rf::DEFAULT_FORMAT.preamble;
        return same == rf::DEFAULT_FORMAT;
    }();
    if (default_frames) {
        return 0;  // the default's frames: scanner_pieces holds them
    }
    const std::size_t sync_bits = parsed.format.sync.bits;
    std::vector<std::uint8_t> plain(rf::SCAN_MAX_BODY_BYTES);
    std::vector<std::uint8_t> work(rf::format_work_capacity(plain.size()));
    for (std::size_t i = 0; i < whole.size(); ++i) {
        const Found& found = whole[i];
        require(found.frame.size() == static_cast<std::size_t>(found.bytes), "a frame of its bytes",
                texts);
        if (found.truncated) {
            require(!found.valid, "a truncated frame is not valid", texts);
            continue;
        }
        const std::size_t body =
            settings.after_sync && i == 0 ? 0 : static_cast<std::size_t>(found.offset) + sync_bits;
        const std::vector<std::uint8_t> received = bytes_of(
            std::string_view(bits).substr(body, 8 * static_cast<std::size_t>(found.bytes)));
        const rf::CheckedBody checked =
            rf::check_format_body(scan_format->compiled, received, plain, work);
        require(!checked.truncated && checked.bytes == received.size() &&
                    checked.valid == found.valid && checked.length_byte == found.length_byte &&
                    std::equal(found.frame.begin(), found.frame.end(), plain.begin()),
                "the frame check_format_body reads of its bits", texts);
        if (rf::check_bytes(parsed.format) != 0) {
            require(checked.check_received == found.check_received &&
                        checked.check_computed == found.check_computed,
                    "the check values check_format_body reads", texts);
        }
    }
    return 0;
}
