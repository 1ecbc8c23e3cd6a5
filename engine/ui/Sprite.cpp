/*
 * Makes sprites in two ways: a PNG file becomes one sprite sized from its header, and a JSON
 * description cuts many named rectangles out of one texture. The PNG loader registers itself with
 * Resources during static initialisation, while Default parses the UI description on first use and
 * keeps it. A description that is wrong as a whole gives null, but a bad entry is only logged and
 * skipped, so the rest stay usable.
 */
#include "engine/ui/Sprite.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/resources/Resources.h"

namespace engine {

namespace {
// The size of a PNG from its header; a whole-picture sprite. Decoding is the renderer's job.
std::shared_ptr<Sprite> LoadPngSprite(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char h[24] = {};
    in.read(reinterpret_cast<char*>(h), sizeof h);
    static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The 24 bytes are the signature (8), the chunk length (4), the chunk type (4), then width and
    // height (4 each). A file that could not be opened reads zero bytes and is reported here too.
    if (in.gcount() < 24 || std::memcmp(h, sig, 8) != 0 || std::memcmp(h + 12, "IHDR", 4) != 0) {
        Log::Error("Sprite: " + file + " is not a PNG file");
        return nullptr;
    }
    // PNG stores the high byte first, so 00 00 01 00 is 256. Each byte is widened before the shift
    // because a top byte of 0x80 or more would not fit a signed int.
    auto be = [&](int o) { return (std::uint32_t(h[o]) << 24) | (std::uint32_t(h[o + 1]) << 16) | (std::uint32_t(h[o + 2]) << 8) | h[o + 3]; };
    std::uint32_t w = be(16), ht = be(20);
    if (w == 0 || ht == 0 || w > 65535 || ht > 65535) {
        Log::Error("Sprite: " + file + " has a bad picture size");
        return nullptr;
    }
    auto s = std::make_shared<Sprite>();
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
    // string. The extension stays in the name.
    s->name = file.substr(file.find_last_of('/') + 1);
    // The renderer resolves textures by resource path, as the atlas names its own.
    s->texture = Resources::RelativePathOf(file);
    if (s->texture.empty()) {
        Log::Error("Sprite: " + file + " lies outside the assets");
        return nullptr;
    }
    s->textureRect = {0, 0, static_cast<float>(w), static_cast<float>(ht)};
    return s;
}

// The lambda runs for its side effect; the bool only gives the initialiser something to fill.
[[maybe_unused]] const bool g_pngLoader = [] {
    Resources::RegisterLoader<Sprite>({".png"}, LoadPngSprite);
    return true;
}();
} // namespace

std::shared_ptr<SpriteAtlas> SpriteAtlas::Parse(std::string_view text, const std::string& label) {
    // With exceptions turned off a syntax error comes back as a discarded value, which the first
    // check catches.
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    auto fail = [&](const std::string& what) {
        Log::Error("SpriteAtlas: " + label + ": " + what);
        return nullptr;
    };
    if (j.is_discarded() || !j.is_object()) return fail("not a JSON object");
    if (!j.contains("texture") || !j["texture"].is_string()) return fail("\"texture\" must be a string");
    if (!j.contains("width") || !j["width"].is_number() || !j.contains("height") || !j["height"].is_number())
        return fail("\"width\" and \"height\" must be numbers");
    double tw = j["width"].get<double>(), th = j["height"].get<double>();
    if (!(tw > 0) || !(th > 0) || !std::isfinite(tw) || !std::isfinite(th)) return fail("texture size must be positive");
    if (!j.contains("sprites") || !j["sprites"].is_array()) return fail("\"sprites\" must be an array");
    float ppu = 1;
    if (j.contains("pixelsPerUnit")) {
        if (!j["pixelsPerUnit"].is_number() || !(j["pixelsPerUnit"].get<double>() > 0)) return fail("\"pixelsPerUnit\" must be a positive number");
        ppu = j["pixelsPerUnit"].get<float>();
    }
    auto atlas = std::make_shared<SpriteAtlas>();
    atlas->m_texture = j["texture"].get<std::string>();
    atlas->m_width = static_cast<float>(tw);
    atlas->m_height = static_cast<float>(th);
    int index = 0;
    for (const auto& e : j["sprites"]) {
        // Skipped entries are counted as well, so the logged number is the entry's zero-based
        // place in the array.
        std::string where = "sprite " + std::to_string(index++);
        if (!e.is_object() || !e.contains("name") || !e["name"].is_string()) {
            Log::Error("SpriteAtlas: " + label + ": " + where + " has no name; skipped");
            continue;
        }
        double v[4];
        const char* keys[4] = {"x", "y", "w", "h"};
        bool ok = true;
        for (int i = 0; i < 4; ++i) {
            // Once one key fails ok stays false, so get is not called on a missing or non-numeric
            // field.
            ok = ok && e.contains(keys[i]) && e[keys[i]].is_number();
            v[i] = ok ? e[keys[i]].get<double>() : 0;
        }
        if (!ok || v[0] < 0 || v[1] < 0 || !(v[2] > 0) || !(v[3] > 0) || v[0] + v[2] > tw || v[1] + v[3] > th) {
            Log::Error("SpriteAtlas: " + label + ": " + where + " (" + e["name"].get<std::string>() +
                       ") needs x, y, w, h inside the texture; skipped");
            continue;
        }
        auto s = std::make_shared<Sprite>();
        s->name = e["name"].get<std::string>();
        s->texture = atlas->m_texture;
        // The description measures y down from the top, textureRect up from the bottom. In a
        // texture 256 high, y 0 and h 64 give a bottom of 192 and v from 0.75 to 1.
        float bottom = static_cast<float>(th - v[1] - v[3]);
        s->textureRect = {static_cast<float>(v[0]), bottom, static_cast<float>(v[2]), static_cast<float>(v[3])};
        s->uvMin = {static_cast<float>(v[0] / tw), static_cast<float>(bottom / th)};
        s->uvMax = {static_cast<float>((v[0] + v[2]) / tw), static_cast<float>((bottom + v[3]) / th)};
        s->pixelsPerUnit = ppu;
        if (e.contains("border")) {
            const auto& b = e["border"];
            bool good = b.is_array() && b.size() == 4;
            for (std::size_t i = 0; good && i < 4; ++i) good = b[i].is_number() && b[i].get<double>() >= 0;
            // !good comes first, so the elements are read only once they are known to be four
            // numbers. Opposite borders may meet but not overlap: 48 and 48 fit a width of 96, 50
            // and 50 do not.
            if (!good || b[0].get<double>() + b[2].get<double>() > v[2] || b[1].get<double>() + b[3].get<double>() > v[3]) {
                Log::Error("SpriteAtlas: " + label + ": " + where + " (" + s->name +
                           ") has a border that is not four sizes inside the sprite; drawn without it");
            } else {
                for (int i = 0; i < 4; ++i) s->border[i] = b[static_cast<std::size_t>(i)].get<float>();
            }
        }
        // A later entry of the same name replaces the earlier one. s->name is still readable here,
        // as std::move is only a cast and s is emptied inside the assignment.
        atlas->m_sprites[s->name] = std::move(s);
    }
    return atlas;
}

SpriteAtlas& SpriteAtlas::Default() {
    static std::shared_ptr<SpriteAtlas> atlas = [] {
        std::string file = Resources::ResolveFile("ui/sprites.json");
        std::string text;
        std::shared_ptr<SpriteAtlas> a;
        if (!file.empty() && Resources::ReadFile(file, text)) a = Parse(text, file);
        else Log::Error("SpriteAtlas: ui/sprites.json cannot be read");
        // Falling back to an empty atlas keeps the returned reference valid, and the failure is
        // logged once because the static is built once.
        return a ? a : std::make_shared<SpriteAtlas>();
    }();
    return *atlas;
}

std::shared_ptr<Sprite> SpriteAtlas::Get(std::string_view name) const {
    auto it = m_sprites.find(std::string(name));
    return it == m_sprites.end() ? nullptr : it->second;
}

} // namespace engine
