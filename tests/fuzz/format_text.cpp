// Property: any text either reads as a valid format whose written text reads
// back as the same format, or is refused with a message; nothing is read or
// written outside the text and the buffers.
//
// The same text also names a CRC and gives a model: a name the catalogue
// finds is one of its models and leads back to itself, its check value is
// what the plain register gives; the nearest names are catalogue names; and
// a model made from the text's first bytes gives the same value table-wise
// as bit by bit over the whole text.
#include <array>
#include <memory>
#include <string>

#include "fuzz_support.hpp"
#include "radioframe/crccatalogue.hpp"
#include "radioframe/crcmodel.hpp"
#include "radioframe/format.hpp"

namespace rf = radioframe;
using fuzzsupport::require;

namespace {

std::uint32_t word_at(const std::uint8_t* data, std::size_t size, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = at; i < at + 4; ++i)
        value = (value << 8) | (i < size ? data[i] : 0U);
    return value;
}

void check_crcs(const std::uint8_t* data, std::size_t size, std::string_view text,
                const std::vector<std::string>& args)
{
    static constexpr std::array<std::uint8_t, 9> CHECK = {'1', '2', '3', '4', '5',
                                                          '6', '7', '8', '9'};
    if (const rf::CatalogueModel* found = rf::find_crc_model(text)) {
        require(rf::find_crc_model(found->name) == found, "a found model's name finds it", args);
        require(rf::crc_model_valid(found->model) &&
                    rf::crc_model_compute(found->model, CHECK) == found->check,
                "a found model gives its check value", args);
        require(rf::find_crc_model_of(found->model) != nullptr, "a found model's parameters", args);
    }
    std::array<std::string_view, 4> names{};
    const std::size_t count = rf::nearest_crc_names(text, names);
    require(count <= names.size(), "the nearest names fit", args);
    for (std::size_t i = 0; i < count; ++i)
        require(rf::find_crc_model(names[i]) != nullptr, "a nearest name is a model's", args);

    // A model from the first bytes: width, reflection, poly, init, xorout.
    if (size == 0)
        return;
    rf::CrcModel model;
    model.width = static_cast<std::uint8_t>(8 + data[0] % 25);
    model.reflected = (data[0] & 0x80) != 0;
    const std::uint32_t mask = rf::crc_width_mask(model.width);
    model.poly = word_at(data, size, 1) & mask;
    model.init = word_at(data, size, 5) & mask;
    model.xorout = word_at(data, size, 9) & mask;
    require(rf::crc_model_valid(model), "a model whose values fit its width is valid", args);
    const std::span<const std::uint8_t> bytes(data, size);
    require(rf::crc_table_compute(rf::crc_table_make(model), bytes) ==
                rf::crc_model_compute(model, bytes),
            "the table gives what the register gives", args);
    rf::CrcModel wider = model;
    wider.init = model.init | ~mask;
    require(model.width == 32 || !rf::crc_model_valid(wider), "a value wider than the model", args);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A buffer of exactly the text's size: the sanitizer sees any read past it.
    const auto exact = std::make_unique<char[]>(size);
    std::copy(data, data + size, exact.get());
    const std::string_view text(exact.get(), size);
    const std::vector<std::string> args = {std::string(text)};

    check_crcs(data, size, text, args);
    const rf::ParsedFormat parsed = rf::parse_format(text);
    if (!parsed.ok) {
        require(!parsed.error().empty() && parsed.error().size() <= rf::FORMAT_MESSAGE_CAPACITY,
                "a refused text gets a message", args);
        return 0;
    }
    require(rf::format_valid(parsed.format), "what reads is valid", args);
    const auto written = std::make_unique<char[]>(rf::FORMAT_TEXT_CAPACITY);
    const std::size_t count =
        rf::write_format_text(parsed.format, {written.get(), rf::FORMAT_TEXT_CAPACITY});
    require(count > 0 && count <= rf::FORMAT_TEXT_CAPACITY, "the text is written", args);
    const rf::ParsedFormat again = rf::parse_format({written.get(), count});
    require(again.ok && again.format == parsed.format, "the written text reads back the same",
            args);
    return 0;
}
