/*
 * Finds a graphic's rectangle and canvas through its object's RectTransform and hit-tests against
 * that rectangle.
 */
#include "engine/ui/Graphic.h"

#include "engine/reflect/Registry.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace engine {

RectTransform* Graphic::rectTransform() const { return RectTransform::Of(gameObject()); }

Canvas* Graphic::canvas() const {
    RectTransform* rt = rectTransform();
    return rt ? rt->canvas() : nullptr;
}

// Without a RectTransform the graphic cannot be hit. Derived graphics may override this for a
// shape other than the rectangle.
bool Graphic::Raycast(Vector2 screenPoint) {
    RectTransform* rt = rectTransform();
    return rt && rt->lastWorldRect().Contains(screenPoint);
}

ENGINE_COMPONENT(Graphic) {
    type.Base<Behaviour>().Field("color", &Graphic::color).Field("raycastTarget", &Graphic::raycastTarget);
}

} // namespace engine
