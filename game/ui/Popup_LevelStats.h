/*
 * Declares a popup holding two parallel sets of widgets, one for a single level and one for
 * combined totals, with an animator to switch between them. The click handlers take no arguments,
 * so what they act on comes from the object's own state. The text builders are static and depend
 * on their arguments alone.
 */
#pragma once
#include <memory>
#include <string>

#include "engine/animation/Animator.h"
#include "engine/scene/Object.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/frame/GameManager.h"
#include "game/ui/Popup.h"

// The selected level's record and, on a second tab, the totals over every available level.
class Popup_LevelStats : public Popup {
public:
    engine::Ref<engine::GameObject> levelPlayedRoot;
    engine::Ref<engine::Text> titleLabel, nameAndPercentLabel, collectablesLabel, statsLabel;
    engine::Ref<engine::Image> backgroundImage;
    engine::Ref<engine::GameObject> perfectRunBadge;
    engine::Ref<engine::Text> combinedPercentLabel, combinedCollectablesLabel, combinedStatsLabel, combinedPerfectRunAmount;
    engine::Ref<engine::Image> combinedBackgroundImage;
    engine::Ref<engine::Animator> categoryAnimator; // bool "Combined"
    engine::Ref<engine::Button> shareButton, shareCombinedButton;
    engine::Ref<engine::GameObject> practiceButton; // the selected level's practice
    engine::Ref<engine::GameObject> watchButton; // shown when the level has a kept replay

    // One path string per background image, kept apart so that changing one tab's picture leaves
    // the other's record alone.
    std::string loadedSprite, combinedLoadedSprite; // resource paths

    void Initialize() override;
    void Setup() override;
    void Tick() override;
    void OnDisable() override;

    void OnClickClose();
    void OnClickShare();
    void OnClickShareCombined();
    void OnClickCombined();
    void OnClickSeparate();
    void OnClickPractice();
    void OnClickWatch();

    // Needs no popup instance, like the two builders below it.
    static std::string TimeText(long long seconds);
    static std::string StatsBlock(long long seconds, long long retries, long long checkpoints, long long shields);
    static std::string CollectablesLine(long long diamonds, long long diamondTotal, long long crowns, long long crownTotal);


private:
    // The path string is passed by reference, so one helper can serve either image together with
    // its own record.
    void LoadInto(engine::Image* image, const std::string& path, std::string& remembered);
    void Release(engine::Image* image, std::string& remembered);
    void ShowRunButtons(bool totals);
    std::string m_watchFile;
};
