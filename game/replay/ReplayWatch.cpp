/*
 * Plays a kept replay inside the running game, then puts the player back on the screen they came
 * from. Start loads and checks the replay, fits its input to this screen, notes the menu, counters
 * and input settings in a Watch, restarts the level and attaches script, clock and frame hooks.
 * From then on BeforeFrame keeps the UI hidden and decides whether to stop, while FrameShown holds
 * back the opening wait. Stop detaches all this and returns to the old screen; Forget detaches
 * without returning. The shared state hangs on g_watch, and its being set is what "watching"
 * means.
 */
#include "game/replay/ReplayWatch.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "engine/app/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/input/Screen.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/ScriptTapResolver.h"
#include "engine/ui/UIQuery.h"
#include "game/frame/GameManager.h"
#include "game/replay/ReplayArchive.h"
#include "game/replay/ReplayClockPlayer.h"
#include "game/replay/ReplayKeeper.h"
#include "game/run/GameplayManager.h"
#include "game/run/Swipes.h"
#include "game/ui/Menu_MainMenu.h"
#include "game/ui/UIManager.h"

namespace {

// The run counters the end screen reads, kept across the watch.
struct RunCounters {
    float percentageCompleted = 0, checkpointPercentage = 0, playTime = 0;
    int diamondsCollected = 0, crownsCollected = 0, checkpointReached = 0, checkpointDiamonds = 0, checkpointCrowns = 0;
    int shieldsActive = 0, shieldsSpent = 0;
    bool hasUsedShield = false, hasUsedCheckpoint = false;

    // Filled by position, so the order here has to match the declarations above; two swapped ints
    // would still compile. A new counter needs a place in the fields, here and in Into.
    static RunCounters Of(const GameplayManager& g) {
        return {g.percentageCompleted, g.checkpointPercentage, g.playTime,   g.diamondsCollected,
                g.crownsCollected,     g.checkpointReached,    g.checkpointDiamonds, g.checkpointCrowns,
                g.shieldsActive,       g.shieldsSpent,         g.hasUsedShield,      g.hasUsedCheckpoint};
    }
    void Into(GameplayManager& g) const {
        g.percentageCompleted = percentageCompleted;
        g.checkpointPercentage = checkpointPercentage;
        g.playTime = playTime;
        g.diamondsCollected = diamondsCollected;
        g.crownsCollected = crownsCollected;
        g.checkpointReached = checkpointReached;
        g.checkpointDiamonds = checkpointDiamonds;
        g.checkpointCrowns = checkpointCrowns;
        g.shieldsActive = shieldsActive;
        g.shieldsSpent = shieldsSpent;
        g.hasUsedShield = hasUsedShield;
        g.hasUsedCheckpoint = hasUsedCheckpoint;
    }
};

// Lives from Start to Stop or Forget. The engine references in it can become null meanwhile, so
// they are tested before use.
struct Watch {
    Replay replay;
    std::unique_ptr<engine::ScriptedInput> input;
    std::unique_ptr<ReplayClockPlayer> clock;
    std::int64_t length = 1; // frames of the run after its input starts
    // The first frame shown: a little before the run's first input, so that the wait before
    // the start swipe (the level not yet flown in) passes unseen.
    std::int64_t firstShown = 0;
    // Empty when no menu was active at the start; Stop then goes to the main menu.
    std::string fromMenu;
    bool fromStats = false;
    RunCounters counters;
    engine::Ref<GameplayManager> gameplay;
    // A group per hidden path, with whether the watch added it.
    std::vector<std::pair<engine::Ref<engine::CanvasGroup>, bool>> hiders;
    bool hadResolver = false;
    bool mouseAsTouch = false;
    engine::Application::HookId hook = 0;
    // Counts calls of BeforeFrame, not frames of the replay's clock.
    int frames = 0;
};

std::unique_ptr<Watch> g_watch;
std::string g_lastFile;
int g_lastLevel = 0;

// Hides what is there of the hidden paths (a level's tutorial comes with the level).
void Hide(Watch& w) {
    for (const char* path : ReplayWatch::kHiddenPaths) {
        engine::GameObject* go = engine::UIQuery::Find(path);
        if (!go) continue;
        engine::CanvasGroup* group = go->GetComponent<engine::CanvasGroup>();
        // Compared by component, not by path: when a level brings a new object to the same path,
        // its group is unknown here and gets hidden and listed too.
        const bool known = std::any_of(w.hiders.begin(), w.hiders.end(), [&](const auto& h) { return h.first.get() == group; });
        if (group && known) continue;
        const bool added = !group;
        if (added) group = go->AddComponent<engine::CanvasGroup>();
        group->alpha = 0;
        w.hiders.emplace_back(engine::Ref<engine::CanvasGroup>(group), added);
    }
}

// Only presses count. Releases and moves are ignored, so lifting the finger that started the watch
// does not end it.
bool Ends(const engine::InputEvent& e) {
    using T = engine::InputEventType;
    if (e.type == T::TouchDown || e.type == T::MouseDown) return true;
    return e.type == T::KeyDown && (e.key == engine::KeyCode::Escape || e.key == engine::KeyCode::GamepadBack);
}

// Before each frame's input: the player's own events end the watch and never reach the run;
// the watched run's end does too.
void BeforeFrame() {
    Watch* w = g_watch.get();
    if (!w) return;
    bool stop = false;
    // One call empties the whole queue; once stop is set, only the test of the remaining events is
    // skipped.
    for (const engine::InputEvent& e : engine::Input::TakeQueued()) stop = stop || Ends(e);
    GameplayManager* gp = w->gameplay.get();
    if (!gp || gp->watchedRunOver) stop = true;
    // A run whose input is over and that has not ended by itself after a while is let go.
    if (w->clock && w->clock->frame() > w->length + 600) stop = true;
    // 20 * 60 * 60 is 72000 calls, twenty minutes at 60 frames a second. This also bounds a replay
    // without a clock, which the test above passes over; with a clock and a length of 3000, that
    // test already stops at frame 3601.
    if (++w->frames > 20 * 60 * 60) stop = true;
    // Stop destroys the Watch that w points to, so w must not be used after it.
    if (stop) ReplayWatch::Stop();
    else Hide(*w);
}

// Whether the watched run's frame is drawn: not while the run waits for its first input.
bool FrameShown() {
    // A frame is held back only while the clock runs short of firstShown and the game is still
    // waiting. If the run begins earlier than expected, drawing starts with it; without a clock
    // each frame is drawn.
    const Watch* w = g_watch.get();
    if (!w || !w->clock || !w->clock->started() || w->clock->frame() >= w->firstShown) return true;
    const GameplayManager* gp = w->gameplay.get();
    return !gp || gp->GetGameplayState() != GameplayState::waiting;
}

} // namespace

