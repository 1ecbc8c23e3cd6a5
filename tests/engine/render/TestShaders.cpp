#include <vector>

#include "engine/render/ShaderTable.h"

namespace {

using engine::ShaderInfo;
using F = ShaderInfo::Feature;

constexpr std::uint32_t kSurface = F::texture | F::tint | F::invert | F::bend;
constexpr std::uint32_t kWorld = kSurface | F::lit | F::fog | F::blendIn | F::rim | F::bands;
constexpr std::uint32_t kWorldCheap = kSurface | F::vertexLit | F::blendIn | F::cheap;

// The render tests' own program table: their cases name these shaders and rely on what each
// one draws (a world shader with rim and fog, its cheap variant, a glare at high only...).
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

[[maybe_unused]] const bool kRegistered = (engine::ShaderTable::Register(kShaders), true);

} // namespace
