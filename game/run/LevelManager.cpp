/*
 * Runs the loaded level scene: loading, the tile tween, level rotation, field of view, restarts
 * and the visuals of a death. CheckLoadedLevel starts an asynchronous load that ends in
 * LevelLoaded, which records a start and a target pose for the level's objects and hides them.
 * StartLevel or ResetToCheckpoint then sets isPlaying, and Tick moves the player and lets
 * UpdateTiles blend objects between the two poses. Timers shared by these methods (fovTimer,
 * rotationTimer, startTween) decide which blends are still running, so a reset has to settle them
 * as well as the objects.
 */
#include "game/run/LevelManager.h"

#include <cmath>
#include <vector>

#include "engine/animation/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Mathf.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "engine/reflect/Registry.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "game/frame/Accessibility.h"
#include "game/content/LevelDecore.h"
#include "game/content/LevelObject.h"
#include "game/content/LevelObject_Rotator.h"
#include "game/content/PoolManager.h"
#include "game/presentation/Glare.h"
#include "game/run/Checkpoint.h"
#include "engine/reflect/CurveField.h"
#include "game/run/GameplayManager.h"
#include "game/run/Player.h"

using engine::Mathf;
using engine::Quaternion;
using engine::Vector3;

namespace {

// Zero without a GameplayManager, so rotation and look-ahead stand still instead of failing.
float GameplayDelta() { return GameplayManager::Instance ? GameplayManager::Instance->gameplayDeltaTime : 0.0f; }

// The transform that is tweened may belong to another game object than the component; both are
// switched then, and a shared one just once.
void SetActive(LevelObject* o, bool active) {
    if (!o) return;
    o->gameObject()->SetActive(active);
    engine::GameObject* moved = o->MovedTransform()->gameObject();
    if (moved != o->gameObject()) moved->SetActive(active);
}

bool IsShown(const LevelObject* o) { return o && o->MovedTransform()->gameObject()->activeInHierarchy(); }

// For a unit quaternion w is the cosine of half the angle, and q and -q are the same turn, hence
// the absolute value. A turn of 1 degree gives about 0.99996 and already counts as a rotation.
bool IsIdentity(const Quaternion& q) { return std::fabs(q.w) >= 1.0f - 1e-6f; }

} // namespace

void LevelManager::Initialize() {
    Instance = this;
    // GameplayManager must exist by now for the run events to be connected; the flag keeps a
    // repeated call from connecting them twice.
    if (GameplayManager* gm = GameplayManager::Instance; gm && !m_subscribed) {
        // These handlers hold a raw this, so OnDestroy has to drop them before the manager goes.
        m_startToken = gm->StartLevel.Subscribe([this] { StartLevel(); });
        m_restartToken = gm->RestartLevel.Subscribe([this] { RestartLevel(); });
        m_gameOverToken = gm->GameOver.Subscribe([this] { GameOver(); });
        m_checkpointToken = gm->ReachedCheckpoint.Subscribe([this](float p) { SaveCheckpoint(p); });
        m_subscribed = true;
    }
    // The scene events outlive any one scene: reach this manager through a weak handle.
    engine::Ref<LevelManager> self(this);
    // Dropping the previous handler first leaves a single one after a repeated Initialize; two
    // would process each loaded level twice.
    engine::SceneManager::sceneLoaded().Unsubscribe(m_loadedToken);
    m_loadedToken = engine::SceneManager::sceneLoaded().Subscribe([self](engine::Scene s, engine::LoadSceneMode m) {
        if (self) self->LevelLoaded(s, m);
    });
    if (player) player->Init();
    rotateStart = rotateTarget = Quaternion::identity();
}

void LevelManager::OnDestroy() {
    engine::SceneManager::sceneLoaded().Unsubscribe(m_loadedToken);
    // GameplayManager may be destroyed first; it clears Instance then, and its events are gone
    // with it.
    if (m_subscribed && GameplayManager::Instance) {
        GameplayManager* gm = GameplayManager::Instance;
        gm->StartLevel.Unsubscribe(m_startToken);
        gm->RestartLevel.Unsubscribe(m_restartToken);
        gm->GameOver.Unsubscribe(m_gameOverToken);
        gm->ReachedCheckpoint.Unsubscribe(m_checkpointToken);
    }
    m_subscribed = false;
}

