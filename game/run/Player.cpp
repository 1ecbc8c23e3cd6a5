/*
 * Runs the player through a level and decides when it dies. Init captures the rig's resting pose,
 * Setup turns the level's speed into units per second, and Tick then ages the timers, probes the
 * ground, applies swipes and places player, collider and camera from the results. Contacts arrive
 * through TriggerEntered and falls are noticed in Tick; both end in Die, which reports to
 * GameplayManager and LevelManager. Restart puts back what Init captured, so Init has to come
 * first, and MoveToCheckpoint builds on Restart.
 */
#include "game/run/Player.h"

#include "engine/core/Trace.h"

#include <cmath>

#include "engine/animation/Animator.h"
#include "engine/core/Color.h"
#include "engine/core/Mathf.h"
#include "engine/core/Random.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/Collider.h"
#include "engine/reflect/Registry.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "game/frame/Accessibility.h"
#include "game/frame/DebugManager.h"
#include "game/presentation/SoundManager.h"
#include "engine/reflect/CurveField.h"
#include "game/run/GameplayManager.h"
#include "game/run/Level.h"
#include "game/run/LevelManager.h"
#include "game/run/Swipes.h"
#include "platform/AudioPlayer.h"
#include "platform/Platform.h"

using engine::Mathf;
using engine::Quaternion;
using engine::Vector3;

namespace {

// The tile (beat) a world z lies on.
int TileOf(float z) { return static_cast<int>(std::floor(z / 1.5f)); }


// On the beat grid when the sound manager runs; without it (a rig on its own) at once.
void PlaySfx(const char* name, engine::Transform* at) {
    if (SoundManager::Instance) SoundManager::Instance->PlaySound(name, at);
    else if (Platform::audio) Platform::audio->PlaySound(name, at);
}

// Without a GameplayManager the step is 0, so timers and movement stand still.
float DeltaTime() { return GameplayManager::Instance ? GameplayManager::Instance->gameplayDeltaTime : 0.0f; }

} // namespace

void Player::SetAnimatorBool(const engine::Ref<engine::Animator>& a, const char* name, bool value) {
    if (a) a->SetBool(name, value);
}

// Spectator mode switches off both the ground probes in Tick and the whole of Die.
bool Player::SpectatorMode() { return DebugManager::Instance && DebugManager::Instance->spectatorMode; }

void Player::SetColliderShape(float height, const Vector3& center) {
    if (!playerCollider) return;
    playerCollider->height = height;
    playerCollider->center = center;
}

void Player::SetParticlesEmitting(bool on) {
    for (const auto& p : levelParticles)
        if (p) p->emission.enabled = on;
}

void Player::SetNearClip(float distance) {
    if (playerCamera) playerCamera->nearClipPlane = distance;
}

// Captures camera offset, start position and collider shape as they are at the call, so it must
// run while the rig is at rest: Restart and the standing pose return to these values. m_subscribed
// keeps a second call from subscribing twice.
void Player::Init() {
    ray = engine::Ray();
    playerColliderTransform = playerCollider ? playerCollider->transform() : nullptr;
    if (!m_subscribed && GameplayManager::Instance) {
        engine::Ref<Player> self(this);
        m_checkpointToken = GameplayManager::Instance->MoveToCheckpoint.Subscribe([self] {
            if (self) self->MoveToCheckpoint();
        });
        m_subscribed = true;
    }
    playerCamera = nullptr;
    if (cameraNode)
        if (engine::Transform* cam = cameraNode->Find("GameCamera"))
            playerCamera = cam->gameObject()->GetComponent<engine::Camera>();
    if (cameraNode) cameraOffset = cameraNode->localPosition;
    if (followRoot) startPos = followRoot->localPosition;
    if (playerCollider) {
        defaultHeight = playerCollider->height;
        defaultCenter = playerCollider->center;
    }
    // The first system's world rotation stands for all of them; Tick reapplies it so that the
    // particles do not turn with their parents.
    if (!levelParticles.empty() && levelParticles.front())
        particleLockRotation = levelParticles.front()->transform()->rotation();
}

