#pragma once
#include <memory>
#include <vector>

#include "engine/animation/Animator.h"
#include "engine/core/AnimationCurve.h"
#include "engine/core/Event.h"
#include "engine/core/Vector2.h"
#include "engine/render/Material.h"
#include "engine/scene/Object.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "game/frame/GameManager.h"
#include "game/ui/Menu.h"
#include "game/ui/Menu_MainMenu_LevelDot.h"

// The level carousel: one page per catalogue level and a last follow page. Each settled page
// covers the view with hexagon tiles, switches background and song, and uncovers it again.
class Menu_MainMenu : public Menu {
public:
    struct Level {
        GameManager::Level* level = nullptr; // null on the follow entry
        engine::Ref<Menu_MainMenu_LevelDot> levelDot;
    };
    struct TransitionTile {
        engine::Ref<engine::Transform> tile;
        float startDelay = 0;
    };

    engine::Ref<engine::Animator> menuAnimator; // bools "FollowState", "NotAvailableState"
    engine::Ref<engine::Animator> nextButton, previousButton, perfectRunIcon; // bool "Active"
    engine::Ref<engine::Text> levelLabel, percentLabel, collectablesLabel;
    engine::Ref<Menu_MainMenu_LevelDot> levelDotTemplate;
    engine::Ref<engine::Transform> cameraTransform;
    float transitionDuration = 0.3f;
    std::vector<TransitionTile> transitionHexagons;
    engine::AnimationCurve scrollCurve;
    engine::Ref<engine::GameObject> rateRoot;
    engine::Ref<engine::Button> inviteButton;

    std::vector<Level> levels;
    int currentIndex = 0;
    int loadedBackgroundIndex = -100;
    bool clickedPlay = false;
    float camOffset = 0;
    engine::Vector2 touchDownPos;
    float transitionSwitchDelay = 0;
    float transitionTimer = 0;
    bool transitionIn = false;
    std::shared_ptr<engine::Material> transitionMaterial;
    bool shownOnce = false;
    bool loadingScene = false;

    void Initialize() override;
    void Setup() override;
    void Tick() override;
    void OnDestroy() override;

    void UpdateSelectedLevel(int moveDirection, bool forceLoad);
    // Plays the catalogue level at `index` as its page's Play button does; the carousel's
    // pending switch of background stops, so it cannot bring the shown page's back.
    void PlayLevelAt(int index);
    void RefreshLevels();
    void SetupLanguageStrings();
    void SetupTransition();

    void OnClickPlay();
    void OnClickNext();
    void OnClickPrevious();
    void OnClickStats();
    void OnClickOptions();
    void OnClickRate();
    void OnClickInvite();
    void OnClickFacebook();
    void OnClickTwitter();
    void OnClickInstagram();
    void OnClickYoutube();

    // "37%": the whole percent reached, rounded down.
    static std::string PercentText(float percentageCompleted);
    static std::string CollectablesText(int diamonds, int crowns);


private:
    GameManager::Level* CurrentLevel() const;
    void TransitionStep(float dt);
    void ReadTouch(float dt);
    void SetTint(const engine::Color& c);

    engine::Event<>::Token m_statsToken = 0, m_languageToken = 0;
    bool m_subscribed = false;
};
