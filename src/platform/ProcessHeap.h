#pragma once

// How the process's heap treats memory it frees.
namespace orv::heap {

// For a windowed program: memory the heap frees stays in the process for the next allocation
// instead of going back to the kernel, up to 64 MiB at the heap's top, and blocks up to 32 MiB
// (images) come from the heap instead of a mapping of their own, which the C library would
// unmap when freed. Work repeated at every repaint (a scroll step of a list, a resize) then
// reuses pages already mapped instead of faulting them in again (a page fault costs tens of
// microseconds on a virtual machine). The price is a process that keeps its peak heap size.
// Call it once at the start of main().
void keepFreedMemory();

} // namespace orv::heap
