/*
 * Builds a Replay from a run's JSON summary and the live session, and files it through
 * ReplayArchive. Tempo, checkpoint and audio offset are read from the current managers, so Make
 * has to be called while the run's own manager is still in place; where a manager is absent,
 * defaults stand in.
 */
#include "game/replay/ReplayRun.h"

#include "engine/core/Log.h"
#include "engine/input/Screen.h"
#include "game/frame/GameManager.h"
#include "game/persistence/PlayerStats.h"
#include "game/replay/ReplayArchive.h"
#include "game/run/GameplayManager.h"

namespace ReplayRun {

ReplayResult ResultOf(const nlohmann::json& run) {
    ReplayResult r;
    r.completion = static_cast<float>(run.value("percentageCompleted", 0.0));
    // Absent fields leave the defaults, so an empty object gives a zero result. The object checks
    // matter because value() throws on other JSON types.
    if (run.contains("diamonds") && run["diamonds"].is_object()) r.diamonds = run["diamonds"].value("collected", 0);
    if (run.contains("crowns") && run["crowns"].is_object()) r.crowns = run["crowns"].value("collected", 0);
    r.perfect = run.value("perfectRun", false);
    r.deaths = run.value("deaths", 0);
    return r;
}

Replay Make(const nlohmann::json& run, int level, std::string input) {
    Replay r;
    r.build = ReplayBuild();
    r.level = level;
    // A practice run plays back at its tempo, from where it started.
    const GameplayManager* gp = GameplayManager::Instance;
    r.tempo = gp ? gp->RunTimeScale() : 1.0;
    r.practiceFrom = gp && gp->practice && gp->StartedAtCheckpoint() ? gp->practice->fromCheckpoint : 0;
    const GameManager* gm = GameManager::Instance;
    r.audioOffsetMs = gm && gm->playerStats ? gm->playerStats->audioOffset() : 0;
    r.result = ResultOf(run);
    r.screen = ReplayScreen{engine::Screen::width, engine::Screen::height, engine::Screen::dpi};
    // An empty clock that a caller with recorded times replaces, as ReplayKeeper does.
    r.clock = ReplayClock{};
    r.input = std::move(input);
    return r;
}

std::string Keep(const std::string& dataDir, const Replay& replay) {
    std::string error;
    const std::string path = ReplayArchive::Keep(dataDir, replay, error);
    // A failure is only logged; callers tell it by the empty path.
    if (path.empty()) engine::Log::Warning("the run is not kept as a replay: " + error);
    else engine::Log::Info("replay " + path);
    return path;
}

} // namespace ReplayRun
