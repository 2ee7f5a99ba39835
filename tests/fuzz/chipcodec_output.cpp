// Property: any argument vector makes the built chipcodec print exactly what the
// reference model prints, with its exit status, and nothing on standard error.
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzsupport::check_program(model::Program::chipcodec, CHIPCODEC_BIN, {data, size});
    return 0;
}
