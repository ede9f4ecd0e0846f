#include "ProcessHeap.h"

#include <malloc.h>

namespace orv::heap {

void keepFreedMemory()
{
    // Fixed values also end the C library's own adjustment of both thresholds, which starts at
    // 128 KiB and follows the blocks freed; 32 MiB is the top of that adjustment on 64-bit.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
}

} // namespace orv::heap
