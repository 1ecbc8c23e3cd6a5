/*
 * Swaps shared materials on scenery parts to point out what killed the player or to fade what
 * stands in front of a death, and switches one animator flag from a trigger. The two material
 * paths meet in indicatingHit: once ObjectKilledPlayer has marked a part, FadeObjectsWithCollider
 * does nothing until Restart, so a kill has to be reported before the fade is requested. Restart
 * puts back the default materials and clears both flags.
 */
#include "game/content/LevelDecore.h"

#include "engine/animation/Animator.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/reflect/Registry.h"
#include "engine/render/Renderer.h"
#include "engine/scene/GameObject.h"
#include "game/run/LevelManager.h"

namespace {

// An unset renderer or material is skipped, so the part keeps the look it has.
void Assign(const engine::Ref<engine::MeshRenderer>& renderer, const std::shared_ptr<engine::Material>& m) {
    if (renderer && m) renderer->SetSharedMaterial(m);
}

} // namespace

void LevelDecore::Restart() {
    if (animator) animator->SetBool("Active", false);
    indicatingHit = false;
    for (const KillObject& k : killObjects) Assign(k.meshRenderer, k.defaultMaterial);
    for (const FadeObject& f : fadeObjects) Assign(f.meshRenderer, f.defaultMaterial);
}

void LevelDecore::OnTriggerEnter(engine::Collider* other) {
    if (!other || !other->gameObject()->CompareTag("Player")) return;
    if (animator) animator->SetBool("Active", true);
}

void LevelDecore::ObjectKilledPlayer(engine::Collider* col) {
    if (!col) return;
    for (const KillObject& k : killObjects) {
        // Owning objects are compared, not colliders, so a hit on another collider of the same
        // object counts too. The loop runs on after a match because several records may share one
        // kill object.
        if (!k.killCollider || k.killCollider->gameObject() != col->gameObject()) continue;
        Assign(k.meshRenderer, k.indicateMaterial);
        // Set even if the record has no indicate material, so the fade is still held back.
        indicatingHit = true;
    }
}

void LevelDecore::FadeObjectsWithCollider(const engine::RaycastHit* hitResults, int hits) {
    if (indicatingHit || !fadeCollider || !hitResults) return;
    const engine::GameObject* go = fadeCollider->gameObject();
    bool match = false;
    for (int i = 0; i < hits && !match; ++i)
        match = hitResults[i].collider && hitResults[i].collider->gameObject() == go;
    if (!match) return;
    // Stays null without a LevelManager; a part with no fade material of its own then keeps its
    // look.
    const std::shared_ptr<engine::Material> runtimeFade =
        LevelManager::Instance ? LevelManager::Instance->fadeMaterial : nullptr;
    for (const FadeObject& f : fadeObjects) Assign(f.meshRenderer, f.fadeMaterial ? f.fadeMaterial : runtimeFade);
}

ENGINE_STRUCT_NAMED(LevelDecore::KillObject, "LevelDecore.KillObject") {
    type.Field("meshRenderer", &LevelDecore::KillObject::meshRenderer)
        .Field("killCollider", &LevelDecore::KillObject::killCollider)
        .Field("defaultMaterial", &LevelDecore::KillObject::defaultMaterial)
        .Field("indicateMaterial", &LevelDecore::KillObject::indicateMaterial);
}

ENGINE_STRUCT_NAMED(LevelDecore::FadeObject, "LevelDecore.FadeObject") {
    type.Field("meshRenderer", &LevelDecore::FadeObject::meshRenderer)
        .Field("defaultMaterial", &LevelDecore::FadeObject::defaultMaterial)
        .Field("fadeMaterial", &LevelDecore::FadeObject::fadeMaterial);
}

ENGINE_COMPONENT(LevelDecore) {
    type.Base<engine::Behaviour>()
        .Field("killObjects", &LevelDecore::killObjects)
        .Field("fadeObjects", &LevelDecore::fadeObjects)
        .Field("fadeCollider", &LevelDecore::fadeCollider)
        .Field("animator", &LevelDecore::animator)
        .Method("Restart", &LevelDecore::Restart);
}
