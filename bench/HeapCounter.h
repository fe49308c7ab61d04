// The bytes the process holds on the heap through operator new, for peak-memory figures. The
// bench binary replaces the global operator new and delete to count them.
#pragma once

#include <cstddef>

namespace lumobench {

std::size_t HeapInUse();
std::size_t HeapPeak();
// Starts a new peak from what is in use now.
void ResetHeapPeak();

} // namespace lumobench
