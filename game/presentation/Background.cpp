/*
 * Drives the look of a background through material properties and the global fog colour. Start
 * subscribes to the gameplay, quality and beat events and ends with Restart, so that the first
 * frame begins from the defaults. Beat only raises flags; UpdateBeat turns them into smoothed
 * pulses frame by frame. SaveCheckpoint reads tint and inversion back from a material, and
 * ResetToCheckpoint writes them to the whole list after the death restart has run. SetupBackground
 * fills the material lists that the run-time methods walk.
 */
#include "game/presentation/Background.h"

#include <algorithm>

#include "engine/core/Mathf.h"
#include "engine/core/Time.h"
#include "engine/reflect/Registry.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/Renderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Transform.h"
#include "game/frame/Accessibility.h"
#include "game/presentation/GameShaders.h"
#include "game/run/LevelManager.h"
#include "game/run/Player.h"

namespace {
// Named once so that per-frame writes build no strings.
const std::string kTint = "_Tint";
const std::string kInvert = "_Invert";
const std::string kBeatStrength = "_BeatStrength";
const std::string kOverride = "_Override";
const std::string kRimColor = "_RimColor";

// Without a GameplayManager the step is zero, which leaves the pulses where they are.
float GameTime() { return GameplayManager::Instance ? GameplayManager::Instance->gameplayDeltaTime : 0.0f; }
} // namespace

void Background::Start() {
    // The rim colour is written once, here; Restart does not touch it.
    if (tileMaterial) tileMaterial->SetColor(kRimColor, tileTintColor);
    LevelManager* lm = LevelManager::Instance;
    if (lm) {
        if (sunPosition) lm->SetupGlarePosition(sunPosition->position());
        lm->SetCurrentBackground(this);
    }
    // Each manager is optional: without an instance its events are not connected and the rest of
    // Start still runs.
    if (GameplayManager* gp = GameplayManager::Instance) {
        m_restart.Connect(gp, &GameplayManager::RestartLevel, [this] { RestartLevel(); });
        // Death goes to Restart and not to RestartLevel, so m_hasCheckpoint survives and a later
        // MoveToCheckpoint can bring the saved look back.
        m_died.Connect(gp, &GameplayManager::PlayerDied, [this] { Restart(); });
        m_reachedCheckpoint.Connect(gp, &GameplayManager::ReachedCheckpoint, [this](float p) { SaveCheckpoint(p); });
        m_moveToCheckpoint.Connect(gp, &GameplayManager::MoveToCheckpoint, [this] { ResetToCheckpoint(); });
    }
    if (GameManager* gm = GameManager::Instance)
        m_quality.Connect(gm, &GameManager::QualityChanged,
                          [this](GameManager::QualitySetting q) { SetupMaterialQuality(q); });
    if (BeatManager* bm = BeatManager::Instance)
        m_beat.Connect(bm, &BeatManager::Beat, [this](BeatManager::BeatType t) { Beat(t); });
    // Replaced only when the level has a player; otherwise the value already in the field stays.
    if (lm && lm->player) skyboxFollowTransform = lm->player->followRoot;
    // Applied by hand once, so that the setting already in force takes effect without waiting for
    // a change. With no GameManager the high setting is assumed, which selects defaultShader.
    SetupMaterialQuality(GameManager::Instance ? GameManager::Instance->GetCurrentQualitySetting()
                                               : GameManager::QualitySetting::high);
    Restart();
}

// The handlers capture `this`, so every link has to be cut before the object goes; a link added in
// Start needs its Disconnect here.
void Background::OnDestroy() {
    m_restart.Disconnect();
    m_died.Disconnect();
    m_reachedCheckpoint.Disconnect();
    m_moveToCheckpoint.Disconnect();
    m_quality.Disconnect();
    m_beat.Disconnect();
    // The runtime holds this background through a weak handle: it reads empty from now on.
}

void Background::Update() {
    GameplayManager* gp = GameplayManager::Instance;
    if (!gp) return;
    const float dt = engine::Time::unscaledDeltaTime;
    // Counts up in unscaled seconds while playing and down in any other state, clamped to 0..1, so
    // a full blend takes one second: from 0.25, half a second of play gives 0.75.
    decoreOverride += gp->GetGameplayState() == GameplayState::playing ? dt : -dt;
    decoreOverride = engine::Mathf::Clamp01(decoreOverride);
    for (const auto& m : decoreMaterials)
        if (m) m->SetFloat(kOverride, decoreOverride);
    // Copies the position only; the sky keeps its own rotation.
    if (skybox && skyboxFollowTransform) skybox->SetPosition(skyboxFollowTransform->position());
    UpdateBeat();
}

