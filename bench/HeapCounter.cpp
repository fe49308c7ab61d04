/*
 * Counts heap bytes by replacing global operator new and delete. The forms defined here go through
 * allocate and release, which keep a running total and its highest value in two atomics that
 * threads share.
 */
#include "HeapCounter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> g_inUse{0};
std::atomic<std::size_t> g_peak{0};

void* allocate(std::size_t size) {
    // malloc(0) may return null, which would pass for exhaustion, so zero asks for one byte.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr)
        throw std::bad_alloc();
    // fetch_add returns the total before this block, so its size is added again: 100 in use plus a
    // 24-byte block gives 124.
    const std::size_t now =
        g_inUse.fetch_add(malloc_usable_size(block)) + malloc_usable_size(block);
    std::size_t peak = g_peak.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop ends once a peak at least as high is stored.
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
    return block;
}

void release(void* block) {
    if (block == nullptr)
        return;
    // The size must be read before free, while the block is still valid.
    g_inUse.fetch_sub(malloc_usable_size(block));
    std::free(block);
}

} // namespace

namespace lumobench {

std::size_t HeapInUse() {
    return g_inUse.load();
}
std::size_t HeapPeak() {
    return g_peak.load();
}
void ResetHeapPeak() {
    g_peak.store(g_inUse.load());
}

} // namespace lumobench

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* block) noexcept {
    release(block);
}
void operator delete[](void* block) noexcept {
    release(block);
}
void operator delete(void* block, std::size_t) noexcept {
    release(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    release(block);
}