void Player::OnDestroy() {
    if (m_subscribed && GameplayManager::Instance) GameplayManager::Instance->MoveToCheckpoint.Unsubscribe(m_checkpointToken);
    m_subscribed = false;
}

void Player::Setup(float speed) {
    // One tile per beat, with speed in beats per minute: 120 gives 120 / 60 * 1.5 = 3 units a
    // second.
    runSpeed = speed / 60.0f * kTileLength;
    inputBlockTimer = 0.2f;
    SetAnimatorBool(cameraOffsetAnimator, "Playing", true);
    immortalTimer = 1;
    // Slower levels get longer moves: the factor is 1 at 140, 1.125 at 130 and 1.25 at 120, where
    // a 0.6 s jump lasts 0.75 s.
    const float k = Mathf::InverseLerp(140, 120, speed);
    levelGlideMultiplier = levelJumpMultiplier = Mathf::Lerp(1, 1.25f, k);
    SetParticlesEmitting(true);
}

// Casts from 2 units above the player node, so the ray starts over the floor and not inside it.
// One hit slot is enough, as only hit or no hit counts. Without a player node the answer is clear.
bool Player::IsDirectionClear(const Vector3& direction, float distance, const engine::Color& /*color*/) {
    if (!playerNode) return true;
    ray = engine::Ray(playerNode->position() + playerNode->up() * 2.0f, direction);
    return engine::Physics::RaycastNonAlloc(ray, raycastHits, 1, distance, obstacleMask) == 0;
}