float LevelManager::PlayerZ() const {
    return player && player->followRoot ? player->followRoot->position().z : 0.0f;
}

void LevelManager::SetCameraFov(float fov) {
    if (playerCamera) playerCamera->fieldOfView = fov;
    if (backgroundCamera) backgroundCamera->fieldOfView = fov;
}

// Order matters while playing: the player moves before UpdateTiles reads its z, otherwise the
// tiles would trail it by a frame. The field of view and the materials are handled outside the
// isPlaying block, so they go on changing after GameOver.
void LevelManager::Tick() {
    if (isPlaying) {
        GameplayManager* gp = GameplayManager::Instance;
        if (gp && gp->GetGameplayState() == GameplayState::playing) {
            if (rotationTimer < 1) {
                // The timer grows by 1.5 per game second, so a turn takes about 0.67 s at a
                // divisor of 1 and 1.33 s at 2. The last step can pass 1, so the curve is
                // evaluated there too.
                rotationTimer += GameplayDelta() * 1.5f / Accessibility::Scaled(1.0f, Accessibility::kRotationSlowdown);
                const float e = rotateCurve.Evaluate(rotationTimer);
                const Quaternion r = Quaternion::Lerp(rotateStart, rotateTarget, e);
                for (auto& root : rotateRoots)
                    if (root) root->SetRotation(r);
            }
            if (player) player->Tick();
            UpdateTiles();
        }
        // A level without a length has no fraction to report.
        if (gp && loadedLevel && loadedLevel->length > 0)
            gp->PercentageIncreased(PlayerZ() / (static_cast<float>(loadedLevel->length) * kTileLength));
    }

    if (fovTimer < fovDuration) {
        // Unscaled time keeps the zoom going while timeScale is 0. The clamp makes the last ratio
        // exactly 1, so the blend ends on targetFOV and the condition then turns false.
        fovTimer = Mathf::Min(fovTimer + engine::Time::unscaledDeltaTime, fovDuration);
        currentFOV = Mathf::Lerp(startFov, targetFOV, fovTimer / fovDuration);
        SetCameraFov(currentFOV);
    }

    // Written each frame, so a change made to the two offset and opacity fields from elsewhere
    // reaches the materials.
    if (killMaterial) killMaterial->SetFloat("_Offset", killMaterialOffset);
    if (killLaserMaterial) killLaserMaterial->SetFloat("_Offset", killMaterialOffset);
    if (fadeMaterial) fadeMaterial->SetFloat("_Opacity", fadeMaterialOpacity);
    if (fadeLaserMaterial) fadeLaserMaterial->SetFloat("_Opacity", fadeMaterialOpacity);
}

// Blends each object from startPos to targetPos over one tile of player travel. With a look-ahead
// of 8 and no delay, an object landing on tile 20 starts when the player is at tile 12.5 and
// arrives at 13.5: reach is then 20.25 and 21.25.
void LevelManager::UpdateTiles() {
    Level* level = loadedLevel.get();
    if (!level) return;
    if (startTween < 0.25f) startTween = Mathf::Min(startTween + GameplayDelta(), 0.25f);
    // The look-ahead opens over the first quarter second instead of at once: for tweenInBeat 8, a
    // startTween of 0.125 gives 4 tiles.
    const float look = Mathf::Lerp(0, static_cast<float>(level->tweenInBeat), startTween * 4);
    const float playerTile = PlayerZ() / kTileLength;
    const int count = static_cast<int>(level->levelObjects.size());
    for (int i = startUpdateIndex < 0 ? 0 : startUpdateIndex; i < count; ++i) {
        LevelObject* o = level->levelObjects[static_cast<std::size_t>(i)].get();
        if (!o) continue;
        engine::Transform* moved = o->MovedTransform();
        const float objectTile = moved->position().z / kTileLength;
        // Objects more than three tiles behind are hidden, and the next scan begins here.
        // StartLevel and ResetToCheckpoint must set the index back to 0, or objects passed in an
        // earlier run would not be seen again.
        if (objectTile - playerTile < -3 && o->cullable) {
            SetActive(o, false);
            startUpdateIndex = i;
            continue;
        }
        // Nothing further on can be due yet, which holds because levelObjects is sorted along the
        // run; an unsorted list would leave objects hidden.
        if (look + playerTile + 1 < objectTile + o->tweenInBeatDelay) break;
        const float parentZ = o->objectParent ? o->objectParent->position().z : 0.0f;
        // targetPos is local, so the parent's z is added. Rounding down gives objects within one
        // tile the same landing moment: 17.2 and 17.9 both count as 17.
        const float landingTile = std::floor((o->targetPos.z + parentZ) / kTileLength);
        const float reach = look - 0.25f + playerTile;
        if (reach < 0 || o->inPlace) continue;
        const float from = landingTile + o->tweenInBeatDelay + 0.25f;
        const float p = Mathf::InverseLerp(from, from + 1, reach);
        // Not due yet: the object stays hidden at its start pose.
        if (p <= 0) continue;
        SetActive(o, true);
        // The scale is written on both paths, so an object cut off half grown by a restart gets a
        // proper scale on its next tween.
        moved->localScale = o->scaleInWithTween ? Vector3::Lerp(Vector3::zero(), Vector3::one(), p) : Vector3::one();
        moved->localPosition = Vector3::Lerp(o->startPos, o->targetPos, p);
        moved->localRotation = Quaternion::Lerp(o->startRot, o->targetRot, p);
        if (p >= 1 && !o->inPlace) o->ObjectInPlace();
    }
}

