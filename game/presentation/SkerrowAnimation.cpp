/*
 * Gives each entry of skerrows its own countdown. While it runs, Update places the target between
 * a random position and its starting one. Once it has run out, the next Update draws a new
 * position and length. CacheMeshRenderers fills the list these countdowns work on, and the
 * registrations at the end expose it by name.
 */
#include "game/presentation/SkerrowAnimation.h"

#include "engine/core/Mathf.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/reflect/Registry.h"
#include "engine/render/Renderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

void SkerrowAnimation::Update() {
    const float dt = engine::Time::unscaledDeltaTime;
    for (std::size_t i = 0; i < skerrows.size(); ++i) {
        Skerrow& s = skerrows[i];
        engine::Transform* t = s.target.get();
        if (s.time > 0) {
            s.time -= dt;
        } else {
            if (t) s.startPos = {t->localPosition.x, t->localPosition.y};
            if (i > 0 && useSameRandom) {
                // Entry 0 comes earlier in the same pass, so the others copy what it holds now,
                // its remaining time included, and run level with it.
                const Skerrow& first = skerrows.front();
                s.time = first.time;
                s.startTime = first.startTime;
                s.targetPos = first.targetPos;
            } else {
                s.startTime = s.time = engine::Random::Range(timeBetweenSkerrowsRand.x, timeBetweenSkerrowsRand.y);
                s.targetPos = {engine::Random::Range(-maxOffset.x, maxOffset.x),
                               engine::Random::Range(-maxOffset.y, maxOffset.y)};
            }
        }
        // An entry without a target still counts down, so an empty entry 0 can lead the others.
        if (!t) continue;
        // time falls from startTime to 0, so p falls from 1 to 0: the part starts at targetPos and
        // ends at startPos. With startTime 2 and 0.5 left, p is 0.25.
        const float p = engine::Mathf::InverseLerp(0, s.startTime, s.time);
        const engine::Vector2 pos = engine::Vector2::Lerp(s.startPos, s.targetPos, p);
        t->localPosition = {pos.x, pos.y, 0};
    }
}

void SkerrowAnimation::CacheMeshRenderers() {
    std::vector<engine::MeshRenderer*> renderers;
    gameObject()->GetComponentsInChildren(renderers, true);
    // Entries are appended to those already in the list.
    for (engine::MeshRenderer* r : renderers) {
        Skerrow s;
        s.target = r->transform();
        skerrows.push_back(s);
    }
}

ENGINE_STRUCT_NAMED(SkerrowAnimation::Skerrow, "SkerrowAnimation.Skerrow") {
    using S = SkerrowAnimation::Skerrow;
    type.Field("target", &S::target)
        .Field("targetPos", &S::targetPos)
        .Field("startPos", &S::startPos)
        .Field("time", &S::time)
        .Field("startTime", &S::startTime);
}

ENGINE_COMPONENT(SkerrowAnimation) {
    type.Base<engine::Behaviour>()
        .Field("useSameRandom", &SkerrowAnimation::useSameRandom)
        .Field("skerrows", &SkerrowAnimation::skerrows)
        .Field("maxOffset", &SkerrowAnimation::maxOffset)
        .Field("timeBetweenSkerrowsRand", &SkerrowAnimation::timeBetweenSkerrowsRand)
        .Method("CacheMeshRenderers", &SkerrowAnimation::CacheMeshRenderers);
}
