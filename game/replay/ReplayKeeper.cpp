#include "game/replay/ReplayKeeper.h"

#include "engine/app/Application.h"
#include "engine/app/CommandLine.h"
#include "game/frame/GameOptions.h"
#include "engine/input/InputScript.h"
#include "engine/ui/ScriptTapResolver.h"
#include "game/frame/GameManager.h"
#include "game/replay/ReplayRun.h"
#include "game/replay/ReplayWatch.h"
#include "engine/input/Screen.h"
#include "game/run/GameplayManager.h"
#include "game/ui/UIManager.h"

namespace {

std::unique_ptr<ReplayKeeper> g_keeper;
engine::Application::HookId g_hook = 0;

} // namespace

void ReplayKeeper::InstallFor(const engine::AppOptions& app, const GameOptions& o) {
    Uninstall();
    // A bot session of one level keeps its run itself; a replay played is no new run; a
    // recorder already installed has the input.
    if (!o.replayFile.empty() || !app.recordFile.empty() || (o.autoplay && o.level) || app.dataDir.empty()) return;
    g_keeper.reset(new ReplayKeeper(app.dataDir));
    g_keeper->m_clock.Install();
    engine::Input::SetRecorder(g_keeper.get());
    g_hook = engine::Application::AddInputHook([] {
        if (g_keeper) g_keeper->BeforeFrame();
    });
}

void ReplayKeeper::Uninstall() {
    if (!g_keeper) return;
    engine::Input::SetRecorder(nullptr);
    engine::Application::RemoveHook(g_hook);
    GameplayManager* gp = GameplayManager::Instance;
    if (gp && gp == g_keeper->m_subscribed) {
        gp->PlayerDied.Unsubscribe(g_keeper->m_diedToken);
        gp->GameOver.Unsubscribe(g_keeper->m_overToken);
    }
    g_keeper.reset();
}

void ReplayKeeper::Record(std::int64_t frame, const engine::InputEvent& e) {
    if (m_readyFrame < 0 || frame < m_readyFrame) return;
    m_events.emplace_back(frame - m_readyFrame, engine::InputScript::FormatEvent(frame - m_readyFrame, e));
}

// Before Input starts the frame, as a script's wait asks: the frame whose start finds the
// in-game menu shown is the replay's first.
void ReplayKeeper::BeforeFrame() {
    GameplayManager* gp = GameplayManager::Instance;
    if (gp && gp != m_subscribed) {
        m_subscribed = gp;
        m_diedToken = gp->PlayerDied.Subscribe([this] { ++m_deaths; });
        // The death that ends a run is told after the end: the run is kept in the next frame.
        m_overToken = gp->GameOver.Subscribe([this] { m_over = true; });
    }
    // A replay being watched is no run of the player's.
    if (gp && gp->watching) {
        m_readyFrame = -1;
        m_over = false;
        m_shown = true;
        return;
    }
    if (gp && gp->GetGameplayState() == GameplayState::playing) m_sawPlaying = true;
    // A finished run fires no GameOver: the end screen after a run in play says it is over.
    const UIManager* ui = UIManager::Instance;
    if (m_readyFrame >= 0 && m_sawPlaying && gp && gp->GetGameplayState() == GameplayState::waiting && ui &&
        ui->GetActiveMenuID() == "MENU_ENDSCREEN")
        m_over = true;
    if (m_over) {
        m_over = false;
        RunOver();
    }
    const bool shown = gp && gp->GetGameplayState() == GameplayState::waiting && engine::ScriptTapResolver::Shown(kReadyPath);
    if (shown && !m_shown && gp && !gp->hasUsedCheckpoint) {
        m_readyFrame = engine::Input::frame() + 1;
        m_events.clear();
        m_deaths = 0;
        m_sawPlaying = false;
        m_mouseAsTouch = engine::Input::mouseAsTouch();
        m_screen = {engine::Screen::width, engine::Screen::height, engine::Screen::dpi};
        m_clock.BeginWithThisFrame();
    }
    m_shown = shown;
}

void ReplayKeeper::RunOver() {
    const GameplayManager* gp = GameplayManager::Instance;
    GameManager* gm = GameManager::Instance;
    if (m_readyFrame < 0 || !gp || !gm || !gm->GetSelectedLevel()) return;
    const auto& levels = gm->GetLevels();
    const int index = gm->GetSelectedLevelIndex();
    // A level outside the catalogue (the test level) cannot be played back by number.
    if (index >= static_cast<int>(levels.size()) || &levels[static_cast<std::size_t>(index)] != gm->GetSelectedLevel()) return;
    ReplayResult r;
    r.completion = gp->GetPercentCompleted();
    r.diamonds = gp->GetDiamondsCollected();
    r.crowns = gp->GetCrownsCollected();
    r.perfect = r.completion >= 1 && !gp->hasUsedCheckpoint && !gp->hasUsedShield && r.diamonds == gm->diamondsPerLevel &&
                r.crowns == gm->crownsPerLevel;
    r.deaths = m_deaths;
    std::string input = engine::InputScript::FormatMouseAsTouch(m_mouseAsTouch) + "\n0 wait " + kReadyPath + "\n";
    for (const auto& [frame, line] : m_events) input += line + "\n";
    Replay replay = ReplayRun::Make(nlohmann::json::object(), index + 1, std::move(input));
    replay.result = r;
    replay.screen = m_screen;
    replay.clock = m_clock.clock();
    const std::string path = ReplayRun::Keep(m_dataDir, replay);
    if (!path.empty()) ReplayWatch::SetLastRunFile(path, index + 1);
    m_readyFrame = -1;
    m_sawPlaying = false;
    m_events.clear();
}