void LevelManager::CheckLoadedLevel(const std::string& level) {
    // The level already there is kept, so playing it again needs no load.
    if (loadedLevel && loadedLevelScene.isLoaded() && loadedLevelScene.name() == level) return;
    // Returns before the scene exists; loadedLevel changes when LevelLoaded runs.
    engine::SceneManager::LoadSceneAsync(level, engine::LoadSceneMode::Additive);
}

void LevelManager::LevelLoaded(engine::Scene level, engine::LoadSceneMode /*loadMode*/) {
    // The event reports other scenes as well; without this test loading one would unload the
    // current level.
    if (level.name().find("Level_") == std::string::npos) return;
    // Must come before loadedLevelScene is overwritten, since the unload goes by that field and
    // would otherwise hit the new scene.
    UnloadCurrentLevel();
    loadedLevelScene = level;
    std::vector<engine::GameObject*> roots;
    level.GetRootGameObjects(roots);
    // Tiles come alive during the run; their animators get their storage now, not then.
    for (engine::GameObject* root : roots) engine::Animator::PrepareAll(root);
    // Level is looked for on the first root object alone.
    loadedLevel = roots.empty() ? nullptr : roots.front()->GetComponent<Level>();

    std::vector<engine::Ref<engine::Transform>> merged;
    // Slot 0 stays the manager's own root across levels, even when empty, because RotateLevel and
    // SaveCheckpoint read the rotation from the front. The slots after it belong to the level and
    // are replaced on each load.
    merged.push_back(rotateRoots.empty() ? engine::Ref<engine::Transform>() : rotateRoots.front());
    if (loadedLevel)
        for (const auto& r : loadedLevel->rotateRoots) merged.push_back(r);
    rotateRoots = std::move(merged);

    if (!loadedLevel) return;
    for (const auto& ref : loadedLevel->levelObjects) {
        LevelObject* o = ref.get();
        if (!o) continue;
        engine::Transform* moved = o->MovedTransform();
        // The pose set in the scene is the landing pose; it has to be read before the object is
        // moved to its start pose below.
        o->targetPos = moved->localPosition;
        o->targetRot = moved->localRotation;
        if (engine::Transform* st = o->startTransform.get()) {
            // An unrotated start transform stands for a random start rotation.
            if (IsIdentity(st->localRotation)) {
                // Separate variables fix the order of the draws; C++ leaves the evaluation order
                // of function arguments open, so the same seed could give other poses.
                const float ex = engine::Random::Range(-180.0f, 180.0f);
                const float ey = engine::Random::Range(-180.0f, 180.0f);
                const float ez = engine::Random::Range(-180.0f, 180.0f);
                o->startRot = Quaternion::Euler(ex, ey, ez);
            } else {
                o->startRot = st->rotation();
            }
            // A start transform at zero stands for a random offset: a target of (0, 0, 40) with
            // draws 0.05 and 1 starts at (0.05, 1, 42).
            if (st->localPosition == Vector3::zero()) {
                const float dx = engine::Random::Range(-0.1f, 0.1f);
                const float dy = engine::Random::Range(0.5f, 2.0f);
                o->startPos = o->targetPos + Vector3(dx, dy, 2);
            } else {
                // The offset is turned by the object's own rotation, so it follows the way the
                // object faces.
                o->startPos = moved->localPosition + Quaternion::Euler(moved->localEulerAngles()) * st->localPosition;
            }
        } else {
            // Without a start transform both poses are equal: the object appears in place, growing
            // if scaleInWithTween is set.
            o->startRot = o->targetRot;
            o->startPos = o->targetPos;
        }
        moved->localPosition = o->startPos;
        moved->localRotation = o->startRot;
        SetActive(o, false);
    }
}

