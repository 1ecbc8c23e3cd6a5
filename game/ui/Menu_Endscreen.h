#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/animation/Animator.h"
#include "engine/core/Color.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/scene/Object.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/content/OverrideParticleSystemAlpha.h"
#include "game/frame/GameManager.h"
#include "game/ui/Menu.h"

// The result of a run: completed or failed, percentage, collectables, the perfect-run badge,
// achievements, and one offer panel.
class Menu_Endscreen : public Menu {
public:
    enum class OfferState : int { none = 0, follow = 1, rate = 2, perfectRunInfo = 3 };

    engine::Ref<engine::RectTransform> infoRect;
    float particleAlpha = 1;
    std::vector<engine::Ref<OverrideParticleSystemAlpha>> particlesToOverride;
    engine::Ref<engine::Image> percentSlider; // a filled image standing in for a 0..1 slider
    engine::Ref<engine::Image> fadeColor;
    engine::Color winColor{1, 1, 1, 1}, failedColor{1, 1, 1, 1};
    engine::Ref<engine::Text> statusLabel, percentLabel, diamondsCollectedLabel, crownsCollectedLabel;
    engine::Ref<engine::GameObject> playAgainRoot, playNextLevelRoot, playButton;
    engine::Ref<engine::Animator> followAnimator, rateAnimator, perfectRunInfoAnimator; // bool "Active"
    engine::Ref<engine::Animator> perfectRunAnimator; // triggers "Collected", "In"
    engine::Ref<engine::ParticleSystem> loseDiamondsParticle, loseCrownsParticle, winLevelParticle;
    engine::Ref<engine::Button> shareButton;
    engine::Ref<engine::GameObject> practiceButton;
    engine::Ref<engine::Text> practiceLabel; // "PRACTICE 50 %" after a practice run
    engine::Ref<engine::GameObject> watchButton; // shown once the run just played is kept as a replay

    OfferState offerState = OfferState::none;
    GameManager::Level* playedLevel = nullptr;
    bool levelCompletedFirstTime = false, perfectRunAchieved = false;
    bool practising = false; // the run was practice: nothing of it was recorded
    float rewardTimer = 0;
    int diamondsCollected = 0, crownsCollected = 0;
    float loseCollectablesTimer = 0;
    float percentage = 0; // the run's, read at set-up
    int winSoundsPlayed = 0;

    // Uniform numbers in 0..1 for the offer draw; tests replace it.
    std::function<float()> randomValue;

    void Initialize() override;
    void Setup() override;
    void Tick() override;

    void RefreshLevelInfo();
    void SetupOfferState();
    void CheckRate();

    void OnClickPlay();
    void OnClickNext();
    void OnClickHome();
    void OnClickStats();
    void OnClickShare();
    void OnClickFollow();
    void OnClickRate();
    void OnClickPerfectRunInfo();
    void OnClickPractice();
    void OnClickWatch();


private:
    float Draw();
    // With reduced motion the tint over the level eases in instead of covering it at once.
    engine::Color m_fadeTarget;
    float m_fadeIn = 1; // 0..1 of the way in
    void RefreshWatch();
    std::string m_watchFile;
};
