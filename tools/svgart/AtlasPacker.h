#pragma once
#include <array>
#include <map>
#include <string>
#include <vector>

// Packs pictures into one texture on shelves (tallest first), each with a margin of copied edge
// pixels so that filtering at a sprite's edge never samples its neighbour.
namespace atlaspack {

struct Item {
    std::string name;
    int width = 0, height = 0;
    int x = 0, y = 0; // placed position in the texture, from the top-left
};

struct Layout {
    int width = 0, height = 0;
    bool ok = false;
};

// Places every item inside a texture `width` wide and a power of two high; false when an item
// is wider than the texture or has no area.
Layout Pack(std::vector<Item>& items, int width, int margin);

// Nine-slice borders by sprite name (left, bottom, right, top in pixels) and the pixels per
// canvas unit of every sprite, read from the atlas description:
//   { "pixelsPerUnit": 2, "borders": { "panel": [40, 40, 40, 40] } }
struct Description {
    float pixelsPerUnit = 1;
    std::map<std::string, std::array<int, 4>> borders;
};
// Empty `error` on success; otherwise it names the file and what is wrong.
Description ParseDescription(const std::string& text, const std::string& file, std::string& error);

} // namespace atlaspack