// The level passed in is replaced by the one LevelLoaded finds in the scene. If the scene's name
// lacks "Level_", LevelLoaded returns early and the passed level stays, with no poses recorded.
void LevelManager::ForceLoadLevel(Level* level, engine::Scene scene) {
    loadedLevel = level;
    LevelLoaded(scene, engine::LoadSceneMode::Additive);
}

void LevelManager::UnloadCurrentLevel() {
    // The pool is reset while the level's objects still exist.
    if (PoolManager::Instance) PoolManager::Instance->ResetAll();
    if (loadedLevel && loadedLevelScene.isLoaded()) engine::SceneManager::UnloadSceneAsync(loadedLevelScene);
    loadedLevel = nullptr;
}

// Expects RestartLevel to have run before: startTween is not cleared here. The view opens from the
// default to the level's field of view, for example 75 to 90, passing 82.5 after 0.125 s.
void LevelManager::StartLevel() {
    if (player && loadedLevel) player->Setup(loadedLevel->levelBPM);
    startUpdateIndex = 0;
    isPlaying = true;
    startFov = currentFOV = kDefaultFov;
    targetFOV = loadedLevel ? loadedLevel->levelFOV : kDefaultFov;
    fovTimer = 0;
    fovDuration = 0.25f;
}

void LevelManager::GameOver() {
    isPlaying = false;
    // From the view the run ended with: without it the view would snap to 75 and stay there.
    startFov = currentFOV;
    targetFOV = kDefaultFov;
    fovTimer = 0;
    fovDuration = 0.25f;
}

// isPlaying stays set, so the run goes on while the view widens; from 90 it is at 125 half way
// through.
void LevelManager::ReachedEndportal() {
    startFov = currentFOV;
    targetFOV = 160;
    fovTimer = 0;
    fovDuration = 1.25f;
}

void LevelManager::RotateLevel(int direction) {
    if (rotateRoots.empty() || !rotateRoots.front()) return;
    // Starts from the rotation on screen but adds to the previous target. A second turn asked for
    // at 40 of 90 degrees goes from 40 to 180, so the level still ends on a quarter turn.
    rotateStart = rotateRoots.front()->rotation();
    rotateTarget = rotateTarget * Quaternion::AngleAxis(direction == 0 ? -90.0f : 90.0f, Vector3::forward());
    rotationTimer = 0;
}

void LevelManager::SaveCheckpoint(float /*percentage*/) {
    if (!rotateRoots.empty() && rotateRoots.front()) checkpointRotation = rotateRoots.front()->eulerAngles();
}

void LevelManager::PauseLevel() {
    engine::Time::timeScale = 0;
    isPaused = true;
    if (loadedLevel) loadedLevel->PauseMusic();
}

void LevelManager::UnPauseLevel(bool startMusic) {
    // Back to the run's own scale: a plain 1 would lose the practice tempo.
    engine::Time::timeScale = GameplayManager::Instance ? GameplayManager::Instance->RunTimeScale() : 1.0f;
    isPaused = false;
    if (startMusic && loadedLevel) {
        // Resuming comes first: music that plays again makes PlayMusic do nothing, while music
        // that was not started yet is started by it.
        loadedLevel->UnPauseMusic();
        loadedLevel->PlayMusic();
    }
}

