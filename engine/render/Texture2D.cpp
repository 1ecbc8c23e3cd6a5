/*
 * Sizes a block of RGB bytes for a picture and has the render device fill it from a render
 * texture, after checking that the source exists and matches in size.
 */
#include "engine/render/Texture2D.h"

#include "engine/render/RenderTexture.h"

namespace engine {

Texture2D::Texture2D(int width, int height) : m_width(width > 0 ? width : 0), m_height(height > 0 ? height : 0) {
    // Three bytes a pixel, so 4x2 takes 24; widening before the multiplication keeps large sizes
    // from overflowing int.
    m_rgb.resize(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height) * 3);
}

void Texture2D::Release() {
    m_rgb.clear();
    m_rgb.shrink_to_fit();
    m_width = m_height = 0;
}

bool Texture2D::ReadPixels(RenderTexture& source, std::string* error) {
    if (!source.IsCreated() || !RenderTexture::device()) {
        if (error) *error = "the render texture to read from is not created";
        return false;
    }
    if (source.width() != m_width || source.height() != m_height) {
        if (error)
            *error = "a render texture of " + std::to_string(source.width()) + "x" + std::to_string(source.height()) +
                     " does not fit a picture of " + std::to_string(m_width) + "x" + std::to_string(m_height);
        return false;
    }
    return RenderTexture::device()->ReadPixels(source, m_rgb, error);
}

} // namespace engine