void Player::Tick() {
    if (!followRoot || !playerNode || !cameraNode) return;
    LevelManager* lm = LevelManager::Instance;
    if (lm && lm->IsPaused()) return;
    const float dt = DeltaTime();

    // A fall has no collider to blame, hence the null.
    if (playerNode->localPosition.y < -2) Die(nullptr);

    if (inputBlockTimer > 0) inputBlockTimer -= dt;
    const Vector3 local = playerNode->localPosition;
    const float x = local.x, y = local.y, z = local.z;

    switchLaneTimer += dt;
    SetNearClip(laneChangeClipCurve.Evaluate(switchLaneTimer));

    if (jumpTimer > 0) jumpTimer -= dt;
    if (slideTimer > 0) slideTimer -= dt;
    if (immortalTimer > 0) immortalTimer -= dt;
    // Taken before the swipes are handled, so the jump test below sees the glide as it was, not
    // one started in this same frame.
    const float slideLeft = slideTimer;

    const bool blocked = inputBlockTimer > 0 || enteredPortal;
    bool swipeLeft = false, swipeRight = false, swipeUp = false, swipeDown = false;
    // Swipes are polled even while input is blocked; what they report then is dropped instead of
    // acted on.
    if (swipes) {
        swipes->UpdateSwipes();
        swipeLeft = swipes->left;
        swipeRight = swipes->right;
        swipeUp = swipes->up;
        swipeDown = swipes->down;
    }

    // Ground probes: the player falls only when front, below and back are all clear.
    bool falling = false;
    // While immortal or spectating the probes are skipped and falling stays false, so a gap cannot
    // start a drop.
    if (immortalTimer <= 0 && !SpectatorMode()) {
        // Half the distance still to go to the lane. Moving from lane 0 to 1 it starts at (0 -
        // 1.5) * 0.5 = -0.75, which leans the front probe towards the new lane and the back probe
        // towards the old one, so ground in either lane holds the player.
        const float c = (x - static_cast<float>(currentLane) * kLaneWidth) * 0.5f;
        const Vector3 u = transform()->up();
        const Vector3 f = Vector3::forward();
        const Vector3 front = Vector3::Lerp(-u, f, 0.27f) + Vector3(-c, 0, 0);
        const Vector3 back = Vector3::Lerp(-u, -f, 0.17f) + Vector3(c, 0, 0);
        falling = IsDirectionClear(front, 3, engine::Color::red()) && IsDirectionClear(-u, 3, engine::Color::red()) &&
                  IsDirectionClear(back, 3, engine::Color::red());
    }

    // Below -0.5 the drop goes on even if the probes find ground again; a shallower one recovers
    // at 5 units a second. At 7 units a second that limit is passed after about 0.07 s.
    if (falling || fallLength < -0.5f) {
        // A jump with 0.2 s or more left holds the fall off, which is what carries the player over
        // a gap.
        if (jumpTimer < 0.2f) fallLength -= 7 * dt;
        else if (fallLength < 0) fallLength = Mathf::Min(fallLength + 5 * dt, 0.0f);
    } else if (fallLength < 0) {
        fallLength = Mathf::Min(fallLength + 5 * dt, 0.0f);
    }

    // No lane change during a fall or early in a jump: with a jump of 0.6 s the first 0.25 s are
    // locked. Gliding does not lock it.
    if (fallLength > -0.2f && !falling && jumpTimer <= 0.35f) {
        if (swipeLeft && !blocked) {
            const int from = currentLane;
            // At the outer lane the clamp keeps the lane, yet the timer and the sound restart;
            // only the trace asks for a real change.
            currentLane = Mathf::Clamp(currentLane - 1, -1, 1);
            switchLaneTimer = 0;
            PlaySfx("sfx_changelane", playerNode.get());
            if (currentLane != from && engine::Trace::Enabled())
                engine::Trace::Emit("laneChange", "left", {{"lane", currentLane}, {"tile", TileOf(playerNode->position().z)}});
        }
        // Handled after left, on the lane that left has set: both in one frame cancel out from
        // lane 0, but lead from lane -1 to 0.
        if (swipeRight && !blocked) {
            const int from = currentLane;
            currentLane = Mathf::Clamp(currentLane + 1, -1, 1);
            switchLaneTimer = 0;
            PlaySfx("sfx_changelane", playerNode.get());
            if (currentLane != from && engine::Trace::Enabled())
                engine::Trace::Emit("laneChange", "right", {{"lane", currentLane}, {"tile", TileOf(playerNode->position().z)}});
        }
    }

    const float glideLength = slideDuration * levelGlideMultiplier;
    const float jumpLength = jumpDuration * levelJumpMultiplier;
    // A glide can be renewed once 0.3 s or less of it remain. Clearing jumpTimer lets it break off
    // a jump in the air.
    if (swipeDown && !blocked && slideLeft <= 0.3f) {
        jumpTimer = 0;
        slideTimer = glideLength;
        PlaySfx("sfx_glide", playerNode.get());
        if (engine::Trace::Enabled()) engine::Trace::Emit("glide", "player", {{"lane", currentLane}, {"tile", TileOf(playerNode->position().z)}});
    }
    // Accepts a swipe in the last 0.1 s of the previous jump and up to 0.2 units into a fall, so a
    // slightly early or late jump still counts.
    if (swipeUp && !blocked && jumpTimer <= 0.1f && fallLength > -0.2f) {
        jumpTimer = jumpLength;
        // A shorter remainder keeps counting down hidden under the jump, because gliding requires
        // that no jump is running.
        if (slideLeft > 0.3f) slideTimer = 0;
        PlaySfx("sfx_jump", playerNode.get());
        if (engine::Trace::Enabled()) engine::Trace::Emit("jump", "player", {{"lane", currentLane}, {"tile", TileOf(playerNode->position().z)}});
    }

    float h = 0;
    const bool jumping = jumpTimer > 0;
    const bool gliding = !jumping && slideTimer > 0;
    // Needs last frame's flag, so it comes before the update below. A jump that passes straight
    // into a glide is no landing.
    if (wasInMove && !jumping && !gliding && engine::Trace::Enabled())
        engine::Trace::Emit("land", "player", {{"lane", currentLane}, {"tile", TileOf(playerNode->position().z)}});
    wasInMove = jumping || gliding;
    if (jumping) {
        // The collider's transform stays at height 0, so the jump is expressed by a short shape
        // with a raised centre. The normal shape returns for the last 0.15 s, before the jump
        // ends.
        if (jumpTimer > 0.15f) SetColliderShape(0.8f, Vector3(0, 1.8f, defaultCenter.z));
        else SetColliderShape(defaultHeight, defaultCenter);
        // Turns time left into progress: with a length of 0.6, 0.6 left gives 0 and 0.3 left gives
        // 0.5, the peak of the default curve.
        h = jumpCurve.Evaluate(Mathf::InverseLerp(jumpLength, 0, jumpTimer));
    } else if (gliding) {
        // The low shape holds between 90 % and 4 % of the glide left, for 0.6 s from 0.54 down to
        // 0.024; at both ends the player is hit at full height.
        if (slideTimer > 0.04f * glideLength && slideTimer < 0.9f * glideLength)
            SetColliderShape(1, Vector3(0, 0.6f, defaultCenter.z));
        else SetColliderShape(defaultHeight, defaultCenter);
        h = glideCurve.Evaluate(Mathf::InverseLerp(glideLength, 0, slideTimer));
    } else {
        SetColliderShape(defaultHeight, defaultCenter);
    }

    const float laneX = static_cast<float>(currentLane) * kLaneWidth;
    // Follows the target height smoothly: at 60 frames a second each frame closes 15 / 60, a
    // quarter, of the gap.
    const float newY = Mathf::Lerp(y, h + fallLength, dt * 15);
    // Blends from the current x, not from the old lane's centre, so a swipe in the middle of a
    // change carries on from where the player is.
    const float newX = Mathf::Lerp(x, laneX, switchLaneCurve.Evaluate(Mathf::InverseLerp(0, laneSwitchDuration, switchLaneTimer)));
    playerNode->localPosition = Vector3(newX, newY, z);
    if (playerColliderTransform) playerColliderTransform->localPosition = Vector3(newX, 0, z);

    // Only the follow root moves forward; the player node keeps its own z and is carried along.
    followRoot->SetPosition(followRoot->position() + Vector3::forward() * (dt * runSpeed));

    // The bob phase stands still during jumps and glides. It grows by 0.2 per unit run, one cycle
    // every 5 units, and is wrapped into 0 to 1.
    if (!jumping && !gliding) {
        bobTimer += dt * runSpeed * 0.2f;
        bobTimer -= std::floor(bobTimer);
    }
    const float bx = headBobX.Evaluate(bobTimer);
    const float by = headBobY.Evaluate(bobTimer);

    // The magnitude falls by 1 a second, so the strongest shake of 0.5 lasts half a second.
    if (shakeMagnitute > 0 && !(lm && lm->IsPaused())) {
        shakeMagnitute -= dt;
        const engine::Vector2 r = engine::Random::insideUnitCircle() * shakeMagnitute;
        shakeOffset = Vector3::Lerp(shakeOffset, Vector3(r.x, r.y, 0), 0.5f);
    }

    if (enteredPortal && portalTimer < 2) portalTimer = Mathf::Min(portalTimer + dt, 2.0f);

    // Chases the opposite of the direct lean used below, so the camera first leans with a lane
    // change and then swings back a little as the gap closes.
    tiltOffset = Mathf::Lerp(tiltOffset, (laneX - newX) * -5, dt * 5);

    cameraNode->localPosition = cameraOffset + shakeOffset + Vector3(bx, by, 0);
    // In the portal the camera rolls 22.5 degrees a second; the cap of 2 on portalTimer stops it
    // at 45.
    cameraNode->localRotation = Quaternion::Euler(by * -12, 0, (laneX - newX) * 5 + tiltOffset - portalTimer * 22.5f);

    for (const auto& p : levelParticles)
        if (p) p->transform()->SetRotation(particleLockRotation);
}

