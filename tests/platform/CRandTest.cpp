/*
 * Checks the shared generator: the fixed sequence after seeding with 1, every value within 0 to
 * CRAND_MAX, and a seed that each thread holds apart from the others.
 */
#include "platform/crand.h"

#include <gtest/gtest.h>

#include <thread>

TEST(CRandTest, GivesTheRunTimeSequenceInRange)
{
    // The sequence the tuning of the scene was made with, seed 1.
    CSRand(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169};
    for (const int value : expected)
        EXPECT_EQ(CRand(), value);

    CSRand(12345);
    int maximum = 0;
    for (int i = 0; i < 100000; ++i) {
        const int value = CRand();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, CRAND_MAX);
        maximum = std::max(maximum, value);
    }
    EXPECT_GT(maximum, 32000);
}

TEST(CRandTest, EachThreadStartsFromSeedOne)
{
    CSRand(99);
    int first = -1;
    // Seeding 99 above must not reach the new thread, whose first draw is the seed-1 value 41.
    std::thread([&first] { first = CRand(); }).join();
    EXPECT_EQ(first, 41);
}
