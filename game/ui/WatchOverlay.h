#pragma once
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/ui/Image.h"

// Over a replay being watched: a thin bar of how far through the run it is and a small
// "replay" label; nothing while no replay is watched.
class WatchOverlay : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> content;
    engine::Ref<engine::Image> progressFill; // a filled image, 0..1

    void Start() override;
    void LateUpdate() override;

};
