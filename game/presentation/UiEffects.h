#pragma once
#include <string>
#include <vector>

#include "engine/core/Color.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {
class Animator;
class Button;
class Image;
class Transform;
} // namespace engine

// Stays centred in front of a camera at the distance it started at, facing the way it looks.
class AimAtCamera : public engine::Behaviour {
public:
    engine::Ref<engine::Transform> aimTarget;
    float distance = 0; // set at start

    void Start() override;
    void Update() override;
    const char* TypeName() const override { return "AimAtCamera"; }
};

// Copies an animated alpha into an image's colour.
class AnimateAlpha : public engine::Behaviour {
public:
    float alpha = 1;
    engine::Ref<engine::Image> image;

    void OnEnable() override;
    void Update() override;
    const char* TypeName() const override { return "AnimateAlpha"; }
};

// Lets an animation event call a method by name on every component of a target object.
class AnimationEvent : public engine::Behaviour {
public:
    struct CallFunction {
        engine::Ref<engine::GameObject> target;
        std::string functionName;
    };
    std::vector<CallFunction> functions;

    void TriggerFunction(int index) { TriggerFunctionCount(index); }
    // Returns how many components ran the method.
    int TriggerFunctionCount(int index);
    const char* TypeName() const override { return "AnimationEvent"; }
};

// Colours an image like a button: normal while it is interactable, disabled otherwise.
class CopyImageColor : public engine::Behaviour {
public:
    engine::Ref<engine::Button> sourceButton;
    engine::Ref<engine::Image> targetImage;

    void Update() override;
    const char* TypeName() const override { return "CopyImageColor"; }
};

// Fades its own image by an animated alpha, touching the image only when the alpha changes.
class FadeImage : public engine::Behaviour {
public:
    float alpha = 1;
    float maxAlpha = 1;
    engine::Ref<engine::Image> image;
    engine::Color imageColor = engine::Color::white();
    float lastAlpha = 1;

    void Start() override;
    void Update() override;
    void SetAlpha();
    const char* TypeName() const override { return "FadeImage"; }
};

// Marks objects that exist only for editing: the running game removes them.
class DestroyIfPlaying : public engine::Behaviour {
public:
    void Awake() override;
    const char* TypeName() const override { return "DestroyIfPlaying"; }
};

// Runs an animator only while a button is interactable.
class DisableAnimationWithButton : public engine::Behaviour {
public:
    engine::Ref<engine::Animator> animator;
    engine::Ref<engine::Button> button;
    bool playing = false;

    void Start() override;
    void Update() override;
    const char* TypeName() const override { return "DisableAnimationWithButton"; }
};
