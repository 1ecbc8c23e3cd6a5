/*
 * Turns raw RGB pixels into PNG bytes in memory with libpng, or reports failure when the build
 * lacks it. On failure the output vector is left empty.
 */
#include "platform/desktop/PngEncoder.h"

#ifdef VORLEN_HAVE_PNG
#include <png.h>
#endif

bool EncodePng(const SharePicture& picture, std::vector<std::uint8_t>& out, std::string* error) {
    out.clear();
    const std::size_t w = picture.width > 0 ? static_cast<std::size_t>(picture.width) : 0;
    const std::size_t h = picture.height > 0 ? static_cast<std::size_t>(picture.height) : 0;
    // Three bytes per pixel without row padding: 2x2 needs exactly 12. Zero or negative sizes
    // became 0 above and are refused here.
    if (w == 0 || h == 0 || picture.rgb.size() != w * h * 3) {
        if (error)
            *error = "a picture of " + std::to_string(picture.width) + "x" + std::to_string(picture.height) + " with " +
                     std::to_string(picture.rgb.size()) + " bytes of pixels";
        return false;
    }
#ifdef VORLEN_HAVE_PNG
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // info is null when either create call failed, so one test covers both.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        if (error) *error = "libpng cannot start";
        return false;
    }
    // Declared before setjmp so that a jump back from libpng does not skip its destructor. Each
    // entry points into picture.rgb, so no pixels are copied.
    std::vector<png_bytep> rows(h);
    for (std::size_t y = 0; y < h; ++y)
        rows[y] = const_cast<png_bytep>(picture.rgb.data() + y * w * 3);
    // libpng reports errors by jumping back here, with setjmp then returning nonzero. Bytes
    // already appended to out are thrown away.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        out.clear();
        if (error) *error = "libpng failed while encoding";
        return false;
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* bytes = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
            bytes->insert(bytes->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Speed over size: a share picture is made while the player waits.
    png_set_compression_level(png, 3);
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
#else
    if (error) *error = "this build has no libpng to write pictures with";
    return false;
#endif
}
