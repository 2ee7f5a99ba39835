// Property: the frame scanner finds the same frames however its input is cut
// into pieces, in whichever of the three forms the same bits are written,
// with the plain search as with the one that passes over bytes; and every
// whole frame it reports is what the reference model's framecodec decodes of
// the preamble, the sync pattern and the frame's received bits.
//
// Input: a form byte (0 text, 1 unpacked, 2 packed, modulo 3), the required
// preamble bits (modulo 33), the sync bits allowed to differ (modulo 5; the
// next bit of that byte: whether the input starts after a sync word), a
// count c, then c piece lengths (bytes, as chunks_of reads them) and the
// bits in that form.
#include <optional>
#include <string>
#include <vector>

#include "bit_forms.hpp"
#include "chunks.hpp"
#include "fixtures.hpp"
#include "fuzz_support.hpp"
#include "radioframe/convenience.hpp"
#include "radioframe/scanner.hpp"
#include "scan_forms.hpp"

namespace rf = radioframe;
using fuzzsupport::require;

namespace {

struct Found {
    std::uint64_t offset;
    std::int32_t preamble_bits;
    std::int32_t sync_errors;
    std::int32_t bytes;
    bool valid;
    bool truncated;
    std::vector<std::uint8_t> frame;
    bool operator==(const Found&) const = default;
};

std::vector<Found> scan_in_pieces(std::string_view input, rf::BitForm form,
                                  const rf::ScanSettings& settings, std::string_view lengths,
                                  bool plainly)
{
    rf::FrameScanner scanner;
    rf::scan_use_plain_forms(scanner, plainly);
    rf::scan_start(scanner, settings, form);
    std::vector<Found> found;
    rf::ScannedFrame frame;
    const auto take = [&found, &frame]() {
        found.push_back({frame.offset, frame.preamble_bits, frame.sync_errors, frame.bytes,
                         frame.valid, frame.truncated,
                         std::vector<std::uint8_t>(frame.frame.begin(), frame.frame.end())});
    };
    for (const std::string_view piece : fuzzsupport::chunks_of(input, lengths)) {
        rf::scan_feed(scanner, {reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()});
        while (rf::scan_next(scanner, frame) == rf::ScanStep::frame) {
            take();
        }
    }
    rf::scan_finish(scanner);
    while (rf::scan_next(scanner, frame) == rf::ScanStep::frame) {
        take();
    }
    return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4 || size < 4 + std::size_t{data[3]}) {
        return 0;
    }
    const auto form = static_cast<rf::BitForm>(data[0] % 3);
    const rf::ScanSettings settings{.preamble_bits = data[1] % 33,
                                    .sync_errors = data[2] % 5,
                                    .after_sync = data[2] / 5 % 2 == 1};
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const std::string_view lengths = all.substr(4, data[3]);
    const std::string_view input = all.substr(4 + std::size_t{data[3]});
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

    std::uint64_t last = 0;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        const Found& found = whole[i];
        // After the sync word, a sync word at the first bit is at 0 as the first frame is.
        require(i == 0 || found.offset > last || (settings.after_sync && found.offset == 0),
                "frames in the order of their offsets", texts);
        last = found.offset;
        require(found.frame.size() == static_cast<std::size_t>(found.bytes) && found.bytes >= 8,
                "a frame of its bytes", texts);
        if (found.truncated) {
            require(!found.valid, "a truncated frame is not valid", texts);
            continue;
        }
        // The first frame after the sync word starts at the first bit.
        const std::size_t body =
            settings.after_sync && i == 0 ? 0 : static_cast<std::size_t>(found.offset) + 32;
        const std::string received =
            bits.substr(body, 8 * static_cast<std::size_t>(found.bytes - 8));
        const std::string capture = testsupport::PREAMBLE + testsupport::SYNC + received;
        require(model::to_bits(found.frame) == model::framecodec("d", capture).out,
                "the frame framecodec decodes of its bits", texts);
    }
    return 0;
}
