// The graphics context through EGL on Mesa's surfaceless platform: no display, no window and
// no GPU device are needed. A 3.3 core context that is not forward-compatible, so that wide
// lines stay available.
#include "GlContext.h"

#include <render/Render.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <dlfcn.h>

#include <cstdio>
#include <optional>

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

// The display is never terminated: terminating unloads the driver, whose one-off blocks a leak
// checker would then report from a module it can no longer name. Holding the driver loaded
// keeps them reachable.
struct Context {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
};

Context makeContext() {
    Context made;
    made.display = surfacelessDisplay();
    made.context = createContext(made.display);
    dlopen("libEGL_mesa.so.0", RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return made;
}

} // namespace

void UseContext() {
    static std::optional<Context> context;
    static std::string failure;
    if (!failure.empty()) {
        throw RenderUnavailable(failure);
    }
    if (!context) {
        try {
            context = makeContext();
        } catch (const RenderUnavailable& e) {
            failure = std::string(e.what()).substr(std::string("cannot render: ").size());
            throw;
        }
    }
    if (!eglMakeCurrent(context->display, EGL_NO_SURFACE, EGL_NO_SURFACE, context->context)) {
        throw RenderUnavailable(eglReason("eglMakeCurrent"));
    }
}

} // namespace hoops::render::detail
