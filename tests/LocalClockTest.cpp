// The local clock's seconds field, which the HUD's frames-a-second count reads every frame.

#include <ctime>

#include <gtest/gtest.h>

#include "os/Os.h"

namespace {

struct Reading {
    std::time_t At;
    int Second;
};

// The seconds field with the clock's time it was read at: read again where the clock ticked
// while it was being read.
Reading ReadLocalClockSecond()
{
    for (;;) {
        const std::time_t before = std::time(nullptr);
        const int second = os::LocalClockSecond();
        if (std::time(nullptr) == before)
            return {before, second};
    }
}

int SecondsFieldOf(std::time_t at)
{
    const std::tm* local = std::localtime(&at);
    return local->tm_sec;
}

TEST(LocalClockTest, FollowsTheClockFromOneSecondToTheNext)
{
    const Reading first = ReadLocalClockSecond();
    EXPECT_EQ(first.Second, SecondsFieldOf(first.At));
    Reading next = first;
    while (next.At == first.At)
        next = ReadLocalClockSecond();
    EXPECT_EQ(next.Second, SecondsFieldOf(next.At));
    EXPECT_NE(next.Second, first.Second);
}

} // namespace
