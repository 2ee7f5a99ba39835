#include "radioframe/format.hpp"

#include "radioframe/crcmodel.hpp"
#include "radioframe/layout.hpp"
#include "radioframe/whitening.hpp"

namespace radioframe {
namespace {

// The default format is the frame of layout.hpp, whitening.hpp and crc.hpp,
// compiled before the program runs.
constexpr std::uint64_t word_of(const std::array<std::uint8_t, 4>& bytes)
{
    return std::uint64_t{bytes[0]} << 24 | std::uint64_t{bytes[1]} << 16 |
           std::uint64_t{bytes[2]} << 8 | bytes[3];
}
static_assert(DEFAULT_COMPILED.format.sync.value == word_of(SYNC_WORD) &&
              DEFAULT_COMPILED.format.sync.bits == SYNC_PATTERN.size());
static_assert(DEFAULT_COMPILED.format.preamble.bits == PREAMBLE_LENGTH &&
              DEFAULT_COMPILED.format.preamble.value == 0xAAAAAAAAU && PREAMBLE_BYTE == 0xAA);
static_assert(check_bytes(DEFAULT_FORMAT) == CHECK_SEQUENCE_BYTES);
static_assert(DEFAULT_COMPILED.masks[0] == 0xFF && DEFAULT_COMPILED.masks[1] == 0xE1 &&
              DEFAULT_COMPILED.masks[2] == 0x1D && DEFAULT_COMPILED.masks[3] == 0x9A);
constexpr std::array<std::uint8_t, 9> CHECK_TEXT = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
static_assert(crc_table_compute(DEFAULT_COMPILED.check, CHECK_TEXT) == 0xAEE7);

}  // namespace

bool format_valid(const FrameFormat& format)
{
    const bool bits_fit = format.preamble.bits <= FORMAT_MAX_PREAMBLE_BITS &&
                          format.sync.bits >= FORMAT_MIN_SYNC_BITS &&
                          format.sync.bits <= FORMAT_MAX_SYNC_BITS;
    const auto fits = [](const FormatBits& field) {
        return field.bits >= 64 || (field.value >> field.bits) == 0;
    };
    const bool fixed_fits =
        format.length == LengthRule::fixed
            ? format.fixed_bytes >= 1 && format.fixed_bytes <= FORMAT_MAX_FIXED_BYTES
            : format.fixed_bytes == 0;
    const bool check_fits = format.has_check
                                ? crc_model_valid(format.check) && format.check.width % 8 == 0
                                : format.check == CrcModel{0, 0, 0, 0, false};
    const bool length_at_fits =
        format.length_at == 0 ||
        (format.length != LengthRule::fixed && format.length_at <= FORMAT_MAX_LENGTH_AT &&
         format.scrambler == Scrambler::none);
    const bool coverage_fits =
        format.has_check
            ? format.check_from <= FORMAT_MAX_CHECK_FROM &&
                  (format.length != LengthRule::fixed || format.check_from < format.fixed_bytes)
            : format.check_from == 0 && format.check_over == CheckOver::plain;
    return bits_fit && fits(format.preamble) && fits(format.sync) && fixed_fits && check_fits &&
           length_at_fits && coverage_fits && format.length <= LengthRule::fixed &&
           format.whitening <= Whitening::none && format.check_order <= CheckOrder::low_first &&
           format.check_over <= CheckOver::air && format.scrambler <= Scrambler::none;
}

}  // namespace radioframe
