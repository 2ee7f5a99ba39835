#include "codec_cases.hpp"

#include <gtest/gtest.h>

#include <random>

#include "bit_text.hpp"
#include "run_program.hpp"

namespace clitest {

void expect_cases(const Codec& codec, std::span<const CodecCase> cases)
{
    for (const CodecCase& c : cases) {
        const auto run = testsupport::run_codec(codec.path, c.mode, c.bits);
        EXPECT_EQ(run.out, c.out) << codec.name << ": " << c.name;
        EXPECT_EQ(run.status, c.status) << codec.name << ": " << c.name;
        EXPECT_EQ(run.err, "") << codec.name << ": " << c.name;
    }
}

std::string output(const Codec& codec, const std::string& mode, const std::string& bits,
                   const std::string& what)
{
    const auto run = testsupport::run_codec(codec.path, mode, bits);
    EXPECT_EQ(run.status, 0) << codec.name << " " << mode << ": " << what;
    EXPECT_EQ(run.err, "") << codec.name << " " << mode << ": " << what;
    return run.out;
}

void expect_inverse(const Codec& codec, const std::string& forward, const std::string& inverse,
                    unsigned seed, std::size_t longest)
{
    std::mt19937 random(seed);
    for (std::size_t length = 0; length <= 40; length += testsupport::case_stride()) {
        const std::string data = testsupport::random_bits(random, length);
        const std::string what = std::to_string(length) + " characters";
        EXPECT_EQ(output(codec, inverse, output(codec, forward, data, what), what), data)
            << codec.name << ": " << what;
    }
    const std::string data = testsupport::random_bits(random, longest);
    const std::string what = std::to_string(longest) + " characters";
    EXPECT_EQ(output(codec, inverse, output(codec, forward, data, what), what), data)
        << codec.name << ": " << what;
}

}  // namespace clitest
