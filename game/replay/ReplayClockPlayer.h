#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "game/replay/Replay.h"

// Plays a kept clock back on the installed app loop: from the frame the replay's input starts
// (the frame that begins with `startPath` shown, or the next frame when it is empty), the loop
// gets the kept frame times and the run the kept steps, starting from the kept clock stand.
class ReplayClockPlayer {
public:
    // `shown` says whether an element is shown (empty: as a script's wait sees it).
    using Probe = std::function<bool(std::string_view path)>;
    ReplayClockPlayer(ReplayClock clock, std::string startPath, Probe shown = {});
    ~ReplayClockPlayer() { Uninstall(); }
    ReplayClockPlayer(const ReplayClockPlayer&) = delete;
    ReplayClockPlayer& operator=(const ReplayClockPlayer&) = delete;

    void Install();
    void Uninstall();
    bool started() const { return m_frame >= 0; }
    // The clock's frame that runs now (-1 before the start).
    std::int64_t frame() const { return m_frame; }

    // The element whose showing starts a replay's input, when its script begins by waiting.
    static std::string StartPathOf(const Replay& replay);

private:
    std::optional<double> NextFrame();
    ReplayClock m_clock;
    std::string m_startPath;
    Probe m_shown;
    std::int64_t m_frame = -1;
    bool m_installed = false;
    void* m_stepOwner = nullptr;
};
