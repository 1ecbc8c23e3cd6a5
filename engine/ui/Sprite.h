#pragma once
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Vector2.h"
#include "engine/ui/RectTransform.h"

namespace engine {

// A picture: a rectangle of a texture. `texture` is the resource path of the bitmap,
// `textureRect` the rectangle in its pixels (origin bottom-left), uvMin/uvMax the same in 0..1.
struct Sprite {
    std::string name;
    std::string texture;
    Rect textureRect;
    Vector2 uvMin{0, 0};
    Vector2 uvMax{1, 1};
    // Nine-slice borders in texture pixels: left, bottom, right, top. Zero for a plain picture.
    float border[4] = {0, 0, 0, 0};
    // Texture pixels per canvas unit, which sets how large the borders of a sliced image are.
    float pixelsPerUnit = 1;
    bool hasBorder() const { return border[0] > 0 || border[1] > 0 || border[2] > 0 || border[3] > 0; }
    float aspect() const { return textureRect.height > 0 ? textureRect.width / textureRect.height : 1.0f; }
};

// Named sprites cut from one texture, described by a JSON file:
//   { "texture": "ui/sprites.png", "width": 256, "height": 256,
//     "pixelsPerUnit": 2,
//     "sprites": [ { "name": "crown", "x": 0, "y": 0, "w": 64, "h": 64 },
//                  { "name": "panel", "x": 64, "y": 0, "w": 96, "h": 96, "border": [32, 32, 32, 32] }, ... ] }
// Rectangles are in texture pixels from the top-left corner, as image editors show them; a
// border (left, bottom, right, top) makes the sprite nine-sliced. The build packs the atlas
// from the pictures under assets/art/UI/Atlas.
class SpriteAtlas {
public:
    // Null (and one log line naming the file and the problem) when the text is not an atlas.
    static std::shared_ptr<SpriteAtlas> Parse(std::string_view json, const std::string& label);
    // The UI atlas, ui/sprites.json (made by the build); an empty atlas if that cannot be read.
    static SpriteAtlas& Default();

    std::shared_ptr<Sprite> Get(std::string_view name) const;
    bool Has(std::string_view name) const { return m_sprites.find(std::string(name)) != m_sprites.end(); }
    const std::string& texture() const { return m_texture; }
    // The texture's size in pixels, as the description gives it.
    float width() const { return m_width; }
    float height() const { return m_height; }
    std::size_t size() const { return m_sprites.size(); }

private:
    std::string m_texture;
    float m_width = 0, m_height = 0;
    std::map<std::string, std::shared_ptr<Sprite>> m_sprites;
};

} // namespace engine
