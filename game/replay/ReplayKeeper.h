#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/input/Input.h"
#include "game/replay/Replay.h"
#include "game/replay/ReplayClockRecorder.h"

namespace engine {
struct AppOptions;
}
struct GameOptions;

// Keeps every run of a session as a replay in the data folder's replays. The input is taken
// from the frame the in-game menu shows, ready for the swipe that starts the run, to the end of
// the run; the replay waits for that menu in the same way before it plays the input back.
// Sessions whose input already goes to a recorder (--record), bot sessions that keep their own
// runs and replays being played keep nothing here.
class ReplayKeeper : public engine::InputSink {
public:
    // The element whose showing starts a run's input.
    static constexpr const char* kReadyPath = "UI/Menu_Ingame/Shield/Content/ShieldButton";

    // Installs the keeper for this session when it should keep runs; safe to call once per
    // session, before its first frame.
    static void InstallFor(const engine::AppOptions& app, const GameOptions& options);
    static void Uninstall();

    void Record(std::int64_t frame, const engine::InputEvent& e) override;

private:
    explicit ReplayKeeper(std::string dataDir) : m_dataDir(std::move(dataDir)) {}
    void BeforeFrame();
    void RunOver();

    std::string m_dataDir;
    ReplayClockRecorder m_clock;
    ReplayScreen m_screen;
    bool m_sawPlaying = false;
    std::vector<std::pair<std::int64_t, std::string>> m_events; // since the menu showed
    std::int64_t m_readyFrame = -1;
    bool m_shown = false;
    bool m_over = false;
    bool m_mouseAsTouch = false;
    int m_deaths = 0;
    void* m_subscribed = nullptr;
    std::uint64_t m_diedToken = 0, m_overToken = 0;
};
