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

class SceneCall {
public:
    // `function` names the caller, e.g. "lumo.load_scene" or "Hoops.SaveHMF". Throws
    // std::runtime_error "<function>: <the running call> is in progress; ..." while another
    // SceneCall lives.
    explicit SceneCall(std::string_view function);
    ~SceneCall();
    SceneCall(const SceneCall&) = delete;
    SceneCall& operator=(const SceneCall&) = delete;
};

// Told by the metafile progress hook when a save or load starts and ends, so that a refusal
// says which work is in progress and on which file.
void NoteMetafileWork(bool saving, const std::string& path);
void NoteMetafileWorkEnded();

} // namespace LumoScript
