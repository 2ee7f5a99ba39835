// Property: any '0'/'1' data text passed as a chunk that starts anywhere in
// the whole text, and that ends it or not, gives with its sync bits inserted
// the model's line characters for that stretch of the whole text; removing
// the sync bits from them, at the line offset where the chunk starts, gives
// the chunk back.
//
// Input: byte 0 holds `last` (bit 0); bytes 1 to 4 the chunk's offset in the
// whole text (little-endian); each further byte one data character (its
// lowest bit).
#include <array>
#include <vector>

#include "fuzz_support.hpp"
#include "radioframe/linecode.hpp"

namespace rf = radioframe;
using fuzzsupport::require;

namespace {

constexpr std::size_t HEADER = 5;

// The line position of data character `index` of the whole text: after data
// characters 2 and 5 of a byte comes their complement, after character 7 the pair.
constexpr std::array<std::size_t, rf::DATA_GROUP> LINE_PLACE = {0, 1, 2, 4, 5, 6, 8, 9};

std::size_t line_place(std::size_t index)
{
    return index / rf::DATA_GROUP * rf::LINE_GROUP + LINE_PLACE[index % rf::DATA_GROUP];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::array<std::uint8_t, HEADER> header{};
    for (std::size_t i = 0; i < HEADER && i < size; ++i) {
        header[i] = data[i];
    }
    const bool last = (header[0] & 1U) != 0;
    std::size_t offset = 0;
    for (std::size_t i = HEADER - 1; i >= 1; --i) {
        offset = offset << 8U | header[i];
    }
    const std::size_t count = size > HEADER ? size - HEADER : 0;
    std::string bits(count, '0');
    for (std::size_t i = 0; i < count; ++i) {
        bits[i] = (data[HEADER + i] & 1U) != 0 ? '1' : '0';
    }
    const std::vector<std::string> texts = {bits, std::to_string(offset), last ? "last" : "more"};

    std::string line(rf::stuffed_capacity(count), '\0');
    line.resize(rf::insert_sync_bits(bits, offset, last, line));

    // The line code repeats every byte, so the whole text may start with the
    // chunk's place in its byte; one more character stands for a text that
    // goes on.
    const std::size_t skip = offset % rf::DATA_GROUP;
    const std::string whole = std::string(skip, '0') + bits + (last ? "" : "0");
    const std::string model_line = model::stuffcodec("e", whole).out;
    const std::size_t from = line_place(skip);
    const std::string expected = last ? model_line.substr(std::min(from, model_line.size()))
                                      : model_line.substr(from, line_place(skip + count) - from);
    require(line == expected, "the model's line characters for the chunk", texts);

    std::string back(line.size(), '\0');
    back.resize(rf::remove_sync_bits(line, line_place(offset), back));
    require(back == bits, "removing the sync bits gives the data back", texts);
    return 0;
}
