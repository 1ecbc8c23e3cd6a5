/*
 * Scales the image's own opacity by the animated `alpha`. SetAlpha takes the image and its current
 * colour as the base, and Update builds each new colour from that base, so repeated fades do not
 * add up.
 */
#include "game/presentation/FadeImage.h"

#include "engine/core/Mathf.h"
#include "engine/reflect/Registry.h"
#include "engine/ui/Image.h"

void FadeImage::Start() { SetAlpha(); }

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
    // With a maxAlpha of 0.8, an `alpha` of 0.5 gives 0.4.
    c.a = engine::Mathf::Lerp(0, maxAlpha, alpha);
    image->color = c;
    lastAlpha = alpha;
    // At zero the image is disabled outright, and enabled again once `alpha` rises.
    image->SetEnabled(alpha > 0);
}

ENGINE_COMPONENT(FadeImage) {
    type.Base<engine::Behaviour>()
        .Field("alpha", &FadeImage::alpha)
        .Field("maxAlpha", &FadeImage::maxAlpha)
        .Field("image", &FadeImage::image)
        .Field("imageColor", &FadeImage::imageColor)
        .Runtime("lastAlpha", &FadeImage::lastAlpha)
        .Method("SetAlpha", &FadeImage::SetAlpha);
}
