#include "SceneCall.h"

#include <textforms/QuotedText.h>

#include <stdexcept>

namespace LumoScript {

namespace {

// The running call. Read and written with the GIL held, as every caller from Python holds it.
// The name is copied into a text kept for the process, whose storage every later call reuses:
// a command call from Python costs no allocation here.
struct Running {
    bool active = false;
    std::string function;
    std::string work; // "a save of \"out.hmf\"", while the progress hook reports one
};

Running& TheRunning() {
    static Running running;
    return running;
}

} // namespace

SceneCall::SceneCall(std::string_view function) {
    Running& running = TheRunning();
    if (running.active) {
        const std::string what = running.work.empty()
                                     ? "a call of " + running.function
                                     : running.work + " (" + running.function + ")";
        throw std::runtime_error(std::string(function) + ": " + what +
                                 " is in progress; the scene cannot change until it has "
                                 "returned");
    }
    running.function.assign(function);
    running.active = true;
    running.work.clear();
}

SceneCall::~SceneCall() {
    Running& running = TheRunning();
    running.active = false;
    running.work.clear();
}

void NoteMetafileWork(bool saving, const std::string& path) {
    Running& running = TheRunning();
    if (running.active) {
        running.work = std::string(saving ? "a save of " : "a load of ") + textforms::Quoted(path);
    }
}

void NoteMetafileWorkEnded() {
    TheRunning().work.clear();
}

} // namespace LumoScript
