#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine {

// The pictures of --screenshot-at: one after each listed frame of a run, written as
// "<dir>/frame-NNNNNN.png" (the frame number, six digits at least) by a drawing function the
// app supplies (the window's renderer or an offscreen one).
class ScreenshotSeries {
public:
    // Draws the current frame into the file; false with the reason in `error`.
    using Draw = std::function<bool(const std::string& file, std::string* error)>;

    ScreenshotSeries(std::vector<std::int64_t> frames, std::string dir, Draw draw);

    static std::string FileName(const std::string& dir, std::int64_t frame);

    // After frame `frame` has ended: writes its picture when it is listed. False, with the
    // reason in `error`, when the picture cannot be written.
    bool AfterFrame(std::int64_t frame, std::string* error);

    // The listed frames that have no picture (the run ended before them), ascending.
    std::vector<std::int64_t> Missing() const;
    int written() const { return m_written; }

private:
    std::vector<std::int64_t> m_frames; // ascending
    std::size_t m_next = 0;
    std::vector<std::int64_t> m_passed; // listed frames the run went past without a picture
    std::string m_dir;
    Draw m_draw;
    int m_written = 0;
};

} // namespace engine
