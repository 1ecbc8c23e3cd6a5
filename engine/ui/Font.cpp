/*
 * Rasterises characters with FreeType on demand and packs them into the shared GlyphAtlas.
 * GetGlyph picks the face that has the character, and Render answers from that font's cache or
 * draws and inserts the glyph. The atlas generation ties the caches together: after a clear, a
 * font drops its glyphs the next time it renders. A face holds one pixel size at a time, so
 * SetSize comes before the size-dependent calls.
 */
#include "engine/ui/Font.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/resources/Resources.h"

namespace engine {

namespace {
FT_Library Library() {
    // A failed start is kept as null, so it is logged once and later loads return null without
    // trying again.
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) {
            Log::Error("Font: FreeType cannot start");
            return static_cast<FT_Library>(nullptr);
        }
        return l;
    }();
    return lib;
}

std::shared_ptr<Font> LoadFontDescription(const std::string& file) {
    std::string text;
    if (!Resources::ReadFile(file, text)) {
        Log::Error("Font: " + file + " cannot be read");
        return nullptr;
    }
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("files") || !j["files"].is_array()) {
        Log::Error("Font: " + file + " needs a \"files\" array of font file paths");
        return nullptr;
    }
    int face = j.contains("faceIndex") && j["faceIndex"].is_number_integer() ? j["faceIndex"].get<int>() : 0;
    std::error_code ec;
    // The first path that exists decides: if LoadFile then rejects it, the later paths are not
    // tried.
    for (const auto& f : j["files"]) {
        if (!f.is_string()) continue;
        std::string path = f.get<std::string>();
        if (std::filesystem::is_regular_file(path, ec)) return Font::LoadFile(path, face);
    }
    Log::Error("Font: " + file + ": none of its font files is installed (run scripts/setup.sh)");
    return nullptr;
}

[[maybe_unused]] const bool g_fontLoaders = [] {
    // One loader per type: it tells descriptions from font files by the extension.
    Resources::RegisterLoader<Font>({".font", ".ttf", ".otf", ".ttc"}, [](const std::string& f) {
        // For "ui/main.font", 12 characters, the last 5 are compared from position 7; the size
        // test keeps the subtraction from wrapping.
        return f.size() > 5 && f.compare(f.size() - 5, 5, ".font") == 0 ? LoadFontDescription(f) : Font::LoadFile(f);
    });
    return true;
}();

// Sizes up to kMaxPixelSize (512) fit in the low 16 bits, so keys do not collide: glyph 3 at 32
// pixels gives 3 * 65536 + 32 = 196640.
std::uint64_t Key(std::uint32_t glyph, int size) { return (static_cast<std::uint64_t>(glyph) << 16) | static_cast<std::uint32_t>(size); }
} // namespace

GlyphAtlas& GlyphAtlas::Instance() {
    static GlyphAtlas a;
    return a;
}

GlyphAtlas::GlyphAtlas() : m_pixels(static_cast<std::size_t>(kSize) * kSize, 0) {}

void GlyphAtlas::Clear() {
    std::fill(m_pixels.begin(), m_pixels.end(), 0);
    m_shelfY = m_shelfH = m_cursorX = 0;
    ++m_generation;
    ++m_revision;
}

// Fills shelves from left to right with one spare pixel to the right of and below each bitmap. A
// 10x12 glyph lands at (0, 0) and an 8x15 one at (11, 0); the shelf is then 16 high, so the next
// starts at y = 16.
bool GlyphAtlas::Insert(int w, int h, const std::uint8_t* src, int pitch, int& x, int& y) {
    const int pad = 1;
    if (w < 0 || h < 0 || w + pad > kSize || h + pad > kSize) return false;
    if (m_cursorX + w + pad > kSize) {
        m_shelfY += m_shelfH;
        m_shelfH = 0;
        m_cursorX = 0;
    }
    if (m_shelfY + h + pad > kSize) return false;
    x = m_cursorX;
    y = m_shelfY;
    for (int row = 0; row < h; ++row)
        std::memcpy(&m_pixels[static_cast<std::size_t>(y + row) * kSize + static_cast<std::size_t>(x)],
                    src + static_cast<std::ptrdiff_t>(row) * pitch, static_cast<std::size_t>(w));
    m_cursorX += w + pad;
    m_shelfH = std::max(m_shelfH, h + pad);
    ++m_revision;
    return true;
}

