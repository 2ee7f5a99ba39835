// Prints the check value of "123456789" through the installed library.
#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>

#include "radioframe/radioframe.hpp"

int main()
{
    constexpr std::string_view check = "123456789";
    const std::uint8_t bytes[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    static_assert(sizeof bytes == check.size());
    std::printf("%04x\n", static_cast<unsigned>(radioframe::crc(std::span(bytes))));
    return 0;
}
