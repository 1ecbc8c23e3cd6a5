/*
 * Writes the alpha field into the image's colour on enable and again on every update, leaving red,
 * green and blue alone; without an image it does nothing.
 */
#include "game/presentation/AnimateAlpha.h"

#include "engine/reflect/Registry.h"
#include "engine/ui/Image.h"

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

ENGINE_COMPONENT(AnimateAlpha) {
    type.Base<engine::Behaviour>().Field("alpha", &AnimateAlpha::alpha).Field("image", &AnimateAlpha::image);
}
