#pragma once
// The renderer's own pieces, shared by its files (GlRenderer*.cpp); nothing outside includes this.
#include <cmath>
#include <memory>
#include <string>

#include "engine/core/Color.h"
#include "engine/core/Matrix4x4.h"
#include "engine/core/Vector4.h"
#include "engine/render/gl/GlRenderer.h"

namespace engine {
class ParticleSystem;
class TrailRenderer;
} // namespace engine

namespace engine::gl {

namespace detail {

inline Color Mul(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// The 3×3 inverse transpose of the model matrix, column-major, for normals.
void NormalMatrix(const Matrix4x4& m, float out[9]);

} // namespace detail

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
    // The shading pass and the camera pass whose uniforms it holds.
    std::uint64_t shadingPass = 0, cameraPass = 0;
    int uModel, uView, uProj, uNormalMat, uBend, uColor, uLit, uToLight, uLightColor, uAmbient, uFogMode, uFogColor,
        uFogParams, uTexMode, uTex, uRim, uBands, uTop;
};

struct GlRenderer::Programs {
    // A surface program per set of the features a draw uses (made at first use): the driver runs
    // the work of every feature for every pixel even where a uniform leaves it out, and on a
    // software renderer that work is most of a frame.
    enum Feature : int { textured = 1, gradient = 2, bands = 4, rim = 8, allFeatures = 15 };
    std::unique_ptr<MeshProgram> surfaces[2][16]; // [cheap][features]
    unsigned ui = 0;
    int uiScreen, uiTexMode, uiTex;
};

// What the curved world and the detail level are for the whole frame.
struct GlRenderer::WorldShading {
    Vector4 pivot;
    float bend = 0;
    int lod = 0;
};

} // namespace engine::gl
