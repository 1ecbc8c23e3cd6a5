/*
 * Destroys the component, not its game object, as soon as it starts; the offsets stay registered
 * as fields but nothing here reads them.
 */
#include "game/ui/OffsetOrientationiPhoneX.h"

#include "engine/reflect/Registry.h"

void OffsetOrientationiPhoneX::Start() { engine::Object::Destroy(this); }

ENGINE_COMPONENT(OffsetOrientationiPhoneX) {
    type.Field("offsetLandscapeRight", &OffsetOrientationiPhoneX::offsetLandscapeRight)
        .Field("offsetLandscapeLeft", &OffsetOrientationiPhoneX::offsetLandscapeLeft)
        .Field("offsetRect", &OffsetOrientationiPhoneX::offsetRect)
        .Field("updateInterval", &OffsetOrientationiPhoneX::updateInterval);
}
