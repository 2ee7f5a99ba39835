// Property: any text either reads as a valid format whose written text reads
// back as the same format, or is refused with a message; nothing is read or
// written outside the text and the buffers.
#include <memory>
#include <string>

#include "fuzz_support.hpp"
#include "radioframe/format.hpp"

namespace rf = radioframe;
using fuzzsupport::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A buffer of exactly the text's size: the sanitizer sees any read past it.
    const auto exact = std::make_unique<char[]>(size);
    std::copy(data, data + size, exact.get());
    const std::string_view text(exact.get(), size);
    const std::vector<std::string> args = {std::string(text)};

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
