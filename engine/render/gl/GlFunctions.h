/*
 * Keeps the OpenGL functions the renderer calls in a table of pointers, so that the program does
 * not link to them directly. One macro lists the functions, and it is expanded twice: here to
 * declare a member for each, and in GlFunctions::Load to look each one up by name. The two can
 * therefore not drift apart. A context is made current first, Load is then called with that
 * context's loader, and only after it returns true are the members ready to call.
 * EglContext::GetProc has the signature Load expects.
 */
#pragma once
#include <string>

#include <GL/glcorearb.h>

namespace engine::gl {

// Resolves a GL entry point by name in the current context (SDL_GL_GetProcAddress,
// eglGetProcAddress); null when the name is unknown.
using ProcLoader = void* (*)(const char* name);

// Each row pairs a pointer type from glcorearb.h with a function name that lacks its gl prefix;
// Load puts the prefix back, so Viewport is looked up as glViewport. To add a function, add one
// row and end every row but the last with a backslash. The compiler does not check that type and
// name belong together, since Load casts whatever the loader returns, so a mismatch shows up only
// when the function is called. Each row is also a requirement: a context without that function
// makes Load fail. Row order decides only which missing name is reported first.
#define VORLEN_GL_FUNCTIONS(X)                                                                                 \
    X(PFNGLGETSTRINGPROC, GetString)                                                                           \
    X(PFNGLGETERRORPROC, GetError)                                                                             \
    X(PFNGLVIEWPORTPROC, Viewport)                                                                             \
    X(PFNGLCLEARCOLORPROC, ClearColor)                                                                         \
    X(PFNGLCLEARDEPTHPROC, ClearDepth)                                                                         \
    X(PFNGLCLEARPROC, Clear)                                                                                   \
    X(PFNGLENABLEPROC, Enable)                                                                                 \
    X(PFNGLDISABLEPROC, Disable)                                                                               \
    X(PFNGLDEPTHFUNCPROC, DepthFunc)                                                                           \
    X(PFNGLDEPTHMASKPROC, DepthMask)                                                                           \
    X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate)                                                           \
    X(PFNGLCREATESHADERPROC, CreateShader)                                                                     \
    X(PFNGLSHADERSOURCEPROC, ShaderSource)                                                                     \
    X(PFNGLCOMPILESHADERPROC, CompileShader)                                                                   \
    X(PFNGLGETSHADERIVPROC, GetShaderiv)                                                                       \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                                                             \
    X(PFNGLDELETESHADERPROC, DeleteShader)                                                                     \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram)                                                                   \
    X(PFNGLATTACHSHADERPROC, AttachShader)                                                                     \
    X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation)                                                         \
    X(PFNGLLINKPROGRAMPROC, LinkProgram)                                                                       \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                                                                     \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                                                           \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                                                                   \
    X(PFNGLUSEPROGRAMPROC, UseProgram)                                                                         \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                                                         \
    X(PFNGLUNIFORM1IPROC, Uniform1i)                                                                           \
    X(PFNGLUNIFORM1FPROC, Uniform1f)                                                                           \
    X(PFNGLUNIFORM2FPROC, Uniform2f)                                                                           \
    X(PFNGLUNIFORM3FPROC, Uniform3f)                                                                           \
    X(PFNGLUNIFORM4FPROC, Uniform4f)                                                                           \
    X(PFNGLUNIFORMMATRIX3FVPROC, UniformMatrix3fv)                                                             \
    X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv)                                                             \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                                                               \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                                                               \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                                                         \
    X(PFNGLGENBUFFERSPROC, GenBuffers)                                                                         \
    X(PFNGLBINDBUFFERPROC, BindBuffer)                                                                         \
    X(PFNGLBUFFERDATAPROC, BufferData)                                                                         \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                                                                   \
    X(PFNGLVERTEXATTRIB4FPROC, VertexAttrib4f)                                                                 \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)                                               \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)                                                       \
    X(PFNGLDRAWELEMENTSPROC, DrawElements)                                                                     \
    X(PFNGLDRAWARRAYSPROC, DrawArrays)                                                                         \
    X(PFNGLGENTEXTURESPROC, GenTextures)                                                                       \
    X(PFNGLBINDTEXTUREPROC, BindTexture)                                                                       \
    X(PFNGLTEXIMAGE2DPROC, TexImage2D)                                                                         \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri)                                                                   \
    X(PFNGLPIXELSTOREIPROC, PixelStorei)                                                                       \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                                                                   \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures)                                                                 \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                                                               \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                                                               \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)                                                     \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer)                                               \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)                                                 \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                                                         \
    X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers)                                                             \
    X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer)                                                             \
    X(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage)                                                       \
    X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers)                                                       \
    X(PFNGLREADPIXELSPROC, ReadPixels)                                                                         \
    X(PFNGLGETINTEGERVPROC, GetIntegerv)                                                                       \
    X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)                                                               \
    X(PFNGLFINISHPROC, Finish)

// The GL 3.3 core entry points the renderer uses, fetched from the context.
struct GlFunctions {
// Turns one row into one member, so the Viewport row becomes a pointer of type PFNGLVIEWPORTPROC
// named Viewport that starts as null. The semicolon belongs to this macro because the rows of the
// list have no separators between them. The helper is undefined again right after its single use
// and does not reach the files that include this header, while the list itself has to stay
// defined, since GlFunctions.cpp expands it once more.
#define VORLEN_GL_DECLARE(type, name) type name = nullptr;
    // Because the members are function pointers, a call reads like the GL function without its
    // prefix, as in f.Viewport(0, 0, width, height). Until Load has filled them they are null, and
    // calling one is undefined behaviour; there is no check at the call. Load is all or nothing in
    // its answer, so after true no caller needs to test a single member. A pointer that is not
    // null does not prove that the context supports the function, as eglGetProcAddress may return
    // one for a function it cannot run; the version asked for when the context is made settles
    // that.
    VORLEN_GL_FUNCTIONS(VORLEN_GL_DECLARE)
#undef VORLEN_GL_DECLARE

    // False, with the first missing name in `error`, when an entry point is not there.
    bool Load(ProcLoader loader, std::string* error);
};

} // namespace engine::gl
