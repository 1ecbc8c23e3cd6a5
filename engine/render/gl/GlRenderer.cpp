/*
 * Creates the renderer, owns its GL objects and runs a frame from start to end. Create loads the
 * GL functions, lets Setup build the programs and vertex layouts, and then listens for unloaded
 * assets. Programs, mesh buffers and textures are made at first use and kept in caches, which
 * SurfaceProgram, Buffers and TextureFor look up. RenderFrame first drops unloaded textures, then
 * collects the draw items, draws the cameras, puts the UI over them and now and then clears out
 * old mesh buffers. The context has to be current for all of this, including the destructor.
 */
#include "engine/render/gl/GlRenderer.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/ShaderTable.h"
#include "engine/render/gl/GlRendererParts.h"
#include "engine/render/gl/GlShaderSources.h"
#include "engine/resources/Resources.h"
#include "engine/ui/Font.h"
#include "engine/ui/Graphic.h"

namespace engine::gl {

namespace {

// The world's size at low detail, of the screen's.
constexpr float kLowDetailScale = 0.65f;

} // namespace

// A failure at either step returns null, and the unique_ptr destroys the half-built renderer, so
// the destructor must cope with members that were never set.
std::unique_ptr<GlRenderer> GlRenderer::Create(ProcLoader loader, std::string* error) {
    std::unique_ptr<GlRenderer> r(new GlRenderer());
    if (!r->f.Load(loader, error)) return nullptr;
    if (!r->Setup(error)) return nullptr;
    // The listener keeps this bare pointer. It stays valid because the object lives on the heap,
    // and the destructor removes the listener before anything else.
    GlRenderer* self = r.get();
    // A picture goes with its asset; the GL call waits for the next frame, when the context is current.
    r->m_unloadListener = Resources::AddUnloadListener([self](std::string_view path) {
        // An empty path stands for every picture at once.
        if (path.empty()) self->m_dropAllTextures = true;
        else self->m_droppedTextures.emplace_back(path);
    });
    return r;
}

// Runs at the start of a frame, before draw items are collected: items hold bare GL texture names,
// which would go stale if a texture were deleted after that. A dropped picture is loaded again the
// next time TextureFor is asked for it.
void GlRenderer::DropUnloadedTextures() {
    auto drop = [&](auto it) {
        // m_defaultParticle holds a GL name outside the cache, so that texture must not be deleted
        // while the renderer still uses it.
        if (it->second->id && it->second->id != m_defaultParticle) f.DeleteTextures(1, &it->second->id);
        return m_textures.erase(it);
    };
    if (m_dropAllTextures) {
        // The glyph entry stays because it comes from the glyph atlas and not from an asset file.
        // drop returns the iterator after the erased entry, which keeps the loop valid.
        for (auto it = m_textures.begin(); it != m_textures.end();)
            it = it->first == "glyphs" || it->second->id == m_defaultParticle ? std::next(it) : drop(it);
    }
    for (const std::string& path : m_droppedTextures)
        for (const std::string& name : {path, path + ".png"})
            if (auto it = m_textures.find(name); it != m_textures.end() && it->second->id != m_defaultParticle) drop(it);
    m_dropAllTextures = false;
    m_droppedTextures.clear();
}

namespace {

// Returns a shader the caller must delete, or 0 with the start of the compiler's log in error. A
// failed shader is deleted here.
unsigned Compile(const GlFunctions& f, GLenum kind, const char* source, std::string* error) {
    GLuint s = f.CreateShader(kind);
    f.ShaderSource(s, 1, &source, nullptr);
    f.CompileShader(s);
    GLint ok = 0;
    f.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = "";
        f.GetShaderInfoLog(s, sizeof log, nullptr, log);
        if (error) *error = std::string("a shader does not compile: ") + log;
        f.DeleteShader(s);
        return 0;
    }
    return s;
}

// The source with "#define name" after its first line (the #version line).
std::string WithDefine(const char* source, const char* name) {
    // GLSL wants #version ahead of everything else, so the define goes in below it: "#version
    // 330", then "#define RIM", then the rest. When several names are added, the last one ends up
    // on top.
    std::string s = source;
    const std::size_t eol = s.find('\n');
    s.insert(eol == std::string::npos ? s.size() : eol + 1, std::string("#define ") + name + "\n");
    return s;
}

unsigned Link(const GlFunctions& f, const char* vs, const std::string& fs, std::string* error);

} // namespace

