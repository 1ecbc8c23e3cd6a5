#pragma once
#include <string>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Event.h"
#include "engine/scene/Object.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/services/GameServiceManager.h"
#include "game/ui/Popup.h"

// The game's own achievements view: every authored achievement in order with its icon, title,
// description, progress and whether it is reached. It opens when the game service is asked to
// show its view, and reads the list again each time it opens and on a language change.
class Popup_Achievements : public Popup {
public:
    // One row, made from `entryTemplate`: children "Icon", "Title", "Description", "Progress"
    // and, optionally, "Bar/Fill" (a filled image).
    struct Entry {
        engine::Ref<engine::GameObject> root;
        engine::Ref<engine::Image> background, icon, bar;
        engine::Ref<engine::Text> title, description, progress;
    };

    static constexpr const char* titleTerm = "POPUP_ACHIEVEMENTS_TITLE";
    static constexpr const char* unlockedTerm = "POPUP_ACHIEVEMENTS_UNLOCKED";

    // The manager whose view requests open this popup; the static Instance when not set.
    engine::Ref<GameServiceManager> gameService;
    engine::Ref<engine::GameObject> entryTemplate;
    engine::Ref<engine::Text> titleLabel;
    engine::Color lockedColor{1, 1, 1, 0.08f}, unlockedColor{1, 0.85f, 0.2f, 0.3f};

    std::vector<Entry> entries;

    void Initialize() override;
    void Setup() override;
    void Tick() override;
    void OnDisable() override;
    void OnDestroy() override;

    // Fills one row per achievement of the current view; rows left over are hidden.
    void Refresh();
    void OnClickClose();

    // "Unlocked" when reached, else the whole percent reached; a target not yet reached never
    // reads as 100 %.
    static std::string ProgressText(const GameServiceManager::ViewEntry& entry);

    const char* TypeName() const override { return "Popup_Achievements"; }

private:
    GameServiceManager* Service() const;
    Entry MakeEntry();
    void Subscribe();
    void Unsubscribe();

    engine::Ref<GameServiceManager> m_subscribedTo;
    engine::Event<>::Token m_viewToken = 0, m_languageToken = 0;
    bool m_languageSubscribed = false;
    std::vector<std::string> m_loadedIcons;
};
