// Python code can run while the graphics system is inside a call made from Python: the
// metafile progress hook runs signal handlers and writes its line through sys.stderr (where
// another thread may take over), and the error display writes through sys.stderr. What runs
// then must not change the scene under that call; a save, for one, holds pointers into it.
// So every call from Python that can change the scene runs as a SceneCall, and one that
// starts while another is running (on any thread) is refused.
#pragma once

#include <string>
#include <string_view>

namespace LumoScript {

namespace scene_call_detail {

// The running call. Read and written with the GIL held, as every caller from Python holds it.
struct Running {
    bool active = false;
    std::string_view function; // its name: in `copy`, or in storage its caller keeps
    std::string copy;          // reused by every call that has its name copied
    std::string work;          // "a save of \"out.hmf\"", while the progress hook reports one
};

extern Running g_running;

[[noreturn]] void ThrowInProgress(std::string_view function);

} // namespace scene_call_detail

class SceneCall {
public:
    // For a name whose storage outlives the call (a command's qualified name, kept with its
    // module): the name is not copied.
    struct KeptName {
        std::string_view name;
    };

    // `function` names the caller, e.g. "lumo.load_scene" or "Hoops.SaveHMF". Throws
    // std::runtime_error "<function>: <the running call> is in progress; ..." while another
    // SceneCall lives.
    explicit SceneCall(std::string_view function);
    // Inline: every command call from Python passes here.
    explicit SceneCall(KeptName function) {
        scene_call_detail::Running& running = scene_call_detail::g_running;
        if (running.active) {
            scene_call_detail::ThrowInProgress(function.name);
        }
        running.function = function.name;
        running.active = true; // `work` is empty: only a running call has work noted
    }
    ~SceneCall() {
        scene_call_detail::Running& running = scene_call_detail::g_running;
        running.active = false;
        running.work.clear();
    }
    SceneCall(const SceneCall&) = delete;
    SceneCall& operator=(const SceneCall&) = delete;
};

// Told by the metafile progress hook when a save or load starts and ends, so that a refusal
// says which work is in progress and on which file.
void NoteMetafileWork(bool saving, const std::string& path);
void NoteMetafileWorkEnded();

} // namespace LumoScript
