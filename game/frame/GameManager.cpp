/*
 * Holds the level catalogue, the player's progress and settings, and the menu background scene.
 * Initialize subscribes to scene loads and lets Load fill levels and PlayerStats from
 * CloudManager; Startup then picks the main menu or the intro from the loaded hasSeenIntro. During
 * a run the checkpoint and shield counters grow in memory, and GameOver merges the result into the
 * store through the small Merge and AddCount helpers, which hand back the value to keep.
 * selectedLevel points at a Level, normally one inside levels, so that list must not be resized
 * while a selection is held.
 */
#include "game/frame/GameManager.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/app/Application.h"
#include "engine/core/Log.h"
#include "engine/reflect/Registry.h"
#include "engine/render/Material.h"
#include "engine/render/ShaderTable.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Text.h"
#include "game/persistence/CloudManager.h"
#include "game/persistence/PlayerStats.h"
#include "game/presentation/IntroQualityChecker.h"
#include "game/presentation/MenuMusic.h"
#include "game/run/LevelManager.h"
#include "game/ui/UIManager.h"
#include "platform/AudioPlayer.h"
#include "platform/Localization.h"
#include "platform/Platform.h"
#include "platform/WebLinks.h"

using engine::Log;

namespace {

constexpr const char* kCameraOffsetPath = "Gameplay/PlayerRoot/FollowRoot/Player/CameraOffset";

// Nearest integer, a half to the even neighbour; saturates instead of overflowing.
int RoundHalfEven(float v) {
    if (std::isnan(v)) return 0;
    double r = std::nearbyint(static_cast<double>(v));
    // The limits are compared in double before the cast, because converting an out-of-range value
    // to int is undefined. With the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    if (r >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (r <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(r);
}

int SaturatingAdd(int a, int b) {
    std::int64_t s = static_cast<std::int64_t>(a) + b;
    if (s > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (s < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(s);
}

CloudManager* Store() {
    if (!CloudManager::Instance) Log::Error("GameManager: no CloudManager; progress is not stored");
    return CloudManager::Instance;
}

// Hands the value to the store and returns what the store answers, which callers keep as the new
// value. Without a store the value comes back unchanged, so progress lives on in memory.
int MergeInt(int value, const std::string& key) {
    CloudManager* s = Store();
    return s ? s->Save(value, key, true) : value;
}
float MergeFloat(float value, const std::string& key) {
    CloudManager* s = Store();
    return s ? s->Save(value, key, true) : value;
}
bool MergeBool(bool value, const std::string& key) {
    CloudManager* s = Store();
    return s ? s->Save(value, key, true) : value;
}
// Counters add up over the player's devices; `total` stays when nothing can store them.
int AddCount(int total, int amount, const std::string& key) {
    CloudManager* s = Store();
    // A negative amount adds nothing when there is no store: 10 and -3 stay 10.
    return s ? s->AddToCounter(amount, key) : SaturatingAdd(total, std::max(amount, 0));
}

} // namespace

// Turns a zero-based index into the number used in background scene names: 0 gives "01", 8 gives
// "09" and 9 gives "10".
std::string GameManager::LevelNumberText(int index) {
    int n = index + 1;
    if (n >= 0 && n < 10) return "0" + std::to_string(n);
    return std::to_string(n);
}

void GameManager::Initialize() {
    Instance = this;
    playerStats = GetComponent<PlayerStats>();
    if (!playerStats) {
        Log::Error("GameManager: no PlayerStats on \"" + gameObject()->name + "\"; one is added");
        playerStats = gameObject()->AddComponent<PlayerStats>();
    }
    // The flag keeps a second Initialize from subscribing twice, which would run BackgroundLoaded
    // twice per scene.
    if (!m_subscribedSceneLoaded) {
        // The scene events outlive any one scene: reach this manager through a weak handle.
        engine::Ref<GameManager> self(this);
        m_sceneLoadedToken = engine::SceneManager::sceneLoaded().Subscribe(
            [self](engine::Scene scene, engine::LoadSceneMode mode) {
                if (self) self->BackgroundLoaded(scene, mode);
            });
        m_subscribedSceneLoaded = true;
    }
    // Load comes before the frame rate and the unlock pass, since both read what it fills in.
    Load();
    // The player's frame-rate choice holds from the start, not only after a toggle.
    ApplyFrameRateTarget();
    // Opens the successor of each completed level unless it is already permanently unlocked.
    // Writing i + 1 < size also covers an empty list, where size - 1 would wrap around to a huge
    // unsigned number.
    for (std::size_t i = 0; i + 1 < levels.size(); ++i) {
        if (levels[i].percentageCompleted >= 1.0f && !levels[i + 1].permanentlyUnlocked)
            UnlockLevel(&levels[i + 1], true);
    }
}

// The text scale is static and outlives this object, so it returns to 1 here. A manager that has
// already been replaced as Instance leaves early and does not disturb its successor's scale.
GameManager::~GameManager() {
    if (Instance != this) return;
    Instance = nullptr;
    engine::Text::SetTextScale(1);
}

void GameManager::OnDestroy() {
    if (m_subscribedSceneLoaded) {
        engine::SceneManager::sceneLoaded().Unsubscribe(m_sceneLoadedToken);
        m_subscribedSceneLoaded = false;
    }
}

// Returning players get the main menu at once; others get the first level's background with the
// intro scene loaded alongside it, and isWatchingIntro stays set until SetHasSeenIntro.
void GameManager::Startup() {
    const bool seen = playerStats && playerStats->hasSeenIntro();
    if (seen) {
        if (UIManager::Instance)
            UIManager::Instance->PushIn("MENU_MAINMENU");
        else
            Log::Error("GameManager: no UIManager to show \"MENU_MAINMENU\"");
    } else {
        CheckBackground(0, false);
        if (!engine::SceneManager::LoadSceneAsync("Level_Intro", engine::LoadSceneMode::Additive))
            Log::Error("GameManager: the intro scene \"Level_Intro\" could not be loaded");
        isWatchingIntro = true;
    }

    engine::Transform* offset = nullptr;
    std::vector<engine::GameObject*> roots;
    gameObject()->scene().GetRootGameObjects(roots);
    const std::string path = kCameraOffsetPath;
    // The first path segment names a root object and the rest is searched below it: root
    // "Gameplay", then "PlayerRoot/FollowRoot/Player/CameraOffset". Roots of the same name are
    // tried in turn until one has the path.
    const std::string rootName = path.substr(0, path.find('/'));
    for (engine::GameObject* root : roots) {
        if (root->name != rootName) continue;
        offset = root->transform()->Find(path.substr(rootName.size() + 1));
        if (offset) break;
    }
    IntroQualityChecker* checker = offset ? offset->gameObject()->GetComponent<IntroQualityChecker>() : nullptr;
    if (checker)
        checker->Setup(seen);
    else
        Log::Warning(std::string("GameManager: no IntroQualityChecker at \"") + kCameraOffsetPath + "\"");
}

// Matches by address, not by levelId, so a copy of a Level or a null pointer gives -1.
int GameManager::IndexOf(const Level* level) const {
    if (!level) return -1;
    for (std::size_t i = 0; i < levels.size(); ++i)
        if (&levels[i] == level) return static_cast<int>(i);
    return -1;
}

// Makes the level current, swaps the background and, with loadNow, asks LevelManager for its
// scene. A pointer outside the catalogue uses the scenes of index 0 and is not recorded as last
// played, though selectedLevel still holds it.
void GameManager::SelectLevel(Level* level, bool loadNow) {
    int i = IndexOf(level);
    if (i >= 0) {
        if (playerStats) playerStats->lastLevelPlayed(i);
    } else {
        i = 0;
    }
    selectedLevel = level;
    CheckBackground(i, false);
    if (loadNow) {
        if (LevelManager::Instance)
            LevelManager::Instance->CheckLoadedLevel(LevelSceneName(i));
        else
            Log::Error("GameManager: no LevelManager to load \"" + LevelSceneName(i) + "\"");
    }
}

void GameManager::SelectBackground(Level* level, bool followState) {
    int i = IndexOf(level);
    if (i >= 0) {
        if (playerStats) playerStats->lastLevelPlayed(i);
    } else {
        // One past the last level stands for an entry outside the catalogue: with 5 levels
        // SwitchSong gets 5, while CheckBackground clamps it to 4.
        i = static_cast<int>(levels.size());
    }
    if (MenuMusic::Instance) MenuMusic::Instance->SwitchSong(i, followState);
    CheckBackground(i, followState);
}

// Replaces the background scene for a level index. The load is asynchronous, and loadedBackground
// is updated by BackgroundLoaded when the new scene arrives. With followState set,
// "Background_ComingSoon" is loaded whatever the index.
void GameManager::CheckBackground(int index, bool followState) {
    if (levels.empty()) {
        Log::Warning("GameManager: the level catalogue is empty; no background is loaded");
        return;
    }
    if (index < 0) index = 0;
    if (index > static_cast<int>(levels.size()) - 1) index = static_cast<int>(levels.size()) - 1;
    const std::string number = LevelNumberText(index);
    const std::string wanted = followState ? "Background_" : "Background_" + number;

    if (loadedBackground.isLoaded()) {
        // Index 2 wants "Background_03"; if that scene is already loaded and followState is off,
        // it stays and nothing is reloaded.
        if (loadedBackground.name() != wanted || followState)
            engine::SceneManager::UnloadSceneAsync(loadedBackground);
        else
            return;
    }
    const std::string toLoad = (!followState && levels[static_cast<std::size_t>(index)].hasBackground)
                                   ? "Background_" + number
                                   : "Background_ComingSoon";
    if (!engine::SceneManager::LoadSceneAsync(toLoad, engine::LoadSceneMode::Additive))
        Log::Error("GameManager: background scene \"" + toLoad + "\" could not be loaded");
}

void GameManager::BackgroundLoaded(engine::Scene scene, engine::LoadSceneMode /*mode*/) {
    // The event also reports scenes that are not backgrounds, such as the intro, so they are
    // filtered out by name here.
    if (scene.name().find("Background") == std::string::npos) return;
    engine::SceneManager::SetActiveScene(scene);
    // Two loads may finish one after the other; the later arrival evicts the earlier, so one
    // background remains. The inequality keeps a scene from unloading itself.
    if (loadedBackground.isLoaded() && loadedBackground != scene) engine::SceneManager::UnloadSceneAsync(loadedBackground);
    loadedBackground = scene;
}

void GameManager::FadeOutLevelselectMusic() {
    if (MenuMusic::Instance) MenuMusic::Instance->FadeToVolume(1, 0, 2, true);
}

void GameManager::SetHasSeenIntro() {
    if (playerStats) playerStats->hasSeenIntro(true);
    isWatchingIntro = false;
}

GameManager::Level* GameManager::GetLevel(const std::string& levelId) {
    for (Level& l : levels)
        if (l.levelId == levelId) return &l;
    return nullptr;
}

int GameManager::GetSelectedLevelIndex() const {
    int i = IndexOf(selectedLevel);
    return i < 0 ? 0 : i;
}

bool GameManager::IsFirstLevelCompleted() const { return !levels.empty() && levels[0].percentageCompleted >= 1.0f; }

void GameManager::UnlockLevel(Level* level, bool /*permanently*/) {
    if (!level) return;
    level->permanentlyUnlocked = true;
    SaveLevelData(*level);
}

void GameManager::UnlockSelectedLevel(bool permanently) { UnlockLevel(selectedLevel, permanently); }

void GameManager::UnlockNextLevel(bool permanently) {
    int i = IndexOf(selectedLevel);
    if (!selectedLevel || i + 1 >= static_cast<int>(levels.size())) return;
    // A selection outside the catalogue counts as the first level, as its scenes do.
    if (i < 0) i = 0;
    UnlockLevel(&levels[static_cast<std::size_t>(i) + 1], permanently);
}

// Books one attempt on the selected level. Each call adds one retry and its play time, while the
// best values change only when this run beats them. Without a selection the run is not recorded.
void GameManager::GameOver(float percentageComplete, int diamondsCollected, int crownsCollected, float playTime,
                           bool hasUsedHelpers) {
    Level* L = selectedLevel;
    if (!L) return;
    const std::string& id = L->levelId;

    // One rule for "completed" everywhere: a run shown as 100 % is recorded as complete.
    if (IsCompletion(percentageComplete)) percentageComplete = std::max(percentageComplete, 1.0f);

    // A negative play time is a broken report; it never takes time away.
    const int seconds = playTime > 0 ? RoundHalfEven(playTime) : 0;
    L->timeSpentInSeconds = AddCount(L->timeSpentInSeconds, seconds, id + "_timeSpentInSeconds");
    L->totalRetries = AddCount(L->totalRetries, 1, id + "_totalRetries");
    SaveHelperCounts(*L);
    if (L->unsavedCheckpointsReached > 0) SaveCheckpointsReached(*L);

    // A perfect run needs the exact diamond and crown totals in one completed run without helpers,
    // and is skipped once perfectRunCompleted is set. perfectRun then waits for
    // GetAchievedPerfectRun.
    if (percentageComplete >= 1.0f && !L->perfectRunCompleted && diamondsCollected == diamondsPerLevel &&
        crownsCollected == crownsPerLevel && !hasUsedHelpers) {
        L->perfectRunCompleted = MergeBool(true, id + "_perfectRunCompleted");
        perfectRun = true;
    }
    // The percentage is merged before diamonds and crowns, because both tests below look at the
    // level's updated value: a first completion records its diamonds in this same call, while a
    // run that leaves the level below 1 records none.
    if (percentageComplete > L->percentageCompleted)
        L->percentageCompleted = MergeFloat(percentageComplete, id + "_percentageCompleted");
    if (L->diamondsCollected < diamondsCollected && L->percentageCompleted >= 1.0f)
        L->diamondsCollected = MergeInt(diamondsCollected, id + "_diamondsCollected");
    if (L->crownsCollected < crownsCollected && L->percentageCompleted >= 1.0f)
        L->crownsCollected = MergeInt(crownsCollected, id + "_crownsCollected");
    // Skipped once rewardRecieved is set, so replaying a completed level earns nothing more;
    // rewardReady then waits for GetShouldPlayerBeRewarded to collect it.
    if (percentageComplete >= 1.0f && !L->rewardRecieved) {
        L->rewardRecieved = MergeBool(true, id + "_rewardRecieved");
        rewardReady = true;
    }
    if (LevelStatsUpdated.HasSubscribers()) LevelStatsUpdated.Invoke();
}

// Asks whether the rounded percentage reaches 100: 0.996 becomes 99.6 and rounds to 100, while
// 0.994 becomes 99.4 and rounds to 99. NaN is never complete.
bool GameManager::IsCompletion(float fraction) {
    // In double, as the percentage shown is computed; nearbyint rounds a half to even.
    return !std::isnan(fraction) && std::nearbyint(static_cast<double>(fraction) * 100.0) >= 100.0;
}

// Each use is counted in two places: in the total for this level and in the part not yet stored,
// which SaveHelperCounts later sends.
void GameManager::CheckpointUsed() {
    if (!selectedLevel) return;
    selectedLevel->checkpointsUsed = SaturatingAdd(selectedLevel->checkpointsUsed, 1);
    selectedLevel->unsavedCheckpoints = SaturatingAdd(selectedLevel->unsavedCheckpoints, 1);
}

void GameManager::CheckpointReached(int checkpointIndex) {
    Level* L = selectedLevel;
    // Only a checkpoint beyond the furthest so far counts; with 3 reached, 3 and 2 change nothing
    // and 4 replaces it.
    if (!L || checkpointIndex <= L->checkpointsReached) return;
    L->checkpointsReached = checkpointIndex;
    L->unsavedCheckpointsReached = checkpointIndex;
}

void GameManager::SaveCheckpointsReached(Level& l) {
    l.checkpointsReached = MergeInt(l.checkpointsReached, l.levelId + "_checkpointsReached");
    l.unsavedCheckpointsReached = 0;
}

void GameManager::ShieldUsed() {
    if (!selectedLevel) return;
    selectedLevel->shieldsUsed = SaturatingAdd(selectedLevel->shieldsUsed, 1);
    selectedLevel->unsavedShields = SaturatingAdd(selectedLevel->unsavedShields, 1);
}

// Reading consumes the flag: a second call gives false until GameOver sets it again.
bool GameManager::GetShouldPlayerBeRewarded() {
    bool r = rewardReady;
    rewardReady = false;
    return r;
}

bool GameManager::GetAchievedPerfectRun() {
    bool r = perfectRun;
    perfectRun = false;
    return r;
}

void GameManager::SaveHelperCounts(Level& l) {
    // The total already contains the unsaved part, so that part is taken out before AddCount puts
    // it back. With 7 used and 2 unsaved, 5 and 2 go in, and without a store the result is 7
    // rather than 9.
    l.checkpointsUsed = AddCount(l.checkpointsUsed - l.unsavedCheckpoints, l.unsavedCheckpoints, l.levelId + "_checkpointsUsed");
    l.unsavedCheckpoints = 0;
    l.shieldsUsed = AddCount(l.shieldsUsed - l.unsavedShields, l.unsavedShields, l.levelId + "_shieldsUsed");
    l.unsavedShields = 0;
}

// Fills levels and settings from the store, and can run again in mid-session without losing
// unsaved helper counts. Without a store only the level names are set.
void GameManager::Load(bool newSession) {
    CloudManager* s = Store();
    for (Level& l : levels) {
        l.name = Platform::localization ? Platform::localization->GetTerm(l.levelId) : l.levelId;
        if (!s) continue;
        const std::string& id = l.levelId;
        l.percentageCompleted = s->LoadFloat(id + "_percentageCompleted", true);
        l.diamondsCollected = s->LoadInt(id + "_diamondsCollected", true);
        l.crownsCollected = s->LoadInt(id + "_crownsCollected", true);
        l.perfectRunCompleted = s->LoadBool(id + "_perfectRunCompleted", true);
        l.permanentlyUnlocked = s->LoadBool(id + "_permanentlyUnlocked", true);
        l.rewardRecieved = s->LoadBool(id + "_rewardRecieved", true);
        l.totalRetries = s->LoadCounter(id + "_totalRetries");
        l.timeSpentInSeconds = s->LoadCounter(id + "_timeSpentInSeconds");
        // What this run counted and has not stored yet stays counted.
        l.checkpointsUsed = SaturatingAdd(s->LoadCounter(id + "_checkpointsUsed"), l.unsavedCheckpoints);
        l.shieldsUsed = SaturatingAdd(s->LoadCounter(id + "_shieldsUsed"), l.unsavedShields);
        // The furthest checkpoint is a maximum, not a sum: 4 stored and 6 unsaved give 6.
        l.checkpointsReached = std::max(s->LoadInt(id + "_checkpointsReached", true), l.unsavedCheckpointsReached);
    }
    if (!s || !playerStats) return;
    PlayerStats& p = *playerStats;
    p.autoSignInToGPGS(s->LoadBool(PlayerStats::autoSignInToGPGSKey, false));
    p.hasSeenIntro(s->LoadBool(PlayerStats::hasSeenIntroKey, true));
    p.musicMuted(s->LoadBool(PlayerStats::musicMutedKey, false));
    p.soundMuted(s->LoadBool(PlayerStats::soundMutedKey, false));
    p.lastLevelPlayed(s->LoadInt(PlayerStats::lastLevelPlayedKey, false));
    // The first session is judged by this device's own count, whatever other devices counted.
    const bool firstSession = s->LocalCounterShare(PlayerStats::sessionsKey) == 0;
    p.ReloadSessions();
    p.audioOffset(s->LoadInt(PlayerStats::audioOffsetKey, false));
    p.reducedMotion(s->LoadBool(PlayerStats::reducedMotionKey, false));
    // Goes through this class's setters, not PlayerStats alone, so that listeners hear of the mode
    // and the text scale is applied.
    SetColorVision(static_cast<Accessibility::ColorVision>(s->LoadInt(PlayerStats::colorVisionKey, false)));
    SetTextSize(static_cast<Accessibility::TextSize>(s->LoadInt(PlayerStats::textSizeKey, false)));
    if (firstSession) {
        p.qualitySetting(static_cast<int>(QualitySetting::high));
        p.frameRateTarget(static_cast<int>(FrameRateTarget::high));
    } else {
        p.qualitySetting(s->LoadInt(PlayerStats::qualitySettingKey, false));
        p.frameRateTarget(s->LoadInt(PlayerStats::frameRateTargetKey, false));
    }
    // Needs the quality setting made just above, which decides the shader set and the detail
    // level.
    WarmupShaders();
    // Counted last, because firstSession above must see the count before this session is added.
    if (newSession) p.AddSession();
}

void GameManager::SaveLevelData(Level& l) {
    const std::string& id = l.levelId;
    l.percentageCompleted = MergeFloat(l.percentageCompleted, id + "_percentageCompleted");
    l.diamondsCollected = MergeInt(l.diamondsCollected, id + "_diamondsCollected");
    l.crownsCollected = MergeInt(l.crownsCollected, id + "_crownsCollected");
    l.perfectRunCompleted = MergeBool(l.perfectRunCompleted, id + "_perfectRunCompleted");
    l.permanentlyUnlocked = MergeBool(l.permanentlyUnlocked, id + "_permanentlyUnlocked");
    l.rewardRecieved = MergeBool(l.rewardRecieved, id + "_rewardRecieved");
    // An amount of 0 adds nothing: GameOver has already booked retries and time for each run.
    l.totalRetries = AddCount(l.totalRetries, 0, id + "_totalRetries");
    l.timeSpentInSeconds = AddCount(l.timeSpentInSeconds, 0, id + "_timeSpentInSeconds");
    SaveHelperCounts(l);
    SaveCheckpointsReached(l);
    if (LevelStatsUpdated.HasSubscribers()) LevelStatsUpdated.Invoke();
}

void GameManager::SetMusicMuteState(bool muted) {
    if (MenuMusic::Instance) MenuMusic::Instance->SetMuted(muted);
}

void GameManager::SetSoundMuteState(bool muted) {
    if (Platform::audio) Platform::audio->SetMasterVolume(muted ? 0.0f : 1.0f);
}

int GameManager::GetLastLevelPlayed() const { return playerStats ? playerStats->lastLevelPlayed() : 0; }

GameManager::QualitySetting GameManager::GetCurrentQualitySetting() const {
    const int q = playerStats ? playerStats->qualitySetting() : 0;
    // A damaged stored value reads as the default instead of leaving the enumeration.
    return q >= 0 && q <= static_cast<int>(QualitySetting::low) ? static_cast<QualitySetting>(q) : QualitySetting::high;
}

GameManager::FrameRateTarget GameManager::GetCurrentFrameRateTarget() const {
    const int t = playerStats ? playerStats->frameRateTarget() : 0;
    // With PlayerStats present, any stored number other than low's reads as high; without them the
    // answer is low.
    return t == static_cast<int>(FrameRateTarget::low) || !playerStats ? FrameRateTarget::low : FrameRateTarget::high;
}

const char* GameManager::QualityName(QualitySetting quality) {
    switch (quality) {
    case QualitySetting::high: return "high";
    case QualitySetting::medium: return "medium";
    case QualitySetting::low: return "low";
    }
    return "high";
}

void GameManager::SetQualitySetting(QualitySetting quality) {
    const int q = static_cast<int>(quality);
    if (q < 0 || q > static_cast<int>(QualitySetting::low)) {
        Log::Warning("GameManager: quality " + std::to_string(q) + " does not exist; the setting is kept");
        return;
    }
    Log::Info(std::string("Set Quality: ") + QualityName(quality));
    // Stored before the event, so a listener that calls GetCurrentQualitySetting sees the new
    // value; WarmupShaders reads it back too.
    if (playerStats) playerStats->qualitySetting(q);
    if (QualityChanged.HasSubscribers()) QualityChanged.Invoke(quality);
    WarmupShaders();
}

GameManager::QualitySetting GameManager::ToggleQuality() {
    // Steps one number down and wraps: 0 becomes -1, which is replaced by low.
    int q = static_cast<int>(GetCurrentQualitySetting()) - 1;
    if (q < 0) q = static_cast<int>(QualitySetting::low);
    const auto quality = static_cast<QualitySetting>(q);
    if (playerStats) playerStats->qualitySetting(q);
    if (QualityChanged.HasSubscribers()) QualityChanged.Invoke(quality);
    WarmupShaders();
    return quality;
}

// Flips between the two targets, then stores, announces and applies the new one.
// ApplyFrameRateTarget reads the stored value, so storing must come first.
GameManager::FrameRateTarget GameManager::ToggleTargetFps() {
    const FrameRateTarget target =
        GetCurrentFrameRateTarget() == FrameRateTarget::low ? FrameRateTarget::high : FrameRateTarget::low;
    if (playerStats) playerStats->frameRateTarget(static_cast<int>(target));
    if (FrameRateTargetChanged.HasSubscribers()) FrameRateTargetChanged.Invoke(target);
    ApplyFrameRateTarget();
    return target;
}

void GameManager::ApplyFrameRateTarget() {
    if (!playerStats) return;
    engine::Application::targetFrameRate =
        GetCurrentFrameRateTarget() == FrameRateTarget::low ? lowFrameRate : highFrameRate;
}

void GameManager::WarmupShaders() {
    warmedShaders = GetCurrentQualitySetting() == QualitySetting::low ? &lowShaders : &highShaders;
    // The renderer takes detail (rim, fog, light per pixel, the glare) away by this level.
    static constexpr int kShaderLod[] = {engine::ShaderTable::kLodHigh, engine::ShaderTable::kLodMedium,
                                         engine::ShaderTable::kLodLow};
    // The setting's number indexes the table, so the table's order must follow QualitySetting.
    // GetCurrentQualitySetting keeps the number between 0 and low, which keeps the index inside.
    engine::Shader::globalMaximumLOD = kShaderLod[static_cast<int>(GetCurrentQualitySetting())];
    // The engine compiles its variants as one set; the collection names which set is in force.
    engine::Shader::WarmupAllShaders();
}

bool GameManager::ToggleSound() {
    if (!playerStats) return false;
    playerStats->soundMuted(!playerStats->soundMuted());
    return playerStats->soundMuted();
}

bool GameManager::ToggleMusic() {
    if (!playerStats) return false;
    playerStats->musicMuted(!playerStats->musicMuted());
    return playerStats->musicMuted();
}

bool GameManager::GetIsSoundMuted() const { return playerStats && playerStats->soundMuted(); }

bool GameManager::GetIsMusicMuted() const { return playerStats && playerStats->musicMuted(); }

void GameManager::SetColorVision(Accessibility::ColorVision mode) {
    if (playerStats) playerStats->colorVision(static_cast<int>(mode));
    // Announces the mode as read back, so without PlayerStats listeners receive ColorVision::off
    // whatever was requested.
    if (ColorVisionChanged.HasSubscribers()) ColorVisionChanged.Invoke(Accessibility::CurrentColorVision());
}

Accessibility::ColorVision GameManager::ToggleColorVision() {
    // Wraps with the remainder: tritanopia is 3, and (3 + 1) % 4 = 0 is off.
    const int next = (static_cast<int>(Accessibility::CurrentColorVision()) + 1) % Accessibility::kColorVisionCount;
    SetColorVision(static_cast<Accessibility::ColorVision>(next));
    return Accessibility::CurrentColorVision();
}

void GameManager::SetTextSize(Accessibility::TextSize size) {
    if (playerStats) playerStats->textSize(static_cast<int>(size));
    // The percentage becomes a factor: large is 125, giving 1.25. It comes from the stored size,
    // so without PlayerStats the scale is 1.
    engine::Text::SetTextScale(static_cast<float>(Accessibility::TextSizePercent(Accessibility::CurrentTextSize())) / 100.0f);
}

Accessibility::TextSize GameManager::ToggleTextSize() {
    const int next = (static_cast<int>(Accessibility::CurrentTextSize()) + 1) % Accessibility::kTextSizeCount;
    SetTextSize(static_cast<Accessibility::TextSize>(next));
    return Accessibility::CurrentTextSize();
}

void GameManager::SwitchedLanguage() {
    // Names are renewed before the event, so listeners that redraw labels read the new language.
    for (Level& l : levels) l.name = Platform::localization ? Platform::localization->GetTerm(l.levelId) : l.levelId;
    if (ChangedLanguage.HasSubscribers()) ChangedLanguage.Invoke();
}

void GameManager::RateGame(bool force) {
    if (!Platform::webLinks) {
        Log::Warning("GameManager: no rating prompt on this platform");
        return;
    }
    auto term = [](const char* key) {
        return Platform::localization ? Platform::localization->GetTerm(key) : std::string(key);
    };
    // The texts are looked up at each call, so they follow the current language, and are handed
    // over before the prompt is shown.
    RatePromptTexts texts;
    texts.title = term("RATE_TITLE");
    texts.message = term("RATE_MESSAGE");
    texts.rateButton = term("RATE_YES");
    texts.declineButton = term("RATE_NO");
    texts.remindLaterButton = term("RATE_LATER");
    Platform::webLinks->ConfigureRatePrompt(texts);
    if (force)
        Platform::webLinks->ShowRatePrompt();
    else
        Platform::webLinks->ShowRatePromptIfAllowed();
}

// Rated is inferred: it is true when the platform says it cannot ask for a review. Without
// webLinks it is false.
bool GameManager::GetHasRatedVersion() const { return Platform::webLinks && !Platform::webLinks->CanAskForReview(); }

bool GameManager::GetShouldAutoSignIn() const { return playerStats && playerStats->autoSignInToGPGS(); }

void GameManager::SetAutoSignIn(bool state) {
    if (playerStats) playerStats->autoSignInToGPGS(state);
}

void GameManager::ShowUrl(const std::string& url) {
    if (!Platform::webLinks) {
        Log::Warning("GameManager: no link opener on this platform for \"" + url + "\"");
        return;
    }
    Platform::webLinks->OpenUrl(url);
}

ENGINE_ENUM_NAMED(GameManager::QualitySetting, "GameManager.QualitySetting") {
    type.Value("high", GameManager::QualitySetting::high)
        .Value("medium", GameManager::QualitySetting::medium)
        .Value("low", GameManager::QualitySetting::low);
}

ENGINE_ENUM_NAMED(GameManager::FrameRateTarget, "GameManager.FrameRateTarget") {
    type.Value("low", GameManager::FrameRateTarget::low).Value("high", GameManager::FrameRateTarget::high);
}

// Lists the authored part of a level. Progress and unsaved counters are left out, as Load and the
// run fill them.
ENGINE_STRUCT_NAMED(GameManager::Level, "GameManager.Level") {
    using L = GameManager::Level;
    type.Field("levelId", &L::levelId)
        .Field("levelColor", &L::levelColor)
        .Field("notYetAvailable", &L::notYetAvailable)
        .Field("hasBackground", &L::hasBackground)
        .Field("hasMusic", &L::hasMusic)
        .Field("levelBPM", &L::levelBPM);
}

// Fields and methods are registered under text names, so renaming a member in code leaves its
// string, and whatever refers to it, unchanged.
ENGINE_COMPONENT(GameManager) {
    type.Base<Manager>()
        .Field("levels", &GameManager::levels)
        .Field("diamondsPerLevel", &GameManager::diamondsPerLevel)
        .Field("crownsPerLevel", &GameManager::crownsPerLevel)
        .Field("facebookUrl", &GameManager::facebookUrl)
        .Field("twitterUrl", &GameManager::twitterUrl)
        .Field("youtubeUrl", &GameManager::youtubeUrl)
        .Field("instagramUrl", &GameManager::instagramUrl)
        .Field("moreGamesUrl", &GameManager::moreGamesUrl)
        .Field("lowShaders", &GameManager::lowShaders)
        .Field("highShaders", &GameManager::highShaders)
        .Method("SwitchedLanguage", &GameManager::SwitchedLanguage)
        .Method("RateGame", &GameManager::RateGame)
        .Method("SetAutoSignIn", &GameManager::SetAutoSignIn)
        .Method("ShowFacebook", &GameManager::ShowFacebook)
        .Method("ShowTwitter", &GameManager::ShowTwitter)
        .Method("ShowYoutube", &GameManager::ShowYoutube)
        .Method("ShowInstagram", &GameManager::ShowInstagram)
        .Method("ShowMoreGames", &GameManager::ShowMoreGames)
        .Method("ShowUrl", &GameManager::ShowUrl)
        .Method("FadeOutLevelselectMusic", &GameManager::FadeOutLevelselectMusic)
        .Method("SetHasSeenIntro", &GameManager::SetHasSeenIntro);
}
