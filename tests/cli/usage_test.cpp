// What every program does with too few arguments, and how it reads the mode letter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.hpp"
#include "run_program.hpp"

using testsupport::run_program;

namespace {

TEST(usage_test, too_few_arguments_print_the_usage_text_and_succeed)
{
    for (const std::string path : {FRAMECODEC_BIN, SCRAMBLECODEC_BIN, STUFFCODEC_BIN}) {
        for (const std::vector<std::string>& args :
             std::vector<std::vector<std::string>>{{path}, {path, "d"}, {"my-name", "e"}}) {
            const auto run = run_program(path, args);
            EXPECT_EQ(run.out, testsupport::usage_text(args[0])) << path << " with " << args.size();
            EXPECT_EQ(run.status, 0) << path;
            EXPECT_EQ(run.err, "") << path;
        }
    }
}

TEST(usage_test, chipcodec_prints_nothing_with_too_few_arguments)
{
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{CHIPCODEC_BIN}, {CHIPCODEC_BIN, "d"}}) {
        const auto run = run_program(CHIPCODEC_BIN, args);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
    }
}

TEST(usage_test, only_a_first_letter_d_selects_decoding)
{
    // stuffcodec shows the direction plainly: decoding drops characters, encoding adds them.
    const struct {
        const char* mode;
        const char* expected;
    } cases[] = {
        {"d", "10110011"},          {"decode", "10110011"},     {"dxyz", "10110011"},
        {"D", "10100101010111011"}, {"e", "10100101010111011"}, {"encode", "10100101010111011"},
        {"x", "10100101010111011"}, {"", "10100101010111011"},  {"\xff", "10100101010111011"},
    };
    for (const auto& c : cases) {
        const auto run =
            run_program(STUFFCODEC_BIN, {STUFFCODEC_BIN, c.mode, "101010011101", "extra"});
        EXPECT_EQ(run.out, c.expected) << "mode '" << c.mode << "'";
        EXPECT_EQ(run.status, 0);
    }
}

}  // namespace
