/*
 * Small behaviours that drive interface objects, mostly by copying state from one object to
 * another in Update. They work independently of one another and share no state. Their references
 * may be empty, in which case the step that needs them is skipped. The registrations at the end
 * expose their fields, and the methods that can be called by name.
 */
#include "game/presentation/UiEffects.h"

#include "engine/animation/Animator.h"
#include "engine/core/Mathf.h"
#include "engine/reflect/Registry.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "game/frame/GameManager.h"

void AimAtCamera::Start() {
    if (aimTarget) distance = engine::Vector3::Distance(transform()->position(), aimTarget->position());
}

void AimAtCamera::Update() {
    if (!aimTarget) return;
    const engine::Vector3 origin = aimTarget->position();
    // The position is rebuilt from the target each frame, so other moves of this object do not
    // last.
    transform()->SetPosition(origin + aimTarget->forward() * distance);
    const engine::Vector3 dir = (transform()->position() - origin).normalized();
    // At distance 0 the direction has no length and gives no rotation, so the old one is kept.
    if (dir.sqrMagnitude() > 0) transform()->SetRotation(engine::Quaternion::LookRotation(dir));
}

namespace {
void SetAlphaOf(engine::Image* image, float alpha) {
    if (!image) return;
    engine::Color c = image->color;
    c.a = alpha;
    image->color = c;
}
} // namespace

void AnimateAlpha::OnEnable() { SetAlphaOf(image.get(), alpha); }
void AnimateAlpha::Update() { SetAlphaOf(image.get(), alpha); }

// A bad index, an empty target or an empty name counts as 0 calls.
int AnimationEvent::TriggerFunctionCount(int index) {
    if (index < 0 || index >= static_cast<int>(functions.size())) return 0;
    const CallFunction& f = functions[static_cast<std::size_t>(index)];
    engine::GameObject* target = f.target.get();
    if (!target || f.functionName.empty()) return 0;
    // Collected first: a called method may add or remove components.
    std::vector<engine::Ref<engine::Component>> components;
    for (const auto& c : target->components()) components.emplace_back(c.get());
    int called = 0;
    // Each reference is tested again just before its call, since an earlier call may have removed
    // that component. Only a successful Invoke is counted.
    for (const auto& c : components)
        if (c && engine::Registry::HasMethod(c.get(), f.functionName) && engine::Registry::Invoke(c.get(), f.functionName))
            ++called;
    return called;
}

void CopyImageColor::Update() {
    if (!sourceButton || !targetImage) return;
    targetImage->color = sourceButton->IsInteractable() ? sourceButton->colors.normalColor
                                                        : sourceButton->colors.disabledColor;
}

void FadeImage::Start() { SetAlpha(); }

// Takes the image's present colour as the full one that Update fades from. Called in mid-fade, it
// makes the faded alpha the new maximum.
void FadeImage::SetAlpha() {
    image = GetComponent<engine::Image>();
    if (!image) return;
    imageColor = image->color;
    maxAlpha = imageColor.a;
    lastAlpha = imageColor.a;
}

void FadeImage::Update() {
    if (!image || alpha == lastAlpha) return;
    engine::Color c = imageColor;
    // alpha is a share of the image's own alpha: with maxAlpha 0.8 and alpha 0.5 the image gets
    // 0.4.
    c.a = engine::Mathf::Lerp(0, maxAlpha, alpha);
    image->color = c;
    lastAlpha = alpha;
    // A fully faded image is switched off; the next change to an alpha above 0 switches it on
    // again.
    image->SetEnabled(alpha > 0);
}

void DestroyIfPlaying::Awake() {
    // The presence of a GameManager is what counts as playing, so it must exist before this Awake;
    // otherwise the object stays.
    if (GameManager::Instance) engine::Object::Destroy(gameObject());
}

// Starts from a known state, animator on and playing true, so that the first Update with a
// disabled button sees a change and switches it off.
void DisableAnimationWithButton::Start() {
    if (animator) animator->SetEnabled(true);
    playing = true;
}

void DisableAnimationWithButton::Update() {
    if (!button) return;
    const bool interactable = button->IsInteractable();
    // The animator is touched only when the button's state changes, with playing remembering the
    // last one.
    if (interactable && !playing) {
        playing = true;
        if (animator) animator->SetEnabled(true);
    } else if (!interactable && playing) {
        playing = false;
        if (animator) animator->SetEnabled(false);
    }
}

ENGINE_COMPONENT(AimAtCamera) {
    type.Base<engine::Behaviour>().Field("aimTarget", &AimAtCamera::aimTarget).Field("distance", &AimAtCamera::distance);
}
ENGINE_COMPONENT(AnimateAlpha) {
    type.Base<engine::Behaviour>().Field("alpha", &AnimateAlpha::alpha).Field("image", &AnimateAlpha::image);
}
ENGINE_STRUCT_NAMED(AnimationEvent::CallFunction, "AnimationEvent.CallFunction") {
    type.Field("target", &AnimationEvent::CallFunction::target)
        .Field("functionName", &AnimationEvent::CallFunction::functionName);
}
ENGINE_COMPONENT(AnimationEvent) {
    type.Base<engine::Behaviour>()
        .Field("functions", &AnimationEvent::functions)
        .Method("TriggerFunction", &AnimationEvent::TriggerFunction);
}
ENGINE_COMPONENT(CopyImageColor) {
    type.Base<engine::Behaviour>()
        .Field("sourceButton", &CopyImageColor::sourceButton)
        .Field("targetImage", &CopyImageColor::targetImage);
}
ENGINE_COMPONENT(FadeImage) {
    type.Base<engine::Behaviour>()
        .Field("alpha", &FadeImage::alpha)
        .Field("maxAlpha", &FadeImage::maxAlpha)
        .Field("image", &FadeImage::image)
        .Field("imageColor", &FadeImage::imageColor)
        .Field("lastAlpha", &FadeImage::lastAlpha)
        .Method("SetAlpha", &FadeImage::SetAlpha);
}
ENGINE_COMPONENT(DestroyIfPlaying) { type.Base<engine::Behaviour>(); }
ENGINE_COMPONENT(DisableAnimationWithButton) {
    type.Base<engine::Behaviour>()
        .Field("animator", &DisableAnimationWithButton::animator)
        .Field("button", &DisableAnimationWithButton::button)
        .Field("playing", &DisableAnimationWithButton::playing);
}
