#pragma once
#include <vector>

#include "engine/core/AnimationCurve.h"
#include "engine/core/Event.h"
#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"
#include "engine/physics/Physics.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {
class Animator;
class ParticleSystem;
class Camera;
class CapsuleCollider;
class Collider;
class Transform;
struct Color;
} // namespace engine

class Swipes;

// The runner: a rig of transforms that runs forward at the music's speed, changes between
// three lanes, jumps, glides, falls into gaps and reports deaths. The level runtime calls Tick
// once per frame while the run is playing; PlayerCollider reports contacts.
class Player : public engine::Behaviour {
public:
    static constexpr float kTileLength = 1.5f;
    static constexpr float kLaneWidth = 1.5f;

    engine::Ref<engine::Animator> cameraOffsetAnimator; // bools "Playing", "Dead"
    engine::Ref<Swipes> swipes;
    engine::Ref<engine::Transform> followRoot;
    engine::Ref<engine::Transform> playerNode;
    engine::Ref<engine::Transform> cameraNode;
    engine::Ref<engine::CapsuleCollider> playerCollider;
    engine::AnimationCurve switchLaneCurve = engine::AnimationCurve::EaseInOut(0, 0, 1, 1);
    engine::AnimationCurve jumpCurve = {{0, 0, 4, 4}, {0.5f, 1, 0, 0}, {1, 0, -4, -4}};
    engine::AnimationCurve glideCurve = engine::AnimationCurve::Constant(0, 1, 0);
    engine::AnimationCurve laneChangeClipCurve = engine::AnimationCurve::Constant(0, 1, 0.6f);
    engine::AnimationCurve headBobY;
    engine::AnimationCurve headBobX;
    int obstacleMask = 1 << 8; // what the ground probes hit
    engine::Ref<engine::Animator> fadeAnimator; // bool "Active"
    engine::Ref<engine::Transform> rayPoint;
    std::vector<engine::Ref<engine::ParticleSystem>> levelParticles; // emit only while running

    float laneSwitchDuration = 0.5f;
    float jumpDuration = 0.6f;
    float slideDuration = 0.6f;
    int currentLane = 0;
    float jumpTimer = 0;
    float slideTimer = 0;
    float switchLaneTimer = 0;
    float tiltOffset = 0;
    float defaultHeight = 1.8f;
    engine::Vector3 defaultCenter{0, 0.9f, 0};
    engine::Vector3 startPos;
    float bobTimer = 0;
    engine::Vector3 cameraOffset;
    engine::Ref<engine::Camera> playerCamera;
    engine::Ref<engine::Transform> playerColliderTransform;
    engine::RaycastHit raycastHits[1];
    engine::Ray ray;
    float fallLength = 0;
    float runSpeed = 0;
    float inputBlockTimer = 0;
    float immortalTimer = 0;
    float levelGlideMultiplier = 1;
    float levelJumpMultiplier = 1;
    float portalTimer = 0;
    float shakeMagnitute = 0;
    engine::Vector3 shakeOffset;
    bool enteredPortal = false;
    // Jumping or gliding last frame: the frame it ends is a landing in the trace.
    bool wasInMove = false;
    engine::Quaternion particleLockRotation;

    void OnDestroy() override;

    void Init();
    void Setup(float speed);
    void Tick();
    void TriggerEntered(engine::Collider* col);
    void Die(engine::Collider* col);
    void Restart();
    void MoveToCheckpoint();
    bool IsDirectionClear(const engine::Vector3& direction, float distance, const engine::Color& color);


private:
    void SetColliderShape(float height, const engine::Vector3& center);
    void SetNearClip(float distance);
    static void SetAnimatorBool(const engine::Ref<engine::Animator>& a, const char* name, bool value);
    static bool SpectatorMode();
    void SetParticlesEmitting(bool on);

    bool m_subscribed = false;
    engine::Event<>::Token m_checkpointToken = 0;
};
