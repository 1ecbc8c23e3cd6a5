/*
 * Gives level objects their shared state and their death feedback, which is done by swapping
 * materials. ObjectKilledPlayer marks the parts that were hit and sets indicatingHit, which turns
 * later fade requests into no-ops until Restart. Restart clears the flags and puts back the
 * default materials after either effect. The fade material comes from LevelManager, and so does
 * the kill material when a record has none.
 */
#include "game/content/LevelObject.h"

#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/reflect/Registry.h"
#include "engine/render/Renderer.h"
#include "engine/scene/GameObject.h"
#include "game/run/LevelManager.h"

namespace {

// The member pointer lets one helper serve both the fade and the kill material. Without a
// LevelManager the result is null, which Assign ignores.
std::shared_ptr<engine::Material> RuntimeMaterial(std::shared_ptr<engine::Material> LevelManager::*which) {
    return LevelManager::Instance ? LevelManager::Instance->*which : nullptr;
}

void Assign(const engine::Ref<engine::MeshRenderer>& renderer, const std::shared_ptr<engine::Material>& m) {
    if (renderer && m) renderer->SetSharedMaterial(m);
}

} // namespace

// An override that does not call this version has to set inPlace itself.
void LevelObject::ObjectInPlace() { inPlace = true; }

void LevelObject::Restart() {
    inPlace = false;
    indicatingHit = false;
    for (const KillObject& k : killObjects) Assign(k.meshRenderer, k.defaultMaterial);
}

void LevelObject::PauseObject() {}

void LevelObject::FadeObjectsWithCollider(const engine::RaycastHit* hitResults, int hits) {
    if (indicatingHit || !hitResults) return;
    bool match = false;
    for (const KillObject& k : killObjects) {
        if (!k.killCollider) continue;
        const engine::GameObject* go = k.killCollider->gameObject();
        // Results are compared by owning object, and only the first `hits` entries are read; a
        // count of zero or less matches nothing.
        for (int i = 0; i < hits && !match; ++i)
            if (hitResults[i].collider && hitResults[i].collider->gameObject() == go) match = true;
        if (match) break;
    }
    if (!match) return;
    const auto fade = RuntimeMaterial(&LevelManager::fadeMaterial);
    // A part that can fade needs a defaultMaterial: Assign skips an empty one, so Restart could
    // not undo the fade.
    for (const KillObject& k : killObjects) Assign(k.meshRenderer, fade);
}

void LevelObject::ObjectKilledPlayer(engine::Collider* col) {
    if (!col) return;
    const engine::GameObject* go = col->gameObject();
    for (const KillObject& k : killObjects) {
        // The search does not stop at the first match, so all parts that share the kill object are
        // marked.
        if (!k.killCollider || k.killCollider->gameObject() != go) continue;
        Assign(k.meshRenderer, k.indicationMaterial ? k.indicationMaterial : RuntimeMaterial(&LevelManager::killMaterial));
        indicatingHit = true;
    }
}

engine::Transform* LevelObject::MovedTransform() const {
    return objectTransform ? objectTransform.get() : transform();
}

ENGINE_STRUCT_NAMED(LevelObject::KillObject, "LevelObject.KillObject") {
    type.Field("meshRenderer", &LevelObject::KillObject::meshRenderer)
        .Field("killCollider", &LevelObject::KillObject::killCollider)
        .Field("defaultMaterial", &LevelObject::KillObject::defaultMaterial)
        .Field("indicationMaterial", &LevelObject::KillObject::indicationMaterial);
}

ENGINE_COMPONENT(LevelObject) {
    type.Base<engine::Behaviour>()
        .Field("tweenInBeatDelay", &LevelObject::tweenInBeatDelay)
        .Field("objectTransform", &LevelObject::objectTransform)
        .Field("startTransform", &LevelObject::startTransform)
        .Field("objectParent", &LevelObject::objectParent)
        .Field("playParticleWhenInPlace", &LevelObject::playParticleWhenInPlace)
        .Field("scaleInWithTween", &LevelObject::scaleInWithTween)
        .Field("cullable", &LevelObject::cullable)
        .Field("killObjects", &LevelObject::killObjects)
        .Method("ObjectInPlace", &LevelObject::ObjectInPlace)
        .Method("Restart", &LevelObject::Restart);
}
