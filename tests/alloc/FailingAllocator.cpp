/*
 * Replaces the global operator new and delete so that one chosen allocation fails and the live
 * blocks are counted. Each form of operator new goes through Allocate, which asks ShouldFail first
 * and raises g_live only once it has memory; the throwing forms go through AllocateOrThrow, which
 * turns null into std::bad_alloc. The delete forms lower g_live through Release or ReleaseAligned,
 * picked by whether the form takes a std::align_val_t. The state is global and atomic, so
 * allocations on other threads count towards the armed one too.
 */
#include "FailingAllocator.h"

#include "TestPlatform.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::int64_t> g_failAt{0};
std::atomic<std::int64_t> g_count{0};
std::atomic<bool> g_triggered{false};
// Not reset by FailNth, so a leak check compares the values before and after a run.
std::atomic<std::int64_t> g_live{0};

// The alignment of the operator new forms without std::align_val_t.
constexpr std::size_t kPlain = 0;

// True when this allocation is the one to fail.
bool ShouldFail() {
    // An unarmed allocation leaves before it is counted, so after Disarm the count keeps the value
    // it had.
    const std::int64_t failAt = g_failAt.load(std::memory_order_relaxed);
    if (failAt <= 0) {
        return false;
    }
    // fetch_add returns the old value, so the + 1 gives this call its own number. After FailNth(3)
    // the calls get 1, 2 and 3, and only the third matches; the fourth passes again.
    if (g_count.fetch_add(1, std::memory_order_relaxed) + 1 != failAt) {
        return false;
    }
    g_triggered.store(true, std::memory_order_relaxed);
    return true;
}

void* Allocate(std::size_t size, std::size_t alignment) {
    if (ShouldFail()) {
        return nullptr;
    }
    // malloc(0) may return null, which AllocateOrThrow would report as bad_alloc although memory
    // had not run out.
    if (size == 0) {
        size = 1;
    }
    // Aligned requests always take aligned memory, so the matching delete knows how to free it.
    void* p =
        alignment == kPlain ? std::malloc(size) : testplatform::AlignedAllocate(alignment, size);
    if (p != nullptr) {
        g_live.fetch_add(1, std::memory_order_relaxed);
    }
    return p;
}

void* AllocateOrThrow(std::size_t size, std::size_t alignment) {
    void* p = Allocate(size, alignment);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

void Release(void* p) noexcept {
    if (p != nullptr) {
        g_live.fetch_sub(1, std::memory_order_relaxed);
        std::free(p);
    }
}

void ReleaseAligned(void* p) noexcept {
    if (p != nullptr) {
        g_live.fetch_sub(1, std::memory_order_relaxed);
        testplatform::AlignedRelease(p);
    }
}

} // namespace

namespace allocfail {

void FailNth(std::int64_t n) {
    g_count.store(0);
    g_triggered.store(false);
    // Stored last: were the new number set first, an allocation on another thread could be counted
    // and then wiped by the reset.
    g_failAt.store(n);
}

void Disarm() {
    g_failAt.store(0);
}
bool Triggered() {
    return g_triggered.load();
}
std::int64_t AllocationsSinceArmed() {
    return g_count.load();
}
std::int64_t LiveAllocations() {
    return g_live.load();
}

} // namespace allocfail

void* operator new(std::size_t size) {
    return AllocateOrThrow(size, kPlain);
}
void* operator new[](std::size_t size) {
    return AllocateOrThrow(size, kPlain);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size, kPlain);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size, kPlain);
}
void* operator new(std::size_t size, std::align_val_t al) {
    return AllocateOrThrow(size, static_cast<std::size_t>(al));
}
void* operator new[](std::size_t size, std::align_val_t al) {
    return AllocateOrThrow(size, static_cast<std::size_t>(al));
}
void* operator new(std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
    return Allocate(size, static_cast<std::size_t>(al));
}
void* operator new[](std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
    return Allocate(size, static_cast<std::size_t>(al));
}

void operator delete(void* p) noexcept {
    Release(p);
}
void operator delete[](void* p) noexcept {
    Release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    Release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    Release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    Release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    Release(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    ReleaseAligned(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    ReleaseAligned(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    ReleaseAligned(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    ReleaseAligned(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    ReleaseAligned(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    ReleaseAligned(p);
}
