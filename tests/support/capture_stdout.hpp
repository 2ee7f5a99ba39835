// capture_stdout -- what a library function writes to standard output.
#pragma once

#include <cstdio>
#include <string>

#include <unistd.h>

namespace testsupport {

// Runs `write` with standard output sent to a temporary file and returns what it wrote.
template <typename Write>
std::string capture_stdout(Write write)
{
    std::fflush(stdout);
    std::FILE* const file = std::tmpfile();
    const int saved = dup(1);
    dup2(fileno(file), 1);
    write();
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);

    std::string text;
    std::rewind(file);
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
        text.append(chunk, got);
    }
    std::fclose(file);
    return text;
}

}  // namespace testsupport
