#include "SceneCall.h"

#include <textforms/QuotedText.h>

#include <stdexcept>

namespace LumoScript {

namespace scene_call_detail {

// Its texts keep their storage for the process, so a call costs no allocation here. Only calls
// from Python use it, long after static initialisation.
Running g_running;

void ThrowInProgress(std::string_view function) {
    const std::string what = g_running.work.empty()
                                 ? "a call of " + std::string(g_running.function)
                                 : g_running.work + " (" + std::string(g_running.function) + ")";
    throw std::runtime_error(std::string(function) + ": " + what +
                             " is in progress; the scene cannot change until it has returned");
}

} // namespace scene_call_detail

using scene_call_detail::g_running;

SceneCall::SceneCall(std::string_view function) {
    if (g_running.active) {
        scene_call_detail::ThrowInProgress(function);
    }
    g_running.copy.assign(function);
    g_running.function = g_running.copy;
    g_running.active = true;
    g_running.work.clear();
}

void NoteMetafileWork(bool saving, const std::string& path) {
    if (g_running.active) {
        g_running.work =
            std::string(saving ? "a save of " : "a load of ") + textforms::Quoted(path);
    }
}

void NoteMetafileWorkEnded() {
    g_running.work.clear();
}

} // namespace LumoScript
