/*
 * Builds small RGBA images in memory, writes each to a temporary PNG at two efforts and reads it
 * back, expecting the same size and the same bytes.
 */
#ifdef VORLEN_HAVE_GL_RENDERER
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "engine/render/gl/PngImage.h"

namespace {

using engine::gl::PngEffort;

// Fills the pixels row by row from the top index, channels innermost, so a stateful f such as the
// noise generator is called in a fixed order. Byte c of pixel (x, y) is at (y * w + x) * 4 + c.
engine::gl::Image Make(int w, int h, const std::function<std::uint8_t(int x, int y, int c)>& f) {
    engine::gl::Image img;
    img.width = w;
    img.height = h;
    img.rgba.resize(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) img.rgba[(static_cast<std::size_t>(y) * w + x) * 4 + c] = f(x, y, c);
    return img;
}

// Whatever the effort, the file is a PNG that reads back to the very pixels written.
TEST(PngImage, EveryEffortWritesThePixelsBack) {
    // The fixed seed gives the same noise on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    struct Case {
        const char* label;
        engine::gl::Image image;
    };
    // The gradient wraps at a byte: x 63, y 47, channel 2 gives 252 + 94 = 346, stored as 90.
    const Case cases[] = {
        {"gradient", Make(64, 48, [](int x, int y, int c) { return static_cast<std::uint8_t>(c == 3 ? 255 : x * 4 + y * c); })},
        {"noise with alpha", Make(33, 17, [&](int, int, int) { return static_cast<std::uint8_t>(rng()); })},
        {"one pixel", Make(1, 1, [](int, int, int c) { return static_cast<std::uint8_t>(40 * c); })},
    };
    const std::string path = ::testing::TempDir() + "/png_image_roundtrip.png";
    for (const Case& c : cases) {
        for (PngEffort effort : {PngEffort::fast, PngEffort::libpngDefault}) {
            std::string why;
            // Every round reuses one path, so a failed write must end the test before an earlier
            // round's file is read.
            ASSERT_TRUE(engine::gl::WritePng(path, c.image, &why, effort)) << c.label << ": " << why;
            engine::gl::Image back;
            ASSERT_TRUE(engine::gl::ReadPng(path, back, &why)) << c.label << ": " << why;
            EXPECT_EQ(back.width, c.image.width) << c.label;
            EXPECT_EQ(back.height, c.image.height) << c.label;
            EXPECT_EQ(back.rgba, c.image.rgba) << c.label;
        }
    }
    std::filesystem::remove(path);
}

} // namespace
#endif