GlRenderer::MeshProgram* GlRenderer::SurfaceProgram(bool cheap, int features, std::string* error) {
    // The cheap surface has no feature but the texture.
    features &= cheap ? Programs::textured : Programs::allFeatures;
    // Each pair of shader kind and feature bits has its own slot. The mask above is applied first,
    // so a cheap request with rim or bands shares the slot of one without them.
    auto& slot = m_programs->surfaces[cheap ? 1 : 0][features];
    if (slot) return slot->id ? slot.get() : nullptr;
    slot = std::make_unique<MeshProgram>();
    std::string fragment = cheap ? shaders::cheapFrag : shaders::meshFrag;
    static constexpr std::pair<int, const char*> kDefines[] = {
        {Programs::textured, "TEXTURED"}, {Programs::gradient, "GRADIENT"}, {Programs::bands, "BANDS"}, {Programs::rim, "RIM"}};
    for (const auto& [bit, name] : kDefines)
        if (features & bit) fragment = WithDefine(fragment.c_str(), name);
    std::string why;
    MeshProgram& m = *slot;
    m.id = Link(f, shaders::meshVert, fragment, &why);
    if (!m.id) {
        if (error) *error = why;
        // With the fullest set for this shader there is nothing left to fall back to. This test
        // also ends the recursion below, which goes one level deep at most.
        if (features == (cheap ? Programs::textured : Programs::allFeatures)) return nullptr;
        // The shader as written draws every feature a draw may use.
        Log::Warning("renderer: a surface program with fewer features does not link (" + why + "); drawn with all");
        return SurfaceProgram(cheap, Programs::allFeatures, error);
    }
    // A variant built without a feature may lack that uniform. GL then gives location -1 and
    // ignores values set there, so drawing code need not ask which variant it has.
    auto u = [&](const char* n) { return f.GetUniformLocation(m.id, n); };
    m.uModel = u("uModel");
    m.uView = u("uView");
    m.uProj = u("uProj");
    m.uNormalMat = u("uNormalMat");
    m.uBend = u("uBend");
    m.uColor = u("uColor");
    m.uLit = u("uLit");
    m.uToLight = u("uToLight");
    m.uLightColor = u("uLightColor");
    m.uAmbient = u("uAmbient");
    m.uFogMode = u("uFogMode");
    m.uFogColor = u("uFogColor");
    m.uFogParams = u("uFogParams");
    m.uTexMode = u("uTexMode");
    m.uTex = u("uTex");
    m.uRim = u("uRim");
    m.uBands = u("uBands");
    m.uTop = u("uTop");
    return &m;
}

int GlRenderer::FeaturesOf(const DrawItem& item) {
    int features = 0;
    // Mode 1 is a picture loaded from a file; the glyph atlas has mode 2 and does not count as
    // textured here.
    if (item.texture && item.texMode == 1) features |= Programs::textured;
    if (item.top.a > 0) features |= Programs::gradient;
    if (item.hasBands) features |= Programs::bands;
    if (item.rim.a > 0) features |= Programs::rim;
    return features;
}

