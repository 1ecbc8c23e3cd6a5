#include "engine/render/gl/GlRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/core/Matrix4x4.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/ShaderTable.h"
#include "engine/render/TrailRenderer.h"
#include "engine/resources/Resources.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Font.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace engine::gl {

namespace {

constexpr float kDefaultBend = 0.002f;
// The world's size at low detail, of the screen's.
constexpr float kLowDetailScale = 0.65f;

// Property names built once, so that a frame builds no strings.
// The soft dot particles draw with when their system has no material of its own.
const std::string kDefaultParticleTexture = "Effects/SoftParticle";
const std::string kTint = "_Tint", kInvert = "_Invert", kBeatStrength = "_BeatStrength", kOverride = "_Override",
                  kOpacity = "_Opacity", kRimColor = "_RimColor", kTopColor = "_TopColor", kOffset = "_Offset",
                  kFog = "_Fog";

// Shared by both mesh programs; the light per vertex serves the cheap one.
const char* kMeshVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
uniform mat4 uModel;
uniform mat4 uView;
uniform mat4 uProj;
uniform mat3 uNormalMat;
uniform vec4 uBend;
uniform int uLit;
uniform vec3 uToLight;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform int uFogMode;
uniform vec3 uFogParams;
out vec3 vNormal;
out vec2 vUv;
out float vFog;
out vec4 vColor;
out float vHeight;
out vec3 vLight;
void main() {
    vColor = aColor;
    vec4 world = uModel * vec4(aPos, 1.0);
    if (uBend.w != 0.0) {
        float dz = world.z - uBend.z;
        world.y -= uBend.w * dz * dz;
    }
    vec4 view = uView * world;
    // Fog per vertex: the meshes are fine enough, and it spares a power per pixel.
    float distance = -view.z;
    vFog = 1.0;
    if (uFogMode == 1) vFog = clamp((uFogParams.z - distance) / max(uFogParams.z - uFogParams.y, 1e-4), 0.0, 1.0);
    else if (uFogMode == 2) vFog = exp(-uFogParams.x * distance);
    else if (uFogMode == 3) vFog = exp(-(uFogParams.x * distance) * (uFogParams.x * distance));
    vNormal = uNormalMat * aNormal;
    vUv = aUv;
    vHeight = normalize(aPos + vec3(0.0, 1e-6, 0.0)).y;
    vLight = vec3(1.0);
    if (uLit == 2) vLight = min(uAmbient + uLightColor * max(dot(normalize(vNormal), uToLight), 0.0), vec3(1.0));
    gl_Position = uProj * view;
}
)";

// The full surface: light per pixel, rim, bands, sky gradient, texture and fog.
const char* kMeshFragment = R"(#version 330 core
in vec3 vNormal;
in vec2 vUv;
in float vFog;
in vec4 vColor;
in float vHeight;
in vec3 vLight;
uniform vec4 uColor;
uniform int uLit;
uniform vec3 uToLight;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform int uFogMode;
uniform vec3 uFogColor;
uniform int uTexMode;
uniform sampler2D uTex;
uniform vec4 uRim;
uniform vec2 uBands;
uniform vec4 uTop;
out vec4 oColor;
void main() {
    vec4 c = uColor * vColor;
    if (uTop.a > 0.0) c.rgb = mix(c.rgb, uTop.rgb, smoothstep(0.0, 0.6, vHeight));
    if (uTexMode == 1) c *= texture(uTex, vec2(vUv.x, 1.0 - vUv.y));
    if (uBands.y > 0.0) c.rgb *= 0.8 + 0.35 * step(0.5, fract(vUv.y * 3.0 + uBands.x));
    if (uLit == 1) {
        float d = max(dot(normalize(vNormal), uToLight), 0.0);
        c.rgb *= min(uAmbient + uLightColor * d, vec3(1.0));
    } else if (uLit == 2) {
        c.rgb *= vLight;
    }
    if (uRim.a > 0.0) {
        vec2 e = abs(vUv - 0.5) * 2.0;
        float edge = smoothstep(0.84, 0.9, max(e.x, e.y));
        c.rgb = mix(c.rgb, uRim.rgb, edge * uRim.a);
    }
    if (uFogMode != 0) c.rgb = mix(uFogColor, c.rgb, vFog);
    oColor = c;
}
)";

// The cheap surface: the colour lit per vertex and the texture, nothing per pixel beyond that.
const char* kCheapFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
in vec3 vLight;
uniform vec4 uColor;
uniform int uTexMode;
uniform sampler2D uTex;
out vec4 oColor;
void main() {
    vec4 c = uColor * vColor;
    c.rgb *= vLight;
    if (uTexMode == 1) c *= texture(uTex, vec2(vUv.x, 1.0 - vUv.y));
    oColor = c;
}
)";

const char* kUiVertex = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* kUiFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform int uTexMode;
uniform sampler2D uTex;
out vec4 oColor;
void main() {
    vec4 c = vColor;
    vec2 uv = vec2(vUv.x, 1.0 - vUv.y);
    if (uTexMode == 1) c *= texture(uTex, uv);
    else if (uTexMode == 2) c.a *= texture(uTex, uv).r;
    oColor = c;
}
)";

int SortingLayerRank(const std::string& name) {
    if (name == "Background") return -1;
    if (name == "Foreground") return 1;
    return 0;
}

