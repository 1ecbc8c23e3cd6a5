#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/render/gl/GlFunctions.h"
#include "engine/render/gl/PngImage.h"

#include "engine/core/Vector3.h"

namespace engine {
class Camera;
class Canvas;
class Graphic;
class Material;
class Mesh;
class Renderer;
struct UIQuad;
} // namespace engine

namespace engine::gl {

// Draws the loaded scenes with GL 3.3 core into the framebuffer that is bound: every enabled
// screen camera by depth (clear, then opaque meshes, then transparent ones back to front),
// then every root canvas's UI quads over it. Made and used with its context current.
//
// What each shader reads and draws is the ShaderTable's (engine/render/ShaderTable.h): the
// colour "_Color" (else "_TintColor"), the renderer's property block over the material, with the
// tint, inversion, beat, blend-in and opacity worked out once per draw; light per pixel or per
// vertex (one directional light: the first enabled Light, else a fixed light from above and in
// front, plus the ambient light), rim, bands, sky gradient and texture per pixel; fog following
// RenderSettings::fog or a material's "_Fog" above 0. Cheap shaders and low detail
// (Shader::globalMaximumLOD) draw with a second, smaller program. A "_CurvedWorldPivot" (the
// material's, else the global one) with w above 0 bends the world down by "_CurvedWorldBend"
// (default 0.002) times the square of the distance along z from the pivot. Opaque draws go front
// to back with the sky last. Particle systems draw each particle (every second one at low
// detail), with the soft dot "Effects/SoftParticle" when the art build made it, and trail
// renderers their ribbon, as transparent unlit quads facing the camera.
//
// A mesh renderer inside a root canvas's tree draws in the UI pass, not in the world: at its
// place in the canvas's draw order (after the graphics of every object before it in the tree,
// before those after it), unlit, alpha blended, without depth, flattened onto the screen. Its
// nearest RectTransform (on itself or above) places it: that rectangle's pivot on screen is
// the origin and one unit is the rectangle's world scale in pixels; the Transforms below that
// rectangle add their local position, rotation and scale. Its colour is "_Color" times
// "_TintColor" (each the property block's, else the material's, else white), times "_Tint",
// "_Opacity" and the CanvasGroup alpha over it.
class GlRenderer {
public:
    struct Stats {
        int cameras = 0;
        int opaqueDraws = 0;
        int transparentDraws = 0;
        int uiQuads = 0;
        int uiBatches = 0;
        int uiMeshes = 0;
        // Pictures held on the GPU after the frame.
        int textures = 0;
    };

    // Null, with the reason in `error`, when the context lacks what the renderer needs.
    static std::unique_ptr<GlRenderer> Create(ProcLoader loader, std::string* error);
    ~GlRenderer();
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    // One frame of the given size into the bound framebuffer.
    void RenderFrame(int width, int height);
    // One frame into the renderer's offscreen framebuffer of that size (not read back).
    bool RenderOffscreen(int width, int height, std::string* error);
    // The floor a frame's cost is measured against (benchmarks): the offscreen framebuffer of that
    // size cleared and covered by one flat quad, on the same context, not read back.
    bool RenderBareOffscreen(int width, int height, std::string* error);
    // One frame into an offscreen framebuffer of that size, read back with rows from the top.
    bool RenderToImage(int width, int height, Image& out, std::string* error);
    // The same frame written to a PNG file a band of rows at a time, never holding the whole
    // picture in memory.
    bool RenderToPng(const std::string& path, int width, int height, std::string* error);

    // Offscreen targets of render textures (GlRendererTargets.cpp): RGBA colour with a 24-bit
    // depth buffer. 0, with the reason, when the target cannot be made.
    unsigned CreateTarget(int width, int height, std::string* error);
    void ReleaseTarget(unsigned target);
    // One picture of `camera` alone into the target, enabled or not: what it sees, then the root
    // canvases whose worldCamera it is. Canvases with a worldCamera are left out of every other frame.
    bool RenderCameraToTarget(Camera& camera, unsigned target, std::string* error);
    // The target's pixels as 8-bit RGB, rows from the top.
    bool ReadTarget(unsigned target, std::vector<std::uint8_t>& rgb, std::string* error);

    // Waits until the GPU has done every draw so far (benchmarks).
    void Finish() { f.Finish(); }

    const Stats& lastStats() const { return m_stats; }
    // GL_RENDERER of the context ("llvmpipe (LLVM ...)").
    const std::string& deviceName() const { return m_device; }

private:
    GlRenderer() = default;
    struct MeshBuffers;
    struct Texture;
    struct DrawItem;
    struct MeshProgram;
    struct Programs;
    struct UiMesh;
    struct WorldShading;