namespace {

// Returns a program the caller owns, or 0 with the reason in error. No shader object is left
// behind on any path.
unsigned Link(const GlFunctions& f, const char* vs, const std::string& fsSource, std::string* error) {
    const char* fs = fsSource.c_str();
    GLuint v = Compile(f, GL_VERTEX_SHADER, vs, error);
    if (!v) return 0;
    GLuint fr = Compile(f, GL_FRAGMENT_SHADER, fs, error);
    if (!fr) {
        f.DeleteShader(v);
        return 0;
    }
    GLuint p = f.CreateProgram();
    f.AttachShader(p, v);
    f.AttachShader(p, fr);
    f.LinkProgram(p);
    // Deleting an attached shader just marks it; GL frees it together with the program.
    f.DeleteShader(v);
    f.DeleteShader(fr);
    GLint ok = 0;
    f.GetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = "";
        f.GetProgramInfoLog(p, sizeof log, nullptr, log);
        if (error) *error = std::string("a shader program does not link: ") + log;
        f.DeleteProgram(p);
        return 0;
    }
    return p;
}

} // namespace

bool GlRenderer::Setup(std::string* error) {
    const GLubyte* version = f.GetString(GL_VERSION);
    const GLubyte* device = f.GetString(GL_RENDERER);
    // glGetString gives null when no context is current, which makes this a cheap test before any
    // object is made.
    if (!version) {
        if (error) *error = "no current GL context";
        return false;
    }
    m_device = device ? reinterpret_cast<const char*>(device) : "unknown";
    m_programs = std::make_unique<Programs>();
    Programs& p = *m_programs;
    auto u = [&](unsigned prog, const char* n) { return f.GetUniformLocation(prog, n); };
    // The programs with every feature are the shaders as written: made now, so that a context
    // that cannot compile them is refused here.
    if (!SurfaceProgram(false, Programs::allFeatures, error) || !SurfaceProgram(true, Programs::allFeatures, error))
        return false;
    p.ui = Link(f, shaders::uiVert, shaders::uiFrag, error);
    if (!p.ui) return false;
    p.uiScreen = u(p.ui, "uScreen");
    p.uiTexMode = u(p.ui, "uTexMode");
    p.uiTex = u(p.ui, "uTex");

    f.GenVertexArrays(1, &m_uiVao);
    f.GenBuffers(1, &m_uiVbo);
    f.BindVertexArray(m_uiVao);
    f.BindBuffer(GL_ARRAY_BUFFER, m_uiVbo);
    // Eight floats, 32 bytes, per UI vertex: position at byte 0, texture coordinates at 8 and
    // colour at 16.
    const GLsizei stride = 8 * sizeof(float);
    f.EnableVertexAttribArray(0);
    // The attribute pointer remembers the buffer bound at this moment, so m_uiVbo must be bound
    // before it.
    f.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
    f.EnableVertexAttribArray(1);
    f.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(2 * sizeof(float)));
    f.EnableVertexAttribArray(2);
    f.VertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(4 * sizeof(float)));
    f.BindVertexArray(0);

    f.GenVertexArrays(1, &m_dynVao);
    f.GenBuffers(1, &m_dynVbo);
    f.BindVertexArray(m_dynVao);
    f.BindBuffer(GL_ARRAY_BUFFER, m_dynVbo);
    // Twelve floats, 48 bytes, per vertex. Locations 0 to 2 have the same sizes and order as the
    // mesh vertices in Buffers; location 3 adds four floats that mesh vertex arrays leave
    // disabled.
    const GLsizei dstride = 12 * sizeof(float);
    f.EnableVertexAttribArray(0);
    f.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, dstride, reinterpret_cast<void*>(0));
    f.EnableVertexAttribArray(1);
    f.VertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, dstride, reinterpret_cast<void*>(3 * sizeof(float)));
    f.EnableVertexAttribArray(2);
    f.VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, dstride, reinterpret_cast<void*>(6 * sizeof(float)));
    f.EnableVertexAttribArray(3);
    f.VertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, dstride, reinterpret_cast<void*>(8 * sizeof(float)));
    f.BindVertexArray(0);
    return true;
}

