#include "radioframe/scanner.hpp"

namespace radioframe {

bool scan_settings_valid(const ScanSettings& settings)
{
    return settings.preamble_bits >= 0 && settings.preamble_bits <= SCAN_MAX_PREAMBLE_BITS &&
           settings.sync_errors >= 0 && settings.sync_errors <= SCAN_MAX_SYNC_ERRORS;
}

bool scan_start(FrameScanner& scanner, const ScanSettings& settings, BitForm form)
{
    scanner = FrameScanner{};
    scanner.settings = settings;
    scanner.form = form;
    return scan_settings_valid(settings);
}

void scan_feed(FrameScanner& scanner, std::span<const std::uint8_t> piece)
{
    scanner.piece = piece.data();
    scanner.piece_size = piece.size();
    scanner.piece_at = 0;
}

void scan_finish(FrameScanner& scanner) { scanner.finishing = true; }

ScanStep scan_next(FrameScanner& scanner, ScannedFrame& /*frame*/)
{
    return scanner.finishing ? ScanStep::done : ScanStep::need_more;
}

}  // namespace radioframe