bool ReplayWatch::Watchable(const Replay& replay) {
    const GameManager* gm = GameManager::Instance;
    // Levels count from 1, so 0 and numbers past the catalogue are turned away before the index
    // below is formed. Start relies on this range check too.
    if (!gm || replay.level < 1 || replay.level > static_cast<int>(gm->levels.size())) return false;
    if (gm->levels[static_cast<std::size_t>(replay.level - 1)].notYetAvailable) return false;
    if (replay.tempo != 1) return false;
    return ReplayClockPlayer::StartPathOf(replay) == ReplayKeeper::kReadyPath;
}

std::string ReplayWatch::LastRunFile(int levelNumber) {
    if (g_lastFile.empty() || g_lastLevel != levelNumber) return {};
    std::error_code ec;
    // With the error code, a failing file check does not throw but counts as a missing file.
    return std::filesystem::exists(g_lastFile, ec) ? g_lastFile : std::string();
}

// There is one slot for all levels: a newer run replaces the older one, and an empty path clears
// it.
void ReplayWatch::SetLastRunFile(const std::string& path, int levelNumber) {
    g_lastFile = path;
    g_lastLevel = levelNumber;
}

std::string ReplayWatch::BestFile(int levelNumber) {
    const std::string dataDir = engine::Application::persistentDataPath;
    if (dataDir.empty()) return {};
    std::vector<ReplayArchive::Entry> entries = ReplayArchive::List(dataDir);
    // Ascending numbers make the choice independent of the listing's order: a later run takes over
    // only if BetterThan prefers it to the best so far.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
    const ReplayArchive::Entry* best = nullptr;
    Replay r;
    std::string why;
    const std::filesystem::path folder = std::filesystem::path(dataDir) / ReplayArchive::kFolder;
    for (const ReplayArchive::Entry& e : entries) {
        if (!e.readable || e.practice || e.level != levelNumber || (best && !e.result.BetterThan(best->result))) continue;
        // Only entries that would win are loaded. One that fails to load or cannot be watched
        // leaves the earlier best standing. The pointer stays valid because entries is not changed
        // after the sort.
        if (Replay::Load((folder / e.file).string(), r, why) && Watchable(r)) best = &e;
    }
    return best ? (folder / best->file).string() : std::string();
}

bool ReplayWatch::Watching() { return g_watch != nullptr; }

