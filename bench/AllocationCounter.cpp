// Counts the heap allocations of the bench process, per thread, so that a benchmark can report
// what one call allocates. A thread-local count costs next to nothing and needs no lock, so the
// figures of benchmarks that do not read it are not moved by it.
#include "BenchSupport.h"

#include <cstdlib>
#include <new>

namespace {
thread_local std::uint64_t t_allocations = 0;
}

void* operator new(std::size_t size) {
    ++t_allocations;
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace lumobench {

std::uint64_t AllocationsOfThisThread() {
    return t_allocations;
}

} // namespace lumobench
