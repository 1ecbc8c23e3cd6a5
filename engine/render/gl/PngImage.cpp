/*
 * Converts between PNG files and 8-bit RGBA pixels through libpng. Reading decodes into a local
 * picture that replaces the caller's only once the whole file has been read. Writing pulls bands
 * of rows from a callback, and WritePng is the same path fed from a picture in memory. A libpng
 * error jumps back to the setjmp of the running function, which frees the libpng structs and
 * returns the kept message.
 */
#include "engine/render/gl/PngImage.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include <png.h>

namespace engine::gl {

namespace {

// Longest side accepted for reading and writing. A picture at the limit takes 16384 × 16384 × 4
// bytes, which is 1 GiB.
constexpr png_uint_32 kMaxSide = 16384;

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};

// libpng reports through longjmp; the message is kept for the caller.
struct ErrorState {
    char message[256] = "";
};

// libpng requires that an error handler does not return, so this ends in the jump. The text is
// copied first, cut to 255 characters, because it may lie in a stack frame that the jump discards.
void OnPngError(png_structp png, png_const_charp msg) {
    auto* state = static_cast<ErrorState*>(png_get_error_ptr(png));
    if (state) std::snprintf(state->message, sizeof state->message, "%s", msg ? msg : "unknown libpng error");
    png_longjmp(png, 1);
}

// Takes the place of libpng's default handler, which would print to stderr.
void OnPngWarning(png_structp, png_const_charp) {}

} // namespace

bool ReadPng(const std::string& path, Image& out, std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error) *error = path + ": " + what;
        return false;
    };
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return fail(std::string("cannot be opened: ") + std::strerror(errno));
    png_byte signature[8];
    if (std::fread(signature, 1, 8, file.get()) != 8 || png_sig_cmp(signature, 0, 8) != 0) return fail("not a PNG file");

    ErrorState state;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, OnPngError, OnPngWarning);
    if (!png) return fail("libpng cannot start");
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return fail("libpng cannot start");
    }
    // Everything libpng may jump over lives outside this frame.
    Image image;
    std::vector<png_bytep> rows;
    // Reached a second time when OnPngError jumps, so this branch is the clean-up for a failure in
    // any libpng call below.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return fail(std::string("broken PNG data: ") + state.message);
    }
    png_init_io(png, file.get());
    // The signature check has already consumed 8 bytes of the file, and libpng must not look for
    // them again.
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    // The sides come from the file's header, so they are checked before any buffer is sized from
    // them.
    if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide) {
        png_destroy_read_struct(&png, &info, nullptr);
        return fail("image size " + std::to_string(w) + "x" + std::to_string(h) + " is out of range");
    }
    const int colorType = png_get_color_type(png, info);
    // From here to the filler, every kind of PNG is steered towards 8-bit RGBA. A 2-bit grey
    // picture, for example, is widened to 8-bit grey, spread to RGB, then given an alpha of 255.
    if (png_get_bit_depth(png, info) == 16) png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // Adds an opaque fourth byte only where the pixels have no alpha by now; real alpha and alpha
    // made from tRNS stay as they are.
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // Applies the transformations requested above to `info`, so they must all be set before it and
    // the row size read after it.
    png_read_update_info(png, info);
    // The row pointers below are spaced w * 4 bytes apart, so a longer row would run into the next
    // one and past the end of the last.
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(w) * 4) {
        png_destroy_read_struct(&png, &info, nullptr);
        return fail("unsupported pixel layout");
    }
    image.width = static_cast<int>(w);
    image.height = static_cast<int>(h);
    image.rgba.resize(static_cast<std::size_t>(w) * h * 4);
    rows.resize(h);
    // All rows point into the one buffer: with w = 100, row 2 starts at byte 800.
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = image.rgba.data() + static_cast<std::size_t>(y) * w * 4;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    out = std::move(image);
    return true;
}

bool WritePng(const std::string& path, const Image& image, std::string* error, PngEffort effort) {
    // The copy below relies on width and height alone, so the buffer must match them exactly: a 2
    // × 2 picture has 16 bytes.
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
        if (error) *error = path + ": no picture to write";
        return false;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * 4;
    return WritePngBands(
        path, image.width, image.height,
        [&](int first, int rows, std::uint8_t* out) {
            std::memcpy(out, image.rgba.data() + static_cast<std::size_t>(first) * rowBytes,
                        static_cast<std::size_t>(rows) * rowBytes);
            return true;
        },
        error, effort);
}

bool WritePngBands(const std::string& path, int width, int height, const PngBand& band, std::string* error,
                   PngEffort effort) {
    auto fail = [&](const std::string& what) {
        if (error) *error = path + ": " + what;
        return false;
    };
    // Checked before the file is opened, as opening with "wb" would already empty an existing
    // file.
    if (width <= 0 || height <= 0 || static_cast<png_uint_32>(width) > kMaxSide ||
        static_cast<png_uint_32>(height) > kMaxSide)
        return fail("no picture to write");
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) return fail(std::string("cannot be written: ") + std::strerror(errno));
    // For failures after the file was opened. It is closed before it is removed because Windows,
    // for one, does not delete an open file.
    auto abandon = [&](const std::string& what) {
        file.reset();
        std::remove(path.c_str());
        return fail(what);
    };
    ErrorState state;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, OnPngError, OnPngWarning);
    if (!png) return abandon("libpng cannot start");
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return abandon("libpng cannot start");
    }
    // Everything libpng may jump over lives outside this frame.
    constexpr int kBandRows = 32;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    std::vector<std::uint8_t> rows(rowBytes * kBandRows);
    int first = 0;
    int count = 0;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return abandon(std::string("writing failed: ") + state.message);
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (effort == PngEffort::fast) {
        png_set_compression_level(png, 1);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    }
    png_write_info(png, info);
    for (first = 0; first < height; first += count) {
        // The last band may be shorter: 70 rows are asked for as 32, 32 and 6. The same buffer is
        // refilled each time, so a band's rows are written before the next call.
        count = height - first < kBandRows ? height - first : kBandRows;
        if (!band(first, count, rows.data())) {
            png_destroy_write_struct(&png, &info);
            return abandon("the picture's rows " + std::to_string(first) + " to " + std::to_string(first + count - 1) +
                           " could not be read");
        }
        for (int r = 0; r < count; ++r) png_write_row(png, rows.data() + static_cast<std::size_t>(r) * rowBytes);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // stdio may hold the last bytes in its buffer, so a full disk can show up only at this flush.
    if (std::fflush(file.get()) != 0 || std::ferror(file.get())) return abandon("writing failed");
    return true;
}

} // namespace engine::gl
