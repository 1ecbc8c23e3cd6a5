#include "game/ui/AspectPositionChanger.h"

#include "engine/input/Screen.h"
#include "engine/reflect/Registry.h"
#include "engine/scene/GameObject.h"

void AspectPositionChanger::Awake() {
    rect = gameObject()->GetComponent<engine::RectTransform>();
    if (!rect) return;
    // A screen not sized yet counts as a narrow one rather than dividing by zero.
    const int h = engine::Screen::height;
    rect->anchoredPosition = h > 0 && engine::Screen::width / h >= 2 ? wideAspectPos : lowAspectPos;
}

ENGINE_COMPONENT(AspectPositionChanger) {
    type.Field("lowAspectPos", &AspectPositionChanger::lowAspectPos).Field("wideAspectPos", &AspectPositionChanger::wideAspectPos);
}