Font::~Font() {
    if (m_face) FT_Done_Face(static_cast<FT_Face>(m_face));
}

std::shared_ptr<Font> Font::LoadFile(const std::string& file, int faceIndex) {
    FT_Library lib = Library();
    if (!lib) return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(lib, file.c_str(), faceIndex, &face) != 0 || !face) {
        Log::Error("Font: " + file + " is not a readable font file");
        return nullptr;
    }
    if (!FT_IS_SCALABLE(face)) {
        FT_Done_Face(face);
        Log::Error("Font: " + file + " is not a scalable font");
        return nullptr;
    }
    std::shared_ptr<Font> f(new Font());
    f->m_face = face;
    f->m_file = file;
    f->m_family = face->family_name ? face->family_name : "";
    f->m_hasKerning = FT_HAS_KERNING(face);
    return f;
}

std::shared_ptr<Font> Font::Default() {
    static std::shared_ptr<Font> font = [] {
        std::string file = Resources::ResolveFile("ui/fonts.json");
        std::string text;
        nlohmann::json j;
        if (!file.empty() && Resources::ReadFile(file, text)) j = nlohmann::json::parse(text, nullptr, false);
        // A file that cannot be read leaves j null, which fails is_object and ends in the same
        // error as broken JSON.
        if (j.is_discarded() || !j.is_object() || !j.contains("main") || !j["main"].is_string()) {
            Log::Error("Font: ui/fonts.json needs a \"main\" font resource path");
            return std::shared_ptr<Font>();
        }
        auto main = Resources::Load<Font>(j["main"].get<std::string>());
        if (main && j.contains("fallbacks") && j["fallbacks"].is_array())
            for (const auto& fb : j["fallbacks"])
                if (fb.is_string())
                    if (auto f = Resources::Load<Font>(fb.get<std::string>())) main->fallbackFonts.push_back(f);
        return main;
    }();
    return font;
}

bool Font::HasCharacter(char32_t cp) const {
    return m_face && FT_Get_Char_Index(static_cast<FT_Face>(m_face), cp) != 0;
}

// Skips FreeType when the size is already set. m_currentSize starts at 0 and callers clamp to at
// least 1, so the first call does set it.
bool Font::SetSize(int px) {
    if (px == m_currentSize) return true;
    if (FT_Set_Pixel_Sizes(static_cast<FT_Face>(m_face), 0, static_cast<FT_UInt>(px)) != 0) return false;
    m_currentSize = px;
    return true;
}

Font::Metrics Font::GetMetrics(int px) {
    px = std::clamp(px, 1, kMaxPixelSize);
    if (auto it = m_metrics.find(px); it != m_metrics.end()) return it->second;
    Metrics m;
    if (m_face && SetSize(px)) {
        FT_Size_Metrics& sm = static_cast<FT_Face>(m_face)->size->metrics;
        m.ascender = static_cast<float>(sm.ascender) / 64.0f;
        m.descender = static_cast<float>(sm.descender) / 64.0f;
        m.lineHeight = static_cast<float>(sm.height) / 64.0f;
        FT_Face face = static_cast<FT_Face>(m_face);
        // y_scale turns font units into 1/64 pixels. With 1000 units per em at 20 pixels, a
        // capital height of 700 units becomes 896 / 64 = 14 pixels.
        auto pixels = [&](long units) { return static_cast<float>(FT_MulFix(units, sm.y_scale)) / 64.0f; };
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        // sCapHeight exists from version 2 of the OS/2 table on; otherwise the top of a loaded 'H'
        // is measured, and failing that 0.7 of the ascender is taken.
        if (os2 && os2->version >= 2 && os2->sCapHeight > 0) {
            m.capHeight = pixels(os2->sCapHeight);
        } else if (unsigned h = FT_Get_Char_Index(face, 'H'); h && FT_Load_Glyph(face, h, FT_LOAD_NO_BITMAP) == 0) {
            m.capHeight = static_cast<float>(face->glyph->metrics.horiBearingY) / 64.0f;
        } else {
            m.capHeight = m.ascender * 0.7f;
        }
        // The typographic ascender and descender bound the ideographic em box in CJK faces.
        m.ideographicMiddle = os2 && os2->sTypoAscender > os2->sTypoDescender
                                  ? pixels((os2->sTypoAscender + os2->sTypoDescender) / 2)
                                  : (m.ascender + m.descender) * 0.5f;
    } else {
        m = {px * 0.8f, -px * 0.2f, static_cast<float>(px), px * 0.56f, px * 0.3f};
    }
    m_metrics[px] = m;
    return m;
}