// Takes seconds at normal tempo. The music is stretched to the practice tempo, so second 30 lies
// at 60 in a run at tempo 0.5.
void LevelManager::SkipMusicTo(float seconds) {
    const float tempo = GameplayManager::Instance ? GameplayManager::Instance->RunTimeScale() : 1.0f;
    if (loadedLevel && loadedLevel->music) loadedLevel->music->SetTime(seconds / tempo);
}

// Multiplies the quarter turns of the rotators that land before the tile, going by targetPos so
// that it works while they are hidden or in flight. With a left one on tile 10 and a right one on
// tile 20, tile 20 gives -90 degrees and tile 21 gives none.
Quaternion LevelManager::RotationAtTile(int tile) const {
    Quaternion r = Quaternion::identity();
    if (!loadedLevel) return r;
    for (const auto& ref : loadedLevel->levelObjects) {
        const auto* rotator = dynamic_cast<const LevelObject_Rotator*>(ref.get());
        if (!rotator) continue;
        const float parentZ = rotator->objectParent ? rotator->objectParent->position().z : 0.0f;
        if (std::floor((rotator->targetPos.z + parentZ) / kTileLength) >= static_cast<float>(tile)) continue;
        r = r * Quaternion::AngleAxis(rotator->direction == LevelObject_Rotator::Direction::left ? -90.0f : 90.0f, Vector3::forward());
    }
    return r;
}

// The caller must have checked loadedLevel.
void LevelManager::RestartObjects() {
    for (const auto& ref : loadedLevel->levelObjects) {
        LevelObject* o = ref.get();
        if (!o) continue;
        o->Restart();
        SetActive(o, false);
        // Hidden objects wait at their start pose for the next tween.
        engine::Transform* moved = o->MovedTransform();
        moved->localPosition = o->startPos;
        moved->localRotation = o->startRot;
    }
    for (const auto& d : loadedLevel->levelDecore)
        if (d) d->Restart();
}

void LevelManager::RestartLevel() {
    SetCameraFov(kDefaultFov);
    currentFOV = startFov = kDefaultFov;
    // Timers at their end stop a zoom or turn left over from the last run; Tick would otherwise
    // carry it into the new one.
    fovTimer = fovDuration;
    isPaused = false;
    isPlaying = false;
    rotateStart = rotateTarget = Quaternion::identity();
    rotationTimer = 1;
    startTween = 0;
    for (auto& root : rotateRoots)
        if (root) root->localRotation = Quaternion::identity();
    if (player) player->Restart();
    if (killAnimator) killAnimator->SetBool("Active", false);
    // The manager's own state and the player are reset even when no level is loaded.
    if (!loadedLevel) return;
    RestartObjects();
    // Done here and not in ResetToCheckpoint, so continuing a run does not reset its checkpoints.
    for (const auto& c : loadedLevel->checkpoints)
        if (c) c->Restart();
}

// Sets the level up around the player's current position and leaves the music paused at the
// checkpoint. Nothing here moves the player, so it must be in place before the call.
void LevelManager::ResetToCheckpoint() {
    if (killAnimator) killAnimator->SetBool("Active", false);
    isPlaying = true;
    startUpdateIndex = 0;
    fovDuration = 0.25f;
    startFov = currentFOV = targetFOV = kDefaultFov;
    fovTimer = 0;
    SetCameraFov(kDefaultFov);
    if (loadedLevel) {
        const float percentage = GameplayManager::Instance ? GameplayManager::Instance->GetCheckpointPercentage() : 0.0f;
        // One tile is one beat: 0.3 of 200 tiles is tile 60, which at 160 BPM is 22.5 s into the
        // music. Rounding puts the music on a whole beat.
        const int tile = Mathf::RoundToInt(percentage * static_cast<float>(loadedLevel->length));
        const float bpm = loadedLevel->levelBPM > 0 ? loadedLevel->levelBPM : 160;
        // A death stops the music, so it is started, moved and paused in one go; UnPauseLevel then
        // resumes it from there.
        loadedLevel->PlayMusic();
        SkipMusicTo(static_cast<float>(tile) / bpm * 60.0f);
        loadedLevel->PauseMusic();
    }
    for (auto& root : rotateRoots)
        if (root) root->SetEulerAngles(checkpointRotation);
    // Both ends are set to the restored rotation because the next RotateLevel adds its turn to
    // rotateTarget.
    if (!rotateRoots.empty() && rotateRoots.front()) rotateStart = rotateTarget = rotateRoots.front()->rotation();
    else rotateStart = rotateTarget = Quaternion::Euler(checkpointRotation);
    rotationTimer = 1;
    if (!loadedLevel) return;
    RestartObjects();
    // One pass right away shows the tiles around the player before the run moves again.
    UpdateTiles();
}

