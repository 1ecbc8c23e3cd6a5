#include "engine/render/HueTurn.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Below this a colour's distance from its grey has no direction worth following.
constexpr float kNoHue = 1e-4f;

float Length(float r, float g, float b) { return std::sqrt(r * r + g * g + b * b); }

} // namespace

float Luma(Color c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

Color TurnHue(Color c, Color hue, float amount) {
    amount = std::clamp(amount, 0.0f, 1.0f);
    if (amount <= 0) return c;
    const float lh = Luma(hue);
    const float hr = hue.r - lh, hg = hue.g - lh, hb = hue.b - lh;
    const float hn = Length(hr, hg, hb);
    if (hn < kNoHue) return c;
    const float lc = std::clamp(Luma(c), 0.0f, 1.0f);
    float k = Length(c.r - lc, c.g - lc, c.b - lc) / hn;
    // Outside 0..1 the colour gives up strength, never brightness.
    for (float d : {hr, hg, hb}) {
        if (lc + k * d > 1) k = (1 - lc) / d;
        if (lc + k * d < 0) k = lc / -d;
    }
    const Color turned(lc + k * hr, lc + k * hg, lc + k * hb, c.a);
    return Color::Lerp(c, turned, amount);
}

} // namespace engine
