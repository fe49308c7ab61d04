#include "SceneCall.h"

#include <textforms/QuotedText.h>

#include <optional>
#include <stdexcept>
#include <utility>

namespace LumoScript {

namespace {

// The running call. Read and written with the GIL held, as every caller from Python holds it.
struct Running {
    std::optional<std::string> function;
    std::string work; // "a save of \"out.hmf\"", while the progress hook reports one
};

Running& TheRunning() {
    static Running running;
    return running;
}

} // namespace

SceneCall::SceneCall(std::string function) {
    Running& running = TheRunning();
    if (running.function) {
        const std::string what = running.work.empty()
                                     ? "a call of " + *running.function
                                     : running.work + " (" + *running.function + ")";
        throw std::runtime_error(function + ": " + what +
                                 " is in progress; the scene cannot change until it has "
                                 "returned");
    }
    running.function = std::move(function);
    running.work.clear();
}

SceneCall::~SceneCall() {
    Running& running = TheRunning();
    running.function.reset();
    running.work.clear();
}

void NoteMetafileWork(bool saving, const std::string& path) {
    Running& running = TheRunning();
    if (running.function) {
        running.work = std::string(saving ? "a save of " : "a load of ") + textforms::Quoted(path);
    }
}

void NoteMetafileWorkEnded() {
    TheRunning().work.clear();
}

} // namespace LumoScript
