/*
 * Holds the list of shaders with their feature bits and answers what each one reads and draws.
 * Lookups by name go through Find, which knows listed shaders only, or through For, which falls
 * back to a guess from the name. Feature bits are turned into property names by one table, which
 * the read checks share.
 */
#include "engine/render/ShaderTable.h"

#include <algorithm>
#include <utility>

#include "engine/render/Material.h"

namespace engine {

namespace {

using F = ShaderInfo::Feature;

constexpr std::uint32_t kSurface = F::texture | F::tint | F::invert | F::bend;
constexpr std::uint32_t kWorld = kSurface | F::lit | F::fog | F::blendIn | F::rim | F::bands;

// What a program that registers no shaders of its own draws with.
const std::vector<ShaderInfo> kEngineShaders = {
    {"Standard", kWorld},
    {"Unlit", kSurface | F::fog},
    {"Transparent", kSurface | F::fog | F::bands | F::transparent},
    {"Particle", F::texture | F::tint | F::transparent | F::additive},
    {"Skybox", F::texture | F::tint | F::invert | F::gradient | F::sky},
};

// A function's static, so that a program may register from a static initialiser.
std::vector<ShaderInfo>& Table() {
    static std::vector<ShaderInfo> table = kEngineShaders;
    return table;
}

struct Named {
    F feature;
    const char* property;
};
// A feature may have several rows: bend yields two names. Drawing modes such as lit or transparent
// have no row, as they add no property.
const Named kProperties[] = {
    {F::texture, "_MainTex"},   {F::tint, "_Tint"},           {F::invert, "_Invert"},
    {F::beat, "_BeatStrength"}, {F::blendIn, "_Override"},    {F::rim, "_RimColor"},
    {F::bands, "_Offset"},      {F::gradient, "_TopColor"}, {F::fog, "_Fog"},
    {F::bend, "_CurvedWorldPivot"}, {F::bend, "_CurvedWorldBend"},
};

bool Contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

} // namespace

void ShaderTable::Register(std::vector<ShaderInfo> shaders) {
    // Ignoring an empty list keeps the table non-empty, which Default needs for front(). A
    // replacement invalidates pointers and references obtained earlier from Find, All or Default.
    if (!shaders.empty()) Table() = std::move(shaders);
}

const std::vector<ShaderInfo>& ShaderTable::All() { return Table(); }

const ShaderInfo& ShaderTable::Default() { return Table().front(); }

const ShaderInfo* ShaderTable::Find(std::string_view shader) {
    for (const ShaderInfo& s : Table())
        if (s.name == shader) return &s;
    return nullptr;
}

ShaderInfo ShaderTable::For(std::string_view shader) {
    if (const ShaderInfo* s = Find(shader)) return *s;
    // The guess keeps a view of the caller's string, so the result must not outlive it. For
    // example, an unlisted "UI/Transparent" gets the surface features, fog and transparent but not
    // lit, while "Rock" gets lit.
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
    // Going through For means an unlisted shader is judged by its guessed features.
    const std::vector<std::string> names = PropertiesRead(For(shader));
    return std::find(names.begin(), names.end(), property) != names.end();
}

bool ShaderTable::AnyReads(std::string_view property) {
    const std::vector<ShaderInfo>& table = Table();
    return std::any_of(table.begin(), table.end(), [&](const ShaderInfo& s) { return Reads(s.name, property); });
}

std::vector<std::string> ShaderTable::UnreadProperties(const Material& material) {
    std::vector<std::string> unread;
    const ShaderInfo* shader = Find(material.shader());
    auto check = [&](const std::string& property) {
        // The null test comes first because Reads would accept properties of an unlisted shader by
        // guessing; here all of them must be reported.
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
    // At lod 150 "Standard" trades lit for vertexLit and gains cheap, then loses fog and bands
    // below, keeping texture, tint, invert, bend and blendIn. An unlit shader gains no vertexLit.
    if (lod < kLodMedium) {
        if (f & F::lit) f = (f & ~static_cast<std::uint32_t>(F::lit)) | F::vertexLit;
        f |= F::cheap;
    }
    // Tested on the flag, not the lod, so a shader registered as cheap loses these at every level.
    if (f & F::cheap) f &= ~static_cast<std::uint32_t>(F::fog | F::rim | F::bands | F::gradient);
    return f;
}

} // namespace engine
