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
    float aspect() const { return textureRect.height > 0 ? textureRect.width / textureRect.height : 1.0f; }
};

// Named sprites cut from one texture, described by a JSON file:
//   { "texture": "ui/sprites.png", "width": 256, "height": 256,
//     "sprites": [ { "name": "crown", "x": 0, "y": 0, "w": 64, "h": 64 }, ... ] }
// Rectangles are in texture pixels from the top-left corner, as image editors show them.
class SpriteAtlas {
public:
    // Null (and one log line naming the file and the problem) when the text is not an atlas.
    static std::shared_ptr<SpriteAtlas> Parse(std::string_view json, const std::string& label);
    // The UI atlas, assets/ui/sprites.json; an empty atlas if that cannot be read.
    static SpriteAtlas& Default();

    std::shared_ptr<Sprite> Get(std::string_view name) const;
    bool Has(std::string_view name) const { return m_sprites.find(std::string(name)) != m_sprites.end(); }
    const std::string& texture() const { return m_texture; }
    std::size_t size() const { return m_sprites.size(); }

private:
    std::string m_texture;
    std::map<std::string, std::shared_ptr<Sprite>> m_sprites;
};

} // namespace engine
