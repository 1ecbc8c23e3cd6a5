/*
 * Queues reached achievements and shows them one at a time, paced by the animation.
 * AchievementCompleted appends an entry and opens the banner if it is idle; AchievementShown drops
 * the front entry, then shows the next one or closes the banner. The front entry stays in the
 * queue while visible, because Fill reads it again when the animation calls SwitchInfo.
 */
#include "game/ui/AchievementBanner.h"

#include "engine/reflect/Registry.h"
#include "engine/resources/Resources.h"
#include "engine/ui/Sprite.h"
#include "game/services/GameServiceManager.h"

void AchievementBanner::Start() {
    if (GameServiceManager::Instance && !m_subscribed) {
        // The handler captures a plain this, so OnDestroy has to unsubscribe before the banner is
        // freed.
        m_token = GameServiceManager::Instance->AchievementReached.Subscribe(
            [this](GameServiceManager::Banner b) { AchievementCompleted(b.title, b.description, b.iconPath); });
        m_subscribed = true;
    }
}

// The game service may come up after the banner's first frame.
void AchievementBanner::Update() {
    if (!m_subscribed) Start();
}

void AchievementBanner::OnDestroy() {
    if (m_subscribed && GameServiceManager::Instance) GameServiceManager::Instance->AchievementReached.Unsubscribe(m_token);
    m_subscribed = false;
}

void AchievementBanner::AchievementCompleted(const std::string& title, const std::string& desc, const std::string& iconPath) {
    achievementQueue.push_back({title, desc, iconPath});
    // While an entry is up, a new one only waits in the queue; AchievementShown gets to it later.
    if (!showingAchievement) Show(false);
}

void AchievementBanner::Show(bool switchLabel) {
    if (achievementQueue.empty()) return;
    if (achievementAnimator) {
        if (switchLabel) achievementAnimator->SetTrigger("Switch");
        else achievementAnimator->SetBool("Active", true);
    }
    Fill();
    showingAchievement = true;
}

void AchievementBanner::Fill() {
    if (achievementQueue.empty()) return;
    const AchievementData& d = achievementQueue.front();
    if (achievementTitle) achievementTitle->text = d.title;
    if (achievementDesc) achievementDesc->text = d.desc;
    // A missing icon clears the override so no earlier achievement's picture stays up.
    std::shared_ptr<engine::Sprite> icon = d.path.empty() ? nullptr : engine::Resources::Load<engine::Sprite>(d.path);
    for (auto& image : achievementIcons)
        if (image) image->overrideSprite = icon;
}

void AchievementBanner::SwitchInfo() { Fill(); }

void AchievementBanner::AchievementShown() {
    showingAchievement = false;
    // With A and B queued, the first call removes A and switches to B, and the second removes B
    // and sets "Active" to false. The check matters because erasing from an empty vector is
    // undefined.
    if (!achievementQueue.empty()) achievementQueue.erase(achievementQueue.begin());
    if (!achievementQueue.empty()) Show(true);
    else if (achievementAnimator) achievementAnimator->SetBool("Active", false);
}

ENGINE_COMPONENT(AchievementBanner) {
    type.Field("achievementAnimator", &AchievementBanner::achievementAnimator)
        .Field("achievementTitle", &AchievementBanner::achievementTitle)
        .Field("achievementDesc", &AchievementBanner::achievementDesc)
        .Field("achievementIcons", &AchievementBanner::achievementIcons)
        .Method("SwitchInfo", &AchievementBanner::SwitchInfo)
        .Method("AchievementShown", &AchievementBanner::AchievementShown);
}
