/*
 * Runs the game binary headless, reads back the screenshots it writes and measures them, so that
 * tests can check what was drawn. RunForPictures takes the run from a temporary folder to decoded
 * pictures in memory, and the measuring functions then work on those alone. Each measure first
 * turns its fractional region into a pixel box and then walks that box row by row, reading red,
 * green and blue and leaving alpha out. Without PNG support at build time, loading and saving fail
 * with a message, so a picture run reports an error.
 */
#include "Pictures.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>

#ifdef VORLEN_E2E_HAVE_PNG
#include <png.h>
#endif

namespace {

struct Box {
    int x0, y0, x1, y1;
    long long count() const { return static_cast<long long>(x1 - x0) * (y1 - y0); }
};

// Edges are rounded to the nearest pixel and clamped to the picture: Top(0.3) of a 720-pixel-high
// picture gives rows 0 to 215. An inverted region collapses to an empty box, so count() is never
// negative.
Box Pixels(const Picture& p, const Region& r) {
    auto clampTo = [](double v, int n) { return std::clamp(static_cast<int>(std::lround(v * n)), 0, n); };
    Box b{clampTo(r.x0, p.width), clampTo(r.y0, p.height), clampTo(r.x1, p.width), clampTo(r.y1, p.height)};
    if (b.x1 < b.x0) b.x1 = b.x0;
    if (b.y1 < b.y0) b.y1 = b.y0;
    return b;
}

// Rows are packed with no padding, four bytes a pixel. Nothing is checked here; x and y must come
// from a box that Pixels clamped to a picture of this size.
const std::uint8_t* At(const Picture& p, int x, int y) {
    return p.rgba.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) + static_cast<std::size_t>(x)) * 4;
}

bool Has(const std::vector<std::string>& args, const char* flag) {
    return std::find(args.begin(), args.end(), flag) != args.end();
}

} // namespace

#ifdef VORLEN_E2E_HAVE_PNG
bool LoadPicture(const std::string& path, Picture& out, std::string* error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        if (error) *error = path + ": " + image.message;
        return false;
    }
    // The format has to be set before PNG_IMAGE_SIZE, which works out the buffer size from it.
    image.format = PNG_FORMAT_RGBA;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    // The zero row stride asks libpng for tightly packed rows, the layout At relies on. If
    // decoding fails here, `out` already has its size and buffer, so callers must go by the return
    // value.
    const bool ok = png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) != 0;
    if (!ok && error) *error = path + ": " + image.message;
    png_image_free(&image);
    return ok;
}

bool SavePicture(const std::string& path, const Picture& p, std::string* error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(p.width);
    image.height = static_cast<png_uint_32>(p.height);
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&image, path.c_str(), 0, p.rgba.data(), 0, nullptr)) {
        if (error) *error = path + ": " + image.message;
        return false;
    }
    return true;
}
#else
bool LoadPicture(const std::string& path, Picture&, std::string* error) {
    if (error) *error = path + ": this build reads no PNG";
    return false;
}
bool SavePicture(const std::string& path, const Picture&, std::string* error) {
    if (error) *error = path + ": this build writes no PNG";
    return false;
}
#endif

Rgb MeanColour(const Picture& p, const Region& region) {
    const Box b = Pixels(p, region);
    Rgb sum;
    // An empty box gives black, which also keeps the division below from dividing by zero.
    if (b.count() == 0) return sum;
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x) {
            const std::uint8_t* c = At(p, x, y);
            sum.r += c[0], sum.g += c[1], sum.b += c[2];
        }
    const double n = static_cast<double>(b.count());
    return {sum.r / n, sum.g / n, sum.b / n};
}

// Pictures without pixels also give -1, while an empty region of two matching pictures gives 0.
// The sum is shared over three channels: if only red differs, by 30 everywhere, the result is 10.
double MeanDifference(const Picture& a, const Picture& b, const Region& region) {
    if (a.width != b.width || a.height != b.height || a.empty()) return -1;
    const Box box = Pixels(a, region);
    if (box.count() == 0) return 0;
    double sum = 0;
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x) {
            const std::uint8_t *p = At(a, x, y), *q = At(b, x, y);
            for (int k = 0; k < 3; ++k) sum += std::abs(static_cast<int>(p[k]) - static_cast<int>(q[k]));
        }
    return sum / (3.0 * static_cast<double>(box.count()));
}