GlRenderer::~GlRenderer() {
    // Comes first, so that no unload can call into a renderer that is being taken apart.
    if (m_unloadListener) Resources::RemoveUnloadListener(m_unloadListener);
    // When Create fails while loading the functions, this pointer can still be null. No GL object
    // exists then, and nothing could be deleted through it.
    if (!f.DeleteBuffers) return;
    ReleaseTargets();
    for (auto& [k, b] : m_meshes) {
        f.DeleteBuffers(1, &b->vbo);
        f.DeleteBuffers(1, &b->ibo);
        f.DeleteVertexArrays(1, &b->vao);
    }
    for (auto& [k, t] : m_textures)
        if (t->id) f.DeleteTextures(1, &t->id);
    if (m_uiVbo) f.DeleteBuffers(1, &m_uiVbo);
    if (m_uiVao) f.DeleteVertexArrays(1, &m_uiVao);
    if (m_dynVbo) f.DeleteBuffers(1, &m_dynVbo);
    if (m_dynVao) f.DeleteVertexArrays(1, &m_dynVao);
    if (m_fbo) f.DeleteFramebuffers(1, &m_fbo);
    if (m_scaledFbo) f.DeleteFramebuffers(1, &m_scaledFbo);
    if (m_scaledColorRb) f.DeleteRenderbuffers(1, &m_scaledColorRb);
    if (m_scaledDepthRb) f.DeleteRenderbuffers(1, &m_scaledDepthRb);
    if (m_colorRb) f.DeleteRenderbuffers(1, &m_colorRb);
    if (m_depthRb) f.DeleteRenderbuffers(1, &m_depthRb);
    if (m_programs) {
        // Slots are filled on demand, so many may be null, and a program that failed to link has
        // the id 0.
        for (auto& row : m_programs->surfaces)
            for (auto& m : row)
                if (m && m->id) f.DeleteProgram(m->id);
        if (m_programs->ui) f.DeleteProgram(m_programs->ui);
    }
}

// Gives the GPU copy of a mesh, uploading it when needed, or null for a mesh with nothing to draw.
// The cache holds the mesh weakly and does not keep it alive. The pointer belongs to the cache and
// dies when the entry is rebuilt or cleared out.
GlRenderer::MeshBuffers* GlRenderer::Buffers(const std::shared_ptr<Mesh>& mesh) {
    if (!mesh || mesh->triangles.empty() || !mesh->IsValid()) return nullptr;
    auto& slot = m_meshes[mesh.get()];
    // A new mesh at the address of a freed one, or a mesh whose arrays changed size, uploads again.
    if (slot && (slot->owner.lock() != mesh || slot->vertexCount != mesh->vertices.size() ||
                 slot->indexCount != mesh->triangles.size())) {
        f.DeleteBuffers(1, &slot->vbo);
        f.DeleteBuffers(1, &slot->ibo);
        f.DeleteVertexArrays(1, &slot->vao);
        slot.reset();
    }
    if (!slot) {
        auto b = std::make_unique<MeshBuffers>();
        b->owner = mesh;
        b->vertexCount = mesh->vertices.size();
        b->indexCount = mesh->triangles.size();
        std::vector<float> data;
        data.reserve(b->vertexCount * 8);
        // Interleaves position, normal and texture coordinates. Normals and uv are read with the
        // vertex index, so they must be as long as the vertices.
        for (std::size_t i = 0; i < b->vertexCount; ++i) {
            const Vector3 &p = mesh->vertices[i], &n = mesh->normals[i];
            const Vector2& t = mesh->uv[i];
            data.insert(data.end(), {p.x, p.y, p.z, n.x, n.y, n.z, t.x, t.y});
        }
        f.GenVertexArrays(1, &b->vao);
        f.GenBuffers(1, &b->vbo);
        f.GenBuffers(1, &b->ibo);
        f.BindVertexArray(b->vao);
        f.BindBuffer(GL_ARRAY_BUFFER, b->vbo);
        f.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
        // The vertex array records the index buffer, so this must be bound while b->vao is.
        // Unbinding the vertex array afterwards protects that record from later binds.
        f.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, b->ibo);
        f.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh->triangles.size() * sizeof(std::uint32_t)),
                     mesh->triangles.data(), GL_STATIC_DRAW);
        const GLsizei stride = 8 * sizeof(float);
        f.EnableVertexAttribArray(0);
        f.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
        f.EnableVertexAttribArray(1);
        f.VertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
        f.EnableVertexAttribArray(2);
        f.VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
        f.BindVertexArray(0);
        slot = std::move(b);
    }
    // RenderFrame measures a mesh's idle time from this number.
    slot->lastUsed = m_frames;
    return slot.get();
}

