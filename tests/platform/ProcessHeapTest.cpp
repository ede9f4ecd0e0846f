#include "ProcessHeap.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool ownAllocator = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool ownAllocator = true;
#else
constexpr bool ownAllocator = false;
#endif
#else
constexpr bool ownAllocator = false;
#endif

long pageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// A block allocated, written all over and freed, as a picture of a repaint is.
void useBlock(std::size_t bytes)
{
    void* block = std::malloc(bytes);
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, bytes);
    asm volatile("" : : "r"(block) : "memory");   // written for real, not optimised away
    std::free(block);
}

class FreedMemory : public testing::TestWithParam<std::size_t> {};

// Without the setting, a freed block of 128 KiB or more goes back to the kernel (unmapped, or
// trimmed off the heap's top) and the same block allocated again faults its pages in anew.
TEST_P(FreedMemory, ComesBackWithoutPageFaults)
{
    if (ownAllocator)
        GTEST_SKIP() << "the address sanitizer's allocator holds freed blocks back and ignores these settings";
    orv::heap::keepFreedMemory();
    useBlock(GetParam());
    const long before = pageFaults();
    useBlock(GetParam());
    useBlock(GetParam());
    EXPECT_EQ(pageFaults() - before, 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FreedMemory,
                         testing::Values(std::size_t{256} << 10, std::size_t{4} << 20, std::size_t{24} << 20));

} // namespace
