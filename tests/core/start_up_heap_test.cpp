// After start-up, what a thread frees at the top of its allocator arena
// goes back to the system rather than staying resident for the rest of the
// run.
#include <gtest/gtest.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "ordyn_velk/platform.hpp"

namespace {

TEST(StartUpHeap, AThreadArenaGivesBackWhatItFreedAtItsTop) {
#if !defined(__linux__) || !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__) || \
    defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the allocator's figures are glibc's";
#else
    ordyn_velk::platform::reserve_start_up_heap(std::size_t{8} << 20);
    ordyn_velk::platform::end_start_up_heap();
    // A thread of its own works in an arena of its own, as the worker, the
    // font bake and the GL driver's threads do. The blocks are below the
    // mapping threshold, so they come from that arena.
    struct Sizes {
        std::size_t before, filled, after;
    } sizes{};
    std::thread([&] {
        constexpr std::size_t kBlock = 64 * 1024;
        constexpr int kBlocks = 96;  // 6 MiB
        // Reserved first: a list that grew between the blocks would pin
        // what lies below it.
        std::vector<void*> blocks;
        blocks.reserve(kBlocks);
        sizes.before = mallinfo2().arena;
        for (int i = 0; i < kBlocks; ++i) {
            void* b = std::malloc(kBlock);
            std::memset(b, 1, kBlock);
            blocks.push_back(b);
        }
        sizes.filled = mallinfo2().arena;
        for (void* b : blocks)
            std::free(b);
        sizes.after = mallinfo2().arena;
    }).join();
    ASSERT_GE(sizes.filled, sizes.before + (std::size_t{5} << 20));
    EXPECT_LE(sizes.after, sizes.before + (std::size_t{1} << 20))
        << "the arenas held " << sizes.before << " bytes before, " << sizes.filled << " filled and "
        << sizes.after << " once it was freed";
#endif
}

}  // namespace
