/*
 * Draws the collected items once for each camera that draws to the screen. DrawCameras picks one
 * light for the frame, skips cameras whose picture would be cleared away, then for each remaining
 * camera sets the matrices, sorts the items into opaque and transparent lists and draws them in
 * that order. Items without mesh buffers go through BuildDynamic, which writes particles and
 * trails as triangles into the shared m_dynamic array just before their draw call. Pass counters
 * stored in the programs keep uniforms from being sent twice.
 */
#include <algorithm>

#include "engine/particles/ParticleSystem.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/ShaderTable.h"
#include "engine/render/TrailRenderer.h"
#include "engine/render/gl/GlRendererParts.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Transform.h"

namespace engine::gl {

// Refills m_dynamic and returns its vertex count, 0 when there is nothing to draw. The contents
// last only until the next call, so they must be uploaded before another item is built.
int GlRenderer::BuildDynamic(const DrawItem& item, const Vector3& eye, const Vector3& right, const Vector3& up) {
    m_dynamic.clear();
    auto vertex = [&](const Vector3& p, float u, float v, const Color& c) {
        // Twelve floats a vertex: position, a fixed normal, texture coordinates and colour. The
        // division at the end of the method relies on this count.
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
            // Local particles are moved to world space here, because DrawCameras draws dynamic
            // vertices with an identity model matrix.
            const Vector3 at = local ? item.model.MultiplyPoint3x4(p.position) : p.position;
            const float h = ps.GetCurrentSize(p) * 0.5f;
            const Color c = ps.GetCurrentColor(p);
            // Written as a negation so that a NaN size is skipped as well.
            if (!(h > 0) || c.a <= 0) continue;
            const Vector3 r = right * h, u = up * h;
            // The corners lie along the camera's right and up, so the square faces the camera. A
            // particle of size 2 has h = 1 and reaches one unit each way from its centre; a, b, cc
            // and a, cc, d are its two triangles.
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
            // Two equal points give no direction to build a width from.
            if (along.sqrMagnitude() <= 0) continue;
            auto side = [&](const Vector3& p, float width) {
                // The cross product is perpendicular to both the segment and the line to the eye,
                // which turns the ribbon's flat side to the camera. Seen end on it shrinks to
                // nothing, and the camera's right takes over.
                Vector3 s = Vector3::Cross(along, eye - p);
                if (s.sqrMagnitude() <= 1e-12f) s = right;
                return s.normalized() * (width * 0.5f);
            };
            // The loop needs two points, so n - 1 is at least 1. With five points and widths from
            // 0 at the tail to 1 at the head, segment 1 runs from t 0.25 to 0.5 and so from width
            // 0.25 to 0.5.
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
                    // Forward is the way the light travels; the uniform holds the opposite
                    // direction, from the surface to the light.
                    toLight = (l->transform()->forward() * -1.0f).normalized();
                    // Intensity is folded into the colour, with no clamping: 0.8 at intensity 2 is
                    // sent as 1.6.
                    lightColor = {l->color.r * l->intensity, l->color.g * l->intensity, l->color.b * l->intensity, 1};
                    found = true;
                    break;
                }
            // The break above leaves only the lights of one root; this one leaves the roots, and
            // the loop over scenes stops on its own condition.
            if (found) break;
        }
    }
    const Color amb = RenderSettings::ambientLight;
    const Color fc = RenderSettings::fogColor;
    // A fresh number for each call makes every program's stored number stale, so light and fog are
    // sent again on its first use.
    const std::uint64_t shadingPass = ++m_shadingPasses;
    Matrix4x4 view, proj;
    // The lambda below captures this and the matrices by reference, so it sees the values of the
    // camera being drawn.
    std::uint64_t cameraPass = 0;
    // The pass's light and fog, and the camera's matrices, reach each program it uses once.
    auto use = [&](MeshProgram& mp) {
        f.UseProgram(mp.id);
        if (mp.shadingPass != shadingPass) {
            mp.shadingPass = shadingPass;
            f.Uniform1i(mp.uTex, 0);
            f.Uniform3f(mp.uToLight, toLight.x, toLight.y, toLight.z);
            f.Uniform3f(mp.uLightColor, lightColor.r, lightColor.g, lightColor.b);
            f.Uniform3f(mp.uAmbient, amb.r, amb.g, amb.b);
            f.Uniform3f(mp.uFogColor, fc.r, fc.g, fc.b);
            f.Uniform3f(mp.uFogParams, RenderSettings::fogDensity, RenderSettings::fogStartDistance,
                        RenderSettings::fogEndDistance);
        }
        if (mp.cameraPass != cameraPass) {
            mp.cameraPass = cameraPass;
            f.UniformMatrix4fv(mp.uView, 1, GL_FALSE, view.m);
            f.UniformMatrix4fv(mp.uProj, 1, GL_FALSE, proj.m);
        }
    };

    if (m_only) cameras.assign(1, m_only);
    // With m_only set, that camera draws even if it is disabled or names a target texture;
    // otherwise both rule a camera out.
    auto drawsToScreen = [this](const Camera* cam) {
        if (m_only) return cam == m_only && !cam->IsDestroyRequested();
        return cam && !cam->IsDestroyRequested() && cam->isActiveAndEnabled() && cam->targetTexture.empty();
    };
    // A camera that clears the colour hides whatever the cameras before it drew.
    std::size_t first = 0;
    // Keeps the last match: for cameras that clear by Skybox, Depth, SolidColor and Depth, first
    // becomes 2 and the first two are skipped. If none clears the colour, it stays 0 and all are
    // drawn.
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
            // The depth mask also governs glClear, so depth writes must be on for the depth buffer
            // to be cleared.
            f.DepthMask(GL_TRUE);
            f.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        } else if (cam->clearFlags == CameraClearFlags::Depth) {
            f.DepthMask(GL_TRUE);
            f.Clear(GL_DEPTH_BUFFER_BIT);
        }
        const float aspect = static_cast<float>(width) / static_cast<float>(std::max(height, 1));
        // A near plane of 0 would break the perspective projection, and far must exceed near.
        // Values of 0 for both become 0.0001 and 0.0001001.
        const float nearPlane = std::max(cam->nearClipPlane, 1e-4f);
        const float farPlane = std::max(cam->farClipPlane, nearPlane * 1.001f);
        // orthographicSize is half the height of the view: 5 at an aspect of 2 shows 10 units up
        // and 20 across. The field of view is held below 180 degrees, where its tangent has no
        // usable value.
        proj =
            cam->orthographic
                ? Matrix4x4::Ortho(-cam->orthographicSize * aspect, cam->orthographicSize * aspect, -cam->orthographicSize,
                                   cam->orthographicSize, nearPlane, farPlane)
                : Matrix4x4::Perspective(std::clamp(cam->fieldOfView, 1e-3f, 179.0f), aspect, nearPlane, farPlane);
        const Vector3 eye = cam->transform()->position();
        view = Matrix4x4::WorldToCamera(eye, cam->transform()->rotation());
        // Has to change together with view and proj; with the old number, programs already used
        // would keep the previous camera's matrices.
        cameraPass = ++m_cameraPasses;
        const MeshProgram* current = nullptr;

        opaque.clear();
        transparent.clear();
        for (DrawItem& it : m_items) {
            // The squared distance sorts the same as the true one and saves a root. It is stored
            // in the item itself and holds for this camera only.
            it.distance = (it.center - eye).sqrMagnitude();
            // Blending nothing changes nothing.
            if (it.transparent && it.color.a <= 0) continue;
            (it.transparent ? transparent : opaque).push_back(&it);
        }
        // Within a queue the sky goes last and the rest front to back, so that hidden pixels are
        // not shaded.
        std::stable_sort(opaque.begin(), opaque.end(), [](const DrawItem* a, const DrawItem* b) {
            // Sorting by queue comes first, so a sky item is last only among items of its own
            // queue.
            if (a->queue != b->queue) return a->queue < b->queue;
            if (a->sky != b->sky) return b->sky;
            return a->distance < b->distance;
        });
        std::stable_sort(transparent.begin(), transparent.end(), [](const DrawItem* a, const DrawItem* b) {
            // Blending depends on what is already drawn, so within equal queue, layer and order
            // the farthest goes first. The stable sort keeps ties in the order of m_items.
            if (a->queue != b->queue) return a->queue < b->queue;
            if (a->layer != b->layer) return a->layer < b->layer;
            if (a->order != b->order) return a->order < b->order;
            return a->distance > b->distance;
        });
        const Vector3 camRight = cam->transform()->right(), camUp = cam->transform()->up();
        auto draw = [&](const DrawItem& it) {
            int dynamicVertices = 0;
            // Dynamic geometry is built before any GL state is touched, so an item with no
            // vertices returns without a trace.
            if (!it.buffers) {
                dynamicVertices = BuildDynamic(it, eye, camRight, camUp);
                if (dynamicVertices == 0) return;
            }
            MeshProgram* surface = SurfaceProgram(it.cheap, FeaturesOf(it));
            if (!surface) return;
            const MeshProgram& p = *surface;
            // Uniform calls act on the program in use, so the switch must come before them; items
            // that follow with the same program skip it.
            if (current != surface) {
                use(*surface);
                current = surface;
            }
            // BuildDynamic already gives world positions, so applying the item's matrix again
            // would move them twice.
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
            // Set for each item, since additive and ordinary ones mix in the sorted order. Source
            // 0.8 at alpha 0.5 over 0.4 gives 0.8 when additive and 0.6 otherwise.
            if (it.transparent)
                f.BlendFuncSeparate(GL_SRC_ALPHA, it.additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            if (it.buffers) {
                f.BindVertexArray(it.buffers->vao);
                // Stands in as white where the mesh's vertex array enables no array for attribute
                // 3. It is set before each mesh because a draw that reads this attribute from an
                // array can leave the constant undefined.
                f.VertexAttrib4f(3, 1, 1, 1, 1);
                f.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(it.buffers->indexCount), GL_UNSIGNED_INT, nullptr);
            } else {
                f.BindVertexArray(m_dynVao);
                f.BindBuffer(GL_ARRAY_BUFFER, m_dynVbo);
                // Giving the buffer a whole new store for each item lets the driver keep the old
                // one for draws still under way.
                f.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_dynamic.size() * sizeof(float)), m_dynamic.data(),
                             GL_STREAM_DRAW);
                f.DrawArrays(GL_TRIANGLES, 0, dynamicVertices);
            }
        };
        f.Enable(GL_DEPTH_TEST);
        // Equal depth passes, so of two opaque surfaces in the same place the one drawn later
        // shows.
        f.DepthFunc(GL_LEQUAL);
        f.DepthMask(GL_TRUE);
        f.Disable(GL_BLEND);
        for (const DrawItem* it : opaque) draw(*it);
        f.Enable(GL_BLEND);
        f.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        // Transparent items are still hidden by opaque ones but write no depth, so they cannot cut
        // each other out.
        f.DepthMask(GL_FALSE);
        for (const DrawItem* it : transparent) draw(*it);
        // Depth writes go back on so that the next camera and later code do not inherit the mask.
        f.DepthMask(GL_TRUE);
        // Counts items queued for drawing, so an item that draw left early is included.
        m_stats.opaqueDraws += static_cast<int>(opaque.size());
        m_stats.transparentDraws += static_cast<int>(transparent.size());
    }
    f.BindVertexArray(0);
}
} // namespace engine::gl
