/*
 * Runs a gate of laser rays. The player's entry sets active and starts the gate's animator; from
 * then on Update passes each beam's flag to that ray's own animator, with a short hold after the
 * flag drops. Kill feedback uses animatedKillObjects, while the base killObjects only lend
 * materials by index. The inherited fade still works on fadeObjects and is held back by the
 * indicatingHit flag set here, until Restart clears it.
 */
#include "game/content/LevelDecore_Animated.h"

#include "engine/animation/Animator.h"
#include "engine/physics/Collider.h"
#include "engine/reflect/Registry.h"
#include "engine/render/Renderer.h"
#include "engine/scene/GameObject.h"
#include "game/content/Laser.h"
#include "game/content/LevelObject_Run.h"

void LevelDecore_Animated::Update() {
    if (!active) return;
    for (LaserRay& ray : laserRays) {
        if (!LevelObject_Run::Initialized(ray.laserAnimator)) continue;
        if (ray.laser && ray.laser->active) {
            // Reloaded on every lit frame, so the hold counts from the last one. With frames of
            // 0.08 s, 0.2 falls to 0.12, 0.04 and -0.04, and the ray goes dark on the third unlit
            // frame. A beam that relights earlier shows no gap.
            ray.laserTimer = kRayHold;
            ray.laserAnimator->SetBool("Active", true);
        } else if (ray.laserTimer > 0) {
            ray.laserTimer -= LevelObject_Run::GameTime();
            // Reached once per hold: with the timer at or below zero the branch above is no longer
            // taken, so an unlit ray is not written to again.
            if (ray.laserTimer <= 0) ray.laserAnimator->SetBool("Active", false);
        }
    }
}

// The index must be valid for animatedKillObjects; only the base list is checked. With three
// overrides and one base kill object, index 0 can borrow a base material, while index 2 returns
// its own, even if empty.
std::shared_ptr<engine::Material> LevelDecore_Animated::OverrideMaterial(std::size_t index, bool indicate) const {
    const KillObjectOverride& o = animatedKillObjects[index];
    const auto& own = indicate ? o.indicateMaterial : o.defaultMaterial;
    if (own || index >= killObjects.size()) return own;
    return indicate ? killObjects[index].indicateMaterial : killObjects[index].defaultMaterial;
}

// Replaces the base version without calling it, so the renderers listed in the base killObjects
// are left alone.
void LevelDecore_Animated::Restart() {
    active = false;
    if (animator) animator->SetBool("Active", false);
    indicatingHit = false;
    // Update does nothing once active is false, so the rays have to be switched off here and
    // cannot wait for their hold to run out.
    for (LaserRay& ray : laserRays) {
        if (LevelObject_Run::Initialized(ray.laserAnimator)) ray.laserAnimator->SetBool("Active", false);
        if (ray.laser) ray.laser->active = false;
    }
    for (std::size_t i = 0; i < animatedKillObjects.size(); ++i) {
        const auto m = OverrideMaterial(i, false);
        if (!m) continue;
        for (const auto& r : animatedKillObjects[i].meshRenderers)
            if (r) r->SetSharedMaterial(m);
    }
    for (const FadeObject& f : fadeObjects)
        if (f.meshRenderer && f.defaultMaterial) f.meshRenderer->SetSharedMaterial(f.defaultMaterial);
}

void LevelDecore_Animated::OnTriggerEnter(engine::Collider* other) {
    if (!other || !other->gameObject()->CompareTag("Player")) return;
    active = true;
    if (animator) {
        // The order goes to the animator as a float of the enum's number, so middleOut arrives as
        // 2.0. It is written before "Active" so that the choice is in place when the animation
        // starts.
        animator->SetFloat("Type", static_cast<float>(static_cast<int>(animationType)));
        animator->SetBool("Active", true);
    }
}

void LevelDecore_Animated::ObjectKilledPlayer(engine::Collider* col) {
    if (!col) return;
    for (std::size_t i = 0; i < animatedKillObjects.size(); ++i) {
        const KillObjectOverride& o = animatedKillObjects[i];
        if (!o.killCollider || o.killCollider->gameObject() != col->gameObject()) continue;
        if (const auto m = OverrideMaterial(i, true))
            for (const auto& r : o.meshRenderers)
                if (r) r->SetSharedMaterial(m);
        // Set on a collider match even when no material was found, so a later fade cannot cover
        // the kill.
        indicatingHit = true;
    }
}

ENGINE_ENUM_NAMED(LevelDecore_Animated::Type, "LevelDecore_Animated.Type") {
    type.Value("leftToRight", LevelDecore_Animated::Type::leftToRight)
        .Value("rightToLeft", LevelDecore_Animated::Type::rightToLeft)
        .Value("middleOut", LevelDecore_Animated::Type::middleOut)
        .Value("endsIn", LevelDecore_Animated::Type::endsIn);
}

ENGINE_STRUCT_NAMED(LevelDecore_Animated::LaserRay, "LevelDecore_Animated.LaserRay") {
    type.Field("laser", &LevelDecore_Animated::LaserRay::laser)
        .Field("laserAnimator", &LevelDecore_Animated::LaserRay::laserAnimator)
        .Runtime("laserTimer", &LevelDecore_Animated::LaserRay::laserTimer);
}

ENGINE_STRUCT_NAMED(LevelDecore_Animated::KillObjectOverride, "LevelDecore_Animated.KillObjectOverride") {
    type.Field("meshRenderers", &LevelDecore_Animated::KillObjectOverride::meshRenderers)
        .Field("killCollider", &LevelDecore_Animated::KillObjectOverride::killCollider)
        .Field("defaultMaterial", &LevelDecore_Animated::KillObjectOverride::defaultMaterial)
        .Field("indicateMaterial", &LevelDecore_Animated::KillObjectOverride::indicateMaterial);
}

ENGINE_COMPONENT(LevelDecore_Animated) {
    type.Base<LevelDecore>()
        .Field("animationType", &LevelDecore_Animated::animationType)
        .Field("laserRays", &LevelDecore_Animated::laserRays)
        .Field("animatedKillObjects", &LevelDecore_Animated::animatedKillObjects)
        .Field("active", &LevelDecore_Animated::active);
}