Color Mul(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// The 3×3 inverse transpose of the model matrix, column-major, for normals.
void NormalMatrix(const Matrix4x4& m, float out[9]) {
    const float a = m(0, 0), b = m(0, 1), c = m(0, 2), d = m(1, 0), e = m(1, 1), f = m(1, 2), g = m(2, 0),
                h = m(2, 1), i = m(2, 2);
    const float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const float det = a * A + b * B + c * C;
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

} // namespace

struct GlRenderer::MeshBuffers {
    std::weak_ptr<Mesh> owner;
    std::size_t vertexCount = 0, indexCount = 0;
    unsigned vao = 0, vbo = 0, ibo = 0;
    std::uint64_t lastUsed = 0;
};

struct GlRenderer::Texture {
    unsigned id = 0;
    int mode = 0; // 0 none, 1 rgba, 2 coverage
    std::uint64_t revision = 0;
};

struct GlRenderer::DrawItem {
    MeshBuffers* buffers = nullptr;
    // Camera-facing geometry instead of a mesh.
    const ParticleSystem* particles = nullptr;
    const TrailRenderer* trail = nullptr;
    Matrix4x4 model;
    float normal[9];
    Color color;
    Vector3 center;
    Vector4 bend;
    unsigned texture = 0;
    int texMode = 0;
    Color rim{0, 0, 0, 0};     // a = 0: no rim
    Color top{0, 0, 0, 0}; // a = 0: no sky gradient
    float bands = 0;
    bool hasBands = false;
    int queue = 2000;
    int layer = 0;
    int order = 0;
    bool transparent = false;
    bool additive = false;
    bool sky = false;
    bool cheap = false;
    int lit = 1; // 0 unlit, 1 per pixel, 2 per vertex
    bool fog = false;
    float distance = 0;
};

struct GlRenderer::UiMesh {
    MeshBuffers* buffers = nullptr;
    Matrix4x4 model; // to screen pixels
    Color color;
    unsigned texture = 0;
    int texMode = 0;
    std::size_t after = 0; // graphics of the canvas drawn before it
};

struct GlRenderer::MeshProgram {
    unsigned id = 0;
    int uModel, uView, uProj, uNormalMat, uBend, uColor, uLit, uToLight, uLightColor, uAmbient, uFogMode, uFogColor,
        uFogParams, uTexMode, uTex, uRim, uBands, uTop;
};

struct GlRenderer::Programs {
    MeshProgram full, cheap;
    unsigned ui = 0;
    int uiScreen, uiTexMode, uiTex;
};

std::unique_ptr<GlRenderer> GlRenderer::Create(ProcLoader loader, std::string* error) {
    std::unique_ptr<GlRenderer> r(new GlRenderer());
    if (!r->f.Load(loader, error)) return nullptr;
    if (!r->Setup(error)) return nullptr;
    return r;
}

namespace {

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

unsigned Link(const GlFunctions& f, const char* vs, const char* fs, std::string* error) {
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
    if (!version) {
        if (error) *error = "no current GL context";
        return false;
    }
    m_device = device ? reinterpret_cast<const char*>(device) : "unknown";
    m_programs = std::make_unique<Programs>();
    Programs& p = *m_programs;
    auto u = [&](unsigned prog, const char* n) { return f.GetUniformLocation(prog, n); };
    auto mesh = [&](MeshProgram& m, const char* fragment) {
        m.id = Link(f, kMeshVertex, fragment, error);
        if (!m.id) return false;
        m.uModel = u(m.id, "uModel");
        m.uView = u(m.id, "uView");
        m.uProj = u(m.id, "uProj");
        m.uNormalMat = u(m.id, "uNormalMat");
        m.uBend = u(m.id, "uBend");
        m.uColor = u(m.id, "uColor");
        m.uLit = u(m.id, "uLit");
        m.uToLight = u(m.id, "uToLight");
        m.uLightColor = u(m.id, "uLightColor");
        m.uAmbient = u(m.id, "uAmbient");
        m.uFogMode = u(m.id, "uFogMode");
        m.uFogColor = u(m.id, "uFogColor");
        m.uFogParams = u(m.id, "uFogParams");
        m.uTexMode = u(m.id, "uTexMode");
        m.uTex = u(m.id, "uTex");
        m.uRim = u(m.id, "uRim");
        m.uBands = u(m.id, "uBands");
        m.uTop = u(m.id, "uTop");
        return true;
    };
    if (!mesh(p.full, kMeshFragment) || !mesh(p.cheap, kCheapFragment)) return false;
    p.ui = Link(f, kUiVertex, kUiFragment, error);
    if (!p.ui) return false;
    p.uiScreen = u(p.ui, "uScreen");
    p.uiTexMode = u(p.ui, "uTexMode");
    p.uiTex = u(p.ui, "uTex");

    f.GenVertexArrays(1, &m_uiVao);
    f.GenBuffers(1, &m_uiVbo);
    f.BindVertexArray(m_uiVao);
    f.BindBuffer(GL_ARRAY_BUFFER, m_uiVbo);
    const GLsizei stride = 8 * sizeof(float);
    f.EnableVertexAttribArray(0);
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
        if (m_programs->full.id) f.DeleteProgram(m_programs->full.id);
        if (m_programs->cheap.id) f.DeleteProgram(m_programs->cheap.id);
        if (m_programs->ui) f.DeleteProgram(m_programs->ui);
    }
}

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
    slot->lastUsed = m_frames;
    return slot.get();
}