// Chooses by tag; contacts with other tags have no effect.
void Player::TriggerEntered(engine::Collider* col) {
    if (!col) return;
    engine::GameObject* go = col->gameObject();
    if (go->CompareTag("Obstacle")) {
        if (!playerNode) return;
        const float d = col->bounds().size().z;
        const float oz = col->transform()->position().z;
        const float pz = playerNode->position().z;
        // Thin obstacles kill at any point, deeper ones only before 60 % of their depth past their
        // origin. With depth 3 at z 30 the limit is 31.8: a contact at 31 kills, one at 32 does
        // not.
        const bool deadly = (d < 0.3f || pz < oz + 0.6f * d) && immortalTimer <= 0;
        if (!deadly) return;
        GameplayManager* gp = GameplayManager::Instance;
        if (gp && gp->IsShieldActive()) {
            gp->SpendShield();
            // The short immortality keeps further contacts with the obstacle just hit from costing
            // another shield or the run.
            immortalTimer = 0.1f;
        } else {
            Die(col);
        }
    } else if (go->CompareTag("EndTrigger")) {
        if (!enteredPortal && engine::Trace::Enabled())
            engine::Trace::Emit("endPortal", go->name, {{"tile", playerNode ? TileOf(playerNode->position().z) : 0}});
        SetAnimatorBool(fadeAnimator, "Active", true);
        // From here on swipes are ignored, the camera rolls, and a call to Die ends the run as
        // gameOver instead of died. The trace above reads the flag first, so only the first
        // contact is logged.
        enteredPortal = true;
        if (LevelManager::Instance) LevelManager::Instance->ReachedEndportal();
    } else if (go->CompareTag("ShakeTrigger")) {
        if (!cameraNode) return;
        const Vector3 trigger = col->transform()->position();
        const Vector3 cam = cameraNode->position();
        // Triggers more than 2 units behind the camera are ignored. Strength fades with distance
        // to nothing at 10: at 5 units it is half of the scaled base, and the sum is capped at
        // 0.5.
        if (trigger.z > cam.z - 2) {
            const float strength = Accessibility::Scaled(0.75f, Accessibility::kShakeScale) *
                                   Mathf::InverseLerp(10, 0, Vector3::Distance(cam, trigger));
            shakeMagnitute = Mathf::Clamp(shakeMagnitute + strength, 0.0f, 0.5f);
        }
    }
}

