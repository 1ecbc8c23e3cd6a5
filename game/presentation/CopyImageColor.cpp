/*
 * Every Update writes the button's normalColor or disabledColor to the image, so a colour set
 * there by other code lasts only until the next one; with either reference unset nothing happens.
 */
#include "game/presentation/CopyImageColor.h"

#include "engine/reflect/Registry.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"

void CopyImageColor::Update() {
    if (!sourceButton || !targetImage) return;
    targetImage->color = sourceButton->IsInteractable() ? sourceButton->colors.normalColor
                                                        : sourceButton->colors.disabledColor;
}

ENGINE_COMPONENT(CopyImageColor) {
    type.Base<engine::Behaviour>()
        .Field("sourceButton", &CopyImageColor::sourceButton)
        .Field("targetImage", &CopyImageColor::targetImage);
}
