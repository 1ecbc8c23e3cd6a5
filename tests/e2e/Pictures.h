#pragma once
// Pixel checks on pictures of real headless runs (offscreen EGL): run the binary with
// --screenshot-at, load the PNGs, compare regions. Regions are fractions of the picture, so a
// check reads the same at any screen size.
//
//     PictureRun r = RunForPictures({"--level", "1"}, {120, 180});
//     ASSERT_TRUE(r.ok()) << r.error;
//     EXPECT_GT(MeanDifference(r.at(120), r.at(180), Region::Top(0.3)), 4.0);
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "RunBinary.h"

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba; // rows from the top
    bool empty() const { return width <= 0 || height <= 0; }
};

struct Rgb {
    double r = 0, g = 0, b = 0;
    double luma() const { return 0.299 * r + 0.587 * g + 0.114 * b; }
};

// [x0, x1) × [y0, y1) as fractions of the width and height, y from the top.
struct Region {
    double x0 = 0, y0 = 0, x1 = 1, y1 = 1;
    static Region Whole() { return {}; }
    static Region Top(double fraction) { return {0, 0, 1, fraction}; }
    static Region Bottom(double fraction) { return {0, 1 - fraction, 1, 1}; }
};

// False with the reason in `error` when the file is not a readable PNG.
bool LoadPicture(const std::string& path, Picture& out, std::string* error = nullptr);
bool SavePicture(const std::string& path, const Picture& p, std::string* error = nullptr);

// The mean colour of a region, channels 0..255.
Rgb MeanColour(const Picture& p, const Region& region = Region::Whole());
// The mean absolute difference of two same-sized pictures over a region, per channel, 0..255;
// -1 when the sizes differ.
double MeanDifference(const Picture& a, const Picture& b, const Region& region = Region::Whole());
// The fraction (0..1) of the region's pixels whose channels differ by more than `threshold`.
double ChangedFraction(const Picture& a, const Picture& b, const Region& region = Region::Whole(), int threshold = 24);
// How many distinct colours the region holds (a cleared or flat screen has very few).
std::size_t DistinctColours(const Picture& p, const Region& region = Region::Whole());

// Leaves a data folder as a whole first session would (its session counted, so that the next
// one reads the saved settings, such as the quality, instead of the first start's defaults), with
// the intro marked as seen. Empty on success, else what went wrong.
std::string SeedPlayedSession(const std::string& dataDir, const std::string& cloudDir);

// One headless run with a picture after each listed frame. `args` are the run's own arguments
// ("--level", "3", ...); --headless, --screenshot-at and (unless given) --data-dir and --frames
// (the last listed frame) are added. A fresh data folder is made per run unless `args` name one.
struct PictureRun {
    BinaryRun run;
    std::map<std::int64_t, Picture> pictures;
    std::string error; // empty when every picture was taken and loaded (run.exitCode is the run's own)
    bool ok() const { return error.empty(); }
    // The picture of a listed frame (an empty one when it was not taken).
    const Picture& at(std::int64_t frame) const;
};
PictureRun RunForPictures(const std::vector<std::string>& args, const std::vector<std::int64_t>& frames);
