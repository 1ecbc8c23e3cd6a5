#include "game/presentation/GameShaders.h"

#include <vector>

#include "engine/render/ShaderTable.h"

namespace {

using engine::ShaderInfo;
using F = ShaderInfo::Feature;

constexpr std::uint32_t kSurface = F::texture | F::tint | F::invert | F::bend;
constexpr std::uint32_t kWorld = kSurface | F::lit | F::fog | F::blendIn | F::rim | F::bands;
constexpr std::uint32_t kWorldCheap = kSurface | F::vertexLit | F::blendIn | F::cheap;

// The first is what a material that names no shader draws with.
const std::vector<ShaderInfo> kShaders = {
    {"Vorlen/Standard", kWorld},
    {"Vorlen/Unlit", kSurface | F::fog},
    {"Vorlen/Transparent", kSurface | F::fog | F::bands | F::transparent},
    {"Vorlen/WorldShader", kWorld},
    {"Vorlen/WorldShader_Cheap", kWorldCheap},
    {"Vorlen/WorldShaderBeat", kWorld | F::beat},
    {"Vorlen/WorldShaderBeat_Cheap", kWorldCheap | F::beat},
    {"Vorlen/Skybox", F::texture | F::tint | F::invert | F::gradient | F::sky},
    {"Vorlen/Skybox_Cheap", F::tint | F::invert | F::sky | F::cheap},
    {"Vorlen/Glare", F::texture | F::tint | F::transparent | F::additive, engine::ShaderTable::kLodHigh},
    {"Vorlen/Hexagon", F::texture | F::tint | F::transparent},
    {"Vorlen/Particle", F::texture | F::tint | F::transparent | F::additive},
    {"Vorlen/LaserTransparent", F::texture | F::tint | F::bands | F::bend | F::fog | F::transparent},
};

// Registered before main, as the components are, so that every program built on the game
// (the app, its tools, tests and benchmarks) draws with the game's shaders.
[[maybe_unused]] const bool kRegistered = (engine::ShaderTable::Register(kShaders), true);

} // namespace

bool GameShaders::Exists(std::string_view name) {
    for (const ShaderInfo& s : kShaders)
        if (s.name == name) return true;
    return false;
}

std::string GameShaders::CheapVariant(const std::string& shader) {
    std::string cheap = shader + "_Cheap";
    return Exists(cheap) ? cheap : std::string();
}
