// The graphics context through EGL on Mesa's surfaceless platform: no display, no window and
// no GPU device are needed. A 3.3 core context that is not forward-compatible, so that wide
// lines stay available.
#include "GlContext.h"

#include <render/Render.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <dlfcn.h>
#include <link.h>
#include <malloc.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace hoops::render::detail {

namespace {

std::string eglReason(const char* step) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04x", static_cast<unsigned>(eglGetError()));
    return std::string(step) + " failed (EGL error " + code + ")";
}

EGLDisplay surfacelessDisplay() {
    const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!extensions) {
        throw RenderUnavailable("no EGL client extensions (" + eglReason("eglQueryString") + ")");
    }
    const std::string list = extensions;
    if (list.find("EGL_MESA_platform_surfaceless") == std::string::npos) {
        throw RenderUnavailable("EGL offers no surfaceless platform");
    }
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        throw RenderUnavailable("EGL has no eglGetPlatformDisplayEXT");
    }
    EGLDisplay display =
        getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) {
        throw RenderUnavailable(eglReason("eglGetPlatformDisplayEXT"));
    }
    EGLint major = 0;
    EGLint minor = 0;
    if (!eglInitialize(display, &major, &minor)) {
        throw RenderUnavailable(eglReason("eglInitialize"));
    }
    return display;
}

EGLContext createContext(EGLDisplay display) {
    if (!eglBindAPI(EGL_OPENGL_API)) {
        throw RenderUnavailable(eglReason("eglBindAPI(OpenGL)"));
    }
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                 3,
                                 EGL_CONTEXT_MINOR_VERSION,
                                 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_NONE};
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) {
        throw RenderUnavailable(eglReason("eglCreateContext(OpenGL 3.3 core)"));
    }
    return context;
}

std::set<std::string> loadedModules() {
    std::set<std::string> paths;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* out) {
            if (info->dlpi_name && *info->dlpi_name) {
                static_cast<std::set<std::string>*>(out)->insert(info->dlpi_name);
            }
            return 0;
        },
        &paths);
    return paths;
}

// llvmpipe starts a rasteriser thread for each CPU it counts when a display is initialised
// (LP_NUM_THREADS, if set, is the count). Set here from the affinity mask of the thread that
// makes the context, whose threads the driver's inherit: a pinned process starts none for CPUs
// it may not use, an unpinned one uses all it may, whatever the driver's own way of counting,
// and a forked child pinned anew counts its own. One CPU is served best by rasterising in the
// drawing thread (0: no thread at all). A count the user set stands.
//
// Where the program defines the environment's functions itself (lumo-script:
// lumo_set_thread_variable), the count is the making thread's own variable, seen by the driver's
// reads on that thread only: the environment never changes, so no other thread's reads or writes
// meet it, no child started meanwhile inherits it and a value a script sets meanwhile stands.
// Elsewhere it is set in the environment and taken out again once the driver has read it, so
// that child processes count for themselves; once per context, under the process's lock.
using SetThreadVariable = void (*)(const char*, const char*);

SetThreadVariable threadVariableSetter() {
    static const auto setter =
        reinterpret_cast<SetThreadVariable>(dlsym(RTLD_DEFAULT, "lumo_set_thread_variable"));
    return setter;
}

constexpr const char* kThreadCountVariable = "LP_NUM_THREADS";
std::atomic<bool> g_threadCountSetHere{false};
std::string g_threadCount; // the thread variable's value, under the process's lock

void setRasteriserThreads() {
    if (std::getenv(kThreadCountVariable) != nullptr) {
        return;
    }
    const int cpus = AffinityCpuCount();
    if (cpus < 1) {
        return; // the mask is not to be had: llvmpipe counts as it does
    }
    g_threadCount = std::to_string(cpus > 1 ? cpus : 0);
    if (const SetThreadVariable setter = threadVariableSetter()) {
        setter(kThreadCountVariable, g_threadCount.c_str());
    } else {
        setenv(kThreadCountVariable, g_threadCount.c_str(), 1);
    }
    g_threadCountSetHere.store(true);
}

void forgetRasteriserThreads() {
    if (!g_threadCountSetHere.exchange(false)) {
        return;
    }
    if (const SetThreadVariable setter = threadVariableSetter()) {
        setter(nullptr, nullptr);
    } else {
        unsetenv(kThreadCountVariable);
    }
}

// The folder of the EGL library, as the system names it (links resolved): the driver's modules
// are there or below it (dri/); empty when it cannot be told.
std::filesystem::path driverFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&eglInitialize), &info) == 0 ||
        info.dli_fname == nullptr) {
        return {};
    }
    std::error_code error;
    std::filesystem::path folder =
        std::filesystem::weakly_canonical(std::filesystem::path(info.dli_fname), error)
            .parent_path();
    return error ? std::filesystem::path() : folder;
}

bool isIn(const std::string& module, const std::filesystem::path& folder) {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::weakly_canonical(module, error);
    if (error || folder.empty()) {
        return false;
    }
    const auto [end, inside] =
        std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return end == folder.end();
}

