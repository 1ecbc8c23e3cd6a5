#pragma once
#include <string>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Event.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "game/frame/Accessibility.h"
#include "game/frame/Manager.h"

class PlayerStats;

// Owns the level catalogue and its results, the scene flow between menus, levels and
// backgrounds, and the player's settings (kept in PlayerStats).
class GameManager : public Manager {
public:
    static inline GameManager* Instance = nullptr;
    // The slot never points at a freed manager (tests and shutdown destroy them).
    // The text size is this game's setting: a game made after this one starts from normal text.
    ~GameManager() override;

    enum class QualitySetting : int { high = 0, medium = 1, low = 2 };
    enum class FrameRateTarget : int { low = 0, high = 1 };

    // One catalogue entry: authored identity and flags, then the persisted progress.
    struct Level {
        std::string levelId;      // contains "LEVEL"; prefix of its keys and its name term
        std::string name;         // localized text of levelId
        engine::Color levelColor{1, 1, 1, 1};
        bool notYetAvailable = false;
        bool hasBackground = false;
        bool hasMusic = false;
        float levelBPM = 0;       // authored tempo, 0 when the catalogue does not give one

        float percentageCompleted = 0; // 1 or more means completed
        int diamondsCollected = 0;
        int crownsCollected = 0;
        bool perfectRunCompleted = false;
        bool permanentlyUnlocked = false;
        bool rewardRecieved = false;
        int totalRetries = 0;
        int timeSpentInSeconds = 0;
        int checkpointsUsed = 0;
        int shieldsUsed = 0;
        int checkpointsReached = 0; // the highest checkpointIndex a run has passed; 0: none
        // Counted in this run and not stored yet; GameOver and SaveLevelData store them.
        int unsavedCheckpoints = 0;
        int unsavedShields = 0;
        int unsavedCheckpointsReached = 0; // furthest checkpoint of this run, not stored yet

        bool IsCompleted() const { return percentageCompleted >= 1.0f; }
    };

    // Authored catalogue, in play order. Entries are addressed by identity (pointer); the
    // vector never changes size after the scene is loaded.
    std::vector<Level> levels;
    int diamondsPerLevel = 0;
    int crownsPerLevel = 0;

    // Set by SelectLevel; may point at a level outside the catalogue (the caller keeps it).
    Level* selectedLevel = nullptr;
    bool perfectRun = false;
    bool rewardReady = false;

    engine::Scene loadedBackground;
    bool isWatchingIntro = false;
    PlayerStats* playerStats = nullptr;

    // Authored settings data; their effects belong to the settings operations.
    std::string facebookUrl, twitterUrl, youtubeUrl, instagramUrl, moreGamesUrl;
    // Shader variant collections (shader names): lowShaders at low quality, highShaders otherwise.
    std::vector<std::string> lowShaders, highShaders;
    // The collection warmed up last; null before the first warm-up.
    const std::vector<std::string>* warmedShaders = nullptr;

    engine::Event<> LevelStatsUpdated;
    engine::Event<QualitySetting> QualityChanged;
    engine::Event<FrameRateTarget> FrameRateTargetChanged;
    engine::Event<> ChangedLanguage;
    engine::Event<Accessibility::ColorVision> ColorVisionChanged;

    void Initialize() override;
    void Startup() override;
    void OnDestroy() override;

    // Scene flow.
    void SelectLevel(Level* level, bool loadNow);
    void SelectBackground(Level* level, bool followState);
    void CheckBackground(int index, bool followState);
    void BackgroundLoaded(engine::Scene scene, engine::LoadSceneMode mode);
    void FadeOutLevelselectMusic();
    bool IsWatchingIntro() const { return isWatchingIntro; }
    void SetHasSeenIntro();

    // "01".."09", then "10", "11", ... for the 0-based catalogue index.
    static std::string LevelNumberText(int index);
    static std::string LevelSceneName(int index) { return "Level_" + LevelNumberText(index); }

