#include "shell.hpp"

#include <cstdio>

namespace shell {

int finish(int status)
{
    return std::fflush(stdout) != 0 || std::ferror(stdout) != 0 ? STATUS_OUTPUT_FAILED : status;
}

}  // namespace shell