// The driver allocates what it bins for a frame (a quarter of a gigabyte for a million
// triangles) from the heap and frees it after the frame. With glibc's starting thresholds
// (blocks of 128 KiB or more mapped on their own, a free top of the heap above 128 KiB given
// back) that memory went back to the system after every picture and was faulted in again at
// the next, and a later picture of a million points took half again its time in page faults.
// glibc raises both thresholds itself once it frees a block of 32 MiB or more, and
// they are set to those values (32 MiB, twice that to trim) before the driver starts, unless
// the user has set the allocator's thresholds.
void keepTheDriversHeapBetweenFrames() {
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    if (std::getenv("MALLOC_TRIM_THRESHOLD_") != nullptr ||
        std::getenv("MALLOC_MMAP_THRESHOLD_") != nullptr ||
        (tunables != nullptr &&
         std::string_view(tunables).find("glibc.malloc.") != std::string_view::npos)) {
        return;
    }
    constexpr int kMapFrom = 32 << 20;
    mallopt(M_MMAP_THRESHOLD, kMapFrom);
    mallopt(M_TRIM_THRESHOLD, 2 * kMapFrom);
}

// Terminating the display (before a fork) unloads the driver, whose one-off blocks a leak
// checker would then report from a module it can no longer name: every module of the driver's
// that making the context loaded stays loaded, which keeps them reachable. Only those: other
// threads may load modules meanwhile (a plug-in, a Python extension), and one that could no
// longer be unloaded would run its destructors at exit, after what they use is gone.
RenderContext* makeContext() {
    const std::set<std::string> before = loadedModules();
    keepTheDriversHeapBetweenFrames();
    setRasteriserThreads();
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    try {
        display = surfacelessDisplay();
        context = createContext(display);
    } catch (...) {
        forgetRasteriserThreads();
        throw;
    }
    forgetRasteriserThreads();
    const std::filesystem::path folder = driverFolder();
    for (const std::string& path : loadedModules()) {
        if (!before.contains(path) && isIn(path, folder)) {
            dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        }
    }
    return new RenderContext(display, context);
}

// What the process knows of its context.
struct ProcessContext {
    std::mutex lock;
    RenderContext* context = nullptr;
    std::string failure;
};

ProcessContext& processContext();

// Deletes the context and its GL objects and terminates the display, which ends the driver's
// threads.
void endContext(ProcessContext& process) {
    RenderContext* context = std::exchange(process.context, nullptr);
    if (!context) {
        return;
    }
    EGLDisplay display = context->display();
    EGLContext egl = context->eglContext();
    if (eglBindAPI(EGL_OPENGL_API) &&
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, egl)) {
        delete context;
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    eglDestroyContext(display, egl);
    eglTerminate(display);
}

// Fork copies only the calling thread, and a child given the parent's context would wait for
// ever for the driver threads that were not copied; the display is per process in the driver,
// so a child cannot make another. The context therefore ends before each fork (once no frame
// is in progress) and parent and child each make a new one at their next picture.
extern "C" void endBeforeFork() {
    ProcessContext& process = processContext();
    process.lock.lock();
    endContext(process);
}
extern "C" void unlockAfterFork() {
    processContext().lock.unlock();
}

ProcessContext& processContext() {
    static ProcessContext* process = [] {
        auto* made = new ProcessContext(); // lives as long as the process
        pthread_atfork(endBeforeFork, unlockAfterFork, unlockAfterFork);
        return made;
    }();
    return *process;
}

} // namespace

int AffinityCpuCount() {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    if (sched_getaffinity(0, sizeof cpus, &cpus) != 0) {
        return 0;
    }
    return CPU_COUNT(&cpus);
}

bool EnvironmentIsLocked() {
    return threadVariableSetter() != nullptr;
}

RenderContext::Current::Current() {
    ProcessContext& process = processContext();
    process.lock.lock();
    try {
        if (!process.failure.empty()) {
            throw RenderUnavailable(process.failure);
        }
        if (!process.context) {
            try {
                process.context = makeContext();
            } catch (const RenderUnavailable& e) {
                process.failure =
                    std::string(e.what()).substr(std::string("cannot render: ").size());
                throw;
            }
        }
        // The bound API is the thread's own: a thread that never rendered has OpenGL ES bound.
        if (!eglBindAPI(EGL_OPENGL_API) ||
            !eglMakeCurrent(process.context->display(), EGL_NO_SURFACE, EGL_NO_SURFACE,
                            process.context->eglContext())) {
            throw RenderUnavailable(eglReason("eglMakeCurrent"));
        }
    } catch (...) {
        process.lock.unlock();
        throw;
    }
    m_context = process.context;
}

RenderContext::Current::~Current() {
    // Released, so that another thread can make it current.
    eglMakeCurrent(m_context->display(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    processContext().lock.unlock();
}

} // namespace hoops::render::detail
