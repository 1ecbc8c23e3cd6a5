#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Vector2.h"

namespace engine {

// The one 8-bit coverage bitmap every rendered glyph lives in ("glyphs" in UIQuad::texture),
// packed in shelves. When it is full it is cleared and `generation` advances: glyphs and text
// layouts made before then must be made again (Text does this by itself).
class GlyphAtlas {
public:
    static constexpr int kSize = 2048;
    static GlyphAtlas& Instance();

    int width() const { return kSize; }
    int height() const { return kSize; }
    // Row 0 is the top row of the bitmap (UV v = 1).
    const std::vector<std::uint8_t>& pixels() const { return m_pixels; }
    std::uint64_t generation() const { return m_generation; }
    // Rises whenever the pixels change (a glyph in, a clear), so a renderer knows to upload again.
    std::uint64_t revision() const { return m_revision; }
    // Copies a w×h bitmap in; false when it does not fit (the caller clears and retries).
    bool Insert(int w, int h, const std::uint8_t* src, int pitch, int& x, int& y);
    void Clear();

private:
    GlyphAtlas();
    std::vector<std::uint8_t> m_pixels;
    std::uint64_t m_generation = 1;
    std::uint64_t m_revision = 1;
    int m_shelfY = 0, m_shelfH = 0, m_cursorX = 0;
};

// A font face read with FreeType. Glyphs are rendered on demand at whole pixel sizes into the
// GlyphAtlas. Characters this face lacks are taken from fallbackFonts, in order.
//
// Fonts load as resources from ".font" files: { "files": ["/usr/share/fonts/...ttf", ...],
// "faceIndex": 0 } (the first file that exists is used), or from .ttf/.otf/.ttc files directly.
class Font {
public:
    static constexpr int kMaxPixelSize = 512;

    ~Font();
    // Null (and one log line) when the file cannot be read as a font.
    static std::shared_ptr<Font> LoadFile(const std::string& file, int faceIndex = 0);
    // The main UI font of assets/ui/fonts.json with its fallback fonts; null when none loads.
    static std::shared_ptr<Font> Default();

    std::vector<std::shared_ptr<Font>> fallbackFonts;

    const std::string& familyName() const { return m_family; }
    const std::string& file() const { return m_file; }
    bool HasCharacter(char32_t cp) const;

    struct Metrics {
        float ascender = 0, descender = 0, lineHeight = 0; // pixels; descender is negative
        // Pixels above the baseline: the top of the capitals, and the middle of the face's
        // ideographic em box (where CJK characters are centred). Text is centred on these.
        float capHeight = 0, ideographicMiddle = 0;
    };
    Metrics GetMetrics(int pixelSize);

    struct Glyph {
        float advance = 0;
        int bearingX = 0, bearingY = 0, width = 0, height = 0;
        Vector2 uvMin, uvMax;
        const Font* font = nullptr; // the face it came from (this or a fallback)
    };
    // The glyph for a character at a pixel size from this face or a fallback (the missing-glyph
    // box of this face when none has it). Null only when the face cannot render at all.
    const Glyph* GetGlyph(char32_t cp, int pixelSize);
    // Pen adjustment between two characters of this face at a pixel size (0 when either is
    // missing here or the face has no kerning).
    float Kerning(char32_t left, char32_t right, int pixelSize);

private:
    Font() = default;
    const Glyph* Render(unsigned glyphIndex, int pixelSize);
    bool SetSize(int pixelSize);

    void* m_face = nullptr; // FT_Face
    std::string m_file, m_family;
    int m_currentSize = 0;
    bool m_hasKerning = false;
    std::uint64_t m_generation = 0;
    std::unordered_map<std::uint64_t, Glyph> m_glyphs;
    std::unordered_map<int, Metrics> m_metrics;
};

} // namespace engine