float ReplayWatch::Progress() {
    const Watch* w = g_watch.get();
    if (!w || !w->clock || w->clock->frame() < w->firstShown) return 0;
    const std::int64_t played = w->clock->frame() - w->firstShown;
    // With firstShown 100 and length 1100, frame 600 gives 500 / 1000 = 0.5. The lower bound of 1
    // avoids dividing by zero, and the clamp holds the bar at 1 while the clock runs on past the
    // length.
    return std::clamp(static_cast<float>(played) / static_cast<float>(std::max<std::int64_t>(1, w->length - w->firstShown)),
                      0.0f, 1.0f);
}

bool ReplayWatch::Shown(std::string_view path) {
    if (!g_watch) return engine::ScriptTapResolver::Shown(path);
    std::vector<float> alphas;
    for (auto& [group, added] : g_watch->hiders) {
        // Lifts the hiding just for the question below and then puts it back. A vanished group
        // still gets an entry, so that the indices of both lists stay in step.
        alphas.push_back(group ? group->alpha : 1);
        if (group) group->alpha = 1;
    }
    const bool shown = engine::ScriptTapResolver::Shown(path);
    for (std::size_t i = 0; i < alphas.size(); ++i)
        if (auto& group = g_watch->hiders[i].first) group->alpha = alphas[i];
    return shown;
}

// Everything that can fail comes before the first change to the game, so a false return leaves
// menu, run and input as they were.
bool ReplayWatch::Start(const std::string& path, std::string& why) {
    if (g_watch) {
        why = "a replay is being watched already";
        return false;
    }
    GameManager* gm = GameManager::Instance;
    GameplayManager* gp = GameplayManager::Instance;
    UIManager* ui = UIManager::Instance;
    if (!gm || !gp || !ui) {
        why = "the game is not running";
        return false;
    }
    auto w = std::make_unique<Watch>();
    if (!Replay::Load(path, w->replay, why)) return false;
    if (!Watchable(w->replay)) {
        why = path + ": not a run the game can play back";
        return false;
    }
    engine::InputScript script;
    if (!w->replay.Script(path, script, why)) return false;
    // Fingers go down where they would on the screen the run was played on, and move as far on
    // the glass as they did there: the swipe and drag thresholds are lengths in inches.
    {
        const ReplayScreen kept = w->replay.screen.value_or(
            ReplayScreen{engine::Screen::kDefaultWidth, engine::Screen::kDefaultHeight, engine::Screen::kDefaultDpi});
        const float dpi = engine::Screen::dpi > 0 ? engine::Screen::dpi : Swipes::kFallbackDpi;
        // Positions scale with the pixels: from 1080 wide to 1440 wide is a factor of 1.33.
        // Gesture lengths scale with density instead: from 160 to 320 dpi they double in pixels
        // and stay the same in inches.
        const engine::Vector2 scale{static_cast<float>(engine::Screen::width) / static_cast<float>(kept.width),
                                    static_cast<float>(engine::Screen::height) / static_cast<float>(kept.height)};
        const float gesture = dpi / (kept.dpi > 0 ? kept.dpi : Swipes::kFallbackDpi);
        if (scale != engine::Vector2{1, 1} || gesture != 1) script.PlaceOnScreen(scale, gesture);
    }
    std::int64_t last = 0;
    for (const engine::ScriptedEvent& e : script.events) last = std::max(last, e.frame);
    if (w->replay.clock) last = std::max(last, w->replay.clock->lastFrame());
    w->length = std::max<std::int64_t>(1, last);
    // -1 stands for no such input; firstShown then becomes 0 and nothing is held back.
    std::int64_t firstInput = -1;
    for (const engine::ScriptedEvent& e : script.events)
        if (e.segment == 1 && e.waitPath.empty() && (firstInput < 0 || e.frame < firstInput)) firstInput = e.frame;
    w->firstShown = std::max<std::int64_t>(0, firstInput);
    // Steps back from the first input until the lead-in is filled or frame 0 is reached. At 1/60 s
    // a frame, 0.33 s takes 20 steps, so a first input at frame 90 gives 70.
    for (double shown = 0; w->firstShown > 0 && shown < kLeadInSeconds;) {
        --w->firstShown;
        const std::optional<double> seconds = w->replay.clock ? w->replay.clock->SecondsAt(w->firstShown) : std::nullopt;
        shown += seconds ? *seconds : 1.0 / 60.0;
    }

    // Read before the popup is closed and the in-game menu pushed in below, which would replace
    // what is noted here.
    w->fromMenu = ui->GetActiveMenuID();
    w->fromStats = ui->GetActivePopupID() == "POPUP_LEVELSTATS";
    w->counters = RunCounters::Of(*gp);
    w->gameplay = engine::Ref<GameplayManager>(gp);
    w->hadResolver = engine::ScriptedInput::HasTapResolver();
    w->mouseAsTouch = engine::Input::mouseAsTouch();

    // Taken before the move, after which w is empty.
    GameManager::Level* level = &gm->levels[static_cast<std::size_t>(w->replay.level - 1)];
    g_watch = std::move(w);
    Watch& watch = *g_watch;
    Hide(watch);
    gp->watching = true;
    // A flag left over from an earlier watch would make BeforeFrame stop this one at once.
    gp->watchedRunOver = false;
    engine::Time::timeScale = 1;
    if (ui->IsAnyPopupActive()) ui->ClosePopup();
    ui->ClearPopupQueue();
    for (const auto& m : ui->menus)
        if (auto* main = dynamic_cast<Menu_MainMenu*>(m.menu.get())) main->clickedPlay = true;
    gm->SelectLevel(level, true);
    gp->SetState(GameplayState::restart);
    ui->PushIn("MENU_INGAME");

    engine::ScriptTapResolver::Install();
    // The probe has to see through the watch's own hiding, or the run's taps would find their
    // buttons not shown.
    engine::ScriptedInput::SetVisibleProbe(&ReplayWatch::Shown);
    if (watch.replay.clock) {
        watch.clock = std::make_unique<ReplayClockPlayer>(*watch.replay.clock, ReplayKeeper::kReadyPath, &ReplayWatch::Shown);
        watch.clock->Install();
    }
    // The script is given away here, so length and firstShown had to be worked out from its events
    // before.
    watch.input = std::make_unique<engine::ScriptedInput>(std::move(script));
    watch.input->Attach();
    watch.hook = engine::Application::AddInputHook(BeforeFrame);
    engine::Application::SetFrameShown(FrameShown);
    engine::Log::Info("watching " + path);
    return true;
}

