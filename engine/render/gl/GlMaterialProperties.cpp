/*
 * Turns a material and a renderer's property block into the plain values of one DrawItem: colour,
 * queue, light, fog, bend, texture and sort keys. FrameShading gathers the global shader values,
 * and Shade takes them as an argument instead of looking them up for each draw. Shade first
 * refuses a shader above the allowed level of detail, then builds the colour step by step, and
 * last derives flags such as transparent and cheap from the finished values, so that order has to
 * stay.
 */
#include <algorithm>
#include <cstdint>

#include "engine/render/Camera.h"
#include "engine/render/HueTurn.h"
#include "engine/render/Material.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/Renderer.h"
#include "engine/render/ShaderTable.h"
#include "engine/render/gl/GlRendererParts.h"

namespace engine::gl {

namespace {

// The bend grows with the square of the distance along z: 50 units from the pivot give 0.002 *
// 2500 = 5 units.
constexpr float kDefaultBend = 0.002f;

// Property names built once, so that a frame builds no strings.
const std::string kTint = "_Tint", kInvert = "_Invert", kBeatStrength = "_BeatStrength", kOverride = "_Override",
                  kOpacity = "_Opacity", kRimColor = "_RimColor", kTopColor = "_TopColor", kOffset = "_Offset",
                  kFog = "_Fog";

int SortingLayerRank(const std::string& name) {
    if (name == "Background") return -1;
    if (name == "Foreground") return 1;
    return 0;
}

} // namespace

GlRenderer::WorldShading GlRenderer::FrameShading() {
    WorldShading w;
    w.pivot = Shader::GetGlobalVector("_CurvedWorldPivot");
    // HasGlobal is asked first so that a bend set to 0 stays 0 instead of turning into the
    // default.
    w.bend = Shader::HasGlobal("_CurvedWorldBend") ? Shader::GetGlobalFloat("_CurvedWorldBend") : kDefaultBend;
    w.lod = Shader::globalMaximumLOD;
    return w;
}

bool GlRenderer::Shade(const Renderer& r, const Material& material, DrawItem& item, const WorldShading& world) {
    using detail::Mul;
    const Vector4& globalPivot = world.pivot;
    const float globalBend = world.bend;
    const int lod = world.lod;
    const MaterialPropertyBlock& block = r.propertyBlock();
    const ShaderInfo info = ShaderTable::For(material.shader());
    if (info.lod > lod) return false;
    const std::uint32_t features = ShaderTable::AtLod(info, lod);
    auto has = [&](ShaderInfo::Feature feature) { return (features & feature) != 0; };
    // The renderer's block wins over the material; the fallback stands when neither has the name.
    auto number = [&](const std::string& name, float fallback) {
        float v = fallback;
        if (!block.TryGetFloat(name, v) && material.floats().count(name)) v = material.GetFloat(name);
        return v;
    };
    auto colour = [&](const std::string& name, Color& out) {
        return block.TryGetColor(name, out) || (material.colors().count(name) && (out = material.GetColor(name), true));
    };
    Color color = Color::white();
    // The order of choice is the block's _Color, the material's _Color, the block's _TintColor,
    // the material's _TintColor, then white. A material's _Color therefore beats a _TintColor in
    // the block.
    if (!block.TryGetColor("_Color", color)) {
        if (material.colors().count("_Color")) color = material.GetColor("_Color");
        else if (!block.TryGetColor("_TintColor", color) && material.colors().count("_TintColor"))
            color = material.GetColor("_TintColor");
    }
    // What is the same over the whole draw is worked out here, once.
    Color tint;
    const bool tinted = has(ShaderInfo::tint) && colour(kTint, tint);
    // Where the colour can turn, the tint is the hue it turns to and keeps its brightness.
    const bool turns = tinted && has(ShaderInfo::invert);
    const float turn = turns ? number(kInvert, 0) : 0;
    if (turns) {
        color = TurnHue(color, tint, turn);
        color.a *= tint.a;
    } else if (tinted) {
        color = Mul(color, tint);
    }
    if (has(ShaderInfo::beat)) {
        const float beat = std::max(number(kBeatStrength, 0), 0.0f);
        // At beat 1 a channel of 0.5 becomes 0.5 * 1.3 + 0.06 = 0.71, while 0.8 would reach 1.10
        // and is capped at 1.
        auto up = [&](float c) { return std::min(c * (1 + 0.3f * beat) + 0.06f * beat, 1.0f); };
        color = {up(color.r), up(color.g), up(color.b), color.a};
    }
    if (has(ShaderInfo::blendIn)) color.a *= std::clamp(number(kOverride, 1), 0.0f, 1.0f);
    color.a *= number(kOpacity, 1);
    item.color = color;
    item.rim = Color(0, 0, 0, 0);
    if (has(ShaderInfo::rim)) colour(kRimColor, item.rim);
    item.top = Color(0, 0, 0, 0);
    if (has(ShaderInfo::gradient) && colour(kTopColor, item.top)) {
        // The sky's top turns with its horizon.
        if (turns) item.top = TurnHue(item.top, tint, turn);
        else if (tinted) item.top = Mul(item.top, tint);
        // FeaturesOf takes a top alpha above 0 as the sign to draw the gradient, so this keeps it
        // on whatever alpha the property had.
        if (has(ShaderInfo::invert)) item.top.a = 1;
    }
    // Bands depend on the offset being set at all, not on its value: an offset of 0 still draws
    // them.
    item.hasBands = has(ShaderInfo::bands) && (block.TryGetFloat(kOffset, item.bands) || material.floats().count(kOffset));
    if (item.hasBands) item.bands = number(kOffset, 0);
    item.queue = material.GetRenderQueue();
    item.additive = has(ShaderInfo::additive);
    // This needs the final alpha: an opacity of 0.5 makes even a draw of queue 2000 transparent.
    item.transparent = item.queue >= 2500 || color.a < 0.999f || has(ShaderInfo::transparent);
    item.sky = has(ShaderInfo::sky);
    item.lit = has(ShaderInfo::lit) ? 1 : has(ShaderInfo::vertexLit) ? 2 : 0;
    item.fog = has(ShaderInfo::fog) && (RenderSettings::fog || number(kFog, 0) > 0);
    // The smaller program serves every draw that needs nothing per pixel beyond its picture.
    item.cheap = has(ShaderInfo::cheap) ||
                 (item.lit != 1 && !item.fog && item.rim.a <= 0 && item.top.a <= 0 && !item.hasBands);
    const Vector4 pivot =
        material.vectors().count("_CurvedWorldPivot") ? material.GetVector("_CurvedWorldPivot") : globalPivot;
    const float bend = material.floats().count("_CurvedWorldBend") ? material.GetFloat("_CurvedWorldBend") : globalBend;
    // The pivot's w is a switch on the way in; on the way out w carries the bend strength, and a
    // zero vector means no bend.
    item.bend = pivot.w > 0 && has(ShaderInfo::bend) ? Vector4(pivot.x, pivot.y, pivot.z, bend) : Vector4::zero();
    item.texture = has(ShaderInfo::texture) ? TextureFor(material.GetTexture("_MainTex"), item.texMode) : 0;
    item.layer = SortingLayerRank(r.sortingLayerName);
    item.order = r.sortingOrder;
    return true;
}

} // namespace engine::gl