unsigned GlRenderer::TextureIfPresent(const std::string& name, int& mode) {
    mode = 0;
    if (Resources::ResolveFile(name).empty() && Resources::ResolveFile(name + ".png").empty()) return 0;
    return TextureFor(name, mode);
}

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
        if (slot->revision != atlas.revision()) {
            f.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
            f.TexImage2D(GL_TEXTURE_2D, 0, GL_R8, atlas.width(), atlas.height(), 0, GL_RED, GL_UNSIGNED_BYTE,
                         atlas.pixels().data());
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

void GlRenderer::CollectDrawItems() {
    m_items.clear();
    const Vector4 globalPivot = Shader::GetGlobalVector("_CurvedWorldPivot");
    const float globalBend =
        Shader::HasGlobal("_CurvedWorldBend") ? Shader::GetGlobalFloat("_CurvedWorldBend") : kDefaultBend;
    const int lod = Shader::globalMaximumLOD;
    // Colour, queue and shader choices of a renderer's first material with its property block;
    // false when the shader is not drawn at this level of detail.
    auto shade = [&](const Renderer& r, const Material& material, DrawItem& item) {
        const MaterialPropertyBlock& block = r.propertyBlock();
        const ShaderInfo info = ShaderTable::For(material.shader());
        if (info.lod > lod) return false;
        const std::uint32_t features = ShaderTable::AtLod(info, lod);
        auto has = [&](ShaderInfo::Feature f) { return (features & f) != 0; };
        auto number = [&](const std::string& name, float fallback) {
            float v = fallback;
            if (!block.TryGetFloat(name, v) && material.floats().count(name)) v = material.GetFloat(name);
            return v;
        };
        auto colour = [&](const std::string& name, Color& out) {
            return block.TryGetColor(name, out) || (material.colors().count(name) && (out = material.GetColor(name), true));
        };
        Color color = Color::white();
        if (!block.TryGetColor("_Color", color)) {
            if (material.colors().count("_Color")) color = material.GetColor("_Color");
            else if (!block.TryGetColor("_TintColor", color) && material.colors().count("_TintColor"))
                color = material.GetColor("_TintColor");
        }
        // What is the same over the whole draw is worked out here, once.
        Color tint;
        if (has(ShaderInfo::tint) && colour(kTint, tint)) color = Mul(color, tint);
        if (has(ShaderInfo::invert)) {
            const float k = std::clamp(number(kInvert, 0), 0.0f, 1.0f);
            color = {color.r + (1 - 2 * color.r) * k, color.g + (1 - 2 * color.g) * k, color.b + (1 - 2 * color.b) * k, color.a};
        }
        if (has(ShaderInfo::beat)) {
            const float beat = std::max(number(kBeatStrength, 0), 0.0f);
            auto up = [&](float c) { return std::min(c * (1 + 0.3f * beat) + 0.06f * beat, 1.0f); };
            color = {up(color.r), up(color.g), up(color.b), color.a};
        }
        if (has(ShaderInfo::blendIn)) color.a *= std::clamp(number(kOverride, 1), 0.0f, 1.0f);
        color.a *= number(kOpacity, 1);
        item.color = color;
        item.rim = Color(0, 0, 0, 0);
        if (has(ShaderInfo::rim)) colour(kRimColor, item.rim);
        item.top = Color(0, 0, 0, 0);
        if (has(ShaderInfo::gradient) && colour(kTopColor, item.top)) {
            // The sky's top takes the same tint and inversion as its horizon.
            if (has(ShaderInfo::tint) && colour(kTint, tint)) item.top = Mul(item.top, tint);
            if (has(ShaderInfo::invert)) {
                const float k = std::clamp(number(kInvert, 0), 0.0f, 1.0f);
                Color& t = item.top;
                t = {t.r + (1 - 2 * t.r) * k, t.g + (1 - 2 * t.g) * k, t.b + (1 - 2 * t.b) * k, 1};
            }
        }
        item.hasBands = has(ShaderInfo::bands) && (block.TryGetFloat(kOffset, item.bands) || material.floats().count(kOffset));
        if (item.hasBands) item.bands = number(kOffset, 0);
        item.queue = material.GetRenderQueue();
        item.additive = has(ShaderInfo::additive);
        item.transparent = item.queue >= 2500 || color.a < 0.999f || has(ShaderInfo::transparent);
        item.sky = has(ShaderInfo::sky);
        item.lit = has(ShaderInfo::lit) ? 1 : has(ShaderInfo::vertexLit) ? 2 : 0;
        item.fog = has(ShaderInfo::fog) && (RenderSettings::fog || number(kFog, 0) > 0);
        // The smaller program serves every draw that needs nothing per pixel beyond its picture.
        item.cheap = has(ShaderInfo::cheap) ||
                     (item.lit != 1 && !item.fog && item.rim.a <= 0 && item.top.a <= 0 && !item.hasBands);
        const Vector4 pivot =
            material.vectors().count("_CurvedWorldPivot") ? material.GetVector("_CurvedWorldPivot") : globalPivot;
        const float bend = material.floats().count("_CurvedWorldBend") ? material.GetFloat("_CurvedWorldBend") : globalBend;
        item.bend = pivot.w > 0 && has(ShaderInfo::bend) ? Vector4(pivot.x, pivot.y, pivot.z, bend) : Vector4::zero();
        item.texture = has(ShaderInfo::texture) ? TextureFor(material.GetTexture("_MainTex"), item.texMode) : 0;
        item.layer = SortingLayerRank(r.sortingLayerName);
        item.order = r.sortingOrder;
        return true;
    };
    std::vector<GameObject*> roots;
    std::vector<Transform*> stack;
    for (int s = 0; s < SceneManager::sceneCount(); ++s) {
        Scene scene = SceneManager::GetSceneAt(s);
        if (!scene.isLoaded()) continue;
        roots.clear();
        scene.GetRootGameObjects(roots);
        stack.clear();
        for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back((*it)->transform());
        while (!stack.empty()) {
            Transform* t = stack.back();
            stack.pop_back();
            GameObject* go = t->gameObject();
            if (!go || !go->activeInHierarchy() || go->IsDestroyRequested()) continue;
            // Screen-space canvases draw as UI, not in the world.
            if (go->GetComponent<Canvas>()) continue;
            for (const auto& c : go->components()) {
                if (c->IsDestroyRequested()) continue;
                if (auto* ps = dynamic_cast<ParticleSystem*>(c.get())) {
                    if (ps->particleCount() == 0) continue;
                    DrawItem item;
                    item.particles = ps;
                    item.model = t->localToWorldMatrix();
                    item.center = t->position();
                    item.color = Color::white();
                    item.transparent = true;
                    item.lit = 0;
                    item.queue = 3000;
                    // The engine's soft dot, when the art build has made it; a renderer beside the
                    // system lends it its material's colour, picture and order instead.
                    if (!m_defaultParticleTried) {
                        m_defaultParticle = TextureIfPresent(kDefaultParticleTexture, m_defaultParticleMode);
                        m_defaultParticleTried = true;
                    }
                    item.texture = m_defaultParticle;
                    item.texMode = m_defaultParticleMode;
                    if (auto* r = go->GetComponent<Renderer>(); r && r->sharedMaterial() && !dynamic_cast<MeshRenderer*>(r)) {
                        if (!shade(*r, *r->sharedMaterial(), item)) continue;
                        if (!item.texture) item.texture = m_defaultParticle, item.texMode = m_defaultParticleMode;
                        item.transparent = true;
                        item.lit = 0;
                        item.bend = Vector4::zero();
                    }
                    m_items.push_back(item);
                    continue;
                }
                if (auto* trail = dynamic_cast<TrailRenderer*>(c.get())) {
                    if (!trail->enabled() || trail->positionCount() < 2) continue;
                    DrawItem item;
                    item.trail = trail;
                    item.model = Matrix4x4::identity();
                    item.center = trail->GetPosition(trail->positionCount() - 1);
                    if (auto material = trail->sharedMaterial())
                        if (!shade(*trail, *material, item)) continue;
                    item.transparent = true;
                    item.lit = 0;
                    item.bend = Vector4::zero();
                    m_items.push_back(item);
                    continue;
                }
                auto* r = dynamic_cast<MeshRenderer*>(c.get());
                if (!r || !r->enabled()) continue;
                auto* filter = go->GetComponent<MeshFilter>();
                auto material = r->sharedMaterial();
                if (!filter || !material) continue;
                MeshBuffers* buffers = Buffers(filter->mesh());
                if (!buffers) continue;
                DrawItem item;
                item.buffers = buffers;
                item.model = t->localToWorldMatrix();
                item.center = item.model.MultiplyPoint3x4(filter->mesh()->bounds().center);
                if (!shade(*r, *material, item)) continue;
                m_items.push_back(item);
            }
            const auto& children = t->children();
            for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
        }
    }
    for (DrawItem& item : m_items) NormalMatrix(item.model, item.normal);
}

int GlRenderer::BuildDynamic(const DrawItem& item, const Vector3& eye, const Vector3& right, const Vector3& up) {
    m_dynamic.clear();
    auto vertex = [&](const Vector3& p, float u, float v, const Color& c) {
        m_dynamic.insert(m_dynamic.end(), {p.x, p.y, p.z, 0, 0, -1, u, v, c.r, c.g, c.b, c.a});
    };
    if (item.particles) {
        const ParticleSystem& ps = *item.particles;
        const bool local = ps.main.simulationSpace == ParticleSystemSimulationSpace::Local;
        // Below high detail every second particle is drawn.
        const std::size_t step = Shader::globalMaximumLOD < ShaderTable::kLodHigh ? 2 : 1;
        const auto& all = ps.particles();
        for (std::size_t i = 0; i < all.size(); i += step) {
            const Particle& p = all[i];
            const Vector3 at = local ? item.model.MultiplyPoint3x4(p.position) : p.position;
            const float h = ps.GetCurrentSize(p) * 0.5f;
            const Color c = ps.GetCurrentColor(p);
            if (!(h > 0) || c.a <= 0) continue;
            const Vector3 r = right * h, u = up * h;
            const Vector3 a = at - r - u, b = at - r + u, cc = at + r + u, d = at + r - u;
            vertex(a, 0, 0, c), vertex(b, 0, 1, c), vertex(cc, 1, 1, c);
            vertex(a, 0, 0, c), vertex(cc, 1, 1, c), vertex(d, 1, 0, c);
        }
    } else if (item.trail) {
        const TrailRenderer& tr = *item.trail;
        const int n = tr.positionCount();
        const Color white = Color::white();
        // Oldest point first; the width runs from endWidth at the tail to startWidth at the head.
        for (int i = 0; i + 1 < n; ++i) {
            const Vector3 p0 = tr.GetPosition(i), p1 = tr.GetPosition(i + 1);
            const Vector3 along = p1 - p0;
            if (along.sqrMagnitude() <= 0) continue;
            auto side = [&](const Vector3& p, float width) {
                Vector3 s = Vector3::Cross(along, eye - p);
                if (s.sqrMagnitude() <= 1e-12f) s = right;
                return s.normalized() * (width * 0.5f);
            };
            const float t0 = static_cast<float>(i) / static_cast<float>(n - 1);
            const float t1 = static_cast<float>(i + 1) / static_cast<float>(n - 1);
            const float w0 = tr.endWidth + (tr.startWidth - tr.endWidth) * t0;
            const float w1 = tr.endWidth + (tr.startWidth - tr.endWidth) * t1;
            const Vector3 s0 = side(p0, w0), s1 = side(p1, w1);
            vertex(p0 - s0, t0, 0, white), vertex(p0 + s0, t0, 1, white), vertex(p1 + s1, t1, 1, white);
            vertex(p0 - s0, t0, 0, white), vertex(p1 + s1, t1, 1, white), vertex(p1 - s1, t1, 0, white);
        }
    }
    return static_cast<int>(m_dynamic.size() / 12);
}

void GlRenderer::DrawCameras(int width, int height) {
    std::vector<Camera*> cameras;
    Camera::GetAllCameras(cameras);
    const Programs& programs = *m_programs;
    f.ActiveTexture(GL_TEXTURE0);

    // One light for the frame: the first enabled directional Light, else a fixed one.
    Vector3 toLight = Vector3(-0.35f, 0.8f, -0.5f).normalized();
    Color lightColor = Color::white();
    bool found = false;
    for (int s = 0; s < SceneManager::sceneCount() && !found; ++s) {
        Scene scene = SceneManager::GetSceneAt(s);
        if (!scene.isLoaded()) continue;
        std::vector<GameObject*> roots;
        scene.GetRootGameObjects(roots);
        for (GameObject* root : roots) {
            std::vector<Light*> lights;
            root->GetComponentsInChildren<Light>(lights);
            for (Light* l : lights)
                if (l->isActiveAndEnabled() && l->type == LightType::Directional) {
                    toLight = (l->transform()->forward() * -1.0f).normalized();
                    lightColor = {l->color.r * l->intensity, l->color.g * l->intensity, l->color.b * l->intensity, 1};
                    found = true;
                    break;
                }
            if (found) break;
        }
    }
    const Color amb = RenderSettings::ambientLight;
    const Color fc = RenderSettings::fogColor;
    for (const MeshProgram* mp : {&programs.full, &programs.cheap}) {
        f.UseProgram(mp->id);
        f.Uniform1i(mp->uTex, 0);
        f.Uniform3f(mp->uToLight, toLight.x, toLight.y, toLight.z);
        f.Uniform3f(mp->uLightColor, lightColor.r, lightColor.g, lightColor.b);
        f.Uniform3f(mp->uAmbient, amb.r, amb.g, amb.b);
        f.Uniform3f(mp->uFogColor, fc.r, fc.g, fc.b);
        f.Uniform3f(mp->uFogParams, RenderSettings::fogDensity, RenderSettings::fogStartDistance,
                    RenderSettings::fogEndDistance);
    }

    if (m_only) cameras.assign(1, m_only);
    auto drawsToScreen = [this](const Camera* cam) {
        if (m_only) return cam == m_only && !cam->IsDestroyRequested();
        return cam && !cam->IsDestroyRequested() && cam->isActiveAndEnabled() && cam->targetTexture.empty();
    };
    // A camera that clears the colour hides whatever the cameras before it drew.
    std::size_t first = 0;
    for (std::size_t i = 0; i < cameras.size(); ++i)
        if (drawsToScreen(cameras[i]) && (cameras[i]->clearFlags == CameraClearFlags::SolidColor ||
                                          cameras[i]->clearFlags == CameraClearFlags::Skybox))
            first = i;
    std::vector<const DrawItem*> opaque, transparent;
    for (std::size_t ci = first; ci < cameras.size(); ++ci) {
        Camera* cam = cameras[ci];
        if (!drawsToScreen(cam)) continue;
        ++m_stats.cameras;
        f.Viewport(0, 0, width, height);
        if (cam->clearFlags == CameraClearFlags::SolidColor || cam->clearFlags == CameraClearFlags::Skybox) {
            const Color c = cam->backgroundColor;
            f.ClearColor(c.r, c.g, c.b, 1);
            f.DepthMask(GL_TRUE);
            f.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        } else if (cam->clearFlags == CameraClearFlags::Depth) {
            f.DepthMask(GL_TRUE);
            f.Clear(GL_DEPTH_BUFFER_BIT);
        }
        const float aspect = static_cast<float>(width) / static_cast<float>(std::max(height, 1));
        const float nearPlane = std::max(cam->nearClipPlane, 1e-4f);
        const float farPlane = std::max(cam->farClipPlane, nearPlane * 1.001f);
        const Matrix4x4 proj =
            cam->orthographic
                ? Matrix4x4::Ortho(-cam->orthographicSize * aspect, cam->orthographicSize * aspect, -cam->orthographicSize,
                                   cam->orthographicSize, nearPlane, farPlane)
                : Matrix4x4::Perspective(std::clamp(cam->fieldOfView, 1e-3f, 179.0f), aspect, nearPlane, farPlane);
        const Vector3 eye = cam->transform()->position();
        const Matrix4x4 view = Matrix4x4::WorldToCamera(eye, cam->transform()->rotation());
        for (const MeshProgram* mp : {&programs.full, &programs.cheap}) {
            f.UseProgram(mp->id);
            f.UniformMatrix4fv(mp->uView, 1, GL_FALSE, view.m);
            f.UniformMatrix4fv(mp->uProj, 1, GL_FALSE, proj.m);
        }
        const MeshProgram* current = nullptr;

        opaque.clear();
        transparent.clear();
        for (DrawItem& it : m_items) {
            it.distance = (it.center - eye).sqrMagnitude();
            // Blending nothing changes nothing.
            if (it.transparent && it.color.a <= 0) continue;
            (it.transparent ? transparent : opaque).push_back(&it);
        }
        // Within a queue the sky goes last and the rest front to back, so that hidden pixels are
        // not shaded.
        std::stable_sort(opaque.begin(), opaque.end(), [](const DrawItem* a, const DrawItem* b) {
            if (a->queue != b->queue) return a->queue < b->queue;
            if (a->sky != b->sky) return b->sky;
            return a->distance < b->distance;
        });
        std::stable_sort(transparent.begin(), transparent.end(), [](const DrawItem* a, const DrawItem* b) {
            if (a->queue != b->queue) return a->queue < b->queue;
            if (a->layer != b->layer) return a->layer < b->layer;
            if (a->order != b->order) return a->order < b->order;
            return a->distance > b->distance;
        });
        const Vector3 camRight = cam->transform()->right(), camUp = cam->transform()->up();
        auto draw = [&](const DrawItem& it) {
            int dynamicVertices = 0;
            if (!it.buffers) {
                dynamicVertices = BuildDynamic(it, eye, camRight, camUp);
                if (dynamicVertices == 0) return;
            }
            const MeshProgram& p = it.cheap ? programs.cheap : programs.full;
            if (current != &p) {
                f.UseProgram(p.id);
                current = &p;
            }
            const Matrix4x4 model = it.buffers ? it.model : Matrix4x4::identity();
            f.UniformMatrix4fv(p.uModel, 1, GL_FALSE, model.m);
            f.UniformMatrix3fv(p.uNormalMat, 1, GL_FALSE, it.normal);
            f.Uniform4f(p.uBend, it.bend.x, it.bend.y, it.bend.z, it.bend.w);
            f.Uniform4f(p.uColor, it.color.r, it.color.g, it.color.b, it.color.a);
            f.Uniform1i(p.uLit, it.lit);
            if (!it.cheap) {
                f.Uniform1i(p.uFogMode, it.fog ? static_cast<int>(RenderSettings::fogMode) : 0);
                f.Uniform4f(p.uRim, it.rim.r, it.rim.g, it.rim.b, it.rim.a);
                f.Uniform2f(p.uBands, it.bands, it.hasBands ? 1.0f : 0.0f);
                f.Uniform4f(p.uTop, it.top.r, it.top.g, it.top.b, it.top.a);
            }
            f.Uniform1i(p.uTexMode, it.texture ? it.texMode : 0);
            if (it.texture) f.BindTexture(GL_TEXTURE_2D, it.texture);
            if (it.transparent)
                f.BlendFuncSeparate(GL_SRC_ALPHA, it.additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            if (it.buffers) {
                f.BindVertexArray(it.buffers->vao);
                f.VertexAttrib4f(3, 1, 1, 1, 1);
                f.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(it.buffers->indexCount), GL_UNSIGNED_INT, nullptr);
            } else {
                f.BindVertexArray(m_dynVao);
                f.BindBuffer(GL_ARRAY_BUFFER, m_dynVbo);
                f.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_dynamic.size() * sizeof(float)), m_dynamic.data(),
                             GL_STREAM_DRAW);
                f.DrawArrays(GL_TRIANGLES, 0, dynamicVertices);
            }
        };
        f.Enable(GL_DEPTH_TEST);
        f.DepthFunc(GL_LEQUAL);
        f.DepthMask(GL_TRUE);
        f.Disable(GL_BLEND);
        for (const DrawItem* it : opaque) draw(*it);
        f.Enable(GL_BLEND);
        f.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        f.DepthMask(GL_FALSE);
        for (const DrawItem* it : transparent) draw(*it);
        f.DepthMask(GL_TRUE);
        m_stats.opaqueDraws += static_cast<int>(opaque.size());
        m_stats.transparentDraws += static_cast<int>(transparent.size());
    }
    f.BindVertexArray(0);
}

