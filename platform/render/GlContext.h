// The graphics context of the process and the GL objects kept with it: made at the first
// picture and kept until the process ends or forks (parent and child then each make a new one
// at their next picture). Any thread may render; threads take the context one at a time.
#pragma once

#include "KeptScene.h"
#include "Shaders.h"
#include "Targets.h"

namespace hoops::render::detail {

// The CPUs the calling thread may run on; 0 when the system does not say.
int AffinityCpuCount();

// Whether the program defines the environment's functions under a lock (lumo-script does), so
// that a thread may read the environment while another changes it.
bool EnvironmentIsLocked();

class RenderContext {
public:
    // While it lives, the process's context is current on the calling thread and other threads
    // wait for it; it is released from the thread at the end. Throws RenderUnavailable with the
    // system's reason when the context cannot be made; that failure is remembered and reported
    // again without retrying. Declare it before the GL objects of a frame, which must be
    // deleted while the context is current.
    class Current {
    public:
        Current();
        ~Current();
        Current(const Current&) = delete;
        Current& operator=(const Current&) = delete;

        RenderContext& context() const { return *m_context; }

    private:
        RenderContext* m_context = nullptr;
    };

    RenderContext(void* display, void* context) : m_display(display), m_context(context) {}

    void* display() const { return m_display; }    // EGLDisplay
    void* eglContext() const { return m_context; } // EGLContext

    // The renderer's programs, each built at its first use and kept with the context.
    Programs& programs() { return m_programs; }
    MultisampledTarget& multisampled() { return m_multisampled; }
    // The plain target the picture is resolved into and read back from.
    MultisampledTarget& resolved() { return m_resolved; }
    SceneCache& scenes() { return m_scenes; }

private:
    void* m_display;
    void* m_context;
    Programs m_programs;
    MultisampledTarget m_multisampled;
    MultisampledTarget m_resolved;
    SceneCache m_scenes; // deleted first, while the context is still current
};

} // namespace hoops::render::detail
