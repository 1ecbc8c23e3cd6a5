#pragma once
#include <memory>
#include <string>

namespace engine::gl {

// A GL 3.3 core context with no window and no display: EGL on Mesa's surfaceless platform
// (llvmpipe works), else the default EGL display with a small pbuffer. Draw into a framebuffer
// object; the context has no default framebuffer of its own to speak of.
class EglContext {
public:
    // Null, with the reason in `error`, when no such context can be made.
    static std::unique_ptr<EglContext> Create(std::string* error);
    ~EglContext();
    EglContext(const EglContext&) = delete;
    EglContext& operator=(const EglContext&) = delete;

    bool MakeCurrent();
    // Leaves the thread with no current EGL context.
    void ReleaseCurrent();
    // eglGetProcAddress, in the shape GlFunctions::Load takes.
    static void* GetProc(const char* name);
    // "surfaceless" or "pbuffer".
    const std::string& kind() const { return m_kind; }

private:
    EglContext() = default;
    void* m_display = nullptr;
    void* m_context = nullptr;
    void* m_surface = nullptr;
    std::string m_kind;
};

} // namespace engine::gl
