// Frames under a format: the bytes behind the sync word built and read.
#include <algorithm>
#include <cstring>

#include "radioframe/crcmodel.hpp"
#include "radioframe/format.hpp"
#include "radioframe/layout.hpp"
#include "radioframe/scramble.hpp"

namespace radioframe {
namespace {

// XORs byte g of `bytes` with the format's mask byte g, a period of masks at a time.
void whiten(const CompiledFormat& format, std::span<std::uint8_t> bytes)
{
    if (format.format.whitening == Whitening::none) {
        return;
    }
    for (std::size_t done = 0; done < bytes.size(); done += PN9_PERIOD) {
        const std::size_t count = std::min(bytes.size() - done, PN9_PERIOD);
        std::uint8_t* const block = bytes.data() + done;
        for (std::size_t g = 0; g < count; ++g) {
            block[g] ^= format.masks[g];
        }
    }
}

// The payload chain works on the default frame's layout: the body stands
// where that frame's length byte and payload stand, two bytes for its check
// sequence behind. `work` holds two such frames, format_work_capacity(body).
// Writes the chain's form of `body` into `out` (of body.size() bytes).
void run_chain(std::span<const std::uint8_t> body, bool descrambling, std::span<std::uint8_t> work,
               std::span<std::uint8_t> out)
{
    const std::size_t half = work.size() / 2;
    const std::span<std::uint8_t> source = work.first(half);
    const std::span<std::uint8_t> target = work.subspan(half, half);
    std::fill(source.begin(), source.end(), std::uint8_t{0});
    std::copy(body.begin(), body.end(), source.begin() + LENGTH_BYTE);
    std::copy(source.begin(), source.end(), target.begin());
    const auto n = static_cast<std::int32_t>(LENGTH_BYTE + body.size() + CHECK_SEQUENCE_BYTES);
    if (descrambling) {
        descramble_payload(source, target, n);
    } else {
        scramble_payload(source, target, n);
    }
    std::copy_n(target.begin() + LENGTH_BYTE, body.size(), out.begin());
}

// The check sequence of `count` bytes stored at `at`, in the format's byte order.
std::uint32_t read_check(const FrameFormat& format, const std::uint8_t* at, std::size_t count)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t index = format.check_order == CheckOrder::high_first ? i : count - 1 - i;
        value = value << 8 | at[index];
    }
    return value;
}

void write_check(const FrameFormat& format, std::uint32_t value, std::uint8_t* at,
                 std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t index = format.check_order == CheckOrder::high_first ? count - 1 - i : i;
        at[index] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// The bytes of a body of `body` bytes in `bytes` that the check covers:
// from byte check_from on, none where the body ends before.
std::span<const std::uint8_t> covered(const FrameFormat& format,
                                      std::span<const std::uint8_t> bytes, std::size_t body)
{
    const std::size_t from = std::min<std::size_t>(format.check_from, body);
    return bytes.subspan(from, body - from);
}

// The frame's body size, from the length byte (de-whitened) or the fixed length.
struct Extent {
    std::size_t body = 0;
    bool counts_too_few = false;  // a length byte counting fewer bytes than the check's
};

Extent extent_of(const FrameFormat& format, std::uint8_t length)
{
    const std::size_t total = format_total_from_length(format, length);
    return {total - check_bytes(format),
            format.length == LengthRule::byte_and_check && length < check_bytes(format)};
}

// Writes the low `bits` bits of `value`, the most significant first.
std::size_t write_field(std::uint64_t value, unsigned bits, char* text)
{
    for (unsigned i = 0; i < bits; ++i) {
        text[i] = ((value >> (bits - 1 - i)) & 1U) != 0 ? '1' : '0';
    }
    return bits;
}

}  // namespace

std::size_t encode_format_body(const CompiledFormat& format, std::span<const std::uint8_t> body,
                               std::span<std::uint8_t> on_air, std::span<std::uint8_t> work)
{
    const FrameFormat& f = format.format;
    const std::size_t check = check_bytes(f);
    const std::size_t total = format_frame_bytes(f, body.size());
    if (on_air.size() < total || work.size() < format_work_capacity(body.size())) {
        return 0;
    }
    if (f.scrambler == Scrambler::chain) {
        run_chain(body, false, work.first(format_work_capacity(body.size())), on_air);
    } else {
        std::copy(body.begin(), body.end(), on_air.begin());
    }
    const bool over_air = f.check_over == CheckOver::air;
    if (over_air) {
        whiten(format, on_air.first(body.size()));
    }
    if (check != 0) {
        const std::uint32_t value =
            crc_table_compute(format.check, covered(f, on_air, body.size()));
        write_check(f, value, on_air.data() + body.size(), check);
    }
    if (!over_air) {
        whiten(format, on_air.first(total));
    }
    return total;
}

std::size_t write_format_frame_bits(const FrameFormat& format, std::span<const std::uint8_t> on_air,
                                    std::span<char> text)
{
    const std::size_t size = format.preamble.bits + format.sync.bits + 8 * on_air.size();
    if (text.size() < size) {
        return 0;
    }
    char* out = text.data();
    out += write_field(format.preamble.value, format.preamble.bits, out);
    out += write_field(format.sync.value, format.sync.bits, out);
    for (std::size_t i = 0; i < on_air.size(); ++i) {
        write_field(on_air[i], 8, out + 8 * i);
    }
    return size;
}

CheckedBody check_format_body(const CompiledFormat& format, std::span<const std::uint8_t> received,
                              std::span<std::uint8_t> plain, std::span<std::uint8_t> work)
{
    CheckedBody result;
    if (plain.size() < received.size() || work.size() < format_work_capacity(received.size())) {
        result.too_small = true;
        return result;
    }
    const FrameFormat& f = format.format;
    const std::size_t check = check_bytes(f);
    // The body's extent, from the length rule.
    Extent extent{f.fixed_bytes, false};
    if (f.length != LengthRule::fixed) {
        if (received.size() <= f.length_at) {
            result.truncated = true;
            return result;
        }
        const auto length = static_cast<std::uint8_t>(
            received[f.length_at] ^
            (f.whitening == Whitening::none ? 0 : format.masks[f.length_at]));
        result.length_byte = length;
        extent = extent_of(f, length);
    }
    const std::size_t body = extent.body;
    const std::size_t total = body + check;
    result.bytes = total;
    result.payload_bytes =
        f.length == LengthRule::fixed ? body : body - std::size_t{f.length_at} - 1;
    if (received.size() < total) {
        result.truncated = true;
        return result;
    }
    std::copy_n(received.begin(), total, plain.begin());
    const bool over_air = f.check_over == CheckOver::air;
    whiten(format, plain.first(over_air ? body : total));
    if (check != 0) {
        result.check_received = read_check(f, plain.data() + body, check);
        result.check_computed =
            crc_table_compute(format.check, covered(f, over_air ? received : plain, body));
    }
    result.valid = !extent.counts_too_few && body > f.check_from &&
                   result.check_received == result.check_computed;
    if (f.scrambler == Scrambler::chain) {
        run_chain(plain.first(body), true, work.first(format_work_capacity(body)), plain);
    }
    return result;
}

}  // namespace radioframe
