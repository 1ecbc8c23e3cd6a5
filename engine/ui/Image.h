#pragma once
#include <memory>
#include <string>

#include "engine/ui/Graphic.h"
#include "engine/ui/Sprite.h"

namespace engine {

// A sprite (or a plain colour) filling its rectangle. The sprite drawn is overrideSprite if
// set, else sprite (a resource path in scene files), else the atlas sprite named spriteName.
// A Filled image shows fillAmount (0..1) of itself: Horizontal from the left (fillOrigin 0) or
// right (1), Vertical from the bottom (0) or top (1), Radial360 clockwise from the top. A Sliced
// image keeps its sprite's borders at their size (border pixels / the sprite's pixels per unit /
// pixelsPerUnitMultiplier canvas units) and stretches the middle; the corners shrink together
// when the rectangle is smaller than two of them.
// In scene files `type` is written "imageType" ("type" names the component).
class Image : public Graphic {
public:
    enum class Type { Simple, Filled, Sliced };
    enum class FillMethod { Horizontal, Vertical, Radial360 };

    std::shared_ptr<Sprite> sprite;
    std::shared_ptr<Sprite> overrideSprite;
    std::string spriteName;
    Type type = Type::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    int fillOrigin = 0;
    float fillAmount = 1;
    float pixelsPerUnitMultiplier = 1;

    std::shared_ptr<Sprite> activeSprite() const;
    void BuildQuads(std::vector<UIQuad>& out) override;

private:
    void BuildSliced(Rect r, const Sprite& s, std::vector<UIQuad>& out) const;
};

} // namespace engine
