/*
 * Walks a sorted list of frame numbers with one cursor as the run advances, calling the drawing
 * function when the current frame is the next one listed. AfterFrame expects ascending frame
 * numbers.
 */
#include "engine/app/ScreenshotSeries.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace engine {

ScreenshotSeries::ScreenshotSeries(std::vector<std::int64_t> frames, std::string dir, Draw draw)
    : m_frames(std::move(frames)), m_dir(std::move(dir)), m_draw(std::move(draw)) {
    std::sort(m_frames.begin(), m_frames.end());
    // A duplicate would still be at the cursor after its twin was drawn: with 5 listed twice,
    // frame 6 would report 5 as passed over.
    m_frames.erase(std::unique(m_frames.begin(), m_frames.end()), m_frames.end());
}

std::string ScreenshotSeries::FileName(const std::string& dir, std::int64_t frame) {
    char name[40];
    // Frame 42 in "shots" gives "shots/frame-000042.png"; an empty dir gives the bare file name.
    std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(frame));
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

bool ScreenshotSeries::AfterFrame(std::int64_t frame, std::string* error) {
    // Frames passed over (none in a normal run) are left for Missing to report.
    while (m_next < m_frames.size() && m_frames[m_next] < frame) m_passed.push_back(m_frames[m_next++]);
    if (m_next >= m_frames.size() || m_frames[m_next] != frame) return true;
    ++m_next;
    const std::string file = FileName(m_dir, frame);
    if (!m_draw || !m_draw(file, error)) return false;
    ++m_written;
    return true;
}

std::vector<std::int64_t> ScreenshotSeries::Missing() const {
    std::vector<std::int64_t> missing = m_passed;
    missing.insert(missing.end(), m_frames.begin() + static_cast<std::ptrdiff_t>(m_next), m_frames.end());
    return missing;
}

} // namespace engine