namespace {

// A colour property of the renderer's block, else of the material, else white.
Color PropertyColor(const MaterialPropertyBlock& block, const Material& material, const char* name) {
    Color c = Color::white();
    if (!block.TryGetColor(name, c) && material.colors().count(name)) c = material.GetColor(name);
    return c;
}

bool FlattensToAPoint(const Matrix4x4& m) {
    for (int col = 0; col < 3; ++col)
        if (m(0, col) != 0 || m(1, col) != 0) return false;
    return true;
}

} // namespace

void GlRenderer::CollectUiMeshes(Canvas& canvas, const std::vector<Graphic*>& graphics) {
    m_uiMeshes.clear();
    m_graphicEnds.clear();
    for (std::size_t i = 0; i < graphics.size(); ++i) m_graphicEnds[graphics[i]->gameObject()] = i + 1;
    struct Visit {
        Transform* t;
        Matrix4x4 parent;
    };
    std::vector<Visit> stack{{canvas.transform(), Matrix4x4::identity()}};
    std::size_t drawnBefore = 0;
    while (!stack.empty()) {
        const Visit v = stack.back();
        stack.pop_back();
        GameObject* go = v.t->gameObject();
        if (!go || go->IsDestroyRequested() || !go->activeSelf()) continue;
        Matrix4x4 frame;
        if (RectTransform* rt = RectTransform::Of(go)) {
            // UI ignores a rectangle's Transform position and rotation; its pivot and scale stand instead.
            const Rect local = rt->lastRect(), onScreen = rt->lastWorldRect();
            const Vector2 scale = rt->lastWorldScale();
            const Vector2 pivot = onScreen.center() - Vector2::Scale(local.center(), scale);
            frame = Matrix4x4::Translate({pivot.x, pivot.y, 0}) * Matrix4x4::Scale({scale.x, scale.y, 1});
        } else {
            frame = v.parent * Matrix4x4::TRS(v.t->localPosition, v.t->localRotation, v.t->localScale);
        }
        if (auto it = m_graphicEnds.find(go); it != m_graphicEnds.end()) drawnBefore = std::max(drawnBefore, it->second);
        for (const auto& c : go->components()) {
            auto* r = dynamic_cast<MeshRenderer*>(c.get());
            if (!r || !r->enabled() || r->IsDestroyRequested()) continue;
            auto* filter = go->GetComponent<MeshFilter>();
            auto material = r->sharedMaterial();
            if (!filter || !material || FlattensToAPoint(frame)) continue;
            const MaterialPropertyBlock& block = r->propertyBlock();
            Color color = Mul(PropertyColor(block, *material, "_Color"), PropertyColor(block, *material, "_TintColor"));
            Color tint;
            if (block.TryGetColor("_Tint", tint)) color = Mul(color, tint);
            else if (material->colors().count("_Tint")) color = Mul(color, material->GetColor("_Tint"));
            float opacity = 1;
            if (block.TryGetFloat("_Opacity", opacity)) color.a *= opacity;
            else if (material->floats().count("_Opacity")) color.a *= material->GetFloat("_Opacity");
            color.a *= CanvasGroup::Evaluate(go).alpha;
            if (!(color.a > 0)) continue;
            MeshBuffers* buffers = Buffers(filter->mesh());
            if (!buffers) continue;
            UiMesh m;
            m.buffers = buffers;
            m.model = frame;
            m.color = color;
            m.texture = TextureFor(material->GetTexture("_MainTex"), m.texMode);
            m.after = drawnBefore;
            m_uiMeshes.push_back(m);
        }
        const auto& children = v.t->children();
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({*it, frame});
    }
}

