/*
 * Flies the objects of the intro scene into place ahead of a moving camera rig. Start takes the
 * rig from LevelManager's player and starts the music; from then on Update runs one scan of
 * levelObjects per frame. The scan turns the rig's z into a tile position, hides what has fallen
 * behind, tweens what comes within the look-ahead and emits a pooled particle when an object
 * lands. startTween and startUpdateIndex carry the scan's progress from frame to frame.
 */
#include "game/run/LevelIntro.h"

#include <cmath>

#include "engine/animation/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Mathf.h"
#include "engine/core/Time.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/reflect/Registry.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "game/content/LevelObject.h"
#include "game/content/PoolManager.h"
#include "game/content/PoolObject.h"
#include "game/run/LevelManager.h"
#include "game/run/Player.h"

namespace {
const std::string kInPlaceParticle = "Particle_InPlace";
constexpr float kTile = LevelManager::kTileLength;

// The scan asks for the same state frame after frame, so SetActive is called just on a change.
void Show(LevelObject* o, bool on) {
    engine::GameObject* go = o->MovedTransform()->gameObject();
    if (go->activeSelf() != on) go->SetActive(on);
}
} // namespace

void LevelIntro::Start() {
    if (LevelManager* lm = LevelManager::Instance)
        if (Player* p = lm->player.get()) {
            // The animated node is preferred; with neither node there, the player field keeps what
            // it had.
            if (p->cameraOffsetAnimator) player = p->cameraOffsetAnimator->transform();
            else if (p->cameraNode) player = p->cameraNode;
        }
    if (music) music->Play();
}

void LevelIntro::Update() { UpdateTiles(); }

void LevelIntro::UpdateTiles() {
    if (!player) return;
    if (startTween < 0.25f) startTween = engine::Mathf::Min(startTween + engine::Time::deltaTime, 0.25f);
    const float look = engine::Mathf::Lerp(0, static_cast<float>(tweenInBeat), startTween * 4);
    const float playerTile = player->position().z / kTile;
    const int count = static_cast<int>(levelObjects.size());
    for (int i = startUpdateIndex < 0 ? 0 : startUpdateIndex; i < count; ++i) {
        LevelObject* o = levelObjects[static_cast<std::size_t>(i)].get();
        if (!o) continue;
        engine::Transform* moved = o->MovedTransform();
        const float objectTile = moved->position().z / kTile;
        if (objectTile - playerTile < -3 && o->cullable) {
            Show(o, false);
            // Later frames start at this object, so the entries before it are not visited again.
            startUpdateIndex = i;
            continue;
        }
        if (look + playerTile + 1 < objectTile + o->tweenInBeatDelay) break;
        const float parentZ = o->objectParent ? o->objectParent->position().z : 0.0f;
        const float landingTile = std::floor((o->targetPos.z + parentZ) / kTile);
        const float reach = look - 0.25f + playerTile;
        if (reach < 0 || o->inPlace) continue;
        const float from = landingTile + o->tweenInBeatDelay + 0.25f;
        // At tile 10 with a look-ahead of 8, reach is 17.75: an object landing on tile 17 without
        // delay has from = 17.25 and is half way in.
        const float p = engine::Mathf::InverseLerp(from, from + 1, reach);
        if (p <= 0) continue;
        Show(o, true);
        moved->localScale = o->scaleInWithTween ? engine::Vector3::Lerp(engine::Vector3::zero(), engine::Vector3::one(), p)
                                                : engine::Vector3::one();
        moved->localPosition = engine::Vector3::Lerp(o->startPos, o->targetPos, p);
        moved->localRotation = engine::Quaternion::Lerp(o->startRot, o->targetRot, p);
        if (p < 1 || o->inPlace) continue;
        o->ObjectInPlace();
        if (!o->playParticleWhenInPlace || !PoolManager::Instance) continue;
        PoolObject* fx = PoolManager::Instance->ActivateFromPool(PoolManager::ItemType::Effect, kInPlaceParticle,
                                                                 o->objectTransform.get(), moved->position());
        if (!fx) continue;
        engine::Transform* t = fx->transform();
        fx->gameObject()->SetActive(true);
        // Zeroed after the activation, which was given a world position, so the effect sits
        // exactly at its parent's origin.
        t->localPosition = engine::Vector3::zero();
        t->localRotation = engine::Quaternion::identity();
        if (fx->objectParticleSystem) fx->objectParticleSystem->Emit(1);
    }
}

ENGINE_COMPONENT(LevelIntro) {
    type.Base<Level>()
        .Field("player", &LevelIntro::player)
        .Field("startTween", &LevelIntro::startTween)
        .Field("startUpdateIndex", &LevelIntro::startUpdateIndex);
}
