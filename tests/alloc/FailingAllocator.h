// A global allocator for tests that can be told to fail the N-th allocation from now on,
// and that counts the allocations still alive (to see what a failed run left behind).
#pragma once

#include "TestPlatform.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace allocfail {

// The n-th allocation from now (1 = the next one) throws std::bad_alloc (or returns null for
// the nothrow forms); later ones succeed again. n = 0 switches failing off.
void FailNth(std::int64_t n);
void Disarm();
// Whether the armed failure has happened.
bool Triggered();
// Allocations made since the last FailNth.
std::int64_t AllocationsSinceArmed();
// Allocations made through operator new and not yet deleted.
std::int64_t LiveAllocations();

// Fails the n-th allocation for the life of the object.
class ScopedFailure {
public:
    explicit ScopedFailure(std::int64_t n) { FailNth(n); }
    ~ScopedFailure() { Disarm(); }
    ScopedFailure(const ScopedFailure&) = delete;
    ScopedFailure& operator=(const ScopedFailure&) = delete;
};

} // namespace allocfail

// The failure and counting checks need the allocations inside the libraries under test to come
// here. On Windows they do not (each DLL takes operator new from the C++ runtime DLL), so there
// such a test is left out, not run with checks that cannot hold.
#define ALLOCFAIL_REQUIRE_LIBRARY_ALLOCATIONS()                                                    \
    do {                                                                                           \
        if (!testplatform::ReplacedNewReachesLibraries()) {                                        \
            GTEST_SKIP() << "the test program's operator new does not serve the libraries' "       \
                            "allocations on this system";                                          \
        }                                                                                          \
    } while (false)
