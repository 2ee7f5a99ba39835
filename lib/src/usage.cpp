#include "radioframe/usage.hpp"

#include <cstdio>

namespace radioframe {

void print_usage(const char* name)
{
    std::printf(
        "Usage: %s <d/e> <bit sequence>\n\td - decode\n\te - encode\n"
        "\tbit sequence as string of 0 and 1.\n",
        name != nullptr ? name : "");
}

}  // namespace radioframe
