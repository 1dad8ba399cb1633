// The program's process keeps no freed frame: a day of claiming stays in flat memory.
#include "browser/browser_engine.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace lc::testing {
namespace {

constexpr std::size_t kFrameBytes = 4 * 1024 * 1024;  // a frame of a 1280x800 window

std::size_t heapBytes() {
    return ::mallinfo2().arena;
}

void* touchedBlock(std::size_t bytes) {
    void* block = std::malloc(bytes);
    std::memset(block, 1, bytes);
    return block;
}

// A large block freed once would raise glibc's threshold; frames drawn after it, each followed by
// an object that outlives it, must still leave nothing behind in the heap.
TEST(BrowserEngine, FramesFreedAfterALargeBlockLeaveTheHeapAsItWas) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator has a heap of its own";
#endif
    giveLargeBlocksBackWhenFreed();
    std::free(touchedBlock(2 * kFrameBytes));
    const std::size_t before = heapBytes();
    std::vector<void*> outliving;
    for (int frame = 0; frame < 8; ++frame) {
        void* drawn = touchedBlock(kFrameBytes);
        outliving.push_back(touchedBlock(64));
        std::free(drawn);
    }
    const std::size_t after = heapBytes();
    for (void* block : outliving) std::free(block);
    EXPECT_LT(after, before + kFrameBytes) << "the heap grew from " << before << " to " << after << " bytes";
}

}  // namespace
}  // namespace lc::testing