// Takes null for a fall. The state check limits trace, flash and the change to died to a running
// game, so a repeated call does not flash again; the kill presentation at the end does not depend
// on it.
void Player::Die(engine::Collider* col) {
    if (SpectatorMode()) return;
    GameplayManager* gp = GameplayManager::Instance;
    if (enteredPortal) {
        if (gp) gp->SetState(GameplayState::gameOver);
        SetAnimatorBool(fadeAnimator, "Active", false);
        SetParticlesEmitting(false);
        return;
    }
    if (gp && gp->GetGameplayState() == GameplayState::playing) {
        if (engine::Trace::Enabled()) {
            // What killed the player (a fall has no object) and where.
            const float pz = playerNode ? playerNode->position().z : 0.0f;
            engine::TraceFields at = {{"lane", currentLane}, {"tile", TileOf(pz)}};
            if (col) {
                engine::Transform* parent = col->transform()->parent();
                at.Add("object", col->gameObject()->name);
                if (parent) at.Add("parent", parent->gameObject()->name);
            }
            engine::Trace::Emit("death", col ? col->gameObject()->name : std::string("fall"), at);
        }
        gp->FlashScreen(ScreenEffects::FlashType::redSlow);
        SetNearClip(0.01f);
        SetAnimatorBool(cameraOffsetAnimator, "Dead", true);
        gp->SetState(GameplayState::died);
    }
    SetParticlesEmitting(false);
    if (!playerNode || !followRoot) return;
    // The lane and height are offsets in the follow root's space, where the player node moves.
    const Vector3 local = playerNode->localPosition;
    // Uses the centre of the target lane rather than the current x, so a death in the middle of a
    // lane change is placed in the lane being entered.
    const Vector3 deathPoint = followRoot->TransformPoint(Vector3(static_cast<float>(currentLane) * kLaneWidth, local.y, local.z));
    if (LevelManager::Instance) {
        engine::Transform* origin = rayPoint ? rayPoint.get() : cameraNode.get();
        LevelManager::Instance->PlayerWasKilledByObject(col, origin, deathPoint);
    }
}

