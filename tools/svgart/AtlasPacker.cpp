/*
 * Plans where pictures go in an atlas and reads the atlas description, without touching pixels.
 * Pack fills shelves from left to right, writes the positions into the caller's items and then
 * rounds the height up. ParseDescription checks each value before converting it and stops at the
 * first problem, with the message in error.
 */
#include "tools/svgart/AtlasPacker.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace atlaspack {

Layout Pack(std::vector<Item>& items, int width, int margin) {
    Layout out;
    out.width = width;
    // Pointers are sorted instead of the items, so the caller's order stays and its pictures still
    // match by index.
    std::vector<Item*> order;
    for (Item& it : items) {
        if (it.width <= 0 || it.height <= 0 || it.width + 2 * margin > width) return out;
        order.push_back(&it);
    }
    // Stable, so pictures of equal height keep their input order and the same input gives the same
    // layout.
    std::stable_sort(order.begin(), order.end(), [](const Item* a, const Item* b) { return a->height > b->height; });
    int x = 0, y = 0, shelf = 0;
    for (Item* it : order) {
        const int w = it->width + 2 * margin, h = it->height + 2 * margin;
        // With width 1024 and margin 2, pictures 508 wide take 512 each: two fill a shelf exactly
        // and the third opens the next.
        if (x + w > width) {
            y += shelf;
            x = 0;
            shelf = 0;
        }
        it->x = x + margin;
        it->y = y + margin;
        x += w;
        shelf = std::max(shelf, h);
    }
    // 300 used rows give a height of 512; no items at all give 1.
    int used = y + shelf, height = 1;
    while (height < used) height *= 2;
    out.height = height;
    out.ok = true;
    return out;
}

Description ParseDescription(const std::string& text, const std::string& file, std::string& error) {
    Description d;
    error.clear();
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        error = file + ": not a JSON object";
        return d;
    }
    if (j.contains("pixelsPerUnit")) {
        if (!j["pixelsPerUnit"].is_number() || !(j["pixelsPerUnit"].get<double>() > 0)) {
            error = file + ": \"pixelsPerUnit\" must be a positive number";
            return d;
        }
        d.pixelsPerUnit = j["pixelsPerUnit"].get<float>();
    }
    if (j.contains("borders")) {
        if (!j["borders"].is_object()) {
            error = file + ": \"borders\" must map sprite names to [left, bottom, right, top]";
            return d;
        }
        for (const auto& [name, b] : j["borders"].items()) {
            bool ok = b.is_array() && b.size() == 4;
            // The loop stops at the first failure and does not start unless b is an array of four,
            // so b[i] is always a valid access.
            for (std::size_t i = 0; ok && i < 4; ++i) ok = b[i].is_number_integer() && b[i].get<int>() >= 0;
            if (!ok) {
                error = file + ": border of \"" + name + "\" must be four whole numbers of 0 or more";
                return d;
            }
            d.borders[name] = {b[0].get<int>(), b[1].get<int>(), b[2].get<int>(), b[3].get<int>()};
        }
    }
    return d;
}

} // namespace atlaspack
