/*
 * Builds an OpenGL 3.3 core context that needs no window. Create tries Mesa's surfaceless platform
 * first and the default display second, then picks a configuration, makes the context and leaves
 * it current on the calling thread. Each handle is stored in the object as soon as it exists, so a
 * failure part way through is cleaned up by the destructor.
 */
#include "engine/render/gl/EglContext.h"

#include <cstdio>
#include <cstring>

#include <EGL/egl.h>
#include <EGL/eglext.h>

#ifdef __SANITIZE_ADDRESS__
#include <dlfcn.h>
#include <link.h>

// The GL driver and D-Bus (which SDL's video start opens) keep memory until exit whatever
// their shutdown calls do; the driver stays mapped (below) so that these names match.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libEGL_mesa\nleak:libGLX_mesa\nleak:swrast_dri\nleak:libgallium\n"
           "leak:libLLVM\nleak:libglapi\nleak:libdrm\nleak:libEGL.so\nleak:libGLdispatch\n";
}
#endif

namespace engine::gl {

namespace {

#ifdef __SANITIZE_ADDRESS__
// Keeps every library loaded so far mapped after eglTerminate, so leak reports can name it.
void PinLoadedLibraries() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            // RTLD_NOLOAD loads nothing new: it only adds the NODELETE flag to a library that is
            // already mapped. The main program reports an empty name and is skipped.
            if (info->dlpi_name && *info->dlpi_name) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}
#endif

std::string EglErrorText(const char* what) {
    char code[16];
    // Each EGL call replaces the stored error, so this has to run before any other EGL call that
    // follows the failure.
    std::snprintf(code, sizeof code, "0x%04x", static_cast<unsigned>(eglGetError()));
    return std::string(what) + " (EGL error " + code + ")";
}

bool HasExtension(const char* list, const char* name) {
    if (!list) return false;
    const std::size_t n = std::strlen(name);
    // Matches whole words only. A search for EGL_KHR_surfaceless in a list holding
    // EGL_KHR_surfaceless_context finds the text, sees an underscore instead of a space or the end
    // after it, and searches on.
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n)
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
    return false;
}

} // namespace

std::unique_ptr<EglContext> EglContext::Create(std::string* error) {
    auto fail = [&](const std::string& what) -> std::unique_ptr<EglContext> {
        if (error) *error = what;
        return nullptr;
    };
    std::unique_ptr<EglContext> c(new EglContext());
    EGLDisplay display = EGL_NO_DISPLAY;
    // Asking without a display gives the client extensions; an EGL that lacks them returns null,
    // which HasExtension treats as an empty list.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (HasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay) {
            display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
            // A surfaceless display that will not initialise is dropped, so that the default
            // display below gets its turn.
            if (display != EGL_NO_DISPLAY && !eglInitialize(display, nullptr, nullptr)) display = EGL_NO_DISPLAY;
            if (display != EGL_NO_DISPLAY) c->m_kind = "surfaceless";
        }
    }
    if (display == EGL_NO_DISPLAY) {
        display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr))
            return fail(EglErrorText("no EGL display (neither Mesa's surfaceless platform nor the default display)"));
        c->m_kind = "pbuffer";
    }
    // From here on the destructor has a display to terminate, so every later failure can simply
    // return.
    c->m_display = display;
    if (!eglBindAPI(EGL_OPENGL_API)) return fail(EglErrorText("EGL cannot bind the desktop OpenGL API"));

    // The surface type is a bit mask of what the configuration must support; 0 asks for nothing
    // and so also admits configurations with no pbuffer support.
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE,    c->m_kind == "pbuffer" ? EGL_PBUFFER_BIT : 0,
                                       EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                       EGL_RED_SIZE,        8,
                                       EGL_GREEN_SIZE,      8,
                                       EGL_BLUE_SIZE,       8,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count < 1)
        return fail(EglErrorText("no EGL configuration for desktop OpenGL"));
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                        EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) return fail(EglErrorText("no OpenGL 3.3 core context through EGL"));
    c->m_context = context;
    const char* displayExtensions = eglQueryString(display, EGL_EXTENSIONS);
    // Without this extension a context cannot be made current with no surface, so a 1x1 pbuffer
    // takes that place; drawing goes to framebuffer objects and its size does not matter.
    if (c->m_kind == "pbuffer" || !HasExtension(displayExtensions, "EGL_KHR_surfaceless_context")) {
        const EGLint pbufferAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        EGLSurface surface = eglCreatePbufferSurface(display, config, pbufferAttributes);
        if (surface == EGL_NO_SURFACE) return fail(EglErrorText("no EGL pbuffer surface"));
        c->m_surface = surface;
    }
    if (!c->MakeCurrent()) return fail(EglErrorText("the EGL context cannot be made current"));
#ifdef __SANITIZE_ADDRESS__
    // Runs once the context is current, when the driver's libraries have been loaded and can be
    // pinned.
    PinLoadedLibraries();
#endif
    return c;
}

EglContext::~EglContext() {
    if (!m_display) return;
    EGLDisplay d = static_cast<EGLDisplay>(m_display);
    // A context that is still current is only marked for deletion, so it is released first.
    // Another context that is current on this thread is left alone.
    if (eglGetCurrentContext() == static_cast<EGLContext>(m_context))
        eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (m_surface) eglDestroySurface(d, static_cast<EGLSurface>(m_surface));
    if (m_context) eglDestroyContext(d, static_cast<EGLContext>(m_context));
    eglTerminate(d);
}

bool EglContext::MakeCurrent() {
    // The bound API is kept per thread and starts as OpenGL ES, so a thread other than the one
    // that ran Create needs this too.
    eglBindAPI(EGL_OPENGL_API);
    EGLSurface s = m_surface ? static_cast<EGLSurface>(m_surface) : EGL_NO_SURFACE;
    return eglMakeCurrent(static_cast<EGLDisplay>(m_display), s, s, static_cast<EGLContext>(m_context)) == EGL_TRUE;
}

void EglContext::ReleaseCurrent() {
    eglMakeCurrent(static_cast<EGLDisplay>(m_display), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

void* EglContext::GetProc(const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }

} // namespace engine::gl
