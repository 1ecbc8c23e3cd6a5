#pragma once
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/ui/Text.h"

// The options popup's way to the audio offset: shows the offset and opens its popup, with the
// options coming back when it closes.
class AudioOffsetButton : public engine::Behaviour {
public:
    engine::Ref<engine::Text> label;

    void Update() override;
    void OnClick();


private:
    int m_shown = -100000; // the offset the label shows
};