void GlRenderer::DrawQuads(std::size_t begin, std::size_t end) {
    const Programs& p = *m_programs;
    std::size_t i = begin;
    while (i < end) {
        // One draw per run of quads on the same texture.
        std::size_t j = i;
        m_uiVertices.clear();
        while (j < end && m_quads[j].texture == m_quads[i].texture) {
            const UIQuad& q = m_quads[j];
            static constexpr int kCorners[6] = {0, 1, 2, 0, 2, 3};
            for (int k : kCorners)
                m_uiVertices.insert(m_uiVertices.end(), {q.pos[k].x, q.pos[k].y, q.uv[k].x, q.uv[k].y, q.color.r, q.color.g,
                                                         q.color.b, q.color.a});
            ++j;
        }
        int mode = 0;
        const unsigned tex = TextureFor(m_quads[i].texture, mode);
        f.Uniform1i(p.uiTexMode, tex ? mode : 0);
        if (tex) f.BindTexture(GL_TEXTURE_2D, tex);
        f.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_uiVertices.size() * sizeof(float)), m_uiVertices.data(),
                     GL_STREAM_DRAW);
        f.DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(m_uiVertices.size() / 8));
        ++m_stats.uiBatches;
        m_stats.uiQuads += static_cast<int>(j - i);
        i = j;
    }
}

