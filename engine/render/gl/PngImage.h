#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine::gl {

// 8-bit RGBA pixels, rows from the top.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// Reads any PNG libpng understands as RGBA; false, with `error` naming the file and the
// problem, when it cannot (missing, truncated, not a PNG, absurdly large).
bool ReadPng(const std::string& path, Image& out, std::string* error);
// How hard WritePng compresses: fast (zlib level 1, one cheap filter per row) makes files a
// little larger in a fraction of the time of libpng's defaults (level 6, every filter tried).
enum class PngEffort { fast, libpngDefault };
// Writes the image as an RGBA PNG; false, with `error` naming the file, when it cannot.
bool WritePng(const std::string& path, const Image& image, std::string* error, PngEffort effort = PngEffort::fast);
// Fills `rows` rows of RGBA pixels from row `first` (rows from the top) into `out`; false when
// they cannot be had.
using PngBand = std::function<bool(int first, int rows, std::uint8_t* out)>;
// Writes a width × height RGBA PNG whose rows come from `band`, a few at a time, so that the
// whole picture is never held; false, with `error` naming the file, when it cannot (a file
// begun is removed).
bool WritePngBands(const std::string& path, int width, int height, const PngBand& band, std::string* error,
                   PngEffort effort = PngEffort::fast);

} // namespace engine::gl
