/*
 * Checks the line code that inserts complement bits into a text of bits, and its inverse, on whole
 * texts and on texts cut in two. The helpers convert the first chunk, then the second, and join
 * the outputs. Each call is told where its chunk starts in the whole text, which lets it carry on
 * in the middle of a group.
 */
#include "radioframe/linecode.hpp"

#include <gtest/gtest.h>

#include <string>

#include "model.hpp"

namespace rf = radioframe;

namespace {

// The line code of `text` from chunks cut at `split`, into buffers of exactly
// the documented sizes.
std::string inserted(const std::string& text, std::size_t split)
{
    std::string first(rf::stuffed_capacity(split), '\0');
    // The first chunk is the last one only if it holds everything. The flag matters at a byte's
    // end, where a pair follows unless the text stops there.
    first.resize(rf::insert_sync_bits(std::string_view(text).substr(0, split), 0,
                                      split == text.size(), first));
    const std::string_view rest = std::string_view(text).substr(split);
    std::string second(rf::stuffed_capacity(rest.size()), '\0');
    second.resize(rf::insert_sync_bits(rest, split, true, second));
    return first + second;
}

std::string removed(const std::string& line, std::size_t split)
{
    std::string first(split, '\0');
    first.resize(rf::remove_sync_bits(std::string_view(line).substr(0, split), 0, first));
    const std::string_view rest = std::string_view(line).substr(split);
    std::string second(rest.size(), '\0');
    second.resize(rf::remove_sync_bits(rest, split, second));
    return first + second;
}

TEST(linecode_test, worked_example_and_edges)
{
    // 10110011 becomes 1010 1001 11: 101 gains its last bit's complement 0, 100 gains 1, and the
    // final two bits gain none.
    const struct {
        const char* name;
        std::string data;
        std::string line;
    } cases[] = {
        {"empty", "", ""},
        {"complements after positions 2 and 5", "001001", "00100010"},
        {"no pair after the last byte", "10110011", "1010100111"},
        {"pair between bytes", "1011001110110011", "1010100111011010100111"},
        {"other characters copied, complement 0", "ab\xff",
         "ab\xff"
         "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(inserted(c.data, c.data.size()), c.line) << c.name;
        if (c.data.find_first_not_of("01") == std::string::npos) {
            EXPECT_EQ(removed(c.line, c.line.size()), c.data) << c.name;
        }
    }
}

TEST(linecode_test, every_split_point_gives_the_whole_text)
{
    // Across whole groups, a group's end and the pair after it.
    const std::string data = "101100111x1100110001110111101";
    const std::string line = model::stuffcodec("e", data).out;
    // Both ends are included, so each chunk is empty once.
    for (std::size_t split = 0; split <= data.size(); ++split) {
        EXPECT_EQ(inserted(data, split), line) << "data split at " << split;
    }
    for (std::size_t split = 0; split <= line.size(); ++split) {
        EXPECT_EQ(removed(line, split), data) << "line split at " << split;
    }
}

}  // namespace