// Flags the materials whose `beats` value is greater than the beat's own: with `beats` at 2, types
// 0 and 1 start a pulse and type 2 does not. A flag already up stays up, so a beat during a rise
// adds nothing.
void Background::Beat(BeatManager::BeatType type) {
    for (auto& b : beatMaterials)
        if (static_cast<int>(b.beats) > static_cast<int>(type)) b.beat = true;
}

void Background::UpdateBeat() {
    // One step of the pulse, eight times the game time: a frame of 0.01 s gives k = 0.08.
    const float k = GameTime() * 8;
    // The accessibility scale is applied to the output only, so the stored pulse does not depend
    // on it.
    const float pulse = Accessibility::Scaled(2.0f, Accessibility::kPulseScale);
    for (auto& b : beatMaterials) {
        if (b.beat) {
            // The rise is five times as fast as the fall. At k = 0.08 the raw pulse goes 0, 0.4,
            // 0.8 and is then capped at 1 in the third frame, while the fall takes 0.08 a frame,
            // about 13 frames.
            b.intensity += 5 * k;
            if (b.intensity >= 1) {
                b.beat = false;
                b.intensity = 1;
            }
            b.intensityTween = engine::Mathf::Lerp(b.intensityTween, b.intensity, k);
        } else if (b.intensity > 0 || b.intensityTween > 0) {
            b.intensity = std::max(0.0f, b.intensity - k);
            b.intensityTween = engine::Mathf::Lerp(b.intensityTween, b.intensity, k);
        }
        if (b.material) b.material->SetFloat(kBeatStrength, pulse * b.intensityTween);
    }
}

// Puts back the default look: white tint, no inversion, no pulse, default fog. The m_checkpoint
// copies are left alone, since this also runs on death, before the checkpoint is restored.
void Background::Restart() {
    for (const auto& m : backgroundMaterials) {
        if (!m) continue;
        m->SetColor(kTint, engine::Color::white());
        m->SetFloat(kInvert, 0);
    }
    for (auto& b : beatMaterials) {
        b.intensity = 0;
        b.intensityTween = 0;
        b.beat = false;
        if (b.material) b.material->SetFloat(kBeatStrength, 0);
    }
    checkpointColor = defaultFogColor;
    engine::RenderSettings::fogColor = defaultFogColor;
    UpdateBeat();
}

void Background::RestartLevel() {
    // A new run has passed no checkpoint yet.
    m_hasCheckpoint = false;
    Restart();
}

// The first material present stands for the whole list, as Restart and ResetToCheckpoint write the
// same values to all of them. With no material nothing is saved, and an earlier checkpoint stays
// in force.
void Background::SaveCheckpoint(float /*percentage*/) {
    const engine::Material* first = nullptr;
    for (const auto& m : backgroundMaterials)
        if (m) {
            first = m.get();
            break;
        }
    if (!first) return;
    checkpointColor = first->GetColor(kTint);
    checkpointInvert = first->GetFloat(kInvert);
    // Kept apart from the public fields because Restart overwrites checkpointColor.
    m_checkpointTint = checkpointColor;
    m_checkpointInvert = checkpointInvert;
    m_checkpointFog = engine::RenderSettings::fogColor;
    m_hasCheckpoint = true;
}

// The death restart has put the defaults back (and reset checkpointColor); this brings back
// the tint, inversion and fog the world had when the checkpoint was passed. Colour switches
// after the checkpoint are re-armed by the level and recolour from there.
void Background::ResetToCheckpoint() {
    // With no checkpoint passed since the level restart, the look is left as it is.
    if (!m_hasCheckpoint) return;
    checkpointColor = m_checkpointTint;
    checkpointInvert = m_checkpointInvert;
    for (const auto& m : backgroundMaterials) {
        if (!m) continue;
        m->SetColor(kTint, m_checkpointTint);
        m->SetFloat(kInvert, m_checkpointInvert);
    }
    engine::RenderSettings::fogColor = m_checkpointFog;
}

