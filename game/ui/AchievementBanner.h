#pragma once
#include <string>
#include <vector>

#include "engine/animation/Animator.h"
#include "engine/core/Event.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

// Shows reached achievements one after another. Its animation calls SwitchInfo at the switch
// point and AchievementShown at its end.
class AchievementBanner : public engine::Behaviour {
public:
    struct AchievementData {
        std::string title, desc, path;
    };

    engine::Ref<engine::Animator> achievementAnimator; // bool "Active", trigger "Switch"
    engine::Ref<engine::Text> achievementTitle, achievementDesc;
    std::vector<engine::Ref<engine::Image>> achievementIcons;

    bool showingAchievement = false;
    std::vector<AchievementData> achievementQueue; // the first entry is the one shown

    void Start() override;
    void Update() override;
    void OnDestroy() override;

    void AchievementCompleted(const std::string& title, const std::string& desc, const std::string& iconPath);
    void SwitchInfo();
    void AchievementShown();


private:
    void Show(bool switchLabel);
    void Fill();
    engine::Event<>::Token m_token = 0;
    bool m_subscribed = false;
};
