#include <stdexcept>

#include "radioframe/convenience.hpp"

namespace radioframe {

FoundFrame found_frame(const ScannedFrame& frame)
{
    FoundFrame found;
    found.offset = frame.offset;
    found.preamble_bits = frame.preamble_bits;
    found.sync_errors = frame.sync_errors;
    found.bytes = frame.bytes;
    if (frame.length_byte >= 0) {
        found.length_byte = static_cast<std::uint8_t>(frame.length_byte);
    }
    if (frame.has_check) {
        found.check_received = frame.check_received;
        found.check_computed = frame.check_computed;
    }
    found.valid = frame.valid;
    found.truncated = frame.truncated;
    found.payload.assign(frame.payload.begin(), frame.payload.end());
    found.frame.assign(frame.frame.begin(), frame.frame.end());
    return found;
}

std::vector<FoundFrame> scan(std::span<const std::uint8_t> bits, BitForm form,
                             const ScanSettings& settings)
{
    FrameScanner scanner;
    if (!scan_start(scanner, settings, form)) {
        throw std::invalid_argument(
            "radioframe: preamble bits must be 0 to 32 and sync errors 0 to 4");
    }
    scan_feed(scanner, bits);
    scan_finish(scanner);
    std::vector<FoundFrame> frames;
    ScannedFrame frame;
    while (scan_next(scanner, frame) == ScanStep::frame) {
        frames.push_back(found_frame(frame));
    }
    return frames;
}

}  // namespace radioframe
