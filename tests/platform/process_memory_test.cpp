#include "platform/process_memory.h"

#include <gtest/gtest.h>

#if defined(__GLIBC__)
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace voxmire::platform {
namespace {

// The arenas the allocator has: its report lists each as a <heap nr="..."> element.
int AllocatorArenas() {
    char* text = nullptr;
    std::size_t size = 0;
    FILE* report = open_memstream(&text, &size);
    if (report == nullptr) return -1;
    malloc_info(0, report);
    std::fclose(report);
    const std::string xml(text, size);
    std::free(text);
    int arenas = 0;
    for (auto at = xml.find("<heap nr="); at != std::string::npos; at = xml.find("<heap nr=", at + 1)) ++arenas;
    return arenas;
}

TEST(AllocatorArenas, ThreadsAllocatingAtOnceMakeNoFurtherArena) {
    ShareOneAllocatorArena();
    const int before = AllocatorArenas();
    ASSERT_GE(before, 1);
    // Eight threads allocate and free at the same time, as the loaders do.
    constexpr int kThreads = 8;
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&start, t] {
            start.arrive_and_wait();
            for (int i = 0; i < 20'000; ++i) {
                auto block = std::make_unique<char[]>(static_cast<std::size_t>(64 + (i * 37 + t) % 8192));
                block[0] = static_cast<char>(i);
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(AllocatorArenas(), before);
}

}  // namespace
}  // namespace voxmire::platform
#endif