// The returned pointer refers into m_glyphs. Adding glyphs leaves it valid, but a change of atlas
// generation clears the map, so it must not be kept across one.
const Font::Glyph* Font::Render(unsigned glyphIndex, int px) {
    GlyphAtlas& atlas = GlyphAtlas::Instance();
    // Another font may have cleared the shared atlas since the last call, which leaves the cached
    // UVs pointing at other pixels.
    if (m_generation != atlas.generation()) {
        m_glyphs.clear();
        m_generation = atlas.generation();
    }
    std::uint64_t key = Key(glyphIndex, px);
    if (auto it = m_glyphs.find(key); it != m_glyphs.end()) return &it->second;
    FT_Face face = static_cast<FT_Face>(m_face);
    if (!face || !SetSize(px) || FT_Load_Glyph(face, glyphIndex, FT_LOAD_RENDER) != 0) return nullptr;
    FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    Glyph g;
    g.advance = static_cast<float>(slot->advance.x) / 64.0f;
    g.bearingX = slot->bitmap_left;
    g.bearingY = slot->bitmap_top;
    g.width = static_cast<int>(bm.width);
    g.height = static_cast<int>(bm.rows);
    g.font = this;
    // A blank such as a space has no bitmap; it is cached with its advance and takes no atlas
    // space.
    if (g.width > 0 && g.height > 0) {
        if (bm.pixel_mode != FT_PIXEL_MODE_GRAY) return nullptr;
        int x = 0, y = 0;
        if (!atlas.Insert(g.width, g.height, bm.buffer, bm.pitch, x, y)) {
            // Full: start over; layouts notice the new generation and lay out again.
            atlas.Clear();
            m_glyphs.clear();
            m_generation = atlas.generation();
            // An empty atlas refusing it means the glyph itself is too large.
            if (!atlas.Insert(g.width, g.height, bm.buffer, bm.pitch, x, y)) return nullptr;
        }
        float s = static_cast<float>(atlas.width());
        // v is flipped because row 0 is at v = 1: a 10x12 glyph at (0, 0) spans v from 1 - 12/2048
        // to 1.
        g.uvMin = {x / s, 1.0f - (y + g.height) / s};
        g.uvMax = {(x + g.width) / s, 1.0f - y / s};
    }
    return &m_glyphs.emplace(key, g).first->second;
}

// Works within this face, so a pair with a fallback character gets 0. The size is clamped as in
// GetGlyph to match the glyphs drawn.
float Font::Kerning(char32_t left, char32_t right, int px) {
    if (!m_face || !m_hasKerning) return 0;
    FT_Face face = static_cast<FT_Face>(m_face);
    FT_UInt a = FT_Get_Char_Index(face, left), b = FT_Get_Char_Index(face, right);
    if (a == 0 || b == 0 || !SetSize(std::clamp(px, 1, kMaxPixelSize))) return 0;
    FT_Vector v{0, 0};
    if (FT_Get_Kerning(face, a, b, FT_KERNING_DEFAULT, &v) != 0) return 0;
    return static_cast<float>(v.x) / 64.0f;
}

// Index 0 means the face lacks the character. Fallbacks are searched one level deep: their own
// fallbackFonts are not consulted. The chosen font renders and caches the glyph itself.
const Font::Glyph* Font::GetGlyph(char32_t cp, int px) {
    px = std::clamp(px, 1, kMaxPixelSize);
    Font* source = this;
    unsigned index = m_face ? FT_Get_Char_Index(static_cast<FT_Face>(m_face), cp) : 0;
    if (index == 0)
        for (auto& fb : fallbackFonts)
            if (fb && fb.get() != this && fb->m_face) {
                if (unsigned i = FT_Get_Char_Index(static_cast<FT_Face>(fb->m_face), cp)) {
                    source = fb.get();
                    index = i;
                    break;
                }
            }
    return source->Render(index, px);
}

} // namespace engine