double ChangedFraction(const Picture& a, const Picture& b, const Region& region, int threshold) {
    if (a.width != b.width || a.height != b.height || a.empty()) return -1;
    const Box box = Pixels(a, region);
    if (box.count() == 0) return 0;
    long long changed = 0;
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x) {
            const std::uint8_t *p = At(a, x, y), *q = At(b, x, y);
            // One channel above the threshold is enough, and the break counts the pixel once
            // however many channels changed. The comparison is strict: with a threshold of 24, a
            // difference of 24 is unchanged and 25 is changed.
            for (int k = 0; k < 3; ++k)
                if (std::abs(static_cast<int>(p[k]) - static_cast<int>(q[k])) > threshold) {
                    ++changed;
                    break;
                }
        }
    return static_cast<double>(changed) / static_cast<double>(box.count());
}

std::size_t DistinctColours(const Picture& p, const Region& region) {
    const Box b = Pixels(p, region);
    std::set<std::uint32_t> colours;
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x) {
            const std::uint8_t* c = At(p, x, y);
            // Packs the channels as 0xRRGGBB, so (255, 128, 0) becomes 0xFF8000 and equal colours
            // fall together in the set.
            colours.insert(static_cast<std::uint32_t>(c[0]) << 16 | static_cast<std::uint32_t>(c[1]) << 8 | c[2]);
        }
    return colours.size();
}

std::string SeedPlayedSession(const std::string& dataDir, const std::string& cloudDir) {
    // The splash and the start-up take a few seconds of frames before the session is saved.
    const BinaryRun first = RunVorlen({"--headless", "--frames", "300", "--data-dir", dataDir, "--cloud-dir", cloudDir});
    // A failed run returns before the preference is written; otherwise StorePrefInt's own result
    // is passed on.
    if (first.exitCode != 0) return "the first session failed: " + first.err;
    return StorePrefInt(dataDir, "playerSettings_hasSeenIntro", 1);
}

const Picture& PictureRun::at(std::int64_t frame) const {
    // Static, so the returned reference stays valid. Being empty, it makes both comparisons return
    // -1, which fails a check for a minimum difference.
    static const Picture kNone;
    auto it = pictures.find(frame);
    return it == pictures.end() ? kNone : it->second;
}

PictureRun RunForPictures(const std::vector<std::string>& args, const std::vector<std::int64_t>& frames) {
    PictureRun r;
    // max_element below is dereferenced, so the list must hold at least one frame.
    if (frames.empty()) {
        r.error = "no frames listed";
        return r;
    }
    // A writable array, because mkdtemp replaces the X's in place.
    char buf[] = "/tmp/vorlen-pictures-XXXXXX";
    if (!mkdtemp(buf)) {
        r.error = "no temporary folder";
        return r;
    }
    const std::string root = buf;
    std::vector<std::string> full = {"--headless"};
    full.insert(full.end(), args.begin(), args.end());
    if (!Has(args, "--data-dir")) full.insert(full.end(), {"--data-dir", root + "/data"});
    const std::int64_t last = *std::max_element(frames.begin(), frames.end());
    // The frames may come in any order: {480, 300} runs to 480. An --until from the caller also
    // keeps --frames from being added.
    if (!Has(args, "--frames") && !Has(args, "--until")) full.insert(full.end(), {"--frames", std::to_string(last)});
    std::string list;
    for (std::int64_t f : frames) list += (list.empty() ? "" : ",") + std::to_string(f);
    full.insert(full.end(), {"--screenshot-at", list, root + "/shots"});
    r.run = RunVorlen(full);
    // A bot stopped by --frames before the end reports a timeout with code 1; the pictures count.
    const std::string ended = "the run ended with code " + std::to_string(r.run.exitCode) + ":\n" + r.run.err;
    for (std::int64_t f : frames) {
        char name[40];
        // Must match the names the binary gives its screenshots: frame 120 is read from
        // frame-000120.png.
        std::snprintf(name, sizeof name, "/shots/frame-%06lld.png", static_cast<long long>(f));
        Picture p;
        std::string unread;
        // Only the first unreadable picture is reported, together with how the run ended, but the
        // remaining ones are still loaded.
        if (LoadPicture(root + name, p, &unread)) r.pictures[f] = std::move(p);
        else if (r.error.empty()) r.error = unread + "\n" + ended;
    }
    std::error_code ec;
    // The pictures are in memory by now, so the folder can go, along with the data folder if it
    // was made here. With the error code, a failed removal does not throw.
    std::filesystem::remove_all(root, ec);
    return r;
}
