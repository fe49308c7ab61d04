// A store for the nodes of the scene's tables: nodes of one size are cut from chunks that grow
// geometrically, and a freed node goes onto a list for the next one. Deleting many nodes then
// costs no free() each (which at hundreds of thousands of nodes spent most of a deletion
// merging the freed chunks), and nodes made one after another lie next to each other in memory,
// so that a walk over them in the order they were made reads memory in order. The chunks are
// given back when the last table using the store goes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace hoops::detail {

class NodePool {
public:
    NodePool() = default;
    NodePool(const NodePool&) = delete;
    NodePool& operator=(const NodePool&) = delete;

    // Whether the store keeps nodes of this size: the first size asked for is the one it keeps.
    bool Serves(std::size_t size, std::size_t alignment) {
        if (alignment > alignof(std::max_align_t)) {
            return false;
        }
        if (m_slotSize == 0) {
            m_slotSize = RoundUp(std::max(size, sizeof(FreeSlot)));
        }
        return RoundUp(std::max(size, sizeof(FreeSlot))) == m_slotSize;
    }

    // Throws bad_alloc, leaving the store as it was, when a new chunk cannot be had.
    void* Allocate() {
        if (m_free != nullptr) {
            FreeSlot* slot = m_free;
            m_free = slot->next;
            return slot;
        }
        if (m_next == m_end) {
            AddChunk();
        }
        void* slot = m_next;
        m_next += m_slotSize;
        return slot;
    }

    void Free(void* node) noexcept {
        FreeSlot* slot = ::new (node) FreeSlot{m_free};
        m_free = slot;
    }

private:
    struct FreeSlot {
        FreeSlot* next;
    };
    static constexpr std::size_t kFirstChunkSlots = 16;
    static constexpr std::size_t kLargestChunkSlots = 4096;

    std::size_t m_slotSize = 0;
    std::vector<std::unique_ptr<std::byte[]>> m_chunks;
    FreeSlot* m_free = nullptr;
    std::byte* m_next = nullptr;
    std::byte* m_end = nullptr;

    static std::size_t RoundUp(std::size_t size) {
        constexpr std::size_t align = alignof(std::max_align_t);
        return (size + align - 1) / align * align;
    }

    void AddChunk() {
        const std::size_t slots =
            m_chunks.empty() ? kFirstChunkSlots
                             : std::min(kLargestChunkSlots, 2 * m_chunks.size() * kFirstChunkSlots);
        // Room in the list first, so that a chunk once had is never lost.
        if (m_chunks.size() == m_chunks.capacity()) {
            m_chunks.reserve(std::max<std::size_t>(8, 2 * m_chunks.capacity()));
        }
        m_chunks.push_back(std::make_unique_for_overwrite<std::byte[]>(slots * m_slotSize));
        m_next = m_chunks.back().get();
        m_end = m_next + slots * m_slotSize;
    }
};

// The allocator of a table whose nodes come from a NodePool. Copies share the store; arrays
// (a table's buckets) and other sizes come from the heap as usual.
template <class T> class PoolAllocator {
public:
    using value_type = T;
    using propagate_on_container_copy_assignment = std::true_type;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;

    PoolAllocator() : m_pool(std::make_shared<NodePool>()) {}
    // Declared so that a move copies: a table moved from keeps a store to give its nodes back to.
    PoolAllocator(const PoolAllocator&) noexcept = default;
    PoolAllocator& operator=(const PoolAllocator&) noexcept = default;
    ~PoolAllocator() = default;
    // Implicit: the containers convert an allocator to the one for their nodes and buckets.
    template <class U>
    PoolAllocator(const PoolAllocator<U>& other) noexcept : m_pool(other.m_pool) {}

    T* allocate(std::size_t n) {
        if (FromPool(n)) {
            return static_cast<T*>(m_pool->Allocate());
        }
        return std::allocator<T>{}.allocate(n);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (FromPool(n)) {
            m_pool->Free(p);
            return;
        }
        std::allocator<T>{}.deallocate(p, n);
    }

    template <class U> bool operator==(const PoolAllocator<U>& other) const noexcept {
        return m_pool == other.m_pool;
    }

private:
    template <class U> friend class PoolAllocator;

    // Single nodes; a table's buckets (pointers, in arrays) never come from the store.
    bool FromPool(std::size_t n) const noexcept {
        if constexpr (std::is_pointer_v<T>) {
            return false;
        } else {
            return n == 1 && m_pool->Serves(sizeof(T), alignof(T));
        }
    }
    std::shared_ptr<NodePool> m_pool;
};

} // namespace hoops::detail
