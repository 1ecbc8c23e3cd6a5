/*
 * Drives a shield made of hexagons: their colour, scale and facing. Activating, deactivating and
 * breaking set shieldActive and tell the animator, and Update runs Step only while the shield is
 * active. Step reads alpha afresh each time, so a change to that field shows at the next step. The
 * hexagon list must be filled before Awake, which takes the material from its first entry.
 */
#include "game/presentation/ShieldEffect.h"

#include "engine/animation/Animator.h"
#include "engine/input/Screen.h"
#include "engine/reflect/Registry.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "game/run/GameplayManager.h"

namespace {
const std::string kColor = "_Color";
}

void ShieldEffect::Awake() {
    if (hexagons.empty() || !hexagons.front().hexagonMesh) return;
    // One shared material stands for the whole shield, so a single colour write in Step reaches
    // every hexagon that uses it.
    hexagonMaterial = hexagons.front().hexagonMesh->sharedMaterial();
    if (hexagonMaterial) startColor = hexagonMaterial->GetColor(kColor);
}

void ShieldEffect::Start() {
    if (GameplayManager* gp = GameplayManager::Instance)
        m_broke.Connect(gp, &GameplayManager::ShieldBroke, [this] { BreakShield(); });
    // Both sizes are cast first, so the division keeps its fraction. A 2000 by 1000 screen gives
    // aspect 2 and an x scale of (2 - 0.33) * 400 = 668.
    const float aspect = static_cast<float>(engine::Screen::width) / static_cast<float>(engine::Screen::height);
    transform()->localScale = {(aspect - 0.33f) * 400, 400, 400};
}

// The link's handler captures this, so it is cut before the component goes away.
void ShieldEffect::OnDestroy() { m_broke.Disconnect(); }

void ShieldEffect::Update() {
    if (shieldActive) Step();
}

void ShieldEffect::ActivateShield() {
    shieldActive = true;
    if (shieldAnimator) shieldAnimator->SetBool("Active", true);
}

void ShieldEffect::DectivateShield() {
    shieldActive = false;
    if (shieldAnimator) shieldAnimator->SetBool("Active", false);
}

// Ends the active state as a plain deactivation does, and also fires "Break" so the animator can
// tell the two apart.
void ShieldEffect::BreakShield() {
    shieldActive = false;
    if (shieldAnimator) {
        shieldAnimator->SetBool("Active", false);
        shieldAnimator->SetTrigger("Break");
    }
}

// Applies one step even while the shield is inactive, when Update would skip it.
void ShieldEffect::Refresh() { Step(); }

void ShieldEffect::Step() {
    // Red, green and blue stay as read in Awake; only alpha varies.
    if (hexagonMaterial) hexagonMaterial->SetColor(kColor, {startColor.r, startColor.g, startColor.b, alpha});
    if (!aim) return;
    const engine::Vector3 aimPos = aim->position();
    for (const Hexagon& h : hexagons) {
        engine::Transform* t = h.hexagonTransform.get();
        if (!t) continue;
        t->localScale = aim->localScale;
        // Points from the aim to the hexagon, so each hexagon faces away from the aim.
        const engine::Vector3 dir = (t->position() - aimPos).normalized();
        // A hexagon exactly at the aim has no direction; it keeps its rotation.
        if (dir.sqrMagnitude() > 0) t->SetRotation(engine::Quaternion::LookRotation(dir));
    }
}

// Fills the list from the mesh renderers found under this object. It appends without clearing, so
// entries already there stay.
void ShieldEffect::SetupShield() {
    std::vector<engine::MeshRenderer*> renderers;
    gameObject()->GetComponentsInChildren(renderers, true);
    for (engine::MeshRenderer* r : renderers) hexagons.push_back({r, r->transform()});
}

ENGINE_STRUCT_NAMED(ShieldEffect::Hexagon, "ShieldEffect.Hexagon") {
    type.Field("hexagonMesh", &ShieldEffect::Hexagon::hexagonMesh)
        .Field("hexagonTransform", &ShieldEffect::Hexagon::hexagonTransform);
}

ENGINE_COMPONENT(ShieldEffect) {
    type.Base<engine::Behaviour>()
        .Field("shieldAnimator", &ShieldEffect::shieldAnimator)
        .Field("aim", &ShieldEffect::aim)
        .Field("hexagons", &ShieldEffect::hexagons)
        .Field("shieldActive", &ShieldEffect::shieldActive)
        .Field("alpha", &ShieldEffect::alpha)
        .Field("startColor", &ShieldEffect::startColor)
        .Method("ActivateShield", &ShieldEffect::ActivateShield)
        .Method("DectivateShield", &ShieldEffect::DectivateShield)
        .Method("BreakShield", &ShieldEffect::BreakShield)
        .Method("Refresh", &ShieldEffect::Refresh)
        .Method("SetupShield", &ShieldEffect::SetupShield);
}
