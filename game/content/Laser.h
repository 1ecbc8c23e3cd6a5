#pragma once
// Whether one laser beam is lit. The decor's clips drive `active` ("Laser.active"); code only
// reads it and clears it on restart.
#include "engine/scene/Component.h"

class Laser : public engine::Behaviour {
public:
    bool active = false;

};
