/*
 * At Awake, builds a centred child that draws nothing but takes raycasts, and sends the pointer
 * events it gets on to the button's own object. Its size is read once from width and height, so a
 * later change to them does not resize it.
 */
#include "game/ui/ButtonHitZone.h"

#include <algorithm>

#include "engine/reflect/Registry.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/RectTransform.h"
#include "game/ui/EmptyButton.h"

void ButtonHitZone::OnValidate() {
    if (auto* own = gameObject()->GetComponent<engine::RectTransform>()) {
        // Only ever grows the fields: on a button 120 wide, a width of 80 becomes 120 and one of
        // 200 stays.
        const engine::Vector2 size = own->rect().size();
        width = std::max(width, size.x);
        height = std::max(height, size.y);
    }
}

void ButtonHitZone::Awake() {
    engine::GameObject* zone = engine::GameObject::Create("Button Hit Zone", gameObject()->scene());
    zone->transform()->SetParent(transform(), false);
    zone->layer = gameObject()->layer;
    auto* rect = zone->AddComponent<engine::RectTransform>();
    zone->transform()->localPosition = engine::Vector3::zero();
    zone->transform()->localScale = engine::Vector3::one();
    // With both anchors on one point, sizeDelta is the zone's full size, whatever the parent's
    // size.
    rect->anchorMin = rect->anchorMax = rect->pivot = {0.5f, 0.5f};
    rect->anchoredPosition = {0, 0};
    rect->sizeDelta = {width, height};
    zone->AddComponent<EmptyButton>();
    auto* trigger = zone->AddComponent<engine::EventTrigger>();
    engine::Ref<engine::GameObject> target = gameObject();
    // Each listener captures its own type by value, so a press, a release and a click each arrive
    // as what they were.
    for (engine::EventTriggerType type :
         {engine::EventTriggerType::PointerDown, engine::EventTriggerType::PointerUp, engine::EventTriggerType::PointerClick})
        trigger->GetOrAdd(type).callback.AddListener([target, type](engine::PointerEventData& data) {
            if (target) engine::ExecuteEvents::Execute(target.get(), type, data);
        });
}

ENGINE_COMPONENT(ButtonHitZone) {
    type.Field("width", &ButtonHitZone::width).Field("height", &ButtonHitZone::height).Method("OnValidate", &ButtonHitZone::OnValidate);
}