namespace {

// Takes the watch off the frame loop: its input hook, frame filter, script and clock.
std::unique_ptr<Watch> Unhook() {
    // Needs a watch to be set, which both callers check. Emptying g_watch first means Watching is
    // false from here on, while the caller keeps the notes it needs for the return.
    std::unique_ptr<Watch> w = std::move(g_watch);
    engine::Application::RemoveHook(w->hook);
    engine::Application::SetFrameShown(nullptr);
    if (w->input) w->input->Detach();
    if (w->clock) w->clock->Uninstall();
    return w;
}

} // namespace

void ReplayWatch::Forget() {
    if (!g_watch) return;
    std::unique_ptr<Watch> w = Unhook();
    // Leaves menus, time scale and hidden groups untouched.
    if (GameplayManager* gp = w->gameplay.get()) gp->watching = gp->watchedRunOver = false;
}

void ReplayWatch::Stop() {
    if (!g_watch) return;
    std::unique_ptr<Watch> w = Unhook();
    if (w->hadResolver) engine::ScriptTapResolver::Install();
    else engine::ScriptTapResolver::Uninstall();
    engine::Input::SetMouseAsTouch(w->mouseAsTouch);
    // Fingers of the run still down are let go where the run is no more.
    engine::Input::TakeQueued();
    for (auto& [group, added] : w->hiders) {
        // A tutorial's group may have gone with its level. Of those left, only groups the watch
        // added are removed; the others just become visible again.
        if (!group) continue;
        group->alpha = 1;
        if (added) engine::Object::Destroy(group.get());
    }
    GameplayManager* gp = w->gameplay.get();
    UIManager* ui = UIManager::Instance;
    // A run watched to its end leaves the end screen over that end, as the run itself did.
    const bool keepEnd = gp && gp->watchedRunOver && w->fromMenu == "MENU_ENDSCREEN";
    if (!keepEnd) engine::Time::timeScale = 1;
    // The restart happens while watching is still set. The counters go back after it and before
    // the end screen is pushed in, so that the screen finds the old run's numbers.
    if (gp) {
        if (!keepEnd) gp->SetState(GameplayState::restart);
        gp->watching = false;
        gp->watchedRunOver = false;
        // The end screen shows the run it showed before.
        if (w->fromMenu == "MENU_ENDSCREEN") w->counters.Into(*gp);
    }
    if (ui) {
        if (ui->IsAnyPopupActive()) ui->ClosePopup();
        ui->ClearPopupQueue();
        ui->PushIn(w->fromMenu.empty() ? std::string("MENU_MAINMENU") : w->fromMenu);
        if (w->fromStats) ui->PopIn("POPUP_LEVELSTATS", true);
    }
    engine::Log::Info("the replay is over");
}
