/*
 * Checks randomLetters and randomBetween by sampling them many times, since each call gives
 * different output. The case test asserts the per-position pattern for modes 0, 1 and 2, and an
 * empty result for zero or negative lengths. The range test covers the normal, single-value,
 * reversed and full 32-bit ranges. The last test only requires that the draws are not all one
 * letter.
 */
#include "text/random_letters.h"

#include <gtest/gtest.h>

#include <string>

namespace lc {
namespace {

TEST(RandomLettersTest, FollowsTheCasePatternOfItsMode) {
    for (int round = 0; round < 50; ++round) {
        // Mode 2 alternates case, starting lowercase at index 0 and uppercase at index 1.
        const std::string alternating = randomLetters(6, 2);
        ASSERT_EQ(alternating.size(), 6u);
        for (std::size_t i = 0; i < alternating.size(); ++i) {
            const char c = alternating[i];
            if (i % 2 == 0) {
                EXPECT_TRUE(c >= 'a' && c <= 'z') << alternating;
            } else {
                EXPECT_TRUE(c >= 'A' && c <= 'Z') << alternating;
            }
        }
        for (const char c : randomLetters(8, 0)) EXPECT_TRUE(c >= 'a' && c <= 'z');
        for (const char c : randomLetters(8, 1)) EXPECT_TRUE(c >= 'A' && c <= 'Z');
    }
    EXPECT_EQ(randomLetters(0, 2), "");
    EXPECT_EQ(randomLetters(-3, 0), "");
}

TEST(RandomBetweenTest, StaysWithinItsRange) {
    for (int round = 0; round < 200; ++round) {
        const std::uint32_t letter = randomBetween('a', 'z');
        EXPECT_GE(letter, static_cast<std::uint32_t>('a'));
        EXPECT_LE(letter, static_cast<std::uint32_t>('z'));
        EXPECT_EQ(randomBetween(7, 7), 7u);
        // The step formula gives at most 0x7FFF, so a large range starts at min.
        EXPECT_LE(randomBetween(10, 0), 10u + 0x7FFF);
        EXPECT_GE(randomBetween(10, 0), 10u);
        // The full 32-bit range must not divide by zero.
        EXPECT_LE(randomBetween(0, 0xFFFFFFFFu), 0x7FFFu);
    }
}

TEST(RandomLettersTest, DrawsDifferentLetters) {
    std::string all;
    for (int round = 0; round < 20; ++round) all += randomLetters(6, 0);
    // find_first_not_of on the first letter gives npos only when all 120 drawn letters are
    // identical, so the test fails only if every draw repeats one letter.
    EXPECT_NE(all.find_first_not_of(all[0]), std::string::npos) << all;
}

}  // namespace
}  // namespace lc
