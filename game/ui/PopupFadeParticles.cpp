/*
 * Blends a set of triangles between a start pose and a target pose, using a curve read at a
 * running timer. Setup fills the list from mesh renderers, Start hides the triangles by scaling
 * them to zero, and Update moves them to the target while trianglesActive is set and back once it
 * is cleared. A curve value of 1 gives the start pose and 0 the target, so the curve has to fall
 * as the timer grows.
 */
#include "game/ui/PopupFadeParticles.h"

#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/reflect/Registry.h"
#include "engine/render/Renderer.h"
#include "engine/scene/GameObject.h"
#include "engine/reflect/CurveField.h"

void PopupFadeParticles::Setup() {
    triangles.clear();
    std::vector<engine::MeshRenderer*> renderers;
    gameObject()->GetComponentsInChildren(renderers, true);
    for (engine::MeshRenderer* r : renderers) {
        engine::Transform* t = r->transform();
        Triangle tri;
        tri.triangle = t;
        tri.startRot = t->localRotation;
        // The present position becomes the target and its double the start: a triangle at (1, 2,
        // 0) comes in from (2, 4, 0). Run this with the triangles in their final places, as a pose
        // taken in mid-move would become the target.
        tri.startPos = t->localPosition * 2.0f;
        tri.startScale = {0, 0.2f, 0};
        tri.targetRot = engine::Random::rotation();
        tri.targetPos = t->localPosition;
        tri.targetScale = {engine::Random::Range(0.5f, 2.0f), engine::Random::Range(0.5f, 2.0f), 1};
        triangles.push_back(tri);
    }
}

void PopupFadeParticles::Start() {
    for (Triangle& t : triangles)
        if (t.triangle) t.triangle->localScale = engine::Vector3::zero();
}

void PopupFadeParticles::Update() {
    // Popups also open while the level is paused at time scale 0.
    const float dt = engine::Time::unscaledDeltaTime;
    if (trianglesActive) {
        const float a = tweenCurve.Evaluate(timer);
        // The timer stops when the curve reaches 0, so the way back begins from there however long
        // the popup stayed open.
        if (a > 0) timer += dt;
        for (Triangle& t : triangles) {
            if (!t.triangle) continue;
            t.triangle->localScale = engine::Vector3::Lerp(t.targetScale, t.startScale, a);
            t.triangle->localPosition = engine::Vector3::Lerp(t.targetPos, t.startPos, a);
            t.triangle->localRotation = engine::Quaternion::Lerp(t.targetRot, t.startRot, a);
        }
    } else if (timer > 0) {
        // Folding runs at five times the speed: a timer of 0.5 is used up in 0.1 seconds.
        timer -= 5.0f * dt;
        const float a = tweenCurve.Evaluate(timer);
        for (Triangle& t : triangles) {
            if (!t.triangle) continue;
            engine::Transform* tr = t.triangle.get();
            // Blending from the present pose lets a fold begin halfway through the move out
            // without a jump.
            tr->localScale = engine::Vector3::Lerp(tr->localScale, t.startScale, a);
            tr->localPosition = engine::Vector3::Lerp(tr->localPosition, t.startPos, a);
            tr->localRotation = engine::Quaternion::Lerp(tr->localRotation, t.startRot, a);
        }
    }
}

ENGINE_STRUCT_NAMED(PopupFadeParticles::Triangle, "PopupFadeParticles.Triangle") {
    type.Field("triangle", &PopupFadeParticles::Triangle::triangle)
        .Field("targetRot", &PopupFadeParticles::Triangle::targetRot)
        .Field("startRot", &PopupFadeParticles::Triangle::startRot)
        .Field("targetPos", &PopupFadeParticles::Triangle::targetPos)
        .Field("startPos", &PopupFadeParticles::Triangle::startPos)
        .Field("targetScale", &PopupFadeParticles::Triangle::targetScale)
        .Field("startScale", &PopupFadeParticles::Triangle::startScale);
}

ENGINE_COMPONENT(PopupFadeParticles) {
    type.Field("trianglesActive", &PopupFadeParticles::trianglesActive)
        .Field("triangles", &PopupFadeParticles::triangles)
        .Field("tweenCurve", &PopupFadeParticles::tweenCurve)
        .Runtime("timer", &PopupFadeParticles::timer)
        .Method("Setup", &PopupFadeParticles::Setup);
}
