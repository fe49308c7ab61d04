// The bytes the process holds on the heap through operator new, for peak-memory figures
// (counted by the bench's operator new, AllocationCounter.cpp). Counting starts with
// CountHeapBytes(). A block allocated before that and freed after it takes its size off the
// count, so compare figures taken after it, across work that frees no such block.
#pragma once

#include <cstdint>

namespace lumobench {

void CountHeapBytes();
std::int64_t HeapInUse();
std::int64_t HeapPeak();
// Starts a new peak from what is in use now.
void ResetHeapPeak();

} // namespace lumobench
