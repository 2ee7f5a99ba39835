#include "radioframe/sync.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "bit_text.hpp"
#include "model.hpp"

namespace rf = radioframe;
using testsupport::PREAMBLE;
using testsupport::SYNC;

namespace {

TEST(sync_test, search_is_a_counter_that_never_backs_up)
{
    const struct {
        const char* name;
        std::string text;
        std::int32_t expected;
    } cases[] = {
        {"preamble and sync", PREAMBLE + SYNC, 0},
        {"one preamble character short", PREAMBLE.substr(1) + SYNC, -1},
        {"a zero in between", PREAMBLE + "0" + SYNC, 1},
        {"a one in between hides it", PREAMBLE + "1" + SYNC, -1},
        {"two ones hide it", PREAMBLE + "11" + SYNC, -1},
        {"four ones do not", PREAMBLE + "1111" + SYNC, 4},
        {"a hidden one, then a found one", PREAMBLE + "1" + SYNC + "0" + SYNC, 34},
        {"preamble content is not checked", std::string(40, '0') + SYNC, 8},
        {"sync twice ends too early", SYNC + SYNC, -1},
        {"sync three times: found halfway", SYNC + SYNC + SYNC, 16},
        {"first accepted occurrence wins", PREAMBLE + SYNC + PREAMBLE + SYNC, 0},
        {"cut short", PREAMBLE + SYNC.substr(0, 31), -1},
        {"no pattern", std::string(200, '1'), -1},
        {"empty", "", -1},
        {"odd characters around it", "ab\xff" + PREAMBLE + SYNC + "\x80", 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rf::find_preamble_start_in_bit(c.text), c.expected) << c.name;
    }
}

// The search skips to the last point in front of the first occurrence where
// the counter is known to be 0; the model's plain counter from the start is
// the reference. Texts are made of pieces that move the counter to every
// state: runs of ones, zeros, preambles, whole and cut patterns, another
// character. (The model compares as the programs do, on text without NUL.)
TEST(sync_test, equals_the_plain_counter_from_the_start)
{
    const std::vector<std::string> pieces = {"1",
                                             "0",
                                             "10",
                                             "01",
                                             "111",
                                             "000",
                                             "0000",
                                             PREAMBLE,
                                             PREAMBLE.substr(3),
                                             SYNC,
                                             SYNC.substr(0, 20),
                                             SYNC.substr(5),
                                             "x"};
    std::mt19937 random(5);
    for (int round = 0; round < 100000; ++round) {
        std::string text;
        const auto count = random() % 12;
        for (unsigned i = 0; i < count; ++i) {
            text += pieces[random() % pieces.size()];
        }
        ASSERT_EQ(rf::find_preamble_start_in_bit(text), model::find_frame_start(text)) << text;
    }
}

TEST(sync_test, a_nul_inside_a_view_is_only_a_mismatch)
{
    std::string text = SYNC;
    text += '\0';
    text += PREAMBLE + SYNC;
    EXPECT_EQ(rf::find_preamble_start_in_bit(text), 33);
}

}  // namespace
