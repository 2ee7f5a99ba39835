// Property: insert_sync_bits and remove_sync_bits called chunk after chunk,
// however the text is cut, write together exactly what stuffcodec prints
// for the whole text according to the reference model.
//
// Input: "<mode>\0<text>\0<chunk lengths>", the argument form of the
// program's corpus with a third argument whose bytes are the chunk lengths.
#include "chunks.hpp"
#include "fuzz_support.hpp"
#include "radioframe/linecode.hpp"

namespace rf = radioframe;
using fuzzsupport::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto args = fuzzsupport::arguments_of({data, size}, "stuffcodec");
    if (args.size() < 3) {
        return 0;
    }
    const bool decoding = args[1][0] == 'd';
    const std::string& text = args[2];
    std::string out;
    std::size_t offset = 0;
    const auto chunks = fuzzsupport::chunks_of(text, args.size() > 3 ? args[3] : "");
    for (const std::string_view chunk : chunks) {
        // Each chunk into a buffer of exactly the documented size.
        std::string piece(decoding ? chunk.size() : rf::stuffed_capacity(chunk.size()), '\0');
        const bool last = offset + chunk.size() == text.size();
        piece.resize(decoding ? rf::remove_sync_bits(chunk, offset, piece)
                              : rf::insert_sync_bits(chunk, offset, last, piece));
        out += piece;
        offset += chunk.size();
    }
    require(out == model::stuffcodec(args[1], text).out, "chunks give the model's line code", args);
    return 0;
}