unsigned GlRenderer::TextureIfPresent(const std::string& name, int& mode) {
    mode = 0;
    // Looks for the file under both names first, so that a missing picture does not reach the
    // warning in TextureFor. A file that exists but cannot be read still gives one.
    if (Resources::ResolveFile(name).empty() && Resources::ResolveFile(name + ".png").empty()) return 0;
    return TextureFor(name, mode);
}

// Returns a GL texture name and its mode: 0 for none, 1 for a picture, 2 for the glyph atlas. It
// may upload, and it changes the bound 2D texture when it does.
unsigned GlRenderer::TextureFor(const std::string& name, int& mode) {
    mode = 0;
    if (name.empty()) return 0;
    auto& slot = m_textures[name];
    if (name == "glyphs") {
        const GlyphAtlas& atlas = GlyphAtlas::Instance();
        if (!slot) {
            slot = std::make_unique<Texture>();
            f.GenTextures(1, &slot->id);
            slot->mode = 2;
        }
        f.BindTexture(GL_TEXTURE_2D, slot->id);
        // The atlas changes as glyphs are added, so the whole picture is sent again when its
        // revision differs from the uploaded one.
        if (slot->revision != atlas.revision()) {
            // Glyph pixels are one byte each. With GL's default alignment of 4, rows of an atlas
            // whose width is not a multiple of 4 would be read skewed.
            f.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
            f.TexImage2D(GL_TEXTURE_2D, 0, GL_R8, atlas.width(), atlas.height(), 0, GL_RED, GL_UNSIGNED_BYTE,
                         atlas.pixels().data());
            // GL's default minifying filter wants mipmaps. None are uploaded, so without this the
            // texture would count as incomplete.
            f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            slot->revision = atlas.revision();
        }
        mode = 2;
        return slot->id;
    }
    if (!slot) {
        // The entry is kept even if loading fails below, so a missing picture is looked up and
        // warned about once, not at every draw.
        slot = std::make_unique<Texture>();
        // Materials name a picture as resources do, with or without its ".png".
        std::string file = Resources::ResolveFile(name);
        if (file.empty() && !name.ends_with(".png")) file = Resources::ResolveFile(name + ".png");
        Image image;
        std::string error;
        if (file.empty()) {
            Log::Warning("texture " + name + ": no such file under the assets; drawn white");
        } else if (!ReadPng(file, image, &error)) {
            Log::Warning("texture " + error + "; drawn white");
        } else {
            f.GenTextures(1, &slot->id);
            f.BindTexture(GL_TEXTURE_2D, slot->id);
            f.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
            f.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         image.rgba.data());
            f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            slot->mode = 1;
        }
    }
    mode = slot->mode;
    return slot->id;
}
// Draws into the framebuffer the caller has bound and leaves it bound. The unloaded textures go
// before the draw items are collected, and the UI comes last at full size.
void GlRenderer::RenderFrame(int width, int height) {
    ++m_frames;
    m_stats = {};
    DropUnloadedTextures();
    width = std::max(width, 1);
    height = std::max(height, 1);
    f.Viewport(0, 0, width, height);
    f.Disable(GL_CULL_FACE);
    f.DepthMask(GL_TRUE);
    f.ClearColor(0, 0, 0, 1);
    f.ClearDepth(1.0);
    // At low detail the world is drawn at a smaller size and stretched over the screen, which
    // the stretch covers whole; the UI keeps its sharpness.
    const int scaledWidth = static_cast<int>(static_cast<float>(width) * kLowDetailScale);
    // Sides are cut to whole pixels and must reach 64: a side of 99 gives 64 and may be scaled,
    // while 98 gives 63 and the frame is drawn at full size.
    const int scaledHeight = static_cast<int>(static_cast<float>(height) * kLowDetailScale);
    const bool scaled = Shader::globalMaximumLOD < ShaderTable::kLodMedium && scaledWidth >= 64 && scaledHeight >= 64 &&
                        EnsureScaledTarget(scaledWidth, scaledHeight);
    if (!scaled) f.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    CollectDrawItems();
    if (scaled) {
        // EnsureScaledTarget has put the caller's framebuffer back by now, so this finds the place
        // where the finished picture belongs.
        GLint target = 0;
        f.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
        f.BindFramebuffer(GL_FRAMEBUFFER, m_scaledFbo);
        f.Viewport(0, 0, scaledWidth, scaledHeight);
        // The clear below obeys the depth mask, so it is switched on again for this framebuffer.
        f.DepthMask(GL_TRUE);
        f.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        DrawCameras(scaledWidth, scaledHeight);
        f.BindFramebuffer(GL_READ_FRAMEBUFFER, m_scaledFbo);
        f.BindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(target));
        // Linear filtering is allowed for colour alone, so depth is not copied.
        f.BlitFramebuffer(0, 0, scaledWidth, scaledHeight, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        f.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
        f.Viewport(0, 0, width, height);
    } else {
        DrawCameras(width, height);
    }
    DrawUi(width, height);
    // Buffers of meshes gone for a while are let go.
    if (m_frames % 300 == 0)
        for (auto it = m_meshes.begin(); it != m_meshes.end();) {
            // The check runs every 300 frames, so an unused mesh is freed somewhere between 601
            // and 900 frames after its last use. An expired owner goes at the first check.
            if (it->second->owner.expired() || m_frames - it->second->lastUsed > 600) {
                f.DeleteBuffers(1, &it->second->vbo);
                f.DeleteBuffers(1, &it->second->ibo);
                f.DeleteVertexArrays(1, &it->second->vao);
                it = m_meshes.erase(it);
            } else {
                ++it;
            }
        }
    m_stats.textures = 0;
    for (const auto& [name, t] : m_textures) m_stats.textures += t->id ? 1 : 0;
}