void GlRenderer::DrawUiMesh(const UiMesh& mesh, int width, int height) {
    const MeshProgram& p = m_programs->full;
    f.UseProgram(p.id);
    // Screen pixels to clip space, with depth flattened: UI draws in tree order, not by depth.
    Matrix4x4 proj = Matrix4x4::identity();
    proj(0, 0) = 2.0f / static_cast<float>(width);
    proj(1, 1) = 2.0f / static_cast<float>(height);
    proj(2, 2) = 0;
    proj(0, 3) = -1;
    proj(1, 3) = -1;
    const Matrix4x4 view = Matrix4x4::identity();
    float normal[9];
    NormalMatrix(mesh.model, normal);
    f.UniformMatrix4fv(p.uModel, 1, GL_FALSE, mesh.model.m);
    f.UniformMatrix4fv(p.uView, 1, GL_FALSE, view.m);
    f.UniformMatrix4fv(p.uProj, 1, GL_FALSE, proj.m);
    f.UniformMatrix3fv(p.uNormalMat, 1, GL_FALSE, normal);
    f.Uniform4f(p.uBend, 0, 0, 0, 0);
    f.Uniform4f(p.uColor, mesh.color.r, mesh.color.g, mesh.color.b, mesh.color.a);
    f.Uniform1i(p.uLit, 0);
    f.Uniform1i(p.uFogMode, 0);
    f.Uniform4f(p.uRim, 0, 0, 0, 0);
    f.Uniform2f(p.uBands, 0, 0);
    f.Uniform4f(p.uTop, 0, 0, 0, 0);
    f.Uniform1i(p.uTex, 0);
    f.Uniform1i(p.uTexMode, mesh.texture ? mesh.texMode : 0);
    if (mesh.texture) f.BindTexture(GL_TEXTURE_2D, mesh.texture);
    f.BindVertexArray(mesh.buffers->vao);
    f.VertexAttrib4f(3, 1, 1, 1, 1);
    f.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh.buffers->indexCount), GL_UNSIGNED_INT, nullptr);
    ++m_stats.uiMeshes;
    f.UseProgram(m_programs->ui);
    f.BindVertexArray(m_uiVao);
    f.BindBuffer(GL_ARRAY_BUFFER, m_uiVbo);
}

