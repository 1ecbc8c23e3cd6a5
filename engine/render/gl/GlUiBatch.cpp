/*
 * Draws the root canvases over the frame, as batches of textured quads with meshes placed between
 * them in tree order. For each canvas, DrawUi gathers the graphics, lets CollectUiMeshes note how
 * many of them come before each mesh, then alternates DrawQuads and DrawUiMesh by those counts.
 * The lists of quads, quad ends and meshes are members refilled for each canvas, so they hold one
 * canvas at a time. DrawQuads relies on the UI program, vertex array and buffer being bound, which
 * is why DrawUiMesh binds them again when it is done.
 */
#include <algorithm>

#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/gl/GlRendererParts.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Font.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace engine::gl {

using detail::Mul;

namespace {

// A colour property of the renderer's block, else of the material, else white.
Color PropertyColor(const MaterialPropertyBlock& block, const Material& material, const char* name) {
    Color c = Color::white();
    if (!block.TryGetColor(name, c) && material.colors().count(name)) c = material.GetColor(name);
    return c;
}

// True when the rows for x and y are zero in the first three columns, as with a scale of 0: every
// vertex then lands on the same pixel position. Translation is not looked at, nor is depth, which
// the UI projection discards.
bool FlattensToAPoint(const Matrix4x4& m) {
    for (int col = 0; col < 3; ++col)
        if (m(0, col) != 0 || m(1, col) != 0) return false;
    return true;
}

} // namespace

