/*
 * Records where moving objects have been, as points that age and expire. Trails enter one shared
 * list on construction and leave it on destruction; UpdateAll walks that list and steps the active
 * ones.
 */
#include "engine/render/TrailRenderer.h"

#include <algorithm>
#include <cmath>

#include "engine/reflect/Registry.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace engine {

ENGINE_COMPONENT(TrailRenderer) {
    type.Base<Renderer>()
        .Field("time", &TrailRenderer::time)
        .Field("minVertexDistance", &TrailRenderer::minVertexDistance)
        .Field("startWidth", &TrailRenderer::startWidth)
        .Field("endWidth", &TrailRenderer::endWidth)
        .Field("emitting", &TrailRenderer::emitting);
}

namespace {

std::vector<TrailRenderer*>& AllTrails() {
    static auto* all = new std::vector<TrailRenderer*>; // outlives trails destroyed at exit
    return *all;
}

} // namespace

TrailRenderer::TrailRenderer() { AllTrails().push_back(this); }
TrailRenderer::~TrailRenderer() { std::erase(AllTrails(), this); }

void TrailRenderer::Step(float deltaTime) {
    // A negative, NaN or infinite step counts as zero, so points never grow younger.
    float dt = std::isfinite(deltaTime) && deltaTime > 0 ? deltaTime : 0.0f;
    for (Point& p : m_points) p.age += dt;
    std::erase_if(m_points, [this](const Point& p) { return p.age > time; });
    if (!emitting || !gameObject()) return;
    Vector3 here = transform()->position();
    // Distance is measured from the last stored point, not the last frame: with 0.1 as the
    // minimum, two moves of 0.06 in one direction add a point on the second.
    if (m_points.empty() || (here - m_points.back().position).magnitude() >= minVertexDistance)
        m_points.push_back({here, 0});
}

void TrailRenderer::UpdateAll(float deltaTime) {
    auto& all = AllTrails();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (!all[i]->IsDestroyRequested() && all[i]->isActiveAndEnabled()) all[i]->Step(deltaTime);
}

} // namespace engine
