// Property: expand_chips and collapse_chips called chunk after chunk (the
// run carried in one ChipRun), however the text is cut, write together
// exactly what chipcodec prints for the whole text according to the
// reference model.
//
// Input: "<mode>\0<text>\0<chunk lengths>", the argument form of the
// program's corpus with a third argument whose bytes are the chunk lengths.
#include "chunks.hpp"
#include "fuzz_support.hpp"
#include "radioframe/chips.hpp"

namespace rf = radioframe;
using fuzzsupport::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto args = fuzzsupport::arguments_of({data, size}, "chipcodec");
    if (args.size() < 3) {
        return 0;
    }
    const bool expanding = args[1][0] == 'd';
    std::string out;
    rf::ChipRun run;
    for (const std::string_view chunk :
         fuzzsupport::chunks_of(args[2], args.size() > 3 ? args[3] : "")) {
        // Each chunk into a buffer of exactly the documented size.
        std::string piece(
            expanding ? rf::expanded_capacity(chunk.size()) : rf::collapsed_capacity(chunk.size()),
            '\0');
        piece.resize(expanding ? rf::expand_chips(chunk, piece)
                               : rf::collapse_chips(chunk, run, piece));
        out += piece;
    }
    require(out == model::chipcodec(args[1], args[2]).out, "chunks give the model's chip code",
            args);
    return 0;
}
