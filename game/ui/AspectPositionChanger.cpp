#include "game/ui/AspectPositionChanger.h"

#include "engine/input/Screen.h"
#include "engine/reflect/Registry.h"
#include "engine/scene/GameObject.h"

void AspectPositionChanger::Awake() {
    rect = gameObject()->GetComponent<engine::RectTransform>();
    if (!rect) return;
    rect->anchoredPosition = (engine::Screen::width / engine::Screen::height) < 2 ? lowAspectPos : wideAspectPos;
}

ENGINE_COMPONENT(AspectPositionChanger) {
    type.Field("lowAspectPos", &AspectPositionChanger::lowAspectPos).Field("wideAspectPos", &AspectPositionChanger::wideAspectPos);
}
