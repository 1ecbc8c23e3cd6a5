#include "game/presentation/GameShaders.h"

#include <array>

namespace {
constexpr std::array<std::string_view, 13> kShaders = {
    "Vorlen/Standard",       "Vorlen/Unlit",         "Vorlen/Transparent",   "Vorlen/WorldShader",
    "Vorlen/WorldShader_Cheap", "Vorlen/WorldShaderBeat", "Vorlen/WorldShaderBeat_Cheap", "Vorlen/Skybox",
    "Vorlen/Skybox_Cheap",   "Vorlen/Glare",         "Vorlen/Hexagon",       "Vorlen/Particle",
    "Vorlen/LaserTransparent",
};
} // namespace

bool GameShaders::Exists(std::string_view name) {
    for (std::string_view s : kShaders)
        if (s == name) return true;
    return false;
}

std::string GameShaders::CheapVariant(const std::string& shader) {
    std::string cheap = shader + "_Cheap";
    return Exists(cheap) ? cheap : std::string();
}
