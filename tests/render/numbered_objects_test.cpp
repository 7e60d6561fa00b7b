/*
 * Checks how objects get their numbers, chosen by the caller or handed out fresh. The tests ask
 * NumberFor for a number and Insert the object under it, and an empty optional means that the wish
 * was refused.
 */
#include "render/numbered_objects.h"

#include <gtest/gtest.h>

#include <string>

namespace voxmire::render {
namespace {

TEST(NumberedObjects, ChosenNumbersAreTakenAsGiven) {
    NumberedObjects<std::string> objects;
    for (int n : {0, 1, 999, 1010}) {
        auto number = objects.NumberFor(n);
        ASSERT_TRUE(number.has_value()) << n;
        EXPECT_EQ(*number, n);
        objects.Insert(*number, std::to_string(n));
    }
    EXPECT_EQ(*objects.Find(999), "999");
    EXPECT_TRUE(objects.Contains(0));
}

TEST(NumberedObjects, TakenAndNegativeNumbersAreRefused) {
    NumberedObjects<std::string> objects;
    objects.Insert(7, "first");
    EXPECT_FALSE(objects.NumberFor(7).has_value());
    EXPECT_EQ(*objects.Find(7), "first");
    for (int n : {-2, -100}) EXPECT_FALSE(objects.NumberFor(n).has_value()) << n;
}

// The number after the first fresh one is occupied beforehand, so handing out numbers by plain
// counting would run into it on the second request. Each number is inserted before the next is
// asked for.
TEST(NumberedObjects, FreshNumbersAreNewAndNeverZero) {
    NumberedObjects<int> objects;
    objects.Insert(kFirstFreshNumber + 1, 0);  // a chosen number inside the fresh range
    const int first = *objects.NumberFor(kFreshNumber);
    objects.Insert(first, 1);
    const int second = *objects.NumberFor(kFreshNumber);
    objects.Insert(second, 2);
    EXPECT_NE(first, kFailedNumber);
    EXPECT_NE(first, second);
    EXPECT_NE(second, kFirstFreshNumber + 1);
    EXPECT_EQ(objects.All().size(), 3u);
}

// Erasing gives the number back, so choosing 5 again is not refused as taken.
TEST(NumberedObjects, ErasedNumberCanBeChosenAgain) {
    NumberedObjects<int> objects;
    objects.Insert(5, 1);
    objects.Erase(5);
    EXPECT_FALSE(objects.Contains(5));
    EXPECT_EQ(objects.NumberFor(5), 5);
}

}  // namespace
}  // namespace voxmire::render
