#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class RenderTexture;

// A picture in memory: 8-bit RGB pixels, rows from the top, no mipmaps.
class Texture2D {
public:
    Texture2D(int width, int height);

    int width() const { return m_width; }
    int height() const { return m_height; }
    const std::vector<std::uint8_t>& rgb() const { return m_rgb; }
    // Frees the pixels; the texture reads as 0 × 0 afterwards.
    void Release();

    // Copies the pixels of a created render texture of the same size; false, with the reason, when
    // it cannot.
    bool ReadPixels(RenderTexture& source, std::string* error);

private:
    int m_width, m_height;
    std::vector<std::uint8_t> m_rgb;
};

} // namespace engine
