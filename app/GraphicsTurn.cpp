#include "GraphicsTurn.h"

#include <pybind11/pybind11.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace LumoScript {

namespace {

// The owner and depth change only under Python's lock, so reading them there needs no more.
// `held` and `waiters` are what a thread waiting without Python's lock watches; with nobody
// waiting (nearly always) taking and giving back the turn locks nothing.
struct Turn {
    std::thread::id owner;
    int depth = 0;
    std::atomic<bool> held{false};
    std::atomic<int> waiters{0};
    std::mutex mutex;
    std::condition_variable released;
};

// Never destroyed: threads of the live view may outlive the bench's statics.
Turn& TheTurn() {
    static Turn* const turn = new Turn;
    return *turn;
}

// Waits, without Python's lock, until the turn is given back.
void WaitForRelease(Turn& turn) {
    const pybind11::gil_scoped_release unlocked;
    std::unique_lock<std::mutex> lock(turn.mutex);
    turn.waiters.fetch_add(1);
    turn.released.wait(lock, [&] { return !turn.held.load(); });
    turn.waiters.fetch_sub(1);
}

} // namespace

GraphicsTurn::GraphicsTurn() {
    Turn& turn = TheTurn();
    const std::thread::id self = std::this_thread::get_id();
    if (turn.owner == self) {
        ++turn.depth;
        return;
    }
    // Another thread may take the turn between our wake-up and getting Python's lock back.
    while (turn.depth != 0) {
        WaitForRelease(turn);
    }
    turn.owner = self;
    turn.depth = 1;
    turn.held.store(true);
}

GraphicsTurn::~GraphicsTurn() {
    Turn& turn = TheTurn();
    if (--turn.depth != 0) {
        return;
    }
    turn.owner = std::thread::id();
    // Sequentially consistent with the waiter's count and check: either this sees the waiter,
    // or the waiter sees the turn given back.
    turn.held.store(false);
    if (turn.waiters.load() > 0) {
        const std::lock_guard<std::mutex> lock(turn.mutex);
        turn.released.notify_all();
    }
}

} // namespace LumoScript
