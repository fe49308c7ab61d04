// The warm-up: most of a process's first picture is making the graphics context and llvmpipe
// compiling machine code for each program and each state it is drawn with (at its first draw,
// not at link). A thread started early does that while the process does other work, through
// the renderer's own drawing code on small made-up scenes, so that whatever state a plain
// picture draws with is what gets compiled. It works in steps, each holding the context as a
// picture does, and looks between steps whether it must stop.
#include <render/Render.h>

#include "DrawPicture.h"
#include "GlContext.h"

#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace hoops::render {

namespace detail {

namespace {

struct WarmUpState {
    std::atomic<bool> started{false};
    std::atomic<bool> stop{false};
    std::mutex lock; // guards the thread's handle
    pthread_t thread{};
    bool joinable = false;
};

WarmUpState& warmUpState() {
    static auto* state = new WarmUpState(); // lives as long as the process: the thread reads it
    return *state;
}

// Fork copies only the calling thread: a child has no warm-up to wait for. Its copy of the
// lock may have been held by a thread the child does not have.
extern "C" void forgetWarmUpInChild() {
    WarmUpState& state = warmUpState();
    new (&state.lock) std::mutex();
    state.joinable = false;
}

// What the built-in scene and the model scenes ask for ("anti-alias = 4").
constexpr int kPlainSamples = 4;

// The pictures' default size: the multisampled target is kept at it, and the driver's resolve
// of a small target does not ready that of a large one (a first 800x600 picture after a
// 64x48 warm-up still paid some 50 ms in its resolve).
constexpr int kWidth = 800;
constexpr int kHeight = 600;

DrawList plainList() {
    DrawList list;
    list.samples = kPlainSamples;
    return list;
}

// One lit triangle, opaque, seen from the front.
DrawList facesList() {
    DrawList list = plainList();
    for (const float x : {-0.5f, 0.5f, 0.0f}) {
        list.faceVertices.push_back(
            FaceVertex{{x, x == 0 ? 0.5f : -0.5f, 0}, {0, 0, 1}, {0.9f, 0.8f, 0.6f, 1}});
    }
    list.faceIndices = {0, 1, 2};
    list.faceBox = std::array<std::array<float, 3>, 2>{{{-0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}}};
    Range range;
    range.count = 3;
    list.faceRanges.push_back(range);
    return list;
}

// A polyline's line of one pixel, without smoothing.
DrawList linesList() {
    DrawList list = plainList();
    list.lineVertices = {ColoredVertex{{-0.8f, -0.6f, 0}, {0.3f, 0.3f, 0.3f}},
                         ColoredVertex{{0.8f, 0.6f, 0}, {0.3f, 0.3f, 0.3f}}};
    list.lineIndices = {0, 1};
    Range range;
    range.count = 2;
    list.lineRanges.push_back(range);
    return list;
}

// A marker's dot.
DrawList pointsList() {
    DrawList list = plainList();
    list.pointVertices = {ColoredVertex{{0, 0, 0}, {0, 0.5f, 0}}};
    Range range;
    range.count = 1;
    range.width = 7;
    list.pointRanges.push_back(range);
    return list;
}

// Drawn as a kept scene that keeps its vertices (the depth range is taken from them).
void draw(DrawList list) {
    const RenderContext::Current current;
    glGetError();
    KeptScene scene;
    scene.geometry = Geometry(list, kMaxBufferBytes);
    scene.faceBounds = boundsOf(list);
    scene.faces = list.faceBox.has_value();
    scene.vertices = true;
    scene.list = std::move(list);
    DrawScene(current.context(), scene, Framing{}, Camera{}, kWidth, kHeight, PictureOptions{});
}

// In the order a plain picture needs them; each takes the context for its own time only, so
// that a picture, a fork or the process's end waits for one step at most.
std::vector<std::function<void()>> steps() {
    return {
        [] { const RenderContext::Current made; },
        [] { RenderContext::Current().context().programs().faces(kPlainFaces); },
        [] { RenderContext::Current().context().programs().lines(true); },
        [] { draw(plainList()); }, // the clear and the multisampled target's resolve
        [] { draw(facesList()); },
        [] { draw(linesList()); },
        [] { draw(pointsList()); },
    };
}

void warmUp() {
    WarmUpState& state = warmUpState();
    for (const std::function<void()>& step : steps()) {
        if (state.stop.load()) {
            break;
        }
        try {
            step();
        } catch (...) {
            // No device, or the driver failed: the first picture finds the same and says so
            // (the context's failure is remembered; a program that did not build is built again).
            break;
        }
    }
}

// Unknown (0) counts as several.
bool mayUseSeveralCpus() {
    return AffinityCpuCount() != 1;
}

// While the thread makes the context, the driver reads the environment, and glibc's getenv is
// not safe against a setenv, putenv or unsetenv on another thread (a script's
// os.environ[...] = ... as it starts), which can free the array the driver is reading. So the
// warm-up is on by default only where the program takes every read and write of the
// environment under one lock (EnvironmentIsLocked); LUMO_RENDER_WARM_UP=on or 1 turns it on
// elsewhere too, off or 0 turns it off.
bool turnedOn() {
    const char* value = std::getenv("LUMO_RENDER_WARM_UP");
    if (value != nullptr && (std::strcmp(value, "on") == 0 || std::strcmp(value, "1") == 0)) {
        return true;
    }
    if (value != nullptr && (std::strcmp(value, "off") == 0 || std::strcmp(value, "0") == 0)) {
        return false;
    }
    return EnvironmentIsLocked();
}

} // namespace

} // namespace detail

void StartWarmUp() {
    using namespace detail;
    WarmUpState& state = warmUpState();
    if (!turnedOn() || !mayUseSeveralCpus() || state.started.exchange(true)) {
        return;
    }
    pthread_atfork(nullptr, nullptr, forgetWarmUpInChild);
    const std::lock_guard<std::mutex> guard(state.lock);
    // Unnamed: the driver's threads it starts would take its name.
    state.joinable = pthread_create(
                         &state.thread, nullptr,
                         [](void*) -> void* {
                             warmUp();
                             return nullptr;
                         },
                         nullptr) == 0;
    // Without a thread the first picture does it all, as without a warm-up. A process that
    // ends without StopWarmUp still waits for the step in progress.
    if (state.joinable) {
        std::atexit(StopWarmUp);
    }
}

// Joined, not only waited for: a thread that ends runs the destructors of its thread-local
// objects (the driver's among them), which must not meet the process's exit destroying what
// they use.
void StopWarmUp() {
    detail::WarmUpState& state = detail::warmUpState();
    state.stop.store(true);
    pthread_t thread{};
    {
        const std::lock_guard<std::mutex> guard(state.lock);
        if (!state.joinable || pthread_equal(state.thread, pthread_self())) {
            return;
        }
        thread = state.thread;
        state.joinable = false;
    }
    pthread_join(thread, nullptr);
}

} // namespace hoops::render
