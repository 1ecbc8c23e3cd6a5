#pragma once
#include "engine/scene/Object.h"
#include "engine/ui/Text.h"
#include "game/ui/Popup.h"

// Offers to continue a run from the last checkpoint after a death.
class Popup_Checkpoint : public Popup {
public:
    engine::Ref<engine::Text> descLabel, useCheckpointLabel;
    engine::Ref<engine::GameObject> freeButtonRoot;

    void Setup() override;
    void Tick() override;
    void OnClickUseCheckpoint();
    void OnClickClose();

};
