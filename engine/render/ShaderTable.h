#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Material;

// The one table of the shaders the renderer draws and the properties each reads; the program
// registers its own. A material may set only what its shader reads (a test holds every shipped
// material and every property the game writes to that); the renderer draws each feature below
// exactly as listed here.
//
// Every shader reads "_Color" (else "_TintColor") and "_Opacity". The features add:
//   texture   "_MainTex", multiplied in
//   tint      "_Tint", multiplied in; with invert, the hue the colour turns to
//   invert    "_Invert" 0..1, how far the colour has turned to the tint's hue, its brightness
//             kept (TurnHue): the colour switches recolour a world without paling it
//   beat      "_BeatStrength" 0..2, the colour brightened on the beat
//   blendIn   "_Override" 0..1, the opacity (decor that blends in while running)
//   rim       "_RimColor", drawn along the edges of each face (tile outlines)
//   bands     "_Offset", light bands sliding across the surface as it changes
//   gradient  "_TopColor", the colour overhead (sky), "_Color" at the horizon
//   fog       "_Fog" above 0 fogs the material even while the global fog is off
//   bend      "_CurvedWorldPivot", "_CurvedWorldBend": the curved world (also global values)
// and the drawing modes: lit (light per pixel), vertexLit (light per vertex: the cheap path),
// transparent (blended, back to front), additive (added onto what lies behind), cheap (no
// per-pixel light, fog, rim, bands or gradient, whatever else the flags say).
//
// Shader::globalMaximumLOD (set from the quality setting) takes detail away: shaders whose
// `lod` is above it (the glare, high only) are not drawn and particles thin out below kLodHigh;
// below kLodMedium every shader draws its cheap path (no per-pixel light, fog, rim, bands or
// sky gradient).
struct ShaderInfo {
    enum Feature : std::uint32_t {
        texture = 1u << 0,
        tint = 1u << 1,
        invert = 1u << 2,
        beat = 1u << 3,
        blendIn = 1u << 4,
        rim = 1u << 5,
        bands = 1u << 6,
        gradient = 1u << 7,
        fog = 1u << 8,
        bend = 1u << 9,
        lit = 1u << 10,
        vertexLit = 1u << 11,
        transparent = 1u << 12,
        additive = 1u << 13,
        cheap = 1u << 14,
        sky = 1u << 15,
    };
    std::string_view name;
    std::uint32_t features = 0;
    int lod = 100; // drawn while Shader::globalMaximumLOD is at least this

    bool Has(Feature f) const { return (features & f) != 0; }
};

class ShaderTable {
public:
    static constexpr int kLodHigh = 300;
    static constexpr int kLodMedium = 200;
    static constexpr int kLodLow = 100;

    // The program's shaders in place of the engine's few general ones ("Standard", "Unlit",
    // "Transparent", "Particle", "Skybox"); the names must outlive the table (literals). An
    // empty list changes nothing.
    static void Register(std::vector<ShaderInfo> shaders);
    static const std::vector<ShaderInfo>& All();
    // The first of the table: what a material names no shader of draws with.
    static const ShaderInfo& Default();
    // The named shader; null when the table has no such shader.
    static const ShaderInfo* Find(std::string_view shader);
    // The named shader, else one guessed from its name ("Unlit", "UI", "Transparent",
    // "Particle", "Skybox" in it), so that a test's or a tool's ad-hoc shader still draws. Whether
    // a shader is lit is its entry's `lit` or `vertexLit`, never a guess from a listed name.
    static ShaderInfo For(std::string_view shader);
    // The properties a shader reads, in the order of the comment above.
    static std::vector<std::string> PropertiesRead(const ShaderInfo& shader);
    static bool Reads(std::string_view shader, std::string_view property);
    // Whether any shader of the table reads the property.
    static bool AnyReads(std::string_view property);
    // The properties a material sets that its shader does not read (all of them when the
    // table has no such shader), each as "<property> (<shader>)".
    static std::vector<std::string> UnreadProperties(const Material& material);
    // The features left at a shader LOD (Shader::globalMaximumLOD).
    static std::uint32_t AtLod(const ShaderInfo& shader, int lod);
};

} // namespace engine
