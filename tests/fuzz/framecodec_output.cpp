// Property: any argument vector makes the built framecodec print exactly what the
// reference model prints, with its exit status, and nothing on standard error.
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzsupport::check_program(model::Program::framecodec, FRAMECODEC_BIN, {data, size});
    return 0;
}