void GlRenderer::DrawUi(int width, int height) {
    std::vector<Canvas*> canvases;
    Canvas::GetRootCanvases(canvases);
    if (canvases.empty()) return;
    const Programs& p = *m_programs;
    f.UseProgram(p.ui);
    f.Uniform2f(p.uiScreen, static_cast<float>(width), static_cast<float>(height));
    f.Uniform1i(p.uiTex, 0);
    f.ActiveTexture(GL_TEXTURE0);
    f.Disable(GL_DEPTH_TEST);
    f.DepthMask(GL_FALSE);
    f.Enable(GL_BLEND);
    f.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Lowest sorting order first, so higher canvases land on top.
    for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
        Canvas* canvas = *it;
        if (!canvas || canvas->IsDestroyRequested() || !canvas->isActiveAndEnabled()) continue;
        if (canvas->worldCamera.get() != m_only) continue;
        m_quads.clear();
        // A text that fills the glyph atlas clears it under the texts laid out before it.
        const std::uint64_t atlas = GlyphAtlas::Instance().generation();
        const std::vector<Graphic*>* graphics = &canvas->graphics();
        if (GlyphAtlas::Instance().generation() != atlas) graphics = &canvas->graphics();
        CollectUiMeshes(*canvas, *graphics);
        // Uploading a new mesh leaves its own arrays bound.
        f.BindVertexArray(m_uiVao);
        f.BindBuffer(GL_ARRAY_BUFFER, m_uiVbo);
        if (m_uiMeshes.empty()) {
            canvas->CollectQuads(m_quads);
            DrawQuads(0, m_quads.size());
            continue;
        }
        // The quads as CollectQuads makes them, with where each graphic's end.
        m_quadEnds.clear();
        for (Graphic* g : *graphics) {
            const float a = CanvasGroup::Evaluate(g->gameObject()).alpha;
            if (a > 0) {
                std::size_t kept = m_quads.size();
                const std::size_t first = kept;
                g->BuildQuads(m_quads);
                for (std::size_t i = first; i < m_quads.size(); ++i) {
                    m_quads[i].color = m_quads[i].color * g->tint;
                    m_quads[i].color.a *= a;
                    if (m_quads[i].color.a > 0) {
                        if (kept != i) m_quads[kept] = std::move(m_quads[i]);
                        ++kept;
                    }
                }
                m_quads.resize(kept);
            }
            m_quadEnds.push_back(m_quads.size());
        }
        std::size_t drawn = 0;
        for (const UiMesh& mesh : m_uiMeshes) {
            const std::size_t upTo = mesh.after == 0 ? 0 : m_quadEnds[std::min(mesh.after, m_quadEnds.size()) - 1];
            if (upTo > drawn) DrawQuads(drawn, upTo);
            drawn = std::max(drawn, upTo);
            DrawUiMesh(mesh, width, height);
        }
        DrawQuads(drawn, m_quads.size());
    }
    f.BindVertexArray(0);
    f.DepthMask(GL_TRUE);
}

