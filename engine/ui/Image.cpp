/*
 * Builds the screen quads of an image from its current fields on each call. A sliced sprite goes
 * to BuildSliced and becomes up to nine quads, a partial radial fill becomes a fan of triangles,
 * and the remaining cases give one rectangle. Outside BuildSliced, UVs follow from a point's place
 * in the full rectangle, so a partial fill uncovers the sprite instead of squeezing it.
 */
#include "engine/ui/Image.h"

#include <algorithm>
#include <cmath>

#include "engine/reflect/Registry.h"
#include "engine/ui/RectTransform.h"

namespace engine {

std::shared_ptr<Sprite> Image::activeSprite() const {
    if (overrideSprite) return overrideSprite;
    if (sprite) return sprite;
    if (!spriteName.empty()) return SpriteAtlas::Default().Get(spriteName);
    return nullptr;
}

void Image::BuildQuads(std::vector<UIQuad>& out) {
    RectTransform* rt = rectTransform();
    if (!rt) return;
    Rect r = rt->lastWorldRect();
    auto s = activeSprite();
    Vector2 uv0 = s ? s->uvMin : Vector2(0, 0), uv1 = s ? s->uvMax : Vector2(1, 1);
    std::string tex = s ? s->texture : std::string();
    // std::clamp would let NaN through, so a fill that is not finite becomes 0 and a filled image
    // draws nothing.
    float fill = std::isfinite(fillAmount) ? std::clamp(fillAmount, 0.0f, 1.0f) : 0.0f;
    if (type == Type::Filled && fill <= 0) return;
    // Maps a point of the rectangle to its UV.
    auto uvAt = [&](Vector2 p) {
        float u = r.width > 0 ? (p.x - r.x) / r.width : 0, v = r.height > 0 ? (p.y - r.y) / r.height : 0;
        return Vector2(uv0.x + (uv1.x - uv0.x) * u, uv0.y + (uv1.y - uv0.y) * v);
    };
    auto quad = [&](Vector2 a, Vector2 b, Vector2 c, Vector2 d) {
        UIQuad q;
        q.pos[0] = a; q.pos[1] = b; q.pos[2] = c; q.pos[3] = d;
        for (int i = 0; i < 4; ++i) q.uv[i] = uvAt(q.pos[i]);
        q.color = color;
        q.texture = tex;
        out.push_back(std::move(q));
    };
    // Without a sprite or a border there is nothing to slice, and the image falls through to the
    // plain rectangle.
    if (type == Type::Sliced && s && s->hasBorder()) {
        BuildSliced(r, *s, out);
        return;
    }
    Rect f = r;
    if (type == Type::Filled && fillMethod != FillMethod::Radial360) {
        if (fillMethod == FillMethod::Horizontal) {
            f.width = r.width * fill;
            // Origin 1 keeps the far edge in place: with x = 100, width 200 and fill 0.25, the
            // strip is 50 wide and starts at 250.
            if (fillOrigin == 1) f.x = r.x + r.width - f.width;
        } else {
            f.height = r.height * fill;
            if (fillOrigin == 1) f.y = r.y + r.height - f.height;
        }
    }
    if (type != Type::Filled || fillMethod != FillMethod::Radial360 || fill >= 1) {
        quad(f.min(), {f.x + f.width, f.y}, f.max(), {f.x, f.y + f.height});
        return;
    }
    // Radial: a fan of triangles from the centre, each at most 45 degrees, clockwise from the top.
    Vector2 c = r.center();
    float hw = r.width * 0.5f, hh = r.height * 0.5f;
    // Gives the point where a ray from the centre meets the rectangle. k is the shorter of the
    // distances to the side and to the top or bottom: in a 100x60 rectangle, 0 degrees gives 30
    // and 90 degrees gives 50. 1e30 rules out an edge the ray runs parallel to.
    auto edge = [&](float deg) {
        float a = deg * 3.14159265f / 180.0f;
        float dx = std::sin(a), dy = std::cos(a);
        float k = std::min(std::fabs(dx) > 1e-6f ? hw / std::fabs(dx) : 1e30f, std::fabs(dy) > 1e-6f ? hh / std::fabs(dy) : 1e30f);
        return Vector2(c.x + dx * k, c.y + dy * k);
    };
    float sweep = 360.0f * fill;
    // A fill of 0.3 sweeps 108 degrees in three triangles: 0 to 45, 45 to 90 and 90 to 108.
    for (float a0 = 0; a0 < sweep; a0 += 45.0f) {
        float a1 = std::min(a0 + 45.0f, sweep);
        Vector2 p1 = edge(a1);
        quad(c, edge(a0), p1, p1);
    }
}

void Image::BuildSliced(Rect r, const Sprite& s, std::vector<UIQuad>& out) const {
    RectTransform* rt = rectTransform();
    const float pixelsPerCanvasUnit = rt ? std::fabs(rt->lastWorldScale().x) : 1.0f;
    const float mult = std::isfinite(pixelsPerUnitMultiplier) && pixelsPerUnitMultiplier > 1e-3f ? pixelsPerUnitMultiplier : 1.0f;
    // Borders keep their size while the middle stretches: a border of 20 at 2 pixels per unit,
    // multiplier 1 and scale 1.5 takes 20 * 0.75 = 15 screen pixels.
    const float toScreen = pixelsPerCanvasUnit / (std::max(s.pixelsPerUnit, 1e-3f) * mult);
    float bl = s.border[0] * toScreen, bb = s.border[1] * toScreen, br = s.border[2] * toScreen, bt = s.border[3] * toScreen;
    // Corners larger than the rectangle shrink together, keeping their shape.
    const float kx = bl + br > r.width && bl + br > 0 ? r.width / (bl + br) : 1.0f;
    const float ky = bb + bt > r.height && bb + bt > 0 ? r.height / (bb + bt) : 1.0f;
    // One factor serves both axes: borders of 30 + 30 in a width of 40 give kx = 2/3, and even if
    // the height fits, top and bottom shrink by 2/3 too.
    const float k = std::min(kx, ky);
    bl *= k, br *= k, bb *= k, bt *= k;
    const float xs[4] = {r.x, r.x + bl, r.x + r.width - br, r.x + r.width};
    const float ys[4] = {r.y, r.y + bb, r.y + r.height - bt, r.y + r.height};
    const float tw = s.textureRect.width > 0 ? s.textureRect.width : 1, th = s.textureRect.height > 0 ? s.textureRect.height : 1;
    const float du = s.uvMax.x - s.uvMin.x, dv = s.uvMax.y - s.uvMin.y;
    // Cut from the unshrunk borders, so a shrunk corner still shows its whole artwork: a border of
    // 16 in a sprite 64 wide cuts at a quarter of du.
    const float us[4] = {s.uvMin.x, s.uvMin.x + du * s.border[0] / tw, s.uvMax.x - du * s.border[2] / tw, s.uvMax.x};
    const float vs[4] = {s.uvMin.y, s.uvMin.y + dv * s.border[1] / th, s.uvMax.y - dv * s.border[3] / th, s.uvMax.y};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            // A border of 0, or corners that use up the middle, leaves cells without area.
            if (xs[i + 1] - xs[i] <= 0 || ys[j + 1] - ys[j] <= 0) continue;
            UIQuad q;
            q.pos[0] = {xs[i], ys[j]};
            q.pos[1] = {xs[i + 1], ys[j]};
            q.pos[2] = {xs[i + 1], ys[j + 1]};
            q.pos[3] = {xs[i], ys[j + 1]};
            q.uv[0] = {us[i], vs[j]};
            q.uv[1] = {us[i + 1], vs[j]};
            q.uv[2] = {us[i + 1], vs[j + 1]};
            q.uv[3] = {us[i], vs[j + 1]};
            q.color = color;
            q.texture = s.texture;
            out.push_back(std::move(q));
        }
}

ENGINE_ENUM_NAMED(Image::Type, "Image.Type") {
    type.Value("Simple", Image::Type::Simple).Value("Filled", Image::Type::Filled).Value("Sliced", Image::Type::Sliced);
}
ENGINE_ENUM_NAMED(Image::FillMethod, "Image.FillMethod") {
    type.Value("Horizontal", Image::FillMethod::Horizontal)
        .Value("Vertical", Image::FillMethod::Vertical)
        .Value("Radial360", Image::FillMethod::Radial360);
}
ENGINE_COMPONENT(Image) {
    type.Base<Graphic>()
        .Field("sprite", &Image::sprite)
        .Field("spriteName", &Image::spriteName)
        .Field("imageType", &Image::type) // "type" names the component in scene files
        .Field("fillMethod", &Image::fillMethod)
        .Field("fillOrigin", &Image::fillOrigin)
        .Field("fillAmount", &Image::fillAmount)
        .Field("pixelsPerUnitMultiplier", &Image::pixelsPerUnitMultiplier);
}

} // namespace engine
