#pragma once
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/animation/AnimatorController.h"
#include "engine/reflect/BoundField.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {

class GameObject;
class Transform;
class Renderer;

struct AnimatorStateInfo {
    std::string name;      // the state's name ("" when the animator has no controller)
    std::string layerName;
    float normalizedTime = 0; // whole part = completed loops
    float length = 0;         // seconds of one pass at speed 1
    float speed = 1;          // the state's speed times its multiplier parameter
    bool loop = false;
    // True for "State" or "Layer.State".
    bool IsName(const std::string& n) const { return n == name || n == layerName + "." + name; }
};

enum class AnimatorUpdateMode { Normal = 0, UnscaledTime = 2 };
enum class AnimatorCullingMode { AlwaysAnimate = 0, CullUpdateTransforms = 1, CullCompletely = 2 };

// Runs an AnimatorController on its object. The app calls UpdateAll once per frame after the
// Update step; Update(0) applies the current state's pose at once.
class Animator : public Behaviour {
public:
    std::shared_ptr<AnimatorController> runtimeAnimatorController;
    float speed = 1;
    AnimatorUpdateMode updateMode = AnimatorUpdateMode::Normal;
    AnimatorCullingMode cullingMode = AnimatorCullingMode::AlwaysAnimate; // kept, not used
    // Off: re-enabling the object starts again from the default states and parameter defaults.
    bool keepAnimatorStateOnDisable = false;

    Animator();
    ~Animator() override;

    // True once the object has been active with a controller assigned.
    bool isInitialized() const { return m_initialized && runtimeAnimatorController != nullptr; }

    void SetBool(const std::string& name, bool value);
    bool GetBool(const std::string& name) const;
    void SetFloat(const std::string& name, float value);
    float GetFloat(const std::string& name) const;
    void SetInteger(const std::string& name, int value);
    int GetInteger(const std::string& name) const;
    // A trigger stays set until a transition uses it (or ResetTrigger).
    void SetTrigger(const std::string& name);
    void ResetTrigger(const std::string& name);
    bool HasParameter(const std::string& name) const;

    // Jumps to a state (on `layer`, or the first layer that has it for -1) at a normalized time,
    // ending any transition. Takes effect at the next Update. A negative-infinite time keeps
    // the current time when the state is already playing.
    void Play(const std::string& stateName, int layer = 0, float normalizedTime = 0);
    // Back to the default states at time 0, keeping parameters.
    void StopPlayback();
    // Back to the default states and parameter defaults; bindings are resolved again.
    void Rebind();
    // Sizes the working storage for the assigned controller ahead of time, active or not, so
    // that the first activation and update allocate nothing. Leaves the state as it is.
    void Prepare();
    // Prepare on every animator of `root` and its descendants, active or not.
    static void PrepareAll(GameObject* root);

    using Behaviour::Update;
    void Update(float deltaTime);

    int layerCount() const;
    float GetLayerWeight(int layer) const;
    void SetLayerWeight(int layer, float weight);
    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
    AnimatorStateInfo GetNextAnimatorStateInfo(int layer) const;
    bool IsInTransition(int layer) const;
    bool HasState(int layer, const std::string& stateName) const;

    // Updates every active and enabled animator: normal ones by deltaTime, unscaled ones by
    // unscaledDeltaTime (negative: Time::unscaledDeltaTime).
    static void UpdateAll(float deltaTime, float unscaledDeltaTime = -1);

    void OnEnable() override;
    void OnDisable() override;

private:
    struct Param {
        float f = 0;
        int i = 0;
        bool b = false;
    };
    struct Layer {
        int current = -1;
        // Seconds into the state, scaled by its speed; not wrapped, and double so that a state
        // looping for days still advances by exact frame steps.
        double time = 0;
        int next = -1;
        double nextTime = 0;
        float elapsed = 0, duration = 0;
        float weight = 1;
        bool pendingPlay = false;
    };
    enum class ChannelKind { position, euler, scale, active, materialFloat, materialColor, field };
    struct Channel {
        const AnimationClip::Curve* source = nullptr; // the first curve that drives it
        ChannelKind kind = ChannelKind::position;
        int axis = 0;
        Ref<Transform> transform;
        Ref<Renderer> renderer;
        Ref<Component> component;
        BoundField field;
        std::string property;
        float defaultValue = 0;
        float value = 0;
        std::uint32_t touched = 0;
    };
    struct EulerGroup {
        Ref<Transform> transform;
        int channel[3] = {-1, -1, -1};
    };
    struct PendingEvent {
        const AnimationEvent* event;
        std::shared_ptr<AnimationClip> clip;
    };

    bool EnsureController();
    void Bind();
    int FindParam(const std::string& name, AnimatorControllerParameterType type, bool warn) const;
    void Warn(const std::string& key, const std::string& text) const;
    float StateLength(int layer, int state) const;
    float StateSpeed(int layer, int state) const;
    void StepLayer(int li, float dt);
    bool Passes(const AnimatorStateTransition& t, double prevNt, double nt) const;
    void CollectEvents(int li, int state, double t0, double t1);
    void SampleInto(int li, int state, double time, std::vector<float>& out, std::vector<std::uint32_t>& mark,
                    std::uint32_t stamp);
    void ApplyPose();
    bool AtRest() const;
    bool SameRest() const;
    void NoteRest();
    bool HoldsPose() const;
    void DispatchEvents();
    AnimatorStateInfo Info(int layer, int state, double time) const;

    std::shared_ptr<AnimatorController> m_controller; // the controller the state below belongs to
    std::vector<Param> m_params;
    std::vector<Layer> m_layers;
    std::vector<Channel> m_channels;
    std::vector<std::vector<int>> m_clipChannels; // per clip, per curve: channel or -1
    std::vector<EulerGroup> m_eulerGroups;
    bool m_bound = false;
    std::vector<float> m_a, m_b;
    std::vector<std::uint32_t> m_markA, m_markB;
    std::uint32_t m_stamp = 0;
    std::vector<PendingEvent> m_events;
    // The layers' states and weights when the last pass wrote a pose at rest, and its stamp.
    struct Rest {
        int state = -1;
        float weight = 0;
    };
    std::vector<Rest> m_rest;
    bool m_restValid = false;
    std::uint32_t m_poseStamp = 0;
    bool m_updating = false;
    bool m_initialized = false;
    bool m_wasDisabled = false;
    void List();
    void Unlist();
    std::uint64_t m_seq;   // the order animators were made in, the order a frame updates them
    bool m_listed = false; // in the list of enabled animators
    mutable std::set<std::string> m_warned;
};

} // namespace engine