void GlRenderer::RenderFrame(int width, int height) {
    ++m_frames;
    m_stats = {};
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
    const int scaledHeight = static_cast<int>(static_cast<float>(height) * kLowDetailScale);
    const bool scaled = Shader::globalMaximumLOD < ShaderTable::kLodMedium && scaledWidth >= 64 && scaledHeight >= 64 &&
                        EnsureScaledTarget(scaledWidth, scaledHeight);
    if (!scaled) f.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    CollectDrawItems();
    if (scaled) {
        GLint target = 0;
        f.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
        f.BindFramebuffer(GL_FRAMEBUFFER, m_scaledFbo);
        f.Viewport(0, 0, scaledWidth, scaledHeight);
        f.DepthMask(GL_TRUE);
        f.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        DrawCameras(scaledWidth, scaledHeight);
        f.BindFramebuffer(GL_READ_FRAMEBUFFER, m_scaledFbo);
        f.BindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(target));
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
            if (it->second->owner.expired() || m_frames - it->second->lastUsed > 600) {
                f.DeleteBuffers(1, &it->second->vbo);
                f.DeleteBuffers(1, &it->second->ibo);
                f.DeleteVertexArrays(1, &it->second->vao);
                it = m_meshes.erase(it);
            } else {
                ++it;
            }
        }
}

bool GlRenderer::EnsureTarget(int width, int height, std::string* error) {
    if (m_fbo && width == m_targetWidth && height == m_targetHeight) return true;
    if (!m_fbo) {
        f.GenFramebuffers(1, &m_fbo);
        f.GenRenderbuffers(1, &m_colorRb);
        f.GenRenderbuffers(1, &m_depthRb);
    }
    f.BindRenderbuffer(GL_RENDERBUFFER, m_colorRb);
    f.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    f.BindRenderbuffer(GL_RENDERBUFFER, m_depthRb);
    f.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    f.BindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colorRb);
    f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depthRb);
    const GLenum status = f.CheckFramebufferStatus(GL_FRAMEBUFFER);
    f.BindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        if (error) *error = "the offscreen framebuffer of " + std::to_string(width) + "x" + std::to_string(height) + " is not complete";
        return false;
    }
    m_targetWidth = width;
    m_targetHeight = height;
    return true;
}

bool GlRenderer::EnsureScaledTarget(int width, int height) {
    if (m_scaledFbo && width == m_scaledWidth && height == m_scaledHeight) return true;
    if (!m_scaledFbo) {
        f.GenFramebuffers(1, &m_scaledFbo);
        f.GenRenderbuffers(1, &m_scaledColorRb);
        f.GenRenderbuffers(1, &m_scaledDepthRb);
    }
    GLint previous = 0;
    f.GetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    f.BindRenderbuffer(GL_RENDERBUFFER, m_scaledColorRb);
    f.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    f.BindRenderbuffer(GL_RENDERBUFFER, m_scaledDepthRb);
    f.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    f.BindFramebuffer(GL_FRAMEBUFFER, m_scaledFbo);
    f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_scaledColorRb);
    f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_scaledDepthRb);
    const bool complete = f.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    f.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    m_scaledWidth = complete ? width : 0;
    m_scaledHeight = complete ? height : 0;
    return complete;
}

bool GlRenderer::RenderOffscreen(int width, int height, std::string* error) {
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
        if (error) *error = "picture size " + std::to_string(width) + "x" + std::to_string(height) + " is out of range";
        return false;
    }
    if (!EnsureTarget(width, height, error)) return false;
    f.BindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    RenderFrame(width, height);
    f.BindFramebuffer(GL_FRAMEBUFFER, 0);
    return true;
}

bool GlRenderer::RenderToImage(int width, int height, Image& out, std::string* error) {
    if (!RenderOffscreen(width, height, error)) return false;
    f.BindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    out.width = width;
    out.height = height;
    out.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    std::vector<std::uint8_t> raw(out.rgba.size());
    f.PixelStorei(GL_PACK_ALIGNMENT, 1);
    f.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    f.BindFramebuffer(GL_FRAMEBUFFER, 0);
    // GL reads the bottom row first.
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(out.rgba.data() + static_cast<std::size_t>(y) * row,
                    raw.data() + static_cast<std::size_t>(height - 1 - y) * row, row);
    // The picture is opaque whatever alpha the draws left behind.
    for (std::size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
    if (const GLenum e = f.GetError(); e != GL_NO_ERROR) {
        if (error) *error = "GL reported error " + std::to_string(e) + " while drawing the picture";
        return false;
    }
    return true;
}

} // namespace engine::gl
