// Counts the heap allocations of the bench process, per thread, so that a benchmark can report
// what one call allocates. A thread-local count costs next to nothing and needs no lock, so the
// figures of benchmarks that do not read it are not moved by it. The bytes held are counted
// only once a benchmark asks for them (HeapCounter.h), for peak-memory figures.
#include "BenchSupport.h"
#include "HeapCounter.h"

#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {
thread_local std::uint64_t t_allocations = 0;

std::atomic<bool> g_countBytes{false};
// Signed: a block allocated before counting started and freed after it takes its size off.
std::atomic<std::int64_t> g_inUse{0};
std::atomic<std::int64_t> g_peak{0};

void noteAllocated(void* memory) {
    const auto size = static_cast<std::int64_t>(malloc_usable_size(memory));
    const std::int64_t now = g_inUse.fetch_add(size, std::memory_order_relaxed) + size;
    std::int64_t peak = g_peak.load(std::memory_order_relaxed);
    while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void release(void* memory) {
    if (memory != nullptr && g_countBytes.load(std::memory_order_relaxed))
        g_inUse.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(memory)),
                          std::memory_order_relaxed);
    std::free(memory);
}
} // namespace

void* operator new(std::size_t size) {
    ++t_allocations;
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        if (g_countBytes.load(std::memory_order_relaxed))
            noteAllocated(memory);
        return memory;
    }
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept {
    release(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    release(memory);
}

namespace lumobench {

std::uint64_t AllocationsOfThisThread() {
    return t_allocations;
}

void CountHeapBytes() {
    g_countBytes.store(true);
}
std::int64_t HeapInUse() {
    return g_inUse.load();
}
std::int64_t HeapPeak() {
    return g_peak.load();
}
void ResetHeapPeak() {
    g_peak.store(g_inUse.load());
}

} // namespace lumobench
