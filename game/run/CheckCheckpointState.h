#pragma once
#include "engine/scene/Component.h"

// Bound in the death presentation: asks the run whether to offer the checkpoint popup.
class CheckCheckpointState : public engine::Behaviour {
public:
    void CheckState();

};
