#include "radioframe/chips.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model.hpp"

namespace rf = radioframe;

namespace {

// The chips of `chips` collapsed in chunks ending at each of `splits`, one
// ChipRun carried along, into buffers of exactly the documented sizes.
std::string collapsed(std::string_view chips, const std::vector<std::size_t>& splits)
{
    rf::ChipRun run;
    std::string bits;
    std::size_t at = 0;
    for (std::size_t end : splits) {
        const std::string_view chunk = chips.substr(at, end - at);
        std::string piece(rf::collapsed_capacity(chunk.size()), '\0');
        piece.resize(rf::collapse_chips(chunk, run, piece));
        bits += piece;
        at = end;
    }
    return bits;
}

std::string expanded(std::string_view bits, std::size_t split)
{
    std::string chips;
    for (const std::string_view chunk : {bits.substr(0, split), bits.substr(split)}) {
        std::string piece(rf::expanded_capacity(chunk.size()), '\0');
        piece.resize(rf::expand_chips(chunk, piece));
        chips += piece;
    }
    return chips;
}

TEST(chips_test, worked_examples_and_leftovers)
{
    const struct {
        const char* name;
        std::string chips;
        std::string bits;
    } cases[] = {
        {"empty", "", ""},
        {"worked example", "000110001111100", "01011"},
        {"leftover of a run dropped", "00001", "0"},
        {"six zero chips", "000000", "00"},
        {"any non-zero character is a one chip",
         "x\x80"
         "1",
         "1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(collapsed(c.chips, {c.chips.size()}), c.bits) << c.name;
    }
    EXPECT_EQ(expanded("0110", 4), "0001111000");
    EXPECT_EQ(expanded("0a", 2), "00011");
}

TEST(chips_test, every_split_point_gives_the_whole_text)
{
    // Runs that end exactly at, and carry over, a split.
    const std::string chips = "0001100011111000000x0110000000";
    const std::string bits = model::chipcodec("e", chips).out;
    for (std::size_t first = 0; first <= chips.size(); ++first) {
        for (std::size_t second = first; second <= chips.size(); ++second) {
            ASSERT_EQ(collapsed(chips, {first, second, chips.size()}), bits)
                << "split at " << first << " and " << second;
        }
    }
    const std::string text = "0110x0";
    for (std::size_t split = 0; split <= text.size(); ++split) {
        EXPECT_EQ(expanded(text, split), model::chipcodec("d", text).out) << split;
    }
}

}  // namespace