void Background::SetupMaterialQuality(GameManager::QualitySetting quality) {
    for (const auto& lod : lodMaterials) {
        if (!lod.material) continue;
        // At low quality a material without a cheap variant falls back to its default shader.
        const bool cheap = quality == GameManager::QualitySetting::low && !lod.lodShader.empty();
        const std::string& shader = cheap ? lod.lodShader : lod.defaultShader;
        // An empty name leaves the material alone, and comparing first skips a SetShader that
        // would change nothing.
        if (!shader.empty() && lod.material->shader() != shader) lod.material->SetShader(shader);
    }
}

void Background::SetupBackground() {
    std::vector<engine::GameObject*> roots;
    std::vector<engine::MeshRenderer*> renderers;
    for (int s = 0; s < engine::SceneManager::sceneCount(); ++s) {
        roots.clear();
        engine::SceneManager::GetSceneAt(s).GetRootGameObjects(roots);
        for (engine::GameObject* root : roots) root->GetComponentsInChildren(renderers, true);
    }
    // The search compares pointers, so a material shared by several renderers is added once, and
    // one already in the list is not added again.
    for (engine::MeshRenderer* r : renderers)
        for (const auto& m : r->sharedMaterials)
            if (m && std::find(backgroundMaterials.begin(), backgroundMaterials.end(), m) == backgroundMaterials.end())
                backgroundMaterials.push_back(m);
    // Matching part of the name takes in "Vorlen/WorldShaderBeat" as well as "Vorlen/WorldShader".
    // The two names are left empty here for the next loop to fill.
    for (const auto& m : backgroundMaterials)
        if (m && m->shader().find("WorldShader") != std::string::npos) lodMaterials.push_back({{}, {}, m});
    for (auto& lod : lodMaterials) {
        if (!lod.material) continue;
        // Whatever shader the material wears now becomes its default, so this step relies on the
        // materials wearing their full shaders. "Vorlen/WorldShaderBeat" then gets
        // "Vorlen/WorldShaderBeat_Cheap" as its cheap variant.
        lod.defaultShader = lod.material->shader();
        lod.lodShader = GameShaders::CheapVariant(lod.defaultShader);
    }
    // Restart writes this colour back to the live fog, so the fog must be at its intended default
    // when this runs.
    defaultFogColor = engine::RenderSettings::fogColor;
}

ENGINE_STRUCT_NAMED(Background::BeatMaterial, "Background.BeatMaterial") {
    type.Field("material", &Background::BeatMaterial::material)
        .Field("beats", &Background::BeatMaterial::beats)
        .Field("intensityTween", &Background::BeatMaterial::intensityTween)
        .Field("intensity", &Background::BeatMaterial::intensity)
        .Field("beat", &Background::BeatMaterial::beat);
}

ENGINE_STRUCT_NAMED(Background::LodMaterial, "Background.LodMaterial") {
    type.Field("defaultShader", &Background::LodMaterial::defaultShader)
        .Field("lodShader", &Background::LodMaterial::lodShader)
        .Field("material", &Background::LodMaterial::material);
}

// Restart and SetupBackground are registered as methods so that they can be invoked by name; the
// other handlers are reached through the event links.
ENGINE_COMPONENT(Background) {
    type.Base<engine::Behaviour>()
        .Field("tileTintColor", &Background::tileTintColor)
        .Field("sunPosition", &Background::sunPosition)
        .Field("skybox", &Background::skybox)
        .Field("tileMaterial", &Background::tileMaterial)
        .Field("defaultFogColor", &Background::defaultFogColor)
        .Field("backgroundMaterials", &Background::backgroundMaterials)
        .Field("beatMaterials", &Background::beatMaterials)
        .Field("lodMaterials", &Background::lodMaterials)
        .Field("decoreMaterials", &Background::decoreMaterials)
        .Field("checkpointColor", &Background::checkpointColor)
        .Field("checkpointInvert", &Background::checkpointInvert)
        .Field("decoreOverride", &Background::decoreOverride)
        .Field("skyboxFollowTransform", &Background::skyboxFollowTransform)
        .Method("Restart", &Background::Restart)
        .Method("SetupBackground", &Background::SetupBackground);
}