namespace detail {

// The 3×3 inverse transpose of the model matrix, column-major, for normals.
void NormalMatrix(const Matrix4x4& m, float out[9]) {
    // Normals need this matrix to stay at right angles to a surface under uneven scale: a scale of
    // (2, 1, 1) has det = 2 and gives the diagonal 0.5, 1, 1.
    const float a = m(0, 0), b = m(0, 1), c = m(0, 2), d = m(1, 0), e = m(1, 1), f = m(1, 2), g = m(2, 0),
                h = m(2, 1), i = m(2, 2);
    const float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const float det = a * A + b * B + c * C;
    // A matrix flattened along an axis has no inverse. The identity is used instead of dividing by
    // almost zero; k = 0, 4 and 8 are its diagonal.
    if (std::fabs(det) < 1e-12f) {
        for (int k = 0; k < 9; ++k) out[k] = (k % 4 == 0) ? 1.0f : 0.0f;
        return;
    }
    const float s = 1.0f / det;
    // Inverse transpose = cofactor matrix / det; stored column by column.
    const float cof[3][3] = {{A, B, C},
                             {-(b * i - c * h), a * i - c * g, -(a * h - b * g)},
                             {b * f - c * e, -(a * f - c * d), a * e - b * d}};
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row) out[col * 3 + row] = cof[row][col] * s;
}

} // namespace detail

} // namespace engine::gl
