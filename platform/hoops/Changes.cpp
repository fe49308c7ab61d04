// The change count of the scene, and waiting for it to move on. Any thread may read it and wait
// for it, also while another thread works on the scene, so it lives outside the System.
#include "Changes.h"

#include <hoops/HoopsSystem.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace hoops {

namespace {

struct ChangeState {
    std::atomic<std::uint64_t> generation{0};
    // Waiters are counted so that a change made while nobody waits (the usual case, many times
    // during a load) costs one atomic increment and no lock.
    std::atomic<int> waiters{0};
    std::mutex mutex;
    std::condition_variable moved;
};

// Never destroyed: a waiter on another thread may still be inside WaitForGeneration while the
// process ends.
ChangeState& State() {
    static ChangeState* const state = new ChangeState;
    return *state;
}

} // namespace

std::uint64_t Generation() {
    return State().generation.load();
}

void NoteChange() {
    ChangeState& state = State();
    // Sequentially consistent, as the waiter's count and check: either this sees the waiter
    // counted, or the waiter sees the new generation.
    state.generation.fetch_add(1);
    if (state.waiters.load() > 0) {
        const std::lock_guard<std::mutex> lock(state.mutex);
        state.moved.notify_all();
    }
}

std::uint64_t WaitForGeneration(std::uint64_t seen, std::chrono::milliseconds timeout) {
    ChangeState& state = State();
    std::unique_lock<std::mutex> lock(state.mutex);
    state.waiters.fetch_add(1);
    state.moved.wait_for(lock, timeout, [&] { return state.generation.load() != seen; });
    state.waiters.fetch_sub(1);
    return state.generation.load();
}

} // namespace hoops

namespace hoops::detail {

void SceneChanged() {
    NoteChange();
}

} // namespace hoops::detail