    bool Setup(std::string* error);
    // The surface program of the cheap or full shader with those Programs::Feature bits, linked
    // at first use; null only when even the program with every feature cannot be made.
    MeshProgram* SurfaceProgram(bool cheap, int features, std::string* error = nullptr);
    // The Programs::Feature bits a draw of the full surface uses.
    static int FeaturesOf(const DrawItem& item);
    MeshBuffers* Buffers(const std::shared_ptr<Mesh>& mesh);
    // 0 (no texture: white) when the name is empty or cannot be loaded.
    unsigned TextureFor(const std::string& name, int& mode);
    // The same, but 0 without a word when no such picture exists.
    unsigned TextureIfPresent(const std::string& name, int& mode);
    // The scene walk (GlSceneWalk.cpp): every drawn mesh, particle system and trail into m_items.
    void CollectDrawItems();
    // Material property resolution (GlMaterialProperties.cpp): the frame's curved world and
    // detail, then one renderer's colour, queue and shader choices; false when its shader is not
    // drawn at this level of detail.
    static WorldShading FrameShading();
    bool Shade(const Renderer& r, const Material& material, DrawItem& item, const WorldShading& world);
    // The camera passes (GlCameraPass.cpp).
    void DrawCameras(int width, int height);
    // Camera-facing geometry of a particle system or trail into m_dynamic; vertex count.
    int BuildDynamic(const DrawItem& item, const Vector3& eye, const Vector3& right, const Vector3& up);
    // UI batching (GlUiBatch.cpp).
    void DrawUi(int width, int height);
    // Mesh renderers of the canvas's tree into m_uiMeshes in draw order; `graphics` is its draw list.
    void CollectUiMeshes(Canvas& canvas, const std::vector<Graphic*>& graphics);
    // Quads [begin, end) of m_quads, one draw per run on the same texture; the UI program is in use.
    void DrawQuads(std::size_t begin, std::size_t end);
    void DrawUiMesh(const UiMesh& mesh, int width, int height);
    // Off-screen framebuffers and read-back (GlReadBack.cpp).
    bool EnsureTarget(int width, int height, std::string* error);
    // The smaller framebuffer the world is drawn into at low detail.
    bool EnsureScaledTarget(int width, int height);
    struct Target {
        unsigned fbo = 0, color = 0, depth = 0;
        int width = 0, height = 0;
    };
    void ReleaseTargets();
    // Rows [first, first + rows) of the bound framebuffer of that height, counted from the top, as
    // opaque RGBA into out.
    void ReadRows(int width, int height, int first, int rows, std::uint8_t* out);

    GlFunctions f;
    std::string m_device;
    std::unique_ptr<Programs> m_programs;
    std::unordered_map<const Mesh*, std::unique_ptr<MeshBuffers>> m_meshes;
    std::unordered_map<std::string, std::unique_ptr<Texture>> m_textures;
    // Pictures whose assets were unloaded since the last frame.
    void DropUnloadedTextures();
    int m_unloadListener = 0;
    std::vector<std::string> m_droppedTextures;
    bool m_dropAllTextures = false;
    std::vector<DrawItem> m_items;
    std::vector<UIQuad> m_quads;
    std::vector<std::size_t> m_quadEnds; // per graphic of the canvas: m_quads.size() after it
    std::vector<UiMesh> m_uiMeshes;
    std::unordered_map<const void*, std::size_t> m_graphicEnds;
    std::vector<float> m_uiVertices;
    std::vector<float> m_dynamic;
    unsigned m_uiVao = 0, m_uiVbo = 0;
    unsigned m_dynVao = 0, m_dynVbo = 0;
    unsigned m_fbo = 0, m_colorRb = 0, m_depthRb = 0;
    unsigned m_scaledFbo = 0, m_scaledColorRb = 0, m_scaledDepthRb = 0;
    int m_scaledWidth = 0, m_scaledHeight = 0;
    int m_targetWidth = 0, m_targetHeight = 0;
    unsigned m_defaultParticle = 0;
    int m_defaultParticleMode = 0;
    bool m_defaultParticleTried = false;
    std::uint64_t m_frames = 0;
    std::uint64_t m_shadingPasses = 0, m_cameraPasses = 0;
    Stats m_stats;
    std::unordered_map<unsigned, std::unique_ptr<Target>> m_targets;
    // While set, frames draw this camera alone and the canvases it draws.
    Camera* m_only = nullptr;
};

} // namespace engine::gl
