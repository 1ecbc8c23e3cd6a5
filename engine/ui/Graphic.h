#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Vector2.h"
#include "engine/scene/Component.h"

namespace engine {

class Canvas;
class RectTransform;

// One textured quad of UI geometry in screen pixels: corners in the order lower-left,
// lower-right, upper-right, upper-left (a triangle repeats its last corner), with their UVs.
// `texture` names the bitmap the UVs refer to: a sprite atlas texture, the glyph atlas
// ("glyphs", see GlyphAtlas) or empty for a plain coloured quad.
struct UIQuad {
    Vector2 pos[4];
    Vector2 uv[4];
    Color color;
    std::string texture;
};

// Base of everything drawn on a canvas that can receive touches.
class Graphic : public Behaviour {
public:
    Color color = Color::white();
    bool raycastTarget = true;

    RectTransform* rectTransform() const;
    Canvas* canvas() const;
    // Appends this graphic's quads (screen pixels) with its own colour; group alpha is not applied.
    virtual void BuildQuads(std::vector<UIQuad>& out) { (void)out; }
    // Whether a screen point hits this graphic (its rectangle by default).
    virtual bool Raycast(Vector2 screenPoint);
    // The colour tint of a Selectable's transition, multiplied with `color` when drawing.
    Color tint = Color::white();

    // Position in its canvas's draw order and the sorting order it is drawn with, from the last
    // canvas update.
    int drawOrder() const { return m_drawOrder; }
    int sortingOrder() const { return m_sortingOrder; }

protected:
    // Called by the canvas update before drawing or hit-testing; graphics with derived data
    // (text) bring it up to date here.
    virtual void Refresh() {}

private:
    friend class Canvas;
    int m_drawOrder = 0;
    int m_sortingOrder = 0;
};

} // namespace engine
