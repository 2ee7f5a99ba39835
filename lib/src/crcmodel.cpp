#include "radioframe/crcmodel.hpp"

namespace radioframe {

bool crc_model_valid(const CrcModel& model)
{
    if (model.width < 8 || model.width > 32) {
        return false;
    }
    const std::uint32_t mask = crc_width_mask(model.width);
    return (model.poly & ~mask) == 0 && (model.init & ~mask) == 0 && (model.xorout & ~mask) == 0;
}

std::uint32_t crc_model_compute(const CrcModel& model, std::span<const std::uint8_t> data)
{
    const unsigned width = model.width;
    const std::uint32_t mask = crc_width_mask(width);
    const std::uint32_t top = std::uint32_t{1} << (width - 1U);
    std::uint32_t reg = model.init & mask;
    for (const std::uint8_t byte : data) {
        const std::uint32_t in = model.reflected ? crc_reflect(byte, 8) : byte;
        // Each bit of the byte, most significant first, enters at the top.
        for (int bit = 7; bit >= 0; --bit) {
            const bool feedback = ((reg & top) != 0) != (((in >> bit) & 1U) != 0);
            reg = (reg << 1) & mask;
            if (feedback) {
                reg ^= model.poly;
            }
        }
    }
    if (model.reflected) {
        reg = crc_reflect(reg, width);
    }
    return (reg ^ model.xorout) & mask;
}

}  // namespace radioframe