// Leaves the rig idle at the start, with particles and the "Playing" bool off. Speed and move
// lengths from Setup are kept, which lets MoveToCheckpoint resume without them being set again.
void Player::Restart() {
    bobTimer = fallLength = 0;
    currentLane = 0;
    jumpTimer = slideTimer = switchLaneTimer = 0;
    // Keeps the ground probes and obstacle hits off for the first 0.2 s of Tick time.
    immortalTimer = 0.2f;
    shakeMagnitute = 0;
    shakeOffset = Vector3::zero();
    SetNearClip(0.6f);
    if (playerCollider) playerCollider->height = 1.8f;
    if (playerNode) playerNode->localPosition = Vector3::zero();
    if (cameraNode) {
        cameraNode->localPosition = cameraOffset;
        cameraNode->localRotation = Quaternion::identity();
    }
    if (followRoot) followRoot->localPosition = startPos;
    if (playerColliderTransform) playerColliderTransform->localPosition = Vector3::zero();
    if (swipes) swipes->ResetSwipes();
    SetAnimatorBool(cameraOffsetAnimator, "Dead", false);
    SetAnimatorBool(cameraOffsetAnimator, "Playing", false);
    SetAnimatorBool(fadeAnimator, "Active", false);
    enteredPortal = false;
    portalTimer = 0;
    SetParticlesEmitting(false);
}

// Restart has to come first: it sends the follow root to the start and stops animation and
// particles, which the lines after it then override.
void Player::MoveToCheckpoint() {
    Restart();
    if (playerNode) playerNode->localPosition = Vector3::zero();
    const float percentage = GameplayManager::Instance ? GameplayManager::Instance->GetCheckpointPercentage() : 0.0f;
    const Level* level = LevelManager::Instance ? LevelManager::Instance->GetLoadedLevel() : nullptr;
    const int length = level ? level->length : 0;
    // The percentage is a fraction of the level, rounded to a whole tile to stay on the beat:
    // 0.333 of 100 tiles is tile 33, z 49.5. Without a level it is tile 0.
    const int tile = Mathf::RoundToInt(percentage * static_cast<float>(length));
    if (followRoot) followRoot->localPosition = Vector3(0, -2, static_cast<float>(tile) * kTileLength);
    SetAnimatorBool(cameraOffsetAnimator, "Playing", true);
    SetParticlesEmitting(true);
}

// Registers the rig references, curves and durations by name; run state such as timers and the
// current lane is left out.
ENGINE_COMPONENT(Player) {
    type.Base<engine::Behaviour>()
        .Field("cameraOffsetAnimator", &Player::cameraOffsetAnimator)
        .Field("swipes", &Player::swipes)
        .Field("followRoot", &Player::followRoot)
        .Field("playerNode", &Player::playerNode)
        .Field("cameraNode", &Player::cameraNode)
        .Field("playerCollider", &Player::playerCollider)
        .Field("switchLaneCurve", &Player::switchLaneCurve)
        .Field("jumpCurve", &Player::jumpCurve)
        .Field("glideCurve", &Player::glideCurve)
        .Field("laneChangeClipCurve", &Player::laneChangeClipCurve)
        .Field("headBobY", &Player::headBobY)
        .Field("headBobX", &Player::headBobX)
        .Field("obstacleMask", &Player::obstacleMask)
        .Field("fadeAnimator", &Player::fadeAnimator)
        .Field("rayPoint", &Player::rayPoint)
        .Field("levelParticles", &Player::levelParticles)
        .Field("laneSwitchDuration", &Player::laneSwitchDuration)
        .Field("jumpDuration", &Player::jumpDuration)
        .Field("slideDuration", &Player::slideDuration)
        .Method("Restart", &Player::Restart);
}
