// vorlen-atlaspack DESCRIPTION OUT_PNG OUT_JSON TEXTURE_NAME PICTURE.png...
// Packs the rasterised UI pictures into one sprite atlas and writes its description, each
// sprite named after its picture's file name.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/render/gl/PngImage.h"
#include "tools/svgart/AtlasPacker.h"

namespace {
// Fixed width of the atlas; a picture may be at most 1020 pixels wide, since the margin of 2 is
// added on both sides.
constexpr int kWidth = 1024;
// Pack reserves this margin and the copy loop in main fills it. Both must use the same value, or
// one picture's edge pixels would overwrite its neighbour.
constexpr int kMargin = 2;

// The returned 1 is passed on by main as the exit code.
int Fail(const std::string& what) {
    std::cerr << "vorlen-atlaspack: " << what << "\n";
    return 1;
}
} // namespace

int main(int argc, char** argv) {
    // Four fixed arguments and at least one picture, plus the program's name, make six.
    if (argc < 6) return Fail("usage: vorlen-atlaspack DESCRIPTION OUT_PNG OUT_JSON TEXTURE_NAME PICTURE.png...");
    std::ifstream in(argv[1]);
    if (!in) return Fail(std::string(argv[1]) + ": cannot be read");
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    const atlaspack::Description desc = atlaspack::ParseDescription(text.str(), argv[1], error);
    if (!error.empty()) return Fail(error);

    std::vector<engine::gl::Image> pictures;
    std::vector<atlaspack::Item> items;
    for (int i = 5; i < argc; ++i) {
        engine::gl::Image img;
        if (!engine::gl::ReadPng(argv[i], img, &error)) return Fail(error);
        atlaspack::Item it;
        it.name = std::filesystem::path(argv[i]).stem().string();
        it.width = img.width;
        it.height = img.height;
        // Items and pictures grow together, so entry k of one belongs to entry k of the other. The
        // copy loop relies on this, and Pack keeps the order of items.
        items.push_back(it);
        pictures.push_back(std::move(img));
    }
    // Each border must belong to a given picture, so a misspelt or outdated name stops the run
    // instead of being ignored.
    for (const auto& border : desc.borders) {
        // Named members: clang 14 cannot capture a structured binding in a lambda.
        const std::string& name = border.first;
        const auto& b = border.second;
        auto it = std::find_if(items.begin(), items.end(), [&](const atlaspack::Item& x) { return x.name == name; });
        if (it == items.end()) return Fail(std::string(argv[1]) + ": border for \"" + name + "\", which is no picture");
        // Borders are ordered left, bottom, right, top, so 0 and 2 add up across and 1 and 3 add
        // up in height. Left and right of 40 need a picture at least 80 wide; exactly 80 is
        // accepted.
        if (b[0] + b[2] > it->width || b[1] + b[3] > it->height)
            return Fail(std::string(argv[1]) + ": border of \"" + name + "\" is larger than its picture");
    }
    const atlaspack::Layout layout = atlaspack::Pack(items, kWidth, kMargin);
    if (!layout.ok) return Fail("a picture is empty or wider than the atlas");

    engine::gl::Image atlas;
    atlas.width = layout.width;
    atlas.height = layout.height;
    // Starts fully transparent, so space without a picture stays empty. The cast comes first so
    // that the product is calculated in size_t, not int.
    atlas.rgba.assign(static_cast<std::size_t>(atlas.width) * atlas.height * 4, 0);
    nlohmann::json sprites = nlohmann::json::array();
    for (std::size_t k = 0; k < items.size(); ++k) {
        const atlaspack::Item& it = items[k];
        const engine::gl::Image& p = pictures[k];
        // The picture and a margin of its own edge pixels around it.
        for (int y = -kMargin; y < it.height + kMargin; ++y)
            for (int x = -kMargin; x < it.width + kMargin; ++x) {
                // Positions in the margin are pulled back to the nearest edge pixel: in a picture
                // 10 wide, x = -2 reads column 0 and x = 11 reads column 9.
                const int sx = std::clamp(x, 0, it.width - 1), sy = std::clamp(y, 0, it.height - 1);
                const std::size_t from = (static_cast<std::size_t>(sy) * p.width + sx) * 4;
                // The source row is as long as the picture and the target row as long as the
                // atlas, with four bytes a pixel in both. Pack places items at least one margin
                // from the top and left, so it.x + x and it.y + y do not go below 0.
                const std::size_t to = (static_cast<std::size_t>(it.y + y) * atlas.width + (it.x + x)) * 4;
                for (int c = 0; c < 4; ++c) atlas.rgba[to + c] = p.rgba[from + c];
            }
        // The rectangle covers the picture alone, without its margin, measured from the top-left.
        nlohmann::json s = {{"name", it.name}, {"x", it.x}, {"y", it.y}, {"w", it.width}, {"h", it.height}};
        // Sprites without a described border get no "border" key at all, rather than four zeros.
        if (auto b = desc.borders.find(it.name); b != desc.borders.end())
            s["border"] = {b->second[0], b->second[1], b->second[2], b->second[3]};
        sprites.push_back(s);
    }
    // The picture is written before the description, so if it fails, the JSON file is left
    // untouched.
    if (!engine::gl::WritePng(argv[2], atlas, &error)) return Fail(error);
    nlohmann::json out = {{"texture", argv[4]},          {"width", atlas.width}, {"height", atlas.height},
                          {"pixelsPerUnit", desc.pixelsPerUnit}, {"sprites", sprites}};
    std::ofstream(argv[3]) << out.dump(1) << "\n";
    return 0;
}