    // Catalogue.
    std::vector<Level>& GetLevels() { return levels; }
    Level* GetLevel(const std::string& levelId);
    Level* GetSelectedLevel() const { return selectedLevel; }
    int GetSelectedLevelIndex() const;
    // Catalogue index of `level` by identity, -1 when it is not in the catalogue.
    int IndexOf(const Level* level) const;
    bool IsFirstLevelCompleted() const;
    bool IsLevelLocked(const Level* /*level*/) const { return false; }
    void UnlockLevel(Level* level, bool permanently);
    void UnlockSelectedLevel(bool permanently);
    void UnlockNextLevel(bool permanently);
    void GameOver(float percentageComplete, int diamondsCollected, int crownsCollected, float playTime,
                  bool hasUsedHelpers);
    // A run's fraction counts as completing the level when its shown percentage (whole
    // percent, a half to even) is 100: the end screen and the level record both ask here.
    static bool IsCompletion(float fraction);
    // The run continued from a checkpoint / spent a shield: counted on the selected level.
    void CheckpointUsed();
    void ShieldUsed();
    // A run of the selected level passed checkpoint `checkpointIndex`: kept in memory when it is
    // the furthest yet, and stored (a merging save: the furthest over every device wins) with the
    // run's result or the record, so that the run's frames do not wait on the store.
    void CheckpointReached(int checkpointIndex);
    bool GetShouldPlayerBeRewarded();
    bool GetAchievedPerfectRun();

    // Persisted records. A reload because another device changed progress is no new session.
    void Load(bool newSession = true);
    void SaveLevelData(Level& level);

    // Settings hooks the PlayerStats properties call.
    void SetSoundMuteState(bool muted);
    void SetMusicMuteState(bool muted);
    int GetLastLevelPlayed() const;
    QualitySetting GetCurrentQualitySetting() const;
    FrameRateTarget GetCurrentFrameRateTarget() const;

    // Player settings; each change is stored in PlayerStats at once.
    void SetQualitySetting(QualitySetting quality);
    // high -> low -> medium -> high; returns the new quality.
    QualitySetting ToggleQuality();
    // Alternates low and high and hands the target to the engine; returns the new target.
    FrameRateTarget ToggleTargetFps();
    // Hands the stored target to the engine: 30 frames per second for low, else 60.
    void ApplyFrameRateTarget();
    // Warms up the shader collection of the stored quality.
    void WarmupShaders();
    // Each returns the new muted state.
    bool ToggleSound();
    bool ToggleMusic();
    bool GetIsSoundMuted() const;
    bool GetIsMusicMuted() const;
    // Stores the colour-vision palette and raises ColorVisionChanged.
    void SetColorVision(Accessibility::ColorVision mode);
    // off -> deuteranopia -> protanopia -> tritanopia -> off; returns the new mode.
    Accessibility::ColorVision ToggleColorVision();
    // Stores the text size and hands its scale to every label at once.
    void SetTextSize(Accessibility::TextSize size);
    // 100 -> 125 -> 150 -> 100 %; returns the new size.
    Accessibility::TextSize ToggleTextSize();
    // After the player picked a language: level names again, then ChangedLanguage.
    void SwitchedLanguage();
    // force shows the prompt now; otherwise only when the prompt's own conditions allow it.
    void RateGame(bool force);
    bool GetHasRatedVersion() const;
    bool GetShouldAutoSignIn() const;
    void SetAutoSignIn(bool state);
    void ShowFacebook() { ShowUrl(facebookUrl); }
    void ShowTwitter() { ShowUrl(twitterUrl); }
    void ShowYoutube() { ShowUrl(youtubeUrl); }
    void ShowInstagram() { ShowUrl(instagramUrl); }
    void ShowMoreGames() { ShowUrl(moreGamesUrl); }
    // Opens any address through the platform's link opener (http and https only).
    void ShowUrl(const std::string& url);

    static const char* QualityName(QualitySetting quality);
    static constexpr int lowFrameRate = 30;
    static constexpr int highFrameRate = 60;


private:
    // Stores the run's unsaved checkpoint and shield counts of l.
    void SaveHelperCounts(Level& l);
    void SaveCheckpointsReached(Level& l);

    engine::Event<engine::Scene, engine::LoadSceneMode>::Token m_sceneLoadedToken = 0;
    bool m_subscribedSceneLoaded = false;
};
