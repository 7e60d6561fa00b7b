/*
 * Checks the run-time library loader against the real LZ4 library, from loading and symbol lookup
 * to a failed load, a move and a release. A lookup that finds nothing gives null.
 */
#include "platform/dynamic_library.h"

#include <gtest/gtest.h>

namespace voxmire::platform {
namespace {

TEST(DynamicLibraryTest, LoadsLz4AndFindsAFunction) {
    DynamicLibrary lz4(DefaultLz4LibraryName());
    ASSERT_TRUE(lz4.loaded()) << lz4.error();
    EXPECT_TRUE(lz4.error().empty());
    // The caller supplies the signature, and it must match the C function, which takes nothing and
    // returns an int.
    auto version = lz4.function<int (*)()>("LZ4_versionNumber");
    ASSERT_NE(version, nullptr);
    // For example, 1.9.4 gives 10904.
    EXPECT_GE(version(), 10000);  // 1.x.y is written as 1xxyy
}

TEST(DynamicLibraryTest, MissingSymbolIsNull) {
    DynamicLibrary lz4(DefaultLz4LibraryName());
    ASSERT_TRUE(lz4.loaded()) << lz4.error();
    EXPECT_EQ(lz4.symbol("LZ4_no_such_function"), nullptr);
}

TEST(DynamicLibraryTest, MissingLibraryIsNotLoadedAndSaysWhy) {
    DynamicLibrary missing("libvoxmire_no_such_library.so.9");
    EXPECT_FALSE(missing.loaded());
    EXPECT_FALSE(missing.error().empty());
    EXPECT_EQ(missing.symbol("LZ4_versionNumber"), nullptr);
}

TEST(DynamicLibraryTest, MovedLibraryStaysUsable) {
    DynamicLibrary first(DefaultLz4LibraryName());
    ASSERT_TRUE(first.loaded()) << first.error();
    DynamicLibrary second(std::move(first));
    // Only the new owner can look up symbols now, until release empties it too.
    EXPECT_FALSE(first.loaded());
    ASSERT_TRUE(second.loaded());
    EXPECT_NE(second.symbol("LZ4_versionNumber"), nullptr);
    second.release();
    EXPECT_FALSE(second.loaded());
    EXPECT_EQ(second.symbol("LZ4_versionNumber"), nullptr);
}

}  // namespace
}  // namespace voxmire::platform
