#include "game/presentation/Background.h"

#include "engine/reflect/Registry.h"
#include "engine/render/Material.h"
#include "engine/scene/Transform.h"

ENGINE_COMPONENT(Background) {
    type.Base<engine::Behaviour>()
        .Field("tileTintColor", &Background::tileTintColor)
        .Field("sunPosition", &Background::sunPosition)
        .Field("skybox", &Background::skybox)
        .Field("tileMaterial", &Background::tileMaterial)
        .Field("defaultFogColor", &Background::defaultFogColor)
        .Field("backgroundMaterials", &Background::backgroundMaterials);
}
