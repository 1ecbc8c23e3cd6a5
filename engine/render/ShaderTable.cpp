#include "engine/render/ShaderTable.h"

#include <algorithm>

#include "engine/render/Material.h"

namespace engine {

namespace {

using F = ShaderInfo::Feature;

constexpr std::uint32_t kSurface = F::texture | F::tint | F::invert | F::bend;
constexpr std::uint32_t kWorld = kSurface | F::lit | F::fog | F::blendIn | F::rim | F::bands;
constexpr std::uint32_t kWorldCheap = kSurface | F::vertexLit | F::blendIn | F::cheap;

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
    {"Vorlen/Glare", F::texture | F::tint | F::transparent | F::additive, ShaderTable::kLodHigh},
    {"Vorlen/Hexagon", F::texture | F::tint | F::transparent},
    {"Vorlen/Particle", F::texture | F::tint | F::transparent | F::additive},
    {"Vorlen/LaserTransparent", F::texture | F::tint | F::bands | F::bend | F::fog | F::transparent},
};

struct Named {
    F feature;
    const char* property;
};
const Named kProperties[] = {
    {F::texture, "_MainTex"},   {F::tint, "_Tint"},           {F::invert, "_Invert"},
    {F::beat, "_BeatStrength"}, {F::blendIn, "_Override"},    {F::rim, "_RimColor"},
    {F::bands, "_Offset"},      {F::gradient, "_TopColor"}, {F::fog, "_Fog"},
    {F::bend, "_CurvedWorldPivot"}, {F::bend, "_CurvedWorldBend"},
};

bool Contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

} // namespace

const std::vector<ShaderInfo>& ShaderTable::All() { return kShaders; }

const ShaderInfo& ShaderTable::Default() { return kShaders.front(); }

const ShaderInfo* ShaderTable::Find(std::string_view shader) {
    for (const ShaderInfo& s : kShaders)
        if (s.name == shader) return &s;
    return nullptr;
}

ShaderInfo ShaderTable::For(std::string_view shader) {
    if (const ShaderInfo* s = Find(shader)) return *s;
    ShaderInfo guess{shader, kSurface | F::fog};
    if (Contains(shader, "Skybox")) guess.features = F::texture | F::tint | F::invert | F::sky;
    else if (Contains(shader, "Particle")) guess.features = F::texture | F::tint | F::transparent;
    else if (!Contains(shader, "Unlit") && !Contains(shader, "UI"))
        guess.features |= F::lit;
    if (Contains(shader, "Transparent")) guess.features |= F::transparent;
    return guess;
}

std::vector<std::string> ShaderTable::PropertiesRead(const ShaderInfo& shader) {
    std::vector<std::string> names = {"_Color", "_TintColor", "_Opacity"};
    for (const Named& n : kProperties)
        if (shader.Has(n.feature)) names.emplace_back(n.property);
    return names;
}

bool ShaderTable::Reads(std::string_view shader, std::string_view property) {
    const std::vector<std::string> names = PropertiesRead(For(shader));
    return std::find(names.begin(), names.end(), property) != names.end();
}

bool ShaderTable::AnyReads(std::string_view property) {
    return std::any_of(kShaders.begin(), kShaders.end(), [&](const ShaderInfo& s) { return Reads(s.name, property); });
}

std::vector<std::string> ShaderTable::UnreadProperties(const Material& material) {
    std::vector<std::string> unread;
    const ShaderInfo* shader = Find(material.shader());
    auto check = [&](const std::string& property) {
        if (!shader || !Reads(shader->name, property)) unread.push_back(property + " (" + material.shader() + ")");
    };
    for (const auto& [k, v] : material.floats()) check(k);
    for (const auto& [k, v] : material.colors()) check(k);
    for (const auto& [k, v] : material.vectors()) check(k);
    for (const auto& [k, v] : material.textures()) check(k);
    return unread;
}

std::uint32_t ShaderTable::AtLod(const ShaderInfo& shader, int lod) {
    std::uint32_t f = shader.features;
    if (lod < kLodMedium) {
        if (f & F::lit) f = (f & ~static_cast<std::uint32_t>(F::lit)) | F::vertexLit;
        f |= F::cheap;
    }
    if (f & F::cheap) f &= ~static_cast<std::uint32_t>(F::fog | F::rim | F::bands | F::gradient);
    return f;
}

} // namespace engine