void GlRenderer::CollectUiMeshes(Canvas& canvas, const std::vector<Graphic*>& graphics) {
    m_uiMeshes.clear();
    m_graphicEnds.clear();
    // Ends count from 1, leaving 0 to mean that no graphic comes before. For an object with
    // several graphics the last one wins, so its mesh follows them all.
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
        // activeSelf is enough because the children of an inactive object are never pushed.
        if (!go || go->IsDestroyRequested() || !go->activeSelf()) continue;
        Matrix4x4 frame;
        if (RectTransform* rt = RectTransform::Of(go)) {
            // UI ignores a rectangle's Transform position and rotation; its pivot and scale stand instead.
            const Rect local = rt->lastRect(), onScreen = rt->lastWorldRect();
            const Vector2 scale = rt->lastWorldScale();
            // Solves for the origin that puts the local centre on the screen centre. With a local
            // centre of x = 50, a scale of 2 and a screen centre of x = 400, the origin is 300,
            // and 300 + 50 * 2 gives 400 again.
            const Vector2 pivot = onScreen.center() - Vector2::Scale(local.center(), scale);
            frame = Matrix4x4::Translate({pivot.x, pivot.y, 0}) * Matrix4x4::Scale({scale.x, scale.y, 1});
        } else {
            frame = v.parent * Matrix4x4::TRS(v.t->localPosition, v.t->localRotation, v.t->localScale);
        }
        // Done before the object's own components are looked at, so a mesh draws over a graphic on
        // the same object. With graphics A, B and C in order, a mesh on a child of B gets 2. The
        // maximum keeps the count from falling as the walk goes on.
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
            // Written as a negated comparison so that a NaN alpha is skipped too.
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

// Draws the quads from begin up to but not including end; an empty range draws nothing. Only
// neighbours are merged, since reordering quads to share a texture would change what overlaps
// what: textures A, A, B, A take three draws.
void GlRenderer::DrawQuads(std::size_t begin, std::size_t end) {
    const Programs& p = *m_programs;
    std::size_t i = begin;
    while (i < end) {
        // One draw per run of quads on the same texture.
        std::size_t j = i;
        m_uiVertices.clear();
        while (j < end && m_quads[j].texture == m_quads[i].texture) {
            const UIQuad& q = m_quads[j];
            // Two triangles that share the diagonal from corner 0 to corner 2.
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
        // Each vertex is 8 floats: position, texture coordinates and colour. Ten quads make 60
        // vertices, or 480 floats.
        f.DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(m_uiVertices.size() / 8));
        ++m_stats.uiBatches;
        m_stats.uiQuads += static_cast<int>(j - i);
        i = j;
    }
}

void GlRenderer::DrawUiMesh(const UiMesh& mesh, int width, int height) {
    MeshProgram* surface = SurfaceProgram(false, mesh.texture && mesh.texMode == 1 ? Programs::textured : 0);
    // The program with all features can stand in for the smaller one, because the uniforms below
    // switch off light, fog, rim, bands and gradient.
    if (!surface) surface = SurfaceProgram(false, Programs::allFeatures);
    MeshProgram& p = *surface;
    f.UseProgram(p.id);
    // Its matrices below are the screen's, not a camera's.
    p.cameraPass = 0;
    // Screen pixels to clip space, with depth flattened: UI draws in tree order, not by depth.
    Matrix4x4 proj = Matrix4x4::identity();
    // With a width of 800, x = 0 maps to -1, 400 to 0 and 800 to 1; y works the same way, with 0
    // at the bottom.
    proj(0, 0) = 2.0f / static_cast<float>(width);
    proj(1, 1) = 2.0f / static_cast<float>(height);
    proj(2, 2) = 0;
    proj(0, 3) = -1;
    proj(1, 3) = -1;
    const Matrix4x4 view = Matrix4x4::identity();
    float normal[9];
    detail::NormalMatrix(mesh.model, normal);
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
    // Gives attribute 3 the value one in all components for meshes whose vertex array supplies no
    // data there. This value is context state, not part of the vertex array, so it is set for each
    // draw.
    f.VertexAttrib4f(3, 1, 1, 1, 1);
    f.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh.buffers->indexCount), GL_UNSIGNED_INT, nullptr);
    ++m_stats.uiMeshes;
    // Back to what DrawQuads expects. The array buffer binding is not stored in the vertex array,
    // so it needs its own call; the screen size survives as a uniform of the UI program.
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
    // Alpha has its own factors so that coverage adds up properly: half-transparent UI over an
    // opaque pixel gives 0.5 + 1 * 0.5 = 1, where the colour factors would leave 0.75.
    f.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Lowest sorting order first, so higher canvases land on top.
    for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
        Canvas* canvas = *it;
        if (!canvas || canvas->IsDestroyRequested() || !canvas->isActiveAndEnabled()) continue;
        // While RenderCameraToTarget runs, only canvases tied to its camera pass. When m_only is
        // null, only those without a camera do.
        if (canvas->worldCamera.get() != m_only) continue;
        m_quads.clear();
        // A text that fills the glyph atlas clears it under the texts laid out before it.
        const std::uint64_t atlas = GlyphAtlas::Instance().generation();
        const std::vector<Graphic*>* graphics = &canvas->graphics();
        // A changed generation means the atlas was cleared during the first call, so glyphs placed
        // earlier in it are no longer there; the graphics are asked for again.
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
                // Closes the gaps left by invisible quads in place; kept never passes i, so no
                // unread quad is overwritten. If quads 10 to 12 are new and 11 is transparent, 12
                // moves to 11 and the list is cut to 12 entries.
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
            // Recorded for invisible graphics as well, so that entry n always belongs to graphic n
            // and the counts in UiMesh::after stay usable as indices.
            m_quadEnds.push_back(m_quads.size());
        }
        std::size_t drawn = 0;
        for (const UiMesh& mesh : m_uiMeshes) {
            // With ends of 4, 4 and 9, a mesh after 2 graphics reads entry 1: quads 0 to 3 are
            // drawn, then the mesh, then quads 4 to 8. Zero is handled apart because subtracting 1
            // from it would wrap around.
            const std::size_t upTo = mesh.after == 0 ? 0 : m_quadEnds[std::min(mesh.after, m_quadEnds.size()) - 1];
            if (upTo > drawn) DrawQuads(drawn, upTo);
            drawn = std::max(drawn, upTo);
            DrawUiMesh(mesh, width, height);
        }
        // The graphics that follow the last mesh.
        DrawQuads(drawn, m_quads.size());
    }
    f.BindVertexArray(0);
    // Clearing the depth buffer obeys this mask, so leaving it off would make a later depth clear
    // do nothing.
    f.DepthMask(GL_TRUE);
}

} // namespace engine::gl
