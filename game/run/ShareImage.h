#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Color.h"
#include "engine/render/Camera.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Text.h"
#include "game/frame/GameManager.h"
#include "platform/ShareSheet.h"

// Renders a square picture of the player's results, or an invitation, with its own camera and
// canvas, and hands it with a caption to the platform's share sheet.
class ShareImage : public engine::Behaviour {
public:
    static inline ShareImage* Instance = nullptr;
    static constexpr int pictureSize = 700;

    engine::Ref<engine::Camera> captureCamera;
    engine::Ref<engine::Canvas> shareCanvas;
    engine::Ref<engine::GameObject> shareStatsRoot, shareLevelCompleteRoot, inviteRoot;
    engine::Ref<engine::GameObject> perfectRunAmountRoot;
    engine::Ref<engine::Text> perfectRunsLabel, nameAndPercentageLabel, collectablesLabel, statsLabel;
    engine::Ref<engine::Text> levelCompleteStatsLabel, bragNameLabel, percentageLabel, diamondsLabel, crownsLabel;
    std::vector<engine::Ref<engine::Image>> logoImages, iconImages, appstoreBadges, googleplayBadges, backgroundImages,
        bottomImages;
    std::vector<engine::Ref<engine::GameObject>> perfectRunIcons;
    // The share sheet's notice about the result: noticeRoot is shown for noticeSeconds (unscaled)
    // with the text in noticeLabel.
    engine::Ref<engine::GameObject> noticeRoot;
    engine::Ref<engine::Text> noticeLabel;
    float noticeSeconds = 3;

    std::shared_ptr<engine::Sprite> loadedBackgroundSprite, loadedLogoSprite, loadedAppstoreSprite,
        loadedlGoogleplaySprite, loadedIconSprite;

    // The share routine's wait before the share view is shown.
    static constexpr float showDelay = 0.1f;

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

    void ShareLevelComplete(const GameManager::Level& level);
    void ShareLevelStats(const GameManager::Level& level);
    void ShareCombinedStats();
    void InviteFriend();

    void LoadAssets(const std::string& levelBackground, engine::Color bottomColor, bool perfectRunActive);
    void UnloadAssets();
    // False, with the canvas disabled and nothing handed over, when the picture cannot be made.
    bool RenderAndShare(const std::string& text);
    void FinishedSharing(const ShareResult& result);
    // The player's words for how a share went, in the current language.
    static std::string NoticeFor(const ShareResult& result);

    // Whether a picture waits to be shown in the share view.
    bool IsSharing() const { return m_pending; }

    static std::string TimeText(long long seconds);
    static std::string StatsLines(long long seconds, long long retries, long long checkpoints, long long shields);
    static long long Percent(double fraction);
    static std::string BackgroundName(const GameManager::Level& level);


private:
    // Runs one share operation: shows `root`, fills the labels, renders and hands over.
    void Share(const char* operation, const std::string& subject, const std::string& background, engine::Color bottom,
               bool perfect, const std::string& caption);
    void SetRoots(bool stats, bool levelComplete, bool invite);
    void Notice(const std::string& text);

    std::unique_ptr<engine::Texture2D> m_image;
    bool m_pending = false;
    float m_wait = 0;
    float m_noticeLeft = 0;
    std::string m_operation, m_caption, m_subject;
};