void LevelManager::PauseObjects() {
    if (!loadedLevel) return;
    for (const auto& ref : loadedLevel->levelObjects)
        if (ref && ref->gameObject()->activeInHierarchy()) ref->PauseObject();
}

void LevelManager::PlayerWasKilledByObject(engine::Collider* col, engine::Transform* rayPoint, const Vector3& playerPos) {
    if (killAnimator) {
        killAnimator->SetBool("Active", true);
        // Played from its beginning, so a death soon after another shows the whole effect again.
        killAnimator->Play("Active", 0, 0);
    }
    int hits = 0;
    // Looks for level objects between the ray point and the player. The cast covers 0.8 of the
    // way, 8 units for a distance of 10, so it stops short of the player; with no distance there
    // is no direction to cast in.
    if (rayPoint) {
        const Vector3 origin = rayPoint->position();
        const Vector3 direction = playerPos - origin;
        const float length = 0.8f * direction.magnitude();
        if (length > 0)
            hits = engine::Physics::SphereCastNonAlloc(origin, 0.3f, direction, raycastHits, kDeathCastHits, length,
                                                       levelObjectsLayerMask);
    }
    if (!loadedLevel) return;
    // Fading is idempotent, so one pass stands for the pass per hit.
    bool fade = false;
    // Fading needs a hit other than the collider that killed; if that one alone is in the way,
    // nothing fades.
    for (int i = 0; i < hits && !fade; ++i) fade = raycastHits[i].collider != col;
    if (fade) {
        for (const auto& ref : loadedLevel->levelObjects)
            if (IsShown(ref.get())) ref->FadeObjectsWithCollider(raycastHits, hits);
        for (const auto& d : loadedLevel->levelDecore)
            if (d && d->gameObject()->activeInHierarchy()) d->FadeObjectsWithCollider(raycastHits, hits);
    }
    // A death without a collider has no object to mark.
    if (!col) return;
    for (const auto& ref : loadedLevel->levelObjects)
        if (IsShown(ref.get())) ref->ObjectKilledPlayer(col);
    for (const auto& d : loadedLevel->levelDecore)
        if (d && d->gameObject()->activeInHierarchy()) d->ObjectKilledPlayer(col);
}

void LevelManager::SetupGlarePosition(const engine::Vector3& position) {
    if (glare) glare->SetNewPos(position);
}

// The cast on RotateLevel names the signature to bind, which keeps the choice clear if the name is
// overloaded.
ENGINE_COMPONENT(LevelManager) {
    type.Base<Manager>()
        .Field("rotateRoots", &LevelManager::rotateRoots)
        .Field("player", &LevelManager::player)
        .Field("playerCamera", &LevelManager::playerCamera)
        .Field("backgroundCamera", &LevelManager::backgroundCamera)
        .Field("glare", &LevelManager::glare)
        .Field("levelObjectsLayerMask", &LevelManager::levelObjectsLayerMask)
        .Field("killMaterial", &LevelManager::killMaterial)
        .Field("killLaserMaterial", &LevelManager::killLaserMaterial)
        .Field("fadeMaterial", &LevelManager::fadeMaterial)
        .Field("fadeLaserMaterial", &LevelManager::fadeLaserMaterial)
        .Field("killMaterialOffset", &LevelManager::killMaterialOffset)
        .Field("fadeMaterialOpacity", &LevelManager::fadeMaterialOpacity)
        .Field("killAnimator", &LevelManager::killAnimator)
        .Field("rotateCurve", &LevelManager::rotateCurve)
        .Method("RotateLevel", static_cast<void (LevelManager::*)(int)>(&LevelManager::RotateLevel))
        .Method("PauseLevel", &LevelManager::PauseLevel)
        .Method("UnPauseLevel", &LevelManager::UnPauseLevel)
        .Method("ReachedEndportal", &LevelManager::ReachedEndportal);
}
